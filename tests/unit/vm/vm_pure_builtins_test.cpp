#include "vm/vm_pure_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "support/error_capture.h"
#include "support/function_call.h"

namespace {

using PureTextBuiltins = MathGroupTest;

constexpr double kPureTextNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPureTextInf = std::numeric_limits<double>::infinity();

// ASCII, multi-byte, empty, and bytes that are one character each without
// being ASCII (they cannot start a UTF-8 sequence).
const char* const kPureTexts[] = {"",           "a",     "\xC3\xA9",      "abc",          "hello world", "h\xC3\xA9llo",
                                  "\xE2\x82\xAC!", "\xFF\xFEx", "Mixed CASE 09", "  ",         "o"};
// Positions and counts inside, at the edges of and outside every text, and
// reals that are not whole, not finite or beyond 32 bits; character codes.
const double kPureNumbers[] = {kPureTextNaN, -kPureTextInf, kPureTextInf, -3e9, -1, 0,  0.5,          1,
                               1.9,          2,             3,            6,    100, 2147483647.0, 2147483648.0, 1e300,
                               65,           233,           8364,         0x1F600, -191};

struct PureTextCall {
  const char* name;
  const char* kinds;  // of each argument: 's' a text, 'r' a number
  bool always;        // worked out for every text (else only some)
};
const PureTextCall kPureTextCalls[] = {
    {"string_copy", "srr", true},  {"string_delete", "srr", true}, {"string_insert", "ssr", true},
    {"string_upper", "s", true},   {"string_lower", "s", true},    {"string_pos", "ss", true},
    {"ord", "s", true},            {"chr", "r", true},             {"string_length", "s", true},
    {"string_char_at", "sr", false}, {"string_ord_at", "sr", false},
};

uint8_t PureOf(const char* name, int argc) {
  int id = -1;
  EXPECT_TRUE(Function_Find(name, &id)) << name;
  FunctionEntry* entry = nullptr;
  TRoutine handler = nullptr;
  int count = 0;
  Function_GetEntry(id, &entry, &handler, &count);
  return VM_PureBuiltinOf(handler, argc);
}

std::string Describe(const char* name, const std::vector<TestValue>& args) {
  std::string out = name;
  for (const TestValue& a : args) {
    out += a.Kind() == VALUE_STRING ? " \"" + a.Text() + "\"" : " " + std::to_string(a.Real());
  }
  return out;
}

// Every argument list of the call's kinds over the texts and numbers.
void EachArguments(const char* kinds, std::vector<TestValue>* args, size_t at,
                   const std::function<void(const std::vector<TestValue>&)>& each) {
  if (kinds[at] == 0) {
    each(*args);
    return;
  }
  if (kinds[at] == 's') {
    for (const char* t : kPureTexts) {
      args->push_back(TestValue(t));
      EachArguments(kinds, args, at + 1, each);
      args->pop_back();
    }
  } else {
    for (double r : kPureNumbers) {
      args->push_back(TestValue(r));
      EachArguments(kinds, args, at + 1, each);
      args->pop_back();
    }
  }
}

// What the machine works out in place is what the handler gives: the same
// kind and number, or the same text with its measured character count, the
// shared value for a text of one byte or none; the arguments keep their
// references once the result is let go.
TEST_F(PureTextBuiltins, InPlaceResultsAreTheHandlersForEveryTextAndNumber) {
  ErrorCapture errors;
  for (const PureTextCall& call : kPureTextCalls) {
    const int argc = static_cast<int>(std::strlen(call.kinds));
    const uint8_t pure = PureOf(call.name, argc);
    ASSERT_NE(pure, kPureNone) << call.name;
    int taken = 0;
    std::vector<TestValue> args;
    EachArguments(call.kinds, &args, 0, [&](const std::vector<TestValue>& given) {
      const std::string what = Describe(call.name, given);
      const TestValue expected = CallFunction(call.name, given);
      std::vector<int32_t> references;
      for (const TestValue& a : given) references.push_back(a.Kind() == VALUE_STRING ? a.v.str->refCount : 0);
      std::vector<RValue> in(given.size());
      for (size_t i = 0; i < given.size(); ++i) in[i] = given[i].v;  // a view, as the stack holds them
      RValue result;
      RValue_MarkEmpty(&result);
      const bool took = VM_PureBuiltinRun(pure, argc, in.data(), &result);
      if (call.always) {
        EXPECT_TRUE(took) << what;
      }
      if (!took) return;
      ++taken;
      ASSERT_EQ(result.Kind(), expected.Kind()) << what;
      if (result.Kind() == VALUE_REAL) {
        EXPECT_EQ(result.real, expected.Real()) << what;
      } else {
        RefString* s = result.str;
        ASSERT_TRUE(s && s->text) << what;
        EXPECT_EQ(std::string(s->text), expected.Text()) << what;
        EXPECT_EQ(s->size, std::strlen(s->text)) << what;
        if (s->chars >= 0) {
          EXPECT_EQ(s->chars, UTF8_Length(s->text)) << what;
          bool ascii = true;
          for (const char* p = s->text; *p; ++p) ascii &= static_cast<unsigned char>(*p) < 0x80;
          EXPECT_EQ(s->ascii, ascii) << what;
        }
        if (s->size < 2) {
          EXPECT_EQ(s, expected.v.str) << what << ": the shared value";
        }
      }
      RValue_Clear(&result);
      for (size_t i = 0; i < given.size(); ++i) {
        if (given[i].Kind() == VALUE_STRING) {
          EXPECT_EQ(given[i].v.str->refCount, references[i]) << what;
        }
      }
    });
    EXPECT_GT(taken, 0) << call.name;
  }
  EXPECT_EQ(errors.Take(), "");
}

// An argument of another kind (a number for a text, a text or a bool for a
// number, a string value without a text, undefined) is left to the handler,
// which reports it: nothing is worked out or written.
TEST_F(PureTextBuiltins, ArgumentsOfOtherKindsAreLeftToTheHandler) {
  TestValue noText = TestValue::OfKind(VALUE_STRING);
  TestValue flag(1.0);
  flag.v.kind = VALUE_BOOL;
  const TestValue others[] = {TestValue(7.0), TestValue("12"), flag, noText, TestValue()};
  for (const PureTextCall& call : kPureTextCalls) {
    const int argc = static_cast<int>(std::strlen(call.kinds));
    const uint8_t pure = PureOf(call.name, argc);
    for (int wrong = 0; wrong < argc; ++wrong) {
      for (const TestValue& other : others) {
        const bool text = call.kinds[wrong] == 's';
        const bool ownKind = text ? other.Kind() == VALUE_STRING && other.v.str : other.Kind() == VALUE_REAL;
        if (ownKind) continue;
        std::vector<RValue> in(static_cast<size_t>(argc));
        std::vector<TestValue> held;
        held.reserve(static_cast<size_t>(argc));
        for (int i = 0; i < argc; ++i) {
          held.push_back(i == wrong ? other : call.kinds[i] == 's' ? TestValue("abc") : TestValue(2.0));
          in[static_cast<size_t>(i)] = held.back().v;
        }
        RValue result;
        result.v64 = 0x1234;
        result.flags = 0;
        result.kind = VALUE_REAL;
        EXPECT_FALSE(VM_PureBuiltinRun(pure, argc, in.data(), &result))
            << call.name << " argument " << wrong + 1 << " of kind " << other.Kind();
        EXPECT_EQ(result.v64, 0x1234) << call.name;
        EXPECT_EQ(result.kind, static_cast<uint32_t>(VALUE_REAL)) << call.name;
      }
    }
  }
}

}  // namespace
