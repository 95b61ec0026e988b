// Addition, subtraction and multiplication; joining and repeating texts.
#include <cstring>

#include "core/memory_manager.h"
#include "vm/vm_operands.h"

namespace {

// Runs the add, subtract and multiply instructions on the two operands at the top of the value
// stack. Each handler sends the object modes of the instruction word to VM_ObjectArith and the
// rest to Arithmetic, which tries a fast route, then reads both operands and picks a rule by their
// classes. Numbers go to Numeric, two strings are joined, and a count times a string repeats it.
// The handlers return the new stack position; a pair without a rule raises the operation's own
// error text and is dropped.
const OpTexts kAddTexts = {
    "DoAdd",
    {nullptr, nullptr, "DoAdd :1: illegal pointer use", "DoAdd :1: undefined value", "DoAdd :1: illegal array use",
     "DoAdd :1: Malformed variable"},
    {nullptr, nullptr, "DoAdd :2: illegal pointer use", "DoAdd :2: undefined value", "DoAdd :2: illegal array use",
     "DoAdd :2: Malformed variable"},
    "DoAdd :: Execution Error"};

// Subtraction has no rule for strings, so the first two entries of each side hold a refusal; add
// and multiply have null there because their strings go on to be joined or repeated.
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

// A new text record of the given size, filled by the caller.
RefString* NewText(size_t size) {
  // Both callers fill exactly size bytes and write no terminating zero themselves.
  return RefString_NewSized(size);
}

// Gives an empty text instead of null, because memcpy needs a valid pointer even when it copies 0
// bytes. SizeOf must treat the same cases as empty.
inline const char* TextOf(const RefString* s) { return s && s->text ? s->text : ""; }
inline size_t SizeOf(const RefString* s) { return s && s->text ? s->size : 0; }
// Whether every byte of the text is known to be an ASCII character (none of
// them 0); true for no text.
inline bool MeasuredAscii(const RefString* s) {
  // The sign test comes first: a negative count cast to unsigned would turn into a huge number. A
  // record with chars 3, size 3 and ascii set passes.
  return !s || !s->text || (s->chars >= 0 && s->ascii && static_cast<uint32_t>(s->chars) == s->size);
}


RefString* Repeat(const RefString* text, int32_t n) {
  const size_t one = SizeOf(text);
  // Zero and negative counts give an empty text; casting -1 straight to size_t would ask for an
  // enormous one.
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  RefString* s = NewText(one * count);
  for (size_t k = 0; k < count; ++k) std::memcpy(s->text + k * one, TextOf(text), one);
  return s;
}

// The wider class decides the result: int32 3 times real 0.5 gives real 1.5, int32 7 plus int64 1
// gives int64 8, and only two int32 values stay int32.
uint8_t* Numeric(ArithOp op, uint32_t word, uint8_t* sp, VMExec* ctx, const OpValue& l, const OpValue& r) {
  if (l.cls == kOpReal || r.cls == kOpReal) {
    const double a = Op_AsReal(l), b = Op_AsReal(r);
    return Op_FinishReal(word, sp, ctx, Op_Apply(op, a, b));
  }
  if (l.cls == kOpInt32 && r.cls == kOpInt32) {
    const int32_t v = op == kArithAdd   ? Op_Add32(l.i, r.i)
                      : op == kArithSub ? Op_Sub32(l.i, r.i)
                                          : Op_Mul32(l.i, r.i);
    return Op_FinishInt32(word, sp, ctx, v);
  }
  const int64_t a = Op_AsInt64(l), b = Op_AsInt64(r);
  const int64_t v = op == kArithAdd ? Op_Add64(a, b) : op == kArithSub ? Op_Sub64(a, b) : Op_Mul64(a, b);
  return Op_FinishInt64(word, sp, ctx, v);
}

uint8_t* Arithmetic(ArithOp op, const OpTexts& texts, uint32_t word, uint8_t* sp, VMExec* ctx) {
  if (Op_FastArith(op, word, sp, ctx->frame)) return sp;
  OpValue l, r;
  if (!Op_ReadPair(word, sp, texts, ctx, &l, &r)) return Op_Drop(word, sp, ctx);
  if (Op_IsNumber(l) && Op_IsNumber(r)) return Numeric(op, word, sp, ctx, l, r);
  if (op == kArithAdd && l.cls == kOpString && r.cls == kOpString) {
    // The join runs before Op_Finish is entered, so both texts are read while the operands are
    // still on the stack.
    return Op_Finish(word, sp, ctx, kOpString, 0.0, 0, 0, Op_JoinText(l.s, r.s), false);
  }
  // The count must be the left operand: 3 * "ab" gives "ababab", while "ab" * 3 or an int64 count
  // ends in the noRule error.
  if (op == kArithMul && r.cls == kOpString && (l.cls == kOpReal || l.cls == kOpInt32)) {
    const int32_t n = l.cls == kOpReal ? Op_Trunc32(l.r) : l.i;
    return Op_Finish(word, sp, ctx, kOpString, 0.0, 0, 0, Repeat(r.s, n), false);
  }
  VM_Fail(ctx, "%s", texts.noRule);
  return Op_Drop(word, sp, ctx);
}

}  // namespace

RefString* Op_JoinText(const RefString* a, const RefString* b) {
  const size_t na = SizeOf(a), nb = SizeOf(b);
  RefString* s = NewText(na + nb);
  std::memcpy(s->text, TextOf(a), na);
  std::memcpy(s->text + na, TextOf(b), nb);
  // Two texts measured as ASCII throughout (no zero byte inside) make one.
  if (MeasuredAscii(a) && MeasuredAscii(b)) {
    // The character count is known without scanning the new text: 3 and 2 ASCII characters give 5.
    // Otherwise the fields stay as NewText left them.
    s->chars = static_cast<int32_t>(na + nb);
    s->oneByte = true;
    s->ascii = true;
  }
  return s;
}

QZ_VM_HANDLER(DoAdd) {
  (void)operand;
  const int mode = VM_Mode(word);
  // Mode 2 exists for add alone here; subtraction and multiplication test only for mode 1.
  if (mode == 1 || mode == 2) return VM_ObjectArith(mode == 1 ? kObjectAdd : kObjectAddNumbers, word, sp, ctx);
  return Arithmetic(kArithAdd, kAddTexts, word, sp, ctx);
}

QZ_VM_HANDLER(DoSub) {
  (void)operand;
  if (VM_Mode(word) == 1) return VM_ObjectArith(kObjectSub, word, sp, ctx);
  return Arithmetic(kArithSub, kSubTexts, word, sp, ctx);
}

QZ_VM_HANDLER(DoMul) {
  (void)operand;
  if (VM_Mode(word) == 1) return VM_ObjectArith(kObjectMul, word, sp, ctx);
  return Arithmetic(kArithMul, kMulTexts, word, sp, ctx);
}
