/*
 * Serves the script variables that each instance has, such as position, motion, sprite, path,
 * timeline, alarms and bounding box, and describes where some of them lie in memory. Macros
 * generate most accessors: a plain store where nothing else depends on the field, or a call to an
 * instance method where something does. Each accessor returns false for a null instance before it
 * touches anything. BuiltinVariable_Field matches a variable's table entry against these same
 * functions to tell a caller which fields can be read or written by offset, so the setters and its
 * kKnown table have to be changed together.
 */
#include "vm/builtin_variables.h"

#include <cstddef>
#include <cstring>

#include "core/member_offset.h"
#include "core/pointer_list.h"
#include "world/instance.h"
#include "world/instance_bbox.h"
#include "world/instance_lists.h"

namespace {

// Script numbers are doubles and the fields are floats, so precision is lost here: 16777217 is
// stored as 16777216.
float BuiltinVariablesInstanceSingle(const RValue* v) { return static_cast<float>(v->real); }
// A nonzero whole number of either sign sets the flag, so -3 gives 1. TimelineFlag turns the same
// -3 into 0.
uint8_t Flag(const RValue* v) { return BuiltinVariable_SingleWhole(v->real) != 0 ? 1 : 0; }
// Time-line flags: no single-precision step, and only above 0.5 sets them.
uint8_t TimelineFlag(const RValue* v) { return BuiltinVariable_Whole(v->real) > 0 ? 1 : 0; }
// A bad alarm index becomes 0, so alarm[-1] reads and writes alarm 0 and the instance's array is
// not indexed out of bounds.
int32_t AlarmNumber(int32_t index) {
  return index >= 0 && index < kInstanceAlarmCount ? index : 0;
}

}  // namespace

// The cast lets float, integer and flag fields share one macro. Widening a float is exact, so a
// field that was set to 0.1 reads as about 0.1000000015. When there is no instance, out is left
// untouched.
#define QZ_FIELD_GETTER(fn, field)                               \
  bool fn(CInstance* self, int32_t, RValue* out) {               \
    if (!self) return false;                                     \
    return BuiltinVariable_Real(out, static_cast<double>(self->field)); \
  }
// Meant for fields where the store is the whole effect. If other state comes to depend on such a
// field, move it to QZ_CALL_SETTER and change its kKnown row to kBuiltinFieldOwnSetter, or writes
// by offset will bypass the update.
#define QZ_SINGLE_SETTER(fn, field)                  \
  bool fn(CInstance* self, int32_t, RValue* value) { \
    if (!self) return false;                         \
    self->field = BuiltinVariablesInstanceSingle(value);                     \
    return true;                                     \
  }
// The converted value goes through an instance method, which can bring dependent fields up to
// date. Assigning the field directly would skip that.
#define QZ_CALL_SETTER(fn, call, convert)            \
  bool fn(CInstance* self, int32_t, RValue* value) { \
    if (!self) return false;                         \
    self->call(convert(value));                      \
    return true;                                     \
  }
// Used for more than flags: pathEndAction and timelineIndex are stored through it as whole
// numbers. The convert argument decides what reaches the field.
#define QZ_FLAG_SETTER(fn, field, convert)           \
  bool fn(CInstance* self, int32_t, RValue* value) { \
    if (!self) return false;                         \
    self->field = convert(value);                    \
    return true;                                     \
  }

namespace {
// Uses the conversion with the single-precision step, as Flag does, and not the
// BuiltinVariable_Whole that the timeline flags use.
int32_t BuiltinVariablesInstanceWhole(const RValue* v) { return BuiltinVariable_SingleWhole(v->real); }
}  // namespace

