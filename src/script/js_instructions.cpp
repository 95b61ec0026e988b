// The object mode of the instructions (JavaScript mode): the operators'
// conversions and results by the script object runtime's rules, properties of
// objects popped from the stack (scopes -9 and -10), arguments of enclosing
// functions (scope -13), the delete forms, callv and with over an object.
// Every path that can raise a script exception ends through VM_AfterScript.
// The machine reaches them through its object mode (VMObjectMode,
// vm/vm_internal.h), with the accessor calls of its scope chain and the
// function objects of game scripts.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "script/js_fast_property.h"
#include "script/js_functions.h"
#include "script/js_name_cache.h"
#include "script/js_runtime.h"
#include "script/script_startup.h"
#include "vm/script.h"
#include "vm/variable_list.h"
#include "vm/variables.h"
#include "vm/vm_errors.h"
#include "vm/vm_internal.h"
#include "vm/vm_jit.h"
#include "core/function_table.h"
#include "io/game_data.h"
#include "world/instance.h"

namespace {

// Carries out stack machine instructions under ECMAScript's rules of conversion and error. A
// handler takes the stack pointer, reads the items there as values, and returns the new pointer;
// the stack grows downwards, so popping adds to the pointer and pushing subtracts. Operands stay
// owned by the stack until the handler releases them, also when a conversion throws. The fast
// routes work from name caches and refuse with null or false before the stack changes, which
// leaves the access to the general push and pop handlers. JS_MachineRoutes hands all of them to
// the machine as one table.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Writes every field and releases nothing, so v must not hold a counted value.
void VmObjectModePutReal(RValue* v, double d) {
  v->v64 = 0;
  v->real = d;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

// Unset means that the variable or property does not exist, and using it raises a ReferenceError.
// Undefined is an ordinary value that goes on to the conversions.
bool Unset(const RValue& v) { return v.Kind() == VALUE_UNSET; }

// Both operands of a two-operand instruction read as values.
struct Pair {
  // Views of the stack items without a count of their own. They are valid until Finish or
  // FinishBool releases the items, and must not be cleared themselves.
  RValue left, right;
  int lt, rt;
  size_t lsize, rsize;
};

// The right operand was pushed last, so it lies on top: with two 16-byte items the right one is at
// sp and the left one at sp + 16. On false the run has been failed and the caller returns sp
// unchanged.
bool ReadPair(uint32_t word, uint8_t* sp, VMExec* ctx, const char* who, Pair* p) {
  p->rt = VM_Type1(word);
  p->lt = VM_Type2(word);
  p->rsize = static_cast<size_t>(VM_ItemSize(p->rt));
  p->lsize = static_cast<size_t>(VM_ItemSize(p->lt));
  // A size of 0 marks a type that has no stack item.
  if (p->rsize == 0 || p->lsize == 0) {
    VM_Fail(ctx, "%s :: Execution Error", who);
    return false;
  }
  // Both sizes are checked together before either operand is read.
  if (!VM_StackHolds(ctx, sp, p->rsize + p->lsize, who)) return false;
  VM_StackValueToRValue(&p->right, p->rt, sp);
  VM_StackValueToRValue(&p->left, p->lt, sp + p->rsize);
  return true;
}

// Releases both operands and lays the result (if any) in their place.
uint8_t* Finish(VMExec* ctx, uint8_t* sp, const Pair& p, const RValue* result) {
  // With two 16-byte operands and a result, the pointer rises by 32 and falls by 16, ending at sp
  // + 16. The result is moved, so the caller must not clear it. Pass null after an error: the
  // operands are dropped and nothing is pushed.
  Stack_ReleaseItem(p.rt, sp);
  Stack_ReleaseItem(p.lt, sp + p.rsize);
  sp += p.rsize + p.lsize;
  if (result) {
    sp -= 16;
    *Stack_Value(sp) = *result;
    // Go on with the returned pointer, not the old one.
    sp = VM_GrowStack(sp, ctx);
  }
  return VM_AfterScript(ctx, sp);
}

// The answer is an int32 item of 8 bytes laid at the bottom of the room the operands leave: two
// 16-byte operands put it at sp + 24. It needs less room than they had, so the stack is not grown.
uint8_t* FinishBool(VMExec* ctx, uint8_t* sp, const Pair& p, bool answer) {
  Stack_ReleaseItem(p.rt, sp);
  Stack_ReleaseItem(p.lt, sp + p.rsize);
  sp += p.rsize + p.lsize - 8;
  Stack_PutI32(sp, answer ? 1 : 0);
  return VM_AfterScript(ctx, sp);
}

// A conversion to a number: false when it failed (its error raised).
bool Number(const RValue* v, const char* message, double* out) {
  // kJSFailed means that the conversion gave up without throwing, so the TypeError is raised here.
  // After kJSThrown an exception is already in flight and must not be replaced. out is written on
  // success only.
  RValue n;
  VmObjectModePutReal(&n, 0.0);
  const int status = JS_ToNumber(&n, v);
  if (status == kJSFailed) JS_ThrowTypeError(message);
  if (status != kJSOk || JS_Unwinding()) return false;
  *out = n.real;
  return true;
}

// Converts to a 32-bit word, handed back as a double, which holds both ranges exactly: -1 stays -1
// when signed and becomes 4294967295 when unsigned. Errors are handled as in Number.
bool Word(const RValue* v, bool isSigned, const char* message, double* out) {
  RValue n;
  VmObjectModePutReal(&n, 0.0);
  const int status = isSigned ? JS_ToInt32(&n, v) : JS_ToUint32(&n, v);
  if (status == kJSFailed) JS_ThrowTypeError(message);
  if (status != kJSOk || JS_Unwinding()) return false;
  *out = n.real;
  return true;
}

// The first two texts go with a ReferenceError for an unset operand, the last two with a TypeError
// for one that does not convert.
struct ArithTexts {
  const char* unsetLeft;
  const char* unsetRight;
  const char* left;
  const char* right;
};

// The sign follows the dividend: -5 and 3 give -2. A zero divisor is tested before a zero
// dividend, so 0 and 0 give NaN. An infinite divisor returns the dividend, and a dividend of -0
// keeps its sign.
double EcmaRemainder(double l, double r) {
  if (std::isnan(l) || std::isnan(r) || std::isinf(l) || r == 0.0) return kNaN;
  if (std::isinf(r) || l == 0.0) return l;
  return std::fmod(l, r);
}

}  // namespace

// Only kObjectAdd can join strings; the other operators convert both sides to numbers. Both tables
// are indexed by op, so their rows have to stay in the order of VMObjectArith.
static uint8_t* ObjectArith(VMObjectArith op, uint32_t word, uint8_t* sp, VMExec* ctx) {
  static const ArithTexts kTexts[] = {
      {"could not find variable before '+' operator", "could not find variable after '+' operator",
       "Could not convert left-hand-side of add operator to a number",
       "Could not convert right-hand-side of add operator to a number"},
      {"could not find variable before '+'", "could not find variable after '+'",
       "Could not convert left-hand-side of add operator to a number # 2",
       "Could not convert right-hand-side of add operator to a number # 2"},
      {"could not find variable before '-'", "could not find variable after '-'",
       "Could not convert left-hand-side of subtraction operator to a number",
       "Could not convert right-hand-side of subtraction operator to a number"},
      {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
       "Could not convert left-hand-side of '*' operator to a number",
       "Could not convert right-hand-side of '*' operator to a number"},
      {"could not find lhs variable on div", "could not find lhs variable on div",
       "Could not convert left-hand-side of '/' operator to a number",
       "Could not convert right-hand-side of '/' operator to a number"},
      {"could not find lhs variable on mod", "could not find lhs variable on mod",
       "Could not convert left-hand-side of '%' operator to a number",
       "Could not convert right-hand-side of '%' operator to a number"},
  };
  static const char* const kNames[] = {"DoAdd", "DoAdd", "DoSub", "DoMul", "DoDiv", "DoMod"};
  const ArithTexts& t = kTexts[op];
  Pair p;
  if (!ReadPair(word, sp, ctx, kNames[op], &p)) return sp;
  // The left side is tested first, so with both unset the message names the left one.
  if (Unset(p.left)) {
    JS_ThrowReferenceError(t.unsetLeft);
    return Finish(ctx, sp, p, nullptr);
  }
  if (Unset(p.right)) {
    JS_ThrowReferenceError(t.unsetRight);
    return Finish(ctx, sp, p, nullptr);
  }
  RValue result;
  double l = 0, r = 0;
  // Whether to add or to join is known only once both sides are primitives, since an object may
  // turn into either. "1" + 2 gives "12", while 1 + true gives 2.
  if (op == kObjectAdd) {
    RValue pl, pr;
    RValue_MarkEmpty(&pl);
    RValue_MarkEmpty(&pr);
    int s = F_JS_ToPrimitive(&pl, &p.left, VALUE_UNDEFINED);
    if (s == kJSFailed) JS_ThrowTypeError("Could not convert left-hand-side of add operator to a primitive");
    // The right side is converted only after the left one worked, so no script code of the right
    // operand runs once the left has thrown.
    if (s == kJSOk && !JS_Unwinding()) {
      s = F_JS_ToPrimitive(&pr, &p.right, VALUE_UNDEFINED);
      if (s == kJSFailed) JS_ThrowTypeError("Could not convert right-hand-side of add operator to a primitive");
    }
    bool done = false;
    if (s == kJSOk && !JS_Unwinding()) {
      // One string is enough to have the other side converted to text as well.
      if (pl.Kind() == VALUE_STRING || pr.Kind() == VALUE_STRING) {
        RValue a, b;
        RValue_MarkEmpty(&a);
        RValue_MarkEmpty(&b);
        if (JS_ToString(&a, &pl) == kJSOk && JS_ToString(&b, &pr) == kJSOk) {
          const char* x = JS_Text(&a);
          const char* y = JS_Text(&b);
          const size_t nx = std::strlen(x), ny = std::strlen(y);
          // The two lengths leave out the terminators and none is copied, so the closing zero is
          // up to RefString_NewSized.
          RefString* s2 = RefString_NewSized(nx + ny);
          std::memcpy(s2->text, x, nx);
          std::memcpy(s2->text + nx, y, ny);
          result.v64 = 0;
          result.str = s2;
          result.flags = 0;
          result.kind = VALUE_STRING;
          done = true;
        }
        // Cleared after the copying, since x and y point into these two texts, and also when a
        // conversion failed.
        RValue_Clear(&a);
        RValue_Clear(&b);
      } else if (Number(&pl, t.left, &l) && Number(&pr, t.right, &r)) {
        VmObjectModePutReal(&result, l + r);
        done = true;
      }
    }
    RValue_Clear(&pl);
    RValue_Clear(&pr);
    // The result goes onto the stack only if it was built and nothing is unwinding; otherwise the
    // operands alone are removed.
    return Finish(ctx, sp, p, done && !JS_Unwinding() ? &result : nullptr);
  }
  // The short circuit keeps the right side from being converted after the left has failed.
  if (!Number(&p.left, t.left, &l) || !Number(&p.right, t.right, &r)) return Finish(ctx, sp, p, nullptr);
  double v = 0;
  switch (op) {
    case kObjectAddNumbers: v = l + r; break;
    case kObjectSub: v = l - r; break;
    case kObjectMul: v = l * r; break;
    // Needs no test for zero: 1 / 0 gives infinity and 0 / 0 gives NaN in IEEE arithmetic.
    case kObjectDiv: v = l / r; break;
    case kObjectMod: v = EcmaRemainder(l, r); break;
    default: break;
  }
  VmObjectModePutReal(&result, v);
  return Finish(ctx, sp, p, &result);
}

// Both sides become 32-bit words first, so fractions and higher bits are lost: 5.9 & 3 works on 5
// and gives 1. The two tables follow the order of VMObjectBits.
static uint8_t* ObjectBitwise(VMObjectBits op, uint32_t word, uint8_t* sp, VMExec* ctx) {
  static const char* const kNames[] = {"DoAnd", "DoOr", "DoXor", "DoShl", "DoShr"};
  static const char* const kSymbols[] = {"&", "|", "^", "<<", ">>"};
  Pair p;
  if (!ReadPair(word, sp, ctx, kNames[op], &p)) return sp;
  char message[96];
  if (Unset(p.left) || Unset(p.right)) {
    // With both operands unset, the one before the operator is reported.
    std::snprintf(message, sizeof message, "could not find variable %s '%s'", Unset(p.left) ? "before" : "after",
                  kSymbols[op]);
    JS_ThrowReferenceError(message);
    return Finish(ctx, sp, p, nullptr);
  }
  char leftText[64], rightText[64];
  std::snprintf(leftText, sizeof leftText, "%s - could not convert lhs expr to a number", kNames[op]);
  std::snprintf(rightText, sizeof rightText, "%s - could not convert rhs expr to a number", kNames[op]);
  // Bit 15 of the instruction word tells >>> from >>; both arrive as kObjectShr.
  const bool unsignedShift = op == kObjectShr && (word & 0x8000u) != 0;
  double l = 0, r = 0;
  // The left side is read as unsigned for >>> alone. For the right side of a shift the sign makes
  // no difference, since only the low five bits are used.
  if (!Word(&p.left, !unsignedShift, leftText, &l) || !Word(&p.right, op != kObjectShr, rightText, &r)) {
    return Finish(ctx, sp, p, nullptr);
  }
  // l is a 32-bit word, signed or (for >>>) unsigned: take it through 64 bits
  // so that an unsigned word above INT32_MAX wraps instead of overflowing.
  const auto a = static_cast<int32_t>(static_cast<int64_t>(l));
  const auto ua = static_cast<uint32_t>(static_cast<int64_t>(l));
  // A shift count is taken modulo 32: 33 shifts by 1, and -1 by 31.
  const uint32_t count = static_cast<uint32_t>(static_cast<int64_t>(r)) & 31;
  const auto b = static_cast<int32_t>(static_cast<int64_t>(r));
  double v = 0;
  switch (op) {
    case kObjectAnd: v = a & b; break;
    case kObjectOr: v = a | b; break;
    case kObjectXor: v = a ^ b; break;
    // Shifted as unsigned, so that a bit moving into or past the sign position is no signed
    // overflow; then read as signed again. 1 << 31 gives -2147483648.
    case kObjectShl: v = static_cast<int32_t>(static_cast<uint32_t>(a) << count); break;
    // The two forms differ for negative numbers: -8 >> 1 gives -4, while -8 >>> 1 shifts
    // 4294967288 and gives 2147483644.
    case kObjectShr: v = unsignedShift ? static_cast<double>(ua >> count) : static_cast<double>(a >> count); break;
  }
  RValue result;
  VmObjectModePutReal(&result, v);
  return Finish(ctx, sp, p, &result);
}

// Serves two instructions. For not, mode 1 is the logical form and other modes the bitwise one;
// for neg, mode 1 changes the sign and other modes just convert to a number.
static uint8_t* ObjectUnary(bool isNot, int mode, uint32_t word, uint8_t* sp, VMExec* ctx) {
  const int type = VM_Type1(word);
  const size_t size = static_cast<size_t>(VM_ItemSize(type));
  const char* who = isNot ? "DoNot" : "DoNeg";
  if (size == 0 || !VM_StackHolds(ctx, sp, size, who)) return sp;
  RValue v;
  VM_StackValueToRValue(&v, type, sp);
  // The way out after an error: the operand is released and popped, and nothing is pushed. It uses
  // sp as it stands at the call, so it must not be called once sp has been moved.
  auto drop = [&]() {
    Stack_ReleaseItem(type, sp);
    return VM_AfterScript(ctx, sp + size);
  };
  if (Unset(v)) {
    JS_ThrowReferenceError(isNot ? (mode == 1 ? "could not find lhs variable in logical not"
                                              : "could not find lhs variable in binary not")
                                 : (mode == 1 ? "could not find lhs variable in unary-"
                                              : "could not find lhs variable in unary - #2"));
    return drop();
  }
  if (isNot && mode == 1) {
    const bool truth = JS_ToBoolean(&v);
    Stack_ReleaseItem(type, sp);
    // The int32 answer takes the last 8 bytes of the operand's room: for a 16-byte item it lands
    // at sp + 8.
    sp += size - 8;
    Stack_PutI32(sp, truth ? 0 : 1);
    return VM_AfterScript(ctx, sp);
  }
  double x = 0;
  if (isNot) {
    if (!Word(&v, true, "Unary ~ could not convert expr to a number", &x)) return drop();
    // Works on the signed word, so ~5 gives -6.
    x = ~static_cast<int32_t>(x);
  } else {
    if (!Number(&v, "Unary - could not convert expr to a number", &x)) return drop();
    // Negating the double keeps the sign of zero: 0 becomes -0.
    if (mode == 1) x = -x;
  }
  // Released only now, since v was a view of this item. An operand smaller than the 16-byte result
  // makes the stack longer, which is why it goes through VM_GrowStack.
  Stack_ReleaseItem(type, sp);
  sp += size;
  sp -= 16;
  VmObjectModePutReal(Stack_Value(sp), x);
  return VM_AfterScript(ctx, VM_GrowStack(sp, ctx));
}

// The relation comes from the instruction word: 7 to 10 are <, >, <= and >=, 11 is in, 12 and 13
// are == and !=, 14 is === and what is left is !==.
static uint8_t* ObjectCompare(uint32_t word, uint8_t* sp, VMExec* ctx) {
  const int relation = VM_Mode(word);
  Pair p;
  if (!ReadPair(word, sp, ctx, "DoSet", &p)) return sp;
  const RValue& l = p.left;
  const RValue& r = p.right;
  if (relation <= 10) {
    if (Unset(l) || Unset(r)) {
      JS_ThrowReferenceError("could not find lhs variable on assignment");
      return Finish(ctx, sp, p, nullptr);
    }
    RValue answer;
    // All four orderings come from one less-than test. l > r is asked as r < l, l <= r as the
    // opposite of r < l, and l >= r as the opposite of l < r. For 2 <= 2, the test 2 < 2 is false,
    // so the answer is true.
    const bool swap = relation == 8 || relation == 9;
    // The last argument is ECMAScript's LeftFirst: false with swapped operands, so that the side
    // written on the left is still converted first.
    const int status = swap ? JS_CompareLess(&answer, &r, &l, false) : JS_CompareLess(&answer, &l, &r, true);
    if (status != kJSOk || JS_Unwinding()) return Finish(ctx, sp, p, nullptr);
    // Undefined means that a NaN took part, and then each of the four orderings is false. This has
    // to come before the negation below, which would make NaN >= 1 true.
    if (answer.Kind() == VALUE_UNDEFINED) return FinishBool(ctx, sp, p, false);
    const bool truth = answer.real != 0.0;
    return FinishBool(ctx, sp, p, relation == 7 || relation == 8 ? truth : !truth);
  }
  if (relation == 11) {
    if (Unset(l) || Unset(r)) {
      JS_ThrowReferenceError(Unset(l) ? "could not find variable before 'in'" : "could not find variable after 'in'");
      return Finish(ctx, sp, p, nullptr);
    }
    // Unlike a property access, in does not convert a primitive to an object.
    if (!JS_IsObjectValue(&r)) {
      JS_ThrowTypeError("right-hand side of in operator must be an object");
      return Finish(ctx, sp, p, nullptr);
    }
    RValue name;
    RValue_MarkEmpty(&name);
    const int status = JS_ToString(&name, &l);
    if (status == kJSFailed) JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
    if (status != kJSOk || JS_Unwinding()) return Finish(ctx, sp, p, nullptr);
    RValue found;
    JS_GetProperty(r.obj, &found, JS_Text(&name));
    // Not earlier: the lookup used the text inside name.
    RValue_Clear(&name);
    // Existence is what counts, so a property that holds undefined is found.
    return FinishBool(ctx, sp, p, found.Kind() != VALUE_UNSET);
  }
  if (relation == 12 || relation == 13) {
    if (Unset(l) || Unset(r)) {
      JS_ThrowReferenceError(Unset(l) ? "could not find variable before comparison"
                                      : "could not find variable after comparison");
      return Finish(ctx, sp, p, nullptr);
    }
    RValue answer;
    // Loose equality may convert an operand through script code, so it can throw; the strict
    // comparison further down has no such check.
    if (JS_LooseEquals(&answer, &l, &r) != kJSOk || JS_Unwinding()) return Finish(ctx, sp, p, nullptr);
    const bool equal = answer.real != 0.0;
    return FinishBool(ctx, sp, p, relation == 12 ? equal : !equal);
  }
  if (Unset(l) || Unset(r)) {
    JS_ThrowReferenceError(Unset(l) ? "could not find variable before '==='/'!=='"
                                    : "could not find variable after '==='/'!=='");
    return Finish(ctx, sp, p, nullptr);
  }
  const bool same = JS_StrictEquals(&l, &r);
  return FinishBool(ctx, sp, p, relation == 14 ? same : !same);
}

// An odd mode converts to a boolean, pushed as an int32 of 0 or 1, and an even one to a number,
// pushed as a 16-byte value.
static uint8_t* ObjectConv(uint32_t word, uint8_t* sp, VMExec* ctx) {
  const int mode = VM_Mode(word);
  const int type = VM_Type1(word);
  const size_t size = static_cast<size_t>(VM_ItemSize(type));
  if (size == 0 || !VM_StackHolds(ctx, sp, size, "DoConv")) return sp;
  RValue v;
  VM_StackValueToRValue(&v, type, sp);
  if (Unset(v)) {
    JS_ThrowReferenceError("could not find lhs variable on conv");
    Stack_ReleaseItem(type, sp);
    return VM_AfterScript(ctx, sp + size);
  }
  if (mode & 1) {
    const bool truth = JS_ToBoolean(&v);
    Stack_ReleaseItem(type, sp);
    sp += size - 8;
    Stack_PutI32(sp, truth ? 1 : 0);
    return VM_AfterScript(ctx, sp);
  }
  double x = 0;
  // The conversion comes before the release because v still refers to the stack item. When it
  // fails, the item is popped and nothing takes its place.
  const bool ok = Number(&v, "DoConv - could not convert expr to a number", &x);
  Stack_ReleaseItem(type, sp);
  sp += size;
  if (!ok) return VM_AfterScript(ctx, sp);
  sp -= 16;
  VmObjectModePutReal(Stack_Value(sp), x);
  return VM_AfterScript(ctx, VM_GrowStack(sp, ctx));
}

// --- properties of objects on the stack, arguments of enclosing functions ---

namespace {

// The object of a -9 or -10 access; null (an error raised) when the value is
// none. converted receives an object made from a primitive.
QZObjectBase* ObjectOf(VMExec* ctx, const RValue& v, int32_t scope, int32_t id, int32_t index) {
  // An object is returned as it is, without a new reference: its memory is the collector's
  // business.
  if (JS_IsObjectValue(&v)) return v.obj;
  const uint32_t kind = v.Kind();
  if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
    char message[256];
    std::snprintf(message, sizeof message, "Variable %s.%s(%d, %d) cannot be resolved.",
                  Variable_GetObjectName(scope), Variable_GetNameById(VM_CodeName(ctx), scope, id), id, index);
    // A variable that does not exist is a ReferenceError, one that exists but is undefined a
    // TypeError.
    if (kind == VALUE_UNSET) {
      JS_ThrowReferenceError(message);
    } else {
      JS_ThrowTypeError(message);
    }
    return nullptr;
  }
  RValue converted;
  RValue_MarkEmpty(&converted);
  // Null is not in this list, so it ends in the TypeError below.
  const bool convertible = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 ||
                           kind == VALUE_STRING || kind == VALUE_BOOL;
  if (!convertible || F_JS_ToObject(&converted, &v) != kJSOk || !JS_IsObjectValue(&converted)) {
    JS_ThrowTypeError("unable to convert to object");
    return nullptr;
  }
  // For a primitive this is a wrapper made for the one access. Reading from it works, but a
  // property stored on it is lost, as the primitive itself is unchanged.
  return converted.obj;
}

// The name and slot of an access by variable id.
const char* PropertyName(VMExec* ctx, int32_t scope, int32_t id, QZObjectBase* object, int32_t* slot) {
  const char* name = Variable_GetNameById(VM_CodeName(ctx), scope, id);
  // Worked out in 64 bits so that an id far below the base cannot overflow. With id equal to
  // kVariableIdBase + 5, n is 5 and names slot 5; an id below the base is looked up by its name
  // instead.
  const int64_t n = static_cast<int64_t>(id) - kVariableIdBase;
  // The variable's slot number even where the object has no such slot (a
  // compact script object): a prototype up its chain may have it.
  if (n >= 0 && (n < object->slotCount || n < g_instanceVariableCount)) {
    *slot = static_cast<int32_t>(n);
  } else {
    *slot = JS_SlotOf(object, name);
  }
  return name;
}

// The Arguments object of the enclosing function at a level, or null.
QZObjectBase* ArgumentsAt(VMExec* ctx, int32_t id) {
  // The id packs two numbers: the low 8 bits are the argument's index and the next 8 the number of
  // functions to go outwards. 0x0102 is argument 2 of the function one level out.
  const int level = (id >> 8) & 0xFF;
  QZObjectBase* locals = VM_Locals(ctx);
  // Follows the links set when a function object is called; level 0 stays with the running
  // function.
  for (int i = 0; i < level && locals; ++i) locals = locals->scopeLink;
  if (!locals) {
    VM_Fail(ctx, "Unable to find any instance for argument scope '%d / %d'", id & 0xFF, level);
    return nullptr;
  }
  // Unlike a missing level, this raises no error: a read then gives unset, and a store does
  // nothing.
  if (locals->slotCount < 1 || !JS_IsObjectValue(&locals->slots[0])) return nullptr;
  return locals->slots[0].obj;
}

// Only a number key on an Array object is an index. A string key goes through the lookup by name,
// even when it reads "3".
bool IsArrayKey(QZObjectBase* object, const RValue& key) {
  return (object->scriptFlags & kJSFlagArray) && key.Kind() == VALUE_REAL;
}

}  // namespace

