// The built-in objects of the script object runtime in-process: the paths a
// game cannot easily reach or whose memory matters (sorting under a compare
// function that changes the array, JSON's values, the resource object's
// order), and the tables of special values. The games of
// tests/e2e/script_builtins_game_test.cpp play the common paths.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "audio/audio_data.h"
#include "audio/audio_startup.h"
#include "audio/sound_legacy.h"
#include "mkgame/game_writer.h"
#include "mkgame/sound_writer.h"
#include "script/js_date.h"
#include "script/js_functions.h"
#include "script/js_internal.h"
#include "script/js_runtime.h"
#include "script/script_startup.h"
#include "support/error_capture.h"
#include "support/world_fixture.h"
#include "vm/builtin_variables.h"
#include "vm/code.h"
#include "io/game_data.h"
#include "world/game_options.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Sets every field by hand and starts with no property attributes. A test that defines a property
// sets the flags itself, as hidden.flags = kJSConfigurable does in the seal test.
RValue Real(double d) {
  RValue v;
  v.v64 = 0;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

// The value RValue_MarkEmpty leaves counts as undefined, not as a hole: the sort test puts it
// before the slots that JS_MarkUnset made.
RValue Undefined() {
  RValue v;
  RValue_MarkEmpty(&v);
  return v;
}

// Each test gets a runtime of its own in JavaScript mode and calls the built-in handlers directly,
// with no script in between. Heap values that the helpers make go into held_ and are cleared
// together in TearDown, so a test can nest calls without releasing each result. A test that
// expects an exception reads it with Thrown() before its next Call, because the exception state
// lasts until it is reset.
class JSBuiltinsTest : public WorldFixture {
 protected:
  // The mode is saved before it is changed, and it is switched on before JS_InitRuntime so that
  // the runtime starts in JavaScript mode. The base fixture is set up first and torn down last.
  void SetUp() override {
    WorldFixture::SetUp();
    savedMode_ = g_javaScriptMode;
    g_javaScriptMode = true;
    Variable_SetSlotCounts(0, 0);
    JS_InitRuntime();
  }
  // Goes back in the reverse order of SetUp: the held values are cleared while the runtime still
  // exists, and the mode is restored only after the shutdown. Errors captured late are dropped
  // before the base fixture goes.
  void TearDown() override {
    for (RValue& v : held_) RValue_Clear(&v);
    JS_ShutdownRuntime();
    g_javaScriptMode = savedMode_;
    capture_.Take();
    WorldFixture::TearDown();
  }

  // The list and the caller share one value, and the list's entry is the one that gets cleared. So
  // the caller must not clear what this returns, nor keep the same value a second time.
  RValue Keep(RValue v) {
    held_.push_back(v);
    return v;
  }
  RValue Text(const char* s) {
    RValue v;
    JS_MakeString(&v, s);
    return Keep(v);
  }
  // Not entered in held_, unlike Text: the same object can be wrapped as often as a test likes
  // without adding anything to clear in TearDown.
  RValue Object(QZObjectBase* o) {
    RValue v;
    JS_SetObject(&v, o);
    return v;
  }
  // A handler's result for this object and arguments (kept for release).
  RValue Call(TRoutine handler, QZObjectBase* self, std::vector<RValue> args = {}) {
    // Marked empty first, so a handler that writes no result gives undefined. The JSON tests rely
    // on this kind for a stringify without arguments.
    RValue r;
    RValue_MarkEmpty(&r);
    // The script's "this" travels in the first instance parameter, hence the cast; it is null for
    // functions that need none. Without arguments the handler gets a count of 0 and a null
    // pointer, so such a call also tests how it treats absent arguments.
    handler(&r, reinterpret_cast<CInstance*>(self), nullptr, static_cast<int>(args.size()),
            args.empty() ? nullptr : args.data());
    return Keep(r);
  }
  // Converts a copy, since JS_ToString takes a pointer it may write through, and copies the
  // characters out before the temporary string is cleared. A value that has no text gives "<no
  // text>" instead of failing, so the mismatch shows in the expectation.
  std::string TextOf(const RValue& v) {
    RValue s;
    RValue_MarkEmpty(&s);
    RValue copy = v;
    if (JS_ToString(&s, &copy) != kJSOk) return "<no text>";
    std::string text = JS_Text(&s);
    RValue_Clear(&s);
    return text;
  }
  // The value read is kept until TearDown, so lookups can be chained, as Get(Get(parsed.obj,
  // "a").obj, "b") does, and text taken from it with JS_Text stays readable for the rest of the
  // test.
  RValue Get(QZObjectBase* o, const char* name) {
    RValue v;
    RValue_MarkEmpty(&v);
    JS_Get(o, &v, name);
    return Keep(v);
  }
  // Goes through the function that takes its arguments as elements, not through
  // JS_Array_Construct, where a lone number is a length. So NewArray({Real(-3)}) holds one
  // element, -3. The copy is there because the function wants arguments it may write to.
  QZObjectBase* NewArray(const std::vector<RValue>& values) {
    RValue a;
    RValue_MarkEmpty(&a);
    std::vector<RValue> copy = values;
    JS_NewArrayFunction(&a, nullptr, nullptr, static_cast<int>(copy.size()), copy.data());
    return a.obj;
  }
  std::string Joined(QZObjectBase* array) { return TextOf(Call(JS_ArrayProto_Join, array, {Text(" ")})); }
  // The message of the exception in flight, which nothing caught; the
  // exception state is cleared.
  std::string Thrown() {
    // The marker stays when the thrown value is no object, so a handler that fails to throw shows
    // up as a text mismatch. Name and message must be read before JS_ResetExceptions drops the
    // thrown value.
    std::string text = "<nothing thrown>";
    if (JS_IsObjectValue(&g_jsThrow.value)) {
      text = TextOf(Get(g_jsThrow.value.obj, "name")) + ": " + TextOf(Get(g_jsThrow.value.obj, "message"));
    }
    capture_.Take();
    JS_ResetExceptions();
    return text;
  }

  // A member, so it exists from before SetUp until after TearDown and spans the start and the
  // shutdown of the runtime.
  ErrorCapture capture_;
  // Values to clear at the end, one entry for each Keep. They are cleared before
  // JS_ShutdownRuntime.
  std::vector<RValue> held_;
  bool savedMode_ = false;
};

// The array a compare function changes while the sort runs.
QZObjectBase* g_sortTarget = nullptr;
// A native routine has a fixed signature without a context pointer, so the compare function takes
// its orders and reports its calls through globals. The test sets all three before each sort.
int g_compareCalls = 0;
// The length that the compare function gives the array on every call; 0 empties it.
int32_t g_shrinkTo = 0;

// Cuts the array first and converts its arguments afterwards. A sort that handed over the array's
// own slots would then have the function read strings already released by the cut, so the
// arguments must outlive the elements they came from.
void ShrinkingCompare(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  ++g_compareCalls;
  RValue length = Real(g_shrinkTo);
  JS_Put(g_sortTarget, &length, "length", false);
  RValue a, b;
  RValue_MarkEmpty(&a);
  RValue_MarkEmpty(&b);
  JS_ToNumber(&a, &args[0]);
  // With a single argument the value is compared with itself, which gives 0, rather than reading
  // past the arguments.
  JS_ToNumber(&b, argc > 1 ? &args[1] : &a);
  // Releases whatever the result may hold before its number and kind are written over it.
  RValue_Clear(result);
  result->real = a.real - b.real;
  result->kind = VALUE_REAL;
}

TEST_F(JSBuiltinsTest, ASortWhoseCompareFunctionEmptiesOrShrinksTheArrayReadsNoFreedValue) {
  // Strings live on the heap, so a value read after its release shows.
  std::vector<RValue> values;
  for (const char* s : {"50", "30", "10", "40", "20", "60", "70"}) values.push_back(Text(s));
  QZObjectBase* compare = JS_CreateNativeFunction(ShrinkingCompare, 2, false);
  // Emptied: nothing is stored back. Shrunk to 3: what fits holds the three
  // smallest.
  for (auto [shrinkTo, joined] : {std::pair{0, ""}, {3, "10 20 30"}}) {
    // Each round needs a new array because the one before was cut during its sort. With a length
    // of 3 the whole set of seven is still sorted, 10 to 70, and only 10, 20 and 30 find a slot
    // when it is stored back.
    g_sortTarget = NewArray(values);
    g_shrinkTo = shrinkTo;
    g_compareCalls = 0;
    const RValue sorted = Call(JS_ArrayProto_Sort, g_sortTarget, {Object(compare)});
    EXPECT_GT(g_compareCalls, 0);
    ASSERT_TRUE(JS_IsObjectValue(&sorted));
    EXPECT_EQ(sorted.obj, g_sortTarget);
    // Looks at the store itself as well as the joined text: the sort must not grow the array back
    // to the seven elements it began with.
    EXPECT_EQ(JS_ElementStore(g_sortTarget)->slotCount, shrinkTo);
    EXPECT_EQ(Joined(g_sortTarget), joined);
  }
  g_sortTarget = nullptr;
}

TEST_F(JSBuiltinsTest, TheDefaultSortComparesTextsByBytesAndPutsUndefinedAndHolesLast) {
  // Compared as texts, "10" comes before "9" because '1' is less than '9', so the numbers end up
  // as 1, 10, 9 and the letter follows them.
  QZObjectBase* a = NewArray({Real(10), Undefined(), Real(9), Text("b"), Real(1)});
  // A hole at the end.
  RValue hole;
  JS_MarkUnset(&hole);
  // The array has five elements, 0 to 4, so storing at 6 makes seven slots and leaves 5 unset too.
  // After the sort the four texts fill slots 0 to 3, undefined takes 4, and the two holes take 5
  // and 6.
  ArrayStore_SetElement(JS_ElementStore(a), 6, &hole);
  Call(JS_ArrayProto_Sort, a);
  QZObjectBase* store = JS_ElementStore(a);
  ASSERT_EQ(store->slotCount, 7);
  std::vector<std::string> texts;
  for (int i = 0; i < 4; ++i) texts.push_back(TextOf(store->slots[i]));
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "10", "9", "b"}));
  EXPECT_EQ(store->slots[4].Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(store->slots[5].Kind(), VALUE_UNSET);
  EXPECT_EQ(store->slots[6].Kind(), VALUE_UNSET);
  // A comparison's abort code ends the sort at once.
  std::vector<RValue> values = {Real(3), Real(1), Real(2), Real(5), Real(4)};
  // The comparison gets its context as a pointer to const, so the lambda casts that away to count.
  // Its first call answers -1, an ordinary order, and its second the abort code.
  int calls = 0;
  auto abortAtSecond = [](const void* context, const RValue*, const RValue*) {
    return ++*static_cast<int*>(const_cast<void*>(context)) == 2 ? kJSSortNotConvertible : -1;
  };
  // Both bounds are inclusive: 0 to 4 covers the five values. A count of exactly 2 proves that no
  // comparison followed the abort.
  EXPECT_EQ(JS_QuickSort(values.data(), 0, 4, &calls, abortAtSecond), kJSSortNotConvertible);
  EXPECT_EQ(calls, 2);
  // A failed conversion and a thrown exception have abort codes of their own, while success maps
  // to 0. That is also what JS_QuickSort returns after a complete sort, so 0 must never stand for
  // an abort.
  EXPECT_EQ(Sort_AbortCode(kJSFailed), kJSSortNotConvertible);
  EXPECT_EQ(Sort_AbortCode(kJSThrown), kJSSortThrown);
  EXPECT_EQ(Sort_AbortCode(kJSOk), 0);
  // A long run in order sorts without deep recursion.
  std::vector<RValue> many;
  // Gives 0, 1, -2, 3, -4 and so on: odd numbers stay positive and even ones turn negative, so
  // small and large values alternate over the whole length.
  for (int i = 0; i < 200000; ++i) many.push_back(Real(i % 2 ? i : -i));
  auto numeric = [](const void*, const RValue* x, const RValue* y) { return x->real < y->real ? -1 : x->real > y->real; };
  EXPECT_EQ(JS_QuickSort(many.data(), 0, static_cast<int64_t>(many.size()) - 1, nullptr, numeric), 0);
  for (size_t i = 1; i < many.size(); ++i) ASSERT_LE(many[i - 1].real, many[i].real);
}

