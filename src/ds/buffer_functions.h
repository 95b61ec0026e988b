// What the buffer script functions share with the handlers of other floors
// that take a buffer as their first argument (the copies between buffers and
// surfaces): the same argument readings, checks and messages.
#pragma once

#include <cstdint>

#include "core/value.h"

class IBuffer;

// A number argument truncated toward zero and held inside the int32 range.
int32_t Buffer_ArgumentInt(const RValue& v);
// Reports prefix + what, not fatal.
void Buffer_ReportArgument(const char* prefix, const char* what);
// The checks of a handler whose argument 0 is a buffer, in order: the count,
// every argument a number, the buffer id; the buffer, or null after the
// message (led by prefix).
IBuffer* Buffer_CheckedArgument(int argc, const RValue* args, int count, const char* prefix);
