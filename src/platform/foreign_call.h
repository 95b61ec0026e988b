// Calls into native functions whose shape is known only at run time: each
// argument an 8-byte double or a pointer, the result a double or a pointer.
#pragma once

#include <cstdint>
#include <memory>

union ForeignValue {
  double number;
  const void* pointer;
};

class ForeignCall {
 public:
  static constexpr int kMaxArguments = 16;
  // The call shape of a function: argument i is a pointer when pointerArgs[i],
  // else a double. stdcall asks for the callee-cleans convention where the
  // machine has one (x86-64 has a single convention, which serves both).
  // Null when the shape cannot be prepared.
  static std::unique_ptr<ForeignCall> Create(void* function, int argumentCount, const bool* pointerArgs,
                                             bool pointerResult, bool stdcall);
  ~ForeignCall();
  ForeignCall(const ForeignCall&) = delete;
  ForeignCall& operator=(const ForeignCall&) = delete;

  // Calls with argumentCount values; the result's member of the result kind
  // is set.
  ForeignValue Call(const ForeignValue* arguments) const;

 private:
  ForeignCall() = default;
  struct Shape;
  std::unique_ptr<Shape> shape_;
  void* function_ = nullptr;
};
