// The catalogue of built-in variables: every name in the order that fixes its
// id, with its getter and, where it can be written, its setter.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/math.h"
#include "core/value.h"
#include "vm/variables.h"

// RW: a getter and a setter; RO: read-only.
#define QZ_INSTANCE_BLOCK_VARIABLES(RW, RO)                          \
  RW("x", IV_GetX, IV_SetX)                                          \
  RW("y", IV_GetY, IV_SetY)                                          \
  RW("xprevious", IV_GetXPrevious, IV_SetXPrevious)                  \
  RW("yprevious", IV_GetYPrevious, IV_SetYPrevious)                  \
  RW("xstart", IV_GetXStart, IV_SetXStart)                           \
  RW("ystart", IV_GetYStart, IV_SetYStart)                           \
  RW("hspeed", IV_GetHSpeed, IV_SetHSpeed)                           \
  RW("vspeed", IV_GetVSpeed, IV_SetVSpeed)                           \
  RW("direction", IV_GetDirection, IV_SetDirection)                  \
  RW("speed", IV_GetSpeed, IV_SetSpeed)                              \
  RW("friction", IV_GetFriction, IV_SetFriction)                     \
  RW("gravity", IV_GetGravity, IV_SetGravity)                        \
  RW("gravity_direction", IV_GetGravityDirection, IV_SetGravityDirection) \
  RO("object_index", IV_GetObjectIndex)                              \
  RO("id", IV_GetId)                                                 \
  RW("alarm", IV_GetAlarm, IV_SetAlarm)                              \
  RW("solid", IV_GetSolid, IV_SetSolid)                              \
  RW("visible", IV_GetVisible, IV_SetVisible)                        \
  RW("persistent", IV_GetPersistent, IV_SetPersistent)               \
  RW("depth", IV_GetDepth, IV_SetDepth)                              \
  RO("bbox_left", IV_GetBBoxLeft)                                    \
  RO("bbox_right", IV_GetBBoxRight)                                  \
  RO("bbox_top", IV_GetBBoxTop)                                      \
  RO("bbox_bottom", IV_GetBBoxBottom)                                \
  RW("sprite_index", IV_GetSpriteIndex, IV_SetSpriteIndex)           \
  RW("image_index", IV_GetImageIndex, IV_SetImageIndex)              \
  RW("image_single", IV_GetImageSingle, IV_SetImageSingle)           \
  RO("image_number", IV_GetImageNumber)                              \
  RO("sprite_width", IV_GetSpriteWidth)                              \
  RO("sprite_height", IV_GetSpriteHeight)                            \
  RO("sprite_xoffset", IV_GetSpriteXOffset)                          \
  RO("sprite_yoffset", IV_GetSpriteYOffset)                          \
  RW("image_xscale", IV_GetImageXScale, IV_SetImageXScale)           \
  RW("image_yscale", IV_GetImageYScale, IV_SetImageYScale)           \
  RW("image_angle", IV_GetImageAngle, IV_SetImageAngle)              \
  RW("image_alpha", IV_GetImageAlpha, IV_SetImageAlpha)              \
  RW("image_blend", IV_GetImageBlend, IV_SetImageBlend)              \
  RW("image_speed", IV_GetImageSpeed, IV_SetImageSpeed)              \
  RW("mask_index", IV_GetMaskIndex, IV_SetMaskIndex)                 \
  RO("path_index", IV_GetPathIndex)                                  \
  RW("path_position", IV_GetPathPosition, IV_SetPathPosition)        \
  RW("path_positionprevious", IV_GetPathPositionPrevious, IV_SetPathPositionPrevious) \
  RW("path_speed", IV_GetPathSpeed, IV_SetPathSpeed)                 \
  RW("path_scale", IV_GetPathScale, IV_SetPathScale)                 \
  RW("path_orientation", IV_GetPathOrientation, IV_SetPathOrientation) \
  RW("path_endaction", IV_GetPathEndAction, IV_SetPathEndAction)     \
  RW("timeline_index", IV_GetTimelineIndex, IV_SetTimelineIndex)     \
  RW("timeline_position", IV_GetTimelinePosition, IV_SetTimelinePosition) \
  RW("timeline_speed", IV_GetTimelineSpeed, IV_SetTimelineSpeed)     \
  RW("timeline_running", IV_GetTimelineRunning, IV_SetTimelineRunning) \
  RW("timeline_loop", IV_GetTimelineLoop, IV_SetTimelineLoop)        \
  RO("async_load", GV_GetAsyncLoad)                                  \
  RO("iap_data", GV_GetIapData)                                      \
  RW("phy_rotation", IV_GetPhyRotation, IV_SetPhyRotation)                   \
  RW("phy_position_x", IV_GetPhyPositionX, IV_SetPhyPositionX)                 \
  RW("phy_position_y", IV_GetPhyPositionY, IV_SetPhyPositionY)                 \
  RW("phy_angular_velocity", IV_GetPhyAngularVelocity, IV_SetPhyAngularVelocity)           \
  RW("phy_linear_velocity_x", IV_GetPhyLinearVelocityX, IV_SetPhyLinearVelocityX)          \
  RW("phy_linear_velocity_y", IV_GetPhyLinearVelocityY, IV_SetPhyLinearVelocityY)          \
  RW("phy_speed_x", IV_GetPhySpeedX, IV_SetPhySpeedX)                    \
  RW("phy_speed_y", IV_GetPhySpeedY, IV_SetPhySpeedY)                    \
  RW("phy_angular_damping", IV_GetPhyAngularDamping, IV_SetPhyAngularDamping)            \
  RW("phy_linear_damping", IV_GetPhyLinearDamping, IV_SetPhyLinearDamping)             \
  RW("phy_bullet", IV_GetPhyBullet, IV_SetPhyBullet)                     \
  RW("phy_fixed_rotation", IV_GetPhyFixedRotation, IV_SetPhyFixedRotation)             \
  RW("phy_active", IV_GetPhyActive, IV_SetPhyActive)                     \
  RO("phy_mass", IV_GetPhyMass)                                      \
  RO("phy_inertia", IV_GetPhyInertia)                                   \
  RO("phy_com_x", IV_GetPhyComX)                                     \
  RO("phy_com_y", IV_GetPhyComY)                                     \
  RO("phy_speed", IV_GetPhySpeed)                                     \
  RO("phy_dynamic", IV_GetPhyDynamic)                                   \
  RO("phy_kinematic", IV_GetPhyKinematic)                                 \
  RO("phy_sleeping", IV_GetPhySleeping)                                  \
  RO("phy_position_xprevious", IV_GetPhyPositionXprevious)                        \
  RO("phy_position_yprevious", IV_GetPhyPositionYprevious)                        \
  RO("phy_collision_points", IV_GetPhyCollisionPoints)                          \
  RO("phy_collision_x", IV_GetPhyCollisionX)                               \
  RO("phy_collision_y", IV_GetPhyCollisionY)                               \
  RO("phy_col_normal_x", IV_GetPhyColNormalX)                              \
  RO("phy_col_normal_y", IV_GetPhyColNormalY)                              \
  RO("display_aa", GV_GetDisplayAA)                                  \
  RO("delta_time", GV_GetDeltaTime)                                  \
  RO("webgl_enabled", GV_GetWebGLEnabled)

