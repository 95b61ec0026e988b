/*
 * Lays out and draws text with a current font and two alignments, kept as state that the calls
 * read when they run. Drawing and measuring both begin by splitting the text into lines that end
 * at a 0; measuring then asks the font for sizes, while drawing places each line and hands it to a
 * callback that calls the font. One placer serves upright text, the other turns and scales the
 * line steps as well. Wrapping measures glyphs with the current font, so the font must be set
 * before a text is split, measured or drawn.
 */
#include "draw/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory_manager.h"
#include "core/utf8.h"
#include "core/section_marks.h"
#include "draw/draw_startup.h"
#include "draw/font.h"
#include "gfx/primitives.h"
#include "world/game_commands.h"

namespace {

// Kept as an id, not a pointer: CurrentFont looks the font up again at each use.
int32_t g_textFont = -1;
int32_t g_textHAlign = kTextHAlignLeft;
int32_t g_textVAlign = kTextVAlignTop;

constexpr uint32_t kTextMarkerColour = 0xFFFF00;
// Pi as a float, so that the angle is converted in single precision.
constexpr float kTextPiSingle = 3.1415927410125732f;

int32_t KnownAlign(int32_t align) { return align >= 0 && align <= 2 ? align : 0; }

CFontTW* CurrentFont() { return Font_ForText(g_textFont); }

// The distance from one line's top to the next.
int32_t LineStep(CFontTW* font, int32_t separation) { return separation >= 0 ? separation : font->GetLineHeight(); }

// The marker of the timing bars around a drawing call.
struct TextMarker {
  // Tied to the object's lifetime, so the bar is closed on whichever path leaves the drawing call.
  TextMarker() { TimingBar_Begin(kTextMarkerColour, "Text"); }
  ~TextMarker() { TimingBar_End(); }
  // A copy would end the same bar a second time.
  TextMarker(const TextMarker&) = delete;
  TextMarker& operator=(const TextMarker&) = delete;
};

// Horizontal placement of a line of unscaled width w in pixels.
int64_t HorizontalShift(int32_t w) {
  // Whole pixels: a width of 25 shifts by 12, where DrawTurned would shift by 12.5 at scale 1.
  if (g_textHAlign == kTextHAlignCentre) return w / 2;
  if (g_textHAlign == kTextHAlignRight) return w;
  return 0;
}

// Places the lines as the plain and coloured forms do and draws each.
template <typename DrawOne>
void DrawPlaced(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, DrawOne draw) {
  if (!text) return;
  CFontTW* font = CurrentFont();
  TextLines lines;
  Text_Split(text, wrapWidth, &lines);
  const int64_t step = LineStep(font, separation);
  const int64_t count = static_cast<int64_t>(lines.Count());
  // The block counts as one step per line, the last included: 3 lines with a step of 15 move up 45
  // / 2 = 22 whole pixels. The product is 64-bit, so a large separation cannot overflow it.
  if (g_textVAlign == kTextVAlignMiddle) y -= static_cast<float>(count * step / 2);
  if (g_textVAlign == kTextVAlignBottom) y -= static_cast<float>(count * step);
  for (size_t k = 0; k < lines.Count(); ++k) {
    const float lineY = y + static_cast<float>(static_cast<int64_t>(k) * step);
    // An empty line draws nothing but still takes its step, because lineY follows k.
    if (lines.Empty(k)) continue;
    // A line drawn from its left needs no measuring.
    const int32_t width = g_textHAlign == kTextHAlignLeft ? 0 : font->GetLineWidth(lines.Line(k));
    const float lineX = x - static_cast<float>(HorizontalShift(width));
    draw(font, lineX, lineY, lines.Line(k));
  }
}

// Places the lines as the transformed forms do and draws each.
template <typename DrawOne>
void DrawTurned(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale, float yscale,
                float angle, DrawOne draw) {
  if (!text) return;
  CFontTW* font = CurrentFont();
  TextLines lines;
  Text_Split(text, wrapWidth, &lines);
  const float a = angle * kTextPiSingle / 180.0f;
  const float s = std::sin(a), c = std::cos(a);
  const float h = static_cast<float>(LineStep(font, separation));
  // The step points down the turned text. At 0 degrees it is (0, yscale * h); at 90 degrees, with
  // yscale 1 and h 20, it is about (20, 0), so the lines follow one another to the right.
  const float stepX = s * yscale * h, stepY = c * yscale * h;
  const float count = static_cast<float>(lines.Count());
  if (g_textVAlign == kTextVAlignMiddle) {
    x -= count * stepX / 2.0f;
    y -= count * stepY / 2.0f;
  } else if (g_textVAlign == kTextVAlignBottom) {
    x -= count * stepX;
    y -= count * stepY;
  }
  for (size_t k = 0; k < lines.Count(); ++k) {
    if (lines.Empty(k)) continue;
    const float lineX = x + static_cast<float>(k) * stepX, lineY = y + static_cast<float>(k) * stepY;
    const float w = static_cast<float>(font->GetLineWidth(lines.Line(k)));
    float d = 0.0f;
    if (g_textHAlign == kTextHAlignCentre) d = -(w * xscale * 0.5f);
    if (g_textHAlign == kTextHAlignRight) d = -(w * xscale);
    draw(font, lineX + d * c, lineY - d * s, lines.Line(k));
  }
}

}  // namespace

