/*
 * Serves the script variables that belong to the program as a whole rather than to one instance:
 * script arguments, the current room with its backgrounds and views, score, lives and health,
 * input, captions and error state. The functions share one shape, taking an instance they ignore,
 * an array index and a script value that a getter fills or a setter reads. State lives elsewhere,
 * mostly in g_runState and the room it points to, and is converted on the way in by the small
 * helpers at the top. Argument access depends on g_currentArguments and g_currentArgumentCount
 * describing the same array while a script runs.
 */
#include <ctime>
#include <optional>
#include <string>

#include "vm/builtin_variables.h"
#include "core/utf8.h"
#include "core/console.h"
#include "core/debug_overlay_state.h"
#include "core/game_clock.h"
#include "io/input_state.h"
#include "io/load_save.h"
#include "io/game_data.h"
#include "world/instance.h"
#include "io/program_paths.h"
#include "world/room.h"
#include "world/run_state.h"
#include "world/error_report.h"
#include "world/game_commands.h"
#include "world/room_table.h"
#include "world/world_startup.h"

// The array and its count must change together, because the argument accessors test the count and
// then index the pointer. They treat a null array as having no arguments, whatever the count says.
RValue* g_currentArguments = nullptr;
int32_t g_currentArgumentCount = 0;
uint8_t g_argumentRelative = 0;
HeldVariableState g_heldVariables;

namespace {

constexpr int kEventOther = 7;
constexpr int kEventNoMoreLives = 6;
constexpr int kEventNoMoreHealth = 9;
// Bounds the index that GV_SetArgument takes as it stands, matching the numbered accessors 0 to 15
// generated below. It says nothing about how many arguments a call supplied; that is
// g_currentArgumentCount.
constexpr int kArgumentSlots = 16;
// The id reported when an index names no instance, so a script gets a number it can test instead
// of an error.
constexpr int32_t kNoone = -4;
constexpr const char* kArgumentNotProvided = "illegal access of argument, argument is not provided to script";

// These conversions read v->real without looking at the value's kind, so a setter that must accept
// text has to use TextOf instead.
int32_t Whole(const RValue* v) { return BuiltinVariable_Whole(v->real); }
// Goes through a signed whole number first, because converting a negative double straight to
// unsigned is undefined in C++. A whole number of -1 becomes 0xFFFFFFFF.
uint32_t Colour(const RValue* v) { return static_cast<uint32_t>(Whole(v)); }
uint8_t Switch(const RValue* v) { return BuiltinVariable_Switch(v->real) ? 1 : 0; }
float Single(const RValue* v) { return static_cast<float>(v->real); }

// Null text becomes an empty string, so a getter can hand over a pointer that may be missing. The
// result is true in each case, which lets getters return this call directly.
bool String(RValue* out, const char* text) {
  RValue_SetString(out, text ? text : "");
  return true;
}

// The room the frame runs; reads without one see a room's defaults and
// writes change nothing.
CRoom* Room() { return g_runState.currentRoom; }
// The default room is built once, on the first read without a room, and is const. Writers have to
// go through Room() and test it, since a value stored in this shared object would show up in later
// reads made without a room.
const CRoom& RoomOrDefault() {
  static const CRoom kDefault;
  return Room() ? *Room() : kDefault;
}

// An index out of range falls back to entry 0 instead of failing, so -1 and kRoomBackgroundCount
// both reach the first one. View and ViewForWrite use the same limit, so the views array needs at
// least kRoomBackgroundCount entries.
int Slot(int32_t index) { return index >= 0 && index < kRoomBackgroundCount ? index : 0; }
const RoomBackground& Layer(int32_t index) { return RoomOrDefault().backgrounds[Slot(index)]; }
// Gives null when there is no room, which the generated setters test before they store.
RoomBackground* LayerForWrite(int32_t index) {
  return Room() ? &Room()->backgrounds[Slot(index)] : nullptr;
}
const RoomView& View(int32_t index) { return RoomOrDefault().views[Slot(index)]; }
RoomView* ViewForWrite(int32_t index) { return Room() ? &Room()->views[Slot(index)] : nullptr; }

// Gives null both for a value that is not a string and for a string value without storage, so
// callers handle the two alike. The text still belongs to the value's string, so it must be used
// or copied before that string goes away.
const char* TextOf(const RValue* v) {
  if (v->Kind() != VALUE_STRING || !v->str) return nullptr;
  return v->str->text;
}

bool GetCaption(const std::optional<std::string>& caption, RValue* out) {
  return String(out, caption ? caption->c_str() : "");
}

// The text is copied into the std::string, so the caption outlives the script value. A value that
// is not text removes the caption, and GetCaption then reads it as an empty string.
void SetCaption(std::optional<std::string>& caption, const RValue* value) {
  if (const char* text = TextOf(value)) caption = text; else caption.reset();
}

// argumentN: an index reads an element of argument N's array.
bool GetArgumentN(int n, int32_t index, RValue* out) {
  // Clearing first means that an argument that was not supplied reads as undefined, with no error
  // shown. With two arguments, argument1 passes the test (2 < 2 is false) while argument2 stops
  // here (2 < 3). This is more lenient than GV_GetArgument, which reports the same case.
  RValue_Clear(out);
  if (g_currentArgumentCount < n + 1 || !g_currentArguments) return true;
  return Array_GetElement(out, &g_currentArguments[n], index);
}

// The running script's argument array holds only argument_count values, and
// belongs to whoever called the script: a write past it is refused with the
// error that a read past it gives.
bool ArgumentMissing(int n) {
  // Callers must pass n of 0 or more, as only the upper end is tested: the numbered accessors pass
  // a literal, and GV_SetArgument has already replaced a negative index by 0. With a count of 2, n
  // = 1 passes and n = 2 is reported.
  if (g_currentArguments && n < g_currentArgumentCount) return false;
  Error_ShowAction(kArgumentNotProvided, true);
  return true;
}

bool SetArgumentN(int n, int32_t index, RValue* value) {
  // The error has already been shown at this point, so false only tells the caller that nothing
  // was stored.
  if (ArgumentMissing(n)) return false;
  Array_SetElement(&g_currentArguments[n], value, index);
  return true;
}

}  // namespace

