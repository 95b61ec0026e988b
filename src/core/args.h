// Reading the arguments of built-in script functions by kind, the explicit
// conversions behind real(), int64() and ptr(), and the text form of values.
// A wrong kind is reported through Runtime_Error, naming the current built-in
// function and the argument (counted from 1); when that returns, the reader
// gives its fallback. Readers never change the argument.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/value.h"

bool Arg_GetBool(const RValue* args, int index);
uint32_t Arg_GetUInt32(const RValue* args, int index);
int64_t Arg_GetInt64(const RValue* args, int index);
float Arg_GetFloat(const RValue* args, int index);
uint32_t Arg_GetPtrOrInt(const RValue* args, int index);

// The readers of Arg_GetInt32, Arg_GetReal and Arg_GetString for every
// argument: the inline ones below take the common case at the call and hand
// the rest to these.
int32_t Arg_ReadInt32(const RValue* args, int index);
double Arg_ReadReal(const RValue* args, int index);
const char* Arg_ReadString(const RValue* args, int index);

// A real in 32 bits is truncated toward zero; NaN and infinities give 0,
// other reals beyond 32 bits the smallest 32-bit integer.
inline bool Arg_RealFitsInt32(double r) { return r > -2147483649.0 && r < 2147483648.0; }
inline int32_t Arg_RealToInt32(double r) {
  if (Arg_RealFitsInt32(r)) return static_cast<int32_t>(r);
  return std::isfinite(r) ? INT32_MIN : 0;
}

// Every built-in reads its numbers and texts through these: a real (with no
// marks) and a string are read at the call.
inline int32_t Arg_GetInt32(const RValue* args, int index) {
  const RValue& v = args[index];
  if (v.kind == VALUE_REAL && Arg_RealFitsInt32(v.real)) return static_cast<int32_t>(v.real);
  return Arg_ReadInt32(args, index);
}
// Not a number and infinities read as 0.
inline double Arg_GetReal(const RValue* args, int index) {
  const RValue& v = args[index];
  if (v.kind == VALUE_REAL && std::isfinite(v.real)) return v.real;
  return Arg_ReadReal(args, index);
}
// The string record's text, valid while the argument is; null for a null
// record and for objects (no message).
inline const char* Arg_GetString(const RValue* args, int index) {
  const RValue& v = args[index];
  if (v.kind == VALUE_STRING && v.str) return v.str->text;
  return Arg_ReadString(args, index);
}

// real(): strings parsed as decimal numbers as far as they go.
double Value_ToReal(const RValue* value);
// ptr(): strings parsed as hexadecimal.
uint32_t Value_ToPointer(const RValue* value);
// int64(): strings parsed as decimal integers.
int64_t Value_ToInt64(const RValue* value);

// A growable NUL-terminated text in a memory-manager block.
struct TextBuffer {
  char* cursor = nullptr;  // at the terminator
  char* base = nullptr;
  uint32_t capacity = 0;
};

// Starts a buffer with a block of capacity bytes holding the empty text.
void TextBuffer_Init(TextBuffer* buffer, uint32_t capacity);
void TextBuffer_Free(TextBuffer* buffer);
// Grows the block to max(2 x capacity, used + length + 2) when the text does
// not fit, then appends it.
void TextBuffer_Append(TextBuffer* buffer, const char* text);
// Appends the text form of a value; an array or object already printed in the
// same top-level call prints as its empty form.
void RValue_AppendText(TextBuffer* buffer, const RValue* value);
// The text form of a number value (a real, an int32, an int64 or a bool) as
// RValue_AppendText writes it, NUL-terminated in text: its length, or -1 for
// a value of any other kind.
constexpr size_t kNumberTextSize = 512;
int Value_NumberText(const RValue* value, char (&text)[kNumberTextSize]);
// The text form of a value in a new memory-manager block; the caller frees it.
char* Value_ToString(const RValue* value);

// The first Need arguments of a handler. Those the caller passed are read in
// place; any it did not pass read as undefined, so the readers report them
// instead of reading past the caller's array.
template <int Need>
class HandlerArgs {
 public:
  HandlerArgs(int argc, const RValue* args) {
    if (argc >= Need && args) {
      values_ = args;
      return;
    }
    for (int i = 0; i < Need; ++i) {
      if (args && i < argc) {
        padded_[i] = args[i];  // a view: nothing is owned or released here
      } else {
        RValue_MarkEmpty(&padded_[i]);
      }
    }
    values_ = padded_;
  }
  HandlerArgs(const HandlerArgs&) = delete;
  HandlerArgs& operator=(const HandlerArgs&) = delete;

  operator const RValue*() const { return values_; }

 private:
  const RValue* values_ = nullptr;
  RValue padded_[Need];
};
