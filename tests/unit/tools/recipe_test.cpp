/*
 * Builds game files in memory from JSON recipes and reads the bytes back by hand. The first test
 * walks the FORM container: a chunk has a 4-byte tag and a 4-byte length, so its start plus 8 plus
 * its length is where the next one starts, and later offsets rest on the ones found before. The
 * second test feeds in broken recipes and looks for a telling piece of the error text, so
 * rewording a message in the builder can make it fail.
 */
#include "mkgame/recipe.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the four bytes out because an offset in the file need not be aligned for a uint32_t.
// There is no range check: at + 4 must not pass the end of b.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(Recipe, BuildsFormWithHeaderRawChunksAndStringTable) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(mkgame::BuildFromRecipe(
      R"({"chunks": [{"tag": "GEN8", "name": "Road", "width": 320, "height": 200},
                     {"tag": "DAFL"}, {"tag": "HELP", "hex": "01 02 ff"}]})",
      bytes, error))
      << error;
  ASSERT_EQ(std::memcmp(bytes.data(), "FORM", 4), 0);
  // The length after "FORM" leaves out the tag and the length field themselves, hence the 8.
  EXPECT_EQ(U32(bytes, 4), bytes.size() - 8);
  // The string table first, then the chunks in order.
  ASSERT_EQ(std::memcmp(bytes.data() + 8, "STRG", 4), 0);
  const size_t strg = 8;
  size_t at = strg + 8 + U32(bytes, strg + 4);
  ASSERT_EQ(std::memcmp(bytes.data() + at, "GEN8", 4), 0);
  // The body starts after the 8 header bytes; the field offsets 40 and 60 below count from here.
  const size_t gen8 = at + 8;
  // The game name reference points at the text, whose byte count stands just before it.
  const uint32_t nameRef = U32(bytes, gen8 + 40);
  EXPECT_EQ(U32(bytes, nameRef - 4), 4u);
  // The string is built from a bare pointer, so this also needs a zero byte right after the text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + nameRef)), "Road");
  EXPECT_EQ(U32(bytes, gen8 + 60), 320u);
  at = gen8 + U32(bytes, at + 4);
  ASSERT_EQ(std::memcmp(bytes.data() + at, "DAFL", 4), 0);
  // A chunk given neither fields nor hex has an empty body, so the next header follows 8 bytes on.
  EXPECT_EQ(U32(bytes, at + 4), 0u);
  at += 8;
  ASSERT_EQ(std::memcmp(bytes.data() + at, "HELP", 4), 0);
  EXPECT_EQ(U32(bytes, at + 4), 3u);
  // The body starts at + 8, so + 10 is the third byte of "01 02 ff".
  EXPECT_EQ(bytes[at + 10], 0xff);
  const uint32_t count = U32(bytes, strg + 8);
  bool found = false;
  for (uint32_t i = 0; i < count; ++i) {
    // Each table entry points at a string's byte count.
    const uint32_t entry = U32(bytes, strg + 12 + i * 4);
    // The entry points at the byte count and the name reference at the text, 4 bytes further on.
    if (entry + 4 == nameRef) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(Recipe, BadRecipesAreNamed) {
  struct Case {
    const char* recipe;
    const char* message;
  } cases[] = {
      {"{", "not valid JSON"},
      {"{}", "\"chunks\""},
      {R"({"chunks": [{"tag": "TOOLONG"}]})", "four letters"},
      {R"({"chunks": [{"tag": "GEN8", "width": "wide"}]})", "\"width\""},
      {R"({"chunks": [{"tag": "DAFL", "hex": "0g"}]})", "hexadecimal"},
      {R"({"chunks": [{"tag": "DAFL", "hex": "012"}]})", "even"},
      {R"({"chunks": [{"tag": "OBJT"}]})", "OBJT needs a list \"objects\""},
      {R"({"chunks": [{"tag": "OBJT", "objects": [3]}]})", "object 0 must be an object or null"},
      {R"({"chunks": [{"tag": "OBJT", "objects": [{"solid": 1}]}]})", "\"solid\" must be true or false"},
      {R"({"chunks": [{"tag": "OBJT", "objects": [{"density": "x"}]}]})", "\"density\" must be a number"},
      {R"({"chunks": [{"tag": "OBJT", "objects": [{"points": [[1]]}]}]})", "object 0: each point must be a list"},
      {R"({"chunks": [{"tag": "OBJT", "objects": [null, {"events": {"jump": 1}}]}]})",
       "object 1: \"jump\" is no event type"},
      {R"({"chunks": [{"tag": "OBJT", "objects": [{"events": {"step": "x"}}]}]})",
       "object 0 step must be a code index, a list or an object"},
      {R"({"chunks": [{"tag": "OBJT", "objects": [{"events": {"alarm": {"a": 1}}}]}]})", "\"a\" is no subtype"},
      {R"({"chunks": [{"tag": "OBJT", "objects": [{"events": {"step": [1.5]}}]}]})",
       "a code index must be a whole number"},
      {R"({"chunks": [{"tag": "ROOM", "rooms": 5}]})", "\"rooms\""},
      {R"({"chunks": [{"tag": "ROOM", "rooms": [7]}]})", "object or null"},
      {R"({"chunks": [{"tag": "ROOM", "rooms": [{"persistent": 1}]}]})", "\"persistent\""},
      {R"({"chunks": [{"tag": "ROOM", "rooms": [{"layers": [{"kind": "walls"}]}]}]})", "\"kind\""},
      {R"({"chunks": [{"tag": "ROOM", "rooms": [{"instances": [{"xscale": "big"}]}]}]})", "\"xscale\""},
      {R"({"chunks": [{"tag": "TMLN"}]})", "TMLN needs a list \"timelines\""},
      {R"({"chunks": [{"tag": "TMLN", "timelines": [3]}]})", "time line 0 must be an object"},
      {R"({"chunks": [{"tag": "TMLN", "timelines": [{"moments": [4]}]}]})", "a moment must be an object"},
      {R"({"chunks": [{"tag": "TMLN", "timelines": [{"moments": [{"time": 0.5}]}]}]})", "\"time\""},
  };
  for (const Case& c : cases) {
    // Fresh for each recipe, so a message left by an earlier one cannot satisfy the search.
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(mkgame::BuildFromRecipe(c.recipe, bytes, error)) << c.recipe;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.recipe << " gave: " << error;
  }
}

}  // namespace
