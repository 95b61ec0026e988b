#include "core/stack_trace.h"

StackTraceFrame* StackTraceFrame::top = nullptr;

StackTraceFrame::StackTraceFrame(const char* frameName, int frameLine)
    : previous(top), name(frameName), line(frameLine) {
  top = this;
}

StackTraceFrame::~StackTraceFrame() { top = previous; }