TEST_F(JSBuiltinsTest, IterationFunctionsRereadTheStoreAndReduceNeedsAValue) {
  QZObjectBase* empty = NewArray({});
  // Despite its name this is Math.abs. That makes a callback call visible: reducing the single
  // element -3 without an initial value must give -3, where a call would have given 3.
  QZObjectBase* sum = JS_CreateNativeFunction(JS_Math_Abs, 1, false);
  Call(JS_ArrayProto_Reduce, empty, {Object(sum)});
  EXPECT_EQ(Thrown(), "TypeError: NoMessage");
  Call(JS_ArrayProto_ReduceRight, empty, {Object(sum)});
  EXPECT_EQ(Thrown(), "TypeError: NoMessage");
  // An initial value makes the empty array acceptable: with no element to visit, the 4 comes
  // straight back.
  EXPECT_EQ(Call(JS_ArrayProto_Reduce, empty, {Object(sum), Real(4)}).real, 4.0);
  // Over one element without an initial value, that element is the answer.
  EXPECT_EQ(Call(JS_ArrayProto_Reduce, NewArray({Real(-3)}), {Object(sum)}).real, -3.0);
  // A this without an element store works as an empty Array.
  RValue plain;
  JS_CreateObject(&plain);
  EXPECT_EQ(Call(JS_ArrayProto_Every, plain.obj, {Object(sum)}).real, 1.0);
  EXPECT_EQ(Call(JS_ArrayProto_Sort, plain.obj).obj, plain.obj);
  QZObjectBase* a = NewArray({Real(-1), Real(7), Real(-2)});
  const RValue mapped = Call(JS_ArrayProto_Map, a, {Object(sum)});
  EXPECT_EQ(Joined(mapped.obj), "1 7 2");
  // A number in place of the callback is refused, and the message names the array method that was
  // called.
  Call(JS_ArrayProto_Map, a, {Real(1)});
  EXPECT_EQ(Thrown(), "TypeError: Could not call comparison function from Array.prototype.map");
}