// --- values of the instance block that are global ---

bool GV_GetAsyncLoad(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_heldVariables.asyncLoad);
}
bool GV_GetIapData(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_heldVariables.iapData);
}
// display_aa is the display's (gfx/gfx_variables.cpp).
bool GV_GetDeltaTime(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, static_cast<double>(g_deltaTime));
}
bool GV_GetWebGLEnabled(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, 1.0); }

// --- arguments ---

bool GV_GetArgumentRelative(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_argumentRelative ? 1.0 : 0.0);
}

bool GV_GetArgument(CInstance*, int32_t index, RValue* out) {
  // Cleared before the range test, so that a refused read still leaves a defined value in out. It
  // returns true even after reporting the error, whereas GV_SetArgument returns false when it
  // refuses.
  RValue_Clear(out);
  if (index < 0 || index >= g_currentArgumentCount || !g_currentArguments) {
    Error_ShowAction(kArgumentNotProvided, true);
    return true;
  }
  RValue_Copy(out, &g_currentArguments[index]);
  return true;
}

bool GV_SetArgument(CInstance*, int32_t index, RValue* value) {
  // An index outside 0 to 15 is turned into 0 before the count is tested, so writing argument[20]
  // lands in argument 0 if the call supplied one. Index 5 in a call with three arguments stays 5
  // and is refused. Reads do no such folding: index 20 is reported when it is past the count.
  const int n = index >= 0 && index < kArgumentSlots ? index : 0;
  if (ArgumentMissing(n)) return false;
  RValue_Assign(&g_currentArguments[n], value);
  return true;
}

// The argument number is fixed by the expansion and the script's array index is passed on, so
// argument3[2] ends in GetArgumentN(3, 2, out). Separate functions are needed because a variable's
// table entry holds a plain getter and setter pointer, with no room for an extra number.
#define QZ_ARGUMENT_N(n)                                                     \
  bool GV_GetArgument##n(CInstance*, int32_t index, RValue* out) {           \
    return GetArgumentN(n, index, out);                                      \
  }                                                                          \
  bool GV_SetArgument##n(CInstance*, int32_t index, RValue* value) {         \
    return SetArgumentN(n, index, value);                                    \
  }
