// The script object runtime in-process: conversions, equality, the property
// model, exceptions, the array core, dates, UTF-16 texts and the collector's
// roots. Paths that need no built-in object are also played as games
// (tests/e2e/script_object_game_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/crc32.h"
#include "core/memory_manager.h"
#include "core/watch_guard.h"
#include "script/js_date.h"
#include "script/js_functions.h"
#include "script/js_internal.h"
#include "script/js_name_cache.h"
#include "script/js_runtime.h"
#include "script/js_text.h"
#include "script/script_startup.h"
#include "support/error_capture.h"
#include "support/world_fixture.h"
#include "vm/code.h"
#include "vm/variable_list.h"
#include "vm/vm_internal.h"
#include "io/game_data.h"

namespace {

constexpr double kJsRuntimeNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kJsRuntimeInf = std::numeric_limits<double>::infinity();

RValue JsRuntimeReal(double d) {
  RValue v;
  v.v64 = 0;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

RValue Bool(bool b) {
  RValue v = JsRuntimeReal(b ? 1.0 : 0.0);
  v.kind = VALUE_BOOL;
  return v;
}

RValue Null() {
  RValue v;
  JS_SetNull(&v);
  return v;
}

RValue JsRuntimeUndefined() {
  RValue v;
  RValue_MarkEmpty(&v);
  return v;
}

class JSRuntimeTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    savedMode_ = g_javaScriptMode;
    g_javaScriptMode = true;
    Variable_SetSlotCounts(0, 0);
    JS_InitRuntime();
  }
  void TearDown() override {
    for (RValue& v : held_) RValue_Clear(&v);
    JS_ShutdownRuntime();
    g_javaScriptMode = savedMode_;
    capture_.Take();
    WorldFixture::TearDown();
  }

  // A string value released at the end of the test.
  RValue Text(const char* s) {
    RValue v;
    JS_MakeString(&v, s);
    held_.push_back(v);
    return v;
  }
  std::string TextOf(const RValue& v) {
    RValue s;
    RValue_MarkEmpty(&s);
    EXPECT_EQ(JS_ToString(&s, &v), kJSOk);
    std::string text = JS_Text(&s);
    RValue_Clear(&s);
    return text;
  }
  double NumberOf(const RValue& v) {
    RValue n = JsRuntimeReal(0);
    EXPECT_EQ(JS_ToNumber(&n, &v), kJSOk);
    return n.real;
  }
  QZObjectBase* NewObject() {
    RValue o;
    JS_CreateObject(&o);
    return o.obj;
  }
  RValue ObjectValue(QZObjectBase* o) {
    RValue v;
    JS_SetObject(&v, o);
    return v;
  }
  // A data property as [[Put]] stores it.
  void Put(QZObjectBase* o, const char* name, RValue value) { JS_Put(o, &value, name, false); }
  RValue Get(QZObjectBase* o, const char* name) {
    RValue v;
    RValue_MarkEmpty(&v);
    JS_Get(o, &v, name);
    held_.push_back(v);
    return v;
  }
  // The exception in flight (thrown with no code running, so its report went
  // to the capture).
  std::string Thrown(const char* property) {
    if (!JS_IsObjectValue(&g_jsThrow.value)) return "<no object>";
    return TextOf(Get(g_jsThrow.value.obj, property));
  }

  ErrorCapture capture_;
  std::vector<RValue> held_;
  bool savedMode_ = false;
};

TEST_F(JSRuntimeTest, NumbersBecomeTextInTheShortestLayout) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1e21, "1e+21"},
      {1.5e21, "1500000000000000000000"},
      {123e20, "12300000000000000000000"},
      {1e-6, "0.000001"},
      {1.5e-7, "1.5e-7"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {9007199254740992.0, "9007199254740992"},
      {-1.25, "-1.25"},
      {kJsRuntimeNaN, "NaN"},
      {kJsRuntimeInf, "Infinity"},
      {-kJsRuntimeInf, "-Infinity"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf(JsRuntimeReal(c.value)), c.text) << c.value;
  RValue int32;
  int32.v64 = 0;
  int32.v32 = -7;
  int32.flags = 0;
  int32.kind = VALUE_INT32;
  EXPECT_EQ(TextOf(int32), "-7");
  // Fixed digit counts, and a buffer too small for them.
  char buffer[kJSNumberTextMax];
  ASSERT_NE(JS_NumberToText(buffer, 2.0 / 3.0, 3, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "0.667");
  EXPECT_EQ(JS_NumberToText(buffer, 1.0, 0, 9), nullptr);
}

TEST_F(JSRuntimeTest, TextsBecomeNumbersByTheLanguagesGrammar) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {" 12 ", 12},        {"12px", kJsRuntimeNaN},      {"", 0},          {"   ", 0},           {"0x1F", 31},
      {"0X1f", 31},        {"0xG", kJsRuntimeNaN},       {"-Infinity", -kJsRuntimeInf}, {"Infinityx", kJsRuntimeNaN}, {"0xFFFFFFFF", -1},
      {"1e3", 1000},       {".5", 0.5},         {"+", kJsRuntimeNaN},      {"-0x10", kJsRuntimeNaN},       {"\xC2\xA0" "7\xE2\x80\xA8", 7},
      {"1e", kJsRuntimeNaN},        {"1e999", kJsRuntimeInf},
  };
  for (const auto& c : cases) {
    const double got = NumberOf(Text(c.text));
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(got)) << c.text;
    } else {
      EXPECT_EQ(got, c.value) << c.text;
    }
  }
  EXPECT_EQ(NumberOf(Null()), 0.0);
  EXPECT_TRUE(std::isnan(NumberOf(JsRuntimeUndefined())));
  EXPECT_EQ(NumberOf(Bool(true)), 1.0);
  const RValue zeroText = Text("0");
  EXPECT_TRUE(JS_ToBoolean(&zeroText));
  const RValue nan = JsRuntimeReal(kJsRuntimeNaN);
  EXPECT_FALSE(JS_ToBoolean(&nan));
  EXPECT_TRUE(JS_IsWhiteSpace(0x2029));
  EXPECT_TRUE(JS_IsWhiteSpace(0xFEFF));
  EXPECT_FALSE(JS_IsWhiteSpace(0x85));
}

TEST_F(JSRuntimeTest, Int32AndUint32ReduceModulo2To32Exactly) {
  const struct {
    double in;
    double int32;
    double uint32;
  } cases[] = {
      {2147483648.0, -2147483648.0, 2147483648.0},
      {4294967296.0 + 5, 5, 5},
      {-1.5, -1, 4294967295.0},
      {-1, -1, 4294967295.0},
      {kJsRuntimeNaN, 0, 0},
      {kJsRuntimeInf, 0, 0},
      // 2^63 + 2048 and beyond: no overflowing integer conversion.
      {9223372036854777856.0, 2048, 2048},
      {-9223372036854777856.0, -2048, 4294965248.0},
      {1e300, 0, 0},
  };
  for (const auto& c : cases) {
    RValue out = JsRuntimeReal(0);
    const RValue in = JsRuntimeReal(c.in);
    ASSERT_EQ(JS_ToInt32(&out, &in), kJSOk);
    EXPECT_EQ(out.real, c.int32) << c.in;
    ASSERT_EQ(JS_ToUint32(&out, &in), kJSOk);
    EXPECT_EQ(out.real, c.uint32) << c.in;
  }
}

