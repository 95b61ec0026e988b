/*
 * Exercises the RValue type: its kinds and flags, its reference-counted strings, its copy-on-write
 * arrays, and its comparison and hashing. An array record keeps a reference count and the address
 * of one owning value. A write through the owner goes in place and shows in the other holders,
 * while a write through a non-owner of a shared record clones it first. Values are set up as empty
 * before use, filled through the setters, and cleared by hand, because nothing here releases them
 * at scope end. The fixture takes the memory manager's block count before a test and compares it
 * afterwards, so an array block left behind fails the test that made it.
 */
#include "core/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/memory_manager.h"
#include "core/console.h"
#include "world/error_report.h"
#include "support/error_capture.h"
#include "core/startup_settings.h"

namespace {

// A local RValue starts with unset contents, and the setters release whatever their target holds.
// Marking it empty first keeps them from reading a random kind as a string or array to free.
RValue Empty() {
  RValue v;
  RValue_MarkEmpty(&v);
  return v;
}

// Built by a setter on an empty value, so the kind is VALUE_REAL and the flags are 0, which is
// what lets an array row keep it as a bare number.
RValue ValueReal(double r) {
  RValue v = Empty();
  RValue_SetReal(&v, r);
  return v;
}

// Packs a row and a column into the single index that the array calls take. The error cases
// further down put -32000 at row -1, column 0, so the stride is 32000 and Index(2, 3) is 64003.
int32_t Index(int32_t row, int32_t column) { return row * kArrayRowStride + column; }

// Makes *a an array holding the given reals in row 0. (Built in place: the
// record's owner is the address of the value.)
void MakeArray(RValue* a, std::initializer_list<double> reals) {
  // The first store finds a value that is not an array and turns it into one owned by a. With an
  // empty list no store happens and a stays undefined. Pass a value that holds nothing, since its
  // old contents are not looked at.
  RValue_MarkEmpty(a);
  int32_t i = 0;
  for (double r : reals) {
    RValue item = ValueReal(r);
    Array_SetElement(a, &item, i++);
  }
}

// Reads through Array_GetElement, which has a side effect: reading an array without owner makes
// the value it is read through the owner. Calling this helper can therefore change how a later
// write behaves. A failed read is reported but does not stop the test.
double ElementReal(RValue* array, int32_t index) {
  RValue out = Empty();
  EXPECT_TRUE(Array_GetElement(&out, array, index));
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  return out.real;
}

// Shared state around each test: the block count to return to, and the global ArrayIndexError,
// reset so that an error left by an earlier test cannot satisfy a check. Text of new strings lies
// outside that block count, so the string tests look at refCount directly.
class ValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    blocks_ = MemoryManager_BlockCount();
    ArrayIndexError = {};
  }
  // Every test releases what it made: the manager's block count is back.
  void TearDown() override { EXPECT_EQ(MemoryManager_BlockCount(), blocks_); }
  uint32_t blocks_ = 0;
};