QZ_ARGUMENT_N(0)
QZ_ARGUMENT_N(1)
QZ_ARGUMENT_N(2)
QZ_ARGUMENT_N(3)
QZ_ARGUMENT_N(4)
QZ_ARGUMENT_N(5)
QZ_ARGUMENT_N(6)
QZ_ARGUMENT_N(7)
QZ_ARGUMENT_N(8)
QZ_ARGUMENT_N(9)
QZ_ARGUMENT_N(10)
QZ_ARGUMENT_N(11)
QZ_ARGUMENT_N(12)
QZ_ARGUMENT_N(13)
QZ_ARGUMENT_N(14)
QZ_ARGUMENT_N(15)
#undef QZ_ARGUMENT_N

bool GV_GetArgumentCount(CInstance*, int32_t, RValue* out) {
  RValue_Clear(out);
  return BuiltinVariable_Real(out, g_currentArgumentCount);
}

// --- fixed values ---

bool GV_GetDebugMode(CInstance*, int32_t, RValue* out) {
  RValue_Clear(out);
  // Bit 0 works inverted: a flagsByte of 1 reads as 0.0 and a flagsByte of 2 reads as 1.0, because
  // the other bits are masked out.
  return BuiltinVariable_Real(out, (g_gameHeader.flagsByte & 1) ? 0.0 : 1.0);
}

bool GV_GetPointerInvalid(CInstance*, int32_t, RValue* out) {
  RValue_Clear(out);
  // As a 64-bit pattern, -1 has all bits set, which keeps this value distinct from the null
  // pointer below.
  out->v64 = -1;
  out->kind = VALUE_PTR;
  return true;
}

bool GV_GetPointerNull(CInstance*, int32_t, RValue* out) {
  RValue_Clear(out);
  // Only the kind is set, so the null address depends on RValue_Clear leaving the payload at zero.
  out->kind = VALUE_PTR;
  return true;
}

bool GV_GetUndefined(CInstance*, int32_t, RValue* out) {
  // A cleared value is the undefined value, so nothing more has to be stored.
  RValue_Clear(out);
  return true;
}

bool GV_GetNull(CInstance*, int32_t, RValue* out) {
  RValue_Clear(out);
  out->kind = VALUE_NULL;
  return true;
}

bool GV_GetTransitionSteps(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, 0.0); }
// The value is dropped, but true is returned so that the assignment does not count as a failed
// store and the script carries on.
bool GV_SetTransitionSteps(CInstance*, int32_t, RValue*) { return true; }
bool GV_GetSecureMode(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, 0.0); }
bool GV_GetApplicationSurface(CInstance*, int32_t, RValue* out) {
  // The hook is optional, hence the test of its address before the call. It runs before the id is
  // read, so an id that it changes is the one reported.
  if (ApplicationSurface_Named) ApplicationSurface_Named();
  return BuiltinVariable_Real(out, static_cast<int32_t>(g_runState.applicationSurface.id));
}

// --- room ---

bool GV_GetRoom(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_runState.currentRoomIndex);
}
bool GV_SetRoom(CInstance*, int32_t, RValue* value) {
  // The room index is not written here; the change is left to Room_Goto. Assigning
  // currentRoomIndex directly would leave it out of step with the currentRoom pointer that the
  // other accessors use.
  Room_Goto(Whole(value));
  return true;
}

bool GV_GetRoomFirst(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, Room_First()); }
bool GV_GetRoomLast(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, Room_Last()); }

bool GV_GetTransitionKind(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_runState.transitionKind);
}
bool GV_SetTransitionKind(CInstance*, int32_t, RValue* value) {
  g_runState.transitionKind = Whole(value);
  DebugConsole->Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
      "SV_TransitionKind() .\n");
  // Whatever number was written, the setter leaves the kind at 0, and that is what a following
  // read returns.
  g_runState.transitionKind = 0;
  return true;
}

bool GV_GetScore(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, g_runState.score); }
bool GV_SetScore(CInstance*, int32_t, RValue* value) {
  g_runState.score = Whole(value);
  return true;
}

