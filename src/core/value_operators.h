// The value operators and comparison rules of native (compiled) game code.
// Each operator takes the result, the left and the right operand and returns
// the result; the result may be the left operand itself (a += b). A wrong
// kind is reported through Runtime_Error; when that returns (errors being
// collected, or the game ending) the operator gives a copy of its left
// operand and a failed element access an undefined value.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/value.h"

// A growable text in a memory-manager block: the compiled code's text joins
// and the operand texts of RValue_TypeError. It grows to 1.5 times what it
// needs, never less.
struct TextBuilder {
  char* text = nullptr;  // NUL-terminated once anything was appended
  size_t length = 0;
  size_t capacity = 0;
};

void TextBuilder_Append(TextBuilder* builder, const char* text);
// The value's text form (RValue_AppendText: whole reals as integers, others
// with two decimals, strings as they are, "undefined" ...).
void TextBuilder_AppendValue(TextBuilder* builder, const RValue* value);
// The text so far ("" when nothing was appended); valid until the next append.
const char* TextBuilder_Text(const TextBuilder* builder);
void TextBuilder_Free(TextBuilder* builder);

// "invalid type for <op> lhs=<left>, rhs=<right>".
void RValue_TypeError(const char* op, const RValue* left, const RValue* right);

// Left real: the product (quotient); any other left kind is a type error
// naming "*=" ("/=").
RValue* RValue_MulReal(RValue* result, const RValue* left, double right);
RValue* RValue_DivReal(RValue* result, const RValue* left, double right);
// Both exactly real: the difference; otherwise a copy of the left value.
RValue* RValue_SubValue(RValue* result, const RValue* left, const RValue* right);
// Left real: the difference; otherwise a copy of the left value.
RValue* RValue_SubInt(RValue* result, const RValue* left, int32_t right);
// Left real: the sum with the right value as a number (a right value that is
// no number is a type error naming "+"); left string: the joined texts (a
// number on the right is "unable to add a number to string", anything else
// a type error); any other left kind: a copy of the left value.
RValue* RValue_AddValue(RValue* result, const RValue* left, const RValue* right);
// Left real: the sum; left string: "unable to add a number to string";
// otherwise a copy of the left value.
RValue* RValue_AddReal(RValue* result, const RValue* left, double right);
RValue* RValue_AddInt(RValue* result, const RValue* left, int32_t right);
// The number times the right value as a number; a right value that is no
// number is a type error naming "*".
RValue* Real_MulValue(RValue* result, double left, const RValue* right);
// Element index of a[i] for reading (row = index / 32000, column = index %
// 32000). The element itself, or an undefined value after an error: not an
// array, or a row or column outside it. An array without an owner becomes
// owned by the value.
const RValue* RValue_Index(RValue* array, int32_t index);

// Whether the value counts as a number for the operators: real, int32, int64
// and bool; *out receives it.
bool RValue_AsNumber(const RValue* value, double* out);

// Comparisons of two reals with the run-time's epsilon, read at every call.
inline bool Compiled_Greater(double a, double b) { return a - b > g_compareEpsilon; }
inline bool Compiled_Less(double a, double b) { return a - b < -g_compareEpsilon; }
inline bool Compiled_GreaterEqual(double a, double b) { return a - b >= -g_compareEpsilon; }
inline bool Compiled_LessEqual(double a, double b) { return a - b <= g_compareEpsilon; }
inline bool Compiled_Equal(double a, double b) { return std::fabs(a - b) <= g_compareEpsilon; }
// Values whose kinds the code does not track: by Value_Compare with epsilon.
bool Compiled_ValuesEqual(const RValue* a, const RValue* b);
bool Compiled_ValueLess(const RValue* a, const RValue* b);
// if (v) and !v: the real payload above 0.5, no epsilon.
inline bool Compiled_IsTrue(double v) { return v > 0.5; }
bool Compiled_IsTrue(const RValue* v);
// Conversion to an integer (switch selectors, indices, bit operations,
// targets, integer arguments): toward zero; NaN and reals beyond 32 bits
// give the smallest 32-bit integer, as the processor's conversion does.
int32_t Compiled_ToInt(double v);
// An operand of && and ||: truncated, then above 0.
inline bool Compiled_LogicalOperand(double v) { return Compiled_ToInt(v) > 0; }