TEST_F(JSRuntimeTest, LooseAndStrictEqualityConvertAsTheLanguageDoes) {
  QZObjectBase* three = NewObject();
  RValue valueOf = ObjectValue(JS_CreateNativeFunction(
      [](RValue* r, CInstance*, CInstance*, int, RValue*) { *r = JsRuntimeReal(3); }, 0, false));
  Put(three, "valueOf", valueOf);
  RValue int32;
  int32.v64 = 0;
  int32.v32 = 1;
  int32.flags = 0;
  int32.kind = VALUE_INT32;
  const struct {
    RValue x, y;
    bool loose, strict;
  } cases[] = {
      {Null(), JsRuntimeUndefined(), true, false},
      {Null(), JsRuntimeReal(0), false, false},
      {JsRuntimeUndefined(), JsRuntimeReal(0), false, false},
      {Text("1"), JsRuntimeReal(1), true, false},
      {Bool(true), JsRuntimeReal(1), true, false},
      {Bool(true), Text("1"), true, false},
      {ObjectValue(three), JsRuntimeReal(3), true, false},
      {JsRuntimeReal(kJsRuntimeNaN), JsRuntimeReal(kJsRuntimeNaN), false, false},
      {JsRuntimeReal(0.0), JsRuntimeReal(-0.0), true, true},
      {int32, int32, false, false},
      {int32, JsRuntimeReal(1), false, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    RValue r;
    ASSERT_EQ(JS_LooseEquals(&r, &cases[i].x, &cases[i].y), kJSOk) << i;
    EXPECT_EQ(r.real != 0.0, cases[i].loose) << i;
    EXPECT_EQ(JS_StrictEquals(&cases[i].x, &cases[i].y), cases[i].strict) << i;
  }
}

TEST_F(JSRuntimeTest, RelationalComparisonGivesUndefinedForNaNAndComparesTextsByCodePoint) {
  auto less = [](const RValue& x, const RValue& y) {
    RValue r;
    EXPECT_EQ(JS_CompareLess(&r, &x, &y, true), kJSOk);
    return r.Kind() == VALUE_UNDEFINED ? std::string("undefined") : r.real != 0.0 ? "true" : "false";
  };
  EXPECT_EQ(less(Text("a"), Text("ab")), "true");
  EXPECT_EQ(less(Text("b"), Text("a")), "false");
  EXPECT_EQ(less(JsRuntimeReal(1), JsRuntimeReal(kJsRuntimeNaN)), "undefined");
  EXPECT_EQ(less(JsRuntimeReal(-kJsRuntimeInf), JsRuntimeReal(-1e308)), "true");
  // U+FFFF sorts before U+10000 (by code point, not by UTF-16 unit).
  EXPECT_EQ(less(Text("\xEF\xBF\xBF"), Text("\xF0\x90\x80\x80")), "true");
  EXPECT_EQ(less(Text("10"), JsRuntimeReal(9)), "false");
}

TEST_F(JSRuntimeTest, TypeofNamesNullAnObjectAndFunctionsFunction) {
  auto typeOf = [&](RValue v) {
    RValue r;
    RValue_MarkEmpty(&r);
    JS_TypeOf(&r, nullptr, nullptr, 1, &v);
    held_.push_back(r);
    return std::string(JS_Text(&r));
  };
  EXPECT_EQ(typeOf(Null()), "object");
  EXPECT_EQ(typeOf(ObjectValue(JS_CreateNativeFunction(JS_FunctionProto_Call, 0, false))), "function");
  RValue record;
  RValue_MarkEmpty(&record);
  JS_NewProperty(&record, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(typeOf(record), "object");
  EXPECT_EQ(typeOf(Bool(false)), "boolean");
}

TEST_F(JSRuntimeTest, PropertiesInSlotsAndNamedNodesBehaveAlikeAndKeepTheirAttributes) {
  const int savedVersion = g_gameData.bytecodeVersion;
  g_gameData.bytecodeVersion = 15;
  g_instanceVariableCount = 4;
  CodeVariable_Init(0, 4);
  CodeVariable_SetName("inSlot", kScopeSelf, 2);
  // A script object has no slot of its own for the game variable; an
  // instance has.
  QZObjectBase* o = NewObject();
  EXPECT_EQ(JS_SlotOf(o, "inSlot"), -1);
  CInstance* inst = new CInstance(0, 0, 100503, -1, false);
  ASSERT_EQ(JS_SlotOf(inst, "inSlot"), 2);
  Put(inst, "inSlot", JsRuntimeReal(5));
  EXPECT_EQ(inst->slots[2].real, 5.0);
  EXPECT_EQ(Get(inst, "inSlot").real, 5.0);
  delete inst;
  Put(o, "inSlot", JsRuntimeReal(1));
  Put(o, "named", JsRuntimeReal(2));
  EXPECT_EQ(Get(o, "inSlot").real, 1.0);
  EXPECT_EQ(Get(o, "named").real, 2.0);
  Put(o, "inSlot", JsRuntimeReal(3));
  EXPECT_EQ(Get(o, "inSlot").real, 3.0);
  // hasOwnProperty answers a boolean; a property holding undefined is present
  // but not enumerable.
  Put(o, "hollow", JsRuntimeUndefined());
  RValue name = Text("hollow");
  RValue r;
  RValue_MarkEmpty(&r);
  JS_ObjectProto_HasOwnProperty(&r, reinterpret_cast<CInstance*>(o), nullptr, 1, &name);
  EXPECT_EQ(r.Kind(), VALUE_BOOL);
  EXPECT_EQ(r.real, 1.0);
  JS_ObjectProto_PropertyIsEnumerable(&r, reinterpret_cast<CInstance*>(o), nullptr, 1, &name);
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.real, 0.0);
  // A non-extensible object refuses new names.
  JS_SetInternalReal(o, "[[Extensible]]", 0);
  EXPECT_FALSE(JS_CanPut(o, "fresh"));
  RValue v = JsRuntimeReal(4);
  v.flags = kJSAttributeMask;
  EXPECT_EQ(JS_Object_DefineOwnProperty(o, "fresh", &v, false), 0);
  JS_ObjectProto_ToString(&r, reinterpret_cast<CInstance*>(o), nullptr, 0, nullptr);
  EXPECT_STREQ(JS_Text(&r), "[object Object]");
  RValue_Clear(&r);
  CodeVariable_Init(0, 0);
  g_gameData.bytecodeVersion = savedVersion;
}

// An object literal's keys of each kind: a string naming a game variable,
// a string naming a new property, and a number, which names the property of
// its text; each is a named property of the object, which has no slot for the
// variable. A string key is held once more, by the property, and no more.
TEST_F(JSRuntimeTest, ObjectLiteralKeysOfEveryKindNameTheirProperties) {
  const int savedVersion = g_gameData.bytecodeVersion;
  g_gameData.bytecodeVersion = 15;
  g_instanceVariableCount = 4;
  CodeVariable_Init(0, 4);
  CodeVariable_SetName("inSlot", kScopeSelf, 2);
  RValue args[6] = {Text("inSlot"), JsRuntimeReal(1), Text("named"), JsRuntimeReal(2), JsRuntimeReal(7),
                    JsRuntimeReal(3)};
  RValue made;
  RValue_MarkEmpty(&made);
  JS_NewObjectFunction(&made, nullptr, nullptr, 6, args);
  ASSERT_TRUE(JS_IsObjectValue(&made));
  QZObjectBase* o = made.obj;
  EXPECT_EQ(Get(o, "inSlot").real, 1.0);
  EXPECT_EQ(o->slotCount, 2);
  ASSERT_NE(JS_FindNamed(o, "inSlot"), nullptr);
  EXPECT_EQ(JS_FindNamed(o, "inSlot")->value.real, 1.0);
  EXPECT_EQ(Get(o, "named").real, 2.0);
  EXPECT_EQ(Get(o, "7").real, 3.0);
  // (The literal's key cache may keep the key too, or have let it go for
  // another key that shares its entry: which depends on where the strings
  // lie, so each property's own hold is what is counted.)
  JS_NewObjectFunction(&made, nullptr, nullptr, 6, args);
  const int32_t held = args[2].str->refCount;
  made.obj->properties->Reset();
  EXPECT_EQ(args[2].str->refCount, held - 1);
  o->properties->Reset();
  EXPECT_EQ(args[2].str->refCount, held - 2);
  CodeVariable_Init(0, 0);
  g_gameData.bytecodeVersion = savedVersion;
}

// A function object has only the runtime's two value slots: a property named
// like a game variable lives in its property list, whether it is written by
// the variable's slot number (as code does) or by name, and what it holds is
// kept across a collection.
TEST_F(JSRuntimeTest, AFunctionObjectKeepsAPropertyNamedLikeAGameVariable) {
  const int savedVersion = g_gameData.bytecodeVersion;
  g_gameData.bytecodeVersion = 15;
  g_instanceVariableCount = 8;
  CodeVariable_Init(0, 8);
  CodeVariable_SetName("tally", kScopeSelf, 6);
  QZObjectBase* f = JS_CreateNativeFunction(&JS_ObjectProto_ToString, 0, false);
  EXPECT_LT(f->slotCount, 7);
  EXPECT_EQ(JS_SlotOf(f, "tally"), -1);
  RValue three = JsRuntimeReal(3);
  EXPECT_EQ(JS_PutWithSlot(f, &three, "tally", 6, false), kJSOk);
  RValue out;
  RValue_MarkEmpty(&out);
  EXPECT_EQ(JS_GetWithSlot(f, &out, "tally", 6), kJSOk);
  EXPECT_EQ(out.real, 3.0);
  EXPECT_EQ(Get(f, "tally").real, 3.0);
  // Written again by name, then read by slot number and by name.
  Put(f, "tally", JsRuntimeReal(4));
  EXPECT_EQ(JS_GetWithSlot(f, &out, "tally", 6), kJSOk);
  EXPECT_EQ(out.real, 4.0);
  // An instance keeps the same name in its slot.
  CInstance* o = new CInstance(0, 0, 100502, -1, false);
  EXPECT_EQ(JS_SlotOf(o, "tally"), 6);
  Put(o, "tally", JsRuntimeReal(5));
  EXPECT_EQ(o->slots[6].real, 5.0);
  // Read through functions up to a prototype that has the slot.
  QZObjectBase* h = JS_CreateNativeFunction(&JS_ObjectProto_ToString, 0, false);
  QZObjectBase* g = JS_CreateNativeFunction(&JS_ObjectProto_ToString, 0, false);
  JS_SetNameObject(h, kNamePrototype, o, 0);
  JS_SetNameObject(g, kNamePrototype, h, 0);
  EXPECT_EQ(JS_GetWithSlot(g, &out, "tally", 6), kJSOk);
  EXPECT_EQ(out.real, 5.0);
  EXPECT_EQ(Get(g, "tally").real, 5.0);
  // An object held only by the function's property survives a collection.
  CInstance* kept = new CInstance(0, 0, 100501, -1, false);
  kept->AddObject("fn", f, 7);
  QZObjectBase* child = NewObject();
  Put(child, "tally", JsRuntimeReal(6));
  Put(f, "tally", ObjectValue(child));
  EXPECT_FALSE(GC_Collect(child));
  EXPECT_FALSE(GC_Collect(f));
  RValue now = Get(f, "tally");
  ASSERT_TRUE(JS_IsObjectValue(&now));
  EXPECT_EQ(now.obj, child);
  EXPECT_EQ(Get(child, "tally").real, 6.0);
  delete kept;
  delete o;
  CodeVariable_Init(0, 0);
  g_gameData.bytecodeVersion = savedVersion;
}

// A script object's own keys as for-in lists them, in its order.
std::vector<std::string> OwnKeys(QZObjectBase* o) {
  std::vector<std::string> keys;
  JSPropertyIterator it;
  JS_PropertyIterator_Init(&it, o, 1);
  RValue key, value;
  while (keys.size() < 1000 && JS_PropertyIterator_Next(&it, &key, &value)) {
    keys.push_back(JS_Text(&key));
    RValue_Clear(&key);
    RValue_Clear(&value);
  }
  JS_PropertyIterator_Release(&it);
  return keys;
}

// A script object has no slot for each game variable: properties named like
// game variables and others live side by side in its property list, in the
// order they were added, however many there are, whichever way they are
// reached (by name, by the variable's slot number as code does, by the
// machine's own reads and writes of self and the scope chain).
TEST_F(JSRuntimeTest, AScriptObjectKeepsItsPropertiesInTheOrderTheyWereAdded) {
  const int savedVersion = g_gameData.bytecodeVersion;
  g_gameData.bytecodeVersion = 15;
  g_instanceVariableCount = 40;
  CodeVariable_Init(0, 40);
  for (int i = 2; i < 40; ++i) CodeVariable_SetName(("v" + std::to_string(i)).c_str(), kScopeSelf, i);
  // Many properties, variable names and others interleaved, last added first.
  QZObjectBase* o = NewObject();
  EXPECT_EQ(o->slotCount, 2);
  std::vector<std::string> names;
  for (int i = 39; i >= 2; --i) {
    names.push_back("v" + std::to_string(i));
    names.push_back("w" + std::to_string(i));
  }
  for (size_t i = 0; i < names.size(); ++i) Put(o, names[i].c_str(), JsRuntimeReal(static_cast<double>(i)));
  EXPECT_EQ(o->slotCount, 2);
  EXPECT_EQ(OwnKeys(o), names);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(Get(o, names[i].c_str()).real, static_cast<double>(i)) << names[i];
  // By the variable's slot number.
  RValue out;
  RValue_MarkEmpty(&out);
  EXPECT_EQ(JS_GetWithSlot(o, &out, "v7", 7), kJSOk);
  EXPECT_EQ(out.real, Get(o, "v7").real);
  RValue nine = JsRuntimeReal(9);
  EXPECT_EQ(JS_PutWithSlot(o, &nine, "v7", 7, false), kJSOk);
  EXPECT_EQ(Get(o, "v7").real, 9.0);
  // Deleted and added again: the property comes last, with its new value.
  RValue answer;
  RValue_MarkEmpty(&answer);
  JS_Delete(o, &answer, "v39", false);
  JS_Delete(o, &answer, "w20", false);
  EXPECT_EQ(Get(o, "v39").Kind(), VALUE_UNSET);
  Put(o, "v39", JsRuntimeReal(-1));
  std::vector<std::string> expected;
  for (const std::string& n : names) {
    if (n != "v39" && n != "w20") expected.push_back(n);
  }
  expected.push_back("v39");
  EXPECT_EQ(OwnKeys(o), expected);
  EXPECT_EQ(Get(o, "v39").real, -1.0);
  // The machine reaches a variable of self (a with-block over the object) by
  // the property of its name, and adds one there.
  RValue read;
  RValue_MarkEmpty(&read);
  ASSERT_TRUE(Variable_GetValue(reinterpret_cast<CInstance*>(o), kVariableIdBase + 39, kArrayNoIndex, &read));
  EXPECT_EQ(read.real, -1.0);
  EXPECT_TRUE(Variable_HasValue(o, kVariableIdBase + 39));
  RValue four = JsRuntimeReal(4);
  QZObjectBase* bare = NewObject();
  EXPECT_FALSE(Variable_HasValue(bare, kVariableIdBase + 12));
  ASSERT_TRUE(Variable_SetValue(reinterpret_cast<CInstance*>(bare), kVariableIdBase + 12, kArrayNoIndex, &four));
  EXPECT_EQ(Get(bare, "v12").real, 4.0);
  EXPECT_TRUE(Variable_HasValue(bare, kVariableIdBase + 12));
  EXPECT_EQ(OwnKeys(bare), std::vector<std::string>{"v12"});
  // A name the scope chain does not find is set on its innermost scope, as
  // a property of that name.
  QZObjectBase* savedHead = g_scopeHead;
  QZObjectBase* scope = NewObject();
  scope->scopeLink = nullptr;
  g_scopeHead = scope;
  RValue five = JsRuntimeReal(5);
  Variable_SetInScope(kVariableIdBase + 13, kArrayNoIndex, &five);
  RValue inScope;
  RValue_MarkEmpty(&inScope);
  EXPECT_TRUE(Variable_GetInScope(kVariableIdBase + 13, kArrayNoIndex, &inScope));
  g_scopeHead = savedHead;
  EXPECT_EQ(inScope.real, 5.0);
  EXPECT_EQ(Get(scope, "v13").real, 5.0);
  CodeVariable_Init(0, 0);
  g_gameData.bytecodeVersion = savedVersion;
}

// Objects made by one constructor list their properties in the order each
// was given them, and the literal of one key named twice keeps one property.
TEST_F(JSRuntimeTest, ObjectsOfOneMakingListTheirOwnOrderAndALiteralKeyNamedTwiceIsOneProperty) {
  const int savedVersion = g_gameData.bytecodeVersion;
  g_gameData.bytecodeVersion = 15;
  g_instanceVariableCount = 4;
  CodeVariable_Init(0, 4);
  CodeVariable_SetName("x", kScopeSelf, 2);
  CodeVariable_SetName("y", kScopeSelf, 3);
  struct OrderCase {
    std::vector<std::string> names;
  };
  const OrderCase cases[] = {{{"x", "y", "z"}}, {{"z", "y", "x"}}, {{"y", "z", "x"}}};
  std::vector<QZObjectBase*> made;
  for (const OrderCase& c : cases) {
    QZObjectBase* o = NewObject();
    for (const std::string& n : c.names) Put(o, n.c_str(), JsRuntimeReal(1));
    made.push_back(o);
  }
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(OwnKeys(made[i]), cases[i].names);
  // {x: 1, zz: 2, x: 3, zz: 4}: two properties, the last values.
  RValue args[8] = {Text("x"), JsRuntimeReal(1), Text("zz"), JsRuntimeReal(2),
                    Text("x"), JsRuntimeReal(3), Text("zz"), JsRuntimeReal(4)};
  RValue literal;
  RValue_MarkEmpty(&literal);
  JS_NewObjectFunction(&literal, nullptr, nullptr, 8, args);
  ASSERT_TRUE(JS_IsObjectValue(&literal));
  EXPECT_EQ(OwnKeys(literal.obj), (std::vector<std::string>{"x", "zz"}));
  EXPECT_EQ(Get(literal.obj, "x").real, 3.0);
  EXPECT_EQ(Get(literal.obj, "zz").real, 4.0);
  RValue answer;
  RValue_MarkEmpty(&answer);
  JS_Delete(literal.obj, &answer, "zz", false);
  EXPECT_EQ(Get(literal.obj, "zz").Kind(), VALUE_UNSET);
  CodeVariable_Init(0, 0);
  g_gameData.bytecodeVersion = savedVersion;
}

// Collections between changes of objects' properties keep what the
// properties hold now and free what they held before.
TEST_F(JSRuntimeTest, CollectionsKeepWhatObjectsHoldWhileTheirPropertiesChange) {
  const int savedVersion = g_gameData.bytecodeVersion;
  g_gameData.bytecodeVersion = 15;
  g_instanceVariableCount = 4;
  CodeVariable_Init(0, 4);
  CodeVariable_SetName("held", kScopeSelf, 2);
  CInstance* root = new CInstance(0, 0, 100504, -1, false);
  QZObjectBase* o = NewObject();
  root->AddObject("o", o, 7);
  std::vector<QZObjectBase*> children;
  // The object's keys as they should be listed.
  std::vector<std::string> keys;
  for (int round = 0; round < 6; ++round) {
    QZObjectBase* child = NewObject();
    Put(child, "n", JsRuntimeReal(round));
    // Odd rounds replace "held", named like a game variable; even ones add
    // a new name and delete that of two rounds before.
    const std::string name = round % 2 ? "held" : "p" + std::to_string(round);
    Put(o, name.c_str(), ObjectValue(child));
    if (std::find(keys.begin(), keys.end(), name) == keys.end()) keys.push_back(name);
    children.push_back(child);
    if (round >= 2 && round % 2 == 0) {
      RValue answer;
      RValue_MarkEmpty(&answer);
      const std::string old = "p" + std::to_string(round - 2);
      JS_Delete(o, &answer, old.c_str(), false);
      keys.erase(std::find(keys.begin(), keys.end(), old));
    }
    EXPECT_EQ(OwnKeys(o), keys);
    // Only the children of this round and the last are held; the others
    // are freed (and not asked about again: their records may be reused).
    for (size_t i = 0; i < children.size(); ++i) {
      if (!children[i]) continue;
      SCOPED_TRACE("round " + std::to_string(round) + " child " + std::to_string(i));
      const bool unreachable = i + 1 < static_cast<size_t>(round);
      EXPECT_EQ(GC_Collect(children[i]), unreachable);
      if (unreachable) children[i] = nullptr;
    }
    EXPECT_FALSE(GC_Collect(nullptr));
    EXPECT_EQ(Get(Get(o, name.c_str()).obj, "n").real, round);
  }
  EXPECT_FALSE(GC_Collect(o));
  delete root;
  CodeVariable_Init(0, 0);
  g_gameData.bytecodeVersion = savedVersion;
}

// An object's property list grows from a handful of properties, searched in
// the order they were added, past the count that gives it buckets, then loses
// and gets back some: each step keeps the order of for-in, one name cache
// per name finds the property on every object it is used with (a small list,
// a large one, one whose names came in another order), and collections keep
// what the properties hold now and free what they held before.
TEST_F(JSRuntimeTest, PropertyListsPastTheirSmallCountKeepOrderCachesAndWhatTheyHold) {
  CInstance* root = new CInstance(0, 0, 100505, -1, false);
  QZObjectBase* grown = NewObject();
  QZObjectBase* reversed = NewObject();
  QZObjectBase* small = NewObject();
  root->AddObject("grown", grown, 7);
  root->AddObject("reversed", reversed, 7);
  root->AddObject("small", small, 7);
  constexpr int kNames = 3 * kVariableListSmall;
  std::vector<std::string> names;
  std::vector<RValue> keys;
  std::vector<JSNameCache> caches(kNames);
  for (int i = 0; i < kNames; ++i) {
    names.push_back("q" + std::to_string(i));
    keys.push_back(Text(names.back().c_str()));
    JS_ResolveNameCache(&caches[i], keys.back().str);
  }
  // The child each property of grown holds, by name (null: none).
  std::vector<QZObjectBase*> children(kNames, nullptr);
  std::vector<std::string> order;
  auto check = [&](const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(OwnKeys(grown), order);
    EXPECT_FALSE(GC_Collect(nullptr));
    for (int i = 0; i < kNames; ++i) {
      SCOPED_TRACE(names[i]);
      RValue read;
      RValue_MarkEmpty(&read);
      const bool found = JS_FastGetNamed(grown, &caches[i], &read);
      EXPECT_EQ(found, children[i] != nullptr);
      if (found && children[i]) {
        EXPECT_EQ(read.obj, children[i]);
        EXPECT_EQ(Get(read.obj, "n").real, i);
      }
      EXPECT_EQ(Get(grown, names[i].c_str()).Kind(), children[i] ? VALUE_OBJECT : VALUE_UNSET);
      // The same cache on the object that took the names the other way round
      // and on one that has only the first.
      ASSERT_TRUE(JS_FastGetNamed(reversed, &caches[i], &read));
      EXPECT_EQ(read.real, -i);
      EXPECT_EQ(JS_FastGetNamed(small, &caches[i], &read), i == 0);
    }
  };
  Put(small, names[0].c_str(), JsRuntimeReal(0));
  for (int i = kNames - 1; i >= 0; --i) Put(reversed, names[i].c_str(), JsRuntimeReal(-i));
  for (int i = 0; i < kNames; ++i) {
    QZObjectBase* child = NewObject();
    Put(child, "n", JsRuntimeReal(i));
    Put(grown, names[i].c_str(), ObjectValue(child));
    children[i] = child;
    order.push_back(names[i]);
    if (i == kVariableListSmall - 1 || i == kVariableListSmall || i == kNames - 1) check("added " + names[i]);
  }
  // Deleted ones (the first, one in the middle and the last) are no longer
  // found, and their children are freed; one is added again, last.
  for (const int gone : {0, kVariableListSmall, kNames - 1}) {
    RValue answer;
    RValue_MarkEmpty(&answer);
    JS_Delete(grown, &answer, names[gone].c_str(), false);
    EXPECT_TRUE(GC_Collect(children[gone]));
    children[gone] = nullptr;
    order.erase(std::find(order.begin(), order.end(), names[gone]));
  }
  check("deleted");
  QZObjectBase* again = NewObject();
  Put(again, "n", JsRuntimeReal(kVariableListSmall));
  Put(grown, names[kVariableListSmall].c_str(), ObjectValue(again));
  children[kVariableListSmall] = again;
  order.push_back(names[kVariableListSmall]);
  check("added again");
  for (JSNameCache& cache : caches) JS_ReleaseNameCache(&cache);
  EXPECT_FALSE(GC_Collect(grown));
  delete root;
}

TEST_F(JSRuntimeTest, DeletingAndRedefiningFollowTheAttributes) {
  QZObjectBase* o = NewObject();
  RValue fixed = JsRuntimeReal(1);
  fixed.flags = kJSEnumerable | kJSWritable;
  ASSERT_EQ(JS_DefineOwnProperty(o, "fixed", &fixed, false), 1);
  // The same value and attributes again are accepted although not configurable.
  EXPECT_EQ(JS_DefineOwnProperty(o, "fixed", &fixed, false), 1);
  RValue answer;
  JS_Object_Delete(o, &answer, "fixed", false);
  EXPECT_EQ(answer.Kind(), VALUE_BOOL);
  EXPECT_EQ(answer.real, 0.0);
  JS_Object_Delete(o, &answer, "fixed", true);
  EXPECT_EQ(answer.real, 0.0);
  EXPECT_EQ(Thrown("name"), "TypeError");
  EXPECT_EQ(Thrown("message"), "Trying to delete a non-configurable variable in a strict mode script.");
  EXPECT_NE(capture_.Take().find("Unable to find a handler for exception"), std::string::npos);
  Put(o, "loose", JsRuntimeReal(2));
  JS_Object_Delete(o, &answer, "loose", true);
  EXPECT_EQ(answer.real, 1.0);
  EXPECT_EQ(Get(o, "loose").Kind(), VALUE_UNSET);
}

struct ConversionCase {
  const char* what;
  bool fromAccessor;      // the property starts as an accessor (else data 1)
  uint32_t startFlags;    // its attributes
  const char* descriptor; // "get": {get: g}; "value": {value: 7}; "writable": {writable: true}
  bool accepted;
  double read;            // what [[Get]] answers afterwards
  bool accessorAfter;
  uint32_t flagsAfter;
};

// Object.defineProperty turning a data property into an accessor or back
// converts a configurable one, keeping the attributes the descriptor leaves
// out, and throws a TypeError for a non-configurable one, which stays.
TEST_F(JSRuntimeTest, DefinePropertyConvertsBetweenDataAndAccessorWhenConfigurable) {
  constexpr uint32_t kEC = kJSEnumerable | kJSConfigurable;
  const ConversionCase cases[] = {
      {"data to accessor", false, kJSAttributeMask, "get", true, 42, true, kEC},
      {"hidden data to accessor", false, kJSConfigurable | kJSWritable, "get", true, 42, true, kJSConfigurable},
      {"accessor to data", true, kEC, "value", true, 7, false, kEC},
      {"hidden accessor to data", true, kJSConfigurable, "value", true, 7, false, kJSConfigurable},
      {"accessor to writable data", true, kEC, "writable", true, kJsRuntimeNaN, false, kJSAttributeMask},
      {"fixed data to accessor", false, kJSEnumerable | kJSWritable, "get", false, 1, false,
       kJSEnumerable | kJSWritable},
      {"fixed accessor to data", true, kJSEnumerable, "value", false, 42, true, kJSEnumerable},
  };
  QZObjectBase* getter = JS_CreateNativeFunction(
      [](RValue* r, CInstance*, CInstance*, int, RValue*) { *r = JsRuntimeReal(42); }, 0, false);
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.what);
    QZObjectBase* o = NewObject();
    RValue start = JsRuntimeReal(1);
    if (c.fromAccessor) {
      QZObjectBase* record = JS_AllocAccessorRecord();
      JS_SetObject(&record->slots[0], getter);
      record->slots[0].kind = VALUE_ACCESSOR;
      start = ObjectValue(record);
    }
    start.flags = c.startFlags;
    ASSERT_EQ(JS_DefineOwnProperty(o, "x", &start, false), 1);
    QZObjectBase* d = NewObject();
    if (std::strcmp(c.descriptor, "get") == 0) Put(d, "get", ObjectValue(getter));
    if (std::strcmp(c.descriptor, "value") == 0) Put(d, "value", JsRuntimeReal(7));
    if (std::strcmp(c.descriptor, "writable") == 0) Put(d, "writable", Bool(true));
    RValue args[3] = {ObjectValue(o), Text("x"), ObjectValue(d)};
    RValue result = {};
    RValue_MarkEmpty(&result);
    JS_Object_DefineProperty(&result, nullptr, nullptr, 3, args);
    if (c.accepted) {
      EXPECT_FALSE(g_jsThrow.inFlight);
      EXPECT_EQ(result.Kind(), VALUE_OBJECT);
    } else {
      EXPECT_TRUE(g_jsThrow.inFlight);
      EXPECT_EQ(Thrown("name"), "TypeError");
      EXPECT_NE(capture_.Take().find("Unable to find a handler for exception"), std::string::npos);
      JS_ResetExceptions();
    }
    const RValue read = Get(o, "x");
    if (std::isnan(c.read)) {
      EXPECT_EQ(read.Kind(), VALUE_UNDEFINED);
    } else {
      EXPECT_EQ(read.Kind(), VALUE_REAL);
      EXPECT_EQ(read.real, c.read);
    }
    RValue own;
    JS_OwnRaw(o, &own, "x");
    EXPECT_EQ(JS_IsAccessorValue(&own), c.accessorAfter);
    EXPECT_EQ(own.flags & kJSAttributeMask, c.flagsAfter);
  }
}

