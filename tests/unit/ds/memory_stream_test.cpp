/*
 * Checks the byte stream that carries the text forms: growing writes, bounded reads, hex
 * conversion, seeking, copying, decompression and scrambling. Reads and writes share one position,
 * so tests go back with SetPosition before they read. The size counts written bytes and is
 * separate from the allocated block. Text and streams that are handed out belong to the caller,
 * who frees them with MemoryManager_Free or Delete.
 */
#include "ds/memory_stream.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "ds_test_values.h"

namespace {

std::string Hex(const CDataStream& s) { return TakeText(s.ToHex()); }

TEST(MemoryStream, WriteIntGrowsAsNeeded) {
  CDataStream s;
  s.WriteInt(5);
  EXPECT_EQ(s.GetSize(), 4);
  EXPECT_EQ(Hex(s), "05000000");
  s.WriteInt(-1);
  EXPECT_EQ(s.GetSize(), 8);
  s.WriteDouble(1.0);
  EXPECT_EQ(s.GetSize(), 16);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadInt(), 5);
  EXPECT_EQ(s.ReadInt(), -1);
  EXPECT_EQ(s.ReadDouble(), 1.0);
  // The stream is used up after 4 + 4 + 8 bytes, so a further read gives 0 and leaves the position
  // at 16.
  EXPECT_EQ(s.ReadInt(), 0);
  EXPECT_EQ(s.GetPosition(), 16);
}

TEST(MemoryStream, HexForms) {
  CDataStream s;
  const uint8_t bytes[] = {0x00, 0xAB, 0x10};
  s.Write(bytes, 3);
  EXPECT_EQ(Hex(s), "00AB10");
  CDataStream empty;
  // An empty stream gives null instead of an empty text; TakeText turns that into "".
  EXPECT_EQ(empty.ToHex(), nullptr);
  CDataStream lower;
  lower.FromHex("00ab10");
  ASSERT_EQ(lower.GetSize(), 3);
  EXPECT_EQ(std::memcmp(lower.GetData(), bytes, 3), 0);
  CDataStream odd;
  odd.FromHex("A");
  // A single digit makes no pair, so no byte results.
  EXPECT_EQ(odd.GetSize(), 0);
  CDataStream skipped;
  skipped.FromHex("zz41");  // one counted pair, decoded from the first pair
  ASSERT_EQ(skipped.GetSize(), 1);
  // The low four bits of 'z' are 10, so the byte is (10 - 7) * 16 + 10 + 9 = 67, or 0x43, and not
  // the 0x41 that "41" stands for.
  EXPECT_EQ(skipped.GetData()[0], static_cast<uint8_t>(((('z' & 0x0F) - 7) * 16 + ('z' & 0x0F) + 9) & 0xFF));
}

TEST(MemoryStream, StringsCarryTheirLength) {
  CDataStream s;
  s.WriteString(nullptr);
  EXPECT_EQ(Hex(s), "00000000");
  s.WriteString("hey");
  s.SetPosition(0);
  // A null string is written as length 0, and length 0 reads back as null.
  EXPECT_EQ(s.ReadString(), nullptr);
  char* text = s.ReadString();
  EXPECT_STREQ(text, "hey");
  MemoryManager_Free(text);
}

TEST(MemoryStream, ReadsNeverPassTheEnd) {
  CDataStream s;
  s.WriteInt(100);  // a text length far beyond the data
  s.Write("ab", 2);
  s.SetPosition(0);
  char* text = s.ReadString();
  EXPECT_STREQ(text, "ab");
  MemoryManager_Free(text);
  s.SetPosition(4);
  // Too few bytes for an int give 0 and still move the position to the end, without a partial
  // value.
  EXPECT_EQ(s.ReadInt(), 0);  // two bytes left
  EXPECT_EQ(s.GetPosition(), 6);
  // A position before the start makes reads give 0 and writes store nothing.
  s.SetPosition(-3);
  EXPECT_EQ(s.ReadDouble(), 0.0);
  char buffer[4];
  EXPECT_EQ(s.Read(buffer, 4), 0);
  EXPECT_EQ(s.Write("x", 1), 0);
}

TEST(MemoryStream, SeekHasThreeOrigins) {
  CDataStream s(10);
  // Origin 2 counts from the end, 10 - 2 = 8; origin 1 from the current position, 8 + 1 = 9;
  // origin 0 from the start.
  EXPECT_EQ(s.Seek(-2, 2), 8);
  EXPECT_EQ(s.Seek(1, 1), 9);
  EXPECT_EQ(s.Seek(3, 0), 3);
  EXPECT_EQ(s.Seek(3, 7), 3);
}

