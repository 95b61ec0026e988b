// A native test game (tests/native) played off-screen by the real runner:
// what it printed (the -output file, then standard output) and the screen it
// saved as shot.png in its save folder.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "support/golden_image.h"
#include "support/run_process.h"

struct NativePlayed {
  RunResult result;
  std::string out;   // the -output file, then standard output
  std::string file;  // the -output file alone (a message printed once is there once)
  Image shot;
};

// before may put files in the run's folder first.
inline NativePlayed PlayNative(const std::string& game, const std::string& saveFolder,
                               void (*before)(const RunFolder&) = nullptr) {
  RunFolder run;
  if (before) before(run);
  RunOptions options;
  options.args = {game, "-output", "out.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
  NativePlayed p;
  p.result = run.Run(QZ_NATIVE_GAMES_PATH, options);
  p.file = ReadFileText(run / "out.txt");
  p.out = p.file + p.result.out;
  ReadPng(run.dataHome() + "/" + saveFolder + "/shot.png", &p.shot);
  return p;
}

// Each line stands whole in what the game printed.
inline void ExpectNativeLines(const NativePlayed& p, std::initializer_list<const char*> lines) {
  for (const char* line : lines) {
    EXPECT_NE(p.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << p.out;
  }
}
