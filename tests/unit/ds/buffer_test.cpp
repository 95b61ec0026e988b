/*
 * Checks the buffer objects directly, without the script functions, and then how whole values are
 * stored in a buffer and read back. The typical path is to write, seek back to 0 and read, or to
 * compare the raw bytes. Writes and reads share one position and move it, while peeks, pokes and
 * fills take an offset and leave it alone. The buffer kind decides what happens at the end: fixed
 * and fast buffers refuse, grow buffers enlarge themselves, wrap buffers go on at the start. The
 * value tests also count memory blocks, so they must clear what they make.
 */
#include "ds/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/memory_manager.h"
#include "io/load_save.h"
#include "support/game_folder.h"
#include "support/run_process.h"
#include "ds/value_buffer.h"

namespace {

// The value is marked empty before it is set, the order kept by the other helpers here. A number
// needs no clearing afterwards, so callers can drop the result.
RValue Num(double d) {
  RValue v;
  RValue_MarkEmpty(&v);
  RValue_SetReal(&v, d);
  return v;
}

// A string value that clears itself.
struct Str {
  explicit Str(const char* text) {
    RValue_MarkEmpty(&v);
    RValue_SetString(&v, text);
  }
  ~Str() { RValue_Clear(&v); }
  // Overloaded so that &s on a Str gives the RValue pointer that Write, Poke and Fill take.
  const RValue* operator&() const { return &v; }
  RValue v;
};

// Passes on the code from Write: 0 for success, otherwise one such as kBufferBadType or
// kBufferNoRoom.
int WriteNum(IBuffer& b, int type, double d) {
  RValue v = Num(d);
  return b.Write(type, &v);
}

// Gives the value read and, on request, the code from Read. The two are separate: a failed read
// still sets a number, either 0 or the marker kBufferReadPastEnd, which is why the kind is checked
// in every case.
double ReadNum(IBuffer& b, int type, int* result = nullptr) {
  RValue v;
  RValue_MarkEmpty(&v);
  const int r = b.Read(type, &v);
  if (result) *result = r;
  EXPECT_EQ(v.Kind(), VALUE_REAL);
  return v.real;
}

// Like ReadNum, but at a given offset and without touching the position. A peek that fails shows
// up only as 0.
double PeekNum(IBuffer& b, int32_t offset, int type) {
  RValue v;
  RValue_MarkEmpty(&v);
  b.Peek(offset, type, &v);
  EXPECT_EQ(v.Kind(), VALUE_REAL);
  return v.real;
}

// Reads the memory itself, so no alignment, wrapping or range check applies and the caller must
// stay inside the block. The explicit length keeps zero bytes in the result.
std::string Bytes(const IBuffer& b, int32_t from, int32_t n) {
  return std::string(reinterpret_cast<const char*>(b.data) + from, n);
}

// Copies the text out and then clears the value, so the same RValue can be used for the next
// result. "(none)" keeps a missing string apart from an empty one.
std::string TextOf(RValue* v) {
  std::string s = RValue_GetString(v) ? RValue_GetString(v) : "(none)";
  RValue_Clear(v);
  return s;
}

// Requests are rounded up to a power of two, 3 to 4 and 600 to 1024, and held between 1 and 1024.
TEST(Buffer, AlignmentIsAPowerOfTwoUpTo1024) {
  struct {
    int32_t requested, alignment;
  } cases[] = {{0, 1}, {1, 1}, {-5, 1}, {3, 4}, {4, 4}, {600, 1024}, {1024, 1024}, {5000, 1024}};
  for (const auto& c : cases) {
    Buffer_Standard b(8, kBufferFixed, c.requested);
    EXPECT_EQ(b.alignment, c.alignment) << c.requested;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % c.alignment, 0u);
    // The block is larger than the size by one alignment, which leaves room to start the data at
    // an aligned address.
    EXPECT_EQ(b.allocSize, 8 + c.alignment);
    // A buffer created with a size counts all of it as used from the start.
    EXPECT_EQ(b.usedSize, 8);
  }
}

TEST(Buffer, EmptyBuffer) {
  Buffer_Standard b;
  EXPECT_EQ(b.size, 0);
  EXPECT_EQ(b.type, kBufferGrow);
  EXPECT_EQ(b.alignment, 1);
  EXPECT_EQ(b.rawBlock, nullptr);
  EXPECT_EQ(b.GetUsedSize(), 0);
  // It grows from nothing.
  EXPECT_EQ(WriteNum(b, kBufferU32, 7), 0);
  // Only a lower bound, since the size chosen for the first growth is not part of the rule.
  EXPECT_GE(b.size, 4);
  b.Seek(0, 0);
  EXPECT_EQ(ReadNum(b, kBufferU32), 7);
}

TEST(Buffer, SizesOfTypes) {
  // The place in the list is the type number. Types without a fixed size, such as kBufferString,
  // give 0, and so does a number outside the list.
  const int expected[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0, 0};
  for (int type = 0; type < 15; ++type) EXPECT_EQ(Buffer_SizeOfType(type), expected[type]) << type;
  EXPECT_EQ(Buffer_SizeOfType(-1), 0);
}