bool GV_GetLives(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, g_runState.lives); }
bool GV_SetLives(CInstance*, int32_t, RValue* value) {
  // The event marks the crossing, not the state: going from 1 to 0 or from 3 to -2 raises it,
  // while 0 to -1 does not. The new value is stored before the event runs, so handlers read the
  // new count and may set it again without being overwritten afterwards.
  const int32_t old = g_runState.lives;
  g_runState.lives = Whole(value);
  if (old >= 1 && g_runState.lives <= 0) Event_PerformForAll(kEventOther, kEventNoMoreLives);
  return true;
}

bool GV_GetHealth(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, g_runState.health); }
bool GV_SetHealth(CInstance*, int32_t, RValue* value) {
  // Same crossing rule as for lives, but on an unrounded double: 0.4 still counts as above zero,
  // so 0.4 to 0.0 raises the event and 0.0 to -5.0 does not. Comparisons with NaN are false, so
  // storing one raises nothing.
  const double old = g_runState.health;
  g_runState.health = value->real;
  if (old > 0.0 && g_runState.health <= 0.0) Event_PerformForAll(kEventOther, kEventNoMoreHealth);
  return true;
}

// --- game identity and folders ---

bool GV_GetGameId(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, g_runState.gameId); }
bool GV_GetGameGuid(CInstance*, int32_t, RValue* out) { return String(out, ""); }
bool GV_GetGameDisplayName(CInstance*, int32_t, RValue* out) {
  const std::string& name = g_gameHeader.displayName;
  return String(out, name.empty() ? "Made with Tarnwick: Studio" : name.c_str());
}
bool GV_GetGameProjectName(CInstance*, int32_t, RValue* out) {
  return String(out, g_gameHeader.gameName.c_str());
}
bool GV_GetGameSaveId(CInstance*, int32_t, RValue* out) {
  // The prefix is worked out on demand, when a read finds it empty. It is fetched again on the
  // next line because the first call was made before the initialiser ran.
  if (SavePrePend_Get().empty()) SavePrePend_Init();
  return String(out, SavePrePend_Get().c_str());
}
bool GV_GetWorkingDirectory(CInstance*, int32_t, RValue* out) {
  return String(out, WorkingDirectory_Get().c_str());
}
bool GV_GetTempDirectory(CInstance*, int32_t, RValue* out) {
  return String(out, File_GetTempDirectory().c_str());
}
bool GV_GetProgramDirectory(CInstance*, int32_t, RValue* out) {
  std::string folder = Program_GetExecutablePath();
  // Cuts at the last separator of either style and drops the separator too, so /opt/game/run gives
  // /opt/game. A path without a separator gives an empty string, and so does /run, where the cut
  // is at position 0.
  const size_t cut = folder.find_last_of("/\\");
  folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
  return String(out, folder.c_str());
}

// --- the room's instances and properties ---

bool GV_GetInstanceCount(CInstance*, int32_t, RValue* out) {
  // Counts the same list that GV_GetInstanceId walks, so indexes from 0 to this count minus 1 are
  // the ones that can name an instance.
  return BuiltinVariable_Real(out, Room() ? Room()->activeList.count : 0);
}

bool GV_GetInstanceId(CInstance*, int32_t index, RValue* out) {
  // Walks the active list from its head, so the cost grows with the index. The list is live: if it
  // changes between two reads, the same index may name another instance. The tests of inst also
  // cover a chain that ends before the count does, and the answer is then kNoone.
  int32_t id = kNoone;
  if (Room() && index >= 0 && index < Room()->activeList.count) {
    CInstance* inst = Room()->activeList.first;
    for (int32_t i = 0; inst && i < index; ++i) inst = inst->next;
    if (inst) id = inst->id;
  }
  return BuiltinVariable_Real(out, id);
}

// Without a room the getter reads the default room, and the setter drops the value yet still
// succeeds. The convert argument must fit the field: Switch reduces a value to 0 or 1, for
// example.
#define QZ_ROOM_FIELD(getter, setter, field, convert)                          \
  bool getter(CInstance*, int32_t, RValue* out) {                              \
    return BuiltinVariable_Real(out, RoomOrDefault().field);                   \
  }                                                                            \
  bool setter(CInstance*, int32_t, RValue* value) {                            \
    if (Room()) Room()->field = convert(value);                                \
    return true;                                                               \
  }
