// Calls built-in script functions by name through the function table the way
// the virtual machine does: the entry is made current, the result starts as
// a real (0 unless asked), and the arguments are released after the call.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/vm_startup.h"
#include "core/function_table.h"
#include "vm/function_lookup.h"
#include "core/value.h"

// An argument or result that releases what it holds.
class TestValue {
 public:
  TestValue() { RValue_MarkEmpty(&v); }
  TestValue(double real) {  // NOLINT: numbers read naturally in argument lists
    RValue_MarkEmpty(&v);
    RValue_SetReal(&v, real);
  }
  TestValue(int real) : TestValue(static_cast<double>(real)) {}  // NOLINT: 0 is no text
  TestValue(const char* text) {  // NOLINT
    RValue_MarkEmpty(&v);
    RValue_SetString(&v, text);
  }
  explicit TestValue(const RValue& shared) {
    RValue_MarkEmpty(&v);
    RValue_Copy(&v, &shared);
  }
  TestValue(const TestValue& other) {
    RValue_MarkEmpty(&v);
    RValue_Copy(&v, &other.v);
  }
  TestValue& operator=(const TestValue& other) {
    if (this != &other) RValue_Assign(&v, &other.v);
    return *this;
  }
  ~TestValue() { RValue_Clear(&v); }

  static TestValue OfKind(uint32_t kind, int64_t payload = 0) {
    TestValue t;
    t.v.v64 = payload;
    t.v.kind = kind;
    return t;
  }

  uint32_t Kind() const { return v.Kind(); }
  double Real() const { return v.real; }
  std::string Text() const {
    const char* text = RValue_GetString(&v);
    return text ? text : "";
  }

  RValue v;
};

// self and other are the instances the call is made for; the result starts as
// the marker, so that a handler that leaves it shows.
inline TestValue CallFunction(const char* name, const std::vector<TestValue>& arguments, CInstance* self = nullptr,
                              CInstance* other = nullptr, double marker = 0.0) {
  int id = -1;
  EXPECT_TRUE(Function_Find(name, &id)) << name;
  TestValue result(marker);
  if (id < 0) return result;
  FunctionEntry* entry = nullptr;
  TRoutine handler = nullptr;
  int count = 0;
  Function_GetEntry(id, &entry, &handler, &count);
  std::vector<RValue> args(arguments.size());
  size_t i = 0;
  for (const TestValue& a : arguments) {
    RValue_MarkEmpty(&args[i]);
    RValue_Copy(&args[i++], &a.v);
  }
  g_currentFunction = entry;
  handler(&result.v, self, other, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
  g_currentFunction = nullptr;
  for (RValue& a : args) RValue_Clear(&a);
  return result;
}

// The "Math.." group registered alone in the function table.
class MathGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_FreeTable();
    Math_Register();
  }
  void TearDown() override { Function_FreeTable(); }
};

inline double CallReal(const char* name, const std::vector<TestValue>& arguments) {
  const TestValue r = CallFunction(name, arguments);
  EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
  return r.Real();
}

inline std::string CallText(const char* name, const std::vector<TestValue>& arguments) {
  const TestValue r = CallFunction(name, arguments);
  EXPECT_EQ(r.Kind(), VALUE_STRING) << name;
  return r.Text();
}