TEST(MemoryStream, CopyFromWholeOrPartOrBorrowed) {
  CDataStream source;
  source.Write("abcdef", 6);
  source.SetPosition(4);
  CDataStream whole;
  // A count of 0 means the whole source from its beginning, although its position is 4; the source
  // ends up at its end.
  whole.CopyFrom(&source, 0, false);
  EXPECT_EQ(whole.GetSize(), 6);
  EXPECT_EQ(source.GetPosition(), 6);
  source.SetPosition(2);
  CDataStream part;
  // Only four bytes follow position 2, so the count of 100 is cut to 4.
  part.CopyFrom(&source, 100, false);
  EXPECT_EQ(part.GetSize(), 4);
  EXPECT_EQ(source.GetPosition(), 6);
  source.SetPosition(1);
  CDataStream borrowed;
  // Borrowing points into the source's block at its position, so the source has to outlive the
  // borrower and keep its block in place.
  borrowed.CopyFrom(&source, 2, true);
  EXPECT_EQ(borrowed.GetData(), source.GetData() + 1);
  EXPECT_EQ(borrowed.GetSize(), 2);
  EXPECT_EQ(source.GetPosition(), 3);
  borrowed.SetPosition(2);
  EXPECT_EQ(borrowed.Write("z", 1), 0);  // a borrowing stream never grows
}

TEST(MemoryStream, WriteFromItsOwnDataSurvivesGrowth) {
  CDataStream s;
  s.Write("abcd", 4);
  // The argument points into the block that this write has to enlarge, so the bytes must survive
  // the move to a larger one.
  s.Write(s.GetData(), 4);
  EXPECT_EQ(Hex(s), "6162636461626364");
}

std::vector<uint8_t> Compressed(const std::string& text) {
  // compressBound gives the worst case; compress then writes the real length back into size, and
  // the vector is cut to it.
  uLongf size = compressBound(text.size());
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
  out.resize(size);
  return out;
}

TEST(MemoryStream, DecompressesALengthPrefixedBlock) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  const std::vector<uint8_t> block = Compressed(text);
  CDataStream source;
  // The 7 before and the 99 after the block show that decompression starts at the current position
  // and leaves the source just behind the block.
  source.WriteInt(7);
  source.WriteInt(static_cast<int32_t>(block.size()));
  source.Write(block.data(), static_cast<int64_t>(block.size()));
  source.WriteInt(99);
  source.SetPosition(4);
  CDataStream* out = ZDecompressStream(&source);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetSize(), static_cast<int64_t>(text.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out->GetData()), text.size()), text);
  EXPECT_EQ(out->GetPosition(), 0);
  out->Delete();
  EXPECT_EQ(source.ReadInt(), 99);
}

TEST(MemoryStream, DamagedOrCutBlocksGiveNothing) {
  const std::vector<uint8_t> good = Compressed("some text that compresses, some text that compresses");
  for (int damage = 0; damage < 2; ++damage) {
    std::vector<uint8_t> block = good;
    CDataStream source;
    if (damage == 0) block[block.size() / 2] ^= 0xFF;
    // The second round drops the last five bytes and writes a matching length, so the prefix is
    // consistent but the end of the zlib data, with its checksum, is missing.
    const int64_t length = damage == 0 ? static_cast<int64_t>(block.size()) : static_cast<int64_t>(block.size()) - 5;
    source.WriteInt(static_cast<int32_t>(length));
    source.Write(block.data(), length);
    source.SetPosition(0);
    EXPECT_EQ(ZDecompressStream(&source), nullptr) << damage;
  }
}

TEST(MemoryStream, DescrambleUndoesScramble) {
  CDataStream s;
  const char text[] = "script text of the game";
  s.Write(text, sizeof text - 1);
  Stream_Scramble(&s, 1234, 0, 0);
  EXPECT_NE(std::memcmp(s.GetData(), text, sizeof text - 1), 0);
  Stream_Descramble(&s, 1234, 0, 0);
  EXPECT_EQ(std::memcmp(s.GetData(), text, sizeof text - 1), 0);
  // Offset 7 and length 4 limit the change to bytes 7 to 10; the 7 bytes before and the 12 from
  // index 11 on must stay as they were.
  Stream_Scramble(&s, 99, 7, 4);
  EXPECT_EQ(std::memcmp(s.GetData(), text, 7), 0);
  EXPECT_EQ(std::memcmp(s.GetData() + 11, text + 11, sizeof text - 12), 0);
}

}  // namespace

namespace {

TEST(MemoryStream, TheBlockDoublesButTheSizeCountsWrittenBytes) {
  CDataStream s;
  s.WriteInt(1);
  s.WriteInt(2);
  s.WriteInt(3);  // the block is 16 bytes now
  EXPECT_EQ(s.GetSize(), 12);
  EXPECT_EQ(Hex(s), "010000000200000003000000");
  // The end is the written size of 12, not the 16 bytes of the block.
  EXPECT_EQ(s.Seek(0, 2), 12);
  // Seeking past the end is allowed. The write at 20 extends the size to 24, and the skipped bytes
  // 12 to 19 read as zeros.
  s.Seek(20, 0);
  s.WriteInt(4);
  EXPECT_EQ(s.GetSize(), 24);
  EXPECT_EQ(Hex(s), "010000000200000003000000000000000000000004000000");
}

}  // namespace
