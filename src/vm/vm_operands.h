// The operand model that the operator instructions share: reading a typed
// stack item (a variable resolved by the kind it holds), the per-operator
// error texts, and laying the result over the popped operands.
#pragma once

#include <cmath>
#include <cstdint>

#include "vm/vm_internal.h"

// Resolved classes of operands.
enum OpClass : uint8_t {
  kOpReal = 0,
  kOpInt32 = 1,
  kOpInt64 = 2,
  kOpString = 3,
  kOpFloat = 4,
  kOpBool = 5,
  kOpUndefined = 6,  // comparisons only
  kOpOther = 7,      // never accepted
};

struct OpValue {
  uint8_t cls = kOpOther;
  double r = 0.0;
  int32_t i = 0;
  int64_t l = 0;
  float f = 0.0f;
  RefString* s = nullptr;
  uint32_t kind = 0;  // of a variable operand
};

// The texts an operator reports for one side's operand.
struct OpSideTexts {
  const char* stringItem;  // null: strings are accepted
  const char* stringVariable;
  const char* pointer;
  const char* undefined;
  const char* array;
  const char* malformed;
};

struct OpTexts {
  const char* name;
  OpSideTexts right;
  OpSideTexts left;
  const char* noRule;
};

// The fast paths' reading of an operand: a real item, a 32-bit or 64-bit
// integer item, or a variable holding a real (no marks); false for anything
// else, which the general path then reads. real is set when the operand is
// a real (an item or a variable): only a pair with one gives a real result.
inline bool Op_FastNumber(int type, const uint8_t* p, double* out, bool* real) {
  switch (type) {
    case kTypeReal:
      *out = Stack_Real(p);
      *real = true;
      return true;
    case kTypeInt32:
      *out = Stack_I32(p);
      return true;
    case kTypeInt64:
      *out = static_cast<double>(Stack_I64(p));
      return true;
    case kTypeVariable: {
      const RValue* v = reinterpret_cast<const RValue*>(p);
      if (v->kind != VALUE_REAL) return false;
      *out = v->real;
      *real = true;
      return true;
    }
    default:
      return false;
  }
}

// A real result in a stack slot of 16 bytes.
inline void Op_PutRealValue(RValue* v, double r) {
  v->real = r;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

enum ArithOp : uint8_t { kArithAdd, kArithSub, kArithMul };

inline double Op_Apply(ArithOp op, double a, double b) {
  return op == kArithAdd ? a + b : op == kArithSub ? a - b : a * b;
}
template <int kOp>
inline double Op_ApplyFor(double a, double b) {
  return Op_Apply(static_cast<ArithOp>(kOp), a, b);
}

// The answer of a native relation on a difference, within the compare
// epsilon.
template <int kRelation>
inline bool Op_AnswerFor(double d) {
  const double eps = g_compareEpsilon;
  if constexpr (kRelation == 1) return d < -eps;
  if constexpr (kRelation == 2) return d <= eps;
  if constexpr (kRelation == 3) return -eps <= d && d <= eps;
  if constexpr (kRelation == 4) return d < -eps || d > eps;
  if constexpr (kRelation == 5) return d >= -eps;
  if constexpr (kRelation == 6) return d > eps;
  return false;
}

// The same for a relation code of the word (1 to 6; others answer false).
inline bool Op_Answer(int relation, double d) {
  switch (relation) {
    case 1: return Op_AnswerFor<1>(d);
    case 2: return Op_AnswerFor<2>(d);
    case 3: return Op_AnswerFor<3>(d);
    case 4: return Op_AnswerFor<4>(d);
    case 5: return Op_AnswerFor<5>(d);
    case 6: return Op_AnswerFor<6>(d);
    default: return false;
  }
}

// Reads one operand; false when it holds something the operator refuses (the
// error is reported). Float and bool items resolve to their own classes.
bool Op_Read(int type, uint8_t* p, const OpSideTexts& texts, VMExec* ctx, OpValue* out);

// The result of a two-operand instruction: pops and releases both operands
// and pushes the result in the layout of the operand types.
uint8_t* Op_Finish(uint32_t word, uint8_t* sp, VMExec* ctx, uint8_t cls, double r, int32_t i, int64_t l,
                   RefString* s, bool b);
// A new string value of text a followed by text b (a missing text is the
// empty text), as add joins two strings.
RefString* Op_JoinText(const RefString* a, const RefString* b);

inline uint8_t* Op_FinishReal(uint32_t word, uint8_t* sp, VMExec* ctx, double r) {
  return Op_Finish(word, sp, ctx, kOpReal, r, 0, 0, nullptr, false);
}
inline uint8_t* Op_FinishInt32(uint32_t word, uint8_t* sp, VMExec* ctx, int32_t i) {
  return Op_Finish(word, sp, ctx, kOpInt32, 0.0, i, 0, nullptr, false);
}
inline uint8_t* Op_FinishInt64(uint32_t word, uint8_t* sp, VMExec* ctx, int64_t l) {
  return Op_Finish(word, sp, ctx, kOpInt64, 0.0, 0, l, nullptr, false);
}

// Reads both operands of a two-operand instruction (right first); false when
// the stack does not hold them or an operand is refused.
bool Op_ReadPair(uint32_t word, uint8_t* sp, const OpTexts& texts, VMExec* ctx, OpValue* left, OpValue* right);

// Releases both operands of a failed instruction; the stack pointer past them.
uint8_t* Op_Drop(uint32_t word, uint8_t* sp, VMExec* ctx);

// Truncations toward zero; NaN and values out of range give the most negative
// integer of the width.
inline int32_t Op_Trunc32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}
inline int64_t Op_Trunc64(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// Two's-complement arithmetic without overflow traps.
inline int32_t Op_Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
inline int64_t Op_Add64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t Op_Sub64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t Op_Mul64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
inline int32_t Op_Add32(int32_t a, int32_t b) { return Op_Wrap32(static_cast<int64_t>(a) + b); }
inline int32_t Op_Sub32(int32_t a, int32_t b) { return Op_Wrap32(static_cast<int64_t>(a) - b); }
inline int32_t Op_Mul32(int32_t a, int32_t b) { return Op_Wrap32(static_cast<int64_t>(a) * b); }

// Integer quotient and remainder that never trap: the one quotient that does
// not fit its width wraps to the most negative number, with remainder 0.
inline int64_t Op_Quotient64(int64_t a, int64_t b) { return (a == INT64_MIN && b == -1) ? INT64_MIN : a / b; }
inline int64_t Op_Remainder64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }
inline int32_t Op_Quotient32(int32_t a, int32_t b) { return (a == INT32_MIN && b == -1) ? INT32_MIN : a / b; }
inline int32_t Op_Remainder32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