// A property instruction's name cache reads and writes the value in place; a
// data property turned into an accessor must send it the general way, and
// one turned back must be read and written in place again.
TEST_F(JSRuntimeTest, NameCachesLeaveAPropertyConvertedToAnAccessorToTheGeneralPath) {
  static double stored = 0;
  QZObjectBase* o = NewObject();
  Put(o, "x", JsRuntimeReal(1));
  RValue key = Text("x");
  JSNameCache cache;
  JS_ResolveNameCache(&cache, key.str);
  RValue read = JsRuntimeReal(0);
  ASSERT_TRUE(JS_FastGetNamed(o, &cache, &read));
  EXPECT_EQ(read.real, 1.0);
  RValue accessor = ObjectValue(JS_CreateNativeAccessor(
      [](RValue* r, CInstance*, CInstance*, int, RValue*) { *r = JsRuntimeReal(stored); },
      [](RValue*, CInstance*, CInstance*, int argc, RValue* args) {
        if (argc > 0) stored = args[0].real;
      }));
  accessor.flags = kJSEnumerable | kJSConfigurable;
  ASSERT_EQ(JS_DefineOwnProperty(o, "x", &accessor, true), 1);
  const RValue five = JsRuntimeReal(5);
  EXPECT_FALSE(JS_FastGetNamed(o, &cache, &read));
  EXPECT_FALSE(JS_FastPutNamed(o, &cache, &five));
  Put(o, "x", five);
  EXPECT_EQ(stored, 5.0);
  EXPECT_EQ(Get(o, "x").real, 5.0);
  RValue back = JsRuntimeReal(2);
  back.flags = kJSAttributeMask;
  ASSERT_EQ(JS_DefineOwnProperty(o, "x", &back, true), 1);
  ASSERT_TRUE(JS_FastPutNamed(o, &cache, &five));
  ASSERT_TRUE(JS_FastGetNamed(o, &cache, &read));
  EXPECT_EQ(read.real, 5.0);
  EXPECT_EQ(stored, 5.0);
  JS_ReleaseNameCache(&cache);
  EXPECT_EQ(capture_.Take(), "");  // nothing reported on the way
}

