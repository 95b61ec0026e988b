/*
 * Checks the text form of values and the growing buffer that text is built in. Small helpers make
 * an empty value, turn a value into a std::string and nest arrays to a chosen depth. The tests
 * compare exact strings, spaces included. The shared fixture compares the memory manager's block
 * count before and after each test, so a test must release each block it caused to be allocated
 * before its body ends.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/args.h"
#include "core/memory_manager.h"

namespace {

RValue ValueTextEmpty() {
  RValue v;
  RValue_MarkEmpty(&v);
  return v;
}

// Value_ToString hands over a block that the caller must free, so the characters are copied out
// first. Without the free, the fixture's block count would not match.
std::string Text(const RValue& v) {
  char* text = Value_ToString(&v);
  std::string out = text;
  MemoryManager_Free(text);
  return out;
}

class ValueTextTest : public ::testing::Test {
 protected:
  void SetUp() override { blocks_ = MemoryManager_BlockCount(); }
  void TearDown() override { EXPECT_EQ(MemoryManager_BlockCount(), blocks_); }
  uint32_t blocks_ = 0;
};

TEST_F(ValueTextTest, NumbersAndScalars) {
  struct Case {
    double real;
    const char* text;
  };
  // Whole numbers in the 64-bit range print without decimals, so -2^63 does while 1e20 gets ".00".
  // Other reals are rounded to two places: 2.005 is stored slightly below its decimal value and
  // gives 2.00, and 0.125 is an exact tie that goes to the even digit, 0.12.
  const Case reals[] = {
      {3, "3"},
      {3.14159, "3.14"},
      {-0.5, "-0.50"},
      {1e20, "100000000000000000000.00"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-0.0, "0"},
      {2.005, "2.00"},
      {0.125, "0.12"},
  };
  for (const Case& c : reals) {
    RValue v = ValueTextEmpty();
    RValue_SetReal(&v, c.real);
    EXPECT_EQ(Text(v), c.text) << c.real;
  }
  RValue v = ValueTextEmpty();
  RValue_SetInt32(&v, -17);
  EXPECT_EQ(Text(v), "-17");
  RValue_SetInt64(&v, INT64_MIN);
  EXPECT_EQ(Text(v), "-9223372036854775808");
  RValue_SetBool(&v, false);
  EXPECT_EQ(Text(v), "0");
  v.real = 0.25;  // any non-zero payload
  EXPECT_EQ(Text(v), "1");
  RValue_SetUndefined(&v);
  EXPECT_EQ(Text(v), "undefined");
  v.kind = VALUE_VEC3;
  EXPECT_EQ(Text(v), "");
  v.kind = VALUE_OBJECT;
  v.obj = nullptr;
  EXPECT_EQ(Text(v), "null");
  v.kind = VALUE_STRING;
  v.str = nullptr;
  EXPECT_EQ(Text(v), "");
  RValue_MarkEmpty(&v);
  RValue_SetString(&v, "h\xC3\xA9llo");
  EXPECT_EQ(Text(v), "h\xC3\xA9llo");
  RValue_Clear(&v);
}

TEST_F(ValueTextTest, ArraysPrintRowsAndEachArrayOnce) {
  RValue a = ValueTextEmpty(), item = ValueTextEmpty();
  RValue_SetReal(&item, 1);
  Array_SetElement(&a, &item, 0);
  RValue_SetReal(&item, 2.5);
  Array_SetElement(&a, &item, 1);
  RValue_SetString(&item, "x");
  Array_SetElement(&a, &item, 2);
  EXPECT_EQ(Text(a), "{ { 1,2.50,x },  }");

  // A second row, and an inner array printed in full.
  RValue inner = ValueTextEmpty();
  RValue_SetReal(&item, 7);
  Array_SetElement(&inner, &item, 0);
  // An index is row * kArrayRowStride + column, so this is row 1, column 0.
  Array_SetElement(&a, &inner, kArrayRowStride + 0);
  EXPECT_EQ(Text(a), "{ { 1,2.50,x }, { { { 7 },  } },  }");
  // Printing again prints everything again: the marks only hold within one call.
  EXPECT_EQ(Text(a), "{ { 1,2.50,x }, { { { 7 },  } },  }");

  // The same inner array twice in one row: the second time in its empty form.
  Array_SetElement(&a, &inner, kArrayRowStride + 1);
  EXPECT_EQ(Text(a), "{ { 1,2.50,x }, { { { 7 },  },{  } },  }");

  RValue none = ValueTextEmpty();
  none.kind = VALUE_ARRAY;
  none.arr = nullptr;
  EXPECT_EQ(Text(none), "{  }");
  RValue_Clear(&inner);
  RValue_Clear(&item);
  RValue_Clear(&a);
}

TEST_F(ValueTextTest, AnArrayInsideItselfPrintsItsInnerOccurrenceEmpty) {
  RValue a = ValueTextEmpty(), item = ValueTextEmpty();
  RValue_SetReal(&item, 1);
  Array_SetElement(&a, &item, 0);
  // Place a value holding the same record inside it, without a copy.
  RValue* slot = Array_GetElementRef(&a, 0);
  ASSERT_NE(slot, nullptr);
  // The real is released before the slot is overwritten by hand; the count is then raised because
  // the record now has two holders, a and its own slot.
  RValue_Clear(slot);
  slot->kind = VALUE_ARRAY;
  slot->arr = a.arr;
  a.arr->refCount++;
  EXPECT_EQ(Text(a), "{ { {  } },  }");
  // Break the cycle before releasing.
  a.arr->refCount--;
  // Marked empty rather than cleared, since the count was already lowered by hand. The clear of a
  // then releases the record once and finds no way back into it.
  RValue_MarkEmpty(slot);
  RValue_Clear(&a);
}

// An array holding an array ... depth levels deep around the real 1.
RValue ValueTextNested(int depth) {
  RValue v = ValueTextEmpty();
  RValue_SetReal(&v, 1);
  for (int i = 0; i < depth; ++i) {
    RValue outer = ValueTextEmpty();
    Array_SetElement(&outer, &v, 0);
    // The outer array keeps its own hold on the element, so v can be let go and reused. After the
    // copy and the clear below, v alone holds the new level.
    RValue_Clear(&v);
    RValue_Copy(&v, &outer);
    RValue_Clear(&outer);
  }
  return v;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(ValueTextTest, ArraysNestedPastTheLimitShowAMarkWhereTheyGoTooDeep) {
  RValue within = ValueTextNested(kValueMaxNesting);
  EXPECT_EQ(Text(within), Repeat("{ { ", kValueMaxNesting) + "1" + Repeat(" },  }", kValueMaxNesting));
  RValue_Clear(&within);
  RValue past = ValueTextNested(kValueMaxNesting + 1);
  // The array one level too deep is replaced by the mark, so the brackets still number
  // kValueMaxNesting on each side.
  EXPECT_EQ(Text(past),
            Repeat("{ { ", kValueMaxNesting) + "<nested too deep>" + Repeat(" },  }", kValueMaxNesting));
  RValue_Clear(&past);
  // Far deeper than the native stack could follow: the same text.
  RValue deep = ValueTextNested(1000000);
  EXPECT_EQ(Text(deep),
            Repeat("{ { ", kValueMaxNesting) + "<nested too deep>" + Repeat(" },  }", kValueMaxNesting));
  RValue_Clear(&deep);
}

TEST_F(ValueTextTest, BufferGrowsByDoublingOrToWhatIsNeeded) {
  TextBuffer b;
  TextBuffer_Init(&b, 256);
  TextBuffer_Append(&b, std::string(250, 'a').c_str());
  EXPECT_EQ(b.capacity, 256u);
  // 250 + 10 characters and the terminator need 261 bytes, and doubling 256 to 512 is enough.
  TextBuffer_Append(&b, "0123456789");
  EXPECT_EQ(b.capacity, 512u);
  EXPECT_EQ(b.cursor - b.base, 260);
  // 2260 characters do not fit in 1024, the next doubling, so the capacity follows the need
  // instead: 2260 + 2.
  TextBuffer_Append(&b, std::string(2000, 'b').c_str());
  EXPECT_EQ(b.capacity, 2262u);
  EXPECT_EQ(std::string(b.base).size(), 2260u);
  EXPECT_EQ(*b.cursor, '\0');
  TextBuffer_Free(&b);

  // Appending the text form of a value into a running buffer.
  TextBuffer t;
  // "v=" and its terminator fit in 4 bytes; the ten characters of the number then force growth in
  // the middle of the text.
  TextBuffer_Init(&t, 4);
  TextBuffer_Append(&t, "v=");
  RValue v = ValueTextEmpty();
  RValue_SetReal(&v, 1234567.25);
  RValue_AppendText(&t, &v);
  EXPECT_STREQ(t.base, "v=1234567.25");
  TextBuffer_Free(&t);
}

}  // namespace