// Integer types cut the fraction towards zero and keep the low bits: 3.9 gives 3, 256 gives 0 in a
// byte, and 200 as a signed byte gives 200 - 256 = -56. A bool is 1 only above one half, so 0.5 is
// stored as 0. For kBufferS32, 1e20 is out of range and gives the lowest value.
TEST(Buffer, NumbersRoundTripThroughEveryType) {
  struct {
    int type;
    double written, read;
  } cases[] = {
      {kBufferU8, 255, 255},        {kBufferU8, 256, 0},           {kBufferU8, -1, 255},
      {kBufferU8, 3.9, 3},          {kBufferS8, -128, -128},       {kBufferS8, 200, -56},
      {kBufferU16, 65535, 65535},   {kBufferU16, -2, 65534},       {kBufferS16, -32768, -32768},
      {kBufferU32, 4294967295.0, 4294967295.0},                    {kBufferU32, -1, 4294967295.0},
      {kBufferS32, -2147483648.0, -2147483648.0},                  {kBufferS32, -7.9, -7},
      {kBufferS32, 1e20, -2147483648.0},                           {kBufferF32, 0.5, 0.5},
      {kBufferF32, 0.1, static_cast<float>(0.1)},                  {kBufferF64, 0.1, 0.1},
      {kBufferBool, 0.7, 1},        {kBufferBool, 0.5, 0},         {kBufferU64, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    Buffer_Standard b(16, kBufferFixed, 1);
    ASSERT_EQ(WriteNum(b, c.type, c.written), 0) << c.type << " " << c.written;
    // A successful write moves the position by exactly the size of its type when the alignment is
    // 1.
    EXPECT_EQ(b.position, Buffer_SizeOfType(c.type));
    b.Seek(0, 0);
    int result = -9;
    EXPECT_EQ(ReadNum(b, c.type, &result), c.read) << c.type << " " << c.written;
    EXPECT_EQ(result, 0);
  }
}

TEST(Buffer, LittleEndianBytes) {
  Buffer_Standard b(16, kBufferFixed, 1);
  WriteNum(b, kBufferU32, 0x01020304);
  WriteNum(b, kBufferU64, 1.0);
  // The length is given because a literal with zero bytes in it, as on the next line, would
  // otherwise end at the first one.
  EXPECT_EQ(Bytes(b, 0, 4), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(Bytes(b, 4, 8), std::string("\0\0\0\0\0\0\xF0\x3F", 8));
}

// An integer value must pass through whole. This one needs 54 significant bits, one more than a
// double holds, so a detour through a double would change it.
TEST(Buffer, U64CarriesThePayloadBytes) {
  Buffer_Standard b(8, kBufferFixed, 1);
  RValue big;
  RValue_MarkEmpty(&big);
  RValue_SetInt64(&big, 0x0102030405060708LL);
  ASSERT_EQ(b.Write(kBufferU64, &big), 0);
  EXPECT_EQ(Bytes(b, 0, 8), "\x08\x07\x06\x05\x04\x03\x02\x01");
}

TEST(Buffer, BadTypesAndKinds) {
  Buffer_Standard b(16, kBufferFixed, 1);
  // A refused write leaves the position at 0, so the stream is not shifted by a type that cannot
  // be stored.
  for (int type : {0, int{kBufferF16}, 14, -3}) {
    EXPECT_EQ(WriteNum(b, type, 1), kBufferBadType) << type;
    EXPECT_EQ(b.position, 0);
  }
  // The type is valid here but the value is of the wrong kind, a number for a string and then a
  // string for a number. The code is the same as for a bad type.
  EXPECT_EQ(WriteNum(b, kBufferString, 1), kBufferBadType);
  Str s("x");
  EXPECT_EQ(b.Write(kBufferU8, &s), kBufferBadType);
  // The 16-bit float is skipped on reading, never converted.
  int result = 0;
  EXPECT_EQ(ReadNum(b, kBufferF16, &result), 0);
  EXPECT_EQ(result, -1);
  // The skip moves over the two bytes of the type, while the unknown type 0 below has no size and
  // moves nothing.
  EXPECT_EQ(b.position, 2);
  EXPECT_EQ(ReadNum(b, 0, &result), 0);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(b.position, 2);
}

TEST(Buffer, GrowDoublesToFit) {
  Buffer_Standard b(8, kBufferGrow, 1);
  // Writing starts at the very end, so 4 more bytes need 12 and one doubling, to 16, is enough.
  b.Seek(0, 8);
  EXPECT_EQ(WriteNum(b, kBufferU32, 1), 0);
  EXPECT_EQ(b.size, 16);
  EXPECT_EQ(b.GetUsedSize(), 12);  // the end of what was written

  Buffer_Standard t(8, kBufferGrow, 1);
  t.Seek(0, 8);
  Str text("0123456789012345678");  // 19 bytes and the NUL
  EXPECT_EQ(t.Write(kBufferString, &text), 0);
  // 8 + 20 = 28 bytes do not fit 16, so the size doubles twice.
  EXPECT_EQ(t.size, 32);
  EXPECT_EQ(t.position, 28);
  t.Seek(0, 8);
  RValue out;
  RValue_MarkEmpty(&out);
  EXPECT_EQ(t.Read(kBufferString, &out), 0);
  EXPECT_EQ(TextOf(&out), "0123456789012345678");
}

// An element goes in whole or not at all. The second u32 would end at 8 of 6, so the last two
// bytes stay zero and the position stays at 4, where a u16 still fits.
TEST(Buffer, FixedBufferRefusesWhatDoesNotFit) {
  Buffer_Standard b(6, kBufferFixed, 1);
  EXPECT_EQ(WriteNum(b, kBufferU32, 0x11111111), 0);
  EXPECT_EQ(WriteNum(b, kBufferU32, 0x22222222), kBufferNoRoom);  // 2 bytes left
  EXPECT_EQ(b.position, 4);
  EXPECT_EQ(Bytes(b, 4, 2), std::string("\0\0", 2));
  EXPECT_EQ(WriteNum(b, kBufferU16, 3), 0);
  EXPECT_EQ(WriteNum(b, kBufferU8, 3), kBufferNoRoom);
  // The vbuffer kind refuses at its end in the same way and does not grow.
  Buffer_Standard v(2, kBufferVBuffer, 1);
  EXPECT_EQ(WriteNum(v, kBufferU32, 1), kBufferNoRoom);
}

// Each stream write first moves up to a multiple of the alignment. The byte goes to 0 and the u32
// to 4, with bytes 1 to 3 as a gap, and reads must skip the same gap to find the values again.
TEST(Buffer, AlignmentPadsTheStream) {
  Buffer_Standard b(16, kBufferFixed, 4);
  WriteNum(b, kBufferU8, 1);
  WriteNum(b, kBufferU32, 0xAABBCCDD);
  EXPECT_EQ(Bytes(b, 0, 8), std::string("\x01\0\0\0\xDD\xCC\xBB\xAA", 8));
  // Peek and Poke ignore the alignment.
  EXPECT_EQ(PeekNum(b, 3, kBufferU16), 0xDD00);
  b.Seek(0, 0);
  EXPECT_EQ(ReadNum(b, kBufferU8), 1);
  EXPECT_EQ(ReadNum(b, kBufferU32), 0xAABBCCDD);
}

// The size, 6, is no multiple of the alignment, 4, so places that are aligned on one lap are not
// on the next. wrapPhase carries the difference: after one lap it is 6 mod 4 = 2.
TEST(Buffer, WrapAlignsOnTheContinuousStream) {
  Buffer_Standard b(6, kBufferWrap, 4);
  b.Seek(0, 4);
  EXPECT_EQ(WriteNum(b, kBufferU32, 0x04030201), 0);
  EXPECT_EQ(Bytes(b, 4, 2), "\x01\x02");
  EXPECT_EQ(Bytes(b, 0, 2), "\x03\x04");
  EXPECT_EQ(b.wrapPhase, 2);
  // Position 2 stands for byte 8 of the continuous stream, which is a multiple of 4, so the next
  // write needs no padding.
  EXPECT_EQ(b.position, 2);
  WriteNum(b, kBufferU8, 9);  // the next aligned place is 2 itself
  EXPECT_EQ(PeekNum(b, 2, kBufferU8), 9);

  // Reading wraps the same way.
  b.Seek(0, 4);
  EXPECT_EQ(ReadNum(b, kBufferU32), 0x04030201);
  EXPECT_EQ(b.wrapPhase, 2);
}

TEST(Buffer, WrapElementLongerThanTheBufferKeepsItsLastLap) {
  Buffer_Standard b(4, kBufferWrap, 1);
  Str text("abcdefghij");  // 11 bytes with the NUL
  EXPECT_EQ(b.Write(kBufferString, &text), 0);
  EXPECT_EQ(b.position, 3);  // 11 mod 4
  // Byte by byte: "abcd" "efgh" "ij\0" leaves i j \0 h.
  EXPECT_EQ(Bytes(b, 0, 4), std::string("ij\0h", 4));
}

TEST(Buffer, ReadingPastTheEnd) {
  Buffer_Standard b(4, kBufferFixed, 1);
  b.Seek(0, 4);
  int result = 0;
  // The value is the marker and the code is -1. The handler for buffer_read relies on the marker
  // to report the end.
  EXPECT_EQ(ReadNum(b, kBufferU8, &result), kBufferReadPastEnd);
  EXPECT_EQ(result, -1);
  b.Seek(0, 2);
  // Two bytes are left for a four-byte read. Nothing is consumed, so the position stays at 2.
  EXPECT_EQ(ReadNum(b, kBufferU32, &result), kBufferReadPastEnd);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(b.position, 2);
  // An absolute seek is not cut at the size, so a read has to cope with a position far outside.
  b.Seek(0, 1000);
  EXPECT_EQ(ReadNum(b, kBufferU8, &result), kBufferReadPastEnd);
  // Peeks outside give 0.
  EXPECT_EQ(PeekNum(b, 1, kBufferU32), 0);
  EXPECT_EQ(PeekNum(b, -1, kBufferU8), 0);
  EXPECT_EQ(PeekNum(b, 4, kBufferU8), 0);
}

TEST(Buffer, StringsStopAtTheUsedSize) {
  Buffer_Standard b;
  Str one("one");
  b.Write(kBufferString, &one);
  Str two("two");
  b.Write(kBufferText, &two);  // no NUL
  // "one" with its NUL takes 4 bytes and "two" without one takes 3.
  EXPECT_EQ(b.GetUsedSize(), 7);
  b.Seek(0, 0);
  RValue out;
  RValue_MarkEmpty(&out);
  EXPECT_EQ(b.Read(kBufferString, &out), 0);
  EXPECT_EQ(TextOf(&out), "one");
  // No NUL follows "two", so the used size, 7, ends the string.
  EXPECT_EQ(b.Read(kBufferText, &out), 0);
  EXPECT_EQ(TextOf(&out), "two");
  // The position steps over a terminator even where none was stored, and so ends one past the used
  // size.
  EXPECT_EQ(b.position, 8);
}

TEST(Buffer, StringReadAtTheUsedSizeIsEmpty) {
  Buffer_Standard b(8, kBufferGrow, 1);
  // Set by hand so that position 4 lies inside the size of 8 but beyond the used bytes.
  b.usedSize = 2;
  b.Seek(0, 4);
  RValue out;
  RValue_MarkEmpty(&out);
  EXPECT_EQ(b.Read(kBufferString, &out), 0);
  EXPECT_EQ(TextOf(&out), "");
  // The empty string still consumes one byte, as if a terminator had been there.
  EXPECT_EQ(b.position, 5);
}

TEST(Buffer, NullTextIsWrittenAsControlD) {
  Buffer_Standard b(4, kBufferFixed, 1);
  // A null pointer does not fail: it is stored as the byte 4 and a NUL, and reads back as that
  // one-character string.
  EXPECT_EQ(b.WriteString(nullptr), 0);
  EXPECT_EQ(Bytes(b, 0, 2), std::string("\x04\0", 2));
  b.Seek(0, 0);
  char* text = b.ReadString();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "\x04");
  // The block returned by ReadString belongs to the caller.
  MemoryManager_Free(text);
  b.Seek(0, 4);
  // At the end of the buffer there is no string at all, so the result is null rather than empty.
  EXPECT_EQ(b.ReadString(), nullptr);
  EXPECT_EQ(b.scratch.Kind(), VALUE_UNDEFINED);
}

// Writing a bool stores 0 or 1, but reading does not repeat that step, so a byte poked as 7 comes
// back as 7.
TEST(Buffer, BoolReadsTheByteAsIs) {
  Buffer_Standard b(1, kBufferFixed, 1);
  RValue seven = Num(7);
  b.Poke(0, kBufferU8, &seven);
  EXPECT_EQ(ReadNum(b, kBufferBool), 7);
}

// Base 0 counts from the start, 1 from the current position and 2 back from the end, so base 2
// with offset 3 gives 10 - 3 = 7. Results below 0 become 0, and a seek beyond the end from base 2
// stops at the size. Base 0 keeps 40 although the size is 10, and an unknown base leaves the
// position alone.
TEST(Buffer, Seek) {
  Buffer_Standard b(10, kBufferFixed, 1);
  struct {
    int base;
    int32_t offset;
    int32_t from;
    int32_t to;
  } cases[] = {
      {2, 3, 0, 7},   {2, -5, 0, 10}, {2, 50, 4, 0},  {0, -3, 5, 0}, {0, 40, 0, 40},
      {1, -20, 5, 0}, {1, 3, 5, 8},   {7, 3, 5, 5},
  };
  for (const auto& c : cases) {
    b.position = c.from;
    EXPECT_EQ(b.Seek(c.base, c.offset), c.to) << c.base << " " << c.offset;
    EXPECT_EQ(b.position, c.to);
  }
}

TEST(Buffer, RelativeSeekOnAWrapBufferWrapsAndKeepsThePhase) {
  Buffer_Standard b(6, kBufferWrap, 4);
  b.position = 1;
  // 1 + 7 = 8 is one lap of 6 plus 2. The lap adds 6 mod 4 = 2 to the phase, and going back over
  // the start below takes it off again.
  EXPECT_EQ(b.Seek(1, 7), 2);  // once past the end
  EXPECT_EQ(b.wrapPhase, 2);
  EXPECT_EQ(b.Seek(1, -3), 5);  // and back before the start
  EXPECT_EQ(b.wrapPhase, 0);
  // 5 - 13 = -8, and two laps of 6 bring it to 4. Two laps are 12 bytes, a multiple of the
  // alignment, so the phase does not change.
  EXPECT_EQ(b.Seek(1, -13), 4);  // two laps back
  EXPECT_EQ(b.wrapPhase, 0);
}

TEST(Buffer, PokeAndPeek) {
  Buffer_Standard b(8, kBufferFixed, 1);
  // Cleared by hand to show that a poke raises the used size to its own end, 6 + 2 = 8, while the
  // position stays put.
  b.usedSize = 0;
  RValue v = Num(0x1234);
  b.Poke(6, kBufferU16, &v);
  EXPECT_EQ(PeekNum(b, 6, kBufferU16), 0x1234);
  EXPECT_EQ(b.GetUsedSize(), 8);
  EXPECT_EQ(b.position, 0);
  b.Poke(7, kBufferU16, &v);  // would end past the buffer
  EXPECT_EQ(PeekNum(b, 6, kBufferU16), 0x1234);
  // An offset before the start and a type that Poke does not take are both ignored, which the zero
  // bytes below confirm.
  b.Poke(-1, kBufferU8, &v);
  b.Poke(0, kBufferU64, &v);  // not a poke type
  EXPECT_EQ(Bytes(b, 0, 6), std::string(6, '\0'));
  Str text("hey");
  // A poked string brings its NUL along, 4 bytes for "hey". It must fit as a whole, so the second
  // one, at 6, writes nothing.
  b.Poke(0, kBufferString, &text);
  EXPECT_EQ(Bytes(b, 0, 4), std::string("hey\0", 4));
  b.Poke(6, kBufferString, &text);  // 4 bytes do not fit at 6
  EXPECT_EQ(PeekNum(b, 6, kBufferU16), 0x1234);

  Buffer_Standard w(4, kBufferWrap, 1);
  // The value's bytes are 34 12 00 00. The first two go to places 2 and 3 and the zeros to 0 and
  // 1. Peek wraps its offset too, so 10 is place 2 again.
  w.Poke(6, kBufferU32, &v);  // 6 mod 4 = 2, wrapping to the start
  EXPECT_EQ(Bytes(w, 0, 4), std::string("\0\0\x34\x12", 4));
  EXPECT_EQ(PeekNum(w, 2, kBufferU32), 0x1234);
  EXPECT_EQ(PeekNum(w, 10, kBufferU16), 0x1234);
}

// This kind takes only kBufferU8 and has its own code for other types. Values keep their low eight
// bits, so 300 becomes 300 - 256 = 44.
TEST(Buffer, FastBuffer) {
  Buffer_Fast b(2, 8);
  EXPECT_EQ(b.type, kBufferFast);
  EXPECT_EQ(WriteNum(b, kBufferU16, 1), kBufferFastBadType);
  EXPECT_EQ(WriteNum(b, kBufferU8, 300), 0);
  EXPECT_EQ(WriteNum(b, kBufferU8, 7), 0);
  EXPECT_EQ(WriteNum(b, kBufferU8, 7), kBufferNoRoom);
  b.Seek(0, 0);
  EXPECT_EQ(ReadNum(b, kBufferU8), 44);
  int result = 0;
  // A read of another type gives 0 and does not move, so the next read still finds the 7.
  EXPECT_EQ(ReadNum(b, kBufferS8, &result), 0);
  EXPECT_EQ(result, kBufferFastBadType);
  EXPECT_EQ(ReadNum(b, kBufferU8), 7);
  EXPECT_EQ(ReadNum(b, kBufferU8, &result), 0);  // no -3 marker here
  EXPECT_EQ(result, kBufferNoRoom);
  RValue nine = Num(9);
  b.Poke(1, kBufferU8, &nine);
  // A poke past the two bytes and one of a wider type are dropped, so byte 0 is still 44
  // afterwards.
  b.Poke(2, kBufferU8, &nine);
  b.Poke(0, kBufferU16, &nine);
  EXPECT_EQ(PeekNum(b, 1, kBufferU8), 9);
  EXPECT_EQ(PeekNum(b, 0, kBufferU8), 44);
  EXPECT_EQ(PeekNum(b, 2, kBufferU8), 0);
}

TEST(Buffer, ResizeKeepsBytesAndPullsThePositionIn) {
  Buffer_Standard b(8, kBufferFixed, 4);
  WriteNum(b, kBufferU32, 0x01020304);
  WriteNum(b, kBufferU32, 0x05060708);
  ASSERT_TRUE(b.Resize(6));
  EXPECT_EQ(b.size, 6);
  // The position was 8, outside the new size of 6, and goes back to the start rather than to the
  // new end.
  EXPECT_EQ(b.position, 0);
  EXPECT_EQ(b.GetUsedSize(), 6);
  EXPECT_EQ(PeekNum(b, 0, kBufferU32), 0x01020304);
  ASSERT_TRUE(b.Resize(12));
  // The first resize kept only 08 07 of the second number. The bytes added on growing again are
  // zero, which gives 0x0708.
  EXPECT_EQ(PeekNum(b, 4, kBufferU32), 0x0708);  // the cut bytes are gone
  EXPECT_EQ(PeekNum(b, 8, kBufferU32), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 4, 0u);
  // A negative size counts as 0. The fixed buffer left behind has no room for even one byte.
  ASSERT_TRUE(b.Resize(-5));
  EXPECT_EQ(b.size, 0);
  EXPECT_EQ(WriteNum(b, kBufferU8, 1), kBufferNoRoom);
  // A resize that cannot be done reports false and leaves the buffer as it was.
  EXPECT_FALSE(b.Resize(INT32_MAX));
  EXPECT_EQ(b.size, 0);
}

// The last constructor argument decides ownership of the block. The inner scope ends the borrowing
// buffer first, so that the check after it can show the block survived; the owning buffer then
// takes the block over.
TEST(Buffer, OverMemory) {
  auto* block = static_cast<uint8_t*>(QZ_ALLOC_ZERO(4));
  block[0] = 42;
  {
    Buffer_Standard b(block, 4, kBufferFixed, 1, false);
    EXPECT_EQ(b.data, block);
    EXPECT_EQ(b.GetUsedSize(), 4);
    EXPECT_EQ(ReadNum(b, kBufferU8), 42);
    EXPECT_TRUE(b.Resize(8));  // takes a block of its own, leaves ours
    EXPECT_NE(b.data, block);
  }
  EXPECT_TRUE(MemoryManager_IsAllocated(block));
  Buffer_Standard owner(block, 4, kBufferFixed, 1, true);  // frees it when done
}

// A reply built of thousands of small raw writes (a debugger's page
// request) moves its block a few times, not once per write.
TEST(Buffer, RawWritesGrowAGrowBufferGeometrically) {
  Buffer_Standard grow(1, kBufferGrow, 1);
  const std::vector<uint8_t> piece(24, 0xAB);
  constexpr int kWrites = 4000;
  int moves = 0;
  for (int i = 0; i < kWrites; ++i) {
    const uint8_t* before = grow.data;
    ASSERT_EQ(grow.WriteBytes(piece.data(), 1, static_cast<int32_t>(piece.size())), 24);
    // A changed data address means that the block moved, which is the cost being counted.
    if (grow.data != before) ++moves;
  }
  EXPECT_LE(moves, 20);  // 96,000 bytes: about 17 doublings from 1
  EXPECT_EQ(grow.position, kWrites * 24);
  EXPECT_GE(grow.size, kWrites * 24);
  EXPECT_EQ(grow.data[kWrites * 24 - 1], 0xAB);
}

// The arguments are an item size and a count, but the result is in bytes: five items of 2 give 10.
// Raw writes ignore the alignment, and a fixed buffer takes as much as fits instead of refusing
// the whole.
TEST(Buffer, WriteAndReadBytesPerKind) {
  const char bytes[] = "0123456789";
  Buffer_Standard fixed(6, kBufferFixed, 4);
  fixed.position = 3;
  EXPECT_EQ(fixed.WriteBytes(bytes, 1, 10), 3);  // cut at the end, no alignment
  EXPECT_EQ(Bytes(fixed, 3, 3), "012");
  EXPECT_EQ(fixed.WriteBytes(bytes, 1, 1), 0);
  // A null source or a negative count writes nothing.
  EXPECT_EQ(fixed.WriteBytes(nullptr, 1, 1), 0);
  EXPECT_EQ(fixed.WriteBytes(bytes, 2, -1), 0);

  Buffer_Standard grow(4, kBufferGrow, 1);
  grow.position = 2;
  EXPECT_EQ(grow.WriteBytes(bytes, 2, 5), 10);
  // The write ends at 2 + 10 = 12, so 4 doubles to 8 and then 16.
  EXPECT_EQ(grow.size, 16);  // doubled until the end fits
  EXPECT_EQ(Bytes(grow, 2, 10), "0123456789");

  Buffer_Standard wrap(4, kBufferWrap, 1);
  wrap.position = 2;
  EXPECT_EQ(wrap.WriteBytes(bytes, 1, 5), 5);
  // '0' and '1' go to places 2 and 3, '2' and '3' to 0 and 1, and '4' then overwrites place 2. The
  // position ends at (2 + 5) mod 4 = 3.
  EXPECT_EQ(Bytes(wrap, 0, 4), "2341");
  EXPECT_EQ(wrap.position, 3);
  char out[8] = {};
  wrap.position = 3;
  // A read longer than the buffer goes round as well, so the bytes at places 3 and 0 come out
  // twice.
  EXPECT_EQ(wrap.ReadBytes(out, 1, 6), 6);
  EXPECT_EQ(std::string(out, 6), "123412");

  grow.position = 10;
  EXPECT_EQ(grow.ReadBytes(out, 1, 8), 6);  // to the size, past what was written
  EXPECT_EQ(std::string(out, 6), std::string("89\0\0\0\0", 6));
  EXPECT_EQ(grow.ReadBytes(out, 1, 8), 0);
}

// The numbers after the source are its size, the offset in it, the length and the offset in the
// destination. The result is the place just after the last byte written, or -1 when nothing can be
// copied.
TEST(Buffer, CopyMemoryCutsBothRanges) {
  const char src[] = "abcdefgh";
  Buffer_Standard fixed(4, kBufferFixed, 1);
  fixed.usedSize = 0;
  // Length -1 takes the rest of the source, "gh", which lands at 1 and ends at 3.
  EXPECT_EQ(Buffer_CopyMemory(&fixed, src, 8, 6, -1, 1, false, false, false), 3);
  EXPECT_EQ(Bytes(fixed, 0, 4), std::string("\0gh\0", 4));
  EXPECT_EQ(fixed.GetUsedSize(), 3);
  // The negative source offset counts as 0, and the length is cut to the two bytes left from place
  // 2.
  EXPECT_EQ(Buffer_CopyMemory(&fixed, src, 8, -5, 10, 2, false, false, false), 4);
  EXPECT_EQ(Bytes(fixed, 0, 4), std::string("\0gab", 4));
  // A destination offset at the end, an empty source and a null destination each give -1.
  EXPECT_EQ(Buffer_CopyMemory(&fixed, src, 8, 0, 2, 4, false, false, false), -1);
  EXPECT_EQ(Buffer_CopyMemory(&fixed, src, 0, 0, 2, 0, false, false, false), -1);
  EXPECT_EQ(Buffer_CopyMemory(nullptr, src, 8, 0, 2, 0, false, false, false), -1);

  Buffer_Standard grow(2, kBufferGrow, 1);
  // The bytes end at 5 + 3 = 8, and the buffer grows to hold them.
  EXPECT_EQ(Buffer_CopyMemory(&grow, src, 8, 0, 3, 5, true, false, false), 8);
  EXPECT_EQ(grow.size, 8);
  EXPECT_EQ(Bytes(grow, 5, 3), "abc");

  Buffer_Standard wrap(4, kBufferWrap, 1);
  // Offset 10 is place 2 of 4. 'a' to 'e' go to places 2, 3, 0, 1 and 2, so 'e' replaces 'a' and
  // the end is place 3.
  EXPECT_EQ(Buffer_CopyMemory(&wrap, src, 8, 0, 5, 10, false, true, false), 3);
  EXPECT_EQ(Bytes(wrap, 0, 4), "cdeb");

  // A wrapping source goes on at its start.
  char raw[6] = {};
  EXPECT_EQ(Buffer_CopyRawMemory(raw, 6, src, 8, 6, 5, 0, false, true), 5);
  EXPECT_EQ(std::string(raw, 5), "ghabc");
  EXPECT_EQ(Buffer_CopyRawMemory(raw, 6, src, 8, 0, 4, 9, false, false), -1);
}

TEST(Buffer, CopyBetweenBuffersAndIntoItself) {
  Buffer_Standard a(8, kBufferFixed, 1);
  for (int i = 0; i < 8; ++i) WriteNum(a, kBufferU8, 'a' + i);
  Buffer_Standard empty;
  // The default buffer is a grow buffer of size 0. Byte 0, before the target offset, is zero after
  // the growth.
  EXPECT_EQ(a.Copy(2, 3, &empty, 1), 4);  // size 0 grows
  EXPECT_EQ(Bytes(empty, 0, 4), std::string("\0cde", 4));
  EXPECT_EQ(a.Copy(0, 1, nullptr, 0), -1);

  Buffer_Standard g(4, kBufferGrow, 1);
  for (int i = 0; i < 4; ++i) WriteNum(g, kBufferU8, '1' + i);
  // Growing itself moves the bytes being copied.
  EXPECT_EQ(g.Copy(0, 4, &g, 6), 10);
  // The literal is split because the digits after the hex escape would otherwise be read as part
  // of it.
  EXPECT_EQ(Bytes(g, 0, 10), std::string("1234\0\x00" "1234", 10));
}

// A fill repeats one value over a range. Each element starts at an aligned place, and the next
// follows after the stride, where -1 means the element's own size. Bytes skipped in between are
// zeroed or kept, as the flag says. With alignment 4 and offset 1, the first element goes to 4 and
// bytes 1 to 3 are gap. A range running past the end is cut, while an offset outside the buffer
// does nothing.
TEST(Buffer, FillStridesAlignmentAndGaps) {
  RValue v = Num(0xAB);
  struct {
    int32_t alignment, offset, length, stride;
    bool zeroGaps;
    int type;
    const char* expected;  // '.' stands for a byte left as it was (0x11)
  } cases[] = {
      {1, 0, -1, -1, true, kBufferU8, "\xAB\xAB\xAB\xAB\xAB\xAB\xAB\xAB"},
      {4, 1, 7, -1, true, kBufferU8, ".\0\0\0\xAB\0\0\0"},
      {4, 0, 8, -1, false, kBufferU8, "\xAB...\xAB..."},
      {1, 0, 8, 3, true, kBufferU16, "\xAB\0\0\xAB\0\0\xAB\0"},
      {1, 0, 8, 3, true, kBufferU32, "\xAB\0\0\xAB\0\0.."},  // cut to the stride
      {1, 2, 5, -1, true, kBufferU16, "..\xAB\0\xAB\0.."},      // no room for a third
      {1, 6, 10, -1, true, kBufferU16, "......\xAB\0"},
      {1, -1, 4, -1, true, kBufferU8, "........"},
      {1, 8, 4, -1, true, kBufferU8, "........"},
  };
  for (const auto& c : cases) {
    Buffer_Standard b(8, kBufferFixed, c.alignment);
    // A background other than 0 tells the bytes that were zeroed from those never touched.
    std::memset(b.data, 0x11, 8);
    b.Fill(c.offset, c.length, c.type, &v, c.stride, c.zeroGaps);
    // The length of 8 is needed because several patterns contain zero bytes.
    std::string expected(c.expected, 8);
    for (char& ch : expected) {
      if (ch == '.') ch = 0x11;
    }
    EXPECT_EQ(Bytes(b, 0, 8), expected) << c.alignment << " " << c.offset << " " << c.stride;
    EXPECT_EQ(b.position, 0);
  }
}

TEST(Buffer, FillOnAWrapBufferWrapsAndRefusesBadValues) {
  Buffer_Standard w(4, kBufferWrap, 1);
  RValue v = Num(0x0102);
  // Three bytes hold one u16. Its low byte 02 goes to place 3 and its high byte 01 wraps to place
  // 0; the byte left over is too little for a second.
  w.Fill(3, 3, kBufferU16, &v, -1, true);
  EXPECT_EQ(Bytes(w, 0, 4), std::string("\x01\0\0\x02", 4));
  EXPECT_EQ(w.GetUsedSize(), 4);
  Buffer_Standard b(4, kBufferFixed, 1);
  // None of these calls may write anything: two types that Fill does not take, a number for a
  // string, and an empty text, which has no bytes to repeat.
  b.Fill(0, 4, kBufferU64, &v, -1, true);
  b.Fill(0, 4, kBufferF16, &v, -1, true);
  b.Fill(0, 4, kBufferString, &v, -1, true);
  Str empty("");
  b.Fill(0, 4, kBufferText, &empty, -1, true);
  EXPECT_EQ(Bytes(b, 0, 4), std::string(4, '\0'));
  Str text("hi");
  // The text type adds no NUL, so the copies follow each other directly.
  b.Fill(0, -1, kBufferText, &text, -1, false);
  EXPECT_EQ(Bytes(b, 0, 4), "hihi");
}

TEST(Buffer, DigestsAndBase64) {
  Buffer_Standard b(3, kBufferFixed, 1);
  std::memcpy(b.data, "abc", 3);
  RValue out;
  RValue_MarkEmpty(&out);
  b.MD5(&out, 0, -1);
  EXPECT_EQ(TextOf(&out), "900150983cd24fb0d6963f7d28e17f72");
  b.SHA1(&out, 0, -1);
  EXPECT_EQ(TextOf(&out), "a9993e364706816aba3e25717850c26c9cd0d89d");
  b.Base64Encode(&out, 0, -1);
  EXPECT_EQ(TextOf(&out), "YWJj");
  // Offset 1 and length 1 select just "b".
  b.Base64Encode(&out, 1, 1);
  EXPECT_EQ(TextOf(&out), "Yg==");

  // A wrap buffer hashes on from the start: "bca" here.
  Buffer_Standard w(3, kBufferWrap, 1);
  std::memcpy(w.data, "abc", 3);
  // Offset -2 in three bytes is place 1, so the hash runs over places 1, 2 and 0.
  w.MD5(&out, -2, 3);
  Buffer_Standard flat(3, kBufferFixed, 1);
  std::memcpy(flat.data, "bca", 3);
  RValue expected;
  RValue_MarkEmpty(&expected);
  flat.MD5(&expected, 0, 3);
  EXPECT_EQ(TextOf(&out), TextOf(&expected));

  Buffer_Standard none(0, kBufferGrow, 1);
  // With no bytes to hash the result is undefined, not the digest of an empty message.
  none.MD5(&out, 0, -1);
  EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
}

TEST(Buffer, Base64DecodeBringsTheWholeBlock) {
  Buffer_Standard b;
  EXPECT_TRUE(b.Base64Decode("YWJj", 0, -1));
  // The size covers all that the decoder returned, the three letters and four zero bytes.
  EXPECT_EQ(b.size, 7);
  EXPECT_EQ(Bytes(b, 0, 7), std::string("abc\0\0\0\0", 7));
  EXPECT_FALSE(b.Base64Decode(nullptr, 0, -1));
  Buffer_Standard f(4, kBufferFixed, 1);
  // The length limits the result to "ab", which ends exactly at the end of the fixed buffer.
  EXPECT_TRUE(f.Base64Decode("YWJj", 2, 2));
  EXPECT_EQ(Bytes(f, 0, 4), std::string("\0\0ab", 4));
}

// The count goes up and down by one per call. buffer_delete refuses a buffer that is still held.
TEST(Buffer, UseCount) {
  Buffer_Standard b(1, kBufferFixed, 1);
  b.IncUseCount();
  b.IncUseCount();
  b.DecUseCount();
  EXPECT_EQ(b.useCount, 1);
}

class BufferFiles : public GameFolderTest {
 protected:
  BufferFiles() : GameFolderTest("Buffer Game") {}
};

// An offset past the end is pulled back to the last byte: 100 becomes 49, and 49 mod 26 = 23 is
// 'X'. A negative offset becomes 0, a length of -1 means the rest, a longer one is cut, and length
// 0 writes an empty file.
TEST_F(BufferFiles, SaveWritesTheClampedRange) {
  Buffer_Standard b(50, kBufferFixed, 1);
  for (int i = 0; i < 50; ++i) b.data[i] = static_cast<uint8_t>('A' + i % 26);
  struct {
    int32_t offset, length;
    std::string expected;
  } cases[] = {
      {100, -1, "X"}, {0, 3, "ABC"}, {-4, 2, "AB"}, {48, 10, "WX"}, {0, 0, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(b.Save("out.bin", c.offset, c.length));
    EXPECT_EQ(ReadFileText(Save("out.bin")), c.expected) << c.offset << " " << c.length;
  }
  // A name that leads out of the save area is refused and reported as false.
  EXPECT_FALSE(b.Save("../../outside.bin", 0, -1));
}

TEST_F(BufferFiles, LoadPrefersTheSaveAreaThenTheGameFolder) {
  ASSERT_TRUE(WriteFileBytes(game_ / "level.bin", "from game"));
  Buffer_Standard b;
  // The numbers are the offset in the file, the length and the offset in the buffer. With no file
  // in the save area yet, the one in the game folder is used and the buffer grows to its 9 bytes.
  ASSERT_TRUE(b.Load("level.bin", 0, -1, 0));
  EXPECT_EQ(b.size, 9);
  EXPECT_EQ(b.GetUsedSize(), 9);
  EXPECT_EQ(Bytes(b, 0, 9), "from game");

  // The same name in the save area now hides the game's file.
  ASSERT_TRUE(LoadSave_WriteSaveFile("level.bin", "saved", 5));
  Buffer_Standard f(8, kBufferFixed, 1);
  // Offset 1 and length 3 select "ave", but from place 6 the fixed buffer holds only two bytes.
  ASSERT_TRUE(f.Load("level.bin", 1, 3, 6));  // cut to the two bytes left
  EXPECT_EQ(Bytes(f, 6, 2), "av");

  EXPECT_FALSE(f.Load("missing.bin", 0, -1, 0));
  // Web addresses are refused, with either scheme.
  EXPECT_FALSE(f.Load("http://127.0.0.1/level.bin", 0, -1, 0));
  EXPECT_FALSE(f.Load("https://127.0.0.1/level.bin", 0, -1, 0));

  ASSERT_TRUE(WriteFileBytes(game_ / "empty.bin", ""));
  Buffer_Standard e;
  // An empty file is a successful load of nothing, unlike a missing one.
  EXPECT_TRUE(e.Load("empty.bin", 0, -1, 0));
  EXPECT_EQ(e.size, 0);
}

// --- values in buffers ---

class ValueInBuffer : public ::testing::Test {
 protected:
  // The block count before and after each test must match, so a test has to clear its values and
  // let its buffers go before it returns.
  void SetUp() override { blocks_ = MemoryManager_BlockCount(); }
  void TearDown() override { EXPECT_EQ(MemoryManager_BlockCount(), blocks_); }
  uint32_t blocks_ = 0;
};

TEST_F(ValueInBuffer, ArrayRoundTrip) {
  RValue a;
  RValue_MarkEmpty(&a);
  RValue one = Num(1);
  Array_SetElement(&a, &one, 0);
  Str letter("q");
  Array_SetElement(&a, &letter, 1);
  {
    Buffer_Standard b(1, kBufferGrow, 1);
    ASSERT_TRUE(RValue_WriteToBuffer(&a, &b));
    b.Seek(0, 0);
    RValue back;
    RValue_MarkEmpty(&back);
    ASSERT_TRUE(RValue_ReadFromBuffer(&back, &b));
    ASSERT_EQ(back.Kind(), VALUE_ARRAY);
    ASSERT_NE(back.arr, nullptr);
    // The array read back belongs to the value it was read into and is shared with nobody, so that
    // value alone can free it.
    EXPECT_EQ(back.arr->owner, &back);
    EXPECT_EQ(back.arr->refCount, 1);
    ASSERT_EQ(back.arr->rowCount, 1);
    ASSERT_EQ(back.arr->rows[0].length, 2);
    EXPECT_EQ(RefArrayRow_Values(&back.arr->rows[0])[0].Kind(), VALUE_REAL);
    EXPECT_EQ(RefArrayRow_Values(&back.arr->rows[0])[0].real, 1);
    EXPECT_STREQ(RValue_GetString(&RefArrayRow_Values(&back.arr->rows[0])[1]), "q");
    // The read must consume exactly what was written, or a second value stored behind this one
    // would be read from the wrong place.
    EXPECT_EQ(b.position, b.GetUsedSize());
    RValue_Clear(&back);
  }
  RValue_Clear(&a);
}

// An array whose rows hold numbers is written as the same bytes, and shown
// as the same text, as the same array with its rows widened to values; it
// reads back with the same elements.
TEST_F(ValueInBuffer, RowsOfNumbersAreWrittenAndShownAsRowsOfValues) {
  RValue numbers, values;
  RValue_MarkEmpty(&numbers);
  RValue_MarkEmpty(&values);
  // Both arrays get the same elements: places 0 to 4 of row 0 and 1 to 5 of row 2. Row 1 stays
  // empty, and place 0 of row 2 is never set.
  for (RValue* a : {&numbers, &values}) {
    for (int32_t k = 0; k < 5; ++k) {
      RValue r = Num(k * 1.5 - 2);
      Array_SetElement(a, &r, k);
      Array_SetElement(a, &r, 2 * kArrayRowStride + k + 1);
    }
  }
  // Called for its effect: asking for a row's values widens the row in place, so afterwards the
  // two arrays differ only in how they are stored.
  for (int32_t r = 0; r < values.arr->rowCount; ++r) RefArrayRow_Values(&values.arr->rows[r]);
  ASSERT_TRUE(RefArrayRow_HoldsNumbers(numbers.arr->rows[2]));
  ASSERT_FALSE(RefArrayRow_HoldsNumbers(values.arr->rows[2]));

  Buffer_Standard a(1, kBufferGrow, 1), b(1, kBufferGrow, 1);
  ASSERT_TRUE(RValue_WriteToBuffer(&numbers, &a));
  ASSERT_TRUE(RValue_WriteToBuffer(&values, &b));
  EXPECT_EQ(Bytes(a, 0, a.GetUsedSize()), Bytes(b, 0, b.GetUsedSize()));
  char* shownNumbers = Value_ToString(&numbers);
  char* shownValues = Value_ToString(&values);
  EXPECT_STREQ(shownNumbers, shownValues);
  // The second element is 1 * 1.5 - 2 = -0.5, shown with two decimals.
  EXPECT_NE(std::strstr(shownNumbers, "-0.50"), nullptr);
  // Value_ToString hands over a block that the caller has to free.
  MemoryManager_Free(shownNumbers);
  MemoryManager_Free(shownValues);

  a.Seek(0, 0);
  RValue back;
  RValue_MarkEmpty(&back);
  ASSERT_TRUE(RValue_ReadFromBuffer(&back, &a));
  ASSERT_EQ(back.Kind(), VALUE_ARRAY);
  ASSERT_EQ(back.arr->rowCount, 3);
  EXPECT_EQ(back.arr->rows[1].length, 0);
  // The first and last places of the two filled rows, including the one in row 2 that was never
  // set.
  for (int32_t index : {0, 4, 2 * kArrayRowStride, 2 * kArrayRowStride + 5}) {
    RValue x, y;
    RValue_MarkEmpty(&x);
    RValue_MarkEmpty(&y);
    ASSERT_TRUE(Array_GetElement(&x, &back, index)) << index;
    ASSERT_TRUE(Array_GetElement(&y, &numbers, index)) << index;
    EXPECT_EQ(x.Kind(), VALUE_REAL) << index;
    EXPECT_EQ(x.real, y.real) << index;
  }
  RValue_Clear(&back);
  RValue_Clear(&numbers);
  RValue_Clear(&values);
}

TEST_F(ValueInBuffer, KindsWithoutPayloadComeBackEmpty) {
  Buffer_Standard b(64, kBufferGrow, 1);
  RValue v;
  RValue_MarkEmpty(&v);
  RValue_SetInt64(&v, 99);
  RValue_WriteToBuffer(&v, &b);
  RValue_SetBool(&v, true);
  RValue_WriteToBuffer(&v, &b);
  // The mark is put in the kind by hand, to show that the whole kind word is stored and not just
  // the basic kind.
  v.kind = VALUE_REAL | kValueMarkMap;
  v.real = 3;
  RValue_WriteToBuffer(&v, &b);
  // Each record starts with a 4-byte kind. The int64 and the bool store nothing else, and the real
  // adds its 8 bytes, so the 99 is not kept and reads back as 0.
  EXPECT_EQ(b.position, 4 + 4 + 12);
  b.Seek(0, 0);
  const uint32_t kinds[] = {VALUE_INT64, VALUE_BOOL, VALUE_REAL | kValueMarkMap};
  for (uint32_t kind : kinds) {
    RValue back;
    RValue_MarkEmpty(&back);
    ASSERT_TRUE(RValue_ReadFromBuffer(&back, &b));
    EXPECT_EQ(back.kind, kind);
    if (kind == VALUE_INT64 || kind == VALUE_BOOL) {
      EXPECT_EQ(back.v64, 0);
    } else {
      EXPECT_EQ(back.real, 3);
    }
  }
}

TEST_F(ValueInBuffer, StringsAndNullRecords) {
  Buffer_Standard b(8, kBufferGrow, 4);  // alignment pads between items
  Str hello("hello");
  RValue none;
  RValue_MarkEmpty(&none);
  // A value of the string kind without any string in it, which must read back as an empty string
  // rather than as none.
  none.kind = VALUE_STRING;
  ASSERT_TRUE(RValue_WriteToBuffer(&hello, &b));
  ASSERT_TRUE(RValue_WriteToBuffer(&none, &b));
  b.Seek(0, 0);
  RValue back;
  RValue_MarkEmpty(&back);
  ASSERT_TRUE(RValue_ReadFromBuffer(&back, &b));
  EXPECT_EQ(TextOf(&back), "hello");
  ASSERT_TRUE(RValue_ReadFromBuffer(&back, &b));
  EXPECT_EQ(TextOf(&back), "");
}

TEST_F(ValueInBuffer, ArrayHoldingItselfIsCutOff) {
  RValue a;
  RValue_MarkEmpty(&a);
  RValue one = Num(1);
  Array_SetElement(&a, &one, 0);
  Array_SetElement(&a, &a, 1);  // the owner writes in place: a cycle
  ASSERT_EQ(RefArrayRow_Values(&a.arr->rows[0])[1].arr, a.arr);
  Buffer_Standard b(4, kBufferGrow, 1);
  // The write reports the cycle as a failure, but the bytes it leaves are still a complete array.
  EXPECT_FALSE(RValue_WriteToBuffer(&a, &b));
  b.Seek(0, 0);
  RValue back;
  RValue_MarkEmpty(&back);
  ASSERT_TRUE(RValue_ReadFromBuffer(&back, &b));
  ASSERT_EQ(back.arr->rows[0].length, 2);
  // The place that would have held the array itself comes back undefined.
  EXPECT_EQ(RefArrayRow_Values(&back.arr->rows[0])[1].Kind(), VALUE_UNDEFINED);
  RValue_Clear(&back);
  // Break the cycle so that the record can go.
  RValue_Clear(&RefArrayRow_Values(&a.arr->rows[0])[1]);
  RValue_Clear(&a);
}

// The 4-byte kind fits into six bytes and the text does not, so the failure comes after part of
// the record is written.
TEST_F(ValueInBuffer, WriteIntoAFullFixedBufferFails) {
  Str text("too long for six bytes");
  Buffer_Standard b(6, kBufferFixed, 1);
  EXPECT_FALSE(RValue_WriteToBuffer(&text, &b));
}

// Builds a stream of 32-bit words with the low byte first, the order buffers use. The cast to
// unsigned makes a negative word a plain bit pattern before it is shifted.
std::vector<uint8_t> S32s(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> out;
  for (int32_t w : words) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * i)));
  }
  return out;
}

