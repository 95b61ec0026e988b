/*
 * Pins down the text form of the data structures and the readers that turn it back. Most
 * structures write hex of little-endian fields: a number naming the structure, its counts, then
 * one record per value made of a kind and a payload. Maps use a separate form of comma-separated
 * entries. Expected texts are put together from Hex32 and HexDouble, so a failing comparison shows
 * which field moved. The second argument of ReadFromString selects the legacy record layout. A
 * reader that refuses a text must leave the structure's old contents in place.
 */
#include "ds/ds_text.h"

#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_priority.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "ds_test_values.h"

namespace {

using TextTest = DsTest;

// Hex of little-endian fields, for building expected texts.
std::string Hex32(uint32_t v) {
  // Eight digits and the terminating zero.
  char out[9];
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X", v & 255, (v >> 8) & 255, (v >> 16) & 255, v >> 24);
  return out;
}

// The low word goes first, so 1.0, with the bits 3FF0000000000000, becomes "000000000000F03F".
std::string HexDouble(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return Hex32(static_cast<uint32_t>(bits)) + Hex32(static_cast<uint32_t>(bits >> 32));
}

TEST_F(TextTest, ListAndStackTextsAreTheKnownBytes) {
  CDS_List list;
  // 2D010000 is 301 in little-endian order, the number that opens a list, followed by a count of
  // 0.
  EXPECT_EQ(TakeText(list.WriteToString()), "2D01000000000000");
  list.Add(&Val(1));
  // After 301 and the count 1 comes the record: kind 0 for a real, then the eight bytes of 1.0.
  EXPECT_EQ(TakeText(list.WriteToString()), "2D0100000100000000000000000000000000F03F");
  CDS_Stack stack;
  stack.Push(&Val("hi"));
  // 65000000 is 101 for a stack, then the count 1, kind 1 for a string, the length 2 and the bytes
  // of "hi" without a terminator.
  EXPECT_EQ(TakeText(stack.WriteToString()), "650000000100000001000000020000006869");
}

TEST_F(TextTest, EveryStructureReadsBackWhatItWrote) {
  CDS_Stack stack;
  CDS_Queue queue;
  CDS_List list;
  CDS_Priority priority;
  for (int i = 0; i < 20; ++i) {
    stack.Push(&Val(i));
    queue.Enqueue(&Val(std::to_string(i).c_str()));
    list.Add(&Val(i * 0.5));
    // Priorities fall from 20 to 1 while the values rise, so "19" is the minimum.
    priority.Add(&Val(std::to_string(i).c_str()), &Val(20 - i));
  }
  // Moves the head to index 1 before writing, to show that the dead slot's position is kept in the
  // text.
  queue.Dequeue();
  CDS_Stack stack2;
  CDS_Queue queue2;
  CDS_List list2;
  CDS_Priority priority2;
  // The temporary string lives until the end of the full expression, so c_str() stays valid during
  // the read.
  ASSERT_TRUE(stack2.ReadFromString(TakeText(stack.WriteToString()).c_str(), false));
  ASSERT_TRUE(queue2.ReadFromString(TakeText(queue.WriteToString()).c_str(), false));
  ASSERT_TRUE(list2.ReadFromString(TakeText(list.WriteToString()).c_str(), false));
  ASSERT_TRUE(priority2.ReadFromString(TakeText(priority.WriteToString()).c_str(), false));
  EXPECT_EQ(stack2.Size(), 20);
  EXPECT_EQ(stack2.Top()->real, 19);
  EXPECT_EQ(queue2.Size(), 19);
  EXPECT_EQ(queue2.HeadIndex(), 1);
  EXPECT_EQ(Val(*queue2.Head()).Text(), "1");
  EXPECT_EQ(list2.Size(), 20);
  EXPECT_EQ(list2.Get(7)->real, 3.5);
  EXPECT_EQ(Val(*priority2.FindMin()).Text(), "19");
  EXPECT_EQ(TakeText(list2.WriteToString()), TakeText(list.WriteToString()));
}

TEST_F(TextTest, GridCellsComeBackToTheirPlaces) {
  CDS_Grid g(2, 3);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 2; ++x) g.SetCell(x, y, &Val(y * 10 + x));
  }
  const std::string text = TakeText(g.WriteToString());
  // Column by column: (0,0), (0,1), (0,2), then (1,0) ...
  EXPECT_EQ(text.substr(0, 24), Hex32(601) + Hex32(2) + Hex32(3));
  // The header takes 24 digits and so does each real cell, 8 for the kind and 16 for the number.
  // The second cell is therefore at 48 and must be (0,1) with the value 10; row order would put
  // (1,0) with 1 there.
  EXPECT_EQ(text.substr(24 + 24, 24), Hex32(0) + HexDouble(10));
  // Starts with another size, so the read has to resize the grid.
  CDS_Grid back(1, 1);
  ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
  ASSERT_EQ(back.Width(), 2);
  ASSERT_EQ(back.Height(), 3);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(back.Cell(x, y)->real, y * 10 + x);
  }
}

