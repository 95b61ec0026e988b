// A fake xdg-open put first on PATH for the length of a test: it records the
// arguments it is started with, one a line, after their count, so a test can
// see what the run-time would have opened.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"

class FakeOpener {
 public:
  FakeOpener() {
    const std::string script = folder_ / "xdg-open";
    std::ofstream out(script);
    out << "#!/bin/sh\n"
        << "f=\"" << folder_.path() << "/opened-$$\"\n"
        << "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$f.part\"\n"
        << "mv \"$f.part\" \"$f.txt\"\n";
    out.close();
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    hadPath_ = path != nullptr;
  }
  ~FakeOpener() { Uninstall(); }
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  // First on this process's PATH (what the run-time's own launches see).
  void Install() { setenv("PATH", PathValue().c_str(), 1); }
  void Uninstall() {
    if (hadPath_) {
      setenv("PATH", oldPath_.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }
  // The PATH value with the fake first, for a child run's environment.
  std::string PathValue() const { return folder_.path() + ":" + oldPath_; }

  // What each launch recorded (argument count, then the arguments, a line
  // each), sorted.
  std::vector<std::string> Records() const {
    std::vector<std::string> records;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("opened-", 0) == 0 && entry.path().extension() == ".txt") {
        records.push_back(ReadFileText(entry.path().string()));
      }
    }
    std::sort(records.begin(), records.end());
    return records;
  }
  // Waits up to 20 s for count launches to have recorded theirs.
  std::vector<std::string> WaitForRecords(size_t count) const {
    for (int i = 0; i < 400 && Records().size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Records();
  }
  // The record of the one launch expected.
  std::string WaitForRecord() const {
    const std::vector<std::string> records = WaitForRecords(1);
    return records.empty() ? std::string() : records.front();
  }
  bool Ran() const { return !Records().empty(); }

 private:
  TempFolder folder_;
  std::string oldPath_;
  bool hadPath_ = false;
};
