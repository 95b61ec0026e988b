/*
 * Keeps the animated skeleton of one instance and tests its bounding polygons for collisions.
 * Setters choose animations, skins, attachments and bone values and set the changed flag; Pose
 * then moves the animation on to a frame, places the root bone and works out the world transforms
 * and the bounds. The collision functions call Pose first and then read those bounds, so a test
 * depends on the pose it is given and leaves the skeleton in it. The setup data is shared between
 * instances, while the skeleton and the animation state belong to one. An object made without
 * setup data stays empty.
 */
#include "world/skeleton_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/args.h"
#include "core/console.h"
#include "ds/ds_map.h"
#include "ds/ds_tables.h"
#include "world/event.h"
#include "world/perform_event.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

// Pose performs this subtype of EVENT_OTHER after the animation is applied and before the world
// transforms are worked out.
constexpr int kAnimationUpdateSubtype = 58;

// Without a current room a speed of 30 is assumed, so frame counts can be had before a room runs.
int32_t RoomSpeed() {
  const CRoom* room = g_runState.currentRoom;
  return room ? room->speed : 30;
}

// trunc(speed x duration + 0.5): the frames an animation lasts.
int32_t FramesOf(float duration) {
  // The count depends on the room's speed: an animation of 1.25 seconds lasts 38 frames at speed
  // 30 (37.5 + 0.5) and 75 at speed 60 (75.5, cut).
  return static_cast<int32_t>(static_cast<double>(RoomSpeed()) * static_cast<double>(duration) + 0.5);
}

// Ties a map key to the same number in the live bone and in the setup bone, so that the four bone
// methods below share one table.
struct NumberKey {
  const char* key;
  float skel::Bone::*live;
  float skel::BoneData::*setup;
};

const NumberKey kBoneKeys[] = {
    {"x", &skel::Bone::x, &skel::BoneData::x},
    {"y", &skel::Bone::y, &skel::BoneData::y},
    {"angle", &skel::Bone::rotation, &skel::BoneData::rotation},
    {"xscale", &skel::Bone::scaleX, &skel::BoneData::scaleX},
    {"yscale", &skel::Bone::scaleY, &skel::BoneData::scaleY},
};

CDS_Map* MapOf(int32_t id) { return g_dsMaps.Get(id); }

// The map's number under key, when it holds one.
bool MapNumber(CDS_Map* map, const char* key, float* out) {
  RValue k;
  k.kind = VALUE_REAL;
  k.flags = 0;
  k.real = 0;
  RValue_SetString(&k, key);
  const MapPair* pair = map->Find(&k);
  // Only the key is freed. The pair found belongs to the map and is still read below.
  RValue_Free(&k);
  // A missing key leaves *out untouched, and the callers use the result to change just those
  // fields the map names.
  if (!pair) return false;
  *out = static_cast<float>(Value_ToReal(&pair->value));
  return true;
}

}  // namespace

SkeletonInstance::SkeletonInstance(std::shared_ptr<const skel::SkeletonData> setup) {
  // Leaves an empty object whose skeleton pointer the other methods check. CreateCopy starts from
  // one.
  if (!setup) return;
  skeletonData = std::move(setup);
  skeleton = std::make_unique<skel::Skeleton>(skeletonData);
  skeleton->yDown = true;
  // Pose overwrites the root's scale, so the setup scale is kept here as the factor for every
  // later pose.
  baseXScale = skeleton->Root().scaleX;
  baseYScale = skeleton->Root().scaleY;
  stateData = std::make_unique<skel::AnimationStateData>(skeletonData);
  // The state is given a plain pointer to stateData, which therefore has to be made first and must
  // outlive it.
  state = std::make_unique<skel::AnimationState>(stateData.get());
  if (!skeletonData->animations.empty()) {
    currentAnimation = &skeletonData->animations[0];
    lastFrame = 0;
    state->SetAnimation(0, currentAnimation, true);
  }
  // A negative index means that the data has no default skin. The skin is chosen before the slots
  // are set up, the same order as in SetSkin and CreateCopy.
  if (skeletonData->defaultSkin >= 0) skeleton->SetSkin(skeletonData->defaultSkin);
  skeleton->SetSlotsToSetupPose();
}