// The value of a stack item without its flags, read as its two 8-byte
// halves: the item was mostly just written that way, and a 16-byte read of
// two recent 8-byte writes waits until both are done.
static inline RValue Unflagged(const RValue* value) {
  RValue out;
  out.v64 = value->v64;
  out.flags = 0;
  out.kind = value->kind;
  return out;
}

// Returns the new stack pointer, or null when the general route has to do the access. No refusal
// may come after a store has gone through, or the value would be stored twice.
static uint8_t* FastProperty(uint8_t* sp, const uint8_t* frame, const VMOp* op, JSNameCache* name) {
  // Scope -9: the object on top; -10: the object on top, the key under it.
  // A store's value lies under them.
  const bool byKey = op->aux == 1;
  // From the top a read by name has the object alone, and one by key the object and then the key;
  // for a store the value follows at sp + taken.
  const size_t taken = byKey ? 32 : 16;
  const bool store = op->kind == kOpPopProperty;
  // Too few items above the frame: the general route makes the same check and reports it.
  if (sp + taken + (store ? 16 : 0) > frame) return nullptr;
  RValue* objectValue = Stack_Value(sp);
  if (objectValue->Kind() != VALUE_OBJECT || !objectValue->obj) return nullptr;
  QZObjectBase* object = objectValue->obj;
  RefString* key = nullptr;
  if (byKey) {
    const RValue* keyValue = Stack_Value(sp + 16);
    if (keyValue->kind == VALUE_REAL) {
      // An element of an Array object (a number key holds nothing to release).
      if (store) {
        RValue* value = Stack_Value(sp + 32);
        if (!js_fast::PutElement(object, keyValue, value)) return nullptr;
        // Object, key and value are popped together, 48 bytes.
        return sp + 48;
      }
      if (!js_fast::GetElement(object, keyValue, Stack_Value(sp + 16))) return nullptr;
      // The element has replaced the key, so only the object is popped.
      return sp + 16;
    }
    if (keyValue->Kind() != VALUE_STRING || !keyValue->str) return nullptr;
    key = keyValue->str;
    // The cache may decline to take this string. The comparison that follows keeps a name resolved
    // for another key from being used.
    js_fast::Resolve(name, key);
    if (name->text != key) return nullptr;
  } else if (op->a >= object->slotCount) {
    // A property named like a game variable of an object without that slot.
    name = js_fast::JS_VariableNameCache(op->a);
    if (!name) return nullptr;
  }
  const bool named = byKey || name;
  if (store) {
    RValue* value = Stack_Value(sp + taken);
    // Refused so that the general route raises the ReferenceError for storing an unset value.
    if (value->Kind() == VALUE_UNSET) return nullptr;
    const RValue stored = Unflagged(value);
    if (!(named ? js_fast::PutNamed(object, name, &stored) : js_fast::PutSlot(object, op->a, &stored))) return nullptr;
    // (The object value holds nothing to release: objects are the collector's;
    // the key's string the cache holds too, so it stays.)
    if (key) key->refCount--;
    // Released after the store, when the object has what it needs. Plain kinds hold nothing
    // counted and skip the call.
    if (!VM_IsPlainKind(value->kind)) Stack_ReleaseItem(kTypeVariable, sp + taken);
    return sp + taken + 16;
  }
  // The value is read straight into the item it becomes (the key's, or the
  // object's): both were read above, and a refusal leaves it untouched.
  uint8_t* at = sp + taken - 16;
  // For a read by key this is the key's item at sp + 16, and for one by name the object's own item
  // at sp.
  RValue* out = Stack_Value(at);
  if (!(named ? js_fast::GetNamed(object, name, out) : js_fast::GetSlot(object, op->a, out))) return nullptr;
  if (key) key->refCount--;
  Stack_Disown(out);
  return at;
}