// The dividing operators: div (in reals when a real takes part), rem (the
// truncated quotient) and mod (the remainder).
enum DivideOp : uint8_t { kDivideDiv, kDivideRem, kDivideMod };

// fmod, with a shortcut for whole numbers below 2^53, whose remainder is the
// integers' remainder (a zero one keeps the sign of the dividend, as fmod's).
inline double Op_Fmod(double a, double b) {
  constexpr double kExact = 9007199254740992.0;
  if (std::fabs(a) < kExact && std::fabs(b) < kExact) {
    const auto x = static_cast<int64_t>(a), y = static_cast<int64_t>(b);
    if (y != 0 && static_cast<double>(x) == a && static_cast<double>(y) == b) {
      const int64_t r = x % y;
      return r == 0 ? std::copysign(0.0, a) : static_cast<double>(r);
    }
  }
  return std::fmod(a, b);
}

// rem and mod of two numbers where at least one is real (an integer side
// exactly as a 32-bit integer item or a real gives it), as the handlers
// compute them, when the divisor lies between 1 and 2^31 in magnitude (no
// divide-by-zero check can fail and the 32-bit truncation of a 32-bit
// dividend's divisor is the 64-bit one); div of any two. false for the rest,
// which the handlers take.
inline bool Op_DivideReals(int op, double a, double b, double* out) {
  if (op == kDivideDiv) {
    *out = a / b;
    return true;
  }
  const double m = std::fabs(b);
  if (!(m >= 1.0 && m < 2147483648.0)) return false;
  if (op == kDivideMod) {
    *out = Op_Fmod(a, b);
  } else {
    *out = static_cast<double>(Op_Quotient64(Op_Trunc64(a), static_cast<int64_t>(b)));
  }
  return true;
}

// Replaces the two operand items of a binary operator (bytes of them above
// sp) by its real result: a whole value when either item was one, else a
// real item.
inline void Op_PutRealResult(uint8_t*& sp, int rt, int lt, size_t bytes, double v) {
  uint8_t* top = sp + bytes;
  if (rt == kTypeVariable || lt == kTypeVariable) {
    top -= 16;
    Op_PutRealValue(Stack_Value(top), v);
  } else {
    top -= 8;
    Stack_PutReal(top, v);
  }
  sp = top;
}

