// Script handlers of the kind tests and the explicit conversions real(),
// int64() and ptr().
#include <cstdint>

#include "core/args.h"
#include "core/math_handlers.h"
#include "core/value.h"

namespace {

// The whole kind word counts: a value carrying a data structure's mark is not
// of the plain kind.
template <uint32_t Kind>
void IsKind(RValue* result, int argc, RValue* args) {
  // Kind is a template argument, so each handler below is this one comparison with its own
  // constant.
  const HandlerArgs<1> a(argc, args);
  // Compares the raw kind field, not the masked Kind(), and answers with a real, 1.0 or 0.0, not a
  // bool value.
  RValue_SetReal(result, a[0].kind == Kind ? 1.0 : 0.0);
}

}  // namespace

// Tests for one kind only: a value of kind int32, int64 or bool is a number too, but gives 0 here.
void F_IsReal(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { IsKind<VALUE_REAL>(result, argc, args); }
void F_IsString(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  IsKind<VALUE_STRING>(result, argc, args);
}
void F_IsArray(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { IsKind<VALUE_ARRAY>(result, argc, args); }
void F_IsPtr(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { IsKind<VALUE_PTR>(result, argc, args); }
void F_IsVec3(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { IsKind<VALUE_VEC3>(result, argc, args); }
void F_IsUndefined(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  IsKind<VALUE_UNDEFINED>(result, argc, args);
}
void F_IsInt32(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { IsKind<VALUE_INT32>(result, argc, args); }
void F_IsVec4(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { IsKind<VALUE_VEC4>(result, argc, args); }
void F_IsMatrix(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  IsKind<VALUE_MATRIX>(result, argc, args);
}
void F_IsInt64(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { IsKind<VALUE_INT64>(result, argc, args); }
void F_IsBool(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { IsKind<VALUE_BOOL>(result, argc, args); }

void F_Real(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The argument is converted before the result is written, so the conversion reads its input
  // intact even if both share a slot.
  RValue_SetReal(result, Value_ToReal(a));
}

void F_Int64(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetInt64(result, Value_ToInt64(a));
}

void F_Ptr(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // Read into a local first, because the clear below releases what result held.
  const uint32_t pointer = Value_ToPointer(a);
  RValue_Clear(result);
  // Assigning the unsigned 32-bit number to the 64-bit field sets its upper half to zero, so no
  // bits of the former value stay in the payload.
  result->v64 = pointer;
  result->kind = VALUE_PTR;
}
