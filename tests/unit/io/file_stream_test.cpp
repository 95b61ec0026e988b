/*
 * Checks the FileStream functions over files held in memory: seeking, reading at and past the end,
 * number parsing, text writes and growth. Each test opens a stream on a literal through Over,
 * drives it, and closes it itself. Where stored bytes matter, the test looks straight into the
 * stream's data buffer and takes the length from FileStream_GetSize.
 */
#include "io/file_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

FileStream* Over(const char* text) { return FileStream_OpenMemory(text, std::strlen(text)); }

TEST(FileStream, SeekOrigins) {
  FileStream* s = Over("0123456789");
  struct Case {
    int32_t offset;
    int origin;
    int32_t expected;
  } cases[] = {{4, 0, 4},  {-2, 0, 0}, {3, 1, 3},   {-9, 1, 0}, {50, 1, 50},
               {2, 2, 8}, {-1, 2, 10}, {99, 2, 0}, {5, 7, 0}};
  // The rows share one stream, so their order counts: origin 1 adds to where the last row stopped,
  // as 50 does from 0. Origin 2 counts back from the end, 10 - 2 = 8, and -1 is held at 10.
  for (const Case& c : cases) {
    EXPECT_EQ(FileStream_Seek(s, c.offset, c.origin), c.expected) << c.offset << " " << c.origin;
  }
  FileStream_Close(s);
}

TEST(FileStream, BytesPastTheEnd) {
  FileStream* s = Over("a\r");
  EXPECT_FALSE(FileStream_Eoln(s));
  EXPECT_EQ(FileStream_ReadByte(s), 'a');
  EXPECT_TRUE(FileStream_Eoln(s));
  FileStream_ReadByte(s);
  EXPECT_TRUE(FileStream_Eof(s));
  // A read past the end yields 255 and still moves the position, here from 2 to 3.
  EXPECT_EQ(FileStream_ReadByte(s), 255);
  EXPECT_EQ(FileStream_GetPosition(s), 3);
  char out[4] = {};
  EXPECT_EQ(FileStream_Read(out, 1, 4, s), 0u);
  FileStream_Close(s);
}

TEST(FileStream, NumbersStopAtTheirLastCharacter) {
  struct Case {
    const char* text;
    double value;
    int length;
  } cases[] = {{"  -1.5e2xyz", -150, 6}, {"\n\t42", 42, 2}, {"1e", 1, 1}, {".5", 0.5, 2},
               {"+3.", 3, 3},            {"abc", 0, 0},     {"-", 0, 0}, {"", 0, 0}};
  for (const Case& c : cases) {
    FileStream* s = Over(c.text);
    // Starting from -1 shows that a text without a number still stores 0. The returned length
    // leaves out leading blanks: "  -1.5e2xyz" gives 6 for "-1.5e2".
    double v = -1;
    EXPECT_EQ(FileStream_ReadReal(s, &v), c.length) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    FileStream_Close(s);
  }
}

TEST(FileStream, TextWritesMakeLoneLineFeedsCrLf) {
  struct Case {
    const char* text;
    const char* stored;
  } cases[] = {{"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"\n", "\r\n"}, {"\n\n", "\r\n\r\n"}, {"", ""}};
  for (const Case& c : cases) {
    FileStream* s = Over("");
    FileStream_WriteText(s, c.text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s->data.data), FileStream_GetSize(s)), c.stored) << c.text;
    FileStream_Close(s);
  }
}

TEST(FileStream, WritesPastTheEndGrowTheFile) {
  FileStream* s = Over("ab");
  // Position 4 lies past the two bytes; the later write fills the gap with zeros and makes the
  // size 5.
  FileStream_Seek(s, 4, 0);
  EXPECT_EQ(FileStream_Write("z", 1, 1, s), 1u);
  EXPECT_EQ(FileStream_GetSize(s), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s->data.data), 5), std::string("ab\0\0z", 5));
  for (int i = 0; i < 100000; ++i) FileStream_Write("x", 1, 1, s);
  EXPECT_EQ(FileStream_GetSize(s), 100005);
  FileStream_Close(s);
}

}  // namespace