// div, rem and mod of the common pairs, decided from the word: two 32-bit
// integer items (a non-zero divisor), and reals, 32-bit integer items and
// variables holding reals where at least one side is real (64-bit items too
// for div and mod, whose real paths read them as reals). Lays the result
// over the operands; false (nothing changed) for anything else.
inline bool Op_FastDivide(int op, uint32_t word, uint8_t*& sp, const uint8_t* frame) {
  if (sp + 16 > frame) return false;
  if (((word >> 16) & 0xFF) == 0x22) {
    const int32_t a = Stack_I32(sp + 8), b = Stack_I32(sp);
    if (b == 0) return false;
    Stack_PutI32(sp + 8, op == kDivideMod ? Op_Remainder32(a, b) : Op_Quotient32(a, b));
    sp += 8;
    return true;
  }
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  if (op == kDivideRem && (rt == kTypeInt64 || lt == kTypeInt64)) return false;
  const size_t rsize = static_cast<size_t>(VM_ItemSize(rt)), lsize = static_cast<size_t>(VM_ItemSize(lt));
  if (sp + rsize + lsize > frame) return false;
  double a, b, v;
  bool real = false;
  if (!Op_FastNumber(rt, sp, &b, &real) || !Op_FastNumber(lt, sp + rsize, &a, &real) || !real) return false;
  if (!Op_DivideReals(op, a, b, &v)) return false;
  Op_PutRealResult(sp, rt, lt, rsize + lsize, v);
  return true;
}

// and (0), or (1), xor (2) of the common pairs, decided from the word: two
// 32-bit integer items, and reals, 32-bit integer items and variables
// holding reals where at least one side is real (both truncated to 64-bit
// integers, a real result). false (nothing changed) for anything else.
inline bool Op_FastBitwise(int op, uint32_t word, uint8_t*& sp, const uint8_t* frame) {
  if (sp + 16 > frame) return false;
  auto apply = [op](auto a, auto b) { return op == 0 ? (a & b) : op == 1 ? (a | b) : (a ^ b); };
  if (((word >> 16) & 0xFF) == 0x22) {
    Stack_PutI32(sp + 8, apply(Stack_I32(sp + 8), Stack_I32(sp)));
    sp += 8;
    return true;
  }
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  if (rt == kTypeInt64 || lt == kTypeInt64) return false;
  const size_t rsize = static_cast<size_t>(VM_ItemSize(rt)), lsize = static_cast<size_t>(VM_ItemSize(lt));
  if (sp + rsize + lsize > frame) return false;
  double a, b;
  bool real = false;
  if (!Op_FastNumber(rt, sp, &b, &real) || !Op_FastNumber(lt, sp + rsize, &a, &real) || !real) return false;
  const double v = static_cast<double>(apply(Op_Trunc64(a), Op_Trunc64(b)));
  Op_PutRealResult(sp, rt, lt, rsize + lsize, v);
  return true;
}

// neg of a real item, a 32-bit integer item or a variable holding a real,
// in place; false for anything else.
inline bool Op_FastNeg(int type, uint8_t* sp, const uint8_t* frame) {
  switch (type) {
    case kTypeReal:
      if (sp + 8 > frame) return false;
      Stack_PutReal(sp, -Stack_Real(sp));
      return true;
    case kTypeInt32:
      if (sp + 8 > frame) return false;
      Stack_PutI32(sp, Op_Wrap32(-static_cast<int64_t>(Stack_I32(sp))));
      return true;
    case kTypeVariable: {
      if (sp + 16 > frame) return false;
      RValue* v = Stack_Value(sp);
      if (v->kind != VALUE_REAL) return false;
      v->real = -v->real;
      return true;
    }
    default:
      return false;
  }
}

// The shifts: a count of 64 or more (of its low 8 bits) leaves 0 or the
// sign; a right shift may clear the top bit after (shr's flag 0x8000).
inline int64_t Op_Shift64(bool left, bool clearTop, int64_t value, uint32_t count) {
  count &= 0xFF;
  int64_t v;
  if (left) {
    v = count >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(value) << count);
  } else {
    v = count >= 64 ? (value < 0 ? -1 : 0) : value >> count;
  }
  return clearTop ? (v & INT64_MAX) : v;
}
inline int32_t Op_Shift32(bool left, bool clearTop, int32_t value, uint32_t count) {
  count &= 31;
  const int32_t v = left ? static_cast<int32_t>(static_cast<uint32_t>(value) << count) : value >> count;
  return clearTop ? (v & INT32_MAX) : v;
}

