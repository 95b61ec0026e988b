/*
 * Makes native calls through libffi for signatures known only at run time. Create turns the
 * pointer-or-double flags into a prepared ffi_cif held in a Shape; Call gathers the addresses of
 * the caller's values and runs the function with it. Call changes nothing in the object, so one
 * prepared shape serves repeated calls.
 */
#include "platform/foreign_call.h"

#include <ffi.h>

struct ForeignCall::Shape {
  ffi_cif cif{};
  // ffi_prep_cif keeps a pointer to this array in cif instead of copying it, so both live in one
  // heap block that stays put.
  ffi_type* types[kMaxArguments] = {};
  int count = 0;
  bool pointerResult = false;
};

std::unique_ptr<ForeignCall> ForeignCall::Create(void* function, int argumentCount, const bool* pointerArgs,
                                                 bool pointerResult, bool stdcall) {
  if (!function || argumentCount < 0 || argumentCount > kMaxArguments) return nullptr;
  std::unique_ptr<ForeignCall> call(new ForeignCall());
  call->function_ = function;
  call->shape_ = std::make_unique<Shape>();
  Shape& s = *call->shape_;
  s.count = argumentCount;
  s.pointerResult = pointerResult;
  for (int i = 0; i < argumentCount; ++i) s.types[i] = pointerArgs[i] ? &ffi_type_pointer : &ffi_type_double;
  ffi_abi abi = FFI_DEFAULT_ABI;
#if defined(__i386__) && !defined(_WIN64)
  if (stdcall) abi = FFI_STDCALL;
#else
  (void)stdcall;
#endif
  ffi_type* const resultType = pointerResult ? &ffi_type_pointer : &ffi_type_double;
  // On failure the half-built object is freed as call leaves scope.
  if (ffi_prep_cif(&s.cif, abi, static_cast<unsigned>(argumentCount), resultType, s.types) != FFI_OK) {
    return nullptr;
  }
  return call;
}

ForeignCall::~ForeignCall() = default;

ForeignValue ForeignCall::Call(const ForeignValue* arguments) const {
  const Shape& s = *shape_;
  void* values[kMaxArguments];
  // libffi reads each argument from where its pointer points: the double or
  // the pointer member of the value, both at its start.
  for (int i = 0; i < s.count; ++i) values[i] = const_cast<ForeignValue*>(&arguments[i]);
  ForeignValue result{};
  if (s.pointerResult) {
    // A pointer result is written as a full return register (ffi_arg wide).
    ffi_arg raw = 0;
    ffi_call(const_cast<ffi_cif*>(&s.cif), FFI_FN(function_), &raw, values);
    result.pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(raw));
  } else {
    double number = 0.0;
    ffi_call(const_cast<ffi_cif*>(&s.cif), FFI_FN(function_), &number, values);
    result.number = number;
  }
  return result;
}
