// json_encode, json_decode, zip_unzip and the secure map files called by name,
// on a game in a folder of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <vector>

#include "core/function_table.h"
#include "ds/ds_map.h"
#include "ds/ds_startup.h"
#include "ds/ds_tables.h"
#include "io/io_startup.h"
#include "io/secure_map.h"
#include "io/zip_archive.h"
#include "platform/files.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/game_folder.h"
#include "world/run_state.h"

namespace {

// Drives the registered script functions by name, as a game would, and checks their results, the
// files they leave on disk and the messages they log. The fixture fills the function table before
// each test; CallReal and CallText then go through that table, while Save() and game_ give paths
// in the save area and the program folder. WriteZip turns a list of ZipEntry values into an
// archive for the unzip tests. Messages pile up in capture_ until Take() hands them over, so a
// test that cares about one call's messages takes the earlier ones first. The last two tests call
// the zip code directly, to set limits and to try single names.
struct ZipEntry {
  std::string name;
  std::string data;  // a folder when the name ends in '/'
};

// Writes an archive with libzip; names are stored as they are given.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  // ZIP_TRUNCATE makes libzip ignore an archive already at this path; without it the new entries
  // would join the old ones.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // A fatal assertion in a helper leaves the helper alone, not the test that called it, so the
  // caller goes on and fails at its own checks.
  ASSERT_NE(z, nullptr);
  for (const ZipEntry& e : entries) {
    if (!e.name.empty() && e.name.back() == '/') {
      ASSERT_GE(zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_RAW), 0) << e.name;
      continue;
    }
    // The final 0 leaves the buffer with the caller. libzip reads it when the archive is closed,
    // so the strings in entries must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
    ASSERT_NE(source, nullptr);
    // A successful add takes over the source, so it must not be freed here.
    ASSERT_GE(zip_file_add(z, e.name.c_str(), source, ZIP_FL_ENC_RAW), 0) << e.name;
  }
  // The archive is written at this point; the calls before it merely queue entries.
  ASSERT_EQ(zip_close(z), 0);
}

// Gives each test a fresh function table and a writable save area, and frees the ds structures
// afterwards because the tests leave their maps undestroyed.
class JsonFunctionsTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    // The base SetUp must have run, since the path depends on its folder. The result is ignored,
    // so a folder that already exists is fine.
    mkdir(Save("").c_str(), 0700);
    Function_FreeTable();
    InitFileFunctions();
    InitDSFunctions();
  }
  void TearDown() override {
    // Drops the messages a test did not look at.
    capture_.Take();
    Function_FreeTable();
    DsTables_FreeAll();
    GameFolderTest::TearDown();
  }

  ErrorCapture capture_;
};

TEST_F(JsonFunctionsTest, EncodeAndDecodeByName) {
  const double map = CallReal("ds_map_create", {});
  CallFunction("ds_map_add", {map, "a", 1});
  CallFunction("ds_map_add", {map, "b", "x"});
  // In the map's iteration order.
  EXPECT_EQ(CallText("json_encode", {map}), "{ \"b\": \"x\", \"a\": 1.000000 }");
  capture_.Take();
  // An id that names no map gives an empty text and, as the next check shows, no message. The
  // Take() above keeps earlier messages out of that check.
  EXPECT_EQ(CallText("json_encode", {map + 50}), "");
  EXPECT_EQ(capture_.Take(), "");

  // Text and number take different paths: the text "5" is kept as written under "default", while
  // the number 5 is first printed with two decimals and becomes "5.00".
  const double fromText = CallReal("json_decode", {"5"});
  EXPECT_EQ(CallText("ds_map_find_value", {fromText, "default"}), "5");
  const double fromNumber = CallReal("json_decode", {5});
  EXPECT_EQ(CallText("ds_map_find_value", {fromNumber, "default"}), "5.00");
  EXPECT_EQ(CallReal("json_decode", {"a \"quoted\" word"}), -1);
}