TEST_F(ValueInBuffer, BadBytesFailWithoutAllocatingForThem) {
  // Each stream promises more than it holds. "cut element", for one, announces a row of two
  // elements but has the bytes of one real, 1.0, and "row count beyond the bytes" announces three
  // rows with lengths for two.
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"nothing", {}},
      {"cut kind", {1, 0}},
      {"real without payload", S32s({VALUE_REAL, 0})},
      {"huge row count", S32s({VALUE_ARRAY, 0x7FFFFFFF})},
      {"negative row count", S32s({VALUE_ARRAY, -1})},
      {"huge row length", S32s({VALUE_ARRAY, 1, 0x40000000})},
      {"row count beyond the bytes", S32s({VALUE_ARRAY, 3, 0, 0})},
      {"cut element", S32s({VALUE_ARRAY, 1, 2, VALUE_REAL, 0, 0x3FF00000})},
      {"string without bytes", S32s({VALUE_STRING})},
  };
  for (auto& c : cases) {
    const uint32_t before = MemoryManager_BytesInUse();
    // The buffer only borrows the vector's bytes, as the false says, so it must not outlive them.
    Buffer_Standard b(c.bytes.empty() ? nullptr : c.bytes.data(), static_cast<int32_t>(c.bytes.size()),
                      kBufferFixed, 1, false);
    RValue v;
    RValue_MarkEmpty(&v);
    EXPECT_FALSE(RValue_ReadFromBuffer(&v, &b)) << c.what;
    // Measured while the partial value is still alive. A reader that allocated for the announced
    // counts before comparing them with the bytes left would exceed this bound.
    EXPECT_LT(MemoryManager_BytesInUse() - before, 4096u) << c.what;
    // A failed read can leave a partly built value, which still has to be cleared for the block
    // count to match.
    RValue_Clear(&v);
  }
}

