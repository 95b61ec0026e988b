// base64_encode, base64_decode and the md5_ and sha1_ script functions.
#include "services/digest_functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/function_call.h"
#include "support/game_folder.h"

namespace {

// These tests call the digest and base64 script functions by name and compare the text they
// return, lower-case hex digits in the case of the digests. The function table is shared state, so
// it is emptied and filled afresh for each test and emptied again afterwards. GameFolderTest
// supplies the two places a file can lie in, the save area and the game folder.
class DigestFunctions : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    Function_FreeTable();
    Ombu_RegisterDigestFunctions();
  }
  void TearDown() override {
    Function_FreeTable();
    GameFolderTest::TearDown();
  }
};

// The same text gives different digests by encoding: C3 A9 is one character, U+00E9, so the
// unicode form hashes the two bytes E9 00.
TEST_F(DigestFunctions, TextDigestsGiveThePublishedVectors) {
  const struct {
    const char* function;
    const char* text;
    const char* digest;
  } cases[] = {
      {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      // "ab" as 16-bit units is the bytes 61 00 62 00.
      {"md5_string_unicode", "ab", "aa3a791e273bce9cf4a2a7caa9028b36"},
      {"md5_string_unicode", "\xC3\xA9", "ed71e8ffd3d8c47c1a2e22c53cd384aa"},
      // Past U+FFFF: a surrogate pair.
      {"md5_string_unicode", "\xF0\x9F\x98\x80", "713b431f5caa0d142bea157989c96852"},
      {"sha1_string_unicode", "ab", "5b4085401e259f3918fb1701d3d9399c2c8cce73"},
  };
  for (const auto& c : cases) EXPECT_EQ(CallText(c.function, {c.text}), c.digest) << c.function << " " << c.text;
}

TEST_F(DigestFunctions, Base64RoundTrip) {
  EXPECT_EQ(CallText("base64_encode", {"abc"}), "YWJj");
  EXPECT_EQ(CallText("base64_encode", {"ab"}), "YWI=");
  EXPECT_EQ(CallText("base64_encode", {""}), "");
  EXPECT_EQ(CallText("base64_decode", {"YWI="}), "ab");
  // The closing "=" may be missing: 15 characters carry 90 bits, which is 11 whole bytes and 2
  // bits left over.
  EXPECT_EQ(CallText("base64_decode", {"aGVsbG8gd29ybGQ"}), "hello world");
  // A zero byte ends the text.
  EXPECT_EQ(CallText("base64_decode", {"YQBi"}), "a");
}

// The name is found in the game folder while the save area lacks it. Once both have an f.txt, the
// save area's copy is the one hashed.
TEST_F(DigestFunctions, FilesFromTheSaveAreaThenTheGameFolder) {
  { std::ofstream(game_ / "f.txt", std::ios::binary) << "abc"; }
  EXPECT_EQ(CallText("md5_file", {"f.txt"}), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(CallText("sha1_file", {"f.txt"}), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // An ofstream makes no directories, so the save area has to exist before the file is opened.
  std::filesystem::create_directories(Save(""));
  {
    std::ofstream out(Save("f.txt"), std::ios::binary);
    out << std::string(5000, 'a');
  }
  // Longer than one read piece.
  EXPECT_EQ(CallText("sha1_file", {"f.txt"}), "6aa9bf7df2242ef867558584c02160023a96f2f9");
  // A file in neither place gives an empty text, which differs from the digest of an empty file.
  EXPECT_EQ(CallText("md5_file", {"none.txt"}), "");
  EXPECT_EQ(CallText("sha1_file", {"none.txt"}), "");
}

}  // namespace