// New plain objects share their internal properties until one of them
// changes; whatever changes one object's leaves every other plain object as
// it was made.
TEST_F(JSRuntimeTest, ChangingOnePlainObjectsInternalPropertiesLeavesTheOthersAlone) {
  struct Change {
    const char* what;
    std::function<void(QZObjectBase*, QZObjectBase*)> apply;
    // What the changed object shows afterwards.
    bool extensible;
    bool ownPrototype;  // its prototype is the other object, not Object.prototype
    const char* className;
  };
  const Change changes[] = {
      {"preventExtensions",
       [](QZObjectBase* o, QZObjectBase*) {
         RValue arg;
         JS_SetObject(&arg, o);
         RValue r;
         RValue_MarkEmpty(&r);
         JS_Object_PreventExtensions(&r, nullptr, nullptr, 1, &arg);
       },
       false, false, "Object"},
      {"freeze",
       [](QZObjectBase* o, QZObjectBase*) {
         RValue arg;
         JS_SetObject(&arg, o);
         RValue r;
         RValue_MarkEmpty(&r);
         JS_Object_Freeze(&r, nullptr, nullptr, 1, &arg);
       },
       false, false, "Object"},
      {"a new prototype", [](QZObjectBase* o, QZObjectBase* other) { JS_SetNameObject(o, kNamePrototype, other, 0); },
       true, true, "Object"},
      {"an internal property by its text",
       [](QZObjectBase* o, QZObjectBase* other) { JS_SetInternalObject(o, "[[Prototype]]", other); },
       true, true, "Object"},
      {"a new class", [](QZObjectBase* o, QZObjectBase*) { JS_SetClass(o, "Date"); }, true, false, "Date"},
      // Internal properties are not writable: [[Put]] and an indexed write by
      // their text change nothing.
      {"a put of an internal name",
       [this](QZObjectBase* o, QZObjectBase* other) {
         Put(o, "[[Prototype]]", ObjectValue(other));
         Put(o, "[[Class]]", Text("Date"));
       },
       true, false, "Object"},
      {"a delete of an internal name",
       [](QZObjectBase* o, QZObjectBase*) {
         RValue answer;
         JS_Delete(o, &answer, "[[Prototype]]", false);
         JS_Delete(o, &answer, "[[Class]]", false);
       },
       true, false, "Object"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    QZObjectBase* other = NewObject();
    Put(other, "inherited", JsRuntimeReal(9));
    QZObjectBase* changed = NewObject();
    QZObjectBase* sibling = NewObject();
    Put(changed, "own", JsRuntimeReal(1));
    Put(sibling, "own", JsRuntimeReal(2));
    c.apply(changed, other);
    EXPECT_EQ(JS_IsExtensible(changed), c.extensible);
    EXPECT_EQ(JS_PrototypeOf(changed), c.ownPrototype ? other : g_jsPrototypes.object);
    EXPECT_STREQ(JS_ClassOf(changed), c.className);
    EXPECT_EQ(Get(changed, "inherited").Kind(), c.ownPrototype ? VALUE_REAL : VALUE_UNSET);
    EXPECT_EQ(Get(changed, "own").real, 1.0);
    // The sibling is as it was made.
    EXPECT_TRUE(JS_IsExtensible(sibling));
    EXPECT_EQ(JS_PrototypeOf(sibling), g_jsPrototypes.object);
    EXPECT_STREQ(JS_ClassOf(sibling), "Object");
    EXPECT_EQ(Get(sibling, "inherited").Kind(), VALUE_UNSET);
    EXPECT_EQ(Get(sibling, "own").real, 2.0);
    Put(sibling, "later", JsRuntimeReal(3));
    EXPECT_EQ(Get(sibling, "later").real, 3.0);
    EXPECT_EQ(Get(changed, "later").Kind(), VALUE_UNSET);
    Put(changed, "later", JsRuntimeReal(4));
    EXPECT_EQ(Get(changed, "later").Kind(), c.extensible ? VALUE_REAL : VALUE_UNSET);
    JS_ResetExceptions();
    capture_.Take();
  }
}

// A walk that shows internal properties lists those of a new object or
// native function once each, beside its named ones, and a walk that does not
// shows only the named ones; shown or not, the object reads as before.
// A pointer in an internal property is followed only when the runtime set it
// there. One that came in any other way (here the runtime's own node with the
// flags of a value a game made, as a path that let such a value through would
// leave it) is never called, whatever reads it.
int g_internalCalls = 0;
void CountedCall(RValue*, CInstance*, CInstance*, int, RValue*) { ++g_internalCalls; }
void CountedGetOwn(QZObjectBase*, RValue*, const char*) { ++g_internalCalls; }
int CountedHasInstance(QZObjectBase*, RValue*) { return ++g_internalCalls, 0; }

TEST_F(JSRuntimeTest, AnInternalPointerIsFollowedOnlyWhenTheRuntimeSetIt) {
  const struct {
    JSName name;
    const void* method;
    std::function<void(QZObjectBase*)> use;
  } kMethods[] = {
      {kNameCallCpp, reinterpret_cast<const void*>(&CountedCall),
       [](QZObjectBase* o) {
         RValue r;
         RValue_MarkEmpty(&r);
         JS_Call(nullptr, &r, o, 0, nullptr);
       }},
      {kNameConstruct, reinterpret_cast<const void*>(&CountedCall),
       [this](QZObjectBase* o) {
         RValue r;
         RValue_MarkEmpty(&r);
         RValue f = ObjectValue(o);
         JS_New(&r, nullptr, nullptr, 1, &f);
       }},
      {kNameGetOwnProperty, reinterpret_cast<const void*>(&CountedGetOwn),
       [](QZObjectBase* o) {
         RValue r;
         JS_GetOwnProperty(o, &r, "x");
       }},
      {kNameHasInstance, reinterpret_cast<const void*>(&CountedHasInstance),
       [this](QZObjectBase* o) {
         RValue r;
         RValue_MarkEmpty(&r);
         RValue args[2] = {ObjectValue(o), ObjectValue(NewObject())};
         JS_InstanceOf(&r, nullptr, nullptr, 2, args);
       }},
  };
  for (const auto& m : kMethods) {
    SCOPED_TRACE(JS_NameText(m.name));
    for (const bool forged : {true, false}) {
      QZObjectBase* o = NewObject();
      JS_SetNamePointer(o, m.name, m.method);
      if (forged) JS_FindName(o, m.name)->value.flags = 0;
      g_internalCalls = 0;
      m.use(o);
      EXPECT_EQ(g_internalCalls, forged ? 0 : 1) << (forged ? "forged" : "the runtime's");
      JS_ResetExceptions();
    }
  }
}

TEST_F(JSRuntimeTest, AWalkOfInternalPropertiesListsANewObjectsOnce) {
  struct Kind {
    const char* what;
    bool function;
    std::vector<std::string> internal;
  };
  const Kind kinds[] = {
      {"plain object", false,
       {"[[Class]]", "[[DefineOwnProperty]]", "[[Delete]]", "[[Extensible]]", "[[GetOwnProperty]]", "[[Prototype]]"}},
      {"native function", true, {"[[Call_Cpp]]", "[[Class]]", "[[Extensible]]", "[[HasInstance]]", "[[Prototype]]"}},
  };
  for (const Kind& k : kinds) {
    for (const bool internal : {false, true}) {
      SCOPED_TRACE(std::string(k.what) + (internal ? " with internal properties" : " without"));
      QZObjectBase* o =
          k.function ? JS_CreateNativeFunction([](RValue*, CInstance*, CInstance*, int, RValue*) {}, 2, false) : NewObject();
      Put(o, "a", JsRuntimeReal(1));
      Put(o, "b", JsRuntimeReal(2));
      JSPropertyIterator it;
      JS_PropertyIterator_Init(&it, o, 0);
      it.includeInternal = internal ? 1 : 0;
      std::vector<std::string> names;
      RValue key, value;
      while (JS_PropertyIterator_Next(&it, &key, &value)) {
        names.push_back(JS_Text(&key));
        RValue_Clear(&key);
        RValue_Clear(&value);
      }
      JS_PropertyIterator_Release(&it);
      std::sort(names.begin(), names.end());
      std::vector<std::string> expected = {"a", "b"};
      if (k.function) expected.push_back("length");
      if (internal) expected.insert(expected.end(), k.internal.begin(), k.internal.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names, expected);
      EXPECT_EQ(JS_PrototypeOf(o), k.function ? g_jsPrototypes.function : g_jsPrototypes.object);
      EXPECT_STREQ(JS_ClassOf(o), k.function ? "Function" : "Object");
      EXPECT_TRUE(JS_IsExtensible(o));
    }
  }
}

// Native functions share their internal properties too: one given another
// prototype or class leaves the others as they were made, and each still
// answers instanceof by its own prototype slot.
TEST_F(JSRuntimeTest, ChangingOneNativeFunctionLeavesTheOthersAlone) {
  auto nothing = [](RValue*, CInstance*, CInstance*, int, RValue*) {};
  QZObjectBase* changed = JS_CreateNativeFunction(nothing, 1, true);
  QZObjectBase* sibling = JS_CreateNativeFunction(nothing, 3, true);
  QZObjectBase* other = NewObject();
  JS_SetNameObject(changed, kNamePrototype, other, 0);
  JS_SetClass(changed, "Date");
  EXPECT_EQ(JS_PrototypeOf(changed), other);
  EXPECT_STREQ(JS_ClassOf(changed), "Date");
  EXPECT_EQ(JS_PrototypeOf(sibling), g_jsPrototypes.function);
  EXPECT_STREQ(JS_ClassOf(sibling), "Function");
  EXPECT_EQ(Get(sibling, "length").real, 3.0);
  EXPECT_EQ(Get(changed, "length").real, 1.0);
  for (QZObjectBase* f : {changed, sibling}) {
    EXPECT_EQ(JS_NamePointer(f, kNameHasInstance), reinterpret_cast<void*>(&JS_HasInstance));
    RValue made;
    JS_CreateObject(&made);
    JS_SetNameObject(made.obj, kNamePrototype, other, 0);
    RValue proto = ObjectValue(other);
    JS_Assign(&f->slots[kJSPrototypeSlot], &proto);
    EXPECT_EQ(JS_HasInstance(f, &made), 1);
    RValue plain = ObjectValue(NewObject());
    EXPECT_EQ(JS_HasInstance(f, &plain), 0);
  }
}

// Objects that outlive the runtime keep the prototype they were made with
// when a new runtime makes new prototypes.
TEST_F(JSRuntimeTest, ObjectsMadeBeforeARestartKeepTheirPrototype) {
  QZObjectBase* o = NewObject();
  QZObjectBase* f = JS_CreateNativeFunction([](RValue*, CInstance*, CInstance*, int, RValue*) {}, 0, false);
  QZObjectBase* before = g_jsPrototypes.object;
  QZObjectBase* functionBefore = g_jsPrototypes.function;
  JS_ShutdownRuntime();
  JS_InitRuntime();
  ASSERT_NE(g_jsPrototypes.object, before);
  ASSERT_NE(g_jsPrototypes.function, functionBefore);
  EXPECT_EQ(JS_PrototypeOf(f), functionBefore);
  EXPECT_STREQ(JS_ClassOf(f), "Function");
  EXPECT_EQ(JS_PrototypeOf(o), before);
  EXPECT_STREQ(JS_ClassOf(o), "Object");
  EXPECT_TRUE(JS_IsExtensible(o));
  QZObjectBase* after = NewObject();
  EXPECT_EQ(JS_PrototypeOf(after), g_jsPrototypes.object);
}

// A name cache keeps the node it found last; it must read and write each
// object's own property as objects take turns, after the property is
// deleted and added back, with the keys added in another order, and for an
// object made in the place of a collected one.
TEST_F(JSRuntimeTest, ANameCacheReadsEachObjectsOwnPropertyWhateverItSawBefore) {
  RValue key = Text("x");
  JSNameCache cache;
  JS_ResolveNameCache(&cache, key.str);
  auto read = [&](QZObjectBase* o) {
    RValue v = JsRuntimeReal(-1);
    if (!JS_FastGetNamed(o, &cache, &v)) return Get(o, "x").Kind() == VALUE_UNSET ? -2.0 : -3.0;
    return v.real;
  };
  QZObjectBase* a = NewObject();
  QZObjectBase* b = NewObject();
  Put(a, "x", JsRuntimeReal(1));
  Put(a, "y", JsRuntimeReal(10));
  Put(b, "y", JsRuntimeReal(20));
  Put(b, "x", JsRuntimeReal(2));
  for (int turn = 0; turn < 3; ++turn) {
    EXPECT_EQ(read(a), 1.0);
    EXPECT_EQ(read(b), 2.0);
  }
  const RValue five = JsRuntimeReal(5);
  ASSERT_TRUE(JS_FastPutNamed(b, &cache, &five));
  EXPECT_EQ(read(a), 1.0);
  EXPECT_EQ(Get(b, "x").real, 5.0);
  // Deleted: not there for the cache either; added back: the new one.
  RValue answer;
  JS_Object_Delete(a, &answer, "x", false);
  EXPECT_EQ(read(a), -2.0);
  Put(a, "x", JsRuntimeReal(3));
  EXPECT_EQ(read(a), 3.0);
  EXPECT_EQ(Get(a, "y").real, 10.0);
  // The objects collected, and others made after them (in their place, as the
  // pool gives them back).
  EXPECT_EQ(read(b), 5.0);
  EXPECT_TRUE(GC_Collect(a));
  GC_Collect(nullptr);
  for (int i = 0; i < 4; ++i) {
    QZObjectBase* c = NewObject();
    Put(c, "y", JsRuntimeReal(30));
    EXPECT_EQ(read(c), -2.0);
    Put(c, "x", JsRuntimeReal(40 + i));
    EXPECT_EQ(read(c), 40.0 + i);
  }
  JS_ReleaseNameCache(&cache);
}

// A string table of these texts in the game data, as the loader reads one
// (a new stamp); the table before it and its stamp come back at the end.
class FakeStringTable {
 public:
  FakeStringTable() : saved_(g_gameData), savedStamp_(g_gameDataStringsStamp) {}
  ~FakeStringTable() {
    VM_FreeStringConstants();
    g_gameData.bytes = saved_.bytes;
    g_gameData.size = saved_.size;
    g_gameData.stringTable = saved_.stringTable;
    g_gameData.stringCount = saved_.stringCount;
    g_gameDataStringsStamp = savedStamp_;
  }
  void Read(const std::vector<std::string>& texts) {
    bytes_.assign(4 + 4 * texts.size(), 0);
    const auto put = [&](size_t at, uint32_t v) { std::memcpy(&bytes_[at], &v, 4); };
    put(0, static_cast<uint32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
      put(4 + 4 * i, static_cast<uint32_t>(bytes_.size()));
      const auto length = static_cast<uint32_t>(texts[i].size());
      bytes_.resize(bytes_.size() + 4);
      std::memcpy(&bytes_[bytes_.size() - 4], &length, 4);
      bytes_.insert(bytes_.end(), texts[i].begin(), texts[i].end());
      bytes_.push_back(0);
    }
    bytes_.push_back(0);
    g_gameData.bytes = bytes_.data();
    g_gameData.size = static_cast<uint32_t>(bytes_.size());
    g_gameData.stringTable = bytes_.data();
    g_gameData.stringCount = static_cast<uint32_t>(texts.size());
    ++g_gameDataStringsStamp;
  }

 private:
  GameDataState saved_;
  uint32_t savedStamp_;
  std::vector<uint8_t> bytes_;
};

// The route that native code and the plain loop take for o["k"] with k a
// string of the code resolves the access's cache from the string table: it
// reads and writes the entry's property as the table has it now, after the
// same cache held another key, after another table is read, and leaves to
// the instructions when the table is gone, the property deleted or the value
// no object.
TEST_F(JSRuntimeTest, AccessesByAStringOfTheCodeFollowTheStringTable) {
  FakeStringTable table;
  table.Read({"x", "y"});
  QZObjectBase* o = NewObject();
  Put(o, "x", JsRuntimeReal(1));
  Put(o, "y", JsRuntimeReal(2));
  RValue object = ObjectValue(o);
  JSNameCache cache;
  auto read = [&](uint32_t entry) {
    RValue v = JsRuntimeReal(-1);
    return g_vmObjectMode.fastNamed(&object, &cache, entry, &v, false) ? v.real : -2.0;
  };
  EXPECT_EQ(read(0), 1.0);
  EXPECT_EQ(read(1), 2.0);
  RValue five = JsRuntimeReal(5);
  ASSERT_TRUE(g_vmObjectMode.fastNamed(&object, &cache, 0, &five, true));
  EXPECT_EQ(Get(o, "x").real, 5.0);
  EXPECT_EQ(Get(o, "y").real, 2.0);
  // Another key through the same cache, then the entry again.
  RValue y = Text("y");
  JS_ResolveNameCache(&cache, y.str);
  EXPECT_EQ(read(0), 5.0);
  // The entries' texts changed places.
  table.Read({"y", "x"});
  EXPECT_EQ(read(0), 2.0);
  EXPECT_EQ(read(1), 5.0);
  // A text stored over a number and read back; the store takes the value's
  // reference.
  RValue text;
  JS_MakeString(&text, "t");
  ASSERT_TRUE(g_vmObjectMode.fastNamed(&object, &cache, 1, &text, true));
  EXPECT_EQ(TextOf(Get(o, "x")), "t");
  RValue back;
  RValue_MarkEmpty(&back);
  ASSERT_TRUE(g_vmObjectMode.fastNamed(&object, &cache, 1, &back, false));
  EXPECT_EQ(TextOf(back), "t");
  RValue_Clear(&back);
  // No property, no table, no entry, no object: the instructions decide.
  auto taken = [&](uint32_t entry) {
    RValue v;
    RValue_MarkEmpty(&v);
    const bool took = g_vmObjectMode.fastNamed(&object, &cache, entry, &v, false);
    RValue_Clear(&v);
    return took;
  };
  RValue answer;
  JS_Object_Delete(o, &answer, "y", false);
  EXPECT_FALSE(taken(0));
  EXPECT_TRUE(taken(1));
  const uint8_t* strings = g_gameData.stringTable;
  g_gameData.stringTable = nullptr;
  EXPECT_FALSE(taken(1));
  g_gameData.stringTable = strings;
  EXPECT_TRUE(taken(1));
  table.Read({"x"});
  EXPECT_FALSE(taken(1));
  EXPECT_TRUE(taken(0));
  object = JsRuntimeReal(3);
  EXPECT_FALSE(taken(0));
  JS_ReleaseNameCache(&cache);
}

// The loader publishes each script on the global object after the runtime
// has set up its internal properties: the object stays open to them.
TEST_F(JSRuntimeTest, TheGlobalObjectTakesWhatTheLoaderPublishes) {
  ASSERT_NE(g_jsGlobalObject, nullptr);
  EXPECT_TRUE(g_jsGlobalObject->IsExtensible());
  QZObjectBase* f = JS_CreateNativeFunction([](RValue*, CInstance*, CInstance*, int, RValue*) {}, 0, false);
  g_jsGlobalObject->AddObject("published_by_loader", f, 0);
  const RValue got = Get(g_jsGlobalObject, "published_by_loader");
  EXPECT_EQ(got.Kind(), VALUE_OBJECT);
  EXPECT_EQ(got.obj, f);
  if (VariableNode* node = g_jsGlobalObject->properties->FindByName("published_by_loader")) {
    g_jsGlobalObject->properties->Remove(node);
  }
}

TEST_F(JSRuntimeTest, AccessorsRunTheirGetterAndSetterWithTheObjectAsThis) {
  static QZObjectBase* seenThis = nullptr;
  static double stored = 0;
  QZObjectBase* o = NewObject();
  RValue accessor = ObjectValue(JS_CreateNativeAccessor(
      [](RValue* r, CInstance* self, CInstance*, int, RValue*) {
        seenThis = reinterpret_cast<QZObjectBase*>(self);
        *r = JsRuntimeReal(stored);
      },
      [](RValue*, CInstance*, CInstance*, int argc, RValue* args) {
        if (argc > 0) stored = args[0].real;
      }));
  accessor.flags = kJSAttributeMask;
  ASSERT_EQ(JS_DefineOwnProperty(o, "size", &accessor, false), 1);
  Put(o, "size", JsRuntimeReal(5));
  EXPECT_EQ(stored, 5.0);
  EXPECT_EQ(Get(o, "size").real, 5.0);
  EXPECT_EQ(seenThis, o);
  // Inherited through a prototype, [[Get]] still runs it on the object.
  QZObjectBase* child = NewObject();
  JS_SetInternalObject(child, "[[Prototype]]", o);
  EXPECT_EQ(Get(child, "size").real, 5.0);
  EXPECT_EQ(seenThis, child);
}

// While a watch is evaluated no method, getter or setter runs: objects show
// and convert in the run-time's own form (a wrapper's value, or
// "[object <class>]"), a property read through a getter fails the watch, and
// a store through a setter changes nothing.
TEST_F(JSRuntimeTest, UnderAWatchObjectsShowTheirOwnFormAndNoFunctionOfTheirsRuns) {
  static int calls = 0;
  calls = 0;
  const TRoutine text = [](RValue* r, CInstance*, CInstance*, int, RValue*) {
    ++calls;
    JS_MakeString(r, "shown");
  };
  const TRoutine number = [](RValue* r, CInstance*, CInstance*, int, RValue*) {
    ++calls;
    *r = JsRuntimeReal(3);
  };
  QZObjectBase* o = NewObject();
  Put(o, "toString", ObjectValue(JS_CreateNativeFunction(text, 0, false)));
  Put(o, "valueOf", ObjectValue(JS_CreateNativeFunction(number, 0, false)));
  RValue accessor = ObjectValue(JS_CreateNativeAccessor(number, number));
  accessor.flags = kJSAttributeMask;
  ASSERT_EQ(JS_DefineOwnProperty(o, "size", &accessor, false), 1);
  RValue wrapped;
  RValue_MarkEmpty(&wrapped);
  const RValue five = JsRuntimeReal(5);
  ASSERT_EQ(F_JS_ToObject(&wrapped, &five), kJSOk);
  held_.push_back(wrapped);
  RValue array;
  Array_CreateReals(&array, 1, &five.real);
  const RValue object = ObjectValue(o);
  Array_SetElement(&array, &object, 1);
  // Outside a watch the game's functions decide.
  EXPECT_EQ(TextOf(ObjectValue(o)), "shown");
  EXPECT_EQ(NumberOf(ObjectValue(o)), 3.0);
  EXPECT_EQ(Get(o, "size").real, 3.0);
  const int before = calls;
  {
    WatchGuardScope watch(nullptr, 1 << 20, 1 << 20);
    EXPECT_EQ(TextOf(ObjectValue(o)), "[object Object]");
    EXPECT_TRUE(std::isnan(NumberOf(ObjectValue(o))));
    EXPECT_EQ(TextOf(wrapped), "5");
    EXPECT_EQ(NumberOf(wrapped), 5.0);
    char* shown = Value_ToString(&array);
    EXPECT_STREQ(shown, "{ { 5,[object Object] },  }");
    MemoryManager_Free(shown);
    RValue r;
    ASSERT_EQ(JS_LooseEquals(&r, &object, &five), kJSOk);
    EXPECT_EQ(r.real, 0.0);
    EXPECT_FALSE(WatchGuard_Failed());
    Put(o, "size", JsRuntimeReal(9));
    EXPECT_TRUE(WatchGuard_Failed());
    EXPECT_EQ(Get(o, "size").Kind(), VALUE_UNDEFINED);
  }
  EXPECT_EQ(calls, before);
  EXPECT_FALSE(WatchGuard_Active());
  RValue_Free(&array);
}

TEST_F(JSRuntimeTest, ThrownErrorsCarryTheirNameAndMessage) {
  JS_ThrowTypeError("NoMessage");
  EXPECT_EQ(Thrown("name"), "TypeError");
  EXPECT_EQ(Thrown("message"), "NoMessage");
  EXPECT_EQ(JS_PrototypeOf(g_jsThrow.value.obj), g_jsPrototypes.typeError);
  // Error.prototype.toString names the error in the report.
  EXPECT_NE(capture_.Take().find("Unable to find a handler for exception TypeError: NoMessage"), std::string::npos);
  JS_ThrowRangeError("Invalid array length");
  EXPECT_EQ(Thrown("name"), "RangeError");
  capture_.Take();
  RValue five = JsRuntimeReal(5);
  JS_Throw(&five);
  EXPECT_NE(capture_.Take().find("Unable to find a handler for exception 5"), std::string::npos);
  EXPECT_FALSE(JS_Unwinding());
}

TEST_F(JSRuntimeTest, ArrayCoreGrowsSetsLengthAndSearches) {
  RValue a;
  RValue_MarkEmpty(&a);
  RValue three = JsRuntimeReal(3);
  JS_NewArrayFunction(&a, nullptr, nullptr, 1, &three);
  auto* self = reinterpret_cast<CInstance*>(a.obj);
  RValue args[2] = {JsRuntimeReal(1), JsRuntimeReal(2)};
  RValue r;
  RValue_MarkEmpty(&r);
  JS_ArrayProto_Unshift(&r, self, nullptr, 2, args);
  EXPECT_EQ(r.real, 3.0);
  QZObjectBase* store = JS_ElementStore(a.obj);
  ASSERT_EQ(store->slotCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(store->slots[i].real, i + 1.0);
  // indexOf(3, -1) is -1 although 3 is the last element; lastIndexOf from
  // beyond the end searches from the last.
  RValue search[2] = {JsRuntimeReal(3), JsRuntimeReal(-1)};
  JS_ArrayProto_IndexOf(&r, self, nullptr, 2, search);
  EXPECT_EQ(r.real, -1.0);
  search[1] = JsRuntimeReal(99);
  JS_ArrayProto_LastIndexOf(&r, self, nullptr, 2, search);
  EXPECT_EQ(r.real, 2.0);
  // a[10] = 1 makes the length 11; a[10.5] and a[-1] read undefined.
  RValue one = JsRuntimeReal(1);
  RValue key = JsRuntimeReal(10);
  EXPECT_EQ(JS_PutIndexed(&a, &key, &one), 1);
  JS_ArrayProto_GetLength(&r, self, nullptr, 0, nullptr);
  EXPECT_EQ(r.real, 11.0);
  RValue out;
  for (double k : {10.5, -1.0, 11.0}) {
    key = JsRuntimeReal(k);
    ASSERT_TRUE(JS_GetIndexed(&a, &key, &out));
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED) << k;
  }
  // The string key "3" is no element index for the indexed read.
  RValue textKey = Text("3");
  EXPECT_FALSE(JS_GetIndexed(&a, &textKey, &out));
  // The length setter shortens and lengthens.
  RValue two = JsRuntimeReal(2);
  JS_ArrayProto_SetLength(&r, self, nullptr, 1, &two);
  EXPECT_EQ(store->slotCount, 2);
  RValue eight = JsRuntimeReal(8);
  JS_ArrayProto_SetLength(&r, self, nullptr, 1, &eight);
  EXPECT_EQ(store->slotCount, 8);
  EXPECT_EQ(store->slots[5].Kind(), VALUE_UNDEFINED);
  // Deleting element 3 leaves the length; deleting 70 changes nothing.
  JS_Object_Delete(a.obj, &out, "1", false);
  EXPECT_EQ(store->slotCount, 8);
  EXPECT_EQ(store->slots[1].Kind(), VALUE_UNDEFINED);
  // An index beyond the limit is a RangeError, not a huge allocation.
  key = JsRuntimeReal(1e9);
  EXPECT_EQ(JS_PutIndexed(&a, &key, &one), 0);
  EXPECT_EQ(Thrown("message"), "Invalid array length");
  EXPECT_EQ(store->slotCount, 8);
  JS_Array_IsArray(&r, nullptr, nullptr, 1, &a);
  EXPECT_EQ(r.real, 1.0);
}

TEST_F(JSRuntimeTest, ForInReportsAShadowedNameOnceAndAnIdenticalOneTwice) {
  QZObjectBase* proto = NewObject();
  QZObjectBase* o = NewObject();
  JS_SetInternalObject(o, "[[Prototype]]", proto);
  Put(proto, "shadowed", JsRuntimeReal(1));
  Put(o, "shadowed", JsRuntimeReal(2));
  RValue same = Text("same");
  Put(proto, "twice", same);
  Put(o, "twice", same);
  std::vector<std::string> keys;
  JSPropertyIterator it;
  JS_PropertyIterator_Init(&it, o, 1);
  it.followPrototypes = 1;
  RValue key, value;
  while (JS_PropertyIterator_Next(&it, &key, &value)) {
    keys.push_back(JS_Text(&key));
    RValue_Clear(&key);
    RValue_Clear(&value);
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"shadowed", "twice", "twice"}));
  // A loop left early frees the prototype iterators it made, once.
  RValue start = ObjectValue(o);
  RValue iterator;
  RValue_MarkEmpty(&iterator);
  JS_ForInIterator(&iterator, nullptr, nullptr, 1, &start);
  ASSERT_EQ(iterator.Kind(), VALUE_ITERATOR);
  for (int i = 0; i < 2; ++i) {
    JS_ForInIteratorGetNext(&key, nullptr, nullptr, 1, &iterator);
    RValue_Clear(&key);
  }
  JS_ForInIteratorDelete(nullptr, nullptr, nullptr, 1, &iterator);
  RValue none = Null();
  JS_ForInIterator(&iterator, nullptr, nullptr, 1, &none);
  EXPECT_EQ(iterator.Kind(), VALUE_REAL);
}