TEST_F(TextTest, ArraysAreWrittenRowByRow) {
  Val arr;
  arr.v.kind = VALUE_ARRAY;
  arr.v.arr = RefArray_Create(&arr.v);
  Array_SetElement(&arr.v, &Val(1), 0);  // [[1], []]
  // An index of one row stride addresses the first element of the second row.
  Array_SetElement(&arr.v, &Val(5), kArrayRowStride);
  // The second row is emptied: its element goes before its length (a row of
  // numbers becomes values of its length when its values are asked for).
  RValue_Clear(&RefArrayRow_Values(&arr.v.arr->rows[1])[0]);
  arr.v.arr->rows[1].length = 0;
  CDS_List list;
  list.Add(&arr);
  const std::string text = TakeText(list.WriteToString());
  // In order: list, one entry, kind array, two rows, row 0 of length 1 with the real 1, row 1 of
  // length 0.
  EXPECT_EQ(text, Hex32(301) + Hex32(1) + Hex32(2) + Hex32(2) + Hex32(1) + Hex32(0) + HexDouble(1) + Hex32(0));
  CDS_List back;
  ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
  const RValue* a = back.Get(0);
  ASSERT_EQ(a->kind, VALUE_ARRAY);
  ASSERT_EQ(a->arr->rowCount, 2);
  // The record's owner must be the slot in the list that was read, not some temporary used while
  // reading.
  EXPECT_EQ(a->arr->owner, a);
  EXPECT_EQ(RefArrayRow_Values(&a->arr->rows[0])[0].real, 1);
  EXPECT_EQ(a->arr->rows[1].length, 0);
}

TEST_F(TextTest, AnArrayInsideItselfIsWrittenEmptyWhereItRecurs) {
  Val arr;
  arr.v.kind = VALUE_ARRAY;
  arr.v.arr = RefArray_Create(&arr.v);
  // inner shares arr's record, so storing it as an element makes the array contain itself.
  Val inner(arr.v);
  Array_SetElement(&arr.v, &inner, 0);
  // Gives up inner's own reference; the element inside the array still holds one.
  RValue_Clear(&inner.v);
  CDS_List list;
  list.Add(&arr);
  const std::string text = TakeText(list.WriteToString());
  // The outer array has one row of length 1, and the element in it is again kind array but with 0
  // rows, which ends the recursion.
  EXPECT_EQ(text, Hex32(301) + Hex32(1) + Hex32(2) + Hex32(1) + Hex32(1) + Hex32(2) + Hex32(0));
  // The cycle would otherwise keep the record alive.
  RValue_Clear(&RefArrayRow_Values(&arr.v.arr->rows[0])[0]);
}

TEST_F(TextTest, ReadingAnotherStructuresTextLeavesTheStructureAlone) {
  CDS_Stack stack;
  stack.Push(&Val("hi"));
  const std::string stackText = TakeText(stack.WriteToString());
  CDS_List list;
  list.Add(&Val(5));
  // The text opens with 101 where a list expects 301, so the read fails before the 5 is dropped.
  EXPECT_FALSE(list.ReadFromString(stackText.c_str(), false));
  ASSERT_EQ(list.Size(), 1);
  EXPECT_EQ(list.Get(0)->real, 5);
}

TEST_F(TextTest, MarkedIdsKeepTheirMark) {
  CDS_List list;
  list.Add(&Val::Marked(3, kValueMarkMap));
  const std::string text = TakeText(list.WriteToString());
  // A real has kind 0, so the kind word holds just the map mark, its top bit, and the id follows
  // as a double.
  EXPECT_EQ(text, Hex32(301) + Hex32(1) + Hex32(0x80000000) + HexDouble(3));
  CDS_List back;
  ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
  EXPECT_EQ(back.Get(0)->kind, VALUE_REAL | kValueMarkMap);
  EXPECT_EQ(back.Get(0)->real, 3);
}

