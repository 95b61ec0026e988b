/*
 * Loads a skeleton sprite's atlas and JSON, from memory or from files lying side by side, and
 * draws the posed skeleton as textured triangles. The skeleton library reaches textures and files
 * through host callbacks, which both loaders install before they read an atlas; a file-wide
 * pending image hands an in-memory page to the texture callback. Drawing poses a SkeletonInstance,
 * either the instance's own or a temporary one, and then walks its slots in draw order into the
 * vertex batch. The loaded data also fills script lists, and a bitmap sprite's frame can be made
 * into an attachment.
 */
#include "draw/skeleton_sprite.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/memory_manager.h"
#include "core/console.h"
#include "ds/ds_api.h"
#include "ds/ds_list.h"
#include "ds/ds_tables.h"
#include "gfx/image_decoders.h"
#include "gfx/image_reader.h"
#include "gfx/matrix.h"
#include "gfx/primitives.h"
#include "draw/room_draw.h"
#include "draw/sprite.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "io/load_save.h"
#include "skeleton/descramble.h"
#include "world/instance.h"
#include "world/skeleton_instance.h"

namespace {

// The page image of a sprite entry being loaded, taken by the next page the
// atlas asks a texture for.
struct PendingPage {
  // Borrowed from the caller of LoadFromMemory and not freed here. Null means that no page is
  // pending.
  const uint8_t* image = nullptr;
  size_t length = 0;
  int32_t width = 0;
  int32_t height = 0;
};
// Shared by LoadFromMemory, which fills it, and CreatePageTexture, which empties it. Being one
// global, it serves a single load at a time.
PendingPage g_pending;

// Returns the new texture, or -1 when the data cannot be decoded. PNG data has a decoder of its
// own; any other format goes through Image_ReadFile.
int MakeTexture(const uint8_t* data, size_t length, int* w, int* h) {
  int texture = -1;
  if (Image_IsPNGSignature(data, length)) {
    if (const uint8_t* pixels = PNG_Load(data, length, w, h)) {
      // Four bytes for each pixel: 64 by 32 gives 8192. The factors are widened to size_t first,
      // so that a large image does not overflow an int.
      texture = Texture_CreateFromPixels(*w, *h, pixels, static_cast<size_t>(*w) * static_cast<size_t>(*h) * 4);
    }
    // Has to come after the texture is created, which still reads the pixels. It runs after a
    // failed load as well.
    PNG_Free();
  } else {
    std::vector<uint8_t> pixels;
    if (Image_ReadFile(data, length, &pixels, w, h)) {
      texture = Texture_CreateFromPixels(*w, *h, pixels.data(), pixels.size());
    }
  }
  return texture;
}

// The skeleton's other files (its atlas, its JSON, the atlas's pages) are
// named by the sprite's file and by the atlas's text: each is found as a file
// the game names, in the save area or the program folder, never elsewhere.
void* ReadBesideSprite(const std::string& path, size_t* size) {
  // The caller owns the buffer and gives it back with MemoryManager_Free; null means the file
  // could not be read.
  return LoadSave_ReadSaveOrBundleFile(path.c_str(), size);
}

void CreatePageTexture(skel::AtlasPage* page, const std::string& path) {
  int w = 0;
  int h = 0;
  if (g_pending.image) {
    page->texture = MakeTexture(g_pending.image, g_pending.length, &w, &h);
    // The page size comes from the sprite entry and not from the decoded image, whose w and h are
    // dropped.
    page->width = g_pending.width;
    page->height = g_pending.height;
    // Used up by the first page: a second page of the same atlas finds nothing pending and is
    // looked for as a file.
    g_pending = PendingPage{};
    return;
  }
  size_t size = 0;
  void* data = ReadBesideSprite(path, &size);
  if (!data) return;
  page->texture = MakeTexture(static_cast<const uint8_t*>(data), size, &w, &h);
  // The size is taken from the image only when a texture was made; otherwise the page keeps the
  // size it had.
  if (page->texture >= 0) {
    page->width = w;
    page->height = h;
  }
  MemoryManager_Free(data);
}

void DisposePageTexture(skel::AtlasPage* page) {
  // A negative handle means the page never got a texture.
  if (page->texture >= 0) Texture_Free(static_cast<int>(page->texture));
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  size_t size = 0;
  void* data = ReadBesideSprite(path, &size);
  if (!data) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  // The bytes are copied so that the buffer can be released before returning.
  bytes->assign(p, p + size);
  MemoryManager_Free(data);
  return true;
}

// Multiplies the slot's, the skeleton's and the caller's colour. The caller's has red in the
// lowest byte, the result has alpha on top and then red, green and blue: 0x0000FF with white slot
// and skeleton and alpha 1 gives 0xFFFF0000.
uint32_t VertexColour(const skel::Colour& slot, const skel::Colour& skeleton, uint32_t colour, float alpha) {
  const float r = static_cast<float>(colour & 0xFF) / 255.0f;
  const float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  const float b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  // Truncates, so 0.5 becomes 127. The product should lie between 0 and 1, since the mask wraps
  // larger values instead of clamping them.
  auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFF; };
  return byte(slot.a * skeleton.a * alpha) << 24 | byte(slot.r * skeleton.r * r) << 16 |
         byte(slot.g * skeleton.g * g) << 8 | byte(slot.b * skeleton.b * b);
}

