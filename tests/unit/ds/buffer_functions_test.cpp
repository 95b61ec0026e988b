// The buffer table and the "Buffers.." script functions: registration, the
// order of the argument checks and their messages, ids and the handlers'
// results.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_startup.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/game_folder.h"
#include "vm/function_lookup.h"

namespace {

// Every test starts with a function table that holds just what InitBufferFunctions registers, and
// ends with an empty buffer table. The literal ids in the tests rest on this: the first buffer a
// test creates has id 0, the next id 1.
class BufferGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Whatever an earlier test registered has to go first, or buffer_create would not be entry 0
    // of the table.
    Function_FreeTable();
    InitBufferFunctions();
  }
  void TearDown() override {
    Function_FreeTable();
    Buffer_FreeAll();
  }
};

// Goes through the registered script function rather than the buffer class, so the argument checks
// run too. The result is the new id, or -1 after a failed size or alignment check.
double Create(double size, double type = kBufferFixed, double alignment = 1) {
  return CallReal("buffer_create", {size, type, alignment});
}

// Makes an argument of the 32-bit integer kind, for calls where a plain number in the braces would
// not do.
TestValue Int32(int32_t i) {
  TestValue v;
  RValue_SetInt32(&v.v, i);
  return v;
}

TEST_F(BufferGroupTest, RegistersEveryNameOnce) {
  const struct {
    const char* name;
    int count;
  } cases[] = {
      {"buffer_create", 3},        {"buffer_delete", 1},         {"buffer_write", 3},
      {"buffer_read", 2},          {"buffer_poke", 4},           {"buffer_peek", 3},
      {"buffer_seek", 3},          {"buffer_save", 2},           {"buffer_save_ext", 4},
      {"buffer_load", 1},          {"buffer_load_ext", 3},       {"buffer_load_partial", 5},
      {"buffer_copy", 5},          {"buffer_fill", 5},           {"buffer_get_size", 1},
      {"buffer_tell", 1},          {"buffer_resize", 2},         {"buffer_md5", 3},
      {"buffer_sha1", 3},          {"buffer_base64_encode", 3},  {"buffer_base64_decode", 1},
      {"buffer_base64_decode_ext", 3}, {"buffer_sizeof", 1},     {"buffer_get_address", 1},
  };
  // A set drops duplicates, so its size equals the table's count only when no name was registered
  // twice.
  std::set<std::string> names;
  for (int i = 0; i < Function_Count(); ++i) names.insert(Function_Table()[i].name);
  EXPECT_EQ(names.size(), static_cast<size_t>(Function_Count()));
  for (const auto& c : cases) {
    int id = -1;
    // ASSERT rather than EXPECT, because id stays -1 when the name is missing and would index the
    // table on the next line.
    ASSERT_TRUE(Function_Find(c.name, &id)) << c.name;
    EXPECT_EQ(Function_Table()[id].argumentCount, c.count) << c.name;
  }
  EXPECT_STREQ(Function_Table()[0].name, "buffer_create");
}

// A size below 1 or above the int32 range is refused, so 0.5 and 3e9 both fail. An accepted
// fraction is cut, 1.9 to 1, and alignment 3 is rounded up to 4. Alignments outside 1 to 1024 are
// refused here, although the buffer class itself would clamp them.
TEST_F(BufferGroupTest, CreateChecksSizeAndAlignment) {
  ErrorCapture capture;
  const struct {
    double size, alignment;
    const char* message;  // null: accepted
  } cases[] = {
      {0.5, 1, "buffer_create: Illegal size"},
      {-4, 1, "buffer_create: Illegal size"},
      {3e9, 1, "buffer_create: Illegal size"},
      {1, 1025, "buffer_create: Illegal alignment size"},
      {1, 0, "buffer_create: Illegal alignment size"},
      {1, 1024, nullptr},
      {1.9, 3, nullptr},
  };
  for (const auto& c : cases) {
    const double id = Create(c.size, kBufferFixed, c.alignment);
    // Taken on every turn, so that the text under test belongs to this case alone.
    const std::string text = capture.Take();
    if (c.message) {
      EXPECT_EQ(id, -1) << c.size;
      EXPECT_NE(text.find(c.message), std::string::npos) << text;
    } else {
      EXPECT_GE(id, 0) << c.size;
      EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    }
  }
  // Refused calls use up no id. The two accepted cases got 0 and 1, so buffer 1 is the one made
  // from size 1.9 and alignment 3.
  EXPECT_EQ(Buffer_Get(1)->alignment, 4);
  EXPECT_EQ(Buffer_Get(1)->size, 1);

  // Two arguments instead of three fail on the count; text in place of the type number fails on
  // the argument type.
  EXPECT_EQ(CallReal("buffer_create", {8, 0}), -1);
  EXPECT_NE(capture.Take().find("buffer_create: Illegal argument count"), std::string::npos);
  EXPECT_EQ(CallReal("buffer_create", {8, "grow", 1}), -1);
  EXPECT_NE(capture.Take().find("buffer_create: Illegal argument type"), std::string::npos);
}

