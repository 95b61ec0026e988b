#include "platform/foreign_call.h"

#include <dlfcn.h>
#include <ffi.h>

#include <mutex>

namespace {

// libffi is loaded with the first call shape prepared (the first extension
// function a game calls), not when every game starts.
struct FfiLibrary {
  decltype(&::ffi_prep_cif) prepCif = nullptr;
  decltype(&::ffi_call) call = nullptr;
  ffi_type* typeDouble = nullptr;
  ffi_type* typePointer = nullptr;
};

const FfiLibrary* Ffi() {
  static FfiLibrary table;
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = dlopen("libffi.so.8", RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    table.prepCif = reinterpret_cast<decltype(table.prepCif)>(dlsym(library, "ffi_prep_cif"));
    table.call = reinterpret_cast<decltype(table.call)>(dlsym(library, "ffi_call"));
    table.typeDouble = static_cast<ffi_type*>(dlsym(library, "ffi_type_double"));
    table.typePointer = static_cast<ffi_type*>(dlsym(library, "ffi_type_pointer"));
    loaded = table.prepCif && table.call && table.typeDouble && table.typePointer;
  });
  return loaded ? &table : nullptr;
}

}  // namespace

struct ForeignCall::Shape {
  ffi_cif cif{};
  ffi_type* types[kMaxArguments] = {};
  int count = 0;
  bool pointerResult = false;
};

std::unique_ptr<ForeignCall> ForeignCall::Create(void* function, int argumentCount, const bool* pointerArgs,
                                                 bool pointerResult, bool stdcall) {
  if (!function || argumentCount < 0 || argumentCount > kMaxArguments) return nullptr;
  const FfiLibrary* ffi = Ffi();
  if (!ffi) return nullptr;
  std::unique_ptr<ForeignCall> call(new ForeignCall());
  call->function_ = function;
  call->shape_ = std::make_unique<Shape>();
  Shape& s = *call->shape_;
  s.count = argumentCount;
  s.pointerResult = pointerResult;
  for (int i = 0; i < argumentCount; ++i) s.types[i] = pointerArgs[i] ? ffi->typePointer : ffi->typeDouble;
  ffi_abi abi = FFI_DEFAULT_ABI;
#if defined(__i386__) && !defined(_WIN64)
  if (stdcall) abi = FFI_STDCALL;
#else
  (void)stdcall;
#endif
  if (ffi->prepCif(&s.cif, abi, static_cast<unsigned>(argumentCount), pointerResult ? ffi->typePointer : ffi->typeDouble,
                   s.types) != FFI_OK) {
    return nullptr;
  }
  return call;
}

ForeignCall::~ForeignCall() = default;

ForeignValue ForeignCall::Call(const ForeignValue* arguments) const {
  const Shape& s = *shape_;
  // A call exists only once its shape was prepared: the library is loaded.
  const auto call = Ffi()->call;
  void* values[kMaxArguments];
  // libffi reads each argument from where its pointer points: the double or
  // the pointer member of the value, both at its start.
  for (int i = 0; i < s.count; ++i) values[i] = const_cast<ForeignValue*>(&arguments[i]);
  ForeignValue result{};
  if (s.pointerResult) {
    // A pointer result is written as a full return register (ffi_arg wide).
    ffi_arg raw = 0;
    call(const_cast<ffi_cif*>(&s.cif), FFI_FN(function_), &raw, values);
    result.pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(raw));
  } else {
    double number = 0.0;
    call(const_cast<ffi_cif*>(&s.cif), FFI_FN(function_), &number, values);
    result.number = number;
  }
  return result;
}
