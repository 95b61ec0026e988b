/*
 * Carries out arithmetic, indexing, comparison and truth tests on tagged values. An operator
 * checks the kind of its left operand first, computes into a local number or text, and writes the
 * result last, because the result may be the same object as an operand. When no rule fits, some
 * operators report an error and others stay silent, but both then hand back the left operand.
 * Comparisons are passed to Value_Compare with the global epsilon, and error messages are put
 * together with TextBuilder.
 */
#include "core/value_operators.h"

#include <cstring>

#include "core/args.h"
#include "core/memory_manager.h"
#include "core/runtime_error.h"

namespace {

constexpr uint32_t kScratchCapacity = 256;
constexpr double kValueOperatorsTwo31 = 2147483648.0;

// The operator's answer goes through a temporary: the result may be the left
// operand.
RValue* Store(RValue* result, const RValue* value) {
  // After a failed a += b the result is the left operand itself, so there is nothing to assign and
  // a keeps its value.
  if (result != value) RValue_Assign(result, value);
  return result;
}

RValue* StoreReal(RValue* result, double real) {
  RValue_SetReal(result, real);
  return result;
}

bool IsReal(const RValue* v) { return v->Kind() == VALUE_REAL; }
bool IsString(const RValue* v) { return v->Kind() == VALUE_STRING; }

const char* TextOf(const RValue* v) { return v->str && v->str->text ? v->str->text : ""; }

// The text is built in a block of its own, since setting the result may replace the very text that
// left or right is being read from.
RValue* Joined(RValue* result, const RValue* left, const RValue* right) {
  TextBuilder joined;
  TextBuilder_Append(&joined, TextOf(left));
  TextBuilder_Append(&joined, TextOf(right));
  RValue_SetString(result, TextBuilder_Text(&joined));
  TextBuilder_Free(&joined);
  return result;
}

const char* kAddNumberToString = "unable to add a number to string";

}  // namespace

// The text must not point into the builder's own block, which may move when it grows. A null text
// counts as empty, but still makes the builder hold a terminated string.
void TextBuilder_Append(TextBuilder* builder, const char* text) {
  if (!text) text = "";
  const size_t add = std::strlen(text);
  // The extra byte is for the NUL. Appending "abc" to an empty builder needs 4 and takes 6; "de"
  // then needs 3 + 2 + 1 = 6 and fits without growing.
  const size_t needed = builder->length + add + 1;
  if (needed > builder->capacity) {
    const size_t grown = needed + needed / 2;
    builder->text = static_cast<char*>(QZ_REALLOC(builder->text, grown));
    builder->capacity = grown;
  }
  std::memcpy(builder->text + builder->length, text, add + 1);
  builder->length += add;
}

void TextBuilder_AppendValue(TextBuilder* builder, const RValue* value) {
  TextBuffer scratch;
  TextBuffer_Init(&scratch, kScratchCapacity);
  if (value) RValue_AppendText(&scratch, value);
  TextBuilder_Append(builder, scratch.base);
  TextBuffer_Free(&scratch);
}

const char* TextBuilder_Text(const TextBuilder* builder) { return builder->text ? builder->text : ""; }

// Resetting the fields leaves an empty builder that can be appended to again.
void TextBuilder_Free(TextBuilder* builder) {
  MemoryManager_Free(builder->text);
  *builder = TextBuilder{};
}

void RValue_TypeError(const char* op, const RValue* left, const RValue* right) {
  TextBuilder lhs;
  TextBuilder rhs;
  TextBuilder_AppendValue(&lhs, left);
  TextBuilder_AppendValue(&rhs, right);
  Runtime_Error("invalid type for %s lhs=%s, rhs=%s", op, TextBuilder_Text(&lhs), TextBuilder_Text(&rhs));
  TextBuilder_Free(&lhs);
  TextBuilder_Free(&rhs);
}

// On false *out is left as it was. An int64 beyond 2^53 may lose its low digits in the double.
bool RValue_AsNumber(const RValue* value, double* out) {
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: *out = value->real; return true;
    case VALUE_INT32: *out = value->v32; return true;
    case VALUE_INT64: *out = static_cast<double>(value->v64); return true;
    default: return false;
  }
}

RValue* RValue_MulReal(RValue* result, const RValue* left, double right) {
  if (IsReal(left)) return StoreReal(result, left->real * right);
  // The right side is wrapped as a value only so that the error message can print it.
  RValue number;
  RValue_MarkEmpty(&number);
  number.kind = VALUE_REAL;
  number.real = right;
  RValue_TypeError("*=", left, &number);
  return Store(result, left);
}