// shl and shr of the common pairs: two 32-bit integer items, and a real or
// 32-bit integer value (an item, or a variable holding a real) shifted by a
// count of the other kinds, at least one of them real (a real result).
// false (nothing changed) for anything else.
inline bool Op_FastShift(bool left, uint32_t word, uint8_t*& sp, const uint8_t* frame) {
  if (sp + 16 > frame) return false;
  const bool clearTop = !left && (word & 0x8000u) != 0;
  if (((word >> 16) & 0xFF) == 0x22) {
    Stack_PutI32(sp + 8, Op_Shift32(left, clearTop, Stack_I32(sp + 8), static_cast<uint32_t>(Stack_I32(sp))));
    sp += 8;
    return true;
  }
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  if (rt == kTypeInt64 || lt == kTypeInt64) return false;
  const size_t rsize = static_cast<size_t>(VM_ItemSize(rt)), lsize = static_cast<size_t>(VM_ItemSize(lt));
  if (sp + rsize + lsize > frame) return false;
  double a, b;
  bool rightReal = false, leftReal = false;
  if (!Op_FastNumber(rt, sp, &b, &rightReal) || !Op_FastNumber(lt, sp + rsize, &a, &leftReal)) return false;
  if (!rightReal && !leftReal) return false;
  const uint32_t count = rightReal ? static_cast<uint32_t>(Op_Trunc64(b)) : static_cast<uint32_t>(Op_Trunc32(b));
  const double v = leftReal ? static_cast<double>(Op_Shift64(left, clearTop, Op_Trunc64(a), count))
                            : static_cast<double>(Op_Shift32(left, clearTop, static_cast<int32_t>(a), count));
  Op_PutRealResult(sp, rt, lt, rsize + lsize, v);
  return true;
}

// not of a real item, a 32-bit integer or bool item, or a variable holding
// a real, in place; false for anything else.
inline bool Op_FastNot(int type, uint8_t* sp, const uint8_t* frame) {
  switch (type) {
    case kTypeReal:
      if (sp + 8 > frame) return false;
      Stack_PutReal(sp, static_cast<double>(~Op_Trunc64(Stack_Real(sp))));
      return true;
    case kTypeInt32:
      if (sp + 8 > frame) return false;
      Stack_PutI32(sp, ~Stack_I32(sp));
      return true;
    case kTypeBool:
      if (sp + 8 > frame) return false;
      Stack_PutI32(sp, Stack_I32(sp) == 0 ? 1 : 0);
      return true;
    case kTypeVariable: {
      if (sp + 16 > frame) return false;
      RValue* v = Stack_Value(sp);
      if (v->kind != VALUE_REAL) return false;
      v->real = static_cast<double>(~Op_Trunc64(v->real));
      return true;
    }
    default:
      return false;
  }
}

inline double Op_AsReal(const OpValue& v) {
  switch (v.cls) {
    case kOpReal: return v.r;
    case kOpInt32: return v.i;
    case kOpInt64: return static_cast<double>(v.l);
    default: return 0.0;
  }
}
inline int64_t Op_AsInt64(const OpValue& v) { return v.cls == kOpInt32 ? v.i : v.l; }
inline bool Op_IsNumber(const OpValue& v) { return v.cls <= kOpInt64; }

// The arithmetic of the common pairs, decided from the word alone: two real
// items, two 32-bit integer items, and reals, integer items and variables
// holding reals where at least one side is real (a real result, a variable
// when either operand is one). Lays the result over the operands;
// false (nothing changed) for anything else, which the general path takes.
inline bool Op_FastArith(ArithOp op, uint32_t word, uint8_t*& sp, const uint8_t* frame) {
  if (sp + 16 > frame) return false;
  switch ((word >> 16) & 0xFF) {
    case 0x00:
      Stack_PutReal(sp + 8, Op_Apply(op, Stack_Real(sp + 8), Stack_Real(sp)));
      sp += 8;
      return true;
    case 0x22: {
      const int32_t a = Stack_I32(sp + 8), b = Stack_I32(sp);
      Stack_PutI32(sp + 8, op == kArithAdd ? Op_Add32(a, b) : op == kArithSub ? Op_Sub32(a, b) : Op_Mul32(a, b));
      sp += 8;
      return true;
    }
    default:
      break;
  }
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  const size_t rsize = static_cast<size_t>(VM_ItemSize(rt)), lsize = static_cast<size_t>(VM_ItemSize(lt));
  if (sp + rsize + lsize > frame) return false;
  double a, b;
  bool real = false;
  if (!Op_FastNumber(rt, sp, &b, &real) || !Op_FastNumber(lt, sp + rsize, &a, &real) || !real) return false;
  Op_PutRealResult(sp, rt, lt, rsize + lsize, Op_Apply(op, a, b));
  return true;
}