// The node that a property instruction by name (scope -9) finds in the list
// of the object, for its native code's cache: only where its inline path
// would find it there (an ordinary object without the name's value slot).
// The flags that keep an object from the inline path, and the attribute a
// store needs, are set for any object (a slot's property needs them too).
static bool CacheProperty(const uint8_t* sp, const VMOp* op, JSNameCache* keyName, VMPropertyCache* cache) {
  // A true answer means either a node was found or, for a key, that the object has the name's
  // slot; in the second case cache->node stays null.
  const RValue* objectValue = Stack_Value(const_cast<uint8_t*>(sp));
  const bool byKey = op->aux == 1;
  // Refusals at this point leave the cache as it was; all later ones leave it without a node.
  if ((byKey && !keyName) || (!byKey && op->a < 0) || objectValue->Kind() != VALUE_OBJECT || !objectValue->obj) {
    return false;
  }
  // Nothing it held stays: the node it names is filled below, or none.
  cache->stamp = 0;
  cache->node = nullptr;
  // What the inline path needs of every object, a slot's property too.
  cache->excluded = js_fast::kPutExcluded;
  cache->writable = kJSWritable;
  QZObjectBase* object = objectValue->obj;
  // The flags were filled in before this test, so they are valid even when this object is refused.
  if (object->scriptFlags & js_fast::kPutExcluded) return false;
  const JSNameCache* name;
  if (byKey) {
    const RValue* key = Stack_Value(const_cast<uint8_t*>(sp) + 16);
    if (key->Kind() != VALUE_STRING || !key->str) return false;
    js_fast::Resolve(keyName, key->str);
    if (keyName->text != key->str) return false;
    name = keyName;
    // The key's string and its slot first: a slot's property needs no node.
    if (cache->text != key->str) {
      // The new string is counted before the old one is let go, and the cache keeps that one
      // reference until another key replaces it.
      key->str->refCount++;
      if (cache->text) RefString_Release(cache->text);
      cache->text = key->str;
    }
    cache->slot = name->slot;
    // Stored beside the slot number, which holds only under the same variable numbering.
    cache->generation = g_codeVariableGeneration;
    cache->variables = g_instanceVariableCount;
    if (name->slot >= 0 && name->slot < object->slotCount && object->slots) return true;
  } else {
    // An access by id to a slot the object has needs no cached node.
    if (op->a < object->slotCount) return false;
    name = js_fast::JS_VariableNameCache(op->a);
  }
  if (!object->properties || !name || !name->text) return false;
  VariableNode* node = js_fast::FindCached(object->properties, name);
  if (!node) return false;
  // The list's stamp is kept with the node, so that the node can be tied to the list as it was
  // now.
  cache->stamp = object->properties->stamp;
  cache->node = node;
  cache->generation = g_codeVariableGeneration;
  cache->variables = g_instanceVariableCount;
  return true;
}

