// The skeleton_* and draw_skeleton* handlers: they find the calling
// instance's skeleton state (or the sprite's skeleton data), read the
// arguments and hand on to world/skeleton_instance.h and skeleton_sprite.h.
#include <string>

#include "core/args.h"
#include "core/value.h"
#include "draw/graphic_functions.h"
#include "draw/skeleton_sprite.h"
#include "draw/sprite.h"
#include "ds/ds_tables.h"
#include "world/error_report.h"
#include "world/instance.h"
#include "world/skeleton_instance.h"

namespace {

// Null both when there is no calling instance and when the instance has no skeleton state, so each
// handler tests only the state. A state that is not null also proves that self is not null.
SkeletonInstance* StateOf(CInstance* self) { return self ? self->GetSkeletonInstance() : nullptr; }

void SetText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

// The skeleton data of a sprite id, or null for a missing or other sprite.
SkeletonSpriteData* SkeletonOf(int32_t sprite) {
  // The sprite is tested before its kind is read. The skeleton field is handed back as it is and
  // may itself be null, which callers treat like a wrong sprite.
  const CSprite* s = Sprite_Get(sprite);
  return s && s->kind == kSpriteKindSkeleton ? s->skeleton : nullptr;
}

// The list functions: the sprite first, then the list id.
SkeletonSpriteData* ListTarget(RValue* args, int argc, const char* notSkeleton, int32_t* list) {
  // Gives the sprite's data only when both the sprite and the list are usable. The list id is
  // written before the first return, so the caller's variable is set on every path.
  const HandlerArgs<2> a(argc, args);
  const int32_t sprite = Arg_GetInt32(a, 0);
  *list = Arg_GetInt32(a, 1);
  // A call with too few arguments ends silently, whereas the two failures below report an error.
  if (argc < 2) return nullptr;
  // The sprite is checked before the list: a call that is wrong in both reports only the sprite.
  SkeletonSpriteData* data = SkeletonOf(sprite);
  if (!data) {
    Error_ShowAction(notSkeleton, false);
    return nullptr;
  }
  if (!g_dsLists.Get(*list)) {
    Error_ShowAction("Data structure with index does not exist.", false);
    return nullptr;
  }
  return data;
}

// A bone function's common part: 1 or 0 from the operation, -1 without a
// state.
template <typename Op>
void BoneCall(RValue* result, CInstance* self, int argc, RValue* args, Op op) {
  // Both arguments are read before the state is looked up, so they are checked even for an
  // instance without a skeleton.
  const HandlerArgs<2> a(argc, args);
  const char* bone = Arg_GetString(a, 0);
  const int32_t map = Arg_GetInt32(a, 1);
  SkeletonInstance* state = StateOf(self);
  // Without a state the answer is -1; with a state but fewer than two arguments it is 0, the same
  // as a failed operation. The operation does not run in either case.
  if (!state || argc < 2) {
    RValue_SetReal(result, state ? 0 : -1);
    return;
  }
  RValue_SetReal(result, op(state, bone, map) ? 1 : 0);
}

}  // namespace

QZ_HANDLER(F_SkeletonAnimationSet) {
  const HandlerArgs<1> a(argc, args);
  const char* name = Arg_GetString(a, 0);
  SkeletonInstance* state = StateOf(self);
  // The result depends on the state alone and is set before the argument count is tested, so it
  // says nothing about whether the name was found.
  RValue_SetReal(result, state ? 1 : 0);
  if (!state || argc < 1) return;
  state->SetAnimation(name);
  // The new animation starts from its first frame; without this the image index of the previous
  // animation would carry over. Reading self is fine here because the state came from it.
  self->imageIndex = 0.0f;
}

// The only handler here that reads args directly, which the test for exactly one argument makes
// possible. With none, or with two, the track is 0.
QZ_HANDLER(F_SkeletonAnimationGet) {
  // One handler for both names: only a call of exactly one argument names a
  // track.
  const int32_t track = argc == 1 ? Arg_GetInt32(args, 0) : 0;
  SkeletonInstance* state = StateOf(self);
  SetText(result, state ? state->GetAnimationName(track) : "");
}

QZ_HANDLER(F_SkeletonAnimationMix) {
  const HandlerArgs<3> a(argc, args);
  const char* from = Arg_GetString(a, 0);
  const char* to = Arg_GetString(a, 1);
  const float seconds = Arg_GetFloat(a, 2);
  SkeletonInstance* state = StateOf(self);
  // The answer is 1 for any instance with a state, also when a short call leaves the mix unset.
  // Without a state it is -1, while F_SkeletonAnimationSet answers 0.
  RValue_SetReal(result, state ? 1 : -1);
  if (state && argc >= 3) state->SetMix(from, to, seconds);
}

QZ_HANDLER(F_SkeletonAnimationSetExt) {
  const HandlerArgs<2> a(argc, args);
  const char* name = Arg_GetString(a, 0);
  const int32_t track = Arg_GetInt32(a, 1);
  SkeletonInstance* state = StateOf(self);
  RValue_SetReal(result, state ? 1 : -1);
  // Sets the animation on the given track and, unlike F_SkeletonAnimationSet, leaves the
  // instance's image index alone.
  if (state && argc >= 2) state->SetAnimationExt(name, track);
}