// The native relation code (1 to 6) that an object-mode relation answers
// on two numbers, exactly rather than within the epsilon (<, >, <=, >=, ==
// and ===, != and !==); 0 for the others.
inline int NativeRelationOf(int relation) {
  switch (relation) {
    case 7: return 1;
    case 8: return 6;
    case 9: return 2;
    case 10: return 5;
    case 12:
    case 14: return 3;
    case 13:
    case 15: return 4;
    default: return 0;
  }
}

// The exact answer of a native relation code on two numbers: false for
// every relation but != when either is NaN.
template <int kRelation>
inline bool Op_ExactAnswerFor(double a, double b) {
  if constexpr (kRelation == 1) return a < b;
  if constexpr (kRelation == 2) return a <= b;
  if constexpr (kRelation == 3) return a == b;
  if constexpr (kRelation == 4) return !(a == b);
  if constexpr (kRelation == 5) return a >= b;
  if constexpr (kRelation == 6) return a > b;
  return false;
}
inline bool Op_ExactAnswer(int relation, double a, double b) {
  switch (relation) {
    case 1: return Op_ExactAnswerFor<1>(a, b);
    case 2: return Op_ExactAnswerFor<2>(a, b);
    case 3: return Op_ExactAnswerFor<3>(a, b);
    case 4: return Op_ExactAnswerFor<4>(a, b);
    case 5: return Op_ExactAnswerFor<5>(a, b);
    case 6: return Op_ExactAnswerFor<6>(a, b);
    default: return false;
  }
}

// The object mode's add, sub or mul on two numbers (real, 32-bit and 64-bit
// integer items, variables holding reals): a real variable over the
// operands, as the object mode's rules make it. false (nothing changed) for
// anything else, and where the variable would not fit over the operands.
inline bool Op_FastObjectArith(ArithOp op, uint32_t word, uint8_t*& sp, const uint8_t* frame) {
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  const size_t rsize = static_cast<size_t>(VM_ItemSize(rt)), lsize = static_cast<size_t>(VM_ItemSize(lt));
  if (rsize + lsize < 16 || sp + rsize + lsize > frame) return false;
  double a, b;
  bool real = false;
  if (!Op_FastNumber(rt, sp, &b, &real) || !Op_FastNumber(lt, sp + rsize, &a, &real)) return false;
  sp += rsize + lsize - 16;
  Op_PutRealValue(reinterpret_cast<RValue*>(sp), Op_Apply(op, a, b));
  return true;
}

// The object mode's relation (7 to 10, 12 to 15) on two numbers read as
// Op_FastObjectArith reads them; false when the general path decides.
inline bool Op_FastObjectCompare(int relation, uint32_t word, const uint8_t* sp, const uint8_t* frame, bool* answer) {
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  const size_t rsize = static_cast<size_t>(VM_ItemSize(rt)), lsize = static_cast<size_t>(VM_ItemSize(lt));
  const int native = NativeRelationOf(relation);
  if (native == 0 || rsize == 0 || lsize == 0 || sp + rsize + lsize > frame) return false;
  double a, b;
  bool real = false;
  if (!Op_FastNumber(rt, sp, &b, &real) || !Op_FastNumber(lt, sp + rsize, &a, &real)) return false;
  *answer = Op_ExactAnswer(native, a, b);
  return true;
}

// The comparison of the common pairs: two 32-bit integer items, or reals,
// integer items and variables holding reals where at least one side is real,
// which hold nothing to release. false when the general path decides; the operands must be on the
// stack.
inline bool Op_FastCompare(int relation, uint32_t word, const uint8_t* sp, bool* answer) {
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  if (rt == kTypeInt32 && lt == kTypeInt32) {
    *answer = Op_Answer(relation, static_cast<double>(static_cast<int64_t>(Stack_I32(sp + 8)) - Stack_I32(sp)));
    return true;
  }
  double a, b;
  bool real = false;
  if (!Op_FastNumber(rt, sp, &b, &real) || !Op_FastNumber(lt, sp + VM_ItemSize(rt), &a, &real) || !real) return false;
  *answer = Op_Answer(relation, a - b);
  return true;
}
