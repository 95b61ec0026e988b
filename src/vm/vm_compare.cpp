// The comparison instruction: numbers within the compare epsilon, texts byte
// by byte, arrays, pointers and objects by identity; the answer is a bool item.
#include <cmath>

#include "core/watch_guard.h"
#include "vm/vm_operands.h"

namespace {

// The numbers come straight from the instruction's mode field, which DoSet passes on unmapped, so
// they are part of the bytecode format and cannot be reordered.
enum Relation { kLess = 1, kLessEqual = 2, kEqual = 3, kNotEqual = 4, kGreaterEqual = 5, kGreater = 6 };

// Reads an operand as its comparison class.
bool ReadCompared(int type, uint8_t* p, const char* malformed, VMExec* ctx, OpValue* out) {
  if (type != kTypeVariable) {
    static const OpSideTexts kItems = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return Op_Read(type, p, kItems, ctx, out);
  }
  const RValue* v = Stack_Value(p);
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // A bool held in a variable becomes a real here, so it meets numbers in Compare's first
      // branch. kOpBool can therefore come only from an item read by Op_Read.
      out->cls = kOpReal;
      out->r = v->real;
      return true;
    case VALUE_STRING:
      out->cls = kOpString;
      out->s = v->str;
      return true;
    case VALUE_INT32:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
      out->cls = kOpInt32;
      out->i = static_cast<int32_t>(static_cast<uint32_t>(v->v64));
      return true;
    case VALUE_INT64:
      out->cls = kOpInt64;
      out->l = v->v64;
      return true;
    case VALUE_UNDEFINED:
      out->cls = kOpUndefined;
      out->i = static_cast<int32_t>(static_cast<uint32_t>(v->v64));
      return true;
    default:
      // The output stays unfilled on this path, so a caller must not go on to Compare after false.
      VM_Fail(ctx, "%s", malformed);
      return false;
  }
}

int CompareTexts(const RefString* a, const RefString* b) {
  // A watch pays for the shorter text, since the scan cannot run past its end.
  if (a && b) WatchGuard_ChargeText(a->size < b->size ? a->size : b->size);
  const auto* x = reinterpret_cast<const unsigned char*>(a && a->text ? a->text : "");
  const auto* y = reinterpret_cast<const unsigned char*>(b && b->text ? b->text : "");
  // Bytes compare unsigned, and the terminator sorts below every other byte: "ab" against "abc"
  // stops at 0 against 'c' and gives -1. A null string reads as empty.
  while (*x && *x == *y) {
    ++x;
    ++y;
  }
  return *x < *y ? -1 : *x > *y ? 1 : 0;
}

inline bool Is32(const OpValue& v) { return v.cls == kOpInt32 || v.cls == kOpBool; }

// The answer of a native relation; false for pairs that cannot be compared,
// except that != answers true for them.
bool Compare(int relation, const OpValue& l, const OpValue& r) {
  const bool ln = Op_IsNumber(l), rn = Op_IsNumber(r);
  if ((ln && rn) || (Is32(l) && Is32(r))) {
    if (l.cls == kOpReal || r.cls == kOpReal) return Op_Answer(relation, Op_AsReal(l) - Op_AsReal(r));
    if (l.cls == kOpInt64 || r.cls == kOpInt64) {
      // Exact even where the 64-bit difference would overflow.
      const __int128 d = static_cast<__int128>(Op_AsInt64(l)) - Op_AsInt64(r);
      return Op_Answer(relation, static_cast<double>(d));
    }
    // Widened first, because INT32_MIN - 1 does not fit in 32 bits.
    return Op_Answer(relation, static_cast<double>(static_cast<int64_t>(l.i) - r.i));
  }
  if ((l.cls == kOpReal && r.cls == kOpBool) || (l.cls == kOpBool && r.cls == kOpReal)) {
    const double a = l.cls == kOpBool ? l.i : l.r;
    const double b = r.cls == kOpBool ? r.i : r.r;
    return Op_Answer(relation, Op_Trunc32(a - b));
  }
  if ((l.cls == kOpString && r.cls == kOpBool) || (l.cls == kOpBool && r.cls == kOpString)) {
    // A string counts as 1 when it has a string object, whatever its text says, so "false" equals
    // true.
    const int32_t a = l.cls == kOpString ? (l.s ? 1 : 0) : l.i;
    const int32_t b = r.cls == kOpString ? (r.s ? 1 : 0) : r.i;
    return Op_Answer(relation, static_cast<double>(static_cast<int64_t>(a) - b));
  }
  if (l.cls == kOpUndefined && r.cls == kOpUndefined) {
    return Op_Answer(relation, static_cast<double>(static_cast<int64_t>(l.i) - r.i));
  }
  if (l.cls == kOpString && r.cls == kOpString) {
    // Texts are judged by the sign of the result and do not go through Op_Answer.
    const int c = CompareTexts(l.s, r.s);
    switch (relation) {
      case kLess: return c < 0;
      case kLessEqual: return c <= 0;
      case kEqual: return c == 0;
      case kNotEqual: return c != 0;
      case kGreaterEqual: return c >= 0;
      case kGreater: return c > 0;
      default: return false;
    }
  }
  // For a text against a number, == and both orderings are false and only != is true. Hence a
  // false < does not imply a true >=.
  return relation == kNotEqual;
}

}  // namespace

// The right operand was pushed last and lies at sp, with the left one above it at sp + rsize.
QZ_VM_HANDLER(DoSet) {
  (void)operand;
  const int relation = VM_Mode(word);
  if (relation >= 7) return VM_ObjectCompare(word, sp, ctx);
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  const size_t rsize = static_cast<size_t>(VM_ItemSize(rt));
  const size_t lsize = static_cast<size_t>(VM_ItemSize(lt));
  if (!VM_StackHolds(ctx, sp, rsize + lsize, "DoSet")) return sp;
  bool answer;
  // A fast answer skips the releases below, so a pair that owns a reference must not be answered
  // there unless it is released there too.
  if (!Op_FastCompare(relation, word, sp, &answer)) {
    OpValue l, r;
    if (!ReadCompared(rt, sp, "DoSet :1: Malformed variable", ctx, &r) ||
        !ReadCompared(lt, sp + rsize, "DoSet :2: Malformed variable", ctx, &l)) {
      // Both operands go with the run that ends.
      Stack_ReleaseItem(rt, sp);
      // Clearing after the release keeps the ending run from releasing the same reference again;
      // both items stay on the stack.
      Stack_ClearItem(rt, sp);
      Stack_ReleaseItem(lt, sp + rsize);
      Stack_ClearItem(lt, sp + rsize);
      return sp;
    }
    answer = Compare(relation, l, r);
    // The operands borrow their string pointers from the stack items, so the release has to follow
    // Compare.
    Stack_ReleaseItem(rt, sp);
    Stack_ReleaseItem(lt, sp + rsize);
  }
  // The answer takes 8 bytes at the upper end of the operands' space: two 16-byte variables move
  // sp up by 24.
  sp += rsize + lsize - 8;
  Stack_PutI32(sp, answer ? 1 : 0);
  return sp;
}