// Continues the order begun by the instance list, so an entry added, dropped or moved here shifts
// the ids of those after it, the platform's six included. RW and RO are macros supplied at the
// point of use, which lets one list produce both the prototypes below and the catalogue table. The
// color and colour spellings are separate entries with ids of their own that share getters and
// setters, and both count towards the total. Some entries with GV_ functions, such as async_load
// and delta_time, stand in the instance list instead; moving them here would renumber what follows
// them.
#define QZ_GLOBAL_BLOCK_VARIABLES(RW, RO)                            \
  RO("argument_relative", GV_GetArgumentRelative)                    \
  RW("argument", GV_GetArgument, GV_SetArgument)                     \
  RW("argument0", GV_GetArgument0, GV_SetArgument0)                  \
  RW("argument1", GV_GetArgument1, GV_SetArgument1)                  \
  RW("argument2", GV_GetArgument2, GV_SetArgument2)                  \
  RW("argument3", GV_GetArgument3, GV_SetArgument3)                  \
  RW("argument4", GV_GetArgument4, GV_SetArgument4)                  \
  RW("argument5", GV_GetArgument5, GV_SetArgument5)                  \
  RW("argument6", GV_GetArgument6, GV_SetArgument6)                  \
  RW("argument7", GV_GetArgument7, GV_SetArgument7)                  \
  RW("argument8", GV_GetArgument8, GV_SetArgument8)                  \
  RW("argument9", GV_GetArgument9, GV_SetArgument9)                  \
  RW("argument10", GV_GetArgument10, GV_SetArgument10)               \
  RW("argument11", GV_GetArgument11, GV_SetArgument11)               \
  RW("argument12", GV_GetArgument12, GV_SetArgument12)               \
  RW("argument13", GV_GetArgument13, GV_SetArgument13)               \
  RW("argument14", GV_GetArgument14, GV_SetArgument14)               \
  RW("argument15", GV_GetArgument15, GV_SetArgument15)               \
  RO("argument_count", GV_GetArgumentCount)                          \
  RO("debug_mode", GV_GetDebugMode)                                  \
  RO("pointer_invalid", GV_GetPointerInvalid)                        \
  RO("pointer_null", GV_GetPointerNull)                              \
  RO("undefined", GV_GetUndefined)                                   \
  RO("null", GV_GetNull)                                             \
  RW("room", GV_GetRoom, GV_SetRoom)                                 \
  RO("room_first", GV_GetRoomFirst)                                  \
  RO("room_last", GV_GetRoomLast)                                    \
  RW("transition_kind", GV_GetTransitionKind, GV_SetTransitionKind)  \
  RW("transition_steps", GV_GetTransitionSteps, GV_SetTransitionSteps) \
  RW("score", GV_GetScore, GV_SetScore)                              \
  RW("lives", GV_GetLives, GV_SetLives)                              \
  RW("health", GV_GetHealth, GV_SetHealth)                           \
  RO("game_id", GV_GetGameId)                                        \
  RO("game_guid", GV_GetGameGuid)                                    \
  RO("game_display_name", GV_GetGameDisplayName)                     \
  RO("game_project_name", GV_GetGameProjectName)                     \
  RO("game_save_id", GV_GetGameSaveId)                               \
  RO("working_directory", GV_GetWorkingDirectory)                    \
  RO("temp_directory", GV_GetTempDirectory)                          \
  RO("program_directory", GV_GetProgramDirectory)                    \
  RO("instance_count", GV_GetInstanceCount)                          \
  RO("instance_id", GV_GetInstanceId)                                \
  RW("room_width", GV_GetRoomWidth, GV_SetRoomWidth)                 \
  RW("room_height", GV_GetRoomHeight, GV_SetRoomHeight)              \
  RW("room_caption", GV_GetRoomCaption, GV_SetRoomCaption)           \
  RW("room_speed", GV_GetRoomSpeed, GV_SetRoomSpeed)                 \
  RW("room_persistent", GV_GetRoomPersistent, GV_SetRoomPersistent)  \
  RW("background_color", GV_GetBackgroundColour, GV_SetBackgroundColour) \
  RW("background_showcolor", GV_GetBackgroundShowColour, GV_SetBackgroundShowColour) \
  RW("background_colour", GV_GetBackgroundColour, GV_SetBackgroundColour) \
  RW("background_showcolour", GV_GetBackgroundShowColour, GV_SetBackgroundShowColour) \
  RW("background_visible", GV_GetBackgroundVisible, GV_SetBackgroundVisible) \
  RW("background_foreground", GV_GetBackgroundForeground, GV_SetBackgroundForeground) \
  RW("background_index", GV_GetBackgroundIndex, GV_SetBackgroundIndex) \
  RW("background_x", GV_GetBackgroundX, GV_SetBackgroundX)           \
  RW("background_y", GV_GetBackgroundY, GV_SetBackgroundY)           \
  RO("background_width", GV_GetBackgroundWidth)                      \
  RO("background_height", GV_GetBackgroundHeight)                    \
  RW("background_htiled", GV_GetBackgroundHTiled, GV_SetBackgroundHTiled) \
  RW("background_vtiled", GV_GetBackgroundVTiled, GV_SetBackgroundVTiled) \
  RW("background_xscale", GV_GetBackgroundXScale, GV_SetBackgroundXScale) \
  RW("background_yscale", GV_GetBackgroundYScale, GV_SetBackgroundYScale) \
  RW("background_hspeed", GV_GetBackgroundHSpeed, GV_SetBackgroundHSpeed) \
  RW("background_vspeed", GV_GetBackgroundVSpeed, GV_SetBackgroundVSpeed) \
  RW("background_blend", GV_GetBackgroundBlend, GV_SetBackgroundBlend) \
  RW("background_alpha", GV_GetBackgroundAlpha, GV_SetBackgroundAlpha) \
  RW("view_enabled", GV_GetViewEnabled, GV_SetViewEnabled)           \
  RO("view_current", GV_GetViewCurrent)                              \
  RW("view_visible", GV_GetViewVisible, GV_SetViewVisible)           \
  RW("view_xview", GV_GetViewXView, GV_SetViewXView)                 \
  RW("view_yview", GV_GetViewYView, GV_SetViewYView)                 \
  RW("view_wview", GV_GetViewWView, GV_SetViewWView)                 \
  RW("view_hview", GV_GetViewHView, GV_SetViewHView)                 \
  RW("view_xport", GV_GetViewXPort, GV_SetViewXPort)                 \
  RW("view_yport", GV_GetViewYPort, GV_SetViewYPort)                 \
  RW("view_wport", GV_GetViewWPort, GV_SetViewWPort)                 \
  RW("view_hport", GV_GetViewHPort, GV_SetViewHPort)                 \
  RW("view_angle", GV_GetViewAngle, GV_SetViewAngle)                 \
  RW("view_hborder", GV_GetViewHBorder, GV_SetViewHBorder)           \
  RW("view_vborder", GV_GetViewVBorder, GV_SetViewVBorder)           \
  RW("view_hspeed", GV_GetViewHSpeed, GV_SetViewHSpeed)              \
  RW("view_vspeed", GV_GetViewVSpeed, GV_SetViewVSpeed)              \
  RW("view_object", GV_GetViewObject, GV_SetViewObject)              \
  RW("view_surface_id", GV_GetViewSurfaceId, GV_SetViewSurfaceId)    \
  RO("mouse_x", GV_GetMouseX)                                        \
  RO("mouse_y", GV_GetMouseY)                                        \
  RW("mouse_button", GV_GetMouseButton, GV_SetMouseButton)           \
  RW("mouse_lastbutton", GV_GetMouseLastButton, GV_SetMouseLastButton) \
  RW("keyboard_key", GV_GetKeyboardKey, GV_SetKeyboardKey)           \
  RW("keyboard_lastkey", GV_GetKeyboardLastKey, GV_SetKeyboardLastKey) \
  RW("keyboard_lastchar", GV_GetKeyboardLastChar, GV_SetKeyboardLastChar) \
  RW("keyboard_string", GV_GetKeyboardString, GV_SetKeyboardString)  \
  RW("cursor_sprite", GV_GetCursorSprite, GV_SetCursorSprite)        \
  RW("show_score", GV_GetShowScore, GV_SetShowScore)                 \
  RW("show_lives", GV_GetShowLives, GV_SetShowLives)                 \
  RW("show_health", GV_GetShowHealth, GV_SetShowHealth)              \
  RW("caption_score", GV_GetCaptionScore, GV_SetCaptionScore)        \
  RW("caption_lives", GV_GetCaptionLives, GV_SetCaptionLives)        \
  RW("caption_health", GV_GetCaptionHealth, GV_SetCaptionHealth)     \
  RO("fps", GV_GetFps)                                               \
  RO("fps_real", GV_GetFpsReal)                                      \
  RO("current_time", GV_GetCurrentTime)                              \
  RO("current_year", GV_GetCurrentYear)                              \
  RO("current_month", GV_GetCurrentMonth)                            \
  RO("current_day", GV_GetCurrentDay)                                \
  RO("current_weekday", GV_GetCurrentWeekday)                        \
  RO("current_hour", GV_GetCurrentHour)                              \
  RO("current_minute", GV_GetCurrentMinute)                          \
  RO("current_second", GV_GetCurrentSecond)                          \
  RO("event_type", GV_GetEventType)                                  \
  RO("event_number", GV_GetEventNumber)                              \
  RO("event_object", GV_GetEventObject)                              \
  RO("event_action", GV_GetEventAction)                              \
  RO("secure_mode", GV_GetSecureMode)                                \
  RW("error_occurred", GV_GetErrorOccurred, GV_SetErrorOccurred)     \
  RW("error_last", GV_GetErrorLast, GV_SetErrorLast)                 \
  RO("application_surface", GV_GetApplicationSurface)