QZ_FIELD_GETTER(IV_GetX, x)
QZ_FIELD_GETTER(IV_GetY, y)
QZ_FIELD_GETTER(IV_GetXPrevious, xprevious)
QZ_FIELD_GETTER(IV_GetYPrevious, yprevious)
QZ_FIELD_GETTER(IV_GetXStart, xstart)
QZ_FIELD_GETTER(IV_GetYStart, ystart)
QZ_FIELD_GETTER(IV_GetHSpeed, hspeed)
QZ_FIELD_GETTER(IV_GetVSpeed, vspeed)
QZ_FIELD_GETTER(IV_GetDirection, direction)
QZ_FIELD_GETTER(IV_GetSpeed, speed)
QZ_FIELD_GETTER(IV_GetFriction, friction)
QZ_FIELD_GETTER(IV_GetGravity, gravity)
QZ_FIELD_GETTER(IV_GetGravityDirection, gravityDirection)
QZ_FIELD_GETTER(IV_GetObjectIndex, objectIndex)
QZ_FIELD_GETTER(IV_GetId, id)
QZ_FIELD_GETTER(IV_GetSolid, solid)
QZ_FIELD_GETTER(IV_GetVisible, visible)
QZ_FIELD_GETTER(IV_GetPersistent, persistent)
QZ_FIELD_GETTER(IV_GetDepth, depth)
QZ_FIELD_GETTER(IV_GetSpriteIndex, spriteIndex)
QZ_FIELD_GETTER(IV_GetImageIndex, imageIndex)
QZ_FIELD_GETTER(IV_GetImageXScale, imageXScale)
QZ_FIELD_GETTER(IV_GetImageYScale, imageYScale)
QZ_FIELD_GETTER(IV_GetImageAngle, imageAngle)
QZ_FIELD_GETTER(IV_GetImageAlpha, imageAlpha)
QZ_FIELD_GETTER(IV_GetImageBlend, imageBlend)
QZ_FIELD_GETTER(IV_GetImageSpeed, imageSpeed)
QZ_FIELD_GETTER(IV_GetMaskIndex, maskIndex)
QZ_FIELD_GETTER(IV_GetPathIndex, pathIndex)
QZ_FIELD_GETTER(IV_GetPathPosition, pathPosition)
QZ_FIELD_GETTER(IV_GetPathPositionPrevious, pathPositionPrevious)
QZ_FIELD_GETTER(IV_GetPathSpeed, pathSpeed)
QZ_FIELD_GETTER(IV_GetPathScale, pathScale)
QZ_FIELD_GETTER(IV_GetPathOrientation, pathOrientation)
QZ_FIELD_GETTER(IV_GetPathEndAction, pathEndAction)
QZ_FIELD_GETTER(IV_GetTimelineIndex, timelineIndex)
QZ_FIELD_GETTER(IV_GetTimelinePosition, timelinePosition)
QZ_FIELD_GETTER(IV_GetTimelineSpeed, timelineSpeed)
QZ_FIELD_GETTER(IV_GetTimelineRunning, timelineRunning)
QZ_FIELD_GETTER(IV_GetTimelineLoop, timelineLoop)

QZ_SINGLE_SETTER(IV_SetXPrevious, xprevious)
QZ_SINGLE_SETTER(IV_SetYPrevious, yprevious)
QZ_SINGLE_SETTER(IV_SetXStart, xstart)
QZ_SINGLE_SETTER(IV_SetYStart, ystart)
QZ_SINGLE_SETTER(IV_SetFriction, friction)
QZ_SINGLE_SETTER(IV_SetGravity, gravity)
QZ_SINGLE_SETTER(IV_SetGravityDirection, gravityDirection)
QZ_SINGLE_SETTER(IV_SetImageIndex, imageIndex)
QZ_SINGLE_SETTER(IV_SetImageAlpha, imageAlpha)
QZ_SINGLE_SETTER(IV_SetImageSpeed, imageSpeed)
QZ_SINGLE_SETTER(IV_SetPathScale, pathScale)
QZ_SINGLE_SETTER(IV_SetPathOrientation, pathOrientation)
QZ_SINGLE_SETTER(IV_SetTimelinePosition, timelinePosition)
QZ_SINGLE_SETTER(IV_SetTimelineSpeed, timelineSpeed)

