// Division (in reals when a real takes part), truncating integer division
// ("rem", even of reals) and the remainder ("mod").
#include <cmath>

#include "vm/vm_operands.h"

namespace {

// The name is joined to each message by adjacent literal concatenation, so the argument must be a
// string literal. The two groups are not mirror images: the second string entry reads ":1:" in the
// first group but "::" in the second.
#define QZ_DIVIDE_TEXTS(op)                                                                                     \
  {op,                                                                                                          \
   {op " :: Execution Engine - Cannot operate on string type", op " :1: Execution Engine - Cannot operate on string type", \
    op " :1: illegal pointer use", op " :1: undefined value", op " :1: illegal array use", op " :1: Malformed variable"},  \
   {op " :: Execution Engine - Cannot operate on string type", op " :: Execution Engine - Cannot operate on string type",  \
    op " :2: illegal pointer use", op " :2: undefined value", op " :2: illegal array use", op " :2: Malformed variable"},  \
   op " :: Execution Error"}

const OpTexts kDivTexts = QZ_DIVIDE_TEXTS("DoDiv");
const OpTexts kRemTexts = QZ_DIVIDE_TEXTS("DoRem");
const OpTexts kModTexts = QZ_DIVIDE_TEXTS("DoMod");
#undef QZ_DIVIDE_TEXTS

enum class Divide { kDiv, kRem, kMod };

// The integer quotient and remainder that never trap (vm_operands.h).
inline int64_t Quotient64(int64_t a, int64_t b) { return Op_Quotient64(a, b); }
inline int64_t Remainder64(int64_t a, int64_t b) { return Op_Remainder64(a, b); }
inline int32_t Quotient32(int32_t a, int32_t b) { return Op_Quotient32(a, b); }
inline int32_t Remainder32(int32_t a, int32_t b) { return Op_Remainder32(a, b); }

// Returns the stack pointer left after the drop, so a caller can hand the result straight back as
// its own.
uint8_t* DivideByZero(VMExec* ctx, Divide op, uint32_t word, uint8_t* sp) {
  VM_Fail(ctx, "%s", op == Divide::kDiv ? "DoDiv :: Divide by zero" : op == Divide::kRem ? "DoRem :: Divide by zero"
                                                                                          : "DoMod :: Divide by zero");
  // The operands go with the run, as every operator's do when it fails.
  return Op_Drop(word, sp, ctx);
}

// Shared by the three handlers: a real on either side selects real arithmetic, two 32-bit integers
// stay 32-bit, and the other numeric pairs are widened to 64 bits. Each path ends in a finish or a
// drop, so the operands are consumed exactly once.
uint8_t* Compute(Divide op, const OpTexts& texts, uint32_t word, uint8_t* sp, VMExec* ctx) {
  OpValue l, r;
  if (!Op_ReadPair(word, sp, texts, ctx, &l, &r)) return Op_Drop(word, sp, ctx);
  if (!Op_IsNumber(l) || !Op_IsNumber(r)) {
    VM_Fail(ctx, "%s", texts.noRule);
    return Op_Drop(word, sp, ctx);
  }
  const bool real = l.cls == kOpReal || r.cls == kOpReal;
  if (real) {
    const double a = Op_AsReal(l), b = Op_AsReal(r);
    switch (op) {
      case Divide::kDiv:
        // No zero test here, unlike the integer paths: 1.0 / 0 gives infinity rather than the
        // divide by zero error.
        return Op_FinishReal(word, sp, ctx, a / b);
      case Divide::kRem: {
        // The quotient of the truncated integers, as a real.
        if (r.cls == kOpReal ? std::fabs(b) < 1.0 : Op_AsInt64(r) == 0) return DivideByZero(ctx, op, word, sp);
        if (l.cls == kOpInt32) {
          // The left side is widened first, so -2147483648 rem -1.0 gives 2147483648.0 instead of
          // overflowing 32 bits.
          const int64_t q = static_cast<int64_t>(l.i) / Op_Trunc32(b);
          return Op_FinishReal(word, sp, ctx, static_cast<double>(q));
        }
        // Both sides are truncated before dividing: 7.9 rem 2.5 becomes 7 / 2 and yields 3.0, not
        // 3.16.
        const int64_t x = l.cls == kOpReal ? Op_Trunc64(a) : l.l;
        const int64_t y = r.cls == kOpReal ? Op_Trunc64(b) : Op_AsInt64(r);
        return Op_FinishReal(word, sp, ctx, static_cast<double>(Quotient64(x, y)));
      }
      case Divide::kMod:
        // A real divisor counts as zero below 1e-10 in magnitude, an integer one only when exactly
        // 0. The result takes the dividend's sign: -7.5 mod 2 is -1.5.
        if (r.cls == kOpReal ? std::fabs(b) < 1e-10 : Op_AsInt64(r) == 0) return DivideByZero(ctx, op, word, sp);
        return Op_FinishReal(word, sp, ctx, std::fmod(a, b));
    }
  }
  if (l.cls == kOpInt32 && r.cls == kOpInt32) {
    if (r.i == 0) return DivideByZero(ctx, op, word, sp);
    // Div and rem agree on integers: 7 by 2 gives 3 for both, and mod gives 1.
    return Op_FinishInt32(word, sp, ctx, op == Divide::kMod ? Remainder32(l.i, r.i) : Quotient32(l.i, r.i));
  }
  const int64_t a = Op_AsInt64(l), b = Op_AsInt64(r);
  if (b == 0) return DivideByZero(ctx, op, word, sp);
  return Op_FinishInt64(word, sp, ctx, op == Divide::kMod ? Remainder64(a, b) : Quotient64(a, b));
}

}  // namespace

QZ_VM_HANDLER(DoDiv) {
  (void)operand;
  // Tested before any operand is read, because mode 1 leaves both operands to the object
  // arithmetic.
  if (VM_Mode(word) == 1) return VM_ObjectArith(kObjectDiv, word, sp, ctx);
  return Compute(Divide::kDiv, kDivTexts, word, sp, ctx);
}

QZ_VM_HANDLER(DoRem) {
  (void)operand;
  // Rem has no mode 1 form here, so the mode is not tested.
  return Compute(Divide::kRem, kRemTexts, word, sp, ctx);
}

QZ_VM_HANDLER(DoMod) {
  (void)operand;
  if (VM_Mode(word) == 1) return VM_ObjectArith(kObjectMod, word, sp, ctx);
  return Compute(Divide::kMod, kModTexts, word, sp, ctx);
}