void SkeletonInstance_Free(SkeletonInstance* skeleton) { delete skeleton; }

int32_t SkeletonInstance::GetFrameCount() const {
  // Counts the animation of track 0 only; other tracks have no say in the frame count.
  if (!currentAnimation) return 0;
  return FramesOf(currentAnimation->duration);
}

void SkeletonInstance::SetAnimation(const char* name) { SetAnimationExt(name, 0); }

void SkeletonInstance::SetAnimationExt(const char* name, int32_t track) {
  if (!skeleton) return;
  changed = true;
  const skel::Animation* animation = nullptr;
  if (name) {
    animation = skeletonData->FindAnimation(name);
  } else if (track == 0 && !skeletonData->animations.empty()) {
    // A null name stands for the first animation, but only on track 0. On other tracks, as with an
    // unknown name, nothing is played and the track goes on as it was.
    animation = &skeletonData->animations[0];
  }
  if (!animation) return;
  if (!state->SetAnimation(track, animation, true)) return;
  // Frames are counted against track 0, so only a new animation there starts the count again.
  if (track == 0) {
    currentAnimation = animation;
    lastFrame = 0;
  }
}

std::string SkeletonInstance::GetAnimationName(int32_t track) const {
  if (!state) return "";
  const skel::TrackEntry* entry = state->GetCurrent(track);
  return entry && entry->animation ? entry->animation->name : "";
}

void SkeletonInstance::ClearTrack(int32_t track) {
  changed = true;
  if (state) state->ClearTrack(track);
}

void SkeletonInstance::SetMix(const char* from, const char* to, float seconds) {
  if (stateData && from && to) stateData->SetMixByName(from, to, seconds);
}

float SkeletonInstance::GetAnimationDuration(const char* name) const {
  const skel::Animation* a = skeletonData && name ? skeletonData->FindAnimation(name) : nullptr;
  if (!a) {
    DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0.0f;
  }
  return a->duration;
}

// A null name picks the default skin, or keeps the current one when there is none. Either way the
// slots return to their setup pose, which replaces attachments chosen with SetAttachment.
void SkeletonInstance::SetSkin(const char* name) {
  if (!skeleton) return;
  changed = true;
  if (name) {
    skeleton->SetSkinByName(name);
  } else if (skeletonData->defaultSkin >= 0) {
    skeleton->SetSkin(skeletonData->defaultSkin);
  }
  skeleton->SetSlotsToSetupPose();
}

std::string SkeletonInstance::GetSkinName() const {
  // A negative index means no skin is set and must not reach the array below.
  if (!skeleton || skeleton->SkinIndex() < 0) return "";
  return skeletonData->skins[static_cast<size_t>(skeleton->SkinIndex())].name;
}

void SkeletonInstance::SetAttachment(const char* slotName, const char* attachment) {
  if (!skeleton || !slotName) return;
  changed = true;
  const int32_t slot = skeleton->FindSlotIndex(slotName);
  if (slot < 0) return;
  // A null attachment empties the slot, whereas a name that is found nowhere leaves the slot as it
  // was.
  if (!attachment) {
    skeleton->slots[static_cast<size_t>(slot)].attachment = nullptr;
    return;
  }
  // The current skin first, then the default, then every skin in order.
  if (skel::Attachment* a = skeleton->GetAttachment(slot, attachment)) {
    skeleton->slots[static_cast<size_t>(slot)].attachment = a;
    return;
  }
  for (const skel::Skin& skin : skeletonData->skins) {
    if (skel::Attachment* a = skin.Get(slot, attachment)) {
      skeleton->slots[static_cast<size_t>(slot)].attachment = a;
      return;
    }
  }
  // Attachments made at run time come last, so one that shares its name with a skin's attachment
  // for this slot is not reached. Among themselves the first made with a name wins. The slot holds
  // a plain pointer; the list keeps the attachment alive.
  for (const std::shared_ptr<skel::Attachment>& a : createdAttachments) {
    if (a->name == attachment) {
      skeleton->slots[static_cast<size_t>(slot)].attachment = a.get();
      return;
    }
  }
}