void Text_SetFont(int32_t font) {
  if (Font_Exists(font)) {
    g_textFont = font;
    return;
  }
  Font_CreateDefault();
  g_textFont = -1;
}

void Text_SetHAlign(int32_t align) { g_textHAlign = KnownAlign(align); }
void Text_SetVAlign(int32_t align) { g_textVAlign = KnownAlign(align); }
int32_t Text_GetFont() { return g_textFont; }
int32_t Text_GetHAlign() { return g_textHAlign; }
int32_t Text_GetVAlign() { return g_textVAlign; }

// Also makes the drawing colour opaque black. Unlike Text_SetFont it does not create the built-in
// font.
void Text_Reset() {
  g_textFont = -1;
  g_textHAlign = kTextHAlignLeft;
  g_textVAlign = kTextVAlignTop;
  Graphics_Colour = 0xFF000000u;
  Graphics_AlphaByte = 255;
}

void Text_Shutdown() {
  Font_DestroyDefault();
  Text_Reset();
}

void Text_Split(const char* text, int32_t wrapWidth, TextLines* lines) {
  if (!text) return;
  lines->Clear();
  // The caller's text is not changed: '#' marks become line breaks in a copy.
  char* copy = QZ_STRDUP(text);
  const int32_t characters = String_HashToNewline(copy);
  std::vector<uint32_t>& buf = lines->buffer_;
  buf.reserve(static_cast<size_t>(characters) + 1);
  const char* cursor = copy;
  for (int32_t i = 0; i < characters; ++i) buf.push_back(UTF8_DecodeChar(&cursor));
  MemoryManager_Free(copy);
  size_t n = buf.size();
  // This 0 sits at index n, so buf[i] can be read once i has reached the end, and n does not count
  // it.
  buf.push_back(0);
  if (wrapWidth < 0) wrapWidth = kTextNoWrap;
  auto cut = [&](size_t s, size_t i) {
    // The end mark overwrites the break character, so unwrapped lines stay in place in buf.
    buf[i] = 0;
    lines->starts_.push_back(s);
  };
  size_t s = 0;
  if (wrapWidth == kTextNoWrap) {
    uint32_t ended = n > 0 ? buf[0] : 0;
    while (s < n) {
      size_t i = s;
      while (i < n && buf[i] != '\r' && buf[i] != '\n') ++i;
      // A break of two different characters counts once: in "a\r\nb" the '\r' ends "a", and the
      // '\n' found at the start of the next line is skipped. In "a\n\nb" the second '\n' is no
      // pair and gives an empty line. A break at the very end adds no line.
      const bool pair = (ended == '\r' && buf[i] == '\n') || (ended == '\n' && buf[i] == '\r');
      if (i == s && pair) {
        s = i + 1;
        continue;
      }
      // Must be read before cut, which overwrites it with 0.
      ended = buf[i];
      cut(s, i);
      s = i + 1;
    }
    return;
  }
  // The wrapped lines are copied out one by one, so that breaking inside a
  // word costs no insertion into the text.
  std::vector<uint32_t> out;
  out.reserve(n + n / 4 + 1);
  auto emit = [&](size_t from, size_t to) {
    // The start is an offset into out, taken before the line's characters are added.
    lines->starts_.push_back(out.size());
    out.insert(out.end(), buf.begin() + static_cast<std::ptrdiff_t>(from),
               buf.begin() + static_cast<std::ptrdiff_t>(to));
    out.push_back(0);
  };
  CFontTW* font = CurrentFont();
  const int64_t w = wrapWidth;
  while (s < n) {
    size_t first = s;
    while (first < n && buf[first] == ' ') ++first;
    size_t i = first;
    int64_t width = 0;
    while (i < n) {
      if (width >= w || buf[i] == '\r') break;
      width += font->GetGlyphShift(buf[i]);
      ++i;
    }
    // The loop stops after the glyph that crosses the limit, so that one is given back. With
    // glyphs of 10, a width of 50 keeps five and a width of 45 keeps four.
    if (width > w) --i;
    if (i < n && buf[i] == '\r') {
      // Two '\r' in a row give an empty line here, and spaces before the break are kept.
      emit(s, i);
      s = i + 1;
      continue;
    }
    // Nothing fits (the width is 0, or the line's first glyph alone is wider):
    // the rest of the text gives no lines. Spaces before that glyph change
    // nothing, as they are not measured.
    if (i == first && i < n) break;
    size_t next = i + 1;
    if (i < n && buf[i] != ' ') {
      // The cut fell inside a word, so it moves back to the last space. For "hello world" at width
      // 80 with glyphs of 10, i stops at 8, j finds the space at 5, "hello" is emitted and the
      // next line starts at 6. Without such a space, "abcdefgh" at width 50 gives "abcde" and
      // "fgh".
      size_t j = i - 1;
      while (j > s && buf[j] != ' ') --j;
      if (j > s) {
        i = j;
        next = i + 1;
      } else {
        // One word fills the whole line: it is broken where it fits and the
        // rest of it starts the next line.
        next = i;
      }
    }
    while (i > s && buf[i - 1] == ' ') --i;
    if (i == s) {
      // Only spaces were left: none of them can start a line.
      if (first == n) break;
      s = i + 1;
      continue;
    }
    emit(s, i);
    s = next;
  }
  // The starts are offsets into out, so the buffers have to change places before Line can be used.
  // The early breaks above come through here too.
  buf.swap(out);
}

