/*
 * Starts the frame chain empty, so the outermost frame's previous is null.
 */
#include "core/stack_trace.h"

StackTraceFrame* StackTraceFrame::top = nullptr;
