// Strict equality, abstract equality with its conversions, and the abstract
// relational comparison behind <, >, <= and >=.
#include <cmath>
#include <cstring>

#include "core/runtime_error.h"
#include "core/utf8.h"
#include "script/js_internal.h"

namespace {

// Decides ===, == and the ordering of two script values. JS_LooseEquals converts one side at a
// time and calls itself with the result until both kinds agree or no rule fits; JS_CompareLess
// makes both sides primitive first and then compares them as text or as numbers. Both write a real
// 1 or 0 into result and return a status, which has to be checked first because conversions can
// run script code and throw. JS_StrictEquals converts nothing and so returns a plain bool.
void SetTruth(RValue* out, bool b) {
  out->v64 = 0;
  out->real = b ? 1.0 : 0.0;
  out->flags = 0;
  out->kind = VALUE_REAL;
}

// Looks only at x's kind, so the caller must have checked that both kinds match. Comparing doubles
// directly makes NaN unequal to itself and 0 equal to -0; objects are equal only if they are the
// same object.
bool SameKindEquals(const RValue* x, const RValue* y) {
  switch (x->Kind()) {
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_REAL: return x->real == y->real;
    case VALUE_BOOL: return x->real == y->real;
    case VALUE_STRING: return std::strcmp(JS_Text(x), JS_Text(y)) == 0;
    case VALUE_OBJECT: return x->obj == y->obj;
    default: return false;
  }
}

bool IsNumberKind(uint32_t k) { return k == VALUE_REAL; }

// Converts a side to a number for ==; status of the conversion.
int SideNumber(RValue* out, const RValue* v, const char* message) {
  RValue_MarkEmpty(out);
  const int status = JS_ToNumber(out, v);
  // A failed conversion has raised nothing yet, so the error is made here; a thrown one already
  // carries its own exception.
  if (status == kJSFailed) JS_ThrowTypeError(message);
  return status;
}

int SidePrimitive(RValue* out, const RValue* v, const char* message) {
  RValue_MarkEmpty(out);
  const int status = F_JS_ToPrimitive(out, v, VALUE_REAL);
  if (status == kJSFailed) JS_ThrowTypeError(message);
  return status;
}

}  // namespace

bool JS_StrictEquals(const RValue* x, const RValue* y) {
  if (x->Kind() != y->Kind()) return false;
  return SameKindEquals(x, y);
}

// Traced for true == "1": the bool becomes 1, the second call sees a number and a string and turns
// "1" into 1, and the third finds equal kinds and answers true.
int JS_LooseEquals(RValue* result, const RValue* x, const RValue* y) {
  // This stays the answer for pairs that no branch takes, such as null with 0 or undefined with an
  // object.
  SetTruth(result, false);
  const uint32_t kx = x->Kind(), ky = y->Kind();
  if (kx == ky) {
    SetTruth(result, SameKindEquals(x, y));
    return kJSOk;
  }
  const bool xNullish = kx == VALUE_UNDEFINED || kx == VALUE_NULL;
  const bool yNullish = ky == VALUE_UNDEFINED || ky == VALUE_NULL;
  if (xNullish && yNullish) {
    SetTruth(result, true);
    return kJSOk;
  }
  RValue converted;
  int status = kJSOk;
  if (kx == VALUE_BOOL) {
    status = SideNumber(&converted, x, "Failed to convert left-hand-side of == to a number.");
    if (status == kJSThrown) return status;
    status = JS_LooseEquals(result, &converted, y);
  } else if (kx == VALUE_STRING && IsNumberKind(ky)) {
    status = SideNumber(&converted, x, "Failed to convert left-hand-side of == to a number.");
    if (status == kJSThrown) return status;
    status = JS_LooseEquals(result, &converted, y);
  } else if (IsNumberKind(kx) && ky == VALUE_STRING) {
    status = SideNumber(&converted, y, "Failed to convert right-hand-side of == to a number.");
    if (status == kJSThrown) return status;
    status = JS_LooseEquals(result, x, &converted);
  } else if (ky == VALUE_BOOL) {
    status = SideNumber(&converted, y, "Failed to convert right-hand-side of == to a number.");
    if (status == kJSThrown) return status;
    status = JS_LooseEquals(result, x, &converted);
  } else if ((kx == VALUE_STRING || IsNumberKind(kx)) && ky == VALUE_OBJECT) {
    status = SidePrimitive(&converted, y, "Failed to convert right-hand-side of == to a primitive.");
    if (status == kJSThrown) return status;
    if (status == kJSOk) status = JS_LooseEquals(result, x, &converted);
    // The primitive can be a string owned by this call, so it is released after the nested
    // comparison. The branches that convert to a number have nothing to release.
    RValue_Clear(&converted);
  } else if (kx == VALUE_OBJECT && (ky == VALUE_STRING || IsNumberKind(ky))) {
    status = SidePrimitive(&converted, x, "Failed to convert left-hand-side of == to a primitive.");
    if (status == kJSThrown) return status;
    if (status == kJSOk) status = JS_LooseEquals(result, &converted, y);
    RValue_Clear(&converted);
  }
  // A pending exception wins over the local status, so the caller does not take result for a valid
  // answer.
  return JS_Unwinding() ? kJSThrown : status;
}

