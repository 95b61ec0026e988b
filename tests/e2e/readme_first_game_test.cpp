// The README's first game: its recipe, taken from the README itself, built
// with mkgame and played on the runner under Xvfb; Space is pressed in its
// window, and the game prints the line and its window shows the picture that
// the README shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/golden_image.h"
#include "support/run_process.h"
#include "support/x_keys.h"
#include "support/x_server.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

const std::string kRunner = QZ_RUNNER_PATH;
const std::string kMkgame = QZ_MKGAME_PATH;
const char kPicture[] = "readme_first_game";

// The fenced block that follows the marker line in the README; empty when
// there is none.
std::string ReadmeBlock(const std::string& marker) {
  std::ifstream in(QZ_README_PATH);
  std::string line;
  while (std::getline(in, line) && line != marker) {
  }
  if (!std::getline(in, line) || line.rfind("```", 0) != 0) return "";
  std::string block;
  while (std::getline(in, line) && line != "```") block += line + "\n";
  return block;
}

bool SamePixels(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (size_t i = 0; i < a.bgra.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      if (std::abs(a.bgra[i + c] - b.bgra[i + c]) > 8) return false;
    }
  }
  return true;
}

TEST(ReadmeFirstGame, TheRecipeBuildsAndAnswersTheKey) {
  const std::string recipe = ReadmeBlock("<!-- first game: recipe -->");
  const std::string shown = ReadmeBlock("<!-- first game: output -->");
  ASSERT_NE(recipe, "") << "no recipe after its marker in the README";
  ASSERT_NE(shown, "") << "no output after its marker in the README";
  Image expected;
  ASSERT_TRUE(ReadPng(std::string(QZ_GOLDEN_DIR) + "/" + kPicture + ".png", &expected));
  XServer server;
  if (!server.running()) GTEST_SKIP() << "no X server";
  RunFolder run;
  ASSERT_TRUE(WriteFileBytes(run / "hello.json", recipe));
  const RunResult made = run.Run(kMkgame, {.args = {"hello.json", "hello.win"}});
  ASSERT_EQ(made.exitCode, 0) << made.err;

  // The player presses Space in the game's window until the game has said
  // something (a press before the room has started reaches no instance).
  bool pressed = false;
  std::thread player([&] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (ReadFileText(run / "out.txt").empty() && std::chrono::steady_clock::now() < giveUp) {
      pressed = X11_PressKeyInWindow(server.display(), "Hello", "space", std::chrono::seconds(5)) || pressed;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  // Once it has, the window is looked at until it shows the picture (a frame
  // or two may pass before the new text is drawn); then the run ends.
  Image seen;
  RunOptions options;
  options.args = {"-game", "hello.win", "-output", "out.txt"};
  options.env = {"DISPLAY=" + server.display(), "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1",
                 "LSAN_OPTIONS=detect_leaks=0"};
  options.timeout = std::chrono::seconds(120);
  options.terminateWhen = [&](int) {
    if (ReadFileText(run / "out.txt").empty()) return false;
    return X11_WindowImage(server.display(), "Hello", &seen, std::chrono::seconds(5)) &&
           SamePixels(seen, expected);
  };
  const RunResult r = run.Run(kRunner, options);
  player.join();
  EXPECT_TRUE(pressed) << "no window titled Hello";
  EXPECT_FALSE(r.timedOut);
  // Each press says it again: a slow frame may have taken a second press.
  const std::string out = ReadFileText(run / "out.txt");
  ASSERT_FALSE(out.empty());
  for (size_t at = 0; at < out.size(); at += shown.size()) EXPECT_EQ(out.substr(at, shown.size()), shown) << out;
  EXPECT_TRUE(MatchesGolden(seen, kPicture, 8));
}

}  // namespace

}  // namespace QZ_UNITY_ID
