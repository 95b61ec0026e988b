// The achievement cache file: its records, the limit of the list, and the
// file kept whole across a load and a save.
#include "services/achievement_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/game_folder.h"

namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::vector<uint8_t> Record(uint32_t kind, const std::string& name, uint32_t value) {
  return AchievementCache_Serialise({AchievementRecord{kind, name, value}});
}

TEST(AchievementCacheFormat, RecordsAreKindNameZeroAndValueLittleEndian) {
  EXPECT_EQ(Bytes(Record(1, "ab", 0x01020304)), std::string("\x01\0\0\0ab\0\x04\x03\x02\x01", 11));
  // An empty name: kind, the zero byte and the value.
  EXPECT_EQ(Record(2, "", 7).size(), 9u);
}

TEST(AchievementCacheFormat, ParseReadsWhatSerialiseWrote) {
  const std::vector<AchievementRecord> records = {{1, "first", 50}, {3, "", 0x3F800000}, {9, "x", 0xFFFFFFFF}};
  const std::vector<uint8_t> bytes = AchievementCache_Serialise(records);
  const std::vector<AchievementRecord> back = AchievementCache_Parse(bytes.data(), bytes.size(), 100);
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].kind, records[i].kind);
    EXPECT_EQ(back[i].name, records[i].name);
    EXPECT_EQ(back[i].value, records[i].value);
  }
}

TEST(AchievementCacheFormat, ACutOffRecordEndsTheReadingAndKeepsTheOnesBefore) {
  std::vector<uint8_t> two = AchievementCache_Serialise({{1, "a", 1}, {1, "bb", 2}});
  const size_t whole = two.size();
  // Cut anywhere inside the second record: value, zero byte, name or kind.
  for (size_t cut = 10; cut < whole; ++cut) {
    const auto back = AchievementCache_Parse(two.data(), cut, 100);
    ASSERT_EQ(back.size(), 1u) << "cut at " << cut;
    EXPECT_EQ(back[0].name, "a");
  }
  // A name that never ends.
  const std::vector<uint8_t> open = {1, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'};
  EXPECT_TRUE(AchievementCache_Parse(open.data(), open.size(), 100).empty());
  EXPECT_TRUE(AchievementCache_Parse(nullptr, 0, 100).empty());
}

class AchievementCacheFile : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    AchievementCache_Reset();
  }
  void TearDown() override {
    AchievementCache_Reset();
    GameFolderTest::TearDown();
  }
  std::string CachePath() const { return Save("playerachievementcache.dat"); }
  void WriteCache(const std::vector<uint8_t>& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(CachePath()).parent_path());
    ASSERT_TRUE(WriteFileBytes(CachePath(), Bytes(bytes)));
  }
};

TEST_F(AchievementCacheFile, NoFileLoadsNothingAndNothingIsWritten) {
  AchievementCache_Load();
  EXPECT_EQ(AchievementCache_Count(), 0u);
  AchievementCache_Save();
  EXPECT_FALSE(std::filesystem::exists(CachePath()));
}

TEST_F(AchievementCacheFile, TwoRecordsComeBackByteEqual) {
  const std::vector<uint8_t> bytes = AchievementCache_Serialise({{1, "first", 50}, {2, "", 0x42C80000}});
  WriteCache(bytes);
  AchievementCache_Load();
  EXPECT_EQ(AchievementCache_Count(), 2u);
  // Loading leaves the file alone; the save at the end writes the same bytes.
  EXPECT_EQ(ReadFileText(CachePath()), Bytes(bytes));
  AchievementCache_Save();
  EXPECT_EQ(ReadFileText(CachePath()), Bytes(bytes));
  EXPECT_FALSE(std::filesystem::exists(CachePath() + ".new"));
}

TEST_F(AchievementCacheFile, AFileOfTooManyRecordsKeepsTheFirst2049) {
  std::vector<AchievementRecord> records;
  for (int i = 0; i < 2050; ++i) records.push_back({1, "a" + std::to_string(i), static_cast<uint32_t>(i)});
  WriteCache(AchievementCache_Serialise(records));
  AchievementCache_Load();
  EXPECT_EQ(AchievementCache_Count(), 2049u);
  AchievementCache_Save();
  records.pop_back();
  EXPECT_EQ(ReadFileText(CachePath()), Bytes(AchievementCache_Serialise(records)));
  // A full list takes no more.
  AchievementCache_AddRecord(1, "late", 1);
  EXPECT_EQ(AchievementCache_Count(), 2049u);
}

TEST_F(AchievementCacheFile, ATruncatedLastRecordIsDroppedAndTheRestKept) {
  std::vector<uint8_t> bytes = AchievementCache_Serialise({{1, "keep", 5}, {1, "lost", 6}});
  bytes.resize(bytes.size() - 2);
  WriteCache(bytes);
  AchievementCache_Load();
  EXPECT_EQ(AchievementCache_Count(), 1u);
  AchievementCache_Save();
  EXPECT_EQ(ReadFileText(CachePath()), Bytes(AchievementCache_Serialise({{1, "keep", 5}})));
}

TEST_F(AchievementCacheFile, EachAddedRecordRewritesTheWholeFile) {
  AchievementCache_AddRecord(1, "one", 1);
  EXPECT_EQ(ReadFileText(CachePath()), Bytes(Record(1, "one", 1)));
  AchievementCache_AddRecord(2, "two", 2);
  EXPECT_EQ(ReadFileText(CachePath()), Bytes(AchievementCache_Serialise({{1, "one", 1}, {2, "two", 2}})));
}

TEST_F(AchievementCacheFile, WithoutAServiceTheQueueSendsNothing) {
  AchievementCache_AddRecord(7, "odd kind", 1);
  AchievementCache_SetEnabled(false);
  for (int i = 0; i < 5; ++i) AchievementCache_Step();
  EXPECT_EQ(AchievementCache_Count(), 1u);
  // With a service, a record of an unknown kind is dropped when it reaches the
  // head, and the file keeps the records of its last write.
  AchievementCache_SetEnabled(true);
  AchievementCache_Step();
  AchievementCache_SetEnabled(false);
  EXPECT_EQ(AchievementCache_Count(), 0u);
  EXPECT_EQ(ReadFileText(CachePath()), Bytes(Record(7, "odd kind", 1)));
}

}  // namespace
