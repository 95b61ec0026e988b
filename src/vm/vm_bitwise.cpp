// Bitwise and logical and, or, xor; shifts; negation and not.
#include "vm/vm_operands.h"

namespace {

// Runs the bitwise, logical, shift, negation and not instructions on the value stack. The binary
// handlers pass their operation and error texts to Bitwise or Shift, which send any nonzero mode
// to the object routines, read both operands, choose the result's type from the operand classes
// and finish with one value in place of two. Negation and not work on a single item where it lies,
// so they return the same stack position on success. An operand that can't be read is released and
// removed, and a pair without a rule raises an error first.
#define QZ_SIDE(op, side, item)                                                                          \
  {item, op " :" side ": Execution Engine - Cannot operate on string type", op " :" side ": illegal pointer use", \
   op " :" side ": undefined value", op " :" side ": illegal array use", op " :" side ": Malformed variable"}

// The macro joins adjacent string literals, so op and side must be literals: "DoAnd" and "1" give
// "DoAnd :1: illegal pointer use". The item argument fills the first entry, whose wording differs
// between operations.
const OpTexts kAndTexts = {"DoAnd", QZ_SIDE("DoAnd", "1", "DoAnd :: Execution Engine - Cannot operate on string type"),
                           QZ_SIDE("DoAnd", "2", "DoAnd :: Execution Engine - Cannot operate on string type"),
                           "DoAnd :: Execution Error"};
const OpTexts kOrTexts = {"DoOr", QZ_SIDE("DoOr", "1", "DoOr :: Execution Engine - Cannot operate on string type"),
                          QZ_SIDE("DoOr", "2", "DoOr :2: Execution Engine - Cannot operate on string type"),
                          "DoOr :: Execution Error"};
const OpTexts kXorTexts = {"DoXor", QZ_SIDE("DoXor", "1", "DoXor :1: Execution Engine - Cannot operate on string type"),
                           QZ_SIDE("DoXor", "2", "DoXor :2: Execution Engine - Cannot operate on string type"),
                           "DoXor :: Execution Error"};
// The left side is written out because its texts carry no side number, which the macro would
// insert.
const OpTexts kShlTexts = {"DoShl",
                           {"DoShl :: Execution Engine - Cannot operate on string type",
                            "DoShl :: Execution Engine - Cannot operate on string type", "DoShl :: illegal pointer use",
                            "DoShl :: undefined value", "DoShl :: illegal array use", "DoShl :: Malformed variable"},
                           QZ_SIDE("DoShl", "2", "DoShl :2: Execution Engine - Cannot operate on string type"),
                           "DoShl :: Execution Error"};
const OpTexts kShrTexts = {"DoShr", QZ_SIDE("DoShr", "1", "DoShr :1: Execution Engine - Cannot operate on string type"),
                           QZ_SIDE("DoShr", "2", "DoShr :2: Execution Engine - Cannot operate on string type"),
                           "DoShr :: Execution Error"};
const OpSideTexts kNegTexts = QZ_SIDE("DoNeg", "1", "DoNeg :: Execution Engine - Cannot operate on string type");
const OpSideTexts kNotTexts = {"DoNot :: Execution Engine - Cannot operate on string type",
                               "DoNot :: Execution Engine - Cannot operate on string type",
                               "DoNot :: Malformed variable",
                               "DoNot :: Malformed variable",
                               "DoNot :: illegal array use",
                               "DoNot :: Malformed variable"};
#undef QZ_SIDE

enum class Bits { kAnd, kOr, kXor };

template <typename T>
T Apply(Bits op, T a, T b) {
  return op == Bits::kAnd ? (a & b) : op == Bits::kOr ? (a | b) : (a ^ b);
}

// Two int32 values give an int32, an int32 with an int64 gives an int64, and a real on either side
// gives a real.
uint8_t* Bitwise(Bits op, const OpTexts& texts, uint32_t word, uint8_t* sp, VMExec* ctx) {
  if (VM_Mode(word) != 0) {
    return VM_ObjectBitwise(op == Bits::kAnd ? kObjectAnd : op == Bits::kOr ? kObjectOr : kObjectXor, word, sp, ctx);
  }
  OpValue l, r;
  if (!Op_ReadPair(word, sp, texts, ctx, &l, &r)) return Op_Drop(word, sp, ctx);
  const bool ln = Op_IsNumber(l), rn = Op_IsNumber(r);
  if (ln && rn) {
    if (l.cls == kOpReal || r.cls == kOpReal) {
      // Reals have no bits to combine, so they go through int64 and back: 6.0 and 3 give 2.0.
      // Results beyond 2^53 in magnitude may be rounded on the way back to double.
      const int64_t a = l.cls == kOpReal ? Op_Trunc64(l.r) : Op_AsInt64(l);
      const int64_t b = r.cls == kOpReal ? Op_Trunc64(r.r) : Op_AsInt64(r);
      return Op_FinishReal(word, sp, ctx, static_cast<double>(Apply(op, a, b)));
    }
    if (l.cls == kOpInt32 && r.cls == kOpInt32) return Op_FinishInt32(word, sp, ctx, Apply(op, l.i, r.i));
    return Op_FinishInt64(word, sp, ctx, Apply(op, Op_AsInt64(l), Op_AsInt64(r)));
  }
  if (l.cls == kOpBool && r.cls == kOpBool) {
    const bool a = l.i != 0, b = r.i != 0;
    // And and or count only the exact value 1 as true, while xor compares zero with nonzero.
    const bool v = op == Bits::kAnd ? (l.i == 1 && r.i == 1) : op == Bits::kOr ? (l.i == 1 || r.i == 1) : (a != b);
    return Op_Finish(word, sp, ctx, kOpBool, 0.0, 0, 0, nullptr, v);
  }
  // Here the bool counts as the number 0 or 1 and the result is a real: true or 4.0 gives 5.0,
  // true and 4.0 gives 0.0. Xor has no such rule and goes on to the error.
  if (op != Bits::kXor && ((l.cls == kOpBool && r.cls == kOpReal) || (l.cls == kOpReal && r.cls == kOpBool))) {
    const int64_t a = l.cls == kOpBool ? (l.i != 0 ? 1 : 0) : Op_Trunc64(l.r);
    const int64_t b = r.cls == kOpBool ? (r.i != 0 ? 1 : 0) : Op_Trunc64(r.r);
    return Op_FinishReal(word, sp, ctx, static_cast<double>(Apply(op, a, b)));
  }
  VM_Fail(ctx, "%s", texts.noRule);
  return Op_Drop(word, sp, ctx);
}

int64_t Shift64(bool left, bool clearTop, int64_t value, uint32_t count) {
  return Op_Shift64(left, clearTop, value, count);
}

int32_t Shift32(bool left, bool clearTop, int32_t value, uint32_t count) {
  return Op_Shift32(left, clearTop, value, count);
}

// Keeps the low 32 bits of the count, so an int64 count of 4294967297 becomes 1 and -1 becomes
// 4294967295. A real goes through int64 first, because converting a negative double directly to an
// unsigned type is undefined. The default case reads the int64 field, so the caller must have
// ruled out operands that aren't numbers.
uint32_t CountOf(const OpValue& r) {
  switch (r.cls) {
    case kOpReal: return static_cast<uint32_t>(Op_Trunc64(r.r));
    case kOpInt32: return static_cast<uint32_t>(r.i);
    default: return static_cast<uint32_t>(r.l);
  }
}

uint8_t* Shift(bool left, const OpTexts& texts, uint32_t word, uint8_t* sp, VMExec* ctx) {
  if (VM_Mode(word) != 0) return VM_ObjectBitwise(left ? kObjectShl : kObjectShr, word, sp, ctx);
  // Bit 0x8000 of the instruction word matters for right shifts only; a left shift ignores it.
  const bool clearTop = !left && (word & 0x8000u) != 0;
  OpValue l, r;
  if (!Op_ReadPair(word, sp, texts, ctx, &l, &r)) return Op_Drop(word, sp, ctx);
  if (!Op_IsNumber(l) || !Op_IsNumber(r)) {
    VM_Fail(ctx, "%s", texts.noRule);
    return Op_Drop(word, sp, ctx);
  }
  const uint32_t count = CountOf(r);
  // A real value is shifted as an int64 and turned back, whatever the class of the count: 5.0
  // shifted left by 1 gives 10.0.
  if (l.cls == kOpReal) {
    return Op_FinishReal(word, sp, ctx, static_cast<double>(Shift64(left, clearTop, Op_Trunc64(l.r), count)));
  }
  if (l.cls == kOpInt64) {
    const int64_t v = Shift64(left, clearTop, l.l, count);
    if (r.cls == kOpReal) return Op_FinishReal(word, sp, ctx, static_cast<double>(v));
    return Op_FinishInt64(word, sp, ctx, v);
  }
  // An int32 value.
  if (r.cls == kOpReal) return Op_FinishReal(word, sp, ctx, Shift32(left, clearTop, l.i, count));
  if (r.cls == kOpInt32) return Op_FinishInt32(word, sp, ctx, Shift32(left, clearTop, l.i, count));
  // An int64 count widens the int32 value before the shift, so bits can move past bit 31; with an
  // int32 or real count the shift is done in 32 bits.
  return Op_FinishInt64(word, sp, ctx, Shift64(left, clearTop, l.i, count));
}

}  // namespace

