// Script handlers that read and write array elements by index; the _pre and
// _post forms serve increments and decrements of elements. Writes go into the
// array record itself: every value that shares the record sees them. Calls
// with another argument count, or on a value that is not an array, do nothing.
#include <climits>
#include <cstdint>

#include "core/args.h"
#include "core/math_handlers.h"
#include "core/value.h"

namespace {

bool IsArray(const RValue* v) { return v->kind == VALUE_ARRAY && v->arr; }

// row x 32000 + column; an index that does not fit lies outside every array
// (column -1), so it is recorded as an index error and never written.
int32_t Index2D(const RValue* args, int rowArg) {
  const int64_t row = Arg_GetInt32(args, rowArg);
  const int64_t index = row * kArrayRowStride + Arg_GetInt32(args, rowArg + 1);
  if (index < INT32_MIN || index > INT32_MAX || index == kArrayNoIndex) return -1;
  return static_cast<int32_t>(index);
}

// A single index of -2147483648 would mean the whole value.
int32_t Index1D(const RValue* args, int arg) {
  const int32_t index = Arg_GetInt32(args, arg);
  return index == kArrayNoIndex ? -1 : index;
}

}  // namespace

void F_ArrayLength1D(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const RValue* v = a;
  RValue_SetReal(result, IsArray(v) && v->arr->rowCount > 0 ? v->arr->rows[0].length : 0);
}

void F_ArrayLength2D(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const RValue* v = a;
  const int32_t row = Arg_GetInt32(a, 1);
  const bool inside = IsArray(v) && row >= 0 && row < v->arr->rowCount;
  RValue_SetReal(result, inside ? v->arr->rows[row].length : 0);
}

void F_ArrayHeight2D(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(result, argc == 1 && IsArray(&args[0]) ? args[0].arr->rowCount : 0);
}

void F_ArrayGet(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2 || !IsArray(&args[0])) return;
  Array_GetElement(result, &args[0], Index1D(args, 1));
}

void F_ArraySet(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 3 || !IsArray(&args[0])) return;
  Array_SetElementAt(&args[0], &args[2], Index1D(args, 1));
}

void F_ArraySetPre(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  F_ArraySet(result, self, other, argc, args);
  if (argc >= 3) RValue_Assign(result, &args[2]);
}

void F_ArraySetPost(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 3 || !IsArray(&args[0])) return;
  const int32_t index = Index1D(args, 1);
  Array_GetElement(result, &args[0], index);
  Array_SetElementAt(&args[0], &args[2], index);
}

void F_ArrayGet2D(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 3 || !IsArray(&args[0])) return;
  Array_GetElement(result, &args[0], Index2D(args, 1));
}

void F_ArraySet2D(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 4 || !IsArray(&args[0])) return;
  Array_SetElementAt(&args[0], &args[3], Index2D(args, 1));
}

void F_ArraySet2DPre(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  F_ArraySet2D(result, self, other, argc, args);
  if (argc >= 4) RValue_Assign(result, &args[3]);
}

void F_ArraySet2DPost(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 4 || !IsArray(&args[0])) return;
  const int32_t index = Index2D(args, 1);
  Array_GetElement(result, &args[0], index);
  Array_SetElementAt(&args[0], &args[3], index);
}