TEST_F(JSBuiltinsTest, MathPowFollowsTheSpecialValuesAndRoundHalvesToEven) {
  // Some rows differ from the C library's pow, which gives 1 for 1 to the power of infinity and
  // for -1 to the power of minus infinity; the script function must give NaN for both. A negative
  // base with a fractional exponent, -8 to 1/3, is NaN as well.
  const struct {
    double x, y, expected;
  } cases[] = {
      {2, kNaN, kNaN},     {kNaN, 0, 1},        {kNaN, 1, kNaN},      {2, kInf, kInf},      {2, -kInf, 0},
      {1, kInf, kNaN},     {-1, -kInf, kNaN},   {0.5, kInf, 0},       {0.5, -kInf, kInf},   {kInf, 2, kInf},
      {kInf, -2, 0},       {-kInf, 3, -kInf},   {-kInf, 2, kInf},     {-kInf, -3, -0.0},    {0.0, 2, 0},
      {0.0, -2, kInf},     {-0.0, 3, -0.0},     {-0.0, -3, -kInf},    {-0.0, -2, kInf},     {-8, 1.0 / 3, kNaN},
      {-2, 3, -8},         {2, 0.5, std::sqrt(2.0)},
  };
  for (const auto& c : cases) {
    const RValue r = Call(JS_Math_Pow, nullptr, {Real(c.x), Real(c.y)});
    // NaN never compares equal, not even to itself, so those rows need their own check.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(r.real)) << c.x << " ** " << c.y;
    } else {
      EXPECT_EQ(r.real, c.expected) << c.x << " ** " << c.y;
      // 0.0 and -0.0 compare equal, so the sign is checked apart. It tells minus infinity to the
      // power of -3, which is -0.0, from a plain zero.
      EXPECT_EQ(std::signbit(r.real), std::signbit(c.expected)) << c.x << " ** " << c.y;
    }
  }
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding halves upward, as
  // standard JavaScript does, would turn 2.5 into 3 and 0.5 into 1.
  for (auto [x, rounded] : {std::pair{0.5, 0.0}, {1.5, 2.0}, {2.5, 2.0}, {-2.5, -2.0}, {3.5, 4.0}, {2.4, 2.0}}) {
    EXPECT_EQ(Call(JS_Math_Round, nullptr, {Real(x)}).real, rounded) << x;
  }
  EXPECT_TRUE(std::isnan(Call(JS_Math_Round, nullptr).real));
  EXPECT_TRUE(Number_IsSignClear(0.0));
  EXPECT_FALSE(Number_IsSignClear(-0.0));
  for (int i = 0; i < 2000; ++i) {
    const double r = Call(JS_Math_Random, nullptr).real;
    ASSERT_GE(r, 0.0);
    ASSERT_LE(r, 1.0);
    // Each result is a whole number of 32767ths, and the range includes 1.0 itself, unlike the
    // half-open range of standard JavaScript. Code that scales the result to an index must allow
    // for that upper end.
    ASSERT_EQ(std::round(r * 32767.0), r * 32767.0);
  }
}