// Turns a read-write entry into two prototypes and drops the name string. The shared signature is
// what lets the catalogue keep these functions as plain pointers in one table, so a variable
// without elements still takes an index. The result goes through the out pointer, leaving the
// return value free for a bool.
#define QZ_DECLARE_BUILTIN_RW(name, getter, setter)      \
  bool getter(CInstance* self, int32_t index, RValue* out); \
  bool setter(CInstance* self, int32_t index, RValue* value);
// Declares the getter alone, since a read-only entry names no setter and the catalogue stores null
// for it.
#define QZ_DECLARE_BUILTIN_RO(name, getter) bool getter(CInstance* self, int32_t index, RValue* out);
// Expanding the lists here declares the functions of each entry, so a new entry needs no prototype
// written by hand; if it has no definition, the use of its address in the catalogue fails at link
// time. The background colour functions come out declared twice, once for each spelling, which C++
// accepts because the prototypes are identical.
QZ_INSTANCE_BLOCK_VARIABLES(QZ_DECLARE_BUILTIN_RW, QZ_DECLARE_BUILTIN_RO)
QZ_GLOBAL_BLOCK_VARIABLES(QZ_DECLARE_BUILTIN_RW, QZ_DECLARE_BUILTIN_RO)
#undef QZ_DECLARE_BUILTIN_RW
#undef QZ_DECLARE_BUILTIN_RO

