// Values for the data-structure tests: owned RValues made from numbers and
// texts, and calls of ds_* handlers with such arguments.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "ds/ds_tables.h"
#include "ds/ds_value.h"
#include "support/error_capture.h"

// A value that releases what it holds.
struct Val {
  RValue v;
  Val() { RValue_MarkEmpty(&v); }
  Val(double real) : Val() { RValue_SetReal(&v, real); }  // NOLINT: implicit by design
  Val(int real) : Val(static_cast<double>(real)) {}       // NOLINT
  Val(const char* text) : Val() { RValue_SetString(&v, text); }  // NOLINT
  Val(const RValue& other) : Val() { RValue_Assign(&v, &other); }  // NOLINT
  Val(const Val& other) : Val() { RValue_Assign(&v, &other.v); }
  Val& operator=(const Val& other) {
    RValue_Assign(&v, &other.v);
    return *this;
  }
  ~Val() { RValue_Clear(&v); }
  static Val Int64(int64_t i) {
    Val out;
    RValue_SetInt64(&out.v, i);
    return out;
  }
  static Val Int32(int32_t i) {
    Val out;
    RValue_SetInt32(&out.v, i);
    return out;
  }
  static Val Bool(bool b) {
    Val out;
    RValue_SetBool(&out.v, b);
    return out;
  }
  static Val Undefined() { return Val(); }
  static Val Marked(double id, uint32_t mark) {
    Val out(id);
    out.v.kind |= mark;
    return out;
  }
  uint32_t Kind() const { return v.Kind(); }
  double Real() const { return v.real; }
  std::string Text() const {
    const char* t = RValue_GetString(&v);
    return t ? t : "";
  }
  const RValue* operator&() const { return &v; }  // NOLINT: reads like a value
  RValue* operator&() { return &v; }              // NOLINT
};

inline std::string TakeText(char* text) {
  std::string s = text ? text : "";
  MemoryManager_Free(text);
  return s;
}

// Calls a handler with the values as its arguments; the result starts
// undefined unless given.
inline Val CallDs(TRoutine handler, std::initializer_list<Val> args, Val result = Val()) {
  std::vector<RValue> raw;
  for (const Val& a : args) raw.push_back(a.v);  // borrowed: the Vals keep them alive
  handler(&result.v, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
  return result;
}

// Each test starts with empty id tables and the default precision.
class DsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DsTables_FreeAll();
    DsPrecision_Set(1e-08);
  }
  void TearDown() override {
    DsTables_FreeAll();
    DsPrecision_Set(1e-08);
  }
};

// For tests of the script functions: their error reports are collected.
class DsErrorTest : public DsTest {
 protected:
  static constexpr const char* kMissing = "Data structure with index does not exist.";
  ErrorCapture errors_;
};