TEST_F(JsonFunctionsTest, SecureMapsComeBackOnlyUnchanged) {
  const double map = CallReal("ds_map_create", {});
  CallFunction("ds_map_add", {map, "name", "ada"});
  CallFunction("ds_map_add", {map, "score", 12});
  EXPECT_EQ(CallReal("ds_map_secure_save", {map, "secure.dat"}), 0);
  const std::string file = ReadFileText(Save("secure.dat"));
  // The loop below changes a byte at offset kSecureMapHeaderSize, so there must be at least one
  // byte after the header.
  ASSERT_GT(file.size(), kSecureMapHeaderSize);

  const double back = CallReal("ds_map_secure_load", {"secure.dat"});
  ASSERT_GE(back, 0);
  // Loading builds a new map under its own id; the saved one keeps its two entries.
  EXPECT_NE(back, map);
  EXPECT_EQ(CallText("ds_map_find_value", {back, "name"}), "ada");
  EXPECT_EQ(CallReal("ds_map_find_value", {back, "score"}), 12);
  EXPECT_EQ(CallReal("ds_map_size", {map}), 2);

  // One changed byte anywhere, and the load fails.
  for (size_t at : {size_t{0}, size_t{79}, kSecureMapHeaderSize, file.size() - 1}) {
    std::string changed = file;
    // Picks 'B' where the byte is already 'A', so the copy differs from the original in every
    // round.
    changed[at] = changed[at] == 'A' ? 'B' : 'A';
    WriteFileBytes(Save("changed.dat"), changed);
    EXPECT_EQ(CallReal("ds_map_secure_load", {"changed.dat"}), -1) << at;
  }
  WriteFileBytes(Save("short.dat"), file.substr(0, 40));
  EXPECT_EQ(CallReal("ds_map_secure_load", {"short.dat"}), -1);
  EXPECT_EQ(CallReal("ds_map_secure_load", {"missing.dat"}), -1);
}

TEST_F(JsonFunctionsTest, SecureMapsLoadOnlyInTheGameThatSavedThem) {
  const int savedGameId = g_runState.gameId;
  g_runState.gameId = 31;
  const double map = CallReal("ds_map_create", {});
  CallFunction("ds_map_add", {map, "level", 3});
  EXPECT_EQ(CallReal("ds_map_secure_save", {map, "bound.dat"}), 0);
  g_runState.gameId = 32;
  // Both loads are kept in variables and checked after the id is restored: a fatal assertion
  // returns at once and would leave the changed game id to later tests.
  const double other = CallReal("ds_map_secure_load", {"bound.dat"});
  g_runState.gameId = 31;
  const double same = CallReal("ds_map_secure_load", {"bound.dat"});
  g_runState.gameId = savedGameId;
  EXPECT_EQ(other, -1);
  ASSERT_GE(same, 0);
  EXPECT_EQ(CallReal("ds_map_find_value", {same, "level"}), 3);
}

TEST_F(JsonFunctionsTest, AMissingMapIsSavedAsTheEmptyObject) {
  // No map was created in this test, so 42 names none, yet the save reports success.
  EXPECT_EQ(CallReal("ds_map_secure_save", {42, "empty.dat"}), 0);
  const std::string file = ReadFileText(Save("empty.dat"));
  // substr throws when its start lies past the end, so the size is checked first.
  ASSERT_GE(file.size(), kSecureMapHeaderSize);
  // "{ }" and its NUL.
  EXPECT_EQ(file.substr(kSecureMapHeaderSize), "eyB9AA==");
  const double back = CallReal("ds_map_secure_load", {"empty.dat"});
  ASSERT_GE(back, 0);
  EXPECT_EQ(CallReal("ds_map_size", {back}), 0);
}

TEST_F(JsonFunctionsTest, UnzipWritesEntriesInsideTheFolderAndSkipsTheRest) {
  WriteZip(Save("pack.zip"), {{"a.txt", "alpha"},
                              {"sub/b.txt", "beta"},
                              {"dir/", ""},
                              {"empty.txt", ""},
                              {"../evil", "x"},
                              {"sub/../../evil2", "x"},
                              {"..\\evil3", "x"},
                              {"/abs", "x"},
                              {"win\\c.txt", "gamma"}});
  // The result counts the archive's entries, not the files written: all nine are counted, though
  // four are refused and the empty one leaves no file.
  EXPECT_EQ(CallReal("zip_unzip", {"pack.zip", "out"}), 9);
  EXPECT_EQ(ReadFileText(Save("out/a.txt")), "alpha");
  EXPECT_EQ(ReadFileText(Save("out/sub/b.txt")), "beta");
  // A backslash in an entry name works as a folder separator, which is also why "..\\evil3" has to
  // be refused.
  EXPECT_EQ(ReadFileText(Save("out/win/c.txt")), "gamma");
  EXPECT_FALSE(PathExists(Save("out/empty.txt")));
  // Where the refused names would land if followed: "sub/../../evil2" climbs two levels from
  // out/sub and ends beside out, not in it.
  EXPECT_FALSE(PathExists(Save("evil")));
  EXPECT_FALSE(PathExists(Save("evil2")));
  EXPECT_FALSE(PathExists(Save("evil3")));
  EXPECT_FALSE(PathExists(Save("out/abs")));
  EXPECT_FALSE(PathExists("/abs"));
  const std::string log = capture_.Take();
  for (const char* name : {"../evil", "sub/../../evil2", "..\\evil3", "/abs"}) {
    EXPECT_NE(log.find(std::string("UNZIP: Skipping entry '") + name + "': its name leads outside the target folder"),
              std::string::npos)
        << log;
  }
}

