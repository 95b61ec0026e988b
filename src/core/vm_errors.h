// Execution errors of game code: VM_Error for the machine's instruction
// handlers, Runtime_Error for everything that runs outside its knowledge
// (argument readers, value conversions, built-in functions). Both hand the
// message to the fatal-error report and end the program, unless errors are
// being collected.
#pragma once

#include <cstdint>

#include "debug/console.h"

struct VMExec;

// While set, errors are only recorded (the debugger's watch evaluation).
extern bool g_vmCollectingErrors;
// Set by both routines while collecting; cleared when code starts to run.
extern bool g_vmErrorCollected;

constexpr int kVMErrorExitCode = -1;
constexpr int kRuntimeErrorExitCode = 1;
constexpr size_t kVMErrorMessageMax = 1024;

// Outside collection they return only when the game is ending through
// Game_End (a game launched by another one hands back to it).
void VM_Error(VMExec* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Runtime_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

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