QZ_ROOM_FIELD(GV_GetRoomWidth, GV_SetRoomWidth, width, Whole)
QZ_ROOM_FIELD(GV_GetRoomHeight, GV_SetRoomHeight, height, Whole)
QZ_ROOM_FIELD(GV_GetRoomPersistent, GV_SetRoomPersistent, persistent, Switch)
QZ_ROOM_FIELD(GV_GetBackgroundColour, GV_SetBackgroundColour, colour,
              Colour)
QZ_ROOM_FIELD(GV_GetBackgroundShowColour, GV_SetBackgroundShowColour, showColour, Switch)
QZ_ROOM_FIELD(GV_GetViewEnabled, GV_SetViewEnabled, viewsEnabled, Switch)
#undef QZ_ROOM_FIELD

bool GV_GetRoomCaption(CInstance*, int32_t, RValue* out) { return String(out, RoomOrDefault().caption); }
bool GV_SetRoomCaption(CInstance*, int32_t, RValue* value) {
  // This calls the room's own SetCaption, not the helper above, and passes null for a value that
  // is not text.
  if (Room()) Room()->SetCaption(TextOf(value));
  return true;
}

bool GV_GetRoomSpeed(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, RoomOrDefault().speed);
}
bool GV_SetRoomSpeed(CInstance*, int32_t, RValue* value) {
  // The test is made on the converted number, so a positive fraction that converts to 0 is refused
  // as well. It comes before the room test, so a bad speed is reported even when there is no room
  // to change.
  const int32_t speed = Whole(value);
  if (speed <= 0) {
    // Refused, not failed: a failed store would follow this report with a
    // fatal one, and the game is meant to go on.
    Error_ShowAction("Trying to set the room speed to a value <= 0.", false);
    return true;
  }
  if (Room()) Room()->speed = speed;
  return true;
}

// The read argument wraps the field on its way out and convert wraps the value on its way in. The
// index goes through Slot, so background_x[-1] reads and writes layer 0.
#define QZ_LAYER_FIELD(getter, setter, field, read, convert)                  \
  bool getter(CInstance*, int32_t index, RValue* out) {                       \
    return BuiltinVariable_Real(out, read(Layer(index).field));               \
  }                                                                           \
  bool setter(CInstance*, int32_t index, RValue* value) {                     \
    if (RoomBackground* layer = LayerForWrite(index)) layer->field = convert(value); \
    return true;                                                              \
  }
#define QZ_AS_IS(v) (v)
// Makes an unsigned colour signed before it becomes a real, so a stored 0xFFFFFFFF reads back as
// -1, the number that Colour turned into it.
#define QZ_SIGNED(v) static_cast<int32_t>(v)
QZ_LAYER_FIELD(GV_GetBackgroundVisible, GV_SetBackgroundVisible, visible, QZ_AS_IS, Switch)
QZ_LAYER_FIELD(GV_GetBackgroundForeground, GV_SetBackgroundForeground, foreground, QZ_AS_IS, Switch)
QZ_LAYER_FIELD(GV_GetBackgroundIndex, GV_SetBackgroundIndex, index, QZ_AS_IS, Whole)
QZ_LAYER_FIELD(GV_GetBackgroundX, GV_SetBackgroundX, x, QZ_AS_IS, Single)
QZ_LAYER_FIELD(GV_GetBackgroundY, GV_SetBackgroundY, y, QZ_AS_IS, Single)
QZ_LAYER_FIELD(GV_GetBackgroundHTiled, GV_SetBackgroundHTiled, htiled, QZ_AS_IS, Switch)
QZ_LAYER_FIELD(GV_GetBackgroundVTiled, GV_SetBackgroundVTiled, vtiled, QZ_AS_IS, Switch)
QZ_LAYER_FIELD(GV_GetBackgroundXScale, GV_SetBackgroundXScale, xscale, QZ_AS_IS, Single)
QZ_LAYER_FIELD(GV_GetBackgroundYScale, GV_SetBackgroundYScale, yscale, QZ_AS_IS, Single)
QZ_LAYER_FIELD(GV_GetBackgroundHSpeed, GV_SetBackgroundHSpeed, hspeed, QZ_AS_IS, Single)
QZ_LAYER_FIELD(GV_GetBackgroundVSpeed, GV_SetBackgroundVSpeed, vspeed, QZ_AS_IS, Single)
QZ_LAYER_FIELD(GV_GetBackgroundBlend, GV_SetBackgroundBlend, blend, QZ_SIGNED,
               Colour)
