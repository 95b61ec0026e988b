// Text layout and drawing: the current font and the two alignments, the
// splitting of a text into lines at '#' marks, line breaks and a wrap width,
// the width and height of a text, and the four drawing entry points behind
// the draw_text family. Each line is drawn by the font (font.h). The game's
// compiled code sets the font and the horizontal alignment directly through
// Graphics_DrawSetFont and Graphics_DrawSetHAlign.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t kTextHAlignLeft = 0;
constexpr int32_t kTextHAlignCentre = 1;
constexpr int32_t kTextHAlignRight = 2;
constexpr int32_t kTextVAlignTop = 0;
constexpr int32_t kTextVAlignMiddle = 1;
constexpr int32_t kTextVAlignBottom = 2;

// A separation or wrap width below 0 means the font's line height, and no
// wrapping.
constexpr int32_t kTextNoWrap = 10000000;

// The font becomes current when it exists; otherwise -1, the built-in font
// (made now if it does not exist yet).
void Text_SetFont(int32_t font);
// 0, 1 and 2 are kept; any other value is 0.
void Text_SetHAlign(int32_t align);
void Text_SetVAlign(int32_t align);
int32_t Text_GetFont();
int32_t Text_GetHAlign();
int32_t Text_GetVAlign();
// Text_Reset and Text_Shutdown (draw_startup.h) put all three back with the
// drawing colour; Text_Shutdown also destroys the built-in font.

// The lines of one split: the text as characters, each line ending at a 0.
class TextLines {
 public:
  size_t Count() const { return starts_.size(); }
  const uint32_t* Line(size_t k) const { return &buffer_[starts_[k]]; }
  bool Empty(size_t k) const { return buffer_[starts_[k]] == 0; }
  void Clear() {
    buffer_.clear();
    starts_.clear();
  }

 private:
  friend void Text_Split(const char* text, int32_t wrapWidth, TextLines* lines);
  std::vector<uint32_t> buffer_;
  std::vector<size_t> starts_;
};

// Fills lines with the lines of the UTF-8 text ('#' is a line break, "\#" a
// '#'), wrapped at the width with the current font's glyphs (where a line's
// first glyph is wider than the width, that line and the rest of the text
// give no lines); a null text leaves them unchanged.
void Text_Split(const char* text, int32_t wrapWidth, TextLines* lines);
// The widest line, 0 without lines.
int32_t Text_GetWidth(const char* text, int32_t separation, int32_t wrapWidth);
// 0 without lines; else the line height plus a line step per further line.
int32_t Text_GetHeight(const char* text, int32_t separation, int32_t wrapWidth);
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
// Angles are degrees.
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                          float yscale, float angle);
// Colours are script colours of the text's top-left, top-right, bottom-right
// and bottom-left corners; alpha 0..1.
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha);

void Graphics_DrawSetFont(int32_t font);
void Graphics_DrawSetHAlign(int32_t align);