// A for-in iterator is reached only through the value its maker handed out:
// a copy of it steps the same walk, and once it is deleted every copy, a
// second delete and any number made up in its place get the run-time's error.
TEST_F(JSRuntimeTest, AForInIteratorIsReachedOnlyThroughALiveHandle) {
  QZObjectBase* o = NewObject();
  Put(o, "a", JsRuntimeReal(1));
  RValue start = ObjectValue(o);
  RValue iterator;
  RValue_MarkEmpty(&iterator);
  JS_ForInIterator(&iterator, nullptr, nullptr, 1, &start);
  ASSERT_EQ(iterator.Kind(), VALUE_ITERATOR);
  const RValue copy = iterator;
  capture_.Take();
  constexpr char kMisplaced[] = "For-in loop stack inbalance";
  // Neighbouring slots never handed out, an address-like word, and words
  // that no handle is.
  const int64_t made[] = {copy.v64 + 8, copy.v64 - 8, copy.v64 + (int64_t{1} << 26), 0, 1, -8, 0x7FFF00001000};
  for (const int64_t word : made) {
    RValue forged = copy;
    forged.v64 = word;
    RValue key;
    RValue_MarkEmpty(&key);
    JS_ForInIteratorGetNext(&key, nullptr, nullptr, 1, &forged);
    EXPECT_NE(capture_.Take().find(kMisplaced), std::string::npos) << word;
    EXPECT_EQ(key.Kind(), VALUE_UNDEFINED) << word;
    JS_ForInIteratorDelete(nullptr, nullptr, nullptr, 1, &forged);
    EXPECT_NE(capture_.Take().find(kMisplaced), std::string::npos) << word;
  }
  RValue step = copy;
  RValue key;
  RValue_MarkEmpty(&key);
  JS_ForInIteratorGetNext(&key, nullptr, nullptr, 1, &step);
  EXPECT_EQ(capture_.Take(), "");
  ASSERT_EQ(key.Kind(), VALUE_STRING);
  EXPECT_STREQ(JS_Text(&key), "a");
  RValue_Clear(&key);
  JS_ForInIteratorDelete(nullptr, nullptr, nullptr, 1, &iterator);
  EXPECT_EQ(capture_.Take(), "");
  // A new walk may take the freed slot: the old copies still name nothing.
  RValue again;
  RValue_MarkEmpty(&again);
  JS_ForInIterator(&again, nullptr, nullptr, 1, &start);
  for (int use = 0; use < 2; ++use) {
    RValue stale = copy;
    RValue_MarkEmpty(&key);
    if (use == 0) {
      JS_ForInIteratorGetNext(&key, nullptr, nullptr, 1, &stale);
    } else {
      JS_ForInIteratorDelete(nullptr, nullptr, nullptr, 1, &stale);
    }
    EXPECT_NE(capture_.Take().find(kMisplaced), std::string::npos) << use;
    EXPECT_EQ(key.Kind(), VALUE_UNDEFINED) << use;
  }
  JS_ForInIteratorGetNext(&key, nullptr, nullptr, 1, &again);
  EXPECT_STREQ(JS_Text(&key), "a");
  RValue_Clear(&key);
  JS_ForInIteratorDelete(nullptr, nullptr, nullptr, 1, &again);
  EXPECT_EQ(capture_.Take(), "");
}