QZ_VM_HANDLER(DoAnd) {
  (void)operand;
  return Bitwise(Bits::kAnd, kAndTexts, word, sp, ctx);
}

QZ_VM_HANDLER(DoOr) {
  (void)operand;
  return Bitwise(Bits::kOr, kOrTexts, word, sp, ctx);
}

QZ_VM_HANDLER(DoXor) {
  (void)operand;
  return Bitwise(Bits::kXor, kXorTexts, word, sp, ctx);
}

QZ_VM_HANDLER(DoShl) {
  (void)operand;
  return Shift(true, kShlTexts, word, sp, ctx);
}

QZ_VM_HANDLER(DoShr) {
  (void)operand;
  return Shift(false, kShrTexts, word, sp, ctx);
}

// The unary ones rewrite their operand in place, keeping its type.
QZ_VM_HANDLER(DoNeg) {
  (void)operand;
  const int mode = VM_Mode(word);
  if (mode == 1 || mode == 2) return VM_ObjectUnary(false, mode, word, sp, ctx);
  const int type = VM_Type1(word);
  const size_t size = static_cast<size_t>(VM_ItemSize(type));
  // A type without a stack size leaves the stack untouched. The next check must precede Op_Read,
  // which would otherwise read an item that may not be there.
  if (size == 0) return sp;
  if (!VM_StackHolds(ctx, sp, size, "DoNeg")) return sp;
  OpValue v;
  if (!Op_Read(type, sp, kNegTexts, ctx, &v)) {
    // The item is released before it is popped, as nothing points to it afterwards. Adding its
    // size to sp removes it, since the stack grows downwards.
    Stack_ReleaseItem(type, sp);
    return sp + size;
  }
  // A variable item is a whole RValue, so only its payload field is replaced; a plain item is
  // overwritten directly at sp.
  RValue* var = type == kTypeVariable ? Stack_Value(sp) : nullptr;
  switch (v.cls) {
    case kOpReal:
      if (var) var->real = -v.r; else Stack_PutReal(sp, -v.r);
      break;
    case kOpFloat:
      Stack_PutFloat(sp, -v.f);
      break;
    case kOpInt32:
    case kOpBool:
      // Widened first because negating -2147483648 overflows an int32; Op_Wrap32 then brings the
      // result back to 32 bits.
      if (var) var->v32 = Op_Wrap32(-static_cast<int64_t>(v.i)); else Stack_PutI32(sp, Op_Wrap32(-static_cast<int64_t>(v.i)));
      break;
    case kOpInt64:
      // No wider type is at hand for an int64, so the negation is done as 0 minus the value
      // through Op_Sub64.
      if (var) var->v64 = Op_Sub64(0, v.l); else Stack_PutI64(sp, Op_Sub64(0, v.l));
      break;
    default:
      break;
  }
  return sp;
}