std::string SkeletonInstance::GetAttachmentName(const char* slotName) const {
  if (!skeleton || !slotName) return "";
  const int32_t slot = skeleton->FindSlotIndex(slotName);
  if (slot < 0) return "";
  const skel::Attachment* a = skeleton->slots[static_cast<size_t>(slot)].attachment;
  return a ? a->name : "";
}

// Makes a rectangular attachment from a texture region and only stores it; it shows once
// SetAttachment puts it into a slot by name.
void SkeletonInstance::CreateAttachment(const char* name, const char* pageName, int32_t texture, int32_t width,
                                        int32_t height, float uLeft, float vTop, float uRight, float vBottom, float x,
                                        float y, float xscale, float yscale, float rotation) {
  if (!skeleton || !name) return;
  auto a = std::make_shared<skel::Attachment>();
  a->kind = skel::AttachmentKind::kRegion;
  a->name = name;
  a->path = name;
  skel::AtlasRegion& r = a->region;
  r.name = pageName ? pageName : name;
  // The original size equals the size, so the region counts as having no trimmed border.
  r.width = r.originalWidth = width;
  r.height = r.originalHeight = height;
  r.u = uLeft;
  r.v = vTop;
  r.u2 = uRight;
  r.v2 = vBottom;
  a->texture = texture;
  a->x = x;
  a->y = y;
  a->scaleX = xscale;
  a->scaleY = yscale;
  a->rotation = rotation;
  a->width = static_cast<float>(width);
  a->height = static_cast<float>(height);
  a->vertexCount = 4;
  // Both work from the fields set above, so they must come after them.
  a->UpdateOffset();
  a->UpdateUVs();
  createdAttachments.push_back(std::move(a));
}

// Reports the bone as the setup data has it, while GetBoneState reports the live bone. The map
// gets a "parent" entry only when the bone has a parent, so for the root the key is not added.
bool SkeletonInstance::GetBoneData(const char* boneName, int32_t mapId) const {
  CDS_Map* map = MapOf(mapId);
  if (!skeleton || !boneName || !map) return false;
  const int32_t i = skeletonData->FindBone(boneName);
  if (i < 0) return false;
  const skel::BoneData& b = skeletonData->bones[static_cast<size_t>(i)];
  map->AddNamed("length", b.length, nullptr);
  for (const NumberKey& k : kBoneKeys) map->AddNamed(k.key, b.*(k.setup), nullptr);
  if (b.parent >= 0) map->AddNamed("parent", 0, skeletonData->bones[static_cast<size_t>(b.parent)].name.c_str());
  return true;
}

// Only keys present in the map change the bone, and "parent" is not read back, so the bone tree
// cannot be altered this way. The length is handled outside the table because the table holds only
// fields that live bones have too.
bool SkeletonInstance::SetBoneData(const char* boneName, int32_t mapId) {
  CDS_Map* map = MapOf(mapId);
  if (!skeleton || !boneName || !map) return false;
  const int32_t i = skeletonData->FindBone(boneName);
  if (i < 0) return false;
  // The setup data is shared by every instance of the sprite, as the kit's
  // setup pose is.
  auto& b = const_cast<skel::BoneData&>(skeletonData->bones[static_cast<size_t>(i)]);
  float v = 0.0f;
  changed = true;
  if (MapNumber(map, "length", &v)) b.length = v;
  for (const NumberKey& k : kBoneKeys) {
    if (MapNumber(map, k.key, &v)) b.*(k.setup) = v;
  }
  return true;
}