// Conversions of a written real. Whole: nearest, ties to even, as a 32-bit
// integer; NaN and reals out of range give INT32_MIN.
inline int32_t BuiltinVariable_Whole(double v) { return Math_RoundToInt32(v); }
// Rounded to single precision first.
inline int32_t BuiltinVariable_SingleWhole(double v) {
  // Rounding twice can give another answer than rounding once, so the two conversions are not
  // interchangeable. 2.5000000001 becomes 2.5 in single precision and then 2, the even neighbour,
  // where BuiltinVariable_Whole gives 3. Near the top of the range 2147483647 becomes 2147483648
  // in single precision, which no longer fits and gives INT32_MIN.
  return BuiltinVariable_Whole(static_cast<float>(v));
}
// On means that the rounded number is at least 1, not that the real is above zero: 0.5 ties to the
// even 0 and is off, while 0.51 rounds to 1 and is on. Negative numbers are off. So are NaN and
// reals too large for 32 bits, such as 1e10, because they come back as INT32_MIN.
inline bool BuiltinVariable_Switch(double v) { return BuiltinVariable_Whole(v) > 0; }
// A getter's result as a real (the out value owns nothing).
inline bool BuiltinVariable_Real(RValue* out, double v) {
  // The old contents of out are overwritten without being released, so a caller that passes a
  // value owning something has to release it beforehand.
  out->real = v;
  out->flags = 0;
  // The kind has to be set together with the real: a reader goes by it to know how to take the
  // stored bits, and out may have held another kind before.
  out->kind = VALUE_REAL;
  // The constant result lets a getter finish with a single return of this call.
  return true;
}