// The cache resolved from a string constant: its text the entry's under the
// string table read now, and the slot its name has under the game's names.
static bool ResolveConstant(JSNameCache* name, uint32_t constant) {
  RefString* text = VM_StringConstant(constant);
  if (!text) return false;
  JS_ResolveNameCache(name, text);
  // Compared before the release, while text is certain to be alive.
  const bool resolved = name->text == text;
  RefString_Release(text);  // (the cache holds its own)
  if (!resolved) return false;
  name->constant = static_cast<int32_t>(constant);
  name->strings = g_gameDataStringsStamp;
  return true;
}

// The read or store of a named property whose name cache is resolved: a
// stored value is handed to the object (the stack item let go of), a read one
// is the stack's own.
static bool NamedInPlace(QZObjectBase* object, JSNameCache* name, RValue* value, bool store) {
  // On false the item is untouched and still belongs to the stack, so the caller can hand the same
  // access to the general route.
  if (store) {
    if (value->Kind() == VALUE_UNSET) return false;
    const RValue stored = Unflagged(value);
    if (!js_fast::PutNamed(object, name, &stored)) return false;
    if (!VM_IsPlainKind(value->kind)) Stack_ReleaseItem(kTypeVariable, reinterpret_cast<uint8_t*>(value));
    return true;
  }
  // value is output only here: what the item held before is overwritten, not released.
  if (!js_fast::GetNamed(object, name, value)) return false;
  Stack_Disown(value);
  return true;
}

