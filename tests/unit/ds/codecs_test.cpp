/*
 * Checks Base64 encoding and decoding down to the bytes left untouched in the output, and MD5 and
 * SHA-1 against known digests. The Base64 tests fill their buffers with '#' first, so a surviving
 * '#' shows that nothing was written there. The digest tests use two helpers that feed a text in
 * pieces, finish the context and only then read its hex text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ds/base64.h"
#include "ds/md5.h"
#include "ds/sha1.h"

namespace {

// The output is not a C string in general: "abc" fills four characters exactly and out[4] keeps
// its '#', while "a" gives "YQ==" with a NUL at out[4].
TEST(Base64, EncodeWritesATerminatorOnlyAfterPadding) {
  struct {
    const char* in;
    const char* out;
    bool terminated;
  } cases[] = {
      {"", "", false}, {"a", "YQ==", true}, {"ab", "YWI=", true}, {"abc", "YWJj", false},
      {"foobar", "Zm9vYmFy", false}, {"\xff\xfe\xfd\xfc", "//79/A==", true},
  };
  for (const auto& c : cases) {
    char out[32];
    std::memset(out, '#', sizeof out);
    const size_t n = std::strlen(c.in);
    Base64_Encode(c.in, n, out);
    const size_t len = std::strlen(c.out);
    EXPECT_EQ(std::string(out, len), c.out);
    EXPECT_EQ(out[len], c.terminated ? '\0' : '#') << c.in;
  }
}

// Each character carries six bits, so the two before the space in "YW Jj" yield one whole byte,
// "a", while a lone "Y" is too short for any.
TEST(Base64, DecodeStopsAtPaddingAndStrangers) {
  struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"YWJj", "abc"}, {"YWI=", "ab"}, {"YW Jj", "a"}, {"YQ", "a"}, {"Y", ""},
      {"Zm9v\nYmFy", "foo"}, {"//79/A==", "\xff\xfe\xfd\xfc"}, {"", ""},
  };
  for (const auto& c : cases) {
    uint8_t out[16];
    std::memset(out, '#', sizeof out);
    const size_t n = Base64_Decode(c.in, sizeof out, out, true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.out) << c.in;
    EXPECT_EQ(out[n], 0) << c.in;
  }
}

TEST(Base64, DecodeKeepsToTheCapacity) {
  uint8_t out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(Base64_Decode("YWJj", 3, out, true), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "ab##");  // no room for "c" or a NUL
  EXPECT_EQ(Base64_Decode("YWJj", 0, out, true), 0u);
}

std::string Md5Of(const std::string& text, size_t piece) {
  MD5Context c;
  MD5_Init(&c);
  // A piece of 0 would loop forever. An empty text skips the loop, so the context is finished
  // without any update.
  for (size_t i = 0; i < text.size(); i += piece) {
    MD5_Update(&c, text.data() + i, std::min(piece, text.size() - i));
  }
  MD5_Final(&c);
  char out[33];
  MD5_DigestText(&c, out);
  return out;
}

std::string Sha1Of(const std::string& text, size_t piece) {
  SHA1Context c;
  SHA1_Reset(&c);
  for (size_t i = 0; i < text.size(); i += piece) {
    SHA1_Input(&c, text.data() + i, std::min(piece, text.size() - i));
  }
  EXPECT_TRUE(SHA1_Result(&c));
  char out[41];
  SHA1_DigestText(&c, out);
  return out;
}

TEST(Digests, PublishedVectorsInAnyPieces) {
  const std::string digits =
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  struct {
    std::string text;
    const char* md5;
    const char* sha1;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0",
       "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {digits, "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
  };
  for (const auto& c : cases) {
    // Both digests work on 64-byte blocks. Pieces of 7 straddle the block boundary in the 80
    // digits (bytes 63 to 69), and 1000 passes each text in one call.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}}) {
      EXPECT_EQ(Md5Of(c.text, piece), c.md5) << c.text << " / " << piece;
      EXPECT_EQ(Sha1Of(c.text, piece), c.sha1) << c.text << " / " << piece;
    }
  }
}

TEST(Digests, Sha1FedAfterItsResultIsCorrupted) {
  SHA1Context c;
  SHA1_Reset(&c);
  SHA1_Input(&c, "abc", 3);
  ASSERT_TRUE(SHA1_Result(&c));
  ASSERT_TRUE(SHA1_Result(&c));  // a second call changes nothing
  char out[41];
  SHA1_DigestText(&c, out);
  EXPECT_STREQ(out, "a9993e364706816aba3e25717850c26c9cd0d89d");
  SHA1_Input(&c, "", 0);  // nothing at all
  EXPECT_TRUE(SHA1_Result(&c));
  // One real byte after the result is enough to make the context fail for good measure here,
  // unlike the empty input above.
  SHA1_Input(&c, "d", 1);
  EXPECT_FALSE(SHA1_Result(&c));
}

}  // namespace