QZ_HANDLER(F_SkeletonAnimationGetDuration) {
  const HandlerArgs<1> a(argc, args);
  const char* name = Arg_GetString(a, 0);
  SkeletonInstance* state = StateOf(self);
  // Zero stands for a missing state and for a missing argument alike.
  RValue_SetReal(result, state && argc >= 1 ? state->GetAnimationDuration(name) : 0.0);
}

QZ_HANDLER(F_SkeletonAnimationClear) {
  const HandlerArgs<1> a(argc, args);
  const int32_t track = Arg_GetInt32(a, 0);
  SkeletonInstance* state = StateOf(self);
  if (state && argc >= 1) state->ClearTrack(track);
  // Answers 0 whether or not a track was cleared, so the calling script cannot tell the two apart.
  RValue_SetReal(result, 0);
}

QZ_HANDLER(F_SkeletonSkinSet) {
  const HandlerArgs<1> a(argc, args);
  const char* name = Arg_GetString(a, 0);
  SkeletonInstance* state = StateOf(self);
  RValue_SetReal(result, state ? 1 : -1);
  if (state && argc >= 1) state->SetSkin(name);
}

QZ_HANDLER(F_SkeletonSkinGet) {
  SkeletonInstance* state = StateOf(self);
  SetText(result, state ? state->GetSkinName() : "");
}

QZ_HANDLER(F_SkeletonAttachmentSet) {
  const HandlerArgs<2> a(argc, args);
  const char* slot = Arg_GetString(a, 0);
  // A number names a sprite: an existing one by its own name (under which
  // skeleton_attachment_create made its attachment), a missing one empties
  // the slot.
  std::string attachment;
  // Kept apart from the string because a std::string cannot be null: the flag tells an attachment
  // to be set from a slot to be emptied.
  bool hasAttachment = false;
  // The count is tested first, so the kind of the second argument decides only when one was
  // passed. Any kind other than a real number is read as text.
  if (argc >= 2 && a[1].Kind() == VALUE_REAL) {
    const int32_t sprite = Arg_GetInt32(a, 1);
    if (Sprite_Exists(sprite)) {
      attachment = Sprite_GetName(sprite);
      hasAttachment = true;
    }
  } else {
    const char* text = Arg_GetString(a, 1);
    // A null text leaves the flag false and so empties the slot, as a missing sprite does.
    if (text) {
      attachment = text;
      hasAttachment = true;
    }
  }
  SkeletonInstance* state = StateOf(self);
  RValue_SetReal(result, state ? 1 : -1);
  // The pointer leads into the local string, which lives until the handler returns.
  if (state && argc >= 2) state->SetAttachment(slot, hasAttachment ? attachment.c_str() : nullptr);
}

QZ_HANDLER(F_SkeletonAttachmentGet) {
  const HandlerArgs<1> a(argc, args);
  const char* slot = Arg_GetString(a, 0);
  SkeletonInstance* state = StateOf(self);
  SetText(result, state && argc >= 1 ? state->GetAttachmentName(slot) : "");
}

QZ_HANDLER(F_SkeletonAttachmentCreate) {
  const HandlerArgs<8> a(argc, args);
  const char* name = Arg_GetString(a, 0);
  const int32_t sprite = Arg_GetInt32(a, 1);
  const int32_t image = Arg_GetInt32(a, 2);
  const float x = Arg_GetFloat(a, 3);
  const float y = Arg_GetFloat(a, 4);
  const float xscale = Arg_GetFloat(a, 5);
  const float yscale = Arg_GetFloat(a, 6);
  const float angle = Arg_GetFloat(a, 7);
  SkeletonInstance* state = StateOf(self);
  // A negative image is refused here; one past the last frame is let through, since the frame is
  // wrapped when the attachment is made.
  if (!state || argc < 8 || !Sprite_Exists(sprite) || image < 0) {
    RValue_SetReal(result, -1);
    return;
  }
  Skeleton_CreateAttachmentFromSprite(state, name, sprite, image, x, y, xscale, yscale, angle);
  // Tells that the checks above passed; the call before it gives no result of its own.
  RValue_SetReal(result, 1);
}

QZ_HANDLER(F_SkeletonCollisionDrawSet) {
  const HandlerArgs<1> a(argc, args);
  const bool on = Arg_GetBool(a, 0);
  SkeletonInstance* state = StateOf(self);
  RValue_SetReal(result, state ? 1 : -1);
  // Only stores the flag. SkeletonSpriteData::DrawForSprite reads it each time the instance's
  // sprite is drawn and adds the bounds on top.
  if (state && argc >= 1) state->drawCollision = on;
}

// The four bone handlers differ only in the member function they pass; BoneCall reads the
// arguments and turns the returned truth value into 1 or 0.
QZ_HANDLER(F_SkeletonBoneDataGet) {
  BoneCall(result, self, argc, args,
           [](SkeletonInstance* s, const char* bone, int32_t map) { return s->GetBoneData(bone, map); });
}