QZ_CALL_SETTER(IV_SetHSpeed, SetHSpeed, BuiltinVariablesInstanceSingle)
QZ_CALL_SETTER(IV_SetVSpeed, SetVSpeed, BuiltinVariablesInstanceSingle)
QZ_CALL_SETTER(IV_SetDirection, SetDirection, BuiltinVariablesInstanceSingle)
QZ_CALL_SETTER(IV_SetSpeed, SetSpeed, BuiltinVariablesInstanceSingle)
QZ_CALL_SETTER(IV_SetSpriteIndex, SetSpriteIndex, BuiltinVariablesInstanceWhole)
QZ_CALL_SETTER(IV_SetImageXScale, SetImageXScale, BuiltinVariablesInstanceSingle)
QZ_CALL_SETTER(IV_SetImageYScale, SetImageYScale, BuiltinVariablesInstanceSingle)
QZ_CALL_SETTER(IV_SetImageAngle, SetImageAngle, BuiltinVariablesInstanceSingle)
QZ_CALL_SETTER(IV_SetMaskIndex, SetMaskIndex, BuiltinVariablesInstanceWhole)
QZ_CALL_SETTER(IV_SetPathPosition, SetPathPosition, BuiltinVariablesInstanceSingle)
QZ_CALL_SETTER(IV_SetPathPositionPrevious, SetPathPositionPrevious, BuiltinVariablesInstanceSingle)
QZ_CALL_SETTER(IV_SetPathSpeed, SetPathSpeed, BuiltinVariablesInstanceSingle)

QZ_FLAG_SETTER(IV_SetSolid, solid, Flag)
QZ_FLAG_SETTER(IV_SetVisible, visible, Flag)
QZ_FLAG_SETTER(IV_SetPersistent, persistent, Flag)
QZ_FLAG_SETTER(IV_SetPathEndAction, pathEndAction, BuiltinVariablesInstanceWhole)
QZ_FLAG_SETTER(IV_SetTimelineIndex, timelineIndex, BuiltinVariablesInstanceWhole)
QZ_FLAG_SETTER(IV_SetTimelineRunning, timelineRunning, TimelineFlag)
QZ_FLAG_SETTER(IV_SetTimelineLoop, timelineLoop, TimelineFlag)

#undef QZ_FIELD_GETTER
#undef QZ_SINGLE_SETTER
#undef QZ_CALL_SETTER
#undef QZ_FLAG_SETTER

bool IV_SetX(CInstance* self, int32_t, RValue* value) {
  if (!self) return false;
  // Position changes as a pair through SetPosition, so the other coordinate is passed back
  // unchanged. This is why x and y have write kinds of their own in kKnown instead of
  // kBuiltinFieldStore.
  self->SetPosition(BuiltinVariablesInstanceSingle(value), self->y);
  return true;
}

bool IV_SetY(CInstance* self, int32_t, RValue* value) {
  if (!self) return false;
  self->SetPosition(self->x, BuiltinVariablesInstanceSingle(value));
  return true;
}

bool IV_SetImageBlend(CInstance* self, int32_t, RValue* value) {
  if (!self) return false;
  self->imageBlend = static_cast<uint32_t>(BuiltinVariablesInstanceWhole(value));
  return true;
}

// The four edges always come from one computation made after the last change.
#define QZ_BBOX_GETTER(fn, field)                                       \
  bool fn(CInstance* self, int32_t, RValue* out) {                      \
    if (!self) return false;                                            \
    Instance_UpdateBoundingBox(self);                                   \
    return BuiltinVariable_Real(out, self->field);                      \
  }
// Reading an edge updates the box first, so a script that moves an instance and then reads
// bbox_left sees the new place. Code that reads these fields directly has to call
// Instance_UpdateBoundingBox itself.
QZ_BBOX_GETTER(IV_GetBBoxLeft, bboxLeft)
QZ_BBOX_GETTER(IV_GetBBoxRight, bboxRight)
QZ_BBOX_GETTER(IV_GetBBoxTop, bboxTop)
QZ_BBOX_GETTER(IV_GetBBoxBottom, bboxBottom)
#undef QZ_BBOX_GETTER