QZ_VM_HANDLER(DoNot) {
  (void)operand;
  const int mode = VM_Mode(word);
  if (mode == 1 || mode == 2) return VM_ObjectUnary(true, mode, word, sp, ctx);
  const int type = VM_Type1(word);
  const size_t size = static_cast<size_t>(VM_ItemSize(type));
  if (size == 0) return sp;
  if (!VM_StackHolds(ctx, sp, size, "DoNot")) return sp;
  OpValue v;
  if (!Op_Read(type, sp, kNotTexts, ctx, &v)) {
    Stack_ReleaseItem(type, sp);
    return sp + size;
  }
  RValue* var = type == kTypeVariable ? Stack_Value(sp) : nullptr;
  switch (v.cls) {
    case kOpReal: {
      // The complement is taken on the int64 form and stored as a real again: 5.0 becomes -6.0.
      const double n = static_cast<double>(~Op_Trunc64(v.r));
      if (var) var->real = n; else Stack_PutReal(sp, n);
      break;
    }
    case kOpFloat:
      Stack_PutFloat(sp, static_cast<float>(~Op_Trunc32(v.f)));
      break;
    case kOpInt32:
      if (var) var->v32 = ~v.i; else Stack_PutI32(sp, ~v.i);
      break;
    case kOpInt64:
      if (var) var->v64 = ~v.l; else Stack_PutI64(sp, ~v.l);
      break;
    case kOpBool:
      Stack_PutI32(sp, v.i == 0 ? 1 : 0);
      break;
    default:
      break;
  }
  return sp;
}