TEST_F(JSBuiltinsTest, NumberTextsKeepTheirBuffersAndPrintfForms) {
  RValue n;
  RValue_MarkEmpty(&n);
  JS_NewNumberObject(&n, 0.1);
  // One third of a tenth never ends in radix 3: the text stops in its buffer.
  const std::string ternary = TextOf(Call(JS_NumberProto_ToString, n.obj, {Real(3)}));
  // A search from the back that may only match at position 0 is a test for the start of the text.
  // The digits are not compared, only the beginning and the length limit.
  EXPECT_EQ(ternary.rfind("0.", 0), 0u);
  EXPECT_LE(ternary.size(), 1279u);
  RValue infinite;
  RValue_MarkEmpty(&infinite);
  JS_NewNumberObject(&infinite, -kInf);
  // The two formatters differ on infinity: toExponential passes printf's spelling through, while
  // toFixed writes the script's own word.
  EXPECT_EQ(TextOf(Call(JS_NumberProto_ToExponential, infinite.obj, {Real(2)})), "-inf");
  EXPECT_EQ(TextOf(Call(JS_NumberProto_ToFixed, infinite.obj, {Real(2)})), "-Infinity");
  // Without "[[PrimitiveValue]]" the value is NaN.
  RValue plain;
  JS_CreateObject(&plain);
  EXPECT_EQ(TextOf(Call(JS_NumberProto_ToFixed, plain.obj, {Real(2)})), "NaN");
  EXPECT_EQ(TextOf(Call(JS_NumberProto_ToPrecision, plain.obj, {Real(2)})), "NaN");
  // new Number of a value that does not convert is NaN.
  QZObjectBase* stubborn = JS_AllocObject();
  // An object from JS_AllocObject has no primitive value to convert to. The constructor still
  // returns a Number object, and NaN is stored in it.
  const RValue made = Call(JS_Number_Construct, nullptr, {Object(stubborn)});
  EXPECT_TRUE(std::isnan(Get(made.obj, "[[PrimitiveValue]]").real));
  // A precision of 0 is outside the accepted range and throws a RangeError.
  Call(JS_NumberProto_ToPrecision, n.obj, {Real(0)});
  EXPECT_EQ(Thrown(), "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
}

TEST_F(JSBuiltinsTest, IsoTextsOfDatesAndTheirLimits) {
  // The rows pin the year's form at its edges: year 10000 takes five digits without a plus sign,
  // and year -1 is padded to four characters with its minus included, giving -001. The last row,
  // 8.64e15 milliseconds or 100 million days, is the largest time a date may hold.
  const struct {
    double time;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {24 * 3600000.0 - 1, "1970-01-01T23:59:59.999Z"},
      {253402300800000.0, "10000-01-01T00:00:00.000Z"},
      {-62198755200000.0, "-001-01-01T00:00:00.000Z"},
      {8.64e15, "275760-09-13T00:00:00.000Z"},
  };
  for (const auto& c : cases) {
    RValue d;
    RValue_MarkEmpty(&d);
    JS_CreateDateObject(&d, c.time);
    EXPECT_EQ(TextOf(Call(JS_DateProto_ToISOString, d.obj)), c.text) << c.time;
  }
  // 8.64e15 + 1 is still exact in a double, so it tests the first millisecond beyond the limit.
  for (double bad : {kNaN, kInf, 8.64e15 + 1}) {
    RValue d;
    RValue_MarkEmpty(&d);
    JS_CreateDateObject(&d, bad);
    Call(JS_DateProto_ToISOString, d.obj);
    EXPECT_EQ(Thrown(), "RangeError: NoMessage") << bad;
  }
  RValue plain;
  JS_CreateObject(&plain);
  // A this that is no Date gets the same RangeError as an invalid time.
  Call(JS_DateProto_ToISOString, plain.obj);
  EXPECT_EQ(Thrown(), "RangeError: NoMessage");
  EXPECT_TRUE(std::isnan(Call(JS_Date_Parse, nullptr).real));
  // A date without a time is midnight UTC, so the second day of 1970 is one day of milliseconds,
  // whatever the machine's time zone.
  EXPECT_EQ(Call(JS_Date_Parse, nullptr, {Text("1970-01-02")}).real, 86400000.0);
}

TEST_F(JSBuiltinsTest, GlobalParsersSkipOnlyTheirBlanks) {
  // A vertical tab is not among the skipped blanks, so no digit is found and the answer is NaN,
  // while tab, newline, form feed, carriage return and space are passed over.
  EXPECT_TRUE(std::isnan(Call(JS_Global_ParseInt, nullptr, {Text("\v1")}).real));
  EXPECT_EQ(Call(JS_Global_ParseInt, nullptr, {Text("\t\n\f\r 7")}).real, 7.0);
  EXPECT_EQ(Call(JS_Global_ParseInt, nullptr, {Text("ff"), Real(16)}).real, 255.0);
  EXPECT_EQ(Call(JS_Global_ParseInt, nullptr, {Text("0x10"), Real(16)}).real, 16.0);
  // The 0x prefix counts only with radix 16. With radix 8 reading stops at the x, after the single
  // digit 0.
  EXPECT_EQ(Call(JS_Global_ParseInt, nullptr, {Text("0x10"), Real(8)}).real, 0.0);
  EXPECT_TRUE(std::isnan(Call(JS_Global_ParseInt, nullptr).real));
  EXPECT_EQ(Call(JS_Global_ParseFloat, nullptr, {Text("1e-400")}).real, 0.0);
  // Reading stops at the first character that cannot continue the number, so the trailing letters
  // do no harm: 2.5 times 10 is 25.
  EXPECT_EQ(Call(JS_Global_ParseFloat, nullptr, {Text("+2.5E+1xyz")}).real, 25.0);
  EXPECT_EQ(Call(JS_Global_ParseFloat, nullptr, {Text("0x10")}).real, 0.0);
  EXPECT_TRUE(std::isnan(Call(JS_Global_ParseFloat, nullptr, {Text(".")}).real));
  // A first argument without a primitive is the parsers' TypeError.
  Call(JS_Global_ParseInt, nullptr, {Object(JS_AllocObject())});
  EXPECT_EQ(Thrown(), "TypeError: parseInt expects a string as the first argument");
  Call(JS_Global_ParseFloat, nullptr, {Object(JS_AllocObject())});
  EXPECT_EQ(Thrown(), "TypeError: parseFloat expects a string as the first argument");
}

TEST_F(JSBuiltinsTest, SealFreezeAndTheirTests) {
  RValue o;
  JS_CreateObject(&o);
  RValue hidden = Real(1);
  // Configurable but neither writable nor enumerable. Sealing takes away the configurable flag,
  // and since the value could not be written anyway, the object then counts as frozen too.
  hidden.flags = kJSConfigurable;
  ASSERT_EQ(JS_DefineOwnProperty(o.obj, "hidden", &hidden, false), 1);
  EXPECT_EQ(Call(JS_Object_IsSealed, nullptr, {o}).real, 0.0);
  Call(JS_Object_Seal, nullptr, {o});
  EXPECT_EQ(Call(JS_Object_IsSealed, nullptr, {o}).real, 1.0);
  EXPECT_EQ(Call(JS_Object_IsFrozen, nullptr, {o}).real, 1.0);
  // Only a non-enumerable configurable property, not extensible: not
  // sealed; and sealing it then keeps the named property as it was, as
  // every redefinition on an object that is not extensible does.
  RValue closed;
  JS_CreateObject(&closed);
  JS_DefineOwnProperty(closed.obj, "hidden", &hidden, false);
  Call(JS_Object_PreventExtensions, nullptr, {closed});
  EXPECT_EQ(Call(JS_Object_IsSealed, nullptr, {closed}).real, 0.0);
  Call(JS_Object_Seal, nullptr, {closed});
  EXPECT_EQ(Call(JS_Object_IsSealed, nullptr, {closed}).real, 0.0);
  RValue w = Real(2);
  // The opposite case: a writable property that is not configurable. Sealing leaves it writable,
  // so the object is sealed but not frozen; only JS_Object_Freeze on the second object takes the
  // write access away.
  w.flags = kJSWritable;
  RValue f;
  JS_CreateObject(&f);
  JS_DefineOwnProperty(f.obj, "w", &w, false);
  Call(JS_Object_Seal, nullptr, {f});
  EXPECT_EQ(Call(JS_Object_IsSealed, nullptr, {f}).real, 1.0);
  EXPECT_EQ(Call(JS_Object_IsFrozen, nullptr, {f}).real, 0.0);
  RValue g;
  JS_CreateObject(&g);
  JS_DefineOwnProperty(g.obj, "w", &w, false);
  Call(JS_Object_Freeze, nullptr, {g});
  EXPECT_EQ(Call(JS_Object_IsFrozen, nullptr, {g}).real, 1.0);
  // The object f was only sealed, never passed to preventExtensions: sealing closes it to new
  // properties as well.
  EXPECT_EQ(Call(JS_Object_IsExtensible, nullptr, {f}).real, 0.0);
  // The Object functions want an object first.
  Call(JS_Object_Keys, nullptr, {Real(1)});
  EXPECT_EQ(Thrown(), "TypeError: NoMessage");
  Call(JS_Object_Create, nullptr, {Real(1)});
  EXPECT_EQ(Thrown(), "TypeError: NoMessage");
  RValue null;
  JS_SetNull(&null);
  // A null prototype is allowed where the number 1 was refused, and it leaves the object with no
  // prototype at all.
  const RValue bare = Call(JS_Object_Create, nullptr, {null});
  EXPECT_EQ(JS_PrototypeOf(bare.obj), nullptr);
}

TEST_F(JSBuiltinsTest, ApplyReadsItsArgumentBlockWithinTheArrayLimit) {
  QZObjectBase* max = JS_CreateNativeFunction(JS_Math_Max, 2, false);
  // A plain object with a length serves as the argument list; apply needs no real array.
  RValue list;
  JS_CreateObject(&list);
  RValue length = Real(3);
  JS_Put(list.obj, &length, "length", false);
  RValue five = Real(5);
  JS_Put(list.obj, &five, "1", false);
  // Elements 0 and 2 are absent: undefined, so NaN wins.
  EXPECT_TRUE(std::isnan(Call(JS_FunctionProto_Apply, max, {Undefined(), list}).real));
  // A length of 1e12 must be refused before room for the arguments is made or any element is read.
  length = Real(1e12);
  JS_Put(list.obj, &length, "length", false);
  Call(JS_FunctionProto_Apply, max, {Undefined(), list});
  EXPECT_EQ(Thrown(), "RangeError: Invalid array length");
  // NaN, a fraction below 1 and a negative length all count as an empty list. Math.max without
  // arguments then gives minus infinity.
  for (double odd : {kNaN, 0.5, -3.0}) {
    length = Real(odd);
    JS_Put(list.obj, &length, "length", false);
    EXPECT_EQ(Call(JS_FunctionProto_Apply, max, {Undefined(), list}).real, -kInf) << odd;
  }
  Call(JS_FunctionProto_Apply, JS_AllocObject(), {Undefined(), list});
  EXPECT_EQ(Thrown(), "TypeError: Using Function.prototype.apply on a non-callable object");
  // new Array above the limit is the same RangeError.
  Call(JS_Array_Construct, nullptr, {Real(1e9)});
  EXPECT_EQ(Thrown(), "RangeError: Invalid array length");
}

TEST_F(JSBuiltinsTest, StringObjectsShowTheirUnitsAsIndexProperties) {
  RValue s;
  RValue_MarkEmpty(&s);
  // The letter and one emoji take five UTF-8 bytes but three UTF-16 units: the emoji is the pair
  // D83D DE00. Length and indexes count units, so the length is 3.
  RValue text = Text("a\xF0\x9F\x98\x80");
  JS_NewStringObject(&s, &text);
  EXPECT_EQ(Get(s.obj, "length").real, 3.0);
  const RValue first = Get(s.obj, "0");
  const RValue lowSurrogate = Get(s.obj, "2");
  EXPECT_STREQ(JS_Text(&first), "a");
  // Index 2 is the low half of the pair alone, DE00, written as three bytes of its own. The high
  // half at index 1 is D83D, the 55357 that charCodeAt gives below.
  EXPECT_STREQ(JS_Text(&lowSurrogate), "\xED\xB8\x80");
  // An index just past the end reads as undefined, while "01" is no index at all, since an index
  // has no leading zero, and is looked up as an ordinary name that is not set.
  EXPECT_EQ(Get(s.obj, "3").Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Get(s.obj, "01").Kind(), VALUE_UNSET);
  EXPECT_EQ(Call(JS_ObjectProto_HasOwnProperty, s.obj, {Text("1")}).real, 1.0);
  const RValue keys = Call(JS_Object_Keys, nullptr, {s});
  EXPECT_EQ(Joined(keys.obj), "0 1 2");
  EXPECT_EQ(TextOf(Call(JS_StringProto_ToString, s.obj)), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(TextOf(Call(JS_StringProto_CharCodeAt, s.obj, {Real(1)})), "55357");
  // The string methods refuse a this without text.
  Call(JS_StringProto_Trim, nullptr);
  EXPECT_EQ(Thrown(), "TypeError: NoMessage");
  Call(JS_StringProto_ToString, NewArray({}));
  EXPECT_EQ(Thrown(), "TypeError: NoMessage");
  // trim keeps a vertical tab; split on the empty separator splits bytes.
  RValue t = Text("\v x \xE2\x80\xA9");
  RValue to;
  RValue_MarkEmpty(&to);
  JS_NewStringObject(&to, &t);
  // The three bytes at the end are the paragraph separator U+2029, which trim removes along with
  // the space before it. The vertical tab at the front stops the trimming there, so the space
  // after it stays.
  EXPECT_EQ(TextOf(Call(JS_StringProto_Trim, to.obj)), "\v x");
}

TEST_F(JSBuiltinsTest, JsonValuesConvertBothWaysAndParseErrorsLeaveNothingBehind) {
  QZObjectBase* json = Get(g_jsGlobalObject, "JSON").obj;
  ASSERT_NE(json, nullptr);
  const RValue parsed = Call(JS_JSON_Parse, json, {Text("{\"a\":{\"b\":{\"c\":[1,2]}},\"big\":4294967297,\"s\":\"\\u00e9\"}")});
  ASSERT_TRUE(JS_IsObjectValue(&parsed));
  QZObjectBase* b = Get(Get(parsed.obj, "a").obj, "b").obj;
  // An array inside the text is not turned into a script array: it reads as the number 0, as the
  // top-level "[1]" does below.
  EXPECT_EQ(Get(b, "c").real, 0.0);
  // 4294967297 is 2 to the power of 32 plus 1, so a reader that went through 32 bits would give 1.
  EXPECT_EQ(Get(parsed.obj, "big").real, 4294967297.0);
  const RValue accented = Get(parsed.obj, "s");
  EXPECT_STREQ(JS_Text(&accented), "\xC3\xA9");
  // Top-level values that are no objects.
  EXPECT_EQ(Call(JS_JSON_Parse, json, {Text("[1]")}).real, 0.0);
  EXPECT_EQ(Call(JS_JSON_Parse, json, {Text("null")}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call(JS_JSON_Parse, json, {Text("true ")}).real, 1.0);
  for (const char* bad : {"", "{", "{\"a\":", "[", "{\"a\":1}}", "nul"}) {
    Call(JS_JSON_Parse, json, {Text(bad)});
    // Only the start of the message is compared, since the rest depends on the text. Thrown() also
    // resets the state, so each bad text begins without the exception of the one before.
    EXPECT_EQ(Thrown().rfind("SyntaxError: JSON.parse - ", 0), 0u) << bad;
  }
  Call(JS_JSON_Parse, json, {Object(JS_AllocObject())});
  EXPECT_EQ(Thrown(), "TypeError: Could not convert JSON.parse argument to string before parsing");
  // stringify: json-c's text of the value for anything but an object.
  auto jsonText = [](json_object* j) {
    // The text belongs to the json-c object, so it is copied before json_object_put frees both.
    // The lambda takes over the caller's reference.
    std::string text = json_object_to_json_string(j);
    json_object_put(j);
    return text;
  };
  EXPECT_EQ(TextOf(Call(JS_JSON_Stringify, json, {Real(5)})), jsonText(json_object_new_double(5)));
  EXPECT_EQ(TextOf(Call(JS_JSON_Stringify, json, {Text("q\"")})), jsonText(json_object_new_string("q\"")));
  EXPECT_EQ(Call(JS_JSON_Stringify, json).Kind(), VALUE_UNDEFINED);
  // Members holding objects are shallow: null.
  json_object* expected = json_object_new_object();
  // A null pointer is json-c's form of null. The object in "a" has one member, "b", which is
  // itself an object and so is written as null.
  json_object_object_add(expected, "b", nullptr);
  EXPECT_EQ(TextOf(Call(JS_JSON_Stringify, json, {Get(parsed.obj, "a")})), jsonText(expected));
}

// A value written out whole for comparing two runs: a member's name,
// attributes and value, objects opened in place in the iterator's order.
std::string Dump(const RValue& v, int depth = 0) {
  char text[48];
  switch (v.Kind()) {
    case VALUE_REAL:
      std::snprintf(text, sizeof text, "%.17g", v.real);
      // The added mark makes a negative sign plain whatever printf writes: -0.0 becomes "-:-0".
      // Seventeen significant digits tell any two different doubles apart.
      return std::signbit(v.real) ? std::string("-:") + text : text;
    case VALUE_STRING: {
      std::string out = "\"";
      // Bytes are written in hex, so texts with broken UTF-8 or control characters can still be
      // compared and printed.
      for (const char* p = JS_Text(&v); *p; ++p) {
        std::snprintf(text, sizeof text, "%02x", static_cast<unsigned char>(*p));
        out += text;
      }
      return out + "\"";
    }
    case VALUE_OBJECT: {
      // The depth limit ends the descent if an object should contain itself. It lies above the 34
      // levels of the deepest nesting that the parse test builds.
      if (!v.obj || depth > 40) return "object";
      std::string out = "{";
      JSPropertyIterator it;
      JS_PropertyIterator_Init(&it, v.obj, 0);
      RValue key, value;
      while (JS_PropertyIterator_Next(&it, &key, &value)) {
        out += std::string(JS_Text(&key)) + "/" + std::to_string(value.flags) + "=" + Dump(value, depth + 1) + ",";
        // The iterator hands over a key and a value that the loop must release at each step, so
        // both are written out first.
        RValue_Clear(&key);
        RValue_Clear(&value);
      }
      JS_PropertyIterator_Release(&it);
      return out + "}";
    }
    default:
      return "kind" + std::to_string(v.Kind());
  }
}

// An object's members written out as Dump does, in name order (the
// iterator's order is the order of the names' hashes).
std::string SortedDump(const RValue& v) {
  // Only the outermost members are sorted. Objects inside them go through Dump and keep the
  // iterator's order, so an expected text written by hand should describe a flat object.
  if (!JS_IsObjectValue(&v)) return Dump(v);
  std::vector<std::string> members;
  JSPropertyIterator it;
  JS_PropertyIterator_Init(&it, v.obj, 0);
  RValue key, value;
  while (JS_PropertyIterator_Next(&it, &key, &value)) {
    members.push_back(std::string(JS_Text(&key)) + "/" + std::to_string(value.flags) + "=" + Dump(value));
    RValue_Clear(&key);
    RValue_Clear(&value);
  }
  JS_PropertyIterator_Release(&it);
  std::sort(members.begin(), members.end());
  std::string out = "{";
  for (const std::string& m : members) out += m + ",";
  return out + "}";
}

// Repeats the opening and closing parts around the inner text: depth 2 with brackets and "1" gives
// "[[1]]".
std::string Nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

TEST_F(JSBuiltinsTest, JsonParseReadsEveryTextAsJsonCsTreeDoes) {
  QZObjectBase* json = Get(g_jsGlobalObject, "JSON").obj;
  ASSERT_NE(json, nullptr);
  // Parses with one of the two readers and sets the switch back to the direct one, then gives the
  // result or the exception as text. Failures are thus compared down to the message and its
  // position.
  auto parsed = [&](const std::string& text, bool direct) {
    g_jsJsonDirect = direct;
    const RValue r = Call(JS_JSON_Parse, json, {Text(text.c_str())});
    g_jsJsonDirect = true;
    return g_jsThrow.inFlight ? Thrown() : Dump(r);
  };
  std::vector<std::string> texts = {
      // escapes, unicode and bytes json-c passes through
      R"({"s":"a\"b\\c\/d\be\ff\ng\rh\ti","u":"\u00e9\u20ac\uD83D\uDE00\u0041","raw":"é€😀"})",
      "{\"bytes\":\"\xff\xfe\x80\",\"del\":\"\x7f\"}",
      R"({"lone":"\ud800"})", R"({"low":"\udc00x"})", R"({"pair":"\ud800\u0041"})", R"({"zero":"a\u0000b"})",
      R"({"bad":"\x"})", R"({"short":"\u12"})", "{\"tab\":\"a\tb\"}", "{\"nl\":\"a\nb\"}",
      R"({"\u0061\n":1,"k\"":2,"":3})",
      // numbers of every form
      R"({"a":0,"b":-0,"c":-0.0,"d":1e5,"e":1E+5,"f":-1.5e-7,"g":0.1,"h":123456789012345678,"i":-123456789012345678})",
      R"({"a":1234567890123456789,"b":99999999999999999999,"c":-99999999999999999999,"d":9007199254740993})",
      R"({"a":1e400,"b":-1e400,"c":1e-400,"d":5e-324,"e":2.2250738585072014e-308,"f":1.7976931348623157e308})",
      R"({"a":01})", R"({"a":1.})", R"({"a":.5})", R"({"a":+1})", R"({"a":1e})", R"({"a":-})", R"({"a":1.5.2})",
      R"({"a":NaN})", R"({"a":Infinity})", R"({"a":-Infinity})", R"({"a":0x10})",
      // literals, nulls, arrays
      R"({"t":true,"f":false,"n":null,"T":TRUE,"x":nul})", R"({"t":tru})",
      R"({"a":[1,[2,[3,{"x":[]}]],{"y":{"z":null}}],"b":[],"c":[ ],"d":[null,true,"s\n"]})",
      R"([1,2,{"a":1,"a":2}])", "[]", " [ ] ", "[1,]", "[,1]", "{\"a\":[1 2]}",
      // objects: repeated keys keep the first place and the last value
      R"({"a":1,"b":2,"a":3})", R"({"a":1,"b":2,"a":null})", R"({"a":null,"b":2,"a":1})",
      R"({"o":{"k":1,"k":{"k":2}},"k":3})", "{}", "{ }", R"({"a":{}})",
      // blanks and what json-c alone reads
      " \t\r\n{ \"a\" : 1 , \"b\" : [ 2 , 3 ] } \n\t", "{\"a\":1}\v", "\f{\"a\":1}", "{\"a\":1,}", "{,}",
      "{'a':'b'}", "{\"a\":1 /* c */}", "{\"a\":1} // c", "{\"a\" 1}", "{\"a\":1}x", "{\"a\":1}}", "{\"a\":1}{}",
      "{\"a\":1", "{\"a\":", "{\"a\"", "{\"a", "{", "", "   ", "5", "\"s\"", "true", "null", "nul", "{a:1}",
      // names that are the runtime's own
      R"({"[[Class]]":1,"[[Prototype]]":2,"length":3,"constructor":4,"__proto__":5,"toString":6})",
  };
  // deep nesting on both sides of json-c's limit
  for (int depth = 29; depth <= 34; ++depth) {
    // json-c stops at 32 levels unless told otherwise, so depths 29 to 34 cover the last accepted
    // and the first refused nesting for each shape.
    texts.push_back(Nested(depth, "{\"k\":", "1", "}"));
    texts.push_back(Nested(depth, "[", "1", "]"));
    // Every step opens an object and an array, so this shape goes two levels deeper each time and
    // is past the limit at all six depths.
    texts.push_back(Nested(depth, "{\"a\":[", "{}", "]}"));
  }
  // many keys, some longer, some repeated across objects
  std::string many = "{";
  for (int i = 0; i < 300; ++i) {
    // The keys get zero to six extra letters, key0, key1x, key2xx, so their lengths vary, while
    // "id" and "name" come back in each of the 300 inner objects.
    many += (i ? ",\"key" : "\"key") + std::to_string(i) + std::string(i % 7, 'x') + "\":{\"id\":" +
            std::to_string(i) + ",\"name\":\"n" + std::to_string(i) + "\"}";
  }
  texts.push_back(many + "}");
  for (const std::string& text : texts) EXPECT_EQ(parsed(text, true), parsed(text, false)) << text;
  // What they agree on is right too.
  EXPECT_EQ(SortedDump(Call(JS_JSON_Parse, json, {Text(R"({"u":"\u00e9\uD83D\uDE00","n":-0,"d":-0.0,"a":1,"b":2,"a":3})")})),
            "{a/7=3,b/7=2,d/7=-:-0,n/7=0,u/7=\"c3a9f09f9880\",}");
  // The innermost value, the 33rd level, is what breaks the limit: after 32 brackets at positions
  // 0 to 31, the digit stands at position 32.
  EXPECT_EQ(parsed(Nested(32, "[", "1", "]"), true),
            "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 32 of input");
}