// The separation has no effect on the width, so it is left unnamed.
int32_t Text_GetWidth(const char* text, int32_t, int32_t wrapWidth) {
  TextLines lines;
  Text_Split(text, wrapWidth, &lines);
  CFontTW* font = CurrentFont();
  int32_t widest = 0;
  for (size_t k = 0; k < lines.Count(); ++k) widest = std::max(widest, font->GetLineWidth(lines.Line(k)));
  return widest;
}

int32_t Text_GetHeight(const char* text, int32_t separation, int32_t wrapWidth) {
  TextLines lines;
  Text_Split(text, wrapWidth, &lines);
  if (lines.Count() == 0) return 0;
  CFontTW* font = CurrentFont();
  // Only the further lines use the separation: a line height of 20 and a separation of 30 give 20
  // + 2 * 30 = 80 for three lines.
  const int64_t height =
      font->GetLineHeight() + (static_cast<int64_t>(lines.Count()) - 1) * LineStep(font, separation);
  return static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth) {
  const TextMarker marker;
  // Read once, so that all lines of the text share one colour and alpha.
  const uint32_t colour = Graphics_GetColour();
  const float alpha = Graphics_GetAlpha();
  DrawPlaced(x, y, text, separation, wrapWidth, [&](CFontTW* font, float lx, float ly, const uint32_t* line) {
    font->DrawLine(lx, ly, line, colour, alpha);
  });
}

// The drawing colour and alpha are not consulted, and no timing bar is opened here.
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  DrawPlaced(x, y, text, separation, wrapWidth, [&](CFontTW* font, float lx, float ly, const uint32_t* line) {
    font->DrawLineColour(lx, ly, line, c1, c2, c3, c4, alpha);
  });
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                          float yscale, float angle) {
  const TextMarker marker;
  const uint32_t colour = Graphics_GetColour();
  const float alpha = Graphics_GetAlpha();
  DrawTurned(x, y, text, separation, wrapWidth, xscale, yscale, angle,
             [&](CFontTW* font, float lx, float ly, const uint32_t* line) {
               font->DrawLineTransformed(lx, ly, line, xscale, yscale, angle, colour, alpha);
             });
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha) {
  DrawTurned(x, y, text, separation, wrapWidth, xscale, yscale, angle,
             [&](CFontTW* font, float lx, float ly, const uint32_t* line) {
               font->DrawLineTransformedColour(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, alpha);
             });
}

void Graphics_DrawSetFont(int32_t font) { Text_SetFont(font); }
void Graphics_DrawSetHAlign(int32_t align) { Text_SetHAlign(align); }