// Three names that share one bucket of the named properties (so the walk
// goes along a chain), and two that sit alone in buckets of their own.
std::vector<std::string> ForInNames() {
  std::vector<std::string> byBucket[kVariableListBuckets];
  for (int i = 0; i < 4096; ++i) {
    const std::string name = "p" + std::to_string(i);
    byBucket[CRC32_HashString(name.c_str()) & kVariableListBucketMask].push_back(name);
  }
  std::vector<std::string> names;
  for (const auto& bucket : byBucket) {
    if (bucket.size() >= 3 && names.empty()) names.assign(bucket.begin(), bucket.begin() + 3);
  }
  for (const auto& bucket : byBucket) {
    if (names.size() < 5 && !bucket.empty() &&
        (CRC32_HashString(bucket[0].c_str()) & kVariableListBucketMask) !=
            (CRC32_HashString(names[0].c_str()) & kVariableListBucketMask)) {
      names.push_back(bucket[0]);
    }
  }
  return names;
}

// A for-in whose body changes the object: what the body does at each key
// (the key and how many keys came before it).
struct ForInBodyCase {
  std::string name;
  std::function<void(QZObjectBase*, const std::string& key, int visit)> body;
  // The name the first key deletes (none when it is the first key itself).
  std::string victim;
};

TEST_F(JSRuntimeTest, ForInVisitsEveryPropertyThatLivesThroughTheLoopOnce) {
  const std::vector<std::string> names = ForInNames();
  ASSERT_EQ(names.size(), 5u);
  auto without = [&](const std::string& gone) {
    std::vector<std::string> kept;
    for (const std::string& n : names) {
      if (n != gone) kept.push_back(n);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
  };
  auto remove = [](QZObjectBase* o, const std::string& name) {
    RValue answer;
    RValue_MarkEmpty(&answer);
    JS_Delete(o, &answer, name.c_str(), false);
  };
  std::vector<ForInBodyCase> cases;
  cases.push_back({"each key deletes itself", [&](QZObjectBase* o, const std::string& k, int) { remove(o, k); }, ""});
  cases.push_back({"each key adds another",
                   [&](QZObjectBase* o, const std::string& k, int) { Put(o, ("new_" + k).c_str(), JsRuntimeReal(1)); }, ""});
  // The first key deletes one that has not been visited yet; done for every
  // name in turn, so one of them is the next node of the first key's chain.
  for (const std::string& victim : names) {
    cases.push_back({"the first key deletes " + victim,
                     [&, victim](QZObjectBase* o, const std::string& k, int visit) {
                       if (visit == 0 && k != victim) remove(o, victim);
                     },
                     victim});
  }
  for (ForInBodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    QZObjectBase* o = NewObject();
    for (const std::string& n : names) Put(o, n.c_str(), JsRuntimeReal(1));
    JSPropertyIterator it;
    JS_PropertyIterator_Init(&it, o, 1);
    it.followPrototypes = 1;
    std::vector<std::string> seen;
    RValue key, value;
    while (seen.size() < 100 && JS_PropertyIterator_Next(&it, &key, &value)) {
      seen.push_back(JS_Text(&key));
      RValue_Clear(&key);
      RValue_Clear(&value);
      c.body(o, seen.back(), static_cast<int>(seen.size()) - 1);
    }
    JS_PropertyIterator_Release(&it);
    ASSERT_FALSE(seen.empty());
    const bool deleted = !c.victim.empty() && seen.front() != c.victim;
    const std::vector<std::string> expected = without(deleted ? c.victim : "");
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
  }
}

// Each unshift moves the enumerable elements one place up, ahead of the
// walk: only the elements there when the walk reached them are visited.
TEST_F(JSRuntimeTest, ForInOverAnArrayEndsWhenTheBodyKeepsGrowingIt) {
  RValue a;
  RValue_MarkEmpty(&a);
  RValue elements[2] = {JsRuntimeReal(5), JsRuntimeReal(6)};
  JS_NewArrayFunction(&a, nullptr, nullptr, 2, elements);
  ASSERT_EQ(JS_ElementStore(a.obj)->slotCount, 2);
  JSPropertyIterator it;
  JS_PropertyIterator_Init(&it, a.obj, 1);
  std::vector<std::string> seen;
  RValue key, value;
  while (seen.size() < 100 && JS_PropertyIterator_Next(&it, &key, &value)) {
    seen.push_back(JS_Text(&key));
    RValue_Clear(&key);
    RValue_Clear(&value);
    RValue r, one = JsRuntimeReal(1);
    RValue_MarkEmpty(&r);
    JS_ArrayProto_Unshift(&r, reinterpret_cast<CInstance*>(a.obj), nullptr, 1, &one);
  }
  JS_PropertyIterator_Release(&it);
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "1"}));
}

