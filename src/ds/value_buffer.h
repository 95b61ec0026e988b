// The binary form of a value in a buffer (saved games, buffers of values):
// the kind word (s32), then a real (f64), a text (NUL-terminated) or an
// array's row count, and per row its length and elements.
#pragma once

struct RValue;
class IBuffer;

// false when a write did not fit (the form is then incomplete), or when the
// value holds an array inside itself or nested more than kValueMaxNesting
// deep: such an array is written as undefined where it recurs or goes too
// deep, and *unwritable (when given) is set.
bool RValue_WriteToBuffer(const RValue* v, IBuffer* buffer, bool* unwritable = nullptr);
// Reads one value into an empty one. Bad or cut-off bytes give false and leave
// a valid value (what was read, undefined where it stopped); counts are checked
// against the bytes left and nesting is bounded, so no input can exhaust memory.
bool RValue_ReadFromBuffer(RValue* v, IBuffer* buffer);
