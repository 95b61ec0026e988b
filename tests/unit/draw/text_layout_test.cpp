// Text layout with the built-in font: lines cut at '#' marks and line
// breaks, wrapping at a width (breaks between words, inside a word that does
// not fit, spaces kept and dropped), and the text's width and height.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/function_table.h"
#include "draw/draw_startup.h"
#include "draw/font.h"
#include "draw/text.h"
#include "support/error_capture.h"
#include "support/function_call.h"

namespace {

std::vector<std::string> Lines(const std::string& text, int wrap = -1) {
  TextLines lines;
  Text_Split(text.c_str(), wrap, &lines);
  std::vector<std::string> out;
  for (size_t k = 0; k < lines.Count(); ++k) {
    std::string line;
    for (const uint32_t* c = lines.Line(k); *c; ++c) line += static_cast<char>(*c);
    out.push_back(line);
  }
  return out;
}

using L = std::vector<std::string>;

class TextLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    Text_Reset();
    Font_Init();
  }
  void TearDown() override {
    Text_Shutdown();
    Font_Shutdown();
  }
  static int Width(const char* s) {
    int w = 0;
    for (; *s; ++s) w += Font_CreateDefault()->GetGlyphShift(static_cast<unsigned char>(*s));
    return w;
  }
};

TEST_F(TextLayout, HashMarksAndLineBreaksCutLines) {
  struct Case {
    std::string text;
    L lines;
  };
  const Case cases[] = {
      {"A#B", {"A", "B"}},
      {"A\\#B", {"A#B"}},
      {"A\r\nB", {"A", "B"}},
      {"A\n\nB", {"A", "", "B"}},
      {"A\r\n\nB", {"A", "B"}},
      {"A\n\r\rB", {"A", "B"}},
      {"A#", {"A"}},
      {"#A", {"", "A"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

TEST_F(TextLayout, WrappingBreaksBetweenWordsAndInsideWordsThatDoNotFit) {
  const int hello = Width("hello"), helloSpace = Width("hello "), abc = Width("abc");
  ASSERT_LT(helloSpace, Width("hello w"));
  ASSERT_LT(Width("i"), Width("M"));
  struct Case {
    std::string text;
    int wrap;
    L lines;
  };
  const Case cases[] = {
      // Fits "hello " but not "hello w": the space at the break belongs to neither line.
      {"hello world", helloSpace + 1, {"hello", "world"}},
      {"hello world", 100000, {"hello world"}},
      {"abcdefgh", abc, {"abc", "def", "gh"}},
      // Leading spaces stay but are not measured; trailing ones go.
      {"  ab   ", Width("ab"), {"  ab"}},
      // Line feeds are characters when wrapping; carriage returns cut.
      {"A\nB", 100000, {"A\nB"}},
      {"A#B", 100000, {"A", "B"}},
      // Where a line's first glyph is wider than the width nothing fits: that
      // line and the rest of the text give no lines, also after leading
      // spaces (which are not measured), and at every width the split ends.
      {"hello", 0, {}},
      {"hello world", 0, {}},
      {"hello", hello / 10, {}},
      {" A", 0, {}},
      {"  A", 0, {}},
      {" A", 1, {}},
      {"   AB C", 1, {}},
      {"A#B", 0, {}},
      {"i#M#i", Width("i"), {"i"}},
      {"i i M i", Width("i"), {"i", "i"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.wrap), c.lines) << c.text << " / " << c.wrap;
}

TEST_F(TextLayout, WidthIsTheWidestLineAndHeightCountsLineSteps) {
  EXPECT_EQ(Text_GetWidth("ab#abc#a", -1, -1), Width("abc"));
  EXPECT_EQ(Text_GetWidth("", -1, -1), 0);
  EXPECT_EQ(Text_GetWidth(nullptr, -1, -1), 0);
  EXPECT_EQ(Text_GetHeight("a#b#c", 20, -1), 15 + 2 * 20);
  EXPECT_EQ(Text_GetHeight("a#b#c", -1, -1), 45);
  EXPECT_EQ(Text_GetHeight("a#b#c", 0, -1), 15);
  EXPECT_EQ(Text_GetHeight("hello", -1, 0), 0);
  EXPECT_EQ(Text_GetHeight(" A", -1, 0), 0);
  EXPECT_EQ(Text_GetHeight("", -1, -1), 0);
  EXPECT_EQ(Text_GetHeight("hello world", -1, Width("hello ") + 1), 30);
}

TEST_F(TextLayout, TheMeasuringFunctionsTakeOnlyStrings) {
  Function_FreeTable();
  InitGraphicFunctions();
  ErrorCapture capture;
  EXPECT_EQ(CallReal("string_width", {"ab"}), Width("ab"));
  EXPECT_EQ(CallReal("string_height_ext", {"a#b#c", 20, -1}), 55);
  EXPECT_EQ(CallReal("string_width_ext", {"hello world", -1, Width("hello ") + 1}), Width("world"));
  EXPECT_EQ(capture.Take().find("expecting a String"), std::string::npos);
  CallFunction("string_width", {5});
  EXPECT_NE(capture.Take().find("string_width argument 1 incorrect type (0) expecting a String"), std::string::npos);
  Function_FreeTable();
}

}  // namespace
