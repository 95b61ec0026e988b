// The game's one random generator as a bytecode game sees it: a room's
// creation code prints its draws, and the real runner plays the game twice.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;  // NOLINT: the snippets read as a little language

const std::string kRunner = QZ_RUNNER_PATH;

std::string Show(const std::string& value) { return asmtext::Show("", value); }

// random(2^32) is the generator's next 32-bit word itself: the word times
// 2^-32, times 2^32.
std::string Words(int n) {
  std::string code;
  for (int i = 0; i < n; ++i) code += Show(Real("4294967296") + Call("random", 1));
  return code;
}

// Three draws as the game starts, three after random_set_seed(12345), the seed
// read back, then three after the same seed again.
std::string Program() {
  std::string code = Words(3);
  code += Discard(Real("12345") + Call("random_set_seed", 1));
  code += Words(3);
  code += Show(Call("random_get_seed", 0));
  code += Discard(Real("12345") + Call("random_set_seed", 1));
  code += Words(3);
  return code;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Play() {
  RunFolder run;
  OneRoomGame game;
  game.code = {{"gml_RoomCC_rm_main_Create", Program()}};
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  RunOptions options;
  // -headless ends the run after the room's creation code.
  options.args = {"-game", "game.win", "-headless", "-output", "out.txt"};
  const RunResult r = run.Run(kRunner, options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return Lines(ReadFileText(run / "out.txt"));
}

TEST(RandomGame, TwoRunsWithoutRandomizeDrawTheGeneratorsSequence) {
  const std::vector<std::string> first = Play();
  const std::vector<std::string> second = Play();
  EXPECT_EQ(first, second);
  // The generator starts seeded with 0; these are its first words then, and
  // after seeding with 12345.
  EXPECT_EQ(first, (std::vector<std::string>{"667285549", "363950863", "3029101428", "3527472578", "1874148488",
                                             "3885052726", "12345", "3527472578", "1874148488", "3885052726"}));
}

}  // namespace

}  // namespace QZ_UNITY_ID
