// Execution errors of game code: VM_Error for the machine's instruction
// handlers, Runtime_Error (core/runtime_error.h) for everything that runs
// outside its knowledge. Both hand the message to the fatal-error report and
// end the program, unless errors are being collected.
#pragma once

#include <cstdint>

#include "core/runtime_error.h"
#include "core/console.h"

struct VMExec;

constexpr int kVMErrorExitCode = -1;

// Outside collection they return only when the game is ending through
// Game_End (a game launched by another one hands back to it).
void VM_Error(VMExec* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A console that collects everything written to it into one growing text,
// for composing one error report.
class TErrStreamConsole : public tagIConsole {
 public:
  static constexpr uint32_t kInitialCapacity = 102400;
  static constexpr size_t kScratchSize = 16384;

  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

  // Formats into the shared scratch buffer (cut to fit), then appends.
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  // Appends text as it is, however long.
  void Append(const char* piece);

  uint32_t capacity;
  char* text;  // memory-manager block, NUL-terminated

 private:
  void AppendBytes(const char* piece, size_t length);
  size_t length_ = 0;
};