TEST_F(BufferGroupTest, UnknownBufferTypeIsFatal) {
  ErrorCapture capture;
  const double id = Create(8, 7, 1);
  EXPECT_NE(capture.Take().find("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
                                "buffer_fast, buffer_vbuffer"),
            std::string::npos);
  // Unlike the failed checks, which give -1, this path returns 0. That looks like a valid id, so
  // the table has to be asked whether a buffer exists.
  EXPECT_EQ(id, 0);
  EXPECT_EQ(Buffer_Get(0), nullptr);
}

// A new buffer takes the lowest free slot: after 1 is deleted the next Create gets 1 again, not 3.
// The table holds 32 slots at first and doubles when id 32, the 33rd buffer, needs a place.
TEST_F(BufferGroupTest, IdsAreReusedLowestFirst) {
  EXPECT_EQ(Create(4), 0);
  EXPECT_EQ(Create(4, kBufferFast), 1);
  EXPECT_EQ(Create(4, kBufferWrap), 2);
  EXPECT_EQ(CallReal("buffer_delete", {1}), 0);
  EXPECT_EQ(Buffer_Get(1), nullptr);
  EXPECT_EQ(Create(4), 1);
  EXPECT_EQ(Buffer_TableCount(), 32);
  for (int i = 3; i < 33; ++i) EXPECT_EQ(Create(1), i);
  EXPECT_EQ(Buffer_TableCount(), 64);
  // Bytecode's integer constants are numbers too.
  EXPECT_EQ(CallReal("buffer_create", {Int32(4), Int32(kBufferGrow), Int32(1)}), 33);
}

TEST_F(BufferGroupTest, DeleteIgnoresMissingBuffersAndRefusesOnesInUse) {
  ErrorCapture capture;
  Create(4);
  Create(4);
  Create(4);
  // An id beyond the table and a negative one are both ignored: the result is 0 and nothing is
  // reported.
  EXPECT_EQ(CallReal("buffer_delete", {99}), 0);
  EXPECT_EQ(CallReal("buffer_delete", {-1}), 0);
  EXPECT_EQ(capture.Take().find("ERROR"), std::string::npos);
  // A held use count makes buffer_delete report an error and leave the buffer in its slot. Once
  // the count is back at 0 the same call removes it.
  Buffer_Get(2)->IncUseCount();
  CallReal("buffer_delete", {2});
  EXPECT_NE(capture.Take().find("Cannot delete buffer, it's in use"), std::string::npos);
  EXPECT_NE(Buffer_Get(2), nullptr);
  Buffer_Get(2)->DecUseCount();
  CallReal("buffer_delete", {2});
  EXPECT_EQ(Buffer_Get(2), nullptr);
}

// The argument count is checked first, then the argument types, then the buffer index. The text
// "0" therefore fails on its type even though buffer 0 exists.
TEST_F(BufferGroupTest, ChecksComeInOrder) {
  ErrorCapture capture;
  Create(8);
  // The arguments of buffer_copy are source, source offset, size, destination and destination
  // offset. With only buffer 0 present, a missing destination gives the same message as a missing
  // source.
  const struct {
    const char* name;
    std::vector<TestValue> args;
    const char* message;
  } cases[] = {
      {"buffer_read", {0}, "Illegal argument count"},
      {"buffer_read", {"0", 1}, "Illegal argument type"},
      {"buffer_read", {5, 1}, "Illegal Buffer Index"},
      {"buffer_save", {0, 1}, "Illegal argument type"},
      {"buffer_get_address", {}, "buffer_get_address: Illegal argument count"},
      {"buffer_get_address", {"a"}, "buffer_get_address: Illegal argument type"},
      {"buffer_get_address", {3}, "buffer_get_address: Illegal Buffer Index"},
      {"buffer_copy", {0, 0, -1, 0, 0}, "Source and Destination buffers can't be the same"},
      {"buffer_copy", {0, 0, -1, 9, 0}, "Illegal Source Buffer Index"},
      {"buffer_copy", {9, 0, -1, 0, 0}, "Illegal Source Buffer Index"},
  };
  for (const auto& c : cases) {
    CallFunction(c.name, c.args);
    const std::string text = capture.Take();
    EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
  }
}