QZ_HANDLER(F_SkeletonBoneDataSet) {
  BoneCall(result, self, argc, args,
           [](SkeletonInstance* s, const char* bone, int32_t map) { return s->SetBoneData(bone, map); });
}

QZ_HANDLER(F_SkeletonBoneStateGet) {
  BoneCall(result, self, argc, args,
           [](SkeletonInstance* s, const char* bone, int32_t map) { return s->GetBoneState(bone, map); });
}

QZ_HANDLER(F_SkeletonBoneStateSet) {
  BoneCall(result, self, argc, args,
           [](SkeletonInstance* s, const char* bone, int32_t map) { return s->SetBoneState(bone, map); });
}

QZ_HANDLER(F_DrawSkeleton) {
  const HandlerArgs<11> a(argc, args);
  const int32_t sprite = Arg_GetInt32(a, 0);
  const char* animation = Arg_GetString(a, 1);
  const char* skin = Arg_GetString(a, 2);
  const int32_t frame = Arg_GetInt32(a, 3);
  const float x = Arg_GetFloat(a, 4);
  const float y = Arg_GetFloat(a, 5);
  const float xscale = Arg_GetFloat(a, 6);
  const float yscale = Arg_GetFloat(a, 7);
  const float angle = Arg_GetFloat(a, 8);
  const uint32_t colour = static_cast<uint32_t>(Arg_GetInt32(a, 9));
  const float alpha = Arg_GetFloat(a, 10);
  // Set before the drawing and not changed after it, so the result is -1 whether anything was
  // drawn or not.
  RValue_SetReal(result, -1);
  if (SkeletonSpriteData* data = SkeletonOf(sprite); data && argc >= 11) {
    // The calling instance goes along so that its own skeleton can be used when it shares this
    // sprite's data.
    data->Draw(animation, skin, frame, x, y, xscale, yscale, angle, colour, alpha, self);
  }
}

QZ_HANDLER(F_DrawSkeletonTime) {
  const HandlerArgs<11> a(argc, args);
  const int32_t sprite = Arg_GetInt32(a, 0);
  const char* animation = Arg_GetString(a, 1);
  const char* skin = Arg_GetString(a, 2);
  // The one argument that differs from F_DrawSkeleton: a time in seconds, read as a float, which
  // DrawTime turns into a frame. The calling instance is not passed, so its state is not touched.
  const float seconds = Arg_GetFloat(a, 3);
  const float x = Arg_GetFloat(a, 4);
  const float y = Arg_GetFloat(a, 5);
  const float xscale = Arg_GetFloat(a, 6);
  const float yscale = Arg_GetFloat(a, 7);
  const float angle = Arg_GetFloat(a, 8);
  const uint32_t colour = static_cast<uint32_t>(Arg_GetInt32(a, 9));
  const float alpha = Arg_GetFloat(a, 10);
  RValue_SetReal(result, -1);
  if (SkeletonSpriteData* data = SkeletonOf(sprite); data && argc >= 11) {
    data->DrawTime(animation, skin, seconds, x, y, xscale, yscale, angle, colour, alpha);
  }
}

QZ_HANDLER(F_DrawSkeletonCollision) {
  const HandlerArgs<9> a(argc, args);
  const int32_t sprite = Arg_GetInt32(a, 0);
  const char* animation = Arg_GetString(a, 1);
  const int32_t frame = Arg_GetInt32(a, 2);
  const float x = Arg_GetFloat(a, 3);
  const float y = Arg_GetFloat(a, 4);
  const float xscale = Arg_GetFloat(a, 5);
  const float yscale = Arg_GetFloat(a, 6);
  const float angle = Arg_GetFloat(a, 7);
  Arg_GetInt32(a, 8);  // the colour: the lines take the drawing colour
  RValue_SetReal(result, -1);
  // All nine arguments are required, the colour included, although it is not passed on.
  if (SkeletonSpriteData* data = SkeletonOf(sprite); data && argc >= 9) {
    data->DrawCollision(animation, frame, x, y, xscale, yscale, angle);
  }
}

QZ_HANDLER(F_SkeletonAnimationList) {
  // Only a starting value: ListTarget overwrites it with the id from the arguments.
  int32_t list = -1;
  if (SkeletonSpriteData* data = ListTarget(args, argc, "skeleton_animation_list: Sprite is not a Skeleton", &list)) {
    data->ListAnimations(list);
  }
  RValue_SetReal(result, -1);
}

QZ_HANDLER(F_SkeletonSkinList) {
  int32_t list = -1;
  if (SkeletonSpriteData* data = ListTarget(args, argc, "skeleton_skin_list: Sprite is not a Skeleton", &list)) {
    data->ListSkins(list);
  }
  RValue_SetReal(result, -1);
}

QZ_HANDLER(F_SkeletonSlotData) {
  int32_t list = -1;
  if (SkeletonSpriteData* data = ListTarget(args, argc, "skeleton_slot_map: Sprite is not a Skeleton", &list)) {
    // Unlike the two handlers above, which add names, this one adds the id of a new map for each
    // slot.
    data->ListSlots(list);
  }
  RValue_SetReal(result, -1);
}