// leftFirst changes only which operand is converted first, and so the order in which script
// methods run; the question stays whether x is less than y. A caller that swaps its operands can
// thus keep the order of evaluation.
int JS_CompareLess(RValue* result, const RValue* x, const RValue* y, bool leftFirst) {
  SetTruth(result, false);
  RValue px, py;
  RValue_MarkEmpty(&px);
  RValue_MarkEmpty(&py);
  auto convert = [](RValue* out, const RValue* v) {
    const int s = F_JS_ToPrimitive(out, v, VALUE_REAL);
    if (s == kJSFailed) JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
    return s;
  };
  int status;
  if (leftFirst) {
    status = convert(&px, x);
    if (status == kJSOk) status = convert(&py, y);
  } else {
    status = convert(&py, y);
    if (status == kJSOk) status = convert(&px, x);
  }
  // Both were marked empty at the start, so clearing them works even if the second conversion was
  // never reached.
  if (status != kJSOk) {
    RValue_Clear(&px);
    RValue_Clear(&py);
    return status;
  }
  if (px.Kind() == VALUE_STRING && py.Kind() == VALUE_STRING) {
    const char* a = JS_Text(&px);
    const char* b = JS_Text(&py);
    const size_t na = std::strlen(a), nb = std::strlen(b);
    bool less;
    // Prefixes are settled by length: "abc" < "ab" and "ab" < "ab" are false here, while "ab" <
    // "abc" is true in the next branch.
    if (nb <= na && std::memcmp(a, b, nb) == 0) {
      less = false;
    } else if (na < nb && std::memcmp(a, b, na) == 0) {
      less = true;
    } else {
      less = true;
      bool decided = false;
      // Neither text is a prefix of the other now, so a difference must turn up. Whole code points
      // are compared, and the decoder moves both pointers on: "abc" < "abd" is decided at 99 <
      // 100.
      while (*a && *b) {
        const uint32_t ca = UTF8_DecodeChar(&a);
        const uint32_t cb = UTF8_DecodeChar(&b);
        if (ca != cb) {
          less = ca < cb;
          decided = true;
          break;
        }
      }
      if (!decided) Runtime_Error("I don't think we should get here...");
    }
    SetTruth(result, less);
  } else {
    RValue nx, ny;
    RValue_MarkEmpty(&nx);
    RValue_MarkEmpty(&ny);
    // Both are primitives by now, so these conversions run no script code. With just one string
    // the comparison is numeric: "10" < 9 compares 10 with 9.
    JS_ToNumber(&nx, &px);
    JS_ToNumber(&ny, &py);
    const double a = nx.real, b = ny.real;
    if (std::isnan(a) || std::isnan(b)) {
      // NaN has no order, so the result is left empty rather than false. A caller that negates the
      // answer to get <= or >= has to test for this, or NaN <= 1 would come out true.
      RValue_MarkEmpty(result);
    } else if (a == b) {
      SetTruth(result, false);
    } else if (a == INFINITY) {
      SetTruth(result, false);
    } else if (b == INFINITY) {
      SetTruth(result, true);
    } else if (b == -INFINITY) {
      SetTruth(result, false);
    } else if (a == -INFINITY) {
      SetTruth(result, true);
    } else {
      SetTruth(result, a < b);
    }
  }
  RValue_Clear(&px);
  RValue_Clear(&py);
  return kJSOk;
}