// Emits count vertices (a multiple of 3) through the batch in runs that fit.
template <typename Fill>
void EmitTriangles(TextureM* texture, int count, Fill fill) {
  // The largest run rounded down to whole triangles, so that none is split between two
  // allocations: a limit of 1000 gives 999. It is at least 3, which keeps the loop moving.
  const int most = std::max(3, Graphics_MaxVertsPerAlloc() / 3 * 3);
  for (int start = 0; start < count; start += most) {
    const int n = std::min(most, count - start);
    auto* v = static_cast<SVertexTexColour*>(Graphics_AllocVerts(DEVPT_TRIANGLELIST, texture, 24, n));
    // When the batch gives no room, the remaining triangles are dropped.
    if (!v) return;
    for (int i = 0; i < n; ++i) fill(start + i, &v[i]);
    // Flips and meshes of either winding: every triangle is turned the way
    // the device draws, the way the sprite quads turn.
    for (int i = 0; i + 2 < n; i += 3) {
      // Twice the signed area. The corners (0,0), (1,0), (0,1) give 1, so the last two are
      // swapped, after which it is -1. Whole vertices are swapped, so colour and texture
      // coordinates stay with their corner.
      const float cross = (v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) - (v[i + 1].y - v[i].y) * (v[i + 2].x - v[i].x);
      if (cross > 0.0f) std::swap(v[i + 1], v[i + 2]);
    }
  }
}

}  // namespace

// Only assigns the callbacks, so calling it again before each load does no harm.
void Skeleton_InstallHost() {
  skel::Host& host = skel::GetHost();
  host.createPageTexture = CreatePageTexture;
  host.disposePageTexture = DisposePageTexture;
  host.readFile = ReadFile;
}

SkeletonSpriteData::~SkeletonSpriteData() {
  // The skeleton data was read against the atlas, so this object's share of it goes first and the
  // atlas after it.
  data.reset();
  skel::Atlas_Dispose(&atlas);
}

bool SkeletonSpriteData::LoadFromMemory(const uint8_t* json, size_t jsonLength, const uint8_t* atlasText,
                                        size_t atlasLength, const uint8_t* image, size_t imageLength,
                                        int32_t pageWidth, int32_t pageHeight) {
  Skeleton_InstallHost();
  // Copied because Descramble works in place and the caller's bytes are const.
  std::vector<uint8_t> jsonText(json, json + jsonLength);
  std::vector<uint8_t> atlasCopy(atlasText, atlasText + atlasLength);
  skel::Descramble(jsonText.data(), jsonText.size());
  skel::Descramble(atlasCopy.data(), atlasCopy.size());
  // Must be set before the atlas is read, because the page texture is asked for during that call.
  g_pending = PendingPage{image, imageLength, pageWidth, pageHeight};
  const bool atlasOk = skel::Atlas_Read(reinterpret_cast<const char*>(atlasCopy.data()), atlasCopy.size(), "",
                                        &atlas, &error);
  // Cleared even if no page took it, so that the pointer to the caller's image does not outlive
  // this call.
  g_pending = PendingPage{};
  if (!atlasOk) return false;
  // Read into a fresh object that replaces the member only on success; a failed read leaves the
  // data as it was and the reason in error.
  auto read = std::make_shared<skel::SkeletonData>();
  if (!skel::SkeletonJson_Read(reinterpret_cast<const char*>(jsonText.data()), jsonText.size(), atlas, read.get(),
                               &error)) {
    return false;
  }
  data = std::move(read);
  return true;
}