TEST_F(JsonFunctionsTest, UnzipReadsFromTheProgramFolderAndRefusesFoldersOutside) {
  // The archive lies in the program folder and not in the save area, yet its bare name finds it;
  // the output still goes to the save area.
  WriteZip(game_ / "bundled.zip", {{"f.txt", "from the program folder"}});
  EXPECT_EQ(CallReal("zip_unzip", {"bundled.zip", "here"}), 1);
  EXPECT_EQ(ReadFileText(Save("here/f.txt")), "from the program folder");

  EXPECT_EQ(CallReal("zip_unzip", {"bundled.zip", "../../../outside"}), 0);
  EXPECT_NE(capture_.Take().find("Error! not allowing save"), std::string::npos);

  EXPECT_EQ(CallReal("zip_unzip", {"nothing.zip", "here"}), 0);
  EXPECT_NE(capture_.Take().find("Unable to open " + Save("nothing.zip") + " for decompression\n"),
            std::string::npos);
  // Begins with the signature of a zip entry but has no directory of entries, so it cannot be
  // opened as an archive.
  WriteFileBytes(Save("junk.zip"), "PK\x03\x04 not really");
  EXPECT_EQ(CallReal("zip_unzip", {"junk.zip", "here"}), 0);
}

// The save area itself is a fine target: unpacking adds to it and keeps
// what is there; an entry that names the folder itself writes nothing.
TEST_F(JsonFunctionsTest, UnzipIntoTheSaveAreaKeepsItsFiles) {
  WriteFileBytes(Save("keep.txt"), "k");
  WriteZip(Save("pack.zip"), {{".", "over the folder"}, {"new.txt", "n"}});
  EXPECT_EQ(CallReal("zip_unzip", {"pack.zip", ""}), 2);
  EXPECT_EQ(ReadFileText(Save("keep.txt")), "k");
  EXPECT_EQ(ReadFileText(Save("new.txt")), "n");
  EXPECT_TRUE(Platform_DirectoryExists(Save("")));
  WriteZip(Save("dot.zip"), {{".", "over the folder"}});
  // With "." as the sole entry nothing is written, and even the target folder is not made; the
  // entry still counts.
  EXPECT_EQ(CallReal("zip_unzip", {"dot.zip", "fresh"}), 1);
  EXPECT_FALSE(PathExists(Save("fresh")));
}

TEST_F(JsonFunctionsTest, UnzipCapsEntryAndTotalSizes) {
  WriteZip(Save("big.zip"), {{"one", std::string(8, '1')}, {"two", std::string(12, '2')}, {"three", "33333333"}});
  ZipLimits limits;
  // "one" has 8 bytes and fits both limits. "two" has 12, over the 10 for one entry. "three" has
  // 8, fine by itself, but 8 + 8 = 16 is over the total of 15.
  limits.maxEntrySize = 10;
  limits.maxTotalSize = 15;
  EXPECT_EQ(Zip_Unzip(Save("big.zip"), Save("capped"), limits), 3);
  EXPECT_EQ(ReadFileText(Save("capped/one")), std::string(8, '1'));
  EXPECT_FALSE(PathExists(Save("capped/two")));
  EXPECT_FALSE(PathExists(Save("capped/three")));
  const std::string log = capture_.Take();
  EXPECT_NE(log.find("UNZIP: Skipping entry 'two': 12 bytes is more than may be unpacked"), std::string::npos) << log;
  EXPECT_NE(log.find("UNZIP: Skipping entry 'three'"), std::string::npos) << log;
}

TEST(ZipEntryNames, StayInsideOnlyWithoutRootsOrParentSteps) {
  // Dots matter when they form a whole path part, so "..a/b.." passes. "a/.." is refused although
  // it climbs no higher than the folder, and so are names that come down to the folder itself,
  // such as ".//.".
  struct Case {
    const char* name;
    bool inside;
  } cases[] = {{"a.txt", true},      {"a/b/c", true},     {"..a/b..", true}, {"./x", true},
               {"win\\path", true},  {"", false},         {"..", false},     {"../x", false},
               {"a/../../x", false}, {"a\\..\\x", false}, {"/etc/x", false}, {"\\x", false},
               {"C:x", false},       {"a/..", false},     {".", false},      {"./", false},
               {".//.", false}};
  for (const Case& c : cases) EXPECT_EQ(Zip_EntryNameStaysInside(c.name), c.inside) << c.name;
  EXPECT_FALSE(Zip_EntryNameStaysInside(nullptr));
}

}  // namespace