TEST_F(JSBuiltinsTest, JsonStringifyWritesJsonCsTextOfEveryMember) {
  QZObjectBase* json = Get(g_jsGlobalObject, "JSON").obj;
  ASSERT_NE(json, nullptr);
  // The same object is written by either writer, chosen by the switch, which is set back
  // afterwards so that later calls use the direct one.
  auto stringified = [&](QZObjectBase* o, bool direct) {
    g_jsJsonDirect = direct;
    const std::string text = TextOf(Call(JS_JSON_Stringify, json, {Object(o)}));
    g_jsJsonDirect = true;
    return text;
  };
  // Takes over the value: the object stores it and the local one is then cleared. Pass only values
  // that are not in held_, or they would be cleared twice; this is why the strings below come from
  // JS_MakeString and not from Text.
  auto put = [](QZObjectBase* o, const char* name, RValue v) {
    JS_Put(o, &v, name, false);
    RValue_Clear(&v);
  };
  // Builds a value from raw bits, for the kinds that the other helpers do not make.
  auto made = [](uint32_t kind, int64_t bits) {
    RValue v;
    v.v64 = bits;
    v.flags = 0;
    v.kind = kind;
    return v;
  };
  QZObjectBase* o = JS_NewPlainObject();
  const double numbers[] = {0.0,  -0.0,   1.0,     -1.0,  0.1,     1e21,      1e-7,    123456789.125, 5e-324,
                            1e300, 1e-300, 1.7976931348623157e308, 2.5, 100.0, 1e16, 1e17, 12345678901234567890.0,
                            kNaN, kInf,   -kInf};
  // One counter runs through both loops: the twenty numbers become n0 to n19 and the strings start
  // at s20. The expected members below depend on this order, so a new entry in the middle shifts
  // their names.
  int n = 0;
  for (double d : numbers) put(o, ("n" + std::to_string(n++)).c_str(), Real(d));
  for (const char* s : {"", "plain", "q\"b\\s/e", "\b\f\n\r\t", "\x01\x1f\x7f", "é€😀", "\xff\xfe"}) {
    RValue t;
    JS_MakeString(&t, s);
    put(o, ("s" + std::to_string(n++)).c_str(), t);
  }
  put(o, "esc\"aped/\n", Real(1));
  put(o, "bool", made(VALUE_BOOL, 0));
  // A true bool carries its value as the real 1.0, so it is made from a real whose kind is then
  // changed.
  RValue b = Real(1.0);
  b.kind = VALUE_BOOL;
  put(o, "true", b);
  put(o, "i32", made(VALUE_INT32, 0x7fffffff));
  // This is one beyond 2 to the power of 53, which a double cannot hold. The writer goes through a
  // double, so the text ends in 992.0 instead of 993.
  put(o, "i64", made(VALUE_INT64, INT64_C(-9007199254740993)));
  put(o, "undef", Undefined());
  RValue null;
  JS_SetNull(&null);
  put(o, "null", null);
  put(o, "object", Object(JS_NewPlainObject()));
  // Not enumerable, internal: left out.
  JS_SetInternalReal(o, "hidden", 1);
  const std::string direct = stringified(o, true);
  EXPECT_EQ(direct, stringified(o, false));
  EXPECT_NE(direct.find("\"s22\": \"q\\\"b\\\\s\\/e\""), std::string::npos) << direct;
  // Each piece includes the comma or brace that follows, so a value with extra digits would not
  // match. Undefined is written as an empty object, a member object as null, and the byte 7f
  // passes through unescaped.
  for (const char* member : {"\"n1\": -0.0,", "\"n2\": 1.0,", "\"n4\": 0.10000000000000001,", "\"n5\": 1e+21,",
                             "\"n17\": NaN,", "\"n19\": -Infinity,", "\"s23\": \"\\b\\f\\n\\r\\t\",",
                             "\"s24\": \"\\u0001\\u001f\x7f\",", "\"esc\\\"aped\\/\\n\": 1.0,", "\"undef\": { },",
                             "\"object\": null }", "\"i64\": -9007199254740992.0,"}) {
    EXPECT_NE(direct.find(member), std::string::npos) << member << " in " << direct;
  }
  EXPECT_EQ(direct.find("hidden"), std::string::npos) << direct;
  // Members come in the order they were added ("object" last).
  EXPECT_EQ(direct.rfind("{ \"n0\": 0.0, \"n1\": -0.0, \"n2\": 1.0,", 0), 0u) << direct;
  EXPECT_EQ(stringified(JS_NewPlainObject(), true), "{ }");
  // A name met twice (a key stored by value whose text is a named
  // property's): json-c keeps its first place and its last value.
  QZObjectBase* twice = JS_NewPlainObject();
  put(twice, "1", Real(10));
  put(twice, "2", Real(20));
  RValue self;
  JS_SetObject(&self, twice);
  const RValue one = Real(1), two = Real(2);
  // Adds the keys 1 and 2 by value beside the properties named "1" and "2": four entries but two
  // names. Two colons in the text mean that each name was written once.
  JS_PutIndexed(&self, &one, &two);
  JS_PutIndexed(&self, &two, &one);
  const std::string deduplicated = stringified(twice, true);
  EXPECT_EQ(deduplicated, stringified(twice, false));
  EXPECT_EQ(std::count(deduplicated.begin(), deduplicated.end(), ':'), 2) << deduplicated;
  // Doubles of every shape print as json-c prints them.
  uint64_t seed = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 4000; ++i) {
    // A fixed seed and unsigned arithmetic that wraps give the same 4000 numbers on every run, and
    // a failure prints the bits it happened with.
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    double d;
    // Odd rounds take all 64 bits as they come, so signs, extreme exponents and NaN can occur.
    // Even rounds keep a random fraction but set the exponent between -60 and 58, for positive
    // numbers of ordinary size: round 0 lies just above 2 to the power of -60.
    const uint64_t bits = i % 2 ? seed : (seed >> 12) | (static_cast<uint64_t>(1023 + (i % 120) - 60) << 52);
    std::memcpy(&d, &bits, sizeof d);
    QZObjectBase* one = JS_NewPlainObject();
    put(one, "x", Real(d));
    json_object* expected = json_object_new_object();
    // The number now belongs to the outer object, so the single json_object_put frees both. It
    // comes after the comparison, which still reads the text held by that object.
    json_object_object_add(expected, "x", json_object_new_double(d));
    ASSERT_EQ(stringified(one, true), json_object_to_json_string(expected)) << bits;
    json_object_put(expected);
  }
}