TEST_F(TextTest, OtherKindsKeepTheirKindButNotTheirPayload) {
  CDS_List list;
  list.Add(&Val::Int64(77));
  list.Add(&Val::Bool(true));
  const std::string text = TakeText(list.WriteToString());
  // Each of these records is the kind word alone, with no bytes for 77 or true, so the reader
  // restores the kind and the int64 comes back as 0.
  EXPECT_EQ(text, Hex32(301) + Hex32(2) + Hex32(VALUE_INT64) + Hex32(VALUE_BOOL));
  CDS_List back;
  ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
  EXPECT_EQ(back.Get(0)->Kind(), VALUE_INT64);
  EXPECT_EQ(back.Get(0)->v64, 0);
  EXPECT_EQ(back.Get(1)->Kind(), VALUE_BOOL);
}

TEST_F(TextTest, LegacyRecordsAlwaysCarryNumberAndText) {
  struct Case {
    uint32_t kind;
    uint32_t expectedKind;
    double expectedReal;
    const char* expectedText;
  };
  // The text part of a legacy record: length 1, then 78 for "x".
  const std::string x = Hex32(1) + "78";
  // Both records carry the number 2 and the text "x"; the kind decides which of them is kept and
  // the other is read past.
  for (const Case& c : {Case{0, VALUE_REAL, 2, nullptr}, Case{1, VALUE_STRING, 0, "x"}}) {
    const std::string text = Hex32(301) + Hex32(1) + Hex32(c.kind) + HexDouble(2) + x;
    CDS_List list;
    ASSERT_TRUE(list.ReadFromString(text.c_str(), true));
    EXPECT_EQ(list.Get(0)->kind, c.expectedKind);
    if (c.expectedText) {
      EXPECT_EQ(Val(*list.Get(0)).Text(), c.expectedText);
    } else {
      EXPECT_EQ(list.Get(0)->real, 2);
    }
  }
  // A record kind that holds a pointer never takes a number for one.
  const std::string arrayRecord = Hex32(301) + Hex32(1) + Hex32(VALUE_ARRAY) + HexDouble(1e-300) + Hex32(0);
  CDS_List list;
  ASSERT_TRUE(list.ReadFromString(arrayRecord.c_str(), true));
  EXPECT_EQ(list.Get(0)->kind, VALUE_ARRAY);
  EXPECT_EQ(list.Get(0)->arr, nullptr);
}

TEST_F(TextTest, CountsThatTheTextCannotHoldFailTheRead) {
  // Each text claims more than it carries or has counts that make no sense, down to rows and
  // elements inside an array. The grid of 65536 by 65536 has 2^32 cells, a product that wraps to 0
  // in 32 bits and would then look harmless.
  const std::string cases[] = {
      Hex32(301) + Hex32(1000000),
      Hex32(301) + Hex32(0xFFFFFFFF),
      Hex32(101) + Hex32(0x7FFFFFFF),
      Hex32(201) + Hex32(2) + Hex32(3) + Hex32(4),
      Hex32(201) + Hex32(5) + Hex32(0) + Hex32(2) + Hex32(0) + Hex32(0),
      Hex32(501) + Hex32(1) + Hex32(0),
      Hex32(601) + Hex32(65536) + Hex32(65536),
      Hex32(601) + Hex32(-1) + Hex32(0),
      Hex32(301) + Hex32(1) + Hex32(VALUE_ARRAY) + Hex32(0x10000000),
      Hex32(301) + Hex32(1) + Hex32(VALUE_ARRAY) + Hex32(1) + Hex32(0x10000000),
  };
  // Every text goes to all five readers: the matching one has to refuse the counts, the others
  // already refuse the opening number. The sizes checked afterwards show that nothing was
  // replaced.
  for (const std::string& text : cases) {
    CDS_List list;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    CDS_Grid grid(1, 1);
    list.Add(&Val(1));
    stack.Push(&Val(1));
    queue.Enqueue(&Val(1));
    priority.Add(&Val(1), &Val(1));
    EXPECT_FALSE(list.ReadFromString(text.c_str(), false)) << text;
    EXPECT_FALSE(stack.ReadFromString(text.c_str(), false)) << text;
    EXPECT_FALSE(queue.ReadFromString(text.c_str(), false)) << text;
    EXPECT_FALSE(priority.ReadFromString(text.c_str(), false)) << text;
    EXPECT_FALSE(grid.ReadFromString(text.c_str(), false)) << text;
    EXPECT_EQ(list.Size(), 1);
    EXPECT_EQ(stack.Size(), 1);
    EXPECT_EQ(queue.Size(), 1);
    EXPECT_EQ(priority.Size(), 1);
    EXPECT_EQ(grid.Width(), 1);
  }
}