QZ_LAYER_FIELD(GV_GetBackgroundAlpha, GV_SetBackgroundAlpha, alpha, QZ_AS_IS, Single)
#undef QZ_LAYER_FIELD

bool GV_GetViewCurrent(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_runState.currentView);
}

// Works like the layer macro without a read step. Values converted by Single lose precision, so a
// view angle of 0.1 reads back as about 0.1000000015, while ports, borders and speeds are kept as
// whole numbers.
#define QZ_VIEW_FIELD(getter, setter, field, convert)                         \
  bool getter(CInstance*, int32_t index, RValue* out) {                       \
    return BuiltinVariable_Real(out, View(index).field);                      \
  }                                                                           \
  bool setter(CInstance*, int32_t index, RValue* value) {                     \
    if (RoomView* view = ViewForWrite(index)) view->field = convert(value);   \
    return true;                                                              \
  }
QZ_VIEW_FIELD(GV_GetViewVisible, GV_SetViewVisible, visible, Switch)
QZ_VIEW_FIELD(GV_GetViewXView, GV_SetViewXView, xview, Single)
QZ_VIEW_FIELD(GV_GetViewYView, GV_SetViewYView, yview, Single)
QZ_VIEW_FIELD(GV_GetViewWView, GV_SetViewWView, wview, Single)
QZ_VIEW_FIELD(GV_GetViewHView, GV_SetViewHView, hview, Single)
QZ_VIEW_FIELD(GV_GetViewXPort, GV_SetViewXPort, xport, Whole)
QZ_VIEW_FIELD(GV_GetViewYPort, GV_SetViewYPort, yport, Whole)
QZ_VIEW_FIELD(GV_GetViewWPort, GV_SetViewWPort, wport, Whole)
QZ_VIEW_FIELD(GV_GetViewHPort, GV_SetViewHPort, hport, Whole)
QZ_VIEW_FIELD(GV_GetViewAngle, GV_SetViewAngle, angle, Single)
QZ_VIEW_FIELD(GV_GetViewHBorder, GV_SetViewHBorder, hborder, Whole)
QZ_VIEW_FIELD(GV_GetViewVBorder, GV_SetViewVBorder, vborder, Whole)
QZ_VIEW_FIELD(GV_GetViewHSpeed, GV_SetViewHSpeed, hspeed, Whole)
QZ_VIEW_FIELD(GV_GetViewVSpeed, GV_SetViewVSpeed, vspeed, Whole)
QZ_VIEW_FIELD(GV_GetViewObject, GV_SetViewObject, object, Whole)
QZ_VIEW_FIELD(GV_GetViewSurfaceId, GV_SetViewSurfaceId, surfaceId, Whole)
#undef QZ_VIEW_FIELD

// --- input ---

// mouse_x and mouse_y are the views' (gfx/gfx_variables.cpp).

bool GV_GetMouseButton(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, IO_GetMouseButton(0)); }
bool GV_SetMouseButton(CInstance*, int32_t, RValue* value) {
  IO_SetMouseButton(Whole(value), 0);
  return true;
}
bool GV_GetMouseLastButton(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, IO_GetLastMouseButton(0));
}
bool GV_SetMouseLastButton(CInstance*, int32_t, RValue* value) {
  IO_SetLastMouseButton(Whole(value), 0);
  return true;
}
bool GV_GetKeyboardKey(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, IO_GetCurrentKey()); }
bool GV_SetKeyboardKey(CInstance*, int32_t, RValue* value) {
  IO_SetCurrentKey(Whole(value));
  return true;
}
bool GV_GetKeyboardLastKey(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, IO_GetLastKey()); }
bool GV_SetKeyboardLastKey(CInstance*, int32_t, RValue* value) {
  IO_SetLastKey(Whole(value));
  return true;
}

bool GV_GetKeyboardLastChar(CInstance*, int32_t, RValue* out) {
  // Room for the four bytes of the longest UTF-8 character plus a terminator, which the zero fill
  // supplies. The encoder takes the address of a pointer it can move, so it gets its own and text
  // still marks the start.
  char text[5] = {};
  char* end = text;
  UTF8_EncodeChar(&end, IO_GetLastChar());
  return String(out, text);
}
bool GV_SetKeyboardLastChar(CInstance*, int32_t, RValue* value) {
  // The cast keeps bytes of 0x80 and above from turning negative where char is signed. An empty
  // string stores 0, its terminator, and a value that is not text leaves the last character
  // unchanged.
  if (const char* text = TextOf(value)) IO_SetLastChar(static_cast<uint8_t>(text[0]));
  return true;
}