bool SkeletonSpriteData::LoadFromFile(const char* path) {
  Skeleton_InstallHost();
  // Makes sure that the pages come from files here.
  g_pending = PendingPage{};
  const std::string full = path ? path : "";
  const size_t slash = full.find_last_of("/\\");
  // The folder keeps its slash, so that names can simply be appended: "a/b/hero.json" gives "a/b/"
  // and "hero", and then "a/b/hero.atlas" is read.
  const std::string folder = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
  // Searched in the bare name, so a dot in a folder does not count. Only the last extension goes:
  // "hero.v2.json" becomes "hero.v2".
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  if (skel::Atlas_ReadFile(folder + name + ".atlas", &atlas, &error)) {
    if (!atlas.regions.empty()) {
      const skel::AtlasRegion& r = atlas.regions[0];
      DebugConsole->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
    }
    const skel::AtlasPage& p = atlas.pages[0];
    DebugConsole->Output("First page name: %s, size: %d, %d\n", p.name.c_str(), p.width, p.height);
  }
  auto read = std::make_shared<skel::SkeletonData>();
  // Without an atlas the JSON is not read: its regions could not be found.
  if (!atlas.pages.empty() &&
      skel::SkeletonJson_ReadFile(folder + name + ".json", atlas, read.get(), &error)) {
    // A negative index means that the skeleton has no default skin.
    const std::string skin = read->defaultSkin >= 0 ? read->skins[static_cast<size_t>(read->defaultSkin)].name : "";
    DebugConsole->Output("Default skin name: %s\n", skin.c_str());
    data = std::move(read);
    return true;
  }
  DebugConsole->Output("Error: %s\n", error.c_str());
  return false;
}

void SkeletonSpriteData::ListAnimations(int32_t list) const {
  CDS_List* l = g_dsLists.Get(list);
  // A missing list or a skeleton that was not loaded adds nothing and reports nothing.
  if (!l || !data) return;
  for (const skel::Animation& a : data->animations) {
    RValue v;
    // The value starts as a plain number so that RValue_SetString does not meet uninitialised
    // fields.
    v.kind = VALUE_REAL;
    v.flags = 0;
    v.real = 0;
    RValue_SetString(&v, a.name.c_str());
    l->Add(&v);
    // Each turn sets a new string in the local value, so it is released before the next one.
    RValue_Free(&v);
  }
}

void SkeletonSpriteData::ListSkins(int32_t list) const {
  CDS_List* l = g_dsLists.Get(list);
  if (!l || !data) return;
  for (const skel::Skin& s : data->skins) {
    RValue v;
    v.kind = VALUE_REAL;
    v.flags = 0;
    v.real = 0;
    RValue_SetString(&v, s.name.c_str());
    l->Add(&v);
    RValue_Free(&v);
  }
}

// Makes one map per slot with its name, its bone's name and its attachment, "(none)" if it has
// none, and adds the map's id to the list.
void SkeletonSpriteData::ListSlots(int32_t list) const {
  CDS_List* l = g_dsLists.Get(list);
  if (!l || !data) return;
  for (const skel::SlotData& s : data->slots) {
    const std::string& bone = data->bones[static_cast<size_t>(s.bone)].name;
    const int32_t map = DsApi_MapCreateFromEntries({{"name", 0, s.name.c_str()},
                                                    {"bone", 0, bone.c_str()},
                                                    {"attachment", 0, s.attachment.empty() ? "(none)" : s.attachment.c_str()}});
    RValue v;
    v.kind = VALUE_REAL;
    v.flags = 0;
    // The map goes in as its plain numeric id; there is no string to release afterwards.
    v.real = map;
    l->Add(&v);
  }
}

