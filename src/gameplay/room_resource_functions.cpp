// Handlers of the room names of the "Resource.." group: the stored rooms'
// settings, background slots and views set, rooms added, duplicated and
// assigned, and the instance and tile entries a room starts with, over the
// room table of world/room_table.h. A setter does nothing for a missing room;
// a change shows the next time the room is entered.
#include <cmath>

#include "core/args.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "draw/background.h"
#include "gameplay/resource_functions.h"
#include "world/error_report.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

// Lets scripts edit the stored description of a room. Each handler finds the room by the index in
// argument 0, and setters write straight into its fields, background slots or views. Plain numbers
// and flags share two templates over a pointer to the field, while settings that need ownership, a
// slot or several values have handlers of their own. Both tile forms meet in AddTile, the extended
// one after packing its alpha into a colour. Functions that create something answer with what the
// room or room table returns.
void RoomResourceSetReal(RValue* result, double v) { RValue_SetReal(result, v); }

// The stored room of argument 0; null when missing.
CRoom* RoomOf(const RValue* args) { return Room_Get(Arg_GetInt32(args, 0)); }

void F_RoomExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RoomResourceSetReal(result, Room_Exists(Arg_GetInt32(a, 0)) ? 1 : 0);
}

void F_RoomGetName(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The lookup is left to Room_GetName, which also decides the text given for a missing room.
  RValue_SetString(result, Room_GetName(Arg_GetInt32(a, 0)));
}

template <int32_t CRoom::*Field>
void NumberSetter(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CRoom* room = RoomOf(a);
  // The number is stored as given, with no range check; width and height are the fields set this
  // way.
  const int32_t value = Arg_GetInt32(a, 1);
  if (room) room->*Field = value;
}

template <uint8_t CRoom::*Field>
void FlagSetter(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CRoom* room = RoomOf(a);
  const bool on = Arg_GetBool(a, 1);
  // The field is a byte, so the flag is written as exactly 1 or 0 and never as the script's own
  // number.
  if (room) room->*Field = on ? 1 : 0;
}

void F_RoomSetCaption(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CRoom* room = RoomOf(a);
  const char* text = Arg_GetString(a, 1);
  // A null text is replaced by the empty string, so SetCaption always receives a real string.
  if (room) room->SetCaption(text ? text : "");
}

void F_RoomSetCode(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CRoom* room = RoomOf(a);
  const char* text = Arg_GetString(a, 1);
  // Leaving before the duplicate is made matters: without a room nothing would own the copy and it
  // would leak.
  if (!room) return;
  // The room owns its code text as a separate allocation. The new copy is made before the old text
  // is freed, so the argument is still readable even if it were to point at the old text.
  char* copy = QZ_STRDUP(text ? text : "");
  MemoryManager_Free(room->creationCodeText);
  room->creationCodeText = copy;
}

void F_RoomSetBackgroundColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  CRoom* room = RoomOf(a);
  // The cast keeps the bits of the number, so a value of -1 is stored as 0xFFFFFFFF.
  const uint32_t colour = static_cast<uint32_t>(Arg_GetInt32(a, 1));
  const bool show = Arg_GetBool(a, 2);
  if (!room) return;
  room->colour = colour;
  room->showColour = show ? 1 : 0;
}

// (room, slot, visible, foreground, background, x, y, htiled, vtiled,
// hspeed, vspeed, alpha): slots 0..7; the scales go back to 1.
void F_RoomSetBackground(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<12> a(argc, args);
  CRoom* room = RoomOf(a);
  const int32_t slot = Arg_GetInt32(a, 1);
  const bool visible = Arg_GetBool(a, 2), foreground = Arg_GetBool(a, 3);
  const int32_t background = Arg_GetInt32(a, 4);
  const float x = Arg_GetFloat(a, 5), y = Arg_GetFloat(a, 6);
  const bool htiled = Arg_GetBool(a, 7), vtiled = Arg_GetBool(a, 8);
  const float hspeed = Arg_GetFloat(a, 9), vspeed = Arg_GetFloat(a, 10), alpha = Arg_GetFloat(a, 11);
  // The slot is tested before it is used as an index. With eight slots, 7 is the last accepted,
  // and both 8 and -1 leave the room unchanged without a message.
  if (!room || slot < 0 || slot >= kRoomBackgroundCount) return;
  RoomBackground& b = room->backgrounds[slot];
  b.visible = visible ? 1 : 0;
  b.foreground = foreground ? 1 : 0;
  // The background index is stored without asking whether that background exists.
  b.index = background;
  b.x = x;
  b.y = y;
  b.htiled = htiled ? 1 : 0;
  b.vtiled = vtiled ? 1 : 0;
  b.hspeed = hspeed;
  b.vspeed = vspeed;
  // The script call has no scale arguments, so a scale left in the slot from before would
  // otherwise survive the new background.
  b.xscale = 1.0f;
  b.yscale = 1.0f;
  b.alpha = alpha;
}

