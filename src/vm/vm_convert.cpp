// The conversion instruction: the item on top of the stack becomes the same
// value in another item type.
#include <cctype>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vm/vm_operands.h"

namespace {

// The longest decimal real at the start of a text (after white space and a
// sign); 0 when it starts with no number.
double TextToReal(const char* text) {
  // The number's extent is found by hand because strtod alone would also accept hexadecimal, "inf"
  // and "nan". Here "0x10" stops at the x and gives 0.
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  // One digit on either side of the point is enough: "5." and ".5" are numbers, while "." and "-"
  // give 0.
  bool any = p > digits;
  if (*p == '.') {
    ++p;
    const char* fraction = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    any = any || p > fraction;
  }
  if (!any) return 0.0;
  // The exponent is taken only when a digit follows it, so "2e3" gives 2000 but "2e+" gives 2.
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (std::isdigit(static_cast<unsigned char>(*e))) {
      while (std::isdigit(static_cast<unsigned char>(*e))) ++e;
      p = e;
    }
  }
  return std::strtod(std::string(start, p).c_str(), nullptr);
}

// The decimal integer at the start of a text, held to the given limits.
int64_t TextToInteger(const char* text, int64_t low, int64_t high) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // Accumulate toward the sign so the most negative value is reachable.
  int64_t v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    const int d = *p - '0';
    if (negative) {
      // The test comes before the multiplication so that v cannot overflow. With the 32-bit limit
      // and v = -214748364, a digit 8 passes and reaches -2147483648 exactly, while a digit 9
      // compares against -214748363 and returns low.
      if (v < (low + d) / 10) return low;
      v = v * 10 - d;
      if (v < low) return low;
    } else {
      if (v > (high - d) / 10) return high;
      v = v * 10 + d;
      if (v > high) return high;
    }
  }
  // Scanning ends at the first character that is no digit: "12.9" gives 12, "1e3" gives 1
  // (TextToReal gives 1000), and a text without digits gives 0.
  return v;
}

RefString* Text(const char* s) { return RefString_New(s); }

RefString* Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
RefString* Format(const char* format, ...) {
  // Longer output would be cut. The formats used here fit: %g needs at most 13 characters and a
  // 64-bit integer at most 20.
  char buffer[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return Text(buffer);
}

// A converted value before it is laid on the stack.
struct Converted {
  int type;  // target type code
  double r = 0.0;
  float f = 0.0f;
  int32_t i = 0;
  int64_t l = 0;
  RefString* s = nullptr;
  RValue v{};
};

// A bool also carries its value in real, as 1.0 or 0.0, which is where DoConv reads it back.
void SetVariable(Converted& out, uint32_t kind, double r) {
  out.v.v64 = 0;
  out.v.real = r;
  out.v.flags = 0;
  out.v.kind = kind;
}

}  // namespace