bool SkeletonInstance::GetBoneState(const char* boneName, int32_t mapId) const {
  CDS_Map* map = MapOf(mapId);
  if (!skeleton || !boneName || !map) return false;
  const skel::Bone* b = skeleton->FindBone(boneName);
  if (!b) return false;
  for (const NumberKey& k : kBoneKeys) map->AddNamed(k.key, (*b).*(k.live), nullptr);
  // The world values are those of the last UpdateWorldTransform. A change made with SetBoneState
  // does not show in them until the next Pose.
  map->AddNamed("worldX", b->worldX, nullptr);
  map->AddNamed("worldY", b->worldY, nullptr);
  map->AddNamed("worldAngle", b->worldRotation, nullptr);
  map->AddNamed("worldScaleX", b->worldScaleX, nullptr);
  map->AddNamed("worldScaleY", b->worldScaleY, nullptr);
  if (b->parent >= 0) map->AddNamed("parent", 0, skeletonData->bones[static_cast<size_t>(b->parent)].name.c_str());
  return true;
}

bool SkeletonInstance::SetBoneState(const char* boneName, int32_t mapId) {
  CDS_Map* map = MapOf(mapId);
  if (!skeleton || !boneName || !map) return false;
  skel::Bone* b = skeleton->FindBone(boneName);
  if (!b) return false;
  float v = 0.0f;
  // Makes the next Pose work out the transforms again even at the same frame and place. When the
  // frame or place differs, the animation is applied first and can overwrite what is set here.
  changed = true;
  for (const NumberKey& k : kBoneKeys) {
    if (MapNumber(map, k.key, &v)) (*b).*(k.live) = v;
  }
  return true;
}

// Brings the skeleton to a frame and place. With an instance the animation event is performed and
// everything below it is worked out on every call; without one, a repeated call with nothing
// changed returns early and the bounds of the last call stand.
void SkeletonInstance::Pose(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                            CInstance* instance) {
  if (!skeleton) return;
  // The root takes the size of the scale and the flip flags take its sign: xscale -2 with a base
  // of 1 gives a root scale of 2 and flipX set.
  const float sx = std::fabs(xscale * baseXScale);
  const float sy = std::fabs(yscale * baseYScale);
  skel::Bone& root = skeleton->Root();
  const bool same = posed && frame == lastFrame && skeleton->x == x && skeleton->y == y && root.scaleX == sx &&
                    root.scaleY == sy && root.rotation == angle;
  if (!same) {
    const float duration = currentAnimation ? currentAnimation->duration : 0.0f;
    const int32_t frames = FramesOf(duration);
    // Zero frames means no animation or one too short for a single frame; skipping it also keeps
    // the remainders below from dividing by zero.
    if (frames > 0) {
      int64_t next = frame % frames;
      const int64_t old = lastFrame % frames;
      // Time only runs forward, so a smaller frame is taken to lie in the next round. With 30
      // frames over 1 second, going from frame 28 to 31 gives 28 and 1, which becomes 31: three
      // frames, or 0.1 seconds. Going from 12 back to 10 plays 28 frames through the end of the
      // loop.
      if (old > next) next += frames;
      state->Update(static_cast<float>(static_cast<double>(next - old) / frames * duration));
      state->Apply(skeleton.get());
    }
    lastFrame = frame;
    posed = true;
    skeleton->x = x;
    skeleton->y = y;
    skeleton->flipX = xscale * baseXScale < 0.0f;
    skeleton->flipY = yscale * baseYScale < 0.0f;
    root.scaleX = sx;
    root.scaleY = sy;
    root.rotation = angle;
  } else if (!instance && !changed) {
    return;
  }
  // Cleared before the event, so that a change made by the event's code sets it again and the next
  // Pose does not return early.
  changed = false;
  // Bone values set in the event come after the animation and before the world transforms, so they
  // show in this very pose.
  if (instance) Event_PerformForInstance(instance, instance, EVENT_OTHER, kAnimationUpdateSubtype);
  skeleton->UpdateWorldTransform();
  // The bounds come from the world transforms and must be updated after them.
  bounds.Update(*skeleton, true);
}