RValue* RValue_DivReal(RValue* result, const RValue* left, double right) {
  // A zero divisor is not reported: the division follows floating-point rules and gives an
  // infinity or NaN.
  if (IsReal(left)) return StoreReal(result, left->real / right);
  RValue number;
  RValue_MarkEmpty(&number);
  number.kind = VALUE_REAL;
  number.real = right;
  RValue_TypeError("/=", left, &number);
  return Store(result, left);
}

RValue* RValue_SubValue(RValue* result, const RValue* left, const RValue* right) {
  // Unlike RValue_AddValue, no conversion is tried on the right: real 5 minus an int32 2 stays 5,
  // without an error.
  if (IsReal(left) && IsReal(right)) return StoreReal(result, left->real - right->real);
  return Store(result, left);
}

RValue* RValue_SubInt(RValue* result, const RValue* left, int32_t right) {
  if (IsReal(left)) return StoreReal(result, left->real - right);
  return Store(result, left);
}

RValue* RValue_AddValue(RValue* result, const RValue* left, const RValue* right) {
  double number = 0.0;
  if (IsReal(left)) {
    if (RValue_AsNumber(right, &number)) return StoreReal(result, left->real + number);
    RValue_TypeError("+", left, right);
    return Store(result, left);
  }
  if (IsString(left)) {
    if (IsString(right)) return Joined(result, left, right);
    if (RValue_AsNumber(right, &number)) {
      Runtime_Error("%s", kAddNumberToString);
    } else {
      RValue_TypeError("+", left, right);
    }
  }
  // Reached after the string errors above, and without any error for the other left kinds, int32
  // included.
  return Store(result, left);
}

RValue* RValue_AddReal(RValue* result, const RValue* left, double right) {
  if (IsReal(left)) return StoreReal(result, left->real + right);
  if (IsString(left)) Runtime_Error("%s", kAddNumberToString);
  return Store(result, left);
}

RValue* RValue_AddInt(RValue* result, const RValue* left, int32_t right) {
  return RValue_AddReal(result, left, static_cast<double>(right));
}

RValue* Real_MulValue(RValue* result, double left, const RValue* right) {
  double number = 0.0;
  if (RValue_AsNumber(right, &number)) return StoreReal(result, left * number);
  RValue leftValue;
  RValue_MarkEmpty(&leftValue);
  leftValue.kind = VALUE_REAL;
  leftValue.real = left;
  RValue_TypeError("*", &leftValue, right);
  // The fallback is the number on the left, as there is no left value to copy.
  return StoreReal(result, left);
}

const RValue* RValue_Index(RValue* array, int32_t index) {
  // Handed out after an error; put back to undefined each time, since a
  // caller may have written into it.
  static RValue undefinedElement;
  // This runs on successful calls too, so an element kept from an earlier failure is reset by the
  // next call.
  RValue_MarkEmpty(&undefinedElement);
  if (!array || array->Kind() != VALUE_ARRAY || !array->arr) {
    Runtime_Error("trying to index variable that is not an array");
    return &undefinedElement;
  }
  RefArray* arr = array->arr;
  // Index 64005 gives row 2, column 5. Division truncates toward zero, so -1 gives row 0, column
  // -1 and is caught by the column check, not the row check.
  const int32_t row = index / kArrayRowStride;
  const int32_t column = index % kArrayRowStride;
  // The owner is set before the bounds are checked, so even a failed read can claim the array.
  if (!arr->owner) arr->owner = array;
  if (row < 0 || row >= arr->rowCount) {
    Runtime_Error("first index out of bounds request %d maximum size is %d", row, arr->rowCount);
    return &undefinedElement;
  }
  RefArrayRow& r = arr->rows[row];
  if (column < 0 || column >= r.length) {
    Runtime_Error("second index out of bounds request %d,%d maximum size is %d", row, column, r.length);
    return &undefinedElement;
  }
  // The element itself, which the caller may keep: a row of numbers is
  // widened to values.
  return RefArrayRow_Values(&r) + column;
}

bool Compiled_ValuesEqual(const RValue* a, const RValue* b) { return Value_Compare(a, b, g_compareEpsilon) == 0; }

// For kinds without a common rule Value_Compare answers -1 when the left one is real, so a real
// counts as less than a string.
bool Compiled_ValueLess(const RValue* a, const RValue* b) { return Value_Compare(a, b, g_compareEpsilon) == -1; }

bool Compiled_IsTrue(const RValue* v) {
  double number = 0.0;
  return v && RValue_AsNumber(v, &number) && Compiled_IsTrue(number);
}

int32_t Compiled_ToInt(double v) {
  // Written as a negated range so that NaN, which fails every comparison, is turned away too. The
  // lower bound lies one further out because -2147483648.9 still truncates to a value that fits.
  if (!(v > -kValueOperatorsTwo31 - 1.0 && v < kValueOperatorsTwo31)) return INT32_MIN;
  return static_cast<int32_t>(v);
}
