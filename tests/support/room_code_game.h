// A bytecode game of one room whose creation code is the code given, built
// with mkgame and played by the real runner with -headless (the run ends
// after the creation code, through the usual shutdown). Error reports go to
// "errors.txt", the run-time's own messages to "log.txt" of the run's folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace room_code {

// Bytecode for a call whose result is dropped. Arguments go last first.
inline std::string Call(const std::string& function, const std::vector<std::string>& pushes) {
  std::string text;
  for (auto it = pushes.rbegin(); it != pushes.rend(); ++it) text += *it;
  return text + "call.i " + function + " argc=" + std::to_string(pushes.size()) + "\npopz.v\n";
}

inline std::string Text(const std::string& s) { return "push.s \"" + s + "\"\nconv.s.v\n"; }
inline std::string Number(double d) { return "push.d " + std::to_string(d) + "\nconv.d.v\n"; }

inline RunResult PlayRoomCode(const RunFolder& run, const std::string& gameName, const std::string& code,
                              const std::string& runner, const std::string& mkgame) {
  std::string escaped;
  for (char c : code) {
    if (c == '\n') {
      escaped += "\\n";
    } else if (c == '"' || c == '\\') {
      escaped += std::string("\\") + c;
    } else {
      escaped += c;
    }
  }
  const std::string recipe = R"({"chunks": [
      {"tag": "GEN8", "name": ")" + gameName + R"(", "room_order": [0]},
      {"tag": "CODE", "entries": [{"name": "gml_RoomCC_room0_0", "asm": ")" + escaped + R"("}]},
      {"tag": "ROOM", "rooms": [{"name": "room0", "creation_code": 0}]}]})";
  WriteFileBytes(run / "recipe.json", recipe);
  RunResult made = run.Run(mkgame, {.args = {"recipe.json", "game.win"}});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  return run.Run(runner, {.args = {"-game", "game.win", "-headless", "-output", "errors.txt", "-debugoutput", "log.txt"}});
}

}  // namespace room_code