// Builds a second skeleton over the same setup data, with its own animation state. The caller owns
// the result and frees it with SkeletonInstance_Free.
SkeletonInstance* SkeletonInstance::CreateCopy(const SkeletonInstance* source) {
  auto* copy = new SkeletonInstance(nullptr);
  if (!source->skeleton) return copy;
  copy->skeletonData = source->skeletonData;
  copy->skeleton = std::make_unique<skel::Skeleton>(copy->skeletonData);
  copy->skeleton->yDown = true;
  copy->baseXScale = copy->skeleton->Root().scaleX;
  copy->baseYScale = copy->skeleton->Root().scaleY;
  copy->stateData = std::make_unique<skel::AnimationStateData>(copy->skeletonData);
  copy->state = std::make_unique<skel::AnimationState>(copy->stateData.get());
  for (int32_t t = 0; t < source->state->TrackCount(); ++t) {
    const skel::TrackEntry* e = source->state->GetCurrent(t);
    // Empty tracks are skipped but keep their number, so track 2 of the source is track 2 of the
    // copy.
    if (!e || !e->animation) continue;
    copy->state->SetAnimation(t, e->animation, true);
    if (t == 0) copy->currentAnimation = e->animation;
  }
  // The copied animations start from their beginning; the Pose at the end moves them on to the
  // source's frame.
  copy->lastFrame = 0;
  copy->skeleton->SetSkin(source->skeleton->SkinIndex());
  copy->skeleton->SetSlotsToSetupPose();
  // The list shares ownership of the attachments, so the plain pointers copied into the slots
  // below stay valid even when the source is freed first.
  copy->createdAttachments = source->createdAttachments;
  // The very attachments the source shows (the data's and the shared made
  // ones), empty slots included.
  for (size_t i = 0; i < copy->skeleton->slots.size(); ++i) {
    copy->skeleton->slots[i].attachment = source->skeleton->slots[i].attachment;
  }
  for (const skel::AnimationStateData::Mix& m : source->stateData->Mixes()) {
    copy->stateData->SetMix(m.from, m.to, m.duration);
  }
  copy->drawCollision = source->drawCollision;
  // Posed at the source's frame and place.
  const skel::Bone& root = source->skeleton->Root();
  // Undoes the scaling done in Pose to get back the scale it was called with. With a base of 2 and
  // an xscale of -1.5 the root holds 3 with flipX set; -3 / 2 gives -1.5 again. A base of 0 is
  // replaced by 1 to avoid dividing by zero.
  copy->Pose(source->lastFrame, source->skeleton->x, source->skeleton->y,
             root.scaleX * (source->skeleton->flipX ? -1.0f : 1.0f) / (source->baseXScale != 0 ? source->baseXScale : 1),
             root.scaleY * (source->skeleton->flipY ? -1.0f : 1.0f) / (source->baseYScale != 0 ? source->baseYScale : 1),
             root.rotation, nullptr);
  return copy;
}

// ---------------------------------------------------------------------------
// Collisions against the posed bounding polygons.

namespace {

// Passes no instance, so a collision test never performs the animation event, and several tests at
// one pose reuse the same bounds.
void PoseFor(SkeletonInstance* s, const SkeletonPose& p) {
  s->Pose(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, nullptr);
}

}  // namespace

bool SkeletonInstance_GetBoundingBox(SkeletonInstance* skeleton, IntRect* box, const SkeletonPose& pose) {
  if (!skeleton || !skeleton->skeleton) return false;
  // Posed first, so that a state not yet drawn has its box from its first
  // test on.
  PoseFor(skeleton, pose);
  // Without bounding polygons there is no box; the caller's box is left unwritten.
  if (skeleton->bounds.polygons.empty()) return false;
  // Adding a half before the cut rounds positive edges to the nearest whole number: 10.6 becomes
  // 11 and 10.4 becomes 10.
  box->left = static_cast<int32_t>(skeleton->bounds.minX + 0.5f);
  box->top = static_cast<int32_t>(skeleton->bounds.minY + 0.5f);
  box->right = static_cast<int32_t>(skeleton->bounds.maxX + 0.5f);
  box->bottom = static_cast<int32_t>(skeleton->bounds.maxY + 0.5f);
  return true;
}

