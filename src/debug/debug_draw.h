// Drawing for the debug overlay: the built-in bitmap font (built-in image 15
// and its glyph table) and untextured rectangles, in back-buffer pixels
// through the vertex batch. Text colours are in the run-time's 0xAABBGGRR
// form; rectangle colours are device colours (0xAARRGGBB).
#pragma once

#include <cstdint>

// Height of a line of debug text in pixels.
constexpr int kDebugTextHeight = 13;
// Tab stops of debug text.
constexpr int kDebugTabWidth = 64;
// Formatted debug text is cut at this many bytes (the terminator included).
constexpr int kDebugTextBufferSize = 2048;

// Saves the states and transforms the overlay changes, then sets an
// orthographic projection of the back buffer (origin top-left, y down) over
// the whole back buffer, no culling, depth test, lighting or fog, and alpha
// blending. EndDraw restores what BeginDraw saved.
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();

// Draws at most maximum characters of the text (a negative maximum: all) and
// returns the width drawn. A tab moves the pen to the next multiple of 64;
// characters outside 32..136 are skipped.
int Debug_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text, int maximum);
int Debug_DrawTextF(float x, float y, uint32_t colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
// Four shadow copies one pixel off diagonally, then the text; the width + 2.
int Debug_DrawTextShadowed(float x, float y, uint32_t shadowColour, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Centred on a line of the width.
int Debug_DrawTextCentred(float y, int width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Width of at most maximum characters (negative: all); characters outside
// 32..136 count 0.
int Debug_TextWidth(const char* text, int maximum);
void Debug_DrawRect(float x, float y, float width, float height, uint32_t colour);

// The font's texture, made on first use once a device exists; null before.
struct TextureM;
TextureM* DebugFont_Texture();
// Frees the font's texture (shutdown, or before the device goes).
void DebugFont_Free();