// Access by a name from the game's string table. It pops nothing: the object and the place of the
// value are the caller's.
static bool FastNamed(const RValue* objectValue, JSNameCache* name, uint32_t constant, RValue* value, bool store) {
  // The cached name holds only for the same constant, the same string table and the same variable
  // names; when any of these differs it is resolved anew. The table and the range are tested each
  // time, so an index beyond the table goes to ResolveConstant too.
  if (name->constant != static_cast<int32_t>(constant) || name->strings != g_gameDataStringsStamp ||
      name->names != js_fast::NameStamp() || !g_gameData.stringTable || constant >= g_gameData.stringCount)
      [[unlikely]] {
    if (!ResolveConstant(name, constant)) return false;
  }
  // Tested after the name, so the cache is ready for the next access even if this value is no
  // object.
  if (objectValue->Kind() != VALUE_OBJECT || !objectValue->obj) return false;
  QZObjectBase* object = objectValue->obj;
  return NamedInPlace(object, name, value, store);
}

// Leaves the key's reference count alone, unlike FastProperty, which takes the key off the stack.
static bool FastKeyed(const RValue* objectValue, const RValue* key, JSNameCache* name, RValue* value, bool store) {
  if (objectValue->Kind() != VALUE_OBJECT || !objectValue->obj) return false;
  QZObjectBase* object = objectValue->obj;
  if (key->kind == VALUE_REAL) {
    // An element of an Array object (a number or bool each side, nothing to
    // count or release).
    return store ? js_fast::PutElement(object, key, value) : js_fast::GetElement(object, key, value);
  }
  if (key->Kind() != VALUE_STRING || !key->str) return false;
  js_fast::Resolve(name, key->str);
  if (name->text != key->str) return false;
  return NamedInPlace(object, name, value, store);
}