bool SkeletonInstance_CollidePoint(SkeletonInstance* skeleton, const SkeletonPose& pose, float px, float py) {
  if (!skeleton || !skeleton->skeleton) return false;
  PoseFor(skeleton, pose);
  return skeleton->bounds.ContainsPoint(px, py) != nullptr;
}

bool SkeletonInstance_CollideLine(SkeletonInstance* skeleton, const SkeletonPose& pose, float x1, float y1, float x2,
                                  float y2) {
  if (!skeleton || !skeleton->skeleton) return false;
  PoseFor(skeleton, pose);
  return skeleton->bounds.IntersectsSegment(x1, y1, x2, y2) != nullptr;
}

bool SkeletonInstance_CollideRectangle(SkeletonInstance* skeleton, const SkeletonPose& pose, float x1, float y1,
                                       float x2, float y2) {
  if (!skeleton || !skeleton->skeleton) return false;
  PoseFor(skeleton, pose);
  const skel::SkeletonBounds& b = skeleton->bounds;
  // Five segments are tried until one hits: a diagonal, then the four sides. The diagonal can meet
  // a polygon that lies inside the rectangle and touches none of its sides.
  return b.IntersectsSegment(x1, y1, x2, y2) || b.IntersectsSegment(x1, y1, x2, y1) ||
         b.IntersectsSegment(x2, y1, x2, y2) || b.IntersectsSegment(x2, y2, x1, y2) ||
         b.IntersectsSegment(x1, y2, x1, y1);
}

// Tests each edge of b's polygons against the polygons of a. Both are posed before either's bounds
// are read, and as a pose is kept in the object itself, a and b must be two different objects.
bool SkeletonInstance_CollideSkeleton(SkeletonInstance* a, const SkeletonPose& poseA, SkeletonInstance* b,
                                      const SkeletonPose& poseB) {
  if (!a || !b || !a->skeleton || !b->skeleton) return false;
  PoseFor(a, poseA);
  PoseFor(b, poseB);
  for (const std::vector<float>& polygon : b->bounds.polygons) {
    // Points are stored flat as x, y pairs, so 8 floats are 4 points. The remainder joins the last
    // point to the first: with n = 4, i = 3 gives j = 0.
    const size_t n = polygon.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      if (a->bounds.IntersectsSegment(polygon[i * 2], polygon[i * 2 + 1], polygon[j * 2], polygon[j * 2 + 1])) {
        return true;
      }
    }
  }
  return false;
}

