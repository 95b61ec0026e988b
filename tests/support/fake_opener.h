// A fake xdg-open put first on PATH for the length of a test: it records the
// arguments it is started with, one a line, after their count, so a test can
// see what the run-time would have opened.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/run_process.h"

class FakeOpener {
 public:
  FakeOpener() {
    const std::string script = folder_ / "xdg-open";
    std::ofstream out(script);
    out << "#!/bin/sh\n"
        << "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" << Record() << ".part\"\n"
        << "mv \"" << Record() << ".part\" \"" << Record() << "\"\n";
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
  std::string Record() const { return folder_ / "opened.txt"; }

  // What the opener recorded, waiting up to 20 s for it to run; empty when it
  // never ran in that time.
  std::string WaitForRecord() const {
    for (int i = 0; i < 400; ++i) {
      const std::string text = ReadFileText(Record());
      if (!text.empty()) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string();
  }
  bool Ran() const { return !ReadFileText(Record()).empty(); }

 private:
  TempFolder folder_;
  std::string oldPath_;
  bool hadPath_ = false;
};