// No buffer exists here, so index 3 fails the index check each time. The value left behind differs
// by function: buffer_read gives 0, the digests give empty text, and buffer_base64_encode gives
// the number -1 where success gives text.
TEST_F(BufferGroupTest, DefaultsAfterAFailedCheck) {
  ErrorCapture capture;
  EXPECT_EQ(CallReal("buffer_write", {3, 1, 1}), -1);
  EXPECT_EQ(CallReal("buffer_read", {3, 1}), 0);
  EXPECT_EQ(CallReal("buffer_seek", {3, 0, 0}), -1);
  EXPECT_EQ(CallReal("buffer_get_size", {3}), -1);
  EXPECT_EQ(CallReal("buffer_tell", {3}), -1);
  EXPECT_EQ(CallText("buffer_md5", {3, 0, -1}), "");
  EXPECT_EQ(CallText("buffer_sha1", {3, 0, -1}), "");
  EXPECT_EQ(CallReal("buffer_base64_encode", {3, 0, -1}), -1);
  EXPECT_EQ(CallReal("buffer_sizeof", {"x"}), -1);
  // The failed result keeps the pointer kind and holds 0, the handle that resolves to no buffer.
  const TestValue address = CallFunction("buffer_get_address", {3});
  EXPECT_EQ(address.Kind(), VALUE_PTR);
  EXPECT_EQ(address.v.v64, 0);
}

TEST_F(BufferGroupTest, WriteChecksTheValueKind) {
  ErrorCapture capture;
  Create(16, kBufferGrow);
  // Text types need a string and number types need a number; a mismatch is reported before
  // anything is written.
  EXPECT_EQ(CallReal("buffer_write", {0, kBufferString, 5}), -1);
  EXPECT_NE(capture.Take().find("Wrong twl type for buffer type"), std::string::npos);
  EXPECT_EQ(CallReal("buffer_write", {0, kBufferU8, "5"}), -1);
  EXPECT_NE(capture.Take().find("Wrong twl type for buffer type"), std::string::npos);
  // A number for the text type gets past the check; Write refuses it.
  EXPECT_EQ(CallReal("buffer_write", {0, kBufferText, 5}), -1);
  EXPECT_EQ(capture.Take().find("ERROR"), std::string::npos);
  EXPECT_EQ(CallReal("buffer_write", {0, kBufferString, "hi"}), 0);
  // "hi" and its NUL take 3 bytes, which also shows that the refused writes before it did not move
  // the position.
  EXPECT_EQ(CallReal("buffer_tell", {0}), 3);
  // The fast buffer's own code for a type it does not take.
  Create(4, kBufferFast);
  EXPECT_EQ(CallReal("buffer_write", {1, kBufferU16, 5}), kBufferFastBadType);
}

TEST_F(BufferGroupTest, ReadingPastTheEnd) {
  ErrorCapture capture;
  Create(2);
  // 513 is 0x0201 and fills both bytes, so the next one-byte write has no room.
  EXPECT_EQ(CallReal("buffer_write", {0, kBufferU16, 513}), 0);
  EXPECT_EQ(CallReal("buffer_write", {0, kBufferU8, 1}), kBufferNoRoom);
  CallReal("buffer_seek", {0, 0, 0});
  EXPECT_EQ(CallReal("buffer_read", {0, kBufferU16}), 513);
  EXPECT_EQ(capture.Take().find("ERROR"), std::string::npos);
  // The buffer signals the end with a marker value, which the handler turns into this message and
  // a plain 0.
  EXPECT_EQ(CallReal("buffer_read", {0, kBufferU8}), 0);
  EXPECT_NE(capture.Take().find("Attempting to read from outside the buffer, returning 0"), std::string::npos);
  CallReal("buffer_seek", {0, 0, 0});
  // A type that cannot be read gives 0 as well, but silently, so a 0 without a message does not
  // mean the end was reached.
  EXPECT_EQ(CallReal("buffer_read", {0, 7}), 0);
  EXPECT_EQ(capture.Take().find("ERROR"), std::string::npos);
  // The fast buffer has no end marker, so no message.
  Create(1, kBufferFast);
  CallReal("buffer_seek", {1, 0, 1});
  EXPECT_EQ(CallReal("buffer_read", {1, kBufferU8}), 0);
  EXPECT_EQ(capture.Take().find("ERROR"), std::string::npos);
}