TEST_F(JSRuntimeTest, DatePrimitivesFollowTheCalendar) {
  auto utc = [](std::vector<double> fields) {
    std::vector<RValue> args;
    for (double f : fields) args.push_back(JsRuntimeReal(f));
    RValue r;
    RValue_MarkEmpty(&r);
    JS_Date_UTC(&r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return r.real;
  };
  EXPECT_EQ(utc({99, 0}), 915148800000.0);
  EXPECT_EQ(utc({2016, 6, 1, 8, 0, 0, 500}), 1467360000500.0);
  RValue parsed;
  RValue text = Text("2016-07-01T10:00:00.500+02:00");
  JS_Date_ParseString(&parsed, &text);
  EXPECT_EQ(parsed.real, 1467360000500.0);
  text = Text("2016-07-01");
  JS_Date_ParseString(&parsed, &text);
  EXPECT_EQ(parsed.real, 1467331200000.0);
  text = Text("");
  JS_Date_ParseString(&parsed, &text);
  EXPECT_EQ(parsed.real, 0.0);
  EXPECT_EQ(Date_YearFromTime(0), 1970);
  EXPECT_EQ(Date_YearFromTime(-1), 1969);
  const double leapDay = utc({2000, 1, 29});
  EXPECT_EQ(Date_YearFromTime(leapDay), 2000);
  EXPECT_EQ(Date_MonthFromTime(leapDay), 1);
  EXPECT_EQ(Date_DateFromTime(leapDay), 29);
  EXPECT_EQ(Date_MakeDay(2016, -1, 1) * 86400000.0, utc({2015, 11, 1}));
  EXPECT_EQ(Date_MakeDay(2000, 2, 1), Date_MakeDay(1999, 2, 1) + 366);
  // new Date(1970, 0, 1, 0, 0, 0, 8.64e15 + 1) is invalid; one number is kept.
  RValue date;
  RValue_MarkEmpty(&date);
  std::vector<RValue> fields = {JsRuntimeReal(1970), JsRuntimeReal(0), JsRuntimeReal(1), JsRuntimeReal(0), JsRuntimeReal(0), JsRuntimeReal(0), JsRuntimeReal(8.64e15 + 1)};
  JS_Date_Construct(&date, nullptr, nullptr, 7, fields.data());
  ASSERT_TRUE(JS_IsObjectValue(&date));
  EXPECT_TRUE(std::isnan(Get(date.obj, "[[PrimitiveValue]]").real));
  RValue big = JsRuntimeReal(8.64e15 + 1);
  JS_Date_Construct(&date, nullptr, nullptr, 1, &big);
  EXPECT_EQ(Get(date.obj, "[[PrimitiveValue]]").real, 8.64e15 + 1);
}

TEST_F(JSRuntimeTest, Utf16CopiesKeepCharactersBeyondTheBasicPlane) {
  const char* smile = "a\xF0\x9F\x98\x80" "b";
  C_UTF16String s(smile);
  ASSERT_EQ(s.length, 4);
  EXPECT_EQ(s.units[1], 0xD83D);
  EXPECT_EQ(s.units[2], 0xDE00);
  RValue back;
  s.SubstringToUTF8(&back, 0, 4);
  EXPECT_STREQ(JS_Text(&back), smile);
  RValue_Clear(&back);
  EXPECT_EQ(UTF8_CodeUnitAt(smile, 2), 0xDE00);
  EXPECT_EQ(UTF8_CodeUnitAt(smile, 4), 0);
  C_UTF16String abc("abc"), empty("");
  EXPECT_EQ(abc.IndexOf(empty, 5), 3);
  C_UTF16String mixed("\xD0\x96\x7F\xDF\xBF\xEF\xBF\xBF\xEE\x80\x80");
  EXPECT_EQ(mixed.units[0], 0x416);
  EXPECT_EQ(mixed.length, 5);
  s.SubstringToUTF8(&back, 1, 1);  // a lone high surrogate at the end of the range
  EXPECT_STREQ(JS_Text(&back), "\xED\xA0\xBD");
  RValue_Clear(&back);
}

TEST_F(JSRuntimeTest, TheCollectorKeepsThePrototypesAndFreesTheUnreachable) {
  QZObjectBase* loose = NewObject();
  EXPECT_TRUE(GC_Collect(loose));
  EXPECT_FALSE(GC_Collect(g_jsPrototypes.array));
  EXPECT_FALSE(GC_Collect(g_jsTwObject));
  // An object held by an instance of a room that is not current stays.
  CInstance* kept = new CInstance(0, 0, 100500, -1, false);
  QZObjectBase* held = NewObject();
  kept->AddObject("held", held, 7);
  EXPECT_FALSE(GC_Collect(held));
  delete kept;
}

}  // namespace