// The general read, with all conversions and errors. Scope -13 takes nothing from the stack, -9
// the object, and -10 the object and the key under it.
static uint8_t* PushObjectScope(VMExec* ctx, int32_t scope, int32_t id, int32_t index, uint8_t* p) {
  if (scope == -13) {
    p -= 16;
    RValue* slot = Stack_Value(p);
    // Unset before the lookup, so that it stays unset when there is no Arguments object.
    JS_MarkUnset(slot);
    if (QZObjectBase* arguments = ArgumentsAt(ctx, id)) {
      char name[16];
      // An argument is looked up as a property named by its index: id 0x0102 asks for "2".
      std::snprintf(name, sizeof name, "%d", id & 0xFF);
      JS_Get(arguments, slot, name);
      Stack_Disown(slot);
    }
    return VM_AfterScript(ctx, VM_GrowStack(p, ctx));
  }
  const size_t taken = scope == -10 ? 32 : 16;
  if (!VM_StackHolds(ctx, p, taken, "Push")) return p;
  // Taken off the stack without a new reference; the two frees below stand in for releasing the
  // items.
  RValue objectValue = *Stack_Value(p);
  RValue key;
  if (scope == -10) {
    key = *Stack_Value(p + 16);
  } else {
    RValue_MarkEmpty(&key);
  }
  uint8_t* after = p + taken;
  RValue out;
  // When no object is found or the name cannot be made, out is still a valid value that can be
  // cleared or pushed.
  JS_MarkUnset(&out);
  QZObjectBase* object = ObjectOf(ctx, objectValue, scope, id, index);
  if (object) {
    if (scope == -9) {
      int32_t slot;
      const char* name = PropertyName(ctx, scope, id, object, &slot);
      JS_GetWithSlot(object, &out, name, slot);
    } else if (IsArrayKey(object, key)) {
      RValue o;
      JS_SetObject(&o, object);
      if (!JS_GetIndexed(&o, &key, &out)) JS_MarkUnset(&out);
    } else {
      RValue name;
      RValue_MarkEmpty(&name);
      // The lookup is skipped when making the name failed, since converting an object key can run
      // script code and throw.
      if (JS_ToString(&name, &key) == kJSOk && !JS_Unwinding()) JS_Get(object, &out, JS_Text(&name));
      RValue_Clear(&name);
    }
  }
  // Freed before the test for an exception, so both ways out have done it.
  RValue_Free(&objectValue);
  RValue_Free(&key);
  if (JS_Unwinding()) {
    RValue_Clear(&out);
    return VM_AfterScript(ctx, after);
  }
  // The result takes the place of the last item popped: for scope -9 the object's, for -10 the
  // key's.
  after -= 16;
  *Stack_Value(after) = out;
  Stack_Disown(Stack_Value(after));
  return VM_GrowStack(after, ctx);
}

