// Addition, subtraction and multiplication; joining and repeating texts.
#include <cstring>

#include "core/memory_manager.h"
#include "core/vm_operands.h"

namespace {

const OpTexts kAddTexts = {
    "DoAdd",
    {nullptr, nullptr, "DoAdd :1: illegal pointer use", "DoAdd :1: undefined value", "DoAdd :1: illegal array use",
     "DoAdd :1: Malformed variable"},
    {nullptr, nullptr, "DoAdd :2: illegal pointer use", "DoAdd :2: undefined value", "DoAdd :2: illegal array use",
     "DoAdd :2: Malformed variable"},
    "DoAdd :: Execution Error"};

// Subtraction has no rule for strings, so the first two entries carry a message where addition and
// multiplication have null.
const OpTexts kSubTexts = {
    "DoSub",
    {"DoSub :: Execution Engine - Cannot operate on string type",
     "DoSub :: Execution Engine - Cannot operate on string type", "DoSub :1: illegal pointer use",
     "DoSub :1: undefined value", "DoSub :1: illegal array use", "DoSub :1: Malformed variable"},
    {"DoSub :: Execution Engine - Cannot operate on string type",
     "DoSub :: Execution Engine - Cannot operate on string type", "DoSub :2: illegal pointer use",
     "DoSub :2: undefined value", "DoSub :2: illegal array use", "DoSub :2: Malformed variable"},
    "DoSub:: Execution Error"};

const OpTexts kMulTexts = {
    "DoMul",
    {nullptr, nullptr, "illegal pointer use", "undefined value", "illegal array use", "Variable is malformed"},
    {nullptr, nullptr, "illegal pointer use", "undefined value", "Variable is malformed", "Variable is malformed"},
    "DoMul :: Execution Error"};

enum class Arith { kAdd, kSub, kMul };

// A new text record of the given size, filled by the caller.
RefString* NewText(size_t size) {
  auto* s = new RefString;
  RefString_InitEmpty(s, static_cast<uint32_t>(size));
  return s;
}

inline const char* TextOf(const RefString* s) { return s && s->text ? s->text : ""; }
// Tests the same conditions as TextOf, so a record without text counts as zero bytes and the
// copies never read past the "" that stands in for it.
inline size_t SizeOf(const RefString* s) { return s && s->text ? s->size : 0; }

// Builds a new record and leaves both operands unchanged: "ab" and "cde" give size 5, with the
// second text copied to offset 2.
RefString* Join(const RefString* a, const RefString* b) {
  const size_t na = SizeOf(a), nb = SizeOf(b);
  RefString* s = NewText(na + nb);
  std::memcpy(s->text, TextOf(a), na);
  std::memcpy(s->text + na, TextOf(b), nb);
  return s;
}

// A count of zero or less gives an empty text. "ab" three times is copied to offsets 0, 2 and 4.
RefString* Repeat(const RefString* text, int32_t n) {
  const size_t one = SizeOf(text);
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  RefString* s = NewText(one * count);
  for (size_t k = 0; k < count; ++k) std::memcpy(s->text + k * one, TextOf(text), one);
  return s;
}

// Picks the result type from the two operand classes: a real on either side makes it a real, two
// int32 stay int32, and any other mix is done in 64 bits. Both operands must already have passed
// Op_IsNumber. Int32 7 times real 0.5 is thus 3.5, while int32 3 plus int64 4 is an int64 7.
uint8_t* Numeric(Arith op, uint32_t word, uint8_t* sp, VMExec* ctx, const OpValue& l, const OpValue& r) {
  if (l.cls == kOpReal || r.cls == kOpReal) {
    const double a = Op_AsReal(l), b = Op_AsReal(r);
    const double v = op == Arith::kAdd ? a + b : op == Arith::kSub ? a - b : a * b;
    return Op_FinishReal(word, sp, ctx, v);
  }
  if (l.cls == kOpInt32 && r.cls == kOpInt32) {
    const int32_t v = op == Arith::kAdd   ? Op_Add32(l.i, r.i)
                      : op == Arith::kSub ? Op_Sub32(l.i, r.i)
                                          : Op_Mul32(l.i, r.i);
    return Op_FinishInt32(word, sp, ctx, v);
  }
  const int64_t a = Op_AsInt64(l), b = Op_AsInt64(r);
  const int64_t v = op == Arith::kAdd ? Op_Add64(a, b) : op == Arith::kSub ? Op_Sub64(a, b) : Op_Mul64(a, b);
  return Op_FinishInt64(word, sp, ctx, v);
}

inline double Apply(Arith op, double a, double b) { return op == Arith::kAdd ? a + b : op == Arith::kSub ? a - b : a * b; }

// The common plain pairs, decided from the word alone.
inline bool FastPlain(Arith op, uint32_t word, uint8_t*& sp) {
  switch ((word >> 16) & 0xFF) {
    case 0x00: {
      Stack_PutReal(sp + 8, Apply(op, Stack_Real(sp + 8), Stack_Real(sp)));
      sp += 8;
      return true;
    }
    case 0x22: {
      const int32_t a = Stack_I32(sp + 8), b = Stack_I32(sp);
      Stack_PutI32(sp + 8, op == Arith::kAdd ? Op_Add32(a, b) : op == Arith::kSub ? Op_Sub32(a, b) : Op_Mul32(a, b));
      sp += 8;
      return true;
    }
    default:
      return false;
  }
}

// Pairs of reals, 32-bit integer items and variables holding reals, where at
// least one side is real: the result is a real, a variable when either
// operand is one. Anything else takes the general path.
inline bool FastReals(Arith op, uint32_t word, uint8_t*& sp, const uint8_t* frame) {
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  const size_t rsize = static_cast<size_t>(VM_ItemSize(rt)), lsize = static_cast<size_t>(VM_ItemSize(lt));
  // Both items must lie below the frame record. Two int32 are refused because their result has to
  // stay an integer.
  if (sp + rsize + lsize > frame || (rt == kTypeInt32 && lt == kTypeInt32)) return false;
  double a, b;
  if (!Op_FastReal(rt, sp, &b) || !Op_FastReal(lt, sp + rsize, &a)) return false;
  sp += rsize + lsize;
  if (rt == kTypeVariable || lt == kTypeVariable) {
    // Both operands are already popped, so this makes room for the result alone. With a real on
    // top of a variable, sp goes up 24 and back down 16, a net move of 8.
    sp -= 16;
    Op_PutRealValue(Stack_Value(sp), Apply(op, a, b));
  } else {
    sp -= 8;
    Stack_PutReal(sp, Apply(op, a, b));
  }
  return true;
}

// Tries the cheapest path first: the plain pairs, then reals in variables, then the general
// decoding through Op_ReadPair. Only the general path knows strings and reports errors; on failure
// it drops the operands through Op_Drop.
uint8_t* Arithmetic(Arith op, const OpTexts& texts, uint32_t word, uint8_t* sp, VMExec* ctx) {
  // The size test comes first because FastPlain reads 16 bytes without looking at the frame.
  if (sp + 16 <= ctx->frame && (FastPlain(op, word, sp) || FastReals(op, word, sp, ctx->frame))) return sp;
  OpValue l, r;
  if (!Op_ReadPair(word, sp, texts, ctx, &l, &r)) return Op_Drop(word, sp, ctx);
  if (Op_IsNumber(l) && Op_IsNumber(r)) return Numeric(op, word, sp, ctx, l, r);
  if (op == Arith::kAdd && l.cls == kOpString && r.cls == kOpString) {
    return Op_Finish(word, sp, ctx, kOpString, 0.0, 0, 0, Join(l.s, r.s), false);
  }
  // Only a count on the left repeats a text: 3 * "ab" gives "ababab", but "ab" * 3 falls through
  // to the error below. An int64 count is not accepted either.
  if (op == Arith::kMul && r.cls == kOpString && (l.cls == kOpReal || l.cls == kOpInt32)) {
    const int32_t n = l.cls == kOpReal ? Op_Trunc32(l.r) : l.i;
    return Op_Finish(word, sp, ctx, kOpString, 0.0, 0, 0, Repeat(r.s, n), false);
  }
  VM_Fail(ctx, "%s", texts.noRule);
  return Op_Drop(word, sp, ctx);
}

}  // namespace

QZ_VM_HANDLER(DoAdd) {
  (void)operand;
  // Addition refuses two modes, subtraction and multiplication only mode 1. The operands stay on
  // the stack when a mode is refused.
  const int mode = VM_Mode(word);
  if (mode == 1 || mode == 2) {
    VM_ObjectModeUnavailable(ctx, "DoAdd");
    return sp;
  }
  return Arithmetic(Arith::kAdd, kAddTexts, word, sp, ctx);
}

QZ_VM_HANDLER(DoSub) {
  (void)operand;
  if (VM_Mode(word) == 1) {
    VM_ObjectModeUnavailable(ctx, "DoSub");
    return sp;
  }
  return Arithmetic(Arith::kSub, kSubTexts, word, sp, ctx);
}

QZ_VM_HANDLER(DoMul) {
  (void)operand;
  if (VM_Mode(word) == 1) {
    VM_ObjectModeUnavailable(ctx, "DoMul");
    return sp;
  }
  return Arithmetic(Arith::kMul, kMulTexts, word, sp, ctx);
}