TEST_F(BufferGroupTest, TypedValuesThroughTheHandlers) {
  Create(16, kBufferGrow);
  // The u64 type stores the number's own eight bytes. 1.0 is 0x3FF0000000000000, so in
  // little-endian order byte 7 is 0x3F and byte 6 is 0xF0.
  CallReal("buffer_write", {0, kBufferU64, 1.0});
  EXPECT_EQ(CallReal("buffer_peek", {0, 7, kBufferU8}), 0x3F);
  EXPECT_EQ(CallReal("buffer_peek", {0, 6, kBufferU8}), 0xF0);
  CallReal("buffer_poke", {0, 0, kBufferU8, 7});
  // Reading as bool returns the stored byte, 7, without reducing it to 1.
  EXPECT_EQ(CallReal("buffer_peek", {0, 0, kBufferBool}), 7);
  CallReal("buffer_write", {0, kBufferString, "abc"});
  // The u64 took bytes 0 to 7, so the string starts at 8.
  CallReal("buffer_seek", {0, 0, 8});
  const TestValue text = CallFunction("buffer_read", {0, kBufferString});
  EXPECT_EQ(text.Kind(), VALUE_STRING);
  EXPECT_EQ(text.Text(), "abc");
  // Base 2 counts back from the end: 16 - 3 = 13.
  EXPECT_EQ(CallReal("buffer_seek", {0, 2, 3}), 13);
  EXPECT_EQ(CallReal("buffer_sizeof", {kBufferF64}), 8);
  EXPECT_EQ(CallReal("buffer_sizeof", {kBufferString}), 0);
  CallReal("buffer_resize", {0, 4});
  EXPECT_EQ(CallReal("buffer_get_size", {0}), 4);
  // Size -1 fills to the end of the buffer, which the resize has just cut to 4 bytes, so byte 3 is
  // the last one reached.
  CallReal("buffer_fill", {0, 0, kBufferU8, 9, -1});
  EXPECT_EQ(CallReal("buffer_peek", {0, 3, kBufferU8}), 9);
}