// A built-in instance variable that is a single-precision field of the
// instance: its getter reads the field as a real, and its setter, when it is
// of one of these kinds, stores the written value's real rounded to single
// precision. The plain loop and native code read and store such fields
// without the getter and setter.
enum BuiltinFieldWrite : uint8_t {
  // Being zero, this is what a field description holds until something else is chosen, so an
  // unclassified variable goes through its setter and keeps whatever else that setter does. It
  // also covers read-only fields, so a writer still has to find out whether there is a setter at
  // all.
  kBuiltinFieldOwnSetter = 0,  // the setter is another (or there is none): it runs
  // Fit only for fields where the store is the whole effect of the setter. A setter that also
  // updates other state has to stay with kBuiltinFieldOwnSetter, or a direct write would skip that
  // update.
  kBuiltinFieldStore,          // the field takes the value
  // The coordinates need kinds of their own because the bounding box depends on the position, and
  // a plain store would leave it stale. Writing 10 over an x of 10 leaves the mark as it was,
  // while writing 11 sets it. NaN compares unequal even to itself, so a test for inequality counts
  // it as a new value without a separate check.
  kBuiltinFieldPositionX,      // x, y: a new value (or either one NaN) marks the bounding box
  kBuiltinFieldPositionY,
};
// Reading and writing are answered separately: offset tells whether the field can be read in
// place, and write tells whether it can also be stored in place. A field can therefore be read
// directly while its writes still go through the setter. A default-constructed description allows
// neither, which sends both through the variable's functions.
struct BuiltinField {
  // Test for a negative number before adding this to an instance pointer, since -1 would give the
  // byte in front of the instance. Zero is a possible offset and must not be taken for a missing
  // field.
  int32_t offset = -1;  // bytes from the instance to the field; -1: not a field
  // Holds a BuiltinFieldWrite value and has a meaning only when offset names a field.
  uint8_t write = kBuiltinFieldOwnSetter;
  // Not 0: the field is an array of this many 32-bit whole numbers (the
  // alarms), whose getter gives an element as a real and whose setter stores
  // the value rounded to single precision, then to the nearest whole number;
  // an index out of range reads and writes the first element.
  uint8_t elements = 0;
};
// The field of a built-in variable id, by its getter and setter.
BuiltinField BuiltinVariable_Field(int32_t id);
// Bytes from an instance to its kind word, its bounding-box mark, its
// coordinates, its destruction mark and its variables' slots and their count
// (for native code).
struct BuiltinInstanceLayout {
  // The numbers are counted from the same instance pointer, not from one another. x and y locate
  // the coordinates that the two position kinds of BuiltinFieldWrite store, and bboxDirty locates
  // the mark that such a store has to set when the value changes. slots and slotCount belong
  // together: the count read from the instance bounds an index into the slots. The members have no
  // initialisers, so a layout declared without braces holds indeterminate numbers until it is
  // filled.
  int32_t kindFlag, bboxDirty, x, y, markedForDestruction, slots, slotCount;
};
// The offsets follow from how the instance's members are laid out and move when those members
// change, so native code has to take them from here and not carry numbers of its own.
BuiltinInstanceLayout BuiltinVariable_InstanceLayout();