TEST_F(JSBuiltinsTest, JsonTextsRoundTripThroughParseAndStringify) {
  QZObjectBase* json = Get(g_jsGlobalObject, "JSON").obj;
  ASSERT_NE(json, nullptr);
  const char* text =
      R"({"s":"a\"b\\c\/d\b\f\n\r\t\u0001\u001f","u":"\u00e9\u20ac\ud83d\ude00","raw":"é€","n":-1.5e-7,)"
      R"("w":123456789012345678,"t":true,"big":1.7976931348623157e+308,"tiny":5e-324,"z":-0.0})";
  const RValue first = Call(JS_JSON_Parse, json, {Text(text)});
  ASSERT_TRUE(JS_IsObjectValue(&first));
  const std::string written = TextOf(Call(JS_JSON_Stringify, json, {first}));
  const RValue second = Call(JS_JSON_Parse, json, {Text(written.c_str())});
  ASSERT_TRUE(JS_IsObjectValue(&second)) << written;
  // Parsing the written text again must give the same members. The fixed text that follows guards
  // against both passes being wrong in the same way; it shows w rounded to the nearest double,
  // 1.2345678901234568e+17.
  EXPECT_EQ(SortedDump(second), SortedDump(first)) << written;
  EXPECT_EQ(SortedDump(first),
            "{big/7=1.7976931348623157e+308,n/7=-:-1.4999999999999999e-07,raw/7=\"c3a9e282ac\",s/7=\"6122625c632f64080c0a0d09011f\","
            "t/7=1,tiny/7=4.9406564584124654e-324,u/7=\"c3a9e282acf09f9880\",w/7=1.2345678901234568e+17,z/7=-:-0,}");
}

