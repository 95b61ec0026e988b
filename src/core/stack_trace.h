// The chain of running native scripts, events and built-in calls that the
// error report prints ("called from - ..."). A frame pops itself when the code
// that pushed it is left, also by an exception.
#pragma once

struct StackTraceFrame {
  StackTraceFrame* previous;
  const char* name;
  int line;

  // Inline: every built-in call pushes one.
  StackTraceFrame(const char* frameName, int frameLine) : previous(top), name(frameName), line(frameLine) {
    top = this;
  }
  ~StackTraceFrame() { top = previous; }
  StackTraceFrame(const StackTraceFrame&) = delete;
  StackTraceFrame& operator=(const StackTraceFrame&) = delete;

  static StackTraceFrame* top;
};