// Has to match the length of the instance list, which is checked at compile time. Adding an
// instance variable means raising this and kBuiltinVariableCatalogueCount by one each; raising
// only this one makes the check of the total fail.
constexpr int kInstanceBlockVariableCount = 84;
// The platform's six (os_type ... browser_height) come right after the global
// block: the platform services register them (services/os_variables.h), which
// the start-up runs after BuiltinVariable_Init.
constexpr int kPlatformVariableCount = 6;
// The sum of the three groups: 84 instance, 117 global and 6 platform entries. Counted from zero,
// the instance block takes positions 0 to 83, the global block 84 to 200 and the platform's
// variables 201 to 206. A new global variable raises only this constant, as the global block has
// no count of its own. The platform's share enters the check as a declared number, so a change to
// that group means changing kPlatformVariableCount as well.
constexpr int kBuiltinVariableCatalogueCount = 207;

// Empties the registry and registers the instance block, then the global block.
void BuiltinVariable_Init();
// Adds to the registry without emptying it, so it belongs right after a clear, as in
// BuiltinVariable_Init. Run on a registry that already holds entries, it would add the block after
// them and not at the start of the catalogue.
void BuiltinVariable_RegisterInstance();
// Has to run after the instance block and before the platform's variables. Run first, it would put
// argument_relative in the position that belongs to x and displace the rest of the catalogue.
void BuiltinVariable_RegisterGlobal();

// The arguments of the innermost running script call, set by whoever runs it.
extern RValue* g_currentArguments;
// The pointer carries no length, so this is the bound for any index into g_currentArguments, and
// the two have to change together. Because they describe the innermost call, whoever runs a nested
// script has to put the outer call's pair back afterwards, or the outer script would go on with
// the inner one's arguments.
extern int32_t g_currentArgumentCount;
// The relative flag of the action being run.
extern uint8_t g_argumentRelative;

// Run-time state that the global variables read and write until its owners
// hold it.
struct HeldVariableState {
  // Starts at -1, unlike the event fields, so that a stored 0 can be told from the initial state.
  int32_t asyncLoad = -1;
  int32_t iapData = -1;
  // The four event fields start at 0, which is also a number that can be stored later, so a 0 here
  // does not by itself tell whether an event has been recorded.
  int32_t eventType = 0;
  int32_t eventNumber = 0;
  int32_t eventObject = 0;
  int32_t eventAction = 0;
};
// A single object shared by the whole program, so a value written here stays until the next write
// and is not kept per instance or per script call. The catalogue lists async_load, iap_data and
// the four event variables as read-only, so scripts have no setter through which to change them,
// and new values have to come from the engine's own code.
extern HeldVariableState g_heldVariables;