TEST_F(JSBuiltinsTest, AnAudioLayerSoundKeepsItsIndexOverALegacySoundOfTheSameName) {
  // Builds a small game in memory with only a header and the named sounds, whose indexes follow
  // the order of the names.
  auto soundChunk = [](const std::vector<std::string>& names) {
    mkgame::GameWriter game;
    mkgame::WriteHeader(game, mkgame::HeaderFields{});
    std::vector<mkgame::SoundFields> sounds;
    for (const std::string& n : names) {
      mkgame::SoundFields f;
      f.name = n;
      f.audioId = -1;
      sounds.push_back(f);
    }
    mkgame::WriteSounds(game, sounds);
    return game.Build();
  };
  auto read = [](std::vector<uint8_t> bytes, bool audioLayer) {
    // The chunk walker takes a plain function with a context pointer, so the lambda captures
    // nothing. The pair tells it which of the two sound loaders to use and where the file data
    // begins.
    auto visit = [](void* context, uint32_t tag, uint8_t* data, uint32_t length) {
      if (tag != ChunkTag("SOND")) return;
      auto* layer = static_cast<std::pair<bool, uint8_t*>*>(context);
      EXPECT_TRUE(layer->first ? Audio_Load(data, length, layer->second) : Sound_Init(data, length, layer->second));
    };
    std::pair<bool, uint8_t*> layer{audioLayer, bytes.data()};
    ASSERT_TRUE(GameData_WalkChunks(bytes.data(), static_cast<uint32_t>(bytes.size()), visit, &layer));
  };
  // The legacy list gets snd_legacy at 0 and snd_both at 1, and the audio layer gets snd_both at
  // 0. The 0 expected for snd_both below can therefore only come from the audio layer.
  read(soundChunk({"snd_legacy", "snd_both"}), false);
  read(soundChunk({"snd_both"}), true);
  ASSERT_EQ(Sound_Count(), 2);
  ASSERT_EQ(Audio_GetSoundCount(), 1);
  AddObject(0, "obj_first");
  g_objectCount = 1;
  // Must follow the loading of the sounds and the setting of the object count, since it publishes
  // the names known at that moment.
  JS_PublishResourceNames();
  QZObjectBase* resource = Get(g_jsGlobalObject, "resource").obj;
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(Get(resource, "snd_legacy").real, 0.0);
  EXPECT_EQ(Get(resource, "snd_both").real, 0.0);
  EXPECT_EQ(Get(resource, "obj_first").real, 0.0);
  RValue own;
  JS_GetOwnProperty(g_jsGlobalObject, &own, "resource");
  // Scripts can list the resource object but neither replace nor delete it: of the attributes only
  // enumerable is set.
  EXPECT_EQ(own.flags & kJSAttributeMask, kJSEnumerable);
  // The sound lists outlive the fixture's runtime, so the test empties the legacy one and loads a
  // chunk without sounds into the audio layer.
  Sound_ClearList();
  read(soundChunk({}), true);
}