bool GV_GetKeyboardString(CInstance*, int32_t, RValue* out) { return String(out, IO_GetKeyboardString()); }
bool GV_SetKeyboardString(CInstance*, int32_t, RValue* value) {
  IO_SetKeyboardString(TextOf(value));
  return true;
}

bool GV_GetCursorSprite(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_runState.cursorSprite);
}
bool GV_SetCursorSprite(CInstance*, int32_t, RValue* value) {
  g_runState.cursorSprite = Whole(value);
  return true;
}

// --- score, lives and health display ---

bool GV_GetShowScore(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_runState.showScore ? 1.0 : 0.0);
}
bool GV_SetShowScore(CInstance*, int32_t, RValue* value) {
  g_runState.showScore = Switch(value) != 0;
  // Raised on each write, even when the score is being hidden or the switch does not change.
  g_runState.captionFlag = true;
  return true;
}
bool GV_GetShowLives(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_runState.showLives ? 1.0 : 0.0);
}
bool GV_SetShowLives(CInstance*, int32_t, RValue* value) {
  g_runState.showLives = Switch(value) != 0;
  return true;
}
bool GV_GetShowHealth(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_runState.showHealth ? 1.0 : 0.0);
}
bool GV_SetShowHealth(CInstance*, int32_t, RValue* value) {
  g_runState.showHealth = Switch(value) != 0;
  return true;
}

bool GV_GetCaptionScore(CInstance*, int32_t, RValue* out) {
  return GetCaption(g_runState.captionScore, out);
}
bool GV_SetCaptionScore(CInstance*, int32_t, RValue* value) {
  SetCaption(g_runState.captionScore, value);
  return true;
}
bool GV_GetCaptionLives(CInstance*, int32_t, RValue* out) {
  return GetCaption(g_runState.captionLives, out);
}
bool GV_SetCaptionLives(CInstance*, int32_t, RValue* value) {
  SetCaption(g_runState.captionLives, value);
  return true;
}
bool GV_GetCaptionHealth(CInstance*, int32_t, RValue* out) {
  return GetCaption(g_runState.captionHealth, out);
}
bool GV_SetCaptionHealth(CInstance*, int32_t, RValue* value) {
  SetCaption(g_runState.captionHealth, value);
  return true;
}

// --- clocks ---

bool GV_GetFps(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, Timing_FramesPerSecond()); }
bool GV_GetFpsReal(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, DebugOverlay_LastFrameRate());
}
bool GV_GetCurrentTime(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, static_cast<double>(Timing_Time() / 1000));
}

// The current_ date fields are the date functions' (gameplay/date_variables.cpp).

// --- events and errors ---

bool GV_GetEventType(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_heldVariables.eventType);
}
bool GV_GetEventNumber(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_heldVariables.eventNumber);
}
bool GV_GetEventObject(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_heldVariables.eventObject);
}
bool GV_GetEventAction(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, g_heldVariables.eventAction);
}

bool GV_GetErrorOccurred(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, Error_Occurred() ? 1.0 : 0.0);
}
bool GV_SetErrorOccurred(CInstance*, int32_t, RValue* value) {
  // Compares the raw real without rounding, so 0.5 sets the flag and 0.49 clears it. A NaN clears
  // it too.
  Error_SetOccurred(value->real >= 0.5);
  return true;
}

bool GV_GetErrorLast(CInstance*, int32_t, RValue* out) {
  // With no error text recorded the result is an empty string rather than undefined, so a script
  // can treat it as text in both cases.
  if (!Error_GetLast()) return String(out, "");
  RValue_SetRefString(out, Error_GetLast());
  return true;
}
// Takes a reference to the written string; any other value leaves no text.
bool GV_SetErrorLast(CInstance*, int32_t, RValue* value) {
  Error_SetLast(value->Kind() == VALUE_STRING ? value->str : nullptr);
  return true;
}