TEST_F(BufferGroupTest, DigestsAndBase64) {
  Create(3);
  // The text type writes no NUL, so "abc" fits the 3 bytes exactly and the digests cover just
  // those letters.
  CallReal("buffer_write", {0, kBufferText, "abc"});
  EXPECT_EQ(CallText("buffer_md5", {0, 0, -1}), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(CallText("buffer_sha1", {0, 0, -1}), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(CallText("buffer_base64_encode", {0, 0, -1}), "YWJj");

  EXPECT_EQ(CallReal("buffer_base64_decode", {"YWJj"}), 1);
  // The decoded buffer is longer than the three letters, so the next check encodes only its first
  // 3 bytes.
  EXPECT_EQ(CallReal("buffer_get_size", {1}), 7);
  EXPECT_EQ(CallText("buffer_base64_encode", {1, 0, 3}), "YWJj");
  // "eHk=" is "xy". Written at offset 1 it turns "abc" into "axy", and the fixed buffer keeps its
  // size.
  CallReal("buffer_base64_decode_ext", {0, "eHk=", 1});
  EXPECT_EQ(CallText("buffer_base64_encode", {0, 0, -1}), "YXh5");
}

TEST_F(BufferGroupTest, CopyBetweenBuffers) {
  Create(4);
  Create(2, kBufferGrow);
  CallReal("buffer_write", {0, kBufferText, "wxyz"});
  // Size -1 takes everything from source offset 1, "xyz". Placed at offset 1 it ends at 4, so the
  // 2-byte grow buffer doubles once.
  CallReal("buffer_copy", {0, 1, -1, 1, 1});
  EXPECT_EQ(CallReal("buffer_get_size", {1}), 4);
  EXPECT_EQ(CallReal("buffer_peek", {1, 3, kBufferU8}), 'z');
}

// A handle resolves to the buffer's data only while that very buffer lives. The second Create gets
// id 0 again, yet the old handle must not resolve to the newcomer's memory.
TEST_F(BufferGroupTest, AddressHandlesGoStaleWithTheirBuffer) {
  Create(4);
  const TestValue address = CallFunction("buffer_get_address", {0});
  ASSERT_EQ(address.Kind(), VALUE_PTR);
  const auto handle = static_cast<uint64_t>(address.v.v64);
  EXPECT_EQ(Buffer_ResolveAddressHandle(handle), Buffer_Get(0)->data);
  CallReal("buffer_delete", {0});
  Create(4);
  EXPECT_EQ(Buffer_ResolveAddressHandle(handle), nullptr);
  EXPECT_EQ(Buffer_ResolveAddressHandle(0), nullptr);
  // A made-up handle that was never given out resolves to null as well.
  EXPECT_EQ(Buffer_ResolveAddressHandle(uint64_t{1} << 32 | 77), nullptr);
}

// The same function and buffer tables as BufferGroupTest, on top of the folders GameFolderTest
// provides. The overrides call the base versions themselves, the base first on the way up and last
// on the way down.
class BufferFileFunctions : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    Function_FreeTable();
    InitBufferFunctions();
  }
  void TearDown() override {
    Function_FreeTable();
    Buffer_FreeAll();
    GameFolderTest::TearDown();
  }
  // Opened as binary so that no line ending is converted. A file that cannot be opened gives an
  // empty string.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(BufferFileFunctions, LoadGivesAGrowBufferOfTheFile) {
  { std::ofstream(game_ / "ten.bin", std::ios::binary) << "0123456789"; }
  const double id = CallReal("buffer_load", {"ten.bin"});
  ASSERT_EQ(id, 0);
  IBuffer* b = Buffer_Get(0);
  EXPECT_EQ(b->type, kBufferGrow);
  EXPECT_EQ(CallReal("buffer_get_size", {0}), 10);
  // All ten bytes count as used while the position stays at 0, so a script can read the file at
  // once.
  EXPECT_EQ(b->GetUsedSize(), 10);
  EXPECT_EQ(CallReal("buffer_tell", {0}), 0);

  ErrorCapture capture;
  EXPECT_EQ(CallReal("buffer_load", {"missing.bin"}), -1);
  EXPECT_NE(capture.Take().find("Cannot load buffer file"), std::string::npos);
  // The failed load must not leave a half-made buffer in the table.
  EXPECT_EQ(Buffer_Get(1), nullptr);
  EXPECT_EQ(CallReal("buffer_load", {"http://localhost/x"}), -1);
}

TEST_F(BufferFileFunctions, SaveWritesTheWholeSize) {
  Create(16);
  CallReal("buffer_write", {0, kBufferText, "abc"});
  // All 16 bytes go out, not just the 3 written: "abc" and 13 zeros.
  EXPECT_EQ(CallReal("buffer_save", {0, "out.bin"}), 0);
  EXPECT_EQ(Contents(Save("out.bin")), std::string("abc") + std::string(13, '\0'));
  // Offset 1 and length 2 pick "bc". The folder in the name does not have to be made beforehand.
  CallReal("buffer_save_ext", {0, "sub/part.bin", 1, 2});
  EXPECT_EQ(Contents(Save("sub/part.bin")), "bc");

  // The two bytes "bc" land at offset 4, so 'c' is byte 5.
  CallReal("buffer_load_ext", {0, "sub/part.bin", 4});
  EXPECT_EQ(CallReal("buffer_peek", {0, 5, kBufferU8}), 'c');
  // The numbers are file offset, length and buffer offset: one byte from place 2 of the file saved
  // above, 'c', goes to byte 15.
  CallReal("buffer_load_partial", {0, "out.bin", 2, 1, 15});
  EXPECT_EQ(CallReal("buffer_peek", {0, 15, kBufferU8}), 'c');

  ErrorCapture capture;
  // A failed save is silent.
  EXPECT_EQ(CallReal("buffer_save", {0, "../../escape.bin"}), 0);
  EXPECT_EQ(capture.Take().find("ERROR!!!"), std::string::npos);
}

}  // namespace
