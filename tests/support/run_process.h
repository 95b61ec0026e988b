// Runs an executable the way a player would, in a fresh temporary working
// folder with its own save area, and collects what it left behind.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

struct RunOptions {
  std::vector<std::string> args;           // after the program path
  std::vector<std::string> env;            // extra NAME=value entries
  std::chrono::milliseconds timeout{60000};  // killed (SIGKILL) after this
  // When set, the signal below (SIGTERM) is sent after this long (the run
  // should then end cleanly).
  std::chrono::milliseconds terminateAfter{0};
  // When set, the signal is sent as soon as this file (of the working folder,
  // unless the path is absolute) holds terminateText (the run has reached
  // that point).
  std::string terminateWhenFile;
  std::string terminateText = "Run_Start\n";
  // How many times the file must hold terminateText.
  int terminateCount = 1;
  // When set, asked (with the program's process id) while the program runs;
  // once it answers true, the signal is sent.
  std::function<bool(int pid)> terminateWhen;
  // The signal that each of the triggers above sends.
  int terminateSignal = SIGTERM;
  long addressSpaceLimit = 0;              // bytes; 0 = no limit
};

struct RunResult {
  int exitCode = -1;    // the process's exit status (0-255), or -1 when killed
  int signal = 0;       // the signal that ended it, if any
  bool timedOut = false;
  std::string out;
  std::string err;
};

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A working folder and a save area (XDG_DATA_HOME) for one run.
class RunFolder {
 public:
  RunFolder() = default;
  const std::string& work() const { return work_.path(); }
  const std::string& dataHome() const { return data_.path(); }
  std::string operator/(const std::string& name) const { return work_ / name; }
  // Runs program in the working folder.
  RunResult Run(const std::string& program, const RunOptions& options) const;

 private:
  TempFolder work_;
  TempFolder data_;
};

std::string ReadFileText(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);

// Checks that each of the texts occurs in text, each after the one before.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts);