TEST_F(TextTest, ArraysNestedTooDeeplyFailTheRead) {
  std::string text = Hex32(301) + Hex32(1);
  // Runs one time more than the limit. Each level is a complete array of one row with one element,
  // so the depth is what makes the read fail.
  for (int i = 0; i <= kDsTextMaxArrayDepth; ++i) text += Hex32(VALUE_ARRAY) + Hex32(1) + Hex32(1);
  text += Hex32(0) + HexDouble(1);
  CDS_List list;
  EXPECT_FALSE(list.ReadFromString(text.c_str(), false));
}

TEST_F(TextTest, ShortDataReadsAsZeros) {
  // The double has only two of its eight bytes. Unlike an impossible count, a payload that is cut
  // short does not fail the read.
  const std::string text = Hex32(301) + Hex32(1) + Hex32(0) + "0000";
  CDS_List list;
  ASSERT_TRUE(list.ReadFromString(text.c_str(), false));
  EXPECT_EQ(list.Get(0)->kind, VALUE_REAL);
  EXPECT_EQ(list.Get(0)->real, 0);
}

// --- map entry text ---

TEST_F(TextTest, MapEntriesAreDigitKeyAndValue) {
  CDS_Map map;
  map.Add(&Val("a"), &Val(1));
  // The digit says which parts are strings: 1 for the key, 2 for the value, 0 for neither. Numbers
  // are written highest byte first with trailing zero bytes dropped, so 1.0 is 3FF0, 2.0 is 40 and
  // 0 is nothing at all.
  EXPECT_EQ(TakeText(map.WriteToString()), "1:61:3FF0");
  CDS_Map other;
  other.Add(&Val(2), &Val("b"));
  EXPECT_EQ(TakeText(other.WriteToString()), "2:40:62");
  CDS_Map numbers;
  numbers.Add(&Val(0.5), &Val(0));
  EXPECT_EQ(TakeText(numbers.WriteToString()), "0:3FE0:");
  CDS_Map empty;
  EXPECT_EQ(TakeText(empty.WriteToString()), "");
}

TEST_F(TextTest, MapReaderKeepsKeysNamedTwice) {
  CDS_Map map;
  map.Add(&Val("old"), &Val(1));
  // Both entries are kept because the reader does not look for an existing key. Find then gives
  // the first, 3FF0 or 1.0, and not 40 or 2.0. The earlier contents are gone.
  EXPECT_TRUE(map.ReadFromString("1:61:3FF0,1:61:40", false));
  EXPECT_EQ(map.Size(), 2);
  EXPECT_EQ(map.Find(&Val("a"))->value.real, 1);
  EXPECT_EQ(map.Find(&Val("old")), nullptr);
}

TEST_F(TextTest, MapTextRoundTripsStringsAndNumbers) {
  CDS_Map map;
  map.Add(&Val("name"), &Val("Ada \xE2\x9C\x93"));
  map.Add(&Val(-12.25), &Val(3e100));
  map.Add(&Val("zero"), &Val(0));
  map.Add(&Val::Int64(5), &Val(1));  // comes back as the real of its bits
  CDS_Map back;
  back.ReadFromString(TakeText(map.WriteToString()).c_str(), false);
  EXPECT_EQ(back.Size(), 4);
  EXPECT_EQ(Val(back.Find(&Val("name"))->value).Text(), "Ada \xE2\x9C\x93");
  EXPECT_EQ(back.Find(&Val(-12.25))->value.real, 3e100);
  EXPECT_EQ(back.Find(&Val("zero"))->value.real, 0);
  EXPECT_EQ(TakeText(back.WriteToString()), TakeText(map.WriteToString()));
}

TEST_F(TextTest, MapReaderTakesOddTextsWithoutHarm) {
  // Covers missing separators, half a digit pair, empty entries, digits that are not hex and a
  // number longer than the 16 digits of a double. Each text still yields at least one entry.
  for (const char* text : {"1", "1:", "1:6", "1:61", "3:41:42,", "9:ZZ:zz:,,::", ",,,,", "1:61:3FF0000000000000000000"}) {
    CDS_Map map;
    EXPECT_TRUE(map.ReadFromString(text, false)) << text;
    EXPECT_GE(map.Size(), 1) << text;
  }
  CDS_Map map;
  map.ReadFromString("0:3ff0:", false);  // lower case decodes to other bytes
  EXPECT_NE(map.FindFirst()->key.real, 1.0);
}

}  // namespace
