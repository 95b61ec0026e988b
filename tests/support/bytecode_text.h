// Assembler text for the small bytecode games of the end-to-end tests: pushes
// of values, calls, variable reads and writes, and a one-room game whose
// creation code is the program.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mkgame/code_writer.h"
#include "mkgame/game_writer.h"
#include "mkgame/room_writer.h"
#include "mkgame/shader_writer.h"

namespace asmtext {

inline std::string Real(const std::string& x) { return "push.d " + x + "\nconv.d.v\n"; }
// The text goes into the assembler's quotes as it is: no '"' or '\\' in it.
inline std::string Text(const std::string& s) { return "push.s \"" + s + "\"\nconv.s.v\n"; }
// Arguments are pushed last first.
inline std::string Call(const std::string& name, int argc) {
  return "call.i " + name + " argc=" + std::to_string(argc) + "\n";
}
inline std::string Discard(const std::string& value) { return value + "popz.v\n"; }
inline std::string Read(const std::string& variable) { return "push.v $" + variable + "$\n"; }
inline std::string Write(const std::string& variable, const std::string& value) {
  return value + "pop.v.v $" + variable + "$\n";
}
inline std::string ReadGlobal(const std::string& variable) {
  return "push.v $" + variable + "$ scope=global\n";
}
inline std::string WriteGlobal(const std::string& variable, const std::string& value) {
  return value + "pop.v.v $" + variable + "$ scope=global\n";
}
// variable[index] = value, of a global variable.
inline std::string WriteGlobalElement(const std::string& variable, int index, const std::string& value) {
  return value + "push.i " + std::to_string(index) + "\npop.v.v $" + variable + "$ array scope=global\n";
}
inline std::string ReadGlobalElement(const std::string& variable, int index) {
  return "push.i " + std::to_string(index) + "\npush.v $" + variable + "$ array scope=global\n";
}
// show_debug_message of the text form of a value, after a prefix.
inline std::string Show(const std::string& prefix, const std::string& value) {
  return Text(prefix) + value + Call("string", 1) + "add.v.v\n" + Call("show_debug_message", 1) + "popz.v\n";
}

// A number in full precision.
inline std::string Number(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return Real(s.str());
}

// A call of the function with the values given (each assembler text that
// leaves one value), pushed last first.
inline std::string CallWith(const std::string& name, const std::vector<std::string>& args) {
  std::string code;
  for (auto a = args.rbegin(); a != args.rend(); ++a) code += *a;
  return code + Call(name, static_cast<int>(args.size()));
}

// Prints each value as the line "#<n> [<text form>]".
inline std::string PrintCases(const std::vector<std::string>& values) {
  std::string code;
  for (size_t i = 0; i < values.size(); ++i) {
    code += Text("#" + std::to_string(i) + " [") + values[i] + Call("string", 1) + "add.v.v\n" + Text("]") +
            "add.v.v\n" + Call("show_debug_message", 1) + "popz.v\n";
  }
  return code;
}

// The values printed by PrintCases, by their number.
inline std::map<size_t, std::string> PrintedCases(const std::string& out) {
  std::map<size_t, std::string> values;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 2 || line[0] != '#' || line[1] < '0' || line[1] > '9') continue;
    const size_t open = line.find(" [");
    if (open == std::string::npos || line.back() != ']') continue;
    values[std::stoul(line.substr(1, open - 1))] = line.substr(open + 2, line.size() - open - 3);
  }
  return values;
}

// A game of one room whose creation code is code entry 0; scripts name
// further entries.
struct OneRoomGame {
  std::vector<mkgame::CodeEntry> code;
  std::vector<mkgame::ScriptEntry> scripts;
  std::vector<mkgame::ShaderFields> shaders;
  mkgame::HeaderFields header;

  std::vector<uint8_t> Build() {
    mkgame::GameWriter game;
    header.roomOrder = {0};
    mkgame::WriteHeader(game, header);
    if (!scripts.empty()) mkgame::WriteScripts(game, scripts);
    if (!shaders.empty()) mkgame::WriteShaders(game, shaders);
    mkgame::WriteCode(game, code, header.version, (header.flags & 0x8000) != 0);
    mkgame::RoomFields room;
    room.name = "rm_main";
    room.creationCode = 0;
    mkgame::WriteRooms(game, {room});
    return game.Build();
  }
};

}  // namespace asmtext