// Looks for one whole-numbered point that lies both on a set pixel of the sprite's mask and inside
// a polygon. Only the overlap of the two boxes is searched, so the cost grows with its area.
bool SkeletonInstance_CollideSpriteMask(SkeletonInstance* skeleton, const SkeletonPose& pose,
                                        const CSpriteShape* sprite, const SpriteCollisionPose& other) {
  if (!skeleton || !skeleton->skeleton || !sprite || sprite->frameCount <= 0) return false;
  PoseFor(skeleton, pose);
  const skel::SkeletonBounds& b = skeleton->bounds;
  if (b.polygons.empty()) return false;
  // Without a mask every pixel within the sprite's width and height counts as set.
  const SpriteMask* mask = sprite->hasMasks ? sprite->MaskOf(other.frame) : nullptr;
  const int32_t left = static_cast<int32_t>(std::max(b.minX, static_cast<float>(other.box.left)));
  const int32_t right = static_cast<int32_t>(std::min(b.maxX, static_cast<float>(other.box.right)));
  const int32_t top = static_cast<int32_t>(std::max(b.minY, static_cast<float>(other.box.top)));
  const int32_t bottom = static_cast<int32_t>(std::min(b.maxY, static_cast<float>(other.box.bottom)));
  if (left > right || top > bottom) return false;
  // The angle is negated to turn a world offset back into the sprite's own axes, with y growing
  // downward. At 90 degrees a point 10 above the position (dy = -10) lands 10 to the right of the
  // origin at scale 1.
  const double radians = -static_cast<double>(other.angle) * 3.14159265358979323846 / 180.0;
  const double s = std::sin(radians);
  const double c = std::cos(radians);
  const float invX = other.xscale != 0.0f ? 1.0f / other.xscale : 0.0f;
  const float invY = other.yscale != 0.0f ? 1.0f / other.yscale : 0.0f;
  // A sprite scaled to nothing covers no pixel, and its scale has no inverse.
  if (invX == 0.0f || invY == 0.0f) return false;
  for (int32_t X = left; X <= right; ++X) {
    for (int32_t Y = top; Y <= bottom; ++Y) {
      const double dx = X - other.x;
      const double dy = Y - other.y;
      // Rotates back, divides by the scale and adds the origin. With angle 0, position 100, scale
      // 2 and origin 8, X = 110 gives 10 * 0.5 + 8 = 13.
      const double fu = (dx * c + dy * s) * invX + sprite->originX;
      const double fv = (dy * c - dx * s) * invY + sprite->originY;
      // Tested before the cast to integers, because -0.5 would be cut to 0 and pass for the first
      // pixel.
      if (!(fu >= 0.0 && fu < sprite->width && fv >= 0.0 && fv < sprite->height)) continue;
      const int32_t u = static_cast<int32_t>(fu);
      const int32_t v = static_cast<int32_t>(fv);
      // An index past the end of the mask data counts as an empty pixel.
      if (mask && mask->data &&
          (static_cast<size_t>(v) * sprite->width + u >= mask->size || !mask->data[static_cast<size_t>(v) * sprite->width + u])) {
        continue;
      }
      if (b.ContainsPoint(static_cast<float>(X), static_cast<float>(Y))) return true;
    }
  }
  return false;
}

// Tests the ellipse that fills the rectangle r, point by point, within the overlap of r and the
// polygons' box.
bool SkeletonInstance_CollideEllipse(SkeletonInstance* skeleton, const SkeletonPose& pose, const IntRect& r) {
  if (!skeleton || !skeleton->skeleton) return false;
  PoseFor(skeleton, pose);
  const skel::SkeletonBounds& b = skeleton->bounds;
  if (b.polygons.empty()) return false;
  const int32_t left = static_cast<int32_t>(std::max(b.minX, static_cast<float>(r.left)));
  const int32_t right = static_cast<int32_t>(std::min(b.maxX, static_cast<float>(r.right)));
  const int32_t top = static_cast<int32_t>(std::max(b.minY, static_cast<float>(r.top)));
  const int32_t bottom = static_cast<int32_t>(std::min(b.maxY, static_cast<float>(r.bottom)));
  if (left > right || top > bottom) return false;
  // Widened to 64 bits so that adding or subtracting two large edges cannot overflow.
  const int64_t cx = (static_cast<int64_t>(r.left) + r.right) / 2;
  const int64_t cy = (static_cast<int64_t>(r.top) + r.bottom) / 2;
  const int64_t rx = (static_cast<int64_t>(r.right) - r.left) / 2;
  const int64_t ry = (static_cast<int64_t>(r.bottom) - r.top) / 2;
  // Every point of the overlap inside the ellipse is tested against the
  // polygons.
  for (int32_t X = left; X <= right; ++X) {
    for (int32_t Y = top; Y <= bottom; ++Y) {
      // Offsets are in units of the half width, so 1 is the rim: for edges 10 and 20 the centre is
      // 15, the half width 5, and X = 20 gives 1. A half width of 0 leaves just the centre column;
      // the 2.0 puts any other column outside, since its square exceeds 1.
      const double ex = rx != 0 ? static_cast<double>(X - cx) / static_cast<double>(rx) : (X == cx ? 0.0 : 2.0);
      const double ey = ry != 0 ? static_cast<double>(Y - cy) / static_cast<double>(ry) : (Y == cy ? 0.0 : 2.0);
      if (ex * ex + ey * ey > 1.0) continue;
      if (b.ContainsPoint(static_cast<float>(X), static_cast<float>(Y))) return true;
    }
  }
  return false;
}