bool IV_GetAlarm(CInstance* self, int32_t index, RValue* out) {
  if (!self) return false;
  return BuiltinVariable_Real(out, self->GetAlarm(AlarmNumber(index)));
}

bool IV_SetAlarm(CInstance* self, int32_t index, RValue* value) {
  if (!self) return false;
  self->SetAlarm(AlarmNumber(index), BuiltinVariablesInstanceWhole(value));
  return true;
}

// A new depth is stored and the instance queued once for relinking; a NaN
// always counts as new.
bool IV_SetDepth(CInstance* self, int32_t, RValue* value) {
  if (!self) return false;
  // Converted before comparing, because the stored depth is a float: writing 0.1 twice compares
  // equal here, while the double 0.1 would differ from its stored float and queue the instance
  // again. Storing the depth without queueing would leave the instance linked under its old depth.
  const float depth = BuiltinVariablesInstanceSingle(value);
  if (depth == self->depth) return true;
  self->depth = depth;
  PointerList_AddUnique(g_pendingDepthChanges, self);
  return true;
}

bool IV_GetImageSingle(CInstance* self, int32_t, RValue* out) {
  if (!self) return false;
  // This variable has no field of its own. An image speed of exactly 0 means the instance is held
  // on one frame, whose index is returned; a moving animation reads as -1.
  return BuiltinVariable_Real(out, self->imageSpeed == 0.0f ? self->imageIndex : -1.0);
}

bool IV_SetImageSingle(CInstance* self, int32_t, RValue* value) {
  if (!self) return false;
  // A negative value restarts the animation at speed 1 from the current frame, and the earlier
  // speed is not restored. Starting at speed 0.5, writing 3 and then -1 leaves index 3 and speed
  // 1.
  if (value->real < 0.0) {
    self->imageSpeed = 1.0f;
  } else {
    self->imageIndex = BuiltinVariablesInstanceSingle(value);
    self->imageSpeed = 0.0f;
  }
  return true;
}

bool IV_GetImageNumber(CInstance* self, int32_t, RValue* out) {
  if (!self) return false;
  return BuiltinVariable_Real(out, self->GetFrameCount());
}

// The sprite_ measures and background_width/height are the drawing's
// (draw/draw_variables.cpp); the phy_ variables are the physics wrapper's
// (physics/physics_variables.cpp).

namespace {

// The byte offset of a data member of an instance (also of one it inherits).
template <typename T>
int32_t OffsetOf(T CInstance::*member) {
  return MemberOffset(member);
}

}  // namespace