// The bytes are well formed, one array with a single element inside the next, so only the depth
// limit can make the read fail.
TEST_F(ValueInBuffer, NestingIsBounded) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < kValueMaxNesting + 10; ++i) {
    auto level = S32s({VALUE_ARRAY, 1, 1});
    bytes.insert(bytes.end(), level.begin(), level.end());
  }
  auto leaf = S32s({VALUE_UNDEFINED});
  bytes.insert(bytes.end(), leaf.begin(), leaf.end());
  Buffer_Standard b(bytes.data(), static_cast<int32_t>(bytes.size()), kBufferFixed, 1, false);
  RValue v;
  RValue_MarkEmpty(&v);
  EXPECT_FALSE(RValue_ReadFromBuffer(&v, &b));
  // The levels built before the limit remain in the value, and clearing it must free them all.
  EXPECT_EQ(v.Kind(), VALUE_ARRAY);
  RValue_Clear(&v);
}

TEST_F(ValueInBuffer, WrapBufferReadsAreBoundedByItsSize) {
  // A row count that the stream repeats forever would never end a read.
  auto bytes = S32s({VALUE_ARRAY, 1, 1, VALUE_ARRAY});
  // A wrap buffer goes on at byte 0 after its last byte, so running out of bytes can never stop
  // the reader; it needs a limit of its own.
  Buffer_Standard b(bytes.data(), static_cast<int32_t>(bytes.size()), kBufferWrap, 1, false);
  RValue v;
  RValue_MarkEmpty(&v);
  EXPECT_FALSE(RValue_ReadFromBuffer(&v, &b));
  RValue_Clear(&v);
}

}  // namespace