// Works in three steps: the source is reduced to a class and a plain value, that value is cast to
// the target, and the result is laid over the source's place.
QZ_VM_HANDLER(DoConv) {
  (void)operand;
  const int mode = VM_Mode(word);
  if (mode & 3) return VM_ObjectConv(word, sp, ctx);
  const int source = VM_Type1(word);
  const int target = VM_Type2(word);
  const size_t size = static_cast<size_t>(VM_ItemSize(source));
  // This leans on the order of the type codes. Whatever passes and is not named in the last switch
  // is laid down as a variable.
  if (size == 0 || target > kTypeString) {
    VM_Fail(ctx, "DoConv :: Execution Error");
    return sp;
  }
  if (!VM_StackHolds(ctx, sp, size, "DoConv")) return sp;

  // The source's class and value.
  int cls;  // a type code: real, float, int32, int64, bool or string
  double r = 0.0;
  float f = 0.0f;
  int32_t i = 0;
  int64_t l = 0;
  RefString* s = nullptr;
  switch (source) {
    case kTypeReal: cls = kTypeReal; r = Stack_Real(sp); break;
    case kTypeFloat: cls = kTypeFloat; f = Stack_Float(sp); break;
    case kTypeInt32: cls = kTypeInt32; i = Stack_I32(sp); break;
    case kTypeInt64: cls = kTypeInt64; l = Stack_I64(sp); break;
    case kTypeBool: cls = kTypeBool; i = Stack_I32(sp); break;
    case kTypeString: cls = kTypeString; s = Stack_String(sp); break;
    default: {
      const RValue* v = Stack_Value(sp);
      switch (v->Kind()) {
        case VALUE_REAL:
        // A bool in a variable is treated as a number from here on, so true becomes the text "1",
        // while a bool item becomes "true".
        case VALUE_BOOL: cls = kTypeReal; r = v->real; break;
        case VALUE_STRING: cls = kTypeString; s = v->str; break;
        case VALUE_INT32: cls = kTypeInt32; i = v->v32; break;
        case VALUE_INT64: cls = kTypeInt64; l = v->v64; break;
        case VALUE_UNDEFINED:
        case VALUE_NULL: cls = kTypeBool; i = v->v32; break;
        // The value goes with the run that ends.
        case VALUE_UNSET:
          VM_Fail(ctx, "DoConv :1: Could not find variable");
          return sp;
        case VALUE_ARRAY:
          // The slot is emptied after the release because it stays on the stack, where a later
          // cleanup would otherwise free the array twice.
          RValue_Free(Stack_Value(sp));
          RValue_MarkEmpty(Stack_Value(sp));
          VM_Fail(ctx, "DoConv :1: illegal array use");
          return sp;
        case VALUE_PTR:
          RValue_Free(Stack_Value(sp));
          RValue_MarkEmpty(Stack_Value(sp));
          VM_Fail(ctx, "DoConv :1: illegal pointer use");
          return sp;
        default:
          RValue_Free(Stack_Value(sp));
          RValue_MarkEmpty(Stack_Value(sp));
          VM_Fail(ctx, "DoConv :1: Malformed variable");
          return sp;
      }
    }
  }

  Converted out;
  out.type = target;
  const char* text = s && s->text ? s->text : "";
  // The numeric fields are filled whatever the target, as that costs little. A text is made only
  // for a string target, since nothing would release an unused one.
  switch (cls) {
    case kTypeReal:
      out.r = r;
      out.f = static_cast<float>(r);
      out.i = Op_Trunc32(r);
      out.l = Op_Trunc64(r);
      // Truth differs by source: a real must exceed 0.5, so 0.5 and -3 are false; an integer must
      // be at least 1; a bool item needs only to be nonzero.
      if (target == kTypeBool) out.i = r > 0.5 ? 1 : 0;
      if (target == kTypeVariable) SetVariable(out, VALUE_REAL, r);
      // %g keeps six significant digits: 1234567.0 becomes "1.23457e+06", though the int32 1234567
      // keeps all its digits.
      if (target == kTypeString) out.s = Format("%g", r);
      break;
    case kTypeFloat:
      out.r = f;
      out.f = f;
      out.i = Op_Trunc32(f);
      out.l = Op_Trunc64(f);
      if (target == kTypeBool) out.i = f > 0.5f ? 1 : 0;
      if (target == kTypeVariable) SetVariable(out, VALUE_REAL, f);
      if (target == kTypeString) out.s = Format("%g", static_cast<double>(f));
      break;
    case kTypeInt32:
      out.r = i;
      out.f = static_cast<float>(i);
      out.i = target == kTypeBool ? (i >= 1 ? 1 : 0) : i;
      out.l = i;
      if (target == kTypeVariable) SetVariable(out, VALUE_REAL, i);
      if (target == kTypeString) out.s = Format("%d", i);
      break;
    case kTypeInt64:
      out.r = static_cast<double>(l);
      out.f = static_cast<float>(out.r);
      // The bool test looks at all 64 bits, while the int32 result keeps the low 32: 4294967296 is
      // true as a bool but 0 as an int32.
      out.i = target == kTypeBool ? (l > 0 ? 1 : 0) : static_cast<int32_t>(static_cast<uint32_t>(l));
      out.l = l;
      // A variable receives the value as a real, so integers beyond 2^53 may be rounded:
      // 9007199254740993 becomes 9007199254740992. The text form is exact.
      if (target == kTypeVariable) SetVariable(out, VALUE_REAL, out.r);
      if (target == kTypeString) out.s = Format("%" PRId64, l);
      break;
    case kTypeBool: {
      const bool b = i != 0;
      out.r = b ? 1.0 : 0.0;
      out.f = b ? 1.0f : 0.0f;
      out.i = b ? 1 : 0;
      out.l = b ? 1 : 0;
      if (target == kTypeVariable) SetVariable(out, VALUE_BOOL, out.r);
      if (target == kTypeString) out.s = Text(b ? "true" : "false");
      break;
    }
    default:  // a string
      out.r = TextToReal(text);
      out.f = static_cast<float>(out.r);
      // Parsed once per width because each has its own limits: "3000000000" gives 2147483647 here
      // and 3000000000 in the 64-bit field.
      out.i = static_cast<int32_t>(TextToInteger(text, INT32_MIN, INT32_MAX));
      out.l = TextToInteger(text, INT64_MIN, INT64_MAX);
      // Only the exact text "true" is true; "True" and "1" are false.
      if (target == kTypeBool) out.i = std::string(text) == "true" ? 1 : 0;
      if (target == kTypeVariable) {
        out.v.v64 = 0;
        out.v.str = s;
        out.v.flags = 0;
        out.v.kind = VALUE_STRING;
      }
      if (target == kTypeString) out.s = s;
      break;
  }
  // A string source keeps its one reference only in a string or variable result.
  if (cls == kTypeString && target != kTypeString && target != kTypeVariable) {
    // This must stay after the switch above, which still reads the characters. A string item is a
    // bare reference, while a variable is freed as a whole value.
    if (source == kTypeString) {
      RefString_Release(s);
    } else {
      RValue_Free(Stack_Value(sp));
    }
  }
  // The result ends where the source ended. An 8-byte item turned into a variable starts at sp -
  // 8, and a variable turned into an int32 at sp + 8.
  uint8_t* top = sp + size;
  switch (target) {
    case kTypeReal: top -= 8; Stack_PutReal(top, out.r); break;
    case kTypeFloat: top -= 8; Stack_PutFloat(top, out.f); break;
    case kTypeInt32:
    case kTypeBool: top -= 8; Stack_PutI32(top, out.i); break;
    case kTypeInt64: top -= 8; Stack_PutI64(top, out.l); break;
    case kTypeString: top -= 8; Stack_PutString(top, out.s); break;
    default:
      top -= 16;
      *Stack_Value(top) = out.v;
      break;
  }
  // A variable made from an 8-byte item lowers the stack, so room is checked again. Growing can
  // move the stack to a new block, so the returned pointer must replace top.
  return VM_GrowStack(top, ctx);
}