// The general store. refEnd is where the object lies, with the key of scope -10 directly under it.
static uint8_t* PopObjectScope(VMExec* ctx, int first, int second, int32_t scope, int32_t id, int32_t index,
                              uint8_t* sp, uint8_t* refEnd) {
  const size_t valueSize = static_cast<size_t>(VM_ItemSize(second));
  const size_t taken = scope == -10 ? 32 : scope == -9 ? 16 : 0;
  if (!VM_StackHolds(ctx, refEnd, taken, "Pop")) return sp;
  // first tells the order. With an int32 the value is on top at sp, and object and key follow at
  // refEnd; otherwise the value lies under them. For scope -9 and a 16-byte value under the
  // object, the value is at refEnd + 16 and the stack ends at refEnd + 32.
  uint8_t* valueAt = first == kTypeInt32 ? sp : refEnd + taken;
  uint8_t* after = first == kTypeInt32 ? refEnd + taken : valueAt + valueSize;
  if (first != kTypeInt32 && !VM_StackHolds(ctx, valueAt, valueSize, "Pop")) return sp;
  RValue value;
  VM_StackValueToRValue(&value, second, valueAt);
  // Objects get a double instead of a 64-bit integer, so whole numbers beyond 2 to the 53rd may be
  // rounded.
  if (second == kTypeInt64) VmObjectModePutReal(&value, static_cast<double>(Stack_I64(valueAt)));
  if (Unset(value)) {
    char message[192];
    std::snprintf(message, sizeof message, "Attempting to set variable %s to an invalid value",
                  Variable_GetNameById(VM_CodeName(ctx), scope, id));
    JS_ThrowReferenceError(message);
  } else if (scope == -13) {
    if (QZObjectBase* arguments = ArgumentsAt(ctx, id)) {
      char name[16];
      std::snprintf(name, sizeof name, "%d", id & 0xFF);
      // An index beyond the Arguments object's store is ignored there without an error.
      JS_Arguments_Put(arguments, &value, name);
    }
  } else {
    RValue objectValue = *Stack_Value(refEnd);
    RValue key;
    if (scope == -10) {
      key = *Stack_Value(refEnd + 16);
    } else {
      RValue_MarkEmpty(&key);
    }
    if (QZObjectBase* object = ObjectOf(ctx, objectValue, scope, id, index)) {
      // The item's flags are not passed on, as on a property they are its attributes.
      RValue stored = value;
      stored.flags = 0;
      if (scope == -9) {
        int32_t slot;
        const char* name = PropertyName(ctx, scope, id, object, &slot);
        JS_PutWithSlot(object, &stored, name, slot, false);
      } else if (IsArrayKey(object, key)) {
        RValue o;
        JS_SetObject(&o, object);
        JS_PutIndexed(&o, &key, &stored);
      } else {
        RValue name;
        RValue_MarkEmpty(&name);
        if (JS_ToString(&name, &key) == kJSOk && !JS_Unwinding()) JS_Put(object, &stored, JS_Text(&name), false);
        RValue_Clear(&name);
      }
    }
    RValue_Free(&objectValue);
    RValue_Free(&key);
  }
  // The value was only viewed until now; it is released once, after the store, whether that worked
  // or raised an error.
  Stack_ReleaseItem(second, valueAt);
  return VM_AfterScript(ctx, after);
}

static uint8_t* DeleteForm(VMExec* ctx, int second, int32_t scope, int32_t id, int32_t index, uint8_t* sp,
                          uint8_t* refEnd) {
  // This form is no delete: it gives a local the undefined value and pushes no answer.
  if (second == 9) {
    // Sets a local of the local chain to undefined.
    if (scope == kScopeLocalChain && id != kVariableIdBase) {
      if (RValue* slot = VM_LocalSlot(VM_Locals(ctx), id)) {
        RValue_Clear(slot);
        RValue_MarkEmpty(slot);
      }
    }
    return refEnd;
  }
  bool deleted = false;
  uint8_t* after = refEnd;
  if (scope == -9 || scope == -10) {
    const size_t taken = scope == -10 ? 32 : 16;
    if (!VM_StackHolds(ctx, refEnd, taken, "Pop")) return sp;
    RValue objectValue = *Stack_Value(refEnd);
    RValue key;
    if (scope == -10) {
      key = *Stack_Value(refEnd + 16);
    } else {
      RValue_MarkEmpty(&key);
    }
    after = refEnd + taken;
    // Tested before ObjectOf so that the message speaks of deleting.
    if (Unset(objectValue)) {
      JS_ThrowReferenceError("Cannot find variable to delete");
    } else if (QZObjectBase* object = ObjectOf(ctx, objectValue, scope, id, index)) {
      RValue name;
      RValue_MarkEmpty(&name);
      if (scope == -9) {
        JS_MakeString(&name, Variable_GetNameById(VM_CodeName(ctx), scope, id));
      } else {
        JS_ToString(&name, &key);
      }
      if (!JS_Unwinding()) {
        RValue answer;
        RValue_MarkEmpty(&answer);
        // The last argument asks for no strict mode, so a property that cannot be deleted is to
        // answer false.
        JS_Delete(object, &answer, JS_Text(&name), false);
        deleted = answer.real != 0.0;
      }
      RValue_Clear(&name);
    }
    RValue_Free(&objectValue);
    RValue_Free(&key);
  } else if (scope == kScopeChain) {
    deleted = Variable_DeleteInScope(id, index);
  } else {
    RValue* slot = nullptr;
    if (scope == kScopeLocal || scope == kScopeLocalChain) {
      slot = VM_LocalSlot(VM_Locals(ctx), id);
    } else if (scope == kScopeSelf && ctx->self) {
      slot = VM_LocalSlot(ctx->self, id);
    } else if (scope == kScopeOther && ctx->other) {
      slot = VM_LocalSlot(ctx->other, id);
    }
    // Only an existing, configurable variable can go; otherwise the answer is false and the
    // variable keeps its value.
    if (slot && !Unset(*slot) && (slot->flags & kJSConfigurable)) {
      RValue_Clear(slot);
      // Unset rather than undefined: a later use has to raise a ReferenceError, as for a variable
      // that never was.
      JS_MarkUnset(slot);
      deleted = true;
    }
  }
  // After an exception the operands are gone and no answer is pushed.
  if (JS_Unwinding()) return VM_AfterScript(ctx, after);
  after -= 16;
  RValue* result = Stack_Value(after);
  result->v64 = 0;
  // The boolean is a full 16-byte value that carries its truth as 1.0 or 0.0.
  result->real = deleted ? 1.0 : 0.0;
  result->flags = 0;
  result->kind = VALUE_BOOL;
  return VM_GrowStack(after, ctx);
}

// --- callv ---