BuiltinField BuiltinVariable_Field(int32_t id) {
  // The field pointer is typed as a float member, so integer and flag fields cannot be listed
  // here. Alarms, being an array, are handled apart from this table.
  struct Known {
    BuiltinGetter getter;
    float CInstance::*field;
    BuiltinSetter setter;
    uint8_t write;
  };
  // Rows are found by getter. A setter is named only where a caller may write by offset in the way
  // the last column says; a null one limits the row to reading.
  static const Known kKnown[] = {
      {IV_GetX, &CInstance::x, IV_SetX, kBuiltinFieldPositionX},
      {IV_GetY, &CInstance::y, IV_SetY, kBuiltinFieldPositionY},
      {IV_GetXPrevious, &CInstance::xprevious, IV_SetXPrevious, kBuiltinFieldStore},
      {IV_GetYPrevious, &CInstance::yprevious, IV_SetYPrevious, kBuiltinFieldStore},
      {IV_GetXStart, &CInstance::xstart, IV_SetXStart, kBuiltinFieldStore},
      {IV_GetYStart, &CInstance::ystart, IV_SetYStart, kBuiltinFieldStore},
      {IV_GetFriction, &CInstance::friction, IV_SetFriction, kBuiltinFieldStore},
      {IV_GetGravity, &CInstance::gravity, IV_SetGravity, kBuiltinFieldStore},
      {IV_GetGravityDirection, &CInstance::gravityDirection, IV_SetGravityDirection, kBuiltinFieldStore},
      {IV_GetImageIndex, &CInstance::imageIndex, IV_SetImageIndex, kBuiltinFieldStore},
      {IV_GetImageAlpha, &CInstance::imageAlpha, IV_SetImageAlpha, kBuiltinFieldStore},
      {IV_GetImageSpeed, &CInstance::imageSpeed, IV_SetImageSpeed, kBuiltinFieldStore},
      {IV_GetPathScale, &CInstance::pathScale, IV_SetPathScale, kBuiltinFieldStore},
      {IV_GetPathOrientation, &CInstance::pathOrientation, IV_SetPathOrientation, kBuiltinFieldStore},
      {IV_GetTimelinePosition, &CInstance::timelinePosition, IV_SetTimelinePosition, kBuiltinFieldStore},
      {IV_GetTimelineSpeed, &CInstance::timelineSpeed, IV_SetTimelineSpeed, kBuiltinFieldStore},
      // Read as fields; their setters recompute other fields.
      {IV_GetHSpeed, &CInstance::hspeed, nullptr, kBuiltinFieldOwnSetter},
      {IV_GetVSpeed, &CInstance::vspeed, nullptr, kBuiltinFieldOwnSetter},
      {IV_GetDirection, &CInstance::direction, nullptr, kBuiltinFieldOwnSetter},
      {IV_GetSpeed, &CInstance::speed, nullptr, kBuiltinFieldOwnSetter},
      {IV_GetImageXScale, &CInstance::imageXScale, nullptr, kBuiltinFieldOwnSetter},
      {IV_GetImageYScale, &CInstance::imageYScale, nullptr, kBuiltinFieldOwnSetter},
      {IV_GetImageAngle, &CInstance::imageAngle, nullptr, kBuiltinFieldOwnSetter},
      {IV_GetDepth, &CInstance::depth, nullptr, kBuiltinFieldOwnSetter},
      {IV_GetPathPosition, &CInstance::pathPosition, nullptr, kBuiltinFieldOwnSetter},
      {IV_GetPathSpeed, &CInstance::pathSpeed, nullptr, kBuiltinFieldOwnSetter},
  };
  // Returned as constructed for an id out of range or a getter that is not known here, so the
  // defaults of BuiltinField have to mean that there is no direct access.
  BuiltinField field;
  if (id < 0 || id >= g_builtinVariableCount) return field;
  const BuiltinVariableEntry& e = g_builtinVariables[id];
  // Entries are recognised by function pointer, not by variable name. The offset given is that of
  // the whole array, and elements tells the caller how far an index may go.
  if (e.getter == IV_GetAlarm) {
    field.offset = MemberOffset(&CInstance::alarm);
    field.elements = kInstanceAlarmCount;
    if (e.setter == IV_SetAlarm && e.writable) field.write = kBuiltinFieldStore;
    return field;
  }
  for (const Known& k : kKnown) {
    if (e.getter != k.getter) continue;
    field.offset = OffsetOf(k.field);
    // Writing by offset needs all three: a setter in the row, the same setter in the variable's
    // entry, and an entry marked writable. So x gets kBuiltinFieldPositionX, while hspeed gets its
    // offset for reading and keeps the default write kind.
    if (k.setter && e.setter == k.setter && e.writable) field.write = k.write;
    break;
  }
  return field;
}

BuiltinInstanceLayout BuiltinVariable_InstanceLayout() {
  // The initialisers follow the member order of BuiltinInstanceLayout, so both have to change
  // together. Where the type is spelled out, a member inherited from a base can be passed too: its
  // pointer has the base's type, from which the template could not deduce T by itself.
  return {OffsetOf<uint32_t>(&CInstance::kindFlag),       OffsetOf(&CInstance::bboxDirty),
          OffsetOf(&CInstance::x),                         OffsetOf(&CInstance::y),
          OffsetOf(&CInstance::markedForDestruction),      OffsetOf<RValue*>(&CInstance::slots),
          OffsetOf<int32_t>(&CInstance::slotCount)};
}