TEST_F(ValueTest, StringCopiesShareOneRecordAndFreeItOnce) {
  RValue a = Empty(), b = Empty(), c = Empty();
  EXPECT_EQ(RValue_SetString(&a, "hello"), 1);
  RValue_Copy(&b, &a);
  RValue_Copy(&c, &a);
  ASSERT_EQ(a.str, b.str);
  ASSERT_EQ(a.str, c.str);
  // One reference from the setter and one from each copy make 3; the two clears below bring it to
  // 1 and c still reads the text.
  EXPECT_EQ(a.str->refCount, 3);
  EXPECT_EQ(a.str->size, 5u);
  EXPECT_STREQ(RValue_GetString(&c), "hello");
  RValue_Clear(&a);
  RValue_Clear(&b);
  EXPECT_EQ(c.str->refCount, 1);
  EXPECT_STREQ(RValue_GetString(&c), "hello");
  RValue_Clear(&c);
  // Clearing resets the whole value, kind, flags and payload, so a second clear would find nothing
  // to release.
  EXPECT_EQ(c.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(c.flags, 0u);
  EXPECT_EQ(c.v64, 0);
}

TEST_F(ValueTest, SetStringMakesANewRecordEvenFromItsOwnText) {
  RValue a = Empty(), b = Empty();
  RValue_SetString(&a, "abc");
  RValue_Copy(&b, &a);
  RefString* shared = a.str;
  // The text passed in belongs to the record about to be replaced. With b also holding that
  // record, the count drops from 2 to 1 and the old text survives.
  RValue_SetString(&a, RValue_GetString(&a));  // its own text, count 2
  EXPECT_NE(a.str, shared);
  EXPECT_EQ(shared->refCount, 1);
  EXPECT_STREQ(RValue_GetString(&a), "abc");
  // Here the count is 1, so releasing the old record before copying its text would read freed
  // memory. The setter has to build the new record first.
  RValue_SetString(&b, RValue_GetString(&b));  // the last reference
  EXPECT_STREQ(RValue_GetString(&b), "abc");
  RValue_Clear(&a);
  RValue_Clear(&b);
}

// Null text still yields a record, with a null text pointer and size 0. That differs from an empty
// string, whose text points to a terminator. A null from RValue_GetString can thus mean a string
// without text or a value that is no string.
TEST_F(ValueTest, NullTextGivesARecordWithoutText) {
  RValue a = Empty();
  RValue_SetString(&a, nullptr);
  ASSERT_NE(a.str, nullptr);
  EXPECT_EQ(a.str->text, nullptr);
  EXPECT_EQ(a.str->size, 0u);
  EXPECT_EQ(RValue_GetString(&a), nullptr);
  RValue real = ValueReal(2);
  EXPECT_EQ(RValue_GetString(&real), nullptr);
  RValue_Clear(&a);
}

TEST_F(ValueTest, CreateStringKeepsFlagsAndSetRefStringCopiesTheText) {
  RValue a = Empty();
  // Nonzero flags on both targets show the difference between the two calls: RValue_CreateString
  // leaves them at 0x30, RValue_SetRefString resets them to 0.
  a.flags = 0x30;
  RValue_CreateString(&a, "kept");
  EXPECT_EQ(a.flags, 0x30u);
  RValue b = ValueReal(4);
  b.flags = 0x30;
  RValue_SetRefString(&b, a.str);
  // The text is copied into a record of b's own rather than shared, so a's count is not touched
  // and the two can be cleared in either order.
  EXPECT_NE(b.str, a.str);
  EXPECT_EQ(b.str->refCount, 1);
  EXPECT_EQ(b.str->size, 4u);
  EXPECT_STREQ(b.str->text, "kept");
  EXPECT_EQ(b.flags, 0u);
  RValue_Clear(&a);
  RValue_Clear(&b);
}

TEST_F(ValueTest, RefStringRecords) {
  RefString* s = RefString_New("four");
  EXPECT_EQ(s->refCount, 1);
  // With a second reference counted by hand, the first release goes from 2 to 1 and the text stays
  // readable. The next goes from 1 to 0 and frees it, returning null for the caller to store over
  // its pointer.
  s->refCount++;
  RefString_Release(s);
  EXPECT_STREQ(s->text, "four");
  EXPECT_EQ(RefString_ReleaseNullable(s), nullptr);
  EXPECT_EQ(RefString_ReleaseNullable(nullptr), nullptr);

  // This record lives on the stack and only its text is allocated, so the text is freed directly
  // at the end instead of through RefString_Release, which would also free the record.
  RefString empty;
  RefString_InitEmpty(&empty, 3);
  EXPECT_EQ(empty.size, 3u);
  EXPECT_EQ(empty.refCount, 1);
  // The size of 3 leaves out the terminator: the block has a fourth byte, already zero, so filling
  // in exactly 3 characters gives a complete C string.
  EXPECT_EQ(empty.text[3], '\0');
  std::memcpy(empty.text, "xyz", 3);
  EXPECT_STREQ(empty.text, "xyz");
  MemoryManager_Free(empty.text);
}

// Every new string is one heap block, the record with its text after it
// (not a memory-manager block); a record over a memory-manager text block of
// its own, as a caller may still make one, frees that block with itself.
TEST_F(ValueTest, NewStringsAreOneBlockAndFreeWhatTheyHold) {
  // One way to make a string: make hands over a record with one reference, text is what it must
  // contain, and blocks is how many memory-manager blocks it costs, 0 when the text sits inside
  // the record's own block.
  struct Maker {
    const char* name;
    RefString* (*make)();
    const char* text;
    uint32_t blocks;
  };
  const Maker makers[] = {
      {"new", [] { return RefString_New("words"); }, "words", 0},
      {"sized", [] {
         RefString* s = RefString_NewSized(3);
         std::memcpy(s->text, "abc", 3);
         return s;
       }, "abc", 0},
      {"sized empty", [] { return RefString_NewSized(0); }, "", 0},
      {"bytes", [] {
         RValue v = Empty();
         RValue_SetStringBytes(&v, "xyzw", 3);
         return v.str;
       }, "xyz", 0},
      {"set", [] {
         RValue v = Empty();
         RValue_SetString(&v, "set text");
         return v.str;
       }, "set text", 0},
      {"own text block", [] {
         // Four zeroed bytes hold the three characters and leave the last one as the terminator.
         // The record then takes over this block and frees it when its count reaches 0.
         auto* text = static_cast<char*>(QZ_ALLOC_ZERO(4));
         std::memcpy(text, "own", 3);
         return new RefString{text, 1, 3};
       }, "own", 1},
  };
  for (const Maker& m : makers) {
    const uint32_t blocks = MemoryManager_BlockCount();
    RefString* s = m.make();
    EXPECT_EQ(MemoryManager_BlockCount() - blocks, m.blocks) << m.name;
    ASSERT_NE(s->text, nullptr) << m.name;
    EXPECT_STREQ(s->text, m.text) << m.name;
    EXPECT_EQ(s->size, std::strlen(m.text)) << m.name;
    EXPECT_EQ(s->text[s->size], '\0') << m.name;
    EXPECT_EQ(s->refCount, 1) << m.name;
    // A fresh record has no character count yet; -1 marks that, and RefString_Chars below gives
    // the number on demand.
    EXPECT_EQ(s->chars, -1) << m.name;
    EXPECT_EQ(s->textInline, m.blocks == 0) << m.name;
    if (s->textInline) {
      // The text begins at the first byte after the record, so record and text are freed together
      // and the text must not be freed alone.
      EXPECT_EQ(s->text, reinterpret_cast<char*>(s + 1)) << m.name;
    }
    // A second holder keeps the text alive after the first lets go.
    RValue a = Empty(), b = Empty();
    // The value takes over the reference that make returned, so the count is not raised. It goes
    // 1, then 2 with the copy, then 1 after a is cleared, and the last clear frees the record.
    a.kind = VALUE_STRING;
    a.str = s;
    RValue_Copy(&b, &a);
    RValue_Clear(&a);
    EXPECT_STREQ(RValue_GetString(&b), m.text) << m.name;
    EXPECT_EQ(RefString_Chars(b.str), static_cast<int32_t>(std::strlen(m.text))) << m.name;
    RValue_Clear(&b);
    EXPECT_EQ(MemoryManager_BlockCount(), blocks) << m.name;
  }
}

// A released short string's block is the next one made of its size on the
// same thread, as a new record; a long one's goes back to the heap.
TEST_F(ValueTest, ShortStringBlocksAreMadeAgainFromReleasedOnes) {
#ifdef QZ_SANITIZED
  GTEST_SKIP() << "the sanitizer build keeps no blocks";
#else
  // The lengths sit in pairs around the points where length plus terminator passes 8, 24 and 40
  // bytes, with 0 and 55 at the ends. The check after the loop shows that 56 is already too long
  // to be kept.
  for (size_t length : {0, 7, 8, 23, 24, 39, 40, 55}) {
    RefString* first = RefString_NewSized(length);
    std::memset(first->text, 'q', length);
    // Runs the character count on the first record, so the chars and ascii checks below show that
    // a reused block starts as a new record and does not inherit the earlier answers.
    RefString_Chars(first);
    // Two references and two releases: the block may be handed back only by the second one, when
    // the count reaches 0.
    first->refCount++;
    RefString_Release(first);
    RefString_Release(first);
    RefString* second = RefString_NewSized(length);
    // The same address comes back because no other string is made on this thread between the
    // release and this request.
    EXPECT_EQ(second, first) << length;
    EXPECT_EQ(second->refCount, 1) << length;
    EXPECT_EQ(second->size, length) << length;
    EXPECT_EQ(second->text, reinterpret_cast<char*>(second + 1)) << length;
    EXPECT_EQ(second->text[length], '\0') << length;
    EXPECT_EQ(second->chars, -1) << length;
    EXPECT_FALSE(second->ascii) << length;
    RefString_Release(second);
  }
  RefString* longer = RefString_NewSized(56);
  EXPECT_EQ(longer->pool, 0) << "too long to keep";
  RefString_Release(longer);
#endif
}

// Strings made on one thread are released on another, and a thread that ends
// with blocks kept gives them back: the values stay whole throughout.
TEST_F(ValueTest, StringsCrossThreads) {
  std::vector<RefString*> made;
  // These blocks come from the main thread but are released by the worker, so a block has to be
  // returnable on a thread that did not allocate it.
  for (int i = 0; i < 600; ++i) made.push_back(RefString_New(("main " + std::to_string(i)).c_str()));
  std::vector<RefString*> theirs;
  std::thread worker([&] {
    for (RefString* s : made) RefString_Release(s);  // more than a thread keeps
    for (int i = 0; i < 100; ++i) {
      // The short-lived string is made and released between longer-lived ones, so the worker keeps
      // reusing blocks while the strings in theirs must stay untouched.
      RefString* own = RefString_New("short");
      RefString_Release(own);
      theirs.push_back(RefString_New(("worker " + std::to_string(i)).c_str()));
    }
  });
  // The worker fills theirs without a lock, so the vector may be read only after the join. The
  // join also ends the thread, and with it the blocks it kept, before its strings are checked.
  worker.join();
  for (size_t i = 0; i < theirs.size(); ++i) {
    EXPECT_STREQ(theirs[i]->text, ("worker " + std::to_string(i)).c_str());
    RefString_Release(theirs[i]);
  }
  RefString* again = RefString_New("again");
  EXPECT_STREQ(again->text, "again");
  RefString_Release(again);
}

TEST_F(ValueTest, StringHelpers) {
  // Starts at a value no case produces, so the 0 below proves that the call writes the length even
  // for null text.
  uint32_t length = 99;
  EXPECT_EQ(String_DupWithLength(nullptr, &length), nullptr);
  EXPECT_EQ(length, 0u);
  char* dup = String_DupWithLength("text", &length);
  EXPECT_STREQ(dup, "text");
  EXPECT_EQ(length, 4u);
  // Four characters and the terminator; the returned length leaves the terminator out.
  EXPECT_EQ(MemoryManager_GetSize(dup), 5u);
  MemoryManager_Free(dup);
  EXPECT_EQ(String_Dup(nullptr), nullptr);

  EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
  // A null side counts as no text and the other side is copied. Two empty strings still give an
  // allocated empty string that must be freed, unlike two nulls, which give null.
  struct {
    const char* a;
    const char* b;
    const char* joined;
  } cases[] = {{"ab", "cd", "abcd"}, {nullptr, "cd", "cd"}, {"ab", nullptr, "ab"}, {"", "", ""}};
  for (const auto& c : cases) {
    char* joined = String_Concat(c.a, c.b);
    EXPECT_STREQ(joined, c.joined);
    MemoryManager_Free(joined);
  }

  const char bytes[] = {'a', 'b', 0, 'c'};
  // The scan ends at the first zero byte or at the limit, whichever comes first. With limit 2 it
  // must not look at the third byte, so the input needs no terminator.
  EXPECT_EQ(String_BoundedLength(bytes, 4), 2u);
  EXPECT_EQ(String_BoundedLength(bytes, 2), 2u);
  EXPECT_EQ(String_BoundedLength("abcdef", 3), 3u);
}

TEST_F(ValueTest, CopyTakesOnlyThePayloadItsKindCarries) {
  RValue src = Empty();
  // Each byte differs, so a partial copy is visible: the low word alone is 0x55667788, which is
  // what a VALUE_INT32 carries. Kinds with payload 0 in the table have their kind and flags copied
  // but not these bits.
  src.v64 = 0x1122334455667788LL;
  src.flags = 0x5;
  struct {
    uint32_t kind;
    int64_t payload;
  } cases[] = {
      {VALUE_REAL, 0x1122334455667788LL},  {VALUE_BOOL, 0x1122334455667788LL},
      {VALUE_INT64, 0x1122334455667788LL}, {VALUE_INT32, 0x55667788LL},
      {VALUE_OBJECT, 0x1122334455667788LL}, {VALUE_ITERATOR, 0x1122334455667788LL},
      {VALUE_VEC3, 0},                     {VALUE_UNDEFINED, 0},
      {VALUE_VEC4, 0},                     {VALUE_MATRIX, 0},
      {VALUE_ACCESSOR, 0},                 {VALUE_NULL, 0},
      {VALUE_UNSET, 0},                    {20, 0},
  };
  for (const auto& c : cases) {
    // The mark in the high byte must not disturb the choice of payload, yet it is copied along
    // with the kind.
    src.kind = c.kind | kValueMarkMap;
    RValue dest = Empty();
    // A payload of all ones shows that an expected 0 was really written by the copy and was not
    // just left from the empty value.
    dest.v64 = -1;
    RValue_Copy(&dest, &src);
    EXPECT_EQ(dest.kind, src.kind) << c.kind;
    EXPECT_EQ(dest.flags, 0x5u) << c.kind;
    if (c.kind == VALUE_INT32) {
      EXPECT_EQ(dest.v32, 0x55667788) << c.kind;
    } else {
      EXPECT_EQ(dest.v64, c.payload) << c.kind;
    }
  }
}

// Adds one to a counter outside the object when destroyed, so a test can tell no deletion from one
// or two.
class Counted : public CPointerObject {
 public:
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() override { ++*deaths_; }

 private:
  int* deaths_;
};

TEST_F(ValueTest, OwnedPointerIsDeletedOnceAndCopiesDoNotOwnIt) {
  int deaths = 0;
  RValue owner = Empty();
  owner.kind = VALUE_PTR;
  owner.flags = kValueFlagOwned;
  owner.ptr = new Counted(&deaths);
  RValue copy = Empty();
  RValue_Copy(&copy, &owner);
  EXPECT_EQ(copy.ptr, owner.ptr);
  // The copy gets the pointer without the owned flag. Were the flag copied too, both values would
  // delete the object.
  EXPECT_EQ(copy.flags & kValueFlagOwned, 0u);
  RValue_Clear(&copy);
  EXPECT_EQ(deaths, 0);
  RValue_Free(&owner);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(owner.Kind(), VALUE_PTR);  // the release leaves the kind
  // The kind is still VALUE_PTR after the first free, so a caller cannot tell from it that the
  // object is gone. The second free must still do nothing, which deaths staying at 1 shows.
  RValue_Free(&owner);
  EXPECT_EQ(deaths, 1);

  RValue borrowed = Empty();
  borrowed.kind = VALUE_PTR;
  // A stack object must never reach delete. Without the owned flag the clear only drops the
  // pointer, and the object's own destructor runs at scope end, after the last check on deaths.
  Counted stays(&deaths);
  borrowed.ptr = &stays;
  RValue_Clear(&borrowed);
  EXPECT_EQ(deaths, 1);
}

TEST_F(ValueTest, MarksAreIgnoredByRelease) {
  RValue a = Empty();
  RValue_SetString(&a, "marked");
  a.kind |= kValueMarkList;
  RValue_Clear(&a);  // frees the record despite the mark
  // Compares the raw kind word rather than Kind(), so it also shows that the clear removed the
  // mark.
  EXPECT_EQ(a.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

// Only strings, arrays and pointers own anything, whatever marks the high
// byte carries; the unset kind and every other kind own nothing.
TEST_F(ValueTest, OnlyStringsArraysAndPointersOwnTheirPayload) {
  for (uint32_t kind = VALUE_REAL; kind <= VALUE_ITERATOR; ++kind) {
    const bool owns = kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR;
    for (uint32_t mark : {0u, kValueMarkList, kValueMarkMap, kValueMarkList | kValueMarkMap}) {
      EXPECT_EQ(RValue_KindOwns(kind | mark), owns) << "kind " << kind << " mark " << mark;
    }
  }
  EXPECT_FALSE(RValue_KindOwns(VALUE_UNSET));
  EXPECT_FALSE(RValue_KindOwns(VALUE_UNSET | kValueMarkMap));
}

TEST_F(ValueTest, SettingANumberReleasesTheStringItReplaces) {
  RValue a = Empty();
  RValue b = Empty();
  RValue_SetString(&a, "shared");
  RValue_Copy(&b, &a);
  // Kept as a separate pointer because a.str is gone once a holds a number. Reading the count
  // through it is valid only while b still holds the record.
  RefString* record = a.str;
  ASSERT_EQ(record->refCount, 2);
  RValue_SetReal(&a, 4.25);
  EXPECT_EQ(record->refCount, 1);
  EXPECT_EQ(a.Kind(), VALUE_REAL);
  EXPECT_EQ(a.flags, 0u);
  EXPECT_EQ(a.real, 4.25);
  // A value whose kind word carries a mark is released the same way.
  b.kind |= kValueMarkList;
  RValue_SetReal(&b, -1.0);
  EXPECT_EQ(b.kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(b.real, -1.0);
}

TEST_F(ValueTest, SettersReleaseTheirTarget) {
  RValue v = Empty();
  RValue_SetString(&v, "gone");
  RValue_SetInt32(&v, -7);
  EXPECT_EQ(v.Kind(), VALUE_INT32);
  EXPECT_EQ(v.v32, -7);
  RValue_SetInt64(&v, 1LL << 40);
  EXPECT_EQ(v.Kind(), VALUE_INT64);
  EXPECT_EQ(v.v64, 1LL << 40);
  RValue_SetBool(&v, true);
  EXPECT_EQ(v.Kind(), VALUE_BOOL);
  // A bool keeps its value as a real, 1.0 for true, in the same field that VALUE_REAL uses.
  EXPECT_EQ(v.real, 1.0);
  RValue_SetReal(&v, 2.5);
  EXPECT_EQ(v.Kind(), VALUE_REAL);
  EXPECT_EQ(v.real, 2.5);
  RValue_SetUndefined(&v);
  EXPECT_EQ(v.Kind(), VALUE_UNDEFINED);
}

TEST_F(ValueTest, WriteThroughANonOwnerClonesTheArray) {
  RValue a;
  MakeArray(&a, {1, 2});
  RValue b = Empty();
  RValue_Assign(&b, &a);
  RefArray* first = a.arr;
  ASSERT_EQ(b.arr, first);
  EXPECT_EQ(first->refCount, 2);
  // The owner is an address, not a count or an id. An array value therefore cannot be moved in
  // memory by a plain copy without the record still naming the old place.
  EXPECT_EQ(first->owner, &a);

  RValue nine = ValueReal(9);
  // Since b is not the owner and the count is 2, the store clones first. The new record belongs to
  // b with count 1, the old one falls back to 1, and a keeps its 1 at index 0.
  Array_SetElement(&b, &nine, 0);
  EXPECT_NE(b.arr, first);
  EXPECT_EQ(b.arr->owner, &b);
  EXPECT_EQ(b.arr->refCount, 1);
  EXPECT_EQ(first->refCount, 1);
  EXPECT_EQ(ElementReal(&a, 0), 1);
  EXPECT_EQ(ElementReal(&b, 0), 9);
  EXPECT_EQ(ElementReal(&b, 1), 2);
  RValue_Clear(&a);
  RValue_Clear(&b);
}

TEST_F(ValueTest, WriteThroughTheOwnerIsSeenByEveryHolder) {
  RValue a;
  MakeArray(&a, {1, 2});
  RValue b = Empty();
  RValue_Assign(&b, &a);
  RValue nine = ValueReal(9);
  Array_SetElement(&a, &nine, 0);
  // The count is 2 here as well, but a is the owner, so no clone is made and b reads the 9.
  // Assigning an array does not by itself protect the copy from writes through the owner.
  EXPECT_EQ(a.arr, b.arr);
  EXPECT_EQ(ElementReal(&b, 0), 9);
  RValue_Clear(&a);
  RValue_Clear(&b);
}

TEST_F(ValueTest, OwnerReleaseLeavesTheRecordToTheNextReader) {
  RValue a;
  MakeArray(&a, {1});
  RValue b = Empty(), c = Empty();
  RValue_Copy(&b, &a);
  RValue_Copy(&c, &a);
  RefArray* arr = a.arr;
  RValue_Clear(&a);
  // The clear of the owner must null this pointer, or the record would go on naming a value that
  // no longer holds it. The count falls from 3 to 2.
  EXPECT_EQ(arr->owner, nullptr);
  EXPECT_EQ(arr->refCount, 2);
  EXPECT_EQ(ElementReal(&c, 0), 1);  // a read makes the reader the owner
  EXPECT_EQ(arr->owner, &c);
  RValue two = ValueReal(2);
  // The read above made c the owner, so this store goes in place although b shares the record, and
  // b sees the 2. Without that read it would be a store by a non-owner into a shared record.
  Array_SetElement(&c, &two, 0);
  EXPECT_EQ(c.arr, arr);
  EXPECT_EQ(ElementReal(&b, 0), 2);
  RValue_Clear(&b);
  RValue_Clear(&c);
}

TEST_F(ValueTest, OnlyHolderWithoutOwnerWritesInPlace) {
  RValue a;
  MakeArray(&a, {1});
  RValue b = Empty();
  RValue_Copy(&b, &a);
  RefArray* arr = a.arr;
  RValue_Clear(&a);  // b is the only holder, and not the owner
  RValue two = ValueReal(2);
  // No read comes first here, so b is still not the owner when it stores. With a count of 1 there
  // is nobody to protect from the change, and b takes the record over instead of cloning it.
  Array_SetElement(&b, &two, 0);
  EXPECT_EQ(b.arr, arr);
  EXPECT_EQ(arr->owner, &b);
  EXPECT_EQ(ElementReal(&b, 0), 2);
  RValue_Clear(&b);
}

TEST_F(ValueTest, CopyOfAnUnownedArrayMakesTheDestinationOwner) {
  RValue a;
  MakeArray(&a, {1});
  RValue b = Empty();
  RValue_Copy(&b, &a);
  RValue_Clear(&a);
  RValue c = Empty();
  RValue_Copy(&c, &b);
  // When the record has no owner, RValue_Copy makes the destination the owner and not the source.
  // A later write through b would therefore clone while one through c would not.
  EXPECT_EQ(c.arr->owner, &c);
  RValue_Clear(&b);
  RValue_Clear(&c);
}

TEST_F(ValueTest, TwoIndexWriteGrowsRowsExactly) {
  RValue a = Empty();
  RValue value = ValueReal(5);
  // One store creates the array and its rows 0 to 2. Only row 2 gets elements, 4 of them, with the
  // skipped columns 0 to 2 reading as real 0; rows 0 and 1 stay at length 0 without a block.
  Array_SetElement(&a, &value, Index(2, 3));
  ASSERT_EQ(a.Kind(), VALUE_ARRAY);
  ASSERT_NE(a.arr, nullptr);
  EXPECT_EQ(a.arr->rowCount, 3);
  EXPECT_EQ(a.arr->rows[0].length, 0);
  EXPECT_EQ(RefArrayRow_Values(&a.arr->rows[0]), nullptr);
  EXPECT_EQ(a.arr->rows[1].length, 0);
  EXPECT_EQ(a.arr->rows[2].length, 4);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(ElementReal(&a, Index(2, c)), 0);
  EXPECT_EQ(ElementReal(&a, Index(2, 3)), 5);
  RValue_Clear(&a);
}

// Rows and the row table filled one store at a time grow by more than the
// store needs: the blocks move a few times, not once per store, while the
// lengths and the row count stay exactly what the stores reached, and a
// row's capacity never passes what its block holds.
TEST_F(ValueTest, FillingOneStoreAtATimeGrowsTheBlocksAhead) {
  // One order of filling: index turns the store number k into an array index, and rowBlock picks
  // which of the two growing blocks has its moves counted.
  struct Case {
    const char* what;
    int32_t (*index)(int32_t k);
    bool rowBlock;  // the block watched is row 0's (else the row table)
  };
  const Case cases[] = {
      {"a row, column by column", [](int32_t k) { return Index(0, k); }, true},
      {"the row table, row by row", [](int32_t k) { return Index(k, 0); }, false},
      {"rows of two, row by row", [](int32_t k) { return Index(k / 2, k % 2); }, false},
  };
  constexpr int32_t kStores = 400;
  for (const Case& c : cases) {
    RValue a = Empty();
    int moves = 0;
    const void* lastBlock = nullptr;
    for (int32_t k = 0; k < kStores; ++k) {
      RValue value = ValueReal(k + 1);
      Array_SetElement(&a, &value, c.index(k));
      // Undoes Index: the quotient is the row, the remainder the column. For rows of two, k = 5
      // gives row 2, column 1, so the row count must be 3 and that row's length 2.
      const int32_t row = c.index(k) / kArrayRowStride, column = c.index(k) % kArrayRowStride;
      ASSERT_EQ(a.arr->rowCount, row + 1) << c.what << " " << k;
      const RefArrayRow& r = a.arr->rows[row];
      ASSERT_EQ(r.length, column + 1) << c.what << " " << k;
      // A row of plain numbers uses one double per element and any other row a whole RValue, so
      // the same capacity stands for different block sizes.
      const size_t elementBytes = RefArrayRow_HoldsNumbers(r) ? sizeof(double) : sizeof(RValue);
      ASSERT_LE(static_cast<size_t>(r.capacity) * elementBytes, MemoryManager_GetSize(RefArrayRow_Block(r))) << c.what;
      ASSERT_GE(r.capacity, r.length) << c.what;
      const void* block = c.rowBlock ? RefArrayRow_Block(r) : static_cast<const void*>(a.arr->rows);
      // A move is seen as a change of address, and the first allocation counts as one. Growing by
      // one element at a time could move the block on up to 400 stores; the limit below allows 19.
      if (block != lastBlock) ++moves;
      lastBlock = block;
    }
    EXPECT_LT(moves, 20) << c.what;
    for (int32_t k = 0; k < kStores; ++k) EXPECT_EQ(ElementReal(&a, c.index(k)), k + 1) << c.what;
    RValue_Clear(&a);
  }
}

// A row begun after another takes that row's length with its first store
// and never moves while it fills to it: a long array filled in order past
// the row stride (each row after a full one), and a two-index array filled
// row by row.
TEST_F(ValueTest, ARowBegunAfterAnotherTakesItsLengthAtOnce) {
  struct Case {
    const char* what;
    int32_t firstLength;  // row 0's length before row 1 begins
  };
  const Case cases[] = {{"past the stride", kArrayRowStride}, {"a[i, j]", 300}};
  for (const Case& c : cases) {
    RValue a = Empty();
    for (int32_t k = 0; k < c.firstLength; ++k) {
      RValue value = ValueReal(k);
      Array_SetElement(&a, &value, Index(0, k));
    }
    const void* block = nullptr;
    // Row 0 of the first case is as long as the stride, but 2000 stores into row 1 are enough to
    // see its block stay put, which keeps the test short.
    const int32_t stores = std::min(c.firstLength, 2000);
    for (int32_t k = 0; k < stores; ++k) {
      RValue value = ValueReal(k + 1);
      Array_SetElement(&a, &value, Index(1, k));
      const RefArrayRow& r = a.arr->rows[1];
      if (!block) block = RefArrayRow_Block(r);
      ASSERT_EQ(RefArrayRow_Block(r), block) << c.what << " " << k;
      // Capacity and length differ here on purpose: in the second case the first store into row 1
      // reserves 300 elements, while the length is 1 and grows with each store.
      ASSERT_EQ(r.capacity, c.firstLength) << c.what << " " << k;
      ASSERT_EQ(r.length, k + 1) << c.what;
    }
    EXPECT_EQ(ElementReal(&a, Index(1, stores - 1)), stores) << c.what;
    EXPECT_EQ(ElementReal(&a, Index(0, c.firstLength - 1)), c.firstLength - 1) << c.what;
    RValue_Clear(&a);
  }
}

// A clone's rows hold their elements exactly, and stores into it past a
// row's end grow it as they grow the original.
TEST_F(ValueTest, StoresPastTheEndOfAClonedRow) {
  RValue a = Empty();
  MakeArray(&a, {1, 2, 3});
  RValue b = Empty();
  RValue_Copy(&b, &a);
  RValue four = ValueReal(4);
  Array_SetElement(&b, &four, 3);  // b clones the shared record first
  ASSERT_NE(a.arr, b.arr);
  EXPECT_EQ(a.arr->rows[0].length, 3);
  EXPECT_EQ(b.arr->rows[0].length, 4);
  EXPECT_GE(b.arr->rows[0].capacity, 4);
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(ElementReal(&b, k), k + 1);
  RValue_Clear(&a);
  RValue_Clear(&b);
}

// A row that only reals with no flags were stored into holds them as
// numbers; the first store of anything else widens it to values, and every
// element reads back as it was stored, before and after.
TEST_F(ValueTest, ARowOfNumbersWidensOnTheFirstStoreOfAnotherKind) {
  // One kind of value that a row of numbers cannot hold: make fills an empty value with it, and
  // check tests what is read back after the row was widened.
  struct Case {
    const char* what;
    void (*make)(RValue* v);
    void (*check)(const RValue& v, RValue* array);
  };
  const Case cases[] = {
      {"a string", [](RValue* v) { RValue_SetString(v, "text"); },
       [](const RValue& v, RValue*) { EXPECT_STREQ(RValue_GetString(&v), "text"); }},
      {"an array",
       [](RValue* v) {
         RValue seven = ValueReal(7);
         Array_SetElement(v, &seven, 0);
       },
       [](const RValue& v, RValue*) {
         ASSERT_EQ(v.Kind(), VALUE_ARRAY);
         // A struct copy, because ElementReal needs a pointer that is not const. It borrows the
         // reference held by v without counting it, so it must not be cleared.
         RValue inner = v;
         EXPECT_EQ(ElementReal(&inner, 0), 7);
       }},
      {"undefined", [](RValue* v) { RValue_MarkEmpty(v); },
       [](const RValue& v, RValue*) { EXPECT_EQ(v.Kind(), VALUE_UNDEFINED); }},
      {"a 32-bit integer", [](RValue* v) { RValue_SetInt32(v, 5); },
       [](const RValue& v, RValue*) {
         EXPECT_EQ(v.Kind(), VALUE_INT32);
         EXPECT_EQ(v.v32, 5);
       }},
      {"a real with flags",
       [](RValue* v) {
         RValue_SetReal(v, 2.5);
         // Set after the setter, which resets the flags to 0. The flags alone make this real unfit
         // for a row of numbers, since a bare double has no place for them.
         v->flags = 7;
       },
       [](const RValue& v, RValue*) {
         EXPECT_EQ(v.Kind(), VALUE_REAL);
         EXPECT_EQ(v.flags, 7u);
         EXPECT_EQ(v.real, 2.5);
       }},
  };
  for (const Case& c : cases) {
    RValue a;
    MakeArray(&a, {1.5, -2, 1e300});
    RValue nine = ValueReal(9);
    // Puts a second row of numbers beside the first, five elements long, to show that widening
    // concerns one row and not the whole array.
    Array_SetElement(&a, &nine, Index(1, 4));
    ASSERT_TRUE(RefArrayRow_HoldsNumbers(a.arr->rows[0])) << c.what;
    ASSERT_TRUE(RefArrayRow_HoldsNumbers(a.arr->rows[1])) << c.what;
    RValue value = Empty();
    c.make(&value);
    // Replaces the -2 in the middle, so the elements on both sides, 1.5 and 1e300, have to survive
    // the change of layout.
    Array_SetElement(&a, &value, 1);
    // The array holds a reference of its own by now, so the string or inner array must outlive
    // this clear.
    RValue_Clear(&value);
    EXPECT_FALSE(RefArrayRow_HoldsNumbers(a.arr->rows[0])) << c.what;
    EXPECT_TRUE(RefArrayRow_HoldsNumbers(a.arr->rows[1])) << c.what;
    EXPECT_EQ(a.arr->rows[0].length, 3) << c.what;
    EXPECT_EQ(ElementReal(&a, 0), 1.5) << c.what;
    EXPECT_EQ(ElementReal(&a, 2), 1e300) << c.what;
    RValue out = Empty();
    EXPECT_TRUE(Array_GetElement(&out, &a, 1)) << c.what;
    c.check(out, &a);
    RValue_Clear(&out);
    // The other row, and the widened one grown past its room, go on as before.
    EXPECT_EQ(ElementReal(&a, Index(1, 0)), 0) << c.what;
    EXPECT_EQ(ElementReal(&a, Index(1, 4)), 9) << c.what;
    RValue far = ValueReal(4);
    // Takes the widened row from length 3 to 41; the gap from 3 to 39 must read as real 0, just as
    // in a row of numbers.
    Array_SetElement(&a, &far, 40);
    EXPECT_EQ(ElementReal(&a, 39), 0) << c.what;
    EXPECT_EQ(ElementReal(&a, 40), 4) << c.what;
    EXPECT_EQ(ElementReal(&a, 2), 1e300) << c.what;
    RValue_Clear(&a);
  }
}

// A shared row of numbers is copied on the first write through a holder
// that does not own it, as a row of values is; the copy stays numbers until
// it is given something else, and the source keeps its elements.
TEST_F(ValueTest, ARowOfNumbersIsCopiedOnWrite) {
  RValue a;
  MakeArray(&a, {1, 2, 3});
  RValue b = Empty();
  RValue_Assign(&b, &a);
  RValue nine = ValueReal(9);
  // Cloning and growing happen in one store: b gets its own copy of 3 numbers, grows to length 6
  // with zeros at 3 and 4, and a keeps its length of 3.
  Array_SetElement(&b, &nine, 5);
  ASSERT_NE(a.arr, b.arr);
  EXPECT_TRUE(RefArrayRow_HoldsNumbers(b.arr->rows[0]));
  EXPECT_NE(RefArrayRow_Block(a.arr->rows[0]), RefArrayRow_Block(b.arr->rows[0]));
  EXPECT_EQ(a.arr->rows[0].length, 3);
  EXPECT_EQ(b.arr->rows[0].length, 6);
  EXPECT_EQ(ElementReal(&b, 2), 3);
  EXPECT_EQ(ElementReal(&b, 4), 0);
  EXPECT_EQ(ElementReal(&b, 5), 9);

  RValue c = Empty();
  RValue_Assign(&c, &a);
  RValue text = Empty();
  RValue_SetString(&text, "t");
  // The clone has to come before the widening. In the other order the row shared with a would
  // change its layout too.
  Array_SetElement(&c, &text, 0);
  RValue_Clear(&text);
  EXPECT_TRUE(RefArrayRow_HoldsNumbers(a.arr->rows[0]));
  EXPECT_FALSE(RefArrayRow_HoldsNumbers(c.arr->rows[0]));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ElementReal(&a, i), i + 1);
  EXPECT_EQ(ElementReal(&c, 1), 2);
  RValue_Clear(&a);
  RValue_Clear(&b);
  RValue_Clear(&c);
}

// An element handed out by reference is in a row of values: a row of
// numbers is widened first, keeping its elements.
TEST_F(ValueTest, AnElementByReferenceWidensARowOfNumbers) {
  RValue a;
  MakeArray(&a, {4, 5});
  // Asking for a reference past the end grows the row, here from 2 to 4 elements with a 0 at index
  // 2. The pointer leads into the row's block, so it holds only until a later store moves that
  // block.
  RValue* slot = Array_GetElementRef(&a, 3);
  ASSERT_NE(slot, nullptr);
  EXPECT_FALSE(RefArrayRow_HoldsNumbers(a.arr->rows[0]));
  EXPECT_EQ(slot, &RefArrayRow_Values(&a.arr->rows[0])[3]);
  RValue_SetString(slot, "s");
  EXPECT_EQ(ElementReal(&a, 1), 5);
  EXPECT_EQ(ElementReal(&a, 2), 0);
  RValue out = Empty();
  Array_GetElement(&out, &a, 3);
  EXPECT_STREQ(RValue_GetString(&out), "s");
  RValue_Clear(&out);
  RValue_Clear(&a);
}

TEST_F(ValueTest, WriteIntoANonArrayReplacesIt) {
  RValue a = Empty();
  RValue_SetString(&a, "was a string");
  RValue one = ValueReal(1);
  // The string is released and a becomes an array that it owns. The store at index 1 also creates
  // index 0 as real 0.
  Array_SetElement(&a, &one, 1);
  ASSERT_EQ(a.Kind(), VALUE_ARRAY);
  EXPECT_EQ(a.arr->owner, &a);
  EXPECT_EQ(ElementReal(&a, 0), 0);
  EXPECT_EQ(ElementReal(&a, 1), 1);
  RValue_Clear(&a);
}

TEST_F(ValueTest, ReadOutsideTheArraySetsTheIndexError) {
  RValue a;
  MakeArray(&a, {1, 2, 3, 4, 5});
  // What ArrayIndexError must record for each index. Division rounds toward zero, so -1 is row 0,
  // column -1, while -32000 is row -1, column 0. A rowLength of -1 says that the row itself does
  // not exist, as opposed to one of length 0.
  struct {
    int32_t index;
    int32_t row, column, rowCount, rowLength;
  } cases[] = {
      {5, 0, 5, 1, 5},
      {-1, 0, -1, 1, 5},
      {-32000, -1, 0, 1, -1},
      {Index(1, 0), 1, 0, 1, -1},
  };
  for (const auto& c : cases) {
    ArrayIndexError = {};
    RValue out = Empty();
    // The output starts as a string, so a failed read has to replace it with real 0 and not leave
    // the old value for the caller to mistake for an element.
    RValue_SetString(&out, "released");
    EXPECT_FALSE(Array_GetElement(&out, &a, c.index)) << c.index;
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.real, 0);
    EXPECT_TRUE(ArrayIndexError.set);
    EXPECT_EQ(ArrayIndexError.row, c.row) << c.index;
    EXPECT_EQ(ArrayIndexError.column, c.column) << c.index;
    EXPECT_EQ(ArrayIndexError.rowCount, c.rowCount) << c.index;
    EXPECT_EQ(ArrayIndexError.rowLength, c.rowLength) << c.index;
  }
  RValue none = Empty();
  none.kind = VALUE_ARRAY;  // an array value without a record
  RValue out = Empty();
  EXPECT_FALSE(Array_GetElement(&out, &none, 0));
  EXPECT_EQ(ArrayIndexError.rowCount, 0);
  EXPECT_EQ(ArrayIndexError.rowLength, -1);
  RValue_Clear(&a);
}

TEST_F(ValueTest, NegativeWriteStoresNothing) {
  RValue a;
  MakeArray(&a, {1});
  RValue two = ValueReal(2);
  // Index(-2, 5) is -64000 + 5 = -63995, negative even though its column was positive. A negative
  // index must leave both the row count and the row length alone, and a request for a reference
  // gives null.
  for (int32_t index : {-1, -32000, Index(-2, 5)}) {
    ArrayIndexError = {};
    Array_SetElement(&a, &two, index);
    EXPECT_TRUE(ArrayIndexError.set) << index;
    EXPECT_EQ(a.arr->rowCount, 1);
    EXPECT_EQ(a.arr->rows[0].length, 1);
    EXPECT_EQ(Array_GetElementRef(&a, index), nullptr);
  }
  RValue_Clear(&a);
}

// Adds captured console output to the fixture. The order matters: the last error is dropped before
// the base class counts blocks, and on the way out the capture ends and the error is dropped
// before the base class compares the count.
class ConsoleCapture : public ValueTest {
 protected:
  // A reported error is kept as the last one: none is held around the test,
  // so its blocks count the same whatever ran before.
  void SetUp() override {
    Error_SetLast(nullptr);
    ValueTest::SetUp();
    capture_.emplace();
  }
  void TearDown() override {
    capture_.reset();
    Error_SetLast(nullptr);
    ValueTest::TearDown();
  }
  // Optional so that the capture starts and ends at chosen points inside SetUp and TearDown and
  // not with the fixture object.
  std::optional<ErrorCapture> capture_;
};

TEST_F(ConsoleCapture, IndexingANonArrayIsARuntimeErrorThatGivesTheWholeValue) {
  RValue s = Empty();
  RValue_SetString(&s, "abc");
  RValue out = Empty();
  // Indexing a string is reported as an error, yet the read returns true and gives the whole
  // string, sharing its record, so the count becomes 2.
  EXPECT_TRUE(Array_GetElement(&out, &s, 3));
  const std::string report = capture_->Take();
  // Searching backwards from position 0 can match only at the start, which makes this a test for
  // the prefix.
  EXPECT_EQ(report.rfind("ERROR!!! :: ", 0), 0u) << report;
  EXPECT_NE(report.find("FATAL ERROR in\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n\n\ntrying to index a variable which is not an array\n"), std::string::npos) << report;
  EXPECT_EQ(out.str, s.str);
  EXPECT_EQ(s.str->refCount, 2);
  RValue_Clear(&out);
  // Asking for the whole value is no indexing at all, so the same string is returned without a
  // report. The empty result also relies on the earlier Take having removed the first report.
  EXPECT_TRUE(Array_GetElement(&out, &s, kArrayNoIndex));
  EXPECT_EQ(capture_->Take(), "");
  RValue_Clear(&out);
  RValue_Clear(&s);
}

TEST_F(ValueTest, WholeArrayReadSharesTheRecord) {
  RValue a;
  MakeArray(&a, {1});
  RValue b = Empty();
  RValue_Copy(&b, &a);
  RValue_Clear(&a);
  RValue out = Empty();
  EXPECT_TRUE(Array_GetElement(&out, &b, kArrayNoIndex));
  EXPECT_EQ(out.arr, b.arr);
  // A whole read makes the source the owner of a record without one. RValue_Copy would have chosen
  // the destination, so the two are not interchangeable.
  EXPECT_EQ(b.arr->owner, &b);
  EXPECT_EQ(b.arr->refCount, 2);
  RValue_Clear(&out);
  RValue_Clear(&b);
}

TEST_F(ValueTest, ReadIntoTheSourceItself) {
  RValue a = Empty();
  RValue s = Empty();
  RValue_SetString(&s, "inner");
  Array_SetElement(&a, &s, 0);
  RValue_Clear(&s);
  // Output and array are the same value. Releasing the array first would free the string before it
  // was copied out, so the element has to be secured before the old contents go.
  EXPECT_TRUE(Array_GetElement(&a, &a, 0));  // the array's last holder is replaced
  EXPECT_STREQ(RValue_GetString(&a), "inner");
  RValue_Clear(&a);
}

TEST_F(ValueTest, StoringAnElementOfTheSameRowThatMustGrow) {
  RValue a = Empty();
  RValue s = Empty();
  RValue_SetString(&s, "moved");
  Array_SetElement(&a, &s, 0);
  RValue_Clear(&s);
  // The source slot lies in the row that the write reallocates.
  Array_SetElement(&a, &RefArrayRow_Values(&a.arr->rows[0])[0], 500);
  EXPECT_EQ(a.arr->rows[0].length, 501);
  EXPECT_EQ(RefArrayRow_Values(&a.arr->rows[0])[0].str, RefArrayRow_Values(&a.arr->rows[0])[500].str);
  EXPECT_EQ(RefArrayRow_Values(&a.arr->rows[0])[0].str->refCount, 2);
  // A slot overwritten with its own value keeps it.
  Array_SetElement(&a, &RefArrayRow_Values(&a.arr->rows[0])[500], 500);
  EXPECT_STREQ(RValue_GetString(&RefArrayRow_Values(&a.arr->rows[0])[500]), "moved");
  RValue_Clear(&a);
}

TEST_F(ValueTest, AssignReplacingAnArrayWithItsOwnElement) {
  RValue a = Empty();
  RValue s = Empty();
  RValue_SetString(&s, "last");
  Array_SetElement(&a, &s, 0);
  RValue_Clear(&s);
  // The source lies inside the array that the assignment releases, and a is its last holder. The
  // new value must be taken before the old one is dropped.
  RValue_Assign(&a, &RefArrayRow_Values(&a.arr->rows[0])[0]);
  EXPECT_STREQ(RValue_GetString(&a), "last");
  RValue_Clear(&a);
}

TEST_F(ValueTest, NoIndexWriteReplacesTheWholeValue) {
  RValue target;
  MakeArray(&target, {1});
  RValue source;
  MakeArray(&source, {2});
  RValue holder = Empty();
  RValue_Copy(&holder, &source);
  RValue_Clear(&source);  // leaves holder's record without owner
  // Without an index the store replaces target itself: its old array is released and it shares
  // holder's record. That record had no owner, and the source, not the target, becomes it.
  Array_SetElement(&target, &holder, kArrayNoIndex);
  EXPECT_EQ(target.arr, holder.arr);
  EXPECT_EQ(holder.arr->owner, &holder);
  EXPECT_EQ(holder.arr->refCount, 2);
  RValue five = ValueReal(5);
  // Replacing the shared array with a number gives back target's reference only, so the count
  // falls from 2 to 1.
  Array_SetElement(&target, &five, kArrayNoIndex);
  EXPECT_EQ(target.Kind(), VALUE_REAL);
  EXPECT_EQ(holder.arr->refCount, 1);
  RValue_Clear(&holder);
}

TEST_F(ValueTest, ElementRefMakesAnArrayAndClonesASharedOne) {
  RValue v = ValueReal(3);
  // Flags on the old number show that turning it into an array also resets them.
  v.flags = 0x10;
  RValue* slot = Array_GetElementRef(&v, Index(1, 2));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(v.Kind(), VALUE_ARRAY);
  EXPECT_EQ(v.flags, 0u);
  EXPECT_EQ(v.arr->owner, &v);
  EXPECT_EQ(slot, &RefArrayRow_Values(&v.arr->rows[1])[2]);
  RValue_SetReal(slot, 8);

  RValue other = Empty();
  RValue_Copy(&other, &v);
  // Handing out a slot counts as a write, since the caller may change it. A non-owner of a shared
  // record therefore gets its clone here, before anything is stored through the pointer.
  RValue* mine = Array_GetElementRef(&other, Index(1, 2));
  EXPECT_NE(other.arr, v.arr);
  RValue_SetReal(mine, 9);
  EXPECT_EQ(ElementReal(&v, Index(1, 2)), 8);
  EXPECT_EQ(ElementReal(&other, Index(1, 2)), 9);
  RValue_Clear(&v);
  RValue_Clear(&other);
}

TEST_F(ValueTest, CloneCopiesElementsAndLeavesTheSource) {
  RValue inner;
  MakeArray(&inner, {7});
  RValue outer = Empty();
  RValue s = Empty();
  RValue_SetString(&s, "shared");
  Array_SetElement(&outer, &s, 0);
  Array_SetElement(&outer, &inner, Index(1, 0));
  RValue_Clear(&inner);  // the nested record is now without owner

  RValue copy = Empty();
  copy.kind = VALUE_ARRAY;
  // The clone is one level deep: it has its own row table and elements, with the string's count
  // rising to 3 for s, outer and copy, while the nested array stays one shared record with count
  // 2.
  copy.arr = RefArray_Clone(outer.arr, &copy);
  EXPECT_EQ(copy.arr->refCount, 1);
  EXPECT_EQ(copy.arr->owner, &copy);
  EXPECT_EQ(copy.arr->rowCount, 2);
  EXPECT_NE(copy.arr->rows, outer.arr->rows);
  EXPECT_EQ(s.str->refCount, 3);
  RValue* nested = &RefArrayRow_Values(&copy.arr->rows[1])[0];
  EXPECT_EQ(nested->arr, RefArrayRow_Values(&outer.arr->rows[1])[0].arr);
  EXPECT_EQ(nested->arr->refCount, 2);
  EXPECT_EQ(RefArray_Clone(nullptr, &copy), nullptr);
  RValue_Clear(&copy);
  RValue_Clear(&outer);
  EXPECT_EQ(s.str->refCount, 1);
  RValue_Clear(&s);
}

TEST_F(ValueTest, Equality) {
  RValue a = Empty(), b = Empty();
  // Reals compare within an epsilon: 0.1 + 0.2 equals 0.3, but a gap of 2e-10 is too much. Equal
  // payloads are not enough for the bool, null and vector kinds, which compare unequal here, and a
  // mark on the kind is ignored.
  struct Case {
    uint32_t kindA;
    double realA;
    uint32_t kindB;
    double realB;
    bool equal;
  } cases[] = {
      {VALUE_REAL, 0.1 + 0.2, VALUE_REAL, 0.3, true},
      {VALUE_REAL, 1, VALUE_REAL, 1 + 2e-10, false},
      {VALUE_REAL, std::nan(""), VALUE_REAL, std::nan(""), false},
      {VALUE_REAL, 5, VALUE_INT32, 5, false},
      {VALUE_BOOL, 1, VALUE_BOOL, 1, false},
      {VALUE_UNDEFINED, 0, VALUE_UNDEFINED, 0, true},
      {VALUE_NULL, 0, VALUE_NULL, 0, false},
      {VALUE_VEC3, 0, VALUE_VEC3, 0, false},
      {VALUE_REAL | kValueMarkList, 4, VALUE_REAL, 4, true},
  };
  for (const auto& c : cases) {
    a.kind = c.kindA;
    b.kind = c.kindB;
    a.real = c.realA;
    b.real = c.realB;
    // Written after real because both occupy the same storage; the integer has to be the last one
    // stored.
    if (c.kindB == VALUE_INT32) b.v32 = static_cast<int32_t>(c.realB);
    EXPECT_EQ(RValue_Equals(&a, &b), c.equal) << c.kindA << " " << c.realA;
  }
  a.kind = b.kind = VALUE_INT32;
  // The high words differ and the low words are both 5. As 32-bit integers the values are equal,
  // and as 64-bit integers, further down, the same bits are not.
  a.v64 = 0x100000005LL;  // only the low word counts
  b.v64 = 5;
  EXPECT_TRUE(RValue_Equals(&a, &b));
  a.kind = b.kind = VALUE_INT64;
  EXPECT_FALSE(RValue_Equals(&a, &b));
}

TEST_F(ValueTest, EqualityFollowsTheEpsilon) {
  // The epsilon is a global that other comparisons depend on, so it is put back at the end. The
  // gap of 0.05 is above the default and below 0.1, which is why only the setting changes the
  // answer.
  const double saved = g_compareEpsilon;
  RValue a = ValueReal(1), b = ValueReal(1.05);
  EXPECT_FALSE(RValue_Equals(&a, &b));
  g_compareEpsilon = 0.1;
  EXPECT_TRUE(RValue_Equals(&a, &b));
  g_compareEpsilon = saved;
}

TEST_F(ValueTest, StringAndArrayEquality) {
  RValue a = Empty(), b = Empty(), n1 = Empty(), n2 = Empty();
  RValue_SetString(&a, "same");
  RValue_SetString(&b, "same");
  EXPECT_TRUE(RValue_Equals(&a, &b));
  RValue_SetString(&b, "Same");
  EXPECT_FALSE(RValue_Equals(&a, &b));
  n1.kind = n2.kind = VALUE_STRING;  // null records
  // Two string values without a record are equal to each other and not to a string with text, so
  // the comparison must deal with a null record before looking at characters.
  EXPECT_TRUE(RValue_Equals(&n1, &n2));
  EXPECT_FALSE(RValue_Equals(&n1, &a));
  RValue_Clear(&a);
  RValue_Clear(&b);

  RValue x = Empty(), y = Empty();
  x.kind = y.kind = VALUE_ARRAY;
  x.arr = RefArray_Create(&x);
  y.arr = RefArray_Create(&y);
  EXPECT_TRUE(RValue_Equals(&x, &y));  // both without rows
  RValue one = ValueReal(1);
  Array_SetElement(&x, &one, 0);
  Array_SetElement(&y, &one, 0);
  // Arrays compare by record, not by content: x and y both hold a single 1 and are unequal, while
  // z shares the record of x and is equal. Two arrays without rows are the exception, as shown
  // above.
  EXPECT_FALSE(RValue_Equals(&x, &y));
  RValue z = Empty();
  RValue_Copy(&z, &x);
  EXPECT_TRUE(RValue_Equals(&x, &z));
  RValue_Clear(&x);
  RValue_Clear(&y);
  RValue_Clear(&z);
}

TEST_F(ValueTest, Hashing) {
  RValue v = ValueReal(-7.9);
  // The fraction is cut off, not rounded, so -7.9 gives -7, seen as 0xFFFFFFF9 when unsigned.
  // Numbers too large for an integer, and NaN, share the single value 0x80000000.
  EXPECT_EQ(RValue_Hash(&v), static_cast<uint32_t>(-7));
  RValue_SetReal(&v, 1e300);
  EXPECT_EQ(RValue_Hash(&v), 0x80000000u);
  RValue_SetReal(&v, std::nan(""));
  EXPECT_EQ(RValue_Hash(&v), 0x80000000u);
  RValue_SetString(&v, "123456789");
  EXPECT_EQ(RValue_Hash(&v), 0x340BC6D9u);
  RValue_Clear(&v);
  // Set by hand on a cleared value, so the string, and then the array, has no record; both must
  // hash to 0 without following the pointer.
  v.kind = VALUE_STRING;
  EXPECT_EQ(RValue_Hash(&v), 0u);
  v.kind = VALUE_ARRAY;
  EXPECT_EQ(RValue_Hash(&v), 0u);
  RValue_SetUndefined(&v);
  EXPECT_EQ(RValue_Hash(&v), 0u);
  RValue_SetInt64(&v, 0x0000000700000009LL);
  // Only the low word enters the hash, so the 7 in the high word is lost and 64-bit integers that
  // differ only there collide.
  EXPECT_EQ(RValue_Hash(&v), 9u);

  // Equal arrays hash alike.
  RValue a;
  MakeArray(&a, {1});
  RValue b = Empty();
  RValue_Copy(&b, &a);
  EXPECT_EQ(RValue_Hash(&a), RValue_Hash(&b));
  RValue_Clear(&a);
  RValue_Clear(&b);
}

// An array holding an array ... depth levels deep around the real 1.
RValue Nested(int depth) {
  // Each round stores v in a fresh outer array and moves that array back into v. The copy raises
  // the outer record's count to 2, and clearing outer lowers it to 1 and removes the owner.
  // Returning by value depends on that, as no record then names the address of a local that is
  // gone. Depth 0 gives the plain real 1.
  RValue v = ValueReal(1);
  for (int i = 0; i < depth; ++i) {
    RValue outer = Empty();
    Array_SetElement(&outer, &v, 0);
    RValue_Clear(&v);
    RValue_Copy(&v, &outer);
    RValue_Clear(&outer);
  }
  return v;
}

// Far deeper than the native stack could follow level by level.
constexpr int kVeryDeep = 1000000;

TEST_F(ValueTest, ArraysNestedAMillionDeepAreCopiedAndFreedWithoutRunningOutOfStack) {
  RValue deep = Nested(kVeryDeep);
  // A copy shares the record (and owns it); a write through the other holder
  // clones the outer level only.
  RValue copy = Empty();
  RValue_Copy(&copy, &deep);
  RValue two = ValueReal(2);
  // The copy took ownership of the record that Nested left without owner, so deep is the non-owner
  // here and gets a clone of length 2. Going through the inner levels as well would mean a million
  // clones; the next checks show that the second level is still shared.
  Array_SetElement(&deep, &two, 1);
  ASSERT_NE(copy.arr, deep.arr);
  EXPECT_EQ(copy.arr->rows[0].length, 1);
  EXPECT_EQ(RefArrayRow_Values(&copy.arr->rows[0])[0].arr, RefArrayRow_Values(&deep.arr->rows[0])[0].arr);
  RValue_Clear(&copy);
  // The clone now holds the last reference to every inner level.
  RValue_Clear(&deep);
}

}  // namespace