// Draws the skeleton as it was last posed, so Pose has to be called first. Slots are drawn in
// drawOrder, later ones over earlier ones.
void Skeleton_DrawSlots(SkeletonInstance* state, uint32_t colour, float alpha) {
  if (!state || !state->skeleton) return;
  const skel::Skeleton& skeleton = *state->skeleton;
  // Declared outside the loop so that its storage is reused from slot to slot.
  std::vector<float> world;
  for (const int32_t index : skeleton.drawOrder) {
    const skel::Slot& slot = skeleton.slots[static_cast<size_t>(index)];
    const skel::Attachment* a = slot.attachment;
    // Empty slots and bounding boxes have no picture.
    if (!a || a->kind == skel::AttachmentKind::kBoundingBox) continue;
    const int texture = static_cast<int>(a->texture);
    // Skips just this slot; the others are still drawn.
    if (!Texture_Exists(texture)) continue;
    TextureSlot* page = Texture_GetSlot(texture);
    // Coordinates are over the image; the texture may be larger.
    const float us = Texture_GetWidth(texture);
    const float vs = Texture_GetHeight(texture);
    const uint32_t argb = VertexColour(slot.colour, skeleton.colour, colour, alpha);
    skeleton.ComputeWorldVertices(slot, *a, &world);
    // Fills one vertex. The world positions lie flat as x, y pairs, so vertex 3 is at 6 and 7; all
    // vertices of a slot share one colour and the current depth.
    auto put = [&](SVertexTexColour* v, size_t vertex, float u, float t) {
      v->x = world[vertex * 2];
      v->y = world[vertex * 2 + 1];
      v->z = Graphics_Depth;
      v->colour = argb;
      v->u = u * us;
      v->v = t * vs;
    };
    if (a->kind == skel::AttachmentKind::kRegion) {
      // Two triangles that share the diagonal from the upper left to the bottom right corner.
      static const size_t kOrder[6] = {skel::kUpperLeft,   skel::kUpperRight, skel::kBottomRight,
                                       skel::kBottomRight, skel::kBottomLeft, skel::kUpperLeft};
      EmitTriangles(page->texture, 6, [&](int i, SVertexTexColour* v) {
        const size_t c = kOrder[i];
        put(v, c, a->uvs[c * 2], a->uvs[c * 2 + 1]);
      });
    } else {
      // Each entry of the triangle list is a vertex index, so a vertex used by several triangles
      // is written once for each use.
      EmitTriangles(page->texture, static_cast<int>(a->triangles.size()), [&](int i, SVertexTexColour* v) {
        const size_t vertex = static_cast<size_t>(a->triangles[static_cast<size_t>(i)]);
        put(v, vertex, a->meshUVs[vertex * 2], a->meshUVs[vertex * 2 + 1]);
      });
    }
  }
}

// Draws the outer box and then each polygon, from the bounds held in the state.
void SkeletonBounds_Draw(SkeletonInstance* state) {
  if (!state || !state->skeleton) return;
  const skel::SkeletonBounds& b = state->bounds;
  Graphics_DrawLine(b.minX, b.minY, b.minX, b.maxY);
  Graphics_DrawLine(b.minX, b.maxY, b.maxX, b.maxY);
  Graphics_DrawLine(b.maxX, b.maxY, b.maxX, b.minY);
  Graphics_DrawLine(b.maxX, b.minY, b.minX, b.minY);
  for (const std::vector<float>& p : b.polygons) {
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      // Wraps round to close the polygon: with four points, point 3 is joined to point 0.
      const size_t j = (i + 1) % n;
      Graphics_DrawLine(p[i * 2], p[i * 2 + 1], p[j * 2], p[j * 2 + 1]);
    }
  }
}

