/*
 * Reports a fatal script error, or only flags it and stops the run while errors are being
 * collected. Also composes report text: formatted output passes through one shared scratch buffer,
 * raw pieces skip it. Both end in one append step that grows the block and keeps it terminated.
 */
#include "vm/vm_errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory_manager.h"
#include "vm/vm_exec.h"

namespace {

// Shared by every error console; main thread only.
char g_scratch[TErrStreamConsole::kScratchSize];

}  // namespace

void VM_Error(VMExec* context, const char* format, ...) {
  if (g_vmCollectingErrors) {
    if (context) {
      // With pc at the end and no open calls, the interpreter loop returns without popping frames.
      context->pc = context->codeEnd;
      context->callDepth = 0;
    }
    g_vmErrorCollected = true;
    return;
  }
  va_list args;
  va_start(args, format);
  Error_ReportFatal(kVMErrorExitCode, format, args);
  va_end(args);
}

TErrStreamConsole::TErrStreamConsole() : capacity(kInitialCapacity) {
  text = static_cast<char*>(QZ_ALLOC(capacity));
  text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager_Free(text); }

void TErrStreamConsole::Output(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(g_scratch, sizeof g_scratch, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the uncut length: for 20000 characters n is 20000, but the buffer holds
  // 16383.
  AppendBytes(g_scratch, std::strlen(g_scratch));
}

void TErrStreamConsole::Append(const char* piece) {
  if (piece) AppendBytes(piece, std::strlen(piece));
}

void TErrStreamConsole::AppendBytes(const char* piece, size_t length) {
  // A first piece of 102398 bytes reaches the limit, so capacity becomes 205822.
  if (length_ + length + 2 >= capacity) {
    capacity += static_cast<uint32_t>(length) + 1024;
    text = static_cast<char*>(QZ_REALLOC(text, capacity));
  }
  std::memcpy(text + length_, piece, length);
  length_ += length;
  text[length_] = '\0';
}
