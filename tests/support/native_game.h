// A kit for small games whose code is C++: a test describes objects with their
// events, rooms with their instances and creation code, and the kit builds the
// game data container and the link record that bind them, the way a game with
// native code is linked, so that the real start-up runs on them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/value.h"
#include "mkgame/font_writer.h"
#include "mkgame/room_writer.h"
#include "mkgame/texture_writer.h"
#include "io/game_link.h"

namespace native_game {

struct Event {
  int type = 0;
  int subtype = 0;
  NativeEventFunction code = nullptr;
};

struct Object {
  std::string name;
  int parent = -100;  // none
  int depth = 0;
  bool persistent = false;
  bool visible = true;
  bool solid = false;
  int sprite = -1;
  std::vector<Event> events;
};

struct Instance {
  int x = 0;
  int y = 0;
  int object = 0;
  NativeEventFunction creationCode = nullptr;
  int id = 0;  // 0: the next id after the previous instance
};

struct Room {
  std::string name;
  int speed = 30;
  int width = 640;
  int height = 480;
  bool persistent = false;
  NativeEventFunction creationCode = nullptr;
  std::vector<Instance> instances;
  uint32_t colour = 0xC0C0C0;
  bool showColour = true;
  bool viewsEnabled = false;
  bool clearBeforeViews = false;
  std::vector<mkgame::RoomViewFields> views;
  std::vector<mkgame::RoomBackgroundFields> backgrounds;
  std::vector<mkgame::RoomTileFields> tiles;
};

struct Moment {
  int time = 0;
  NativeEventFunction code = nullptr;
};

struct TimeLine {
  std::string name;
  std::vector<Moment> moments;  // ascending times
};

// A script: its code takes (self, other, result, argument count, arguments).
struct Script {
  std::string name;
  NativeScriptFunction code = nullptr;
};

struct Game {
  std::string name = "Native Game";
  uint32_t gameId = 0;
  int windowWidth = 640;
  int windowHeight = 480;
  std::vector<Object> objects;
  std::vector<Room> rooms;
  std::vector<uint32_t> roomOrder;  // empty: every room in order
  std::vector<TimeLine> timeLines;
  std::vector<Script> scripts;
  // Sprites and backgrounds, packed into texture pages ("RAW " blocks when
  // rawPages is set, PNG files otherwise).
  std::vector<mkgame::SpriteFields> sprites;
  std::vector<mkgame::BackgroundFields> backgrounds;
  // Fonts, their glyph sheets packed with the images above; the character
  // table of the chunk (empty: each code itself).
  std::vector<mkgame::FontFields> fonts;
  std::vector<uint16_t> characterTable;
  bool rawPages = false;
  // The game's own variables (slots of every instance) and the built-in
  // functions its code calls, resolved at load like a linked game's.
  std::vector<std::string> variables;
  std::vector<std::string> functions;
  // A game whose code has link lists of its own (a linked game's code read
  // from its entries): these are resolved in place of the two lists above.
  LinkVariableEntry** linkVariables = nullptr;
  LinkFunctionEntry** linkFunctions = nullptr;
  int32_t linkSlotCount = 0;
};

// Builds the container and the link record of the game and makes them the
// ones the start-up reads.
void Install(const Game& game);
// The index the load gave the named built-in function (or variable id).
int FunctionIndex(const std::string& name);
int VariableId(const std::string& name);

// What the game's code does with the built-in functions named in `functions`
// and with the built-in variables: calls through the function table as linked
// code does (real arguments, the real result), and reads and writes by id.
double Call(const std::string& name, CInstance* self, CInstance* other, std::initializer_list<double> args);
// An argument of either kind, for the calls that take texts.
struct Argument {
  Argument(double n) : number(n) {}  // NOLINT: numbers read naturally in argument lists
  Argument(int n) : number(n) {}     // NOLINT
  Argument(const char* t) : isText(true), text(t ? t : "") {}  // NOLINT
  bool isText = false;
  double number = 0.0;
  std::string text;
};
// The result as text: a string's own, a number's "%g" form.
std::string CallText(const std::string& name, CInstance* self, CInstance* other, std::initializer_list<Argument> args);
// Calls through the function table's own call path (self as other too); the
// result as a real: a number's own, a pointer's low 32 bits, 0 for others.
double CallMixed(CInstance* self, const char* name, std::initializer_list<Argument> args);
double Get(CInstance* self, const char* variable, int32_t index = kArrayNoIndex);
void Set(CInstance* self, const char* variable, double value, int32_t index = kArrayNoIndex);

// A registry of named games for the host program that runs one per process.
using GameFactory = Game (*)();
struct Registration {
  Registration(const char* name, GameFactory factory);
};
GameFactory Find(const std::string& name);

}  // namespace native_game

#define NATIVE_GAME(name) \
  static native_game::Game name##_make(); \
  static native_game::Registration name##_registration(#name, name##_make); \
  static native_game::Game name##_make()