static uint8_t* CallValue(uint32_t word, uint8_t* sp, VMExec* ctx) {
  // Done first, before this call makes locals, an Arguments object or a wrapper that the collector
  // might not yet find.
  GC_CollectIfDue();
  const int argc = static_cast<int>(word & 0xFFFF);
  // The function is on top, then the this value, then the arguments: with 2 arguments the call
  // needs 32 + 32 = 64 bytes.
  if (!VM_StackHolds(ctx, sp, 32 + 16 * static_cast<size_t>(argc), "DoCall")) return sp;
  RValue function = *Stack_Value(sp);
  RValue thisValue = *Stack_Value(sp + 16);
  RValue* args = Stack_Value(sp + 32);
  // Where a built-in's result goes: the last argument's item or, without arguments, the one of the
  // this value. The pointer therefore always ends 16 bytes above the end of what was popped.
  RValue* slot = argc > 0 ? &args[argc - 1] : &args[-1];
  // Releases all that the call took and pops it without a result. Only for use while function and
  // thisValue are still unreleased.
  auto fail = [&]() {
    RValue_Free(&function);
    RValue_Free(&thisValue);
    VM_ReleaseArguments(args, argc);
    return VM_AfterScript(ctx, reinterpret_cast<uint8_t*>(args + argc));
  };
  if (!JS_IsObjectValue(&function)) {
    if (Unset(function)) {
      JS_ThrowReferenceError("Invalid callv target");
    } else {
      JS_ThrowTypeError("Invalid callv target #2");
    }
    return fail();
  }
  QZObjectBase* f = function.obj;
  bool hasScript = false, hasCpp = false;
  void* script = JS_InternalPointer(f, "[[Call_Script]]", &hasScript);
  void* cpp = JS_InternalPointer(f, "[[Call_Cpp]]", &hasCpp);
  // An entry may be present and null, as the C++ one of a script function is, so both the presence
  // and the pointer are tested.
  if ((!hasScript || !script) && (!hasCpp || !cpp)) {
    JS_ThrowTypeError("Invalid callv target #1");
    return fail();
  }
  QZObjectBase* thisObject = nullptr;
  if (JS_IsObjectValue(&thisValue)) {
    thisObject = thisValue.obj;
  } else {
    RValue converted;
    RValue_MarkEmpty(&converted);
    const uint32_t kind = thisValue.Kind();
    const bool convertible = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 ||
                             kind == VALUE_STRING || kind == VALUE_BOOL;
    // No error: the function is called without a this object.
    if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_UNSET) {
      thisObject = nullptr;
    } else if (!convertible || F_JS_ToObject(&converted, &thisValue) != kJSOk) {
      // What the call took goes with the run that ends.
      RValue_Free(&function);
      RValue_Free(&thisValue);
      // Both values were just freed, so their stack items are emptied to keep them from being
      // released again when the run is taken down.
      RValue_MarkEmpty(Stack_Value(sp));
      RValue_MarkEmpty(Stack_Value(sp + 16));
      VM_ReleaseArguments(args, argc);
      VM_Fail(ctx, "could not convert rvalue of kind=%d to object", static_cast<int>(kind));
      return sp;
    } else {
      thisObject = converted.obj;
    }
    // The wrapper in thisObject is an object of its own, so the primitive it was made from can go.
    RValue_Free(&thisValue);
  }
  if (hasScript && script) {
    CScript* s = static_cast<CScript*>(script);
    CCode* code = s->GetCode();
    // At least as many locals as the game's largest need, this script's own and 1, by the rule
    // ScriptCall uses.
    const int count = g_vmMostLocals > 1 ? g_vmMostLocals : 1;
    QZObjectBase* locals = Locals_Create(code && static_cast<int>(code->localCount) > count
                                             ? static_cast<int>(code->localCount) : count);
    const VariableNode* scopeNode = JS_FindNamed(f, "[[Scope]]");
    if (scopeNode && JS_IsObjectValue(&scopeNode->value)) locals->scopeLink = scopeNode->value.obj;
    RValue arguments;
    RValue_MarkEmpty(&arguments);
    // Made while the arguments are still on the stack, since it copies them from there.
    JS_CreateArgumentsObject(&arguments, f, argc, args, false);
    // Sets up the script's frame in this same context, where ScriptCall starts a separate run.
    uint8_t* frame = VM_CallScript(s, argc, args, ctx, locals, arguments.obj);
    // Only when the context has taken over the new locals: otherwise self is still the caller's
    // and must not change.
    if (ctx->locals == locals) ctx->self = reinterpret_cast<CInstance*>(thisObject);
    return VM_AfterScript(ctx, VM_GrowStack(frame, ctx));
  }
  RValue result;
  VmObjectModePutReal(&result, 0.0);
  RValue_MarkEmpty(&result);
  CInstance* self = reinterpret_cast<CInstance*>(thisObject);
  if (f->scriptFlags & kJSFlagRuntimeFunction) self = JS_RuntimeFunctionSelf(thisObject);
  // The handler gets the context's other, while a call through CallEntry passes self for both.
  reinterpret_cast<TRoutine>(cpp)(&result, self, ctx->other, argc, args);
  // A handler can run scripts of its own, so the current context is set back to this one.
  VM_CurrentContext = ctx;
  // Before the result is written, because slot is the item of the last argument.
  VM_ReleaseArguments(args, argc);
  if (JS_Unwinding()) {
    RValue_Clear(&result);
    return VM_AfterScript(ctx, reinterpret_cast<uint8_t*>(args + argc));
  }
  *slot = result;
  Stack_Disown(slot);
  return VM_GrowStack(reinterpret_cast<uint8_t*>(slot), ctx);
}

// --- with over an object ---

static uint8_t* WithObject(uint8_t* sp, VMExec* ctx) {
  // Replaces the 16-byte object value by four pointers of 8 bytes, so the stack grows by 16 in
  // all. The object is not released, as the collector owns it.
  if (!VM_StackHolds(ctx, sp, 16, "DoPushEnv")) return sp;
  const RValue* v = Stack_Value(sp);
  if (v->Kind() != VALUE_OBJECT || !v->obj) {
    // The value goes with the run that ends.
    RValue_Free(Stack_Value(sp));
    RValue_MarkEmpty(Stack_Value(sp));
    VM_Fail(ctx, "FOo");
    return sp;
  }
  QZObjectBase* object = v->obj;
  sp += 16;
  CInstance* savedSelf = ctx->self;
  CInstance* savedOther = ctx->other;
  sp -= 8;
  // Both are saved before either changes. From the top the block then reads null, null, the old
  // other, the old self.
  Stack_PutPointer(sp, savedSelf);
  sp -= 8;
  Stack_PutPointer(sp, savedOther);
  sp -= 8;
  Stack_PutPointer(sp, nullptr);
  sp -= 8;
  Stack_PutPointer(sp, nullptr);
  // Inside the block, other is the self from outside it. The new self may be a plain script object
  // rather than an instance.
  ctx->other = savedSelf;
  ctx->self = reinterpret_cast<CInstance*>(object);
  return VM_GrowStack(sp, ctx);
}

namespace {

// True says that the value was a function object and was called, even if it threw: the status is
// dropped, so the caller has to ask JS_Unwinding. On false nothing ran and result is untouched.
bool CallFunctionObject(CInstance* self, RValue* result, const RValue* function, int argc, RValue* args) {
  if (function->Kind() != VALUE_OBJECT || !function->obj || !JS_HasCallProperty(function->obj)) return false;
  JS_CallValue(self, result, function, argc, args);
  return true;
}

}  // namespace

VMObjectMode JS_MachineRoutes() {
  // Filled by position, so the order here has to match the members of VMObjectMode. Entries of the
  // same type would change places without an error from the compiler.
  return {ObjectArith, ObjectBitwise, ObjectUnary, ObjectCompare, ObjectConv, PushObjectScope,
          PopObjectScope, DeleteForm, CallValue, WithObject, JS_IsAccessorValue, JS_CallGetter,
          JS_CallSetter, JS_MakeScriptFunction, JS_ThrowReferenceError, FastProperty, CallFunctionObject,
          FastNamed, FastKeyed, true, CacheProperty, JS_NewObjectFunction, JS_NewObjectAtOnce};
}