// In JavaScript mode an instance holds one enumerable accessor per instance
// built-in variable; the accessors outlive a collection that finds no
// instance, and a game in another mode gets none.
TEST_F(JSBuiltinsTest, InstancesHoldAccessorsOfTheirBuiltinVariables) {
  // The runtime is made again over the registered built-in variables.
  BuiltinVariable_Init();
  // SetUp started the runtime before these variables were registered, so it has to start again to
  // make accessors for them.
  JS_ShutdownRuntime();
  JS_InitRuntime();
  AddObject(0, "obj_thing");
  CInstance* first = AddInstance(100001, 0, 12.0f, 34.0f);
  CInstance* second = AddInstance(100002, 0, -3.0f, 0.0f);
  QZObjectBase* a = first;
  QZObjectBase* b = second;
  EXPECT_EQ(Get(a, "x").real, 12.0);
  EXPECT_EQ(Get(a, "y").real, 34.0);
  EXPECT_EQ(Get(b, "x").real, -3.0);
  RValue speed = Real(3.0);
  // The write goes through the accessor into the instance's own C++ field. The second instance
  // keeps its 0, so a shared accessor must act on the instance it is called for.
  JS_Put(a, &speed, "speed", false);
  EXPECT_FLOAT_EQ(first->speed, 3.0f);
  EXPECT_FLOAT_EQ(second->speed, 0.0f);
  RValue id = Real(5.0);
  // id can be read but not written: the put changes nothing and throws nothing that the test would
  // have to take.
  JS_Put(a, &id, "id", false);
  EXPECT_EQ(first->id, 100001);

  RValue own;
  RValue_MarkEmpty(&own);
  // Reads the raw slot, so the accessor itself comes back and not the value its getter would give.
  JS_OrdinaryOwnRaw(a, &own, "x", kJSSlotUnknown);
  EXPECT_TRUE(JS_IsAccessorValue(&own));
  EXPECT_EQ(own.flags & kJSAttributeMask, kJSEnumerable);
  // Global names are the tw object's, never an instance's.
  for (const char* global : {"room_speed", "score", "mouse_x", "argument0"}) {
    RValue none;
    RValue_MarkEmpty(&none);
    JS_OrdinaryOwnRaw(a, &none, global, kJSSlotUnknown);
    EXPECT_FALSE(JS_IsAccessorValue(&none)) << global;
  }
  std::vector<std::string> names;
  JSPropertyIterator it;
  JS_PropertyIterator_Init(&it, a, kJSEnumerable);
  RValue key, value;
  while (JS_PropertyIterator_Next(&it, &key, &value)) {
    names.emplace_back(JS_Text(&key));
    RValue_Clear(&key);
    RValue_Clear(&value);
  }
  JS_PropertyIterator_Release(&it);
  for (const char* name : {"x", "y", "speed", "depth", "sprite_index", "image_index"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(std::find(names.begin(), names.end(), "room_speed"), names.end());

  // A collection with no instance alive, then objects made in between: a new
  // instance's accessors still work.
  Instance_DeleteAll();
  EXPECT_FALSE(GC_Collect(nullptr));
  // New objects may take over memory that the collection gave back. Had it released the accessors,
  // the reads and writes on the next instance would meet these objects instead.
  for (int i = 0; i < 50; ++i) Keep(Object(JS_NewPlainObject()));
  CInstance* later = AddInstance(100003, 0, 8.0f, 9.0f);
  EXPECT_EQ(Get(later, "x").real, 8.0);
  RValue depth = Real(-40.0);
  JS_Put(later, &depth, "depth", false);
  EXPECT_FLOAT_EQ(later->depth, -40.0f);

  // The mode is looked at when an instance is made, so this affects only the instance added next.
  // TearDown puts back the mode saved in SetUp.
  g_javaScriptMode = false;
  CInstance* plain = AddInstance(100004, 0, 1.0f, 1.0f);
  RValue none;
  RValue_MarkEmpty(&none);
  JS_OrdinaryOwnRaw(plain, &none, "x", kJSSlotUnknown);
  EXPECT_FALSE(JS_IsAccessorValue(&none));
}

}  // namespace