void SkeletonSpriteData::DrawForSprite(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                       uint32_t colour, float alpha) {
  // Set only while an instance's sprite is being drawn, which is how this call learns whose
  // skeleton to pose without being given the instance.
  CInstance* inst = Sprite_DrawnInstance;
  SkeletonInstance* state = inst ? inst->GetSkeletonInstance() : nullptr;
  if (state) {
    state->Pose(frame, x, y, xscale, yscale, angle, inst);
    Skeleton_DrawSlots(state, colour, alpha);
    if (state->drawCollision) SkeletonBounds_Draw(state);
    return;
  }
  // Outside an instance's own drawing, or when it has no state, a temporary skeleton is drawn with
  // no animation or skin named.
  Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

void SkeletonSpriteData::Draw(const char* animation, const char* skin, int32_t frame, float x, float y,
                              float xscale, float yscale, float angle, uint32_t colour, float alpha,
                              CInstance* instance) {
  if (!data) return;
  SkeletonInstance* own = instance ? instance->GetSkeletonInstance() : nullptr;
  std::unique_ptr<SkeletonInstance> temporary;
  // The instance's own skeleton serves only if it was built from this very data object; for
  // another sprite's data a temporary one is made, which is gone when the call returns.
  if (!own || own->skeletonData != data) {
    temporary = std::make_unique<SkeletonInstance>(data);
    own = temporary.get();
  }
  if (animation) {
    // Set only when the name differs, so repeated drawing does not set the same animation anew. On
    // the instance's own skeleton the change stays after the call.
    if (own->GetAnimationName(0) != animation) own->SetAnimation(animation);
  } else {
    own->SetAnimation(nullptr);
  }
  if (skin) {
    if (own->GetSkinName() != skin) own->SetSkin(skin);
  } else {
    own->SetSkin(nullptr);
  }
  own->Pose(frame, x, y, xscale, yscale, angle, nullptr);
  Skeleton_DrawSlots(own, colour, alpha);
}

void SkeletonSpriteData::DrawTime(const char* animation, const char* skin, float seconds, float x, float y,
                                  float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  if (!data) return;
  SkeletonInstance temporary(data);
  temporary.SetAnimation(animation);
  temporary.SetSkin(skin);
  int32_t frame = 0;
  // Guards the division below; without an animation, or with one of no length, frame 0 is posed.
  if (temporary.currentAnimation && temporary.currentAnimation->duration > 0.0f) {
    const int32_t frames = temporary.GetFrameCount();
    // Rounds to the nearest frame: 0.5 seconds into 2 with 30 frames gives 7.5 + 0.5, so frame 8.
    // A time past the end gives a frame past the count, which goes to Pose as it is.
    frame = static_cast<int32_t>(frames * (seconds / temporary.currentAnimation->duration) + 0.5f);
  }
  temporary.Pose(frame, x, y, xscale, yscale, angle, nullptr);
  Skeleton_DrawSlots(&temporary, colour, alpha);
}

void SkeletonSpriteData::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale,
                                       float yscale, float angle) {
  if (!data) return;
  // A temporary skeleton, so no instance's animation changes; no skin is set, as only the bounds
  // are drawn.
  SkeletonInstance temporary(data);
  temporary.SetAnimation(animation);
  temporary.Pose(frame, x, y, xscale, yscale, angle, nullptr);
  SkeletonBounds_Draw(&temporary);
}

void Skeleton_CreateAttachmentFromSprite(SkeletonInstance* state, const char* name, int32_t spriteId, int32_t frame,
                                         float x, float y, float xscale, float yscale, float rotation) {
  const CSprite* sprite = Sprite_Get(spriteId);
  if (!sprite) return;
  // Only a bitmap sprite with frames can be used; others leave a line in the console and the
  // skeleton unchanged.
  if (sprite->kind != kSpriteKindBitmap || !sprite->entries || sprite->frameCount <= 0) {
    DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                         sprite->name ? sprite->name : "");
    return;
  }
  const TexturePageEntry* e = sprite->entries[sprite->WrapFrame(frame)];
  if (!e || !Texture_Exists(e->texture)) return;
  // Coordinates over the texture's image; drawing scales them to the part of
  // the texture the image takes.
  const TextureSlot* slot = Texture_GetSlot(e->texture);
  const float w = slot->width;
  const float h = slot->height;
  // Keeps the divisions below from dividing by zero.
  if (w <= 0.0f || h <= 0.0f) return;
  // The entry's edges become fractions of the page: x 64 and width 32 on a page 256 wide give 0.25
  // and 0.375. The size passed is the sprite's own, not the entry's.
  state->CreateAttachment(name, sprite->name, e->texture, sprite->width, sprite->height, e->x / w, e->y / h,
                          (e->x + e->width) / w, (e->y + e->height) / h, x, y, xscale, yscale, rotation);
}
