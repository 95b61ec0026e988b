/*
 * Turns a game described by C++ functions into a container in memory and a link record whose code
 * entries are those functions. Install numbers the functions while it writes the chunks that refer
 * to them, keeps everything in one shared state, and registers Provide, which later fills the
 * loader's record from that state. The lookup and call helpers read the same state, so they need
 * an earlier Install; Get and Set go straight to the built-in variables. Registration and Find
 * form a separate path from a name to the factory of a game.
 */
#include "support/native_game.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "core/args.h"
#include "core/function_table.h"
#include "vm/variables.h"
#include "vm/vm.h"

#include "mkgame/code_writer.h"
#include "mkgame/game_writer.h"
#include "mkgame/object_writer.h"
#include "mkgame/room_writer.h"
#include "mkgame/timeline_writer.h"

namespace native_game {
namespace {

// Owns the memory the link record points into, so it has to live as long as the record is in use.
// Variable and function entries are allocated one by one, which keeps their addresses fixed while
// the vectors grow.
struct Installed {
  std::vector<uint8_t> container;
  // Runs parallel to code: element i names code entry i.
  std::vector<std::string> codeNames;
  std::vector<LinkCodeEntry> code;
  std::vector<std::unique_ptr<LinkVariableEntry>> variables;
  std::vector<LinkVariableEntry*> variableList;
  std::vector<std::unique_ptr<LinkFunctionEntry>> functions;
  std::vector<LinkFunctionEntry*> functionList;
  std::vector<std::string> names;  // owns the texts the lists point at
  // When set, these tables belong to the caller and take the place of the lists above in the
  // record.
  LinkVariableEntry** linkVariables = nullptr;
  LinkFunctionEntry** linkFunctions = nullptr;
  int32_t linkSlotCount = 0;
};

Installed* g_installed = nullptr;

// A static inside the function is built on first use, so a Registration in another source file can
// run during static initialisation whatever the order of the files.
std::map<std::string, GameFactory>& Registry() {
  static std::map<std::string, GameFactory> registry;
  return registry;
}

// Returns the index that the chunks store to refer to this function, so the order of calls fixes
// the numbering. The entry's name stays unset until Provide.
int AddCode(Installed& in, NativeEventFunction fn, const std::string& name) {
  in.codeNames.push_back(name);
  LinkCodeEntry entry{};
  entry.event = fn;
  in.code.push_back(entry);
  return static_cast<int>(in.code.size()) - 1;
}

// Takes no context argument, which is why the state is a global. The slot count leaves out the
// closing null: two variables give a count of 2 and a list of three pointers.
void Provide(GameLinkRecord* record) {
  Installed& in = *g_installed;
  // Name pointers are taken only now, when codeNames has stopped growing; a reallocation could
  // have moved the characters of short names.
  for (size_t i = 0; i < in.code.size(); ++i) in.code[i].name = in.codeNames[i].c_str();
  record->data = in.container.data();
  record->dataLength = static_cast<uint32_t>(in.container.size());
  record->globalSlotCount = 0;
  record->instanceSlotCount = static_cast<int32_t>(in.variables.size());
  record->codeEntryCount = static_cast<int32_t>(in.code.size());
  record->variables = in.linkVariables ? in.linkVariables : in.variableList.data();
  record->functions = in.linkFunctions ? in.linkFunctions : in.functionList.data();
  if (in.linkVariables) record->instanceSlotCount = in.linkSlotCount;
  record->code = in.code.empty() ? nullptr : in.code.data();
}

}  // namespace

// Frees the previous game first, so a record filled from it must no longer be in use.
void Install(const Game& game) {
  delete g_installed;
  g_installed = new Installed;
  Installed& in = *g_installed;
  in.code.reserve(1024);

  mkgame::GameWriter writer;
  mkgame::HeaderFields header;
  header.gameName = game.name;
  header.displayName = game.name;
  header.gameId = game.gameId;
  header.windowWidth = static_cast<uint32_t>(game.windowWidth);
  header.windowHeight = static_cast<uint32_t>(game.windowHeight);
  header.roomOrder = game.roomOrder;
  // Without an explicit order the rooms play in the order they are listed.
  if (header.roomOrder.empty()) {
    for (uint32_t i = 0; i < game.rooms.size(); ++i) header.roomOrder.push_back(i);
  }
  // Instances made at run time take ids after every placed one.
  int maxId = 100000;
  {
    // Numbers the instances by the same rule as the room loop further down; the two must change
    // together. An id of 0 means one more than the previous instance's, across rooms: 0, 100010, 0
    // become 100001, 100010, 100011, and maxId ends at 100011.
    int next = 100001;
    for (const Room& r : game.rooms) {
      for (const Instance& i : r.instances) {
        const int id = i.id ? i.id : next;
        next = id + 1;
        if (id > maxId) maxId = id;
      }
    }
  }
  header.lastInstanceId = static_cast<uint32_t>(maxId);
  mkgame::WriteHeader(writer, header);

  // Shared by sprites, backgrounds and fonts, so the pages can be written only after all three
  // have added their images.
  mkgame::TexturePacker packer;
  if (!game.sprites.empty()) mkgame::WriteSprites(writer, packer, game.sprites);
  if (!game.backgrounds.empty()) mkgame::WriteBackgrounds(writer, packer, game.backgrounds);
  if (!game.fonts.empty()) mkgame::WriteFonts(writer, packer, game.fonts, game.characterTable);

  std::vector<mkgame::ObjectFields> objects;
  for (const Object& o : game.objects) {
    mkgame::ObjectFields f;
    f.name = o.name;
    f.parent = o.parent;
    f.depth = o.depth;
    f.persistent = o.persistent;
    f.visible = o.visible;
    f.solid = o.solid;
    f.spriteWord = static_cast<uint32_t>(o.sprite);
    for (const Event& e : o.events) {
      // The name carries type and subtype: object "o" with type 3, subtype 0 gives
      // twl_Object_o_3_0.
      const int code = AddCode(in, e.code, "twl_Object_" + o.name + "_" + std::to_string(e.type) + "_" +
                                               std::to_string(e.subtype));
      f.events[e.type].push_back(mkgame::ObjectEvent{static_cast<uint32_t>(e.subtype), code});
    }
    objects.push_back(std::move(f));
  }
  mkgame::WriteObjects(writer, objects);

  std::vector<mkgame::RoomFields> rooms;
  int nextId = 100001;
  for (const Room& r : game.rooms) {
    mkgame::RoomFields f;
    f.name = r.name;
    f.speed = r.speed;
    f.width = r.width;
    f.height = r.height;
    f.persistent = r.persistent;
    f.colour = r.colour;
    f.showColour = r.showColour;
    f.viewsEnabled = r.viewsEnabled;
    f.views = r.views;
    f.clearBeforeViews = r.clearBeforeViews;
    f.backgrounds = r.backgrounds;
    f.tiles = r.tiles;
    // A room without a creation function adds no entry and keeps the field's default.
    if (r.creationCode) f.creationCode = AddCode(in, r.creationCode, "twl_Room_" + r.name + "_Create");
    for (const Instance& i : r.instances) {
      mkgame::RoomInstanceFields inst;
      inst.x = i.x;
      inst.y = i.y;
      inst.objectIndex = i.object;
      inst.id = i.id ? i.id : nextId;
      nextId = inst.id + 1;
      if (i.creationCode) {
        inst.creationCode = AddCode(in, i.creationCode, "twl_Instance_" + std::to_string(inst.id) + "_Create");
      }
      f.instances.push_back(inst);
    }
    rooms.push_back(std::move(f));
  }
  mkgame::WriteRooms(writer, rooms);

  if (!game.timeLines.empty()) {
    std::vector<mkgame::TimeLineFields> lines;
    for (const TimeLine& t : game.timeLines) {
      mkgame::TimeLineFields f;
      f.name = t.name;
      for (const Moment& m : t.moments) {
        f.moments.push_back({m.time, AddCode(in, m.code, "twl_TimeLine_" + t.name + "_" + std::to_string(m.time))});
      }
      lines.push_back(std::move(f));
    }
    mkgame::WriteTimeLines(writer, lines);
  }
  if (!game.scripts.empty()) {
    std::vector<mkgame::ScriptEntry> scripts;
    for (const Script& sc : game.scripts) {
      // A script goes in the entry's script field, so the event function is null and the real
      // function is set on the next line.
      const int code = AddCode(in, nullptr, "twl_Script_" + sc.name);
      in.code[static_cast<size_t>(code)].script = sc.code;
      scripts.push_back({true, sc.name, static_cast<uint32_t>(code)});
    }
    mkgame::WriteScripts(writer, scripts);
  }
  if (!packer.empty()) {
    packer.WritePageEntries(writer, 256);
    packer.WritePages(writer, game.rawPages);
  }
  in.container = writer.Build();

  // Room for both lists is reserved up front because the entries keep c_str() pointers into these
  // strings; a reallocation in the loops below could leave them dangling.
  in.names.reserve(game.variables.size() + game.functions.size());
  for (const std::string& v : game.variables) {
    in.names.push_back(v);
    in.variables.push_back(std::make_unique<LinkVariableEntry>(LinkVariableEntry{in.names.back().c_str(), 0}));
    in.variableList.push_back(in.variables.back().get());
  }
  // Closes the list with a null, so even a game without variables has a list to point at.
  in.variableList.push_back(nullptr);
  for (const std::string& f : game.functions) {
    in.names.push_back(f);
    in.functions.push_back(std::make_unique<LinkFunctionEntry>(LinkFunctionEntry{in.names.back().c_str(), 0}));
    in.functionList.push_back(in.functions.back().get());
  }
  in.functionList.push_back(nullptr);
  // Only the pointers are kept: the caller's tables must outlive this call.
  in.linkVariables = game.linkVariables;
  in.linkFunctions = game.linkFunctions;
  in.linkSlotCount = game.linkSlotCount;
  Game_SetLinkProvider(Provide);
}

// Searches the names from the game's own function list, not a table given through linkFunctions.
// The index is read from the entry at each call, since it starts at 0 and is not assigned here.
int FunctionIndex(const std::string& name) {
  for (const auto& f : g_installed->functions) {
    if (name == f->name) return f->index;
  }
  return -1;
}

int VariableId(const std::string& name) {
  for (const auto& v : g_installed->variables) {
    if (name == v->name) return v->id;
  }
  return -1;
}

// Calls the handler directly with real arguments. A name without a handler gives 0.0, the same
// answer as a function that returns zero.
double Call(const std::string& name, CInstance* self, CInstance* other, std::initializer_list<double> args) {
  const int index = FunctionIndex(name);
  FunctionEntry* entry = nullptr;
  TRoutine handler = nullptr;
  int count = 0;
  if (index >= 0) Function_GetEntry(index, &entry, &handler, &count);
  if (!handler) return 0.0;
  std::vector<RValue> values(args.size());
  size_t i = 0;
  for (double a : args) {
    RValue_MarkEmpty(&values[i]);
    RValue_SetReal(&values[i++], a);
  }
  RValue result;
  RValue_MarkEmpty(&result);
  RValue_SetReal(&result, 0.0);
  // Saved and put back so that a call made from inside another function's handler leaves the outer
  // function current.
  const FunctionEntry* outer = g_currentFunction;
  g_currentFunction = entry;
  handler(&result, self, other, static_cast<int>(values.size()), values.empty() ? nullptr : values.data());
  g_currentFunction = outer;
  for (RValue& v : values) RValue_Clear(&v);
  // The number has to be read before the result is cleared.
  const double real = Value_ToReal(&result);
  RValue_Clear(&result);
  return real;
}

// Goes through Function_CallByIndex, which takes an array of pointers to the arguments, and passes
// self as other too.
double CallMixed(CInstance* self, const char* name, std::initializer_list<Argument> args) {
  std::vector<RValue> values(args.size());
  // Pointers into values stay valid because that vector gets its full size at once.
  std::vector<RValue*> pointers;
  size_t i = 0;
  for (const Argument& a : args) {
    RValue_MarkEmpty(&values[i]);
    if (a.isText) {
      RValue_SetString(&values[i], a.text.c_str());
    } else {
      RValue_SetReal(&values[i], a.number);
    }
    pointers.push_back(&values[i++]);
  }
  RValue result;
  RValue_MarkEmpty(&result);
  Function_CallByIndex(self, self, &result, static_cast<int>(values.size()), FunctionIndex(name), pointers.data());
  // Results that are neither real nor pointer give 0.0. A pointer is cut to its low 32 bits and
  // read as signed, so 0xFFFFFFFF comes back as -1.
  double answer = 0.0;
  if (result.Kind() == VALUE_REAL) answer = result.real;
  if (result.Kind() == VALUE_PTR) answer = static_cast<double>(static_cast<int32_t>(reinterpret_cast<intptr_t>(result.ptr)));
  RValue_Clear(&result);
  for (RValue& v : values) RValue_Clear(&v);
  return answer;
}

// Dispatches as Call does but accepts text arguments and returns text. A name without a handler
// gives an empty string.
std::string CallText(const std::string& name, CInstance* self, CInstance* other, std::initializer_list<Argument> args) {
  const int index = FunctionIndex(name);
  FunctionEntry* entry = nullptr;
  TRoutine handler = nullptr;
  int count = 0;
  if (index >= 0) Function_GetEntry(index, &entry, &handler, &count);
  if (!handler) return std::string();
  std::vector<RValue> values(args.size());
  size_t i = 0;
  for (const Argument& a : args) {
    RValue_MarkEmpty(&values[i]);
    if (a.isText) {
      RValue_SetString(&values[i++], a.text.c_str());
    } else {
      RValue_SetReal(&values[i++], a.number);
    }
  }
  RValue result;
  RValue_MarkEmpty(&result);
  RValue_SetReal(&result, 0.0);
  const FunctionEntry* outer = g_currentFunction;
  g_currentFunction = entry;
  handler(&result, self, other, static_cast<int>(values.size()), values.empty() ? nullptr : values.data());
  g_currentFunction = outer;
  for (RValue& v : values) RValue_Clear(&v);
  std::string text;
  if (result.Kind() == VALUE_STRING) {
    // Copied into text before the result, which holds the characters, is cleared.
    const char* t = RValue_GetString(&result);
    text = t ? t : "";
  } else {
    char number[64];
    // %g keeps six significant digits: 0.5 gives "0.5", but 1234567 gives "1.23457e+06".
    std::snprintf(number, sizeof number, "%g", Value_ToReal(&result));
    text = number;
  }
  RValue_Clear(&result);
  return text;
}

// Looks the name up among the built-in variables, so it need not be in the game's variable list;
// the value is converted to a real.
double Get(CInstance* self, const char* variable, int32_t index) {
  RValue out;
  RValue_MarkEmpty(&out);
  Variable_GetValue(self, BuiltinVariable_Find(variable), index, &out);
  const double real = Value_ToReal(&out);
  RValue_Clear(&out);
  return real;
}

void Set(CInstance* self, const char* variable, double value, int32_t index) {
  RValue v;
  RValue_MarkEmpty(&v);
  RValue_SetReal(&v, value);
  Variable_SetValue(self, BuiltinVariable_Find(variable), index, &v);
  RValue_Clear(&v);
}

// Two games of one name would leave one of them unreachable: the host
// program refuses to start.
Registration::Registration(const char* name, GameFactory factory) {
  // emplace leaves an existing entry alone and reports false, which is how a repeated name is
  // noticed.
  if (!Registry().emplace(name, factory).second) {
    std::fprintf(stderr, "two native test games are named %s\n", name);
    std::abort();
  }
}

// Gives null for a name that was not registered.
GameFactory Find(const std::string& name) {
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : it->second;
}

}  // namespace native_game