// (room, view, visible, view x, y, w, h, port x, y, w, h, hborder, vborder,
// hspeed, vspeed, object): slots 0..7.
void F_RoomSetView(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<16> a(argc, args);
  CRoom* room = RoomOf(a);
  const int32_t slot = Arg_GetInt32(a, 1);
  const bool visible = Arg_GetBool(a, 2);
  const float xview = Arg_GetFloat(a, 3), yview = Arg_GetFloat(a, 4);
  const float wview = Arg_GetFloat(a, 5), hview = Arg_GetFloat(a, 6);
  int32_t whole[9];
  // Arguments 7 to 15 are whole numbers and land in order: argument 7 becomes whole[0], the port's
  // x, and argument 15 becomes whole[8], the object. The view rectangle before them is read as
  // floats instead.
  for (int i = 0; i < 9; ++i) whole[i] = Arg_GetInt32(a, 7 + i);
  // Views get the same slot test as backgrounds, against their own count, before the array is
  // indexed.
  if (!room || slot < 0 || slot >= kRoomViewCount) return;
  RoomView& v = room->views[slot];
  v.visible = visible ? 1 : 0;
  v.xview = xview;
  v.yview = yview;
  v.wview = wview;
  v.hview = hview;
  v.xport = whole[0];
  v.yport = whole[1];
  v.wport = whole[2];
  v.hport = whole[3];
  v.hborder = whole[4];
  v.vborder = whole[5];
  v.hspeed = whole[6];
  v.vspeed = whole[7];
  v.object = whole[8];
}

void F_RoomAdd(RValue* result, CInstance*, CInstance*, int, RValue*) { RoomResourceSetReal(result, Room_Add()); }

void F_RoomDuplicate(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // Unlike path_duplicate, there is no existence test or message here; the answer is whatever
  // Room_Duplicate returns.
  RoomResourceSetReal(result, Room_Duplicate(Arg_GetInt32(a, 0)));
}

void F_RoomAssign(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int32_t destination = Arg_GetInt32(a, 0), source = Arg_GetInt32(a, 1);
  // A false from Room_Assign is the only failure signal, and it covers both indices with one
  // message.
  if (!Room_Assign(destination, source)) Error_ShowAction("Error assigning a room.", false);
}

void F_RoomInstanceAdd(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  CRoom* room = RoomOf(a);
  const float x = Arg_GetFloat(a, 1), y = Arg_GetFloat(a, 2);
  const int32_t object = Arg_GetInt32(a, 3);
  // The script receives what AddInstanceEntry returns, or -1 without a room. The object index is
  // passed on unchecked.
  RoomResourceSetReal(result, room ? room->AddInstanceEntry(x, y, object) : -1);
}

// The instance entries a room starts with stay as they are.
void F_RoomInstanceClear(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Arg_GetInt32(a, 0);
}

// (room, background, left, top, width, height, x, y, depth) and, for the
// extended form, x scale, y scale and alpha.
void AddTile(RValue* result, const RValue* a, float xscale, float yscale, uint32_t colour) {
  CRoom* room = RoomOf(a);
  const int32_t background = Arg_GetInt32(a, 1);
  int32_t whole[7];
  // Arguments 2 to 8 become whole[0] to whole[6]: left, top, width, height, x, y and depth. The
  // scales and colour come as parameters because the short form has no such arguments.
  for (int i = 0; i < 7; ++i) whole[i] = Arg_GetInt32(a, 2 + i);
  // The background is judged before the room. A missing background is reported and answers -1; a
  // missing room answers -1 silently, so with both missing the message is about the background.
  if (!Background_Exists(background)) {
    Error_ShowAction("Background does not exist.", false);
    RoomResourceSetReal(result, -1);
    return;
  }
  if (!room) {
    RoomResourceSetReal(result, -1);
    return;
  }
  RoomResourceSetReal(result, room->AddTileEntry(background, whole[0], whole[1], whole[2], whole[3], whole[4], whole[5],
                                     whole[6], xscale, yscale, colour));
}

void F_RoomTileAdd(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  // The short form means unscaled and opaque: this colour equals Room_TileBlend(1.0f), which is
  // 255 in the top byte over white.
  AddTile(result, a, 1.0f, 1.0f, 0xFFFFFFFFu);
}

void F_RoomTileAddExt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<12> a(argc, args);
  // Only the three extra arguments are read here; AddTile reads the first nine from the same
  // array, so their positions must stay alike in both forms.
  const float xscale = Arg_GetFloat(a, 9), yscale = Arg_GetFloat(a, 10);
  AddTile(result, a, xscale, yscale, Room_TileBlend(Arg_GetFloat(a, 11)));
}

void F_RoomTileClear(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  if (CRoom* room = RoomOf(a)) room->ClearTileEntries();
}

// The two spellings of colour share one handler. A HandlerArgs size and the count given here have
// to change together when a function gains an argument.
constexpr FunctionRegistration kRoomFunctions[] = {
    {"room_exists", F_RoomExists, 1},
    {"room_name", F_RoomGetName, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_set_width", NumberSetter<&CRoom::width>, 2},
    {"room_set_height", NumberSetter<&CRoom::height>, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", FlagSetter<&CRoom::persistent>, 2},
    {"room_set_code", F_RoomSetCode, 2},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3},
    {"room_set_background", F_RoomSetBackground, 12},
    {"room_set_view", F_RoomSetView, 16},
    {"room_set_view_enabled", FlagSetter<&CRoom::viewsEnabled>, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_tile_add", F_RoomTileAdd, 9},
    {"room_tile_add_ext", F_RoomTileAddExt, 12},
    {"room_tile_clear", F_RoomTileClear, 1},
};

}  // namespace

uint32_t Room_TileBlend(float alpha) {
  // Not a number counts as fully transparent.
  const float a = alpha >= 0.0f ? (alpha > 1.0f ? 1.0f : alpha) : 0.0f;
  // Half alpha gives 0.5 * 255 = 127.5, cut to 127, so the result is 0x7FFFFFFF. The clamp has to
  // come first: a negative float has no defined conversion to unsigned, and a number above 255
  // would lose bits in the shift.
  return static_cast<uint32_t>(a * 255.0f) << 24 | 0xFFFFFFu;
}

void InitRoomResourceFunctions() { Function_AddAll<kRoomFunctions>(); }
