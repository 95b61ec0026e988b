// Games that draw text and save the screen: a font of solid blocks laid out
// with alignments, '#' breaks and wrapping; and a TrueType font whose glyph
// cache holds fewer cells than the characters drawn in one frame.
#include <string>
#include <vector>

#include "core/value.h"
#include "core/console.h"
#include "draw/font.h"
#include "draw/truetype_font.h"
#include "support/native_game.h"
#include "world/event.h"
#include "vm/vm.h"
#include "world/game_commands.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Game;

namespace {

using Arg = native_game::Argument;

double Call(CInstance* self, const char* name, std::initializer_list<Arg> args) {
  return native_game::CallMixed(self, name, args);
}

const std::vector<std::string> kFunctions = {
    "draw_set_font", "draw_set_halign", "draw_set_colour", "draw_text",   "draw_text_ext", "screen_save",
    "font_add",      "string_width",    "draw_clear",      "font_delete", "draw_text_transformed",
    "font_add_sprite_ext", "draw_text_colour",
};

int g_frame = 0;

mkgame::FontGlyphFields Block(uint16_t c, int w, int shift) {
  mkgame::FontGlyphFields g;
  g.character = c;
  g.image.width = w;
  g.image.height = 10;
  g.image.rgba.assign(static_cast<size_t>(w) * 10 * 4, 255);
  g.shift = shift;
  return g;
}

void SaveOnSecondFrame(CInstance* self, CInstance*) {
  if (++g_frame < 2) return;
  Call(self, "screen_save", {"shot.png"});
  Game_End();
}

// Red: "A" (7 wide) centred on x 32. Green: "A#B" in two lines. Blue: "A\#B"
// in one. Yellow: "AAAA" wrapped at 16, broken inside the word.
void DrawBlocks(CInstance* self, CInstance*) {
  Call(self, "draw_set_font", {0});
  Call(self, "draw_set_halign", {1});
  Call(self, "draw_set_colour", {0x0000FF});
  Call(self, "draw_text", {32, 0, "A"});
  Call(self, "draw_set_halign", {0});
  Call(self, "draw_set_colour", {0x00FF00});
  Call(self, "draw_text", {0, 12, "A#B"});
  Call(self, "draw_set_colour", {0xFF0000});
  Call(self, "draw_text", {16, 12, "A\\#B"});
  Call(self, "draw_set_colour", {0x00FFFF});
  Call(self, "draw_text_ext", {36, 12, "AAAA", -1, 16});
}

// The TrueType font: one line of more different characters than its cache
// has cells, drawn by one font in one call (its cells are reused within the
// frame), and the same characters in parts that each fit the cache of a font
// of their own (the same file and size), placed where the one call put them.
const std::string kLine = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
std::vector<int> g_fonts;
size_t g_part = 0;

int AddFont(CInstance* self) { return static_cast<int>(Call(self, "font_add", {"DejaVuSans.ttf", 48, 0, 0, 32, 127})); }

void TrueTypeCreate(CInstance* self, CInstance*) {
  g_fonts = {AddFont(self)};
  const CFontTW* font = Font_Get(g_fonts[0]);
  const int cells = font && font->cache ? font->cache->CellCount() : 0;
  OutputConsole->Output("cells %d characters %d\n", cells, static_cast<int>(kLine.size()));
  if (cells <= 0) return;
  g_part = static_cast<size_t>(cells);
  for (size_t at = 0; at < kLine.size(); at += g_part) g_fonts.push_back(AddFont(self));
}

void TrueTypeDraw(CInstance* self, CInstance*) {
  if (g_fonts.size() < 2) return;
  Call(self, "draw_set_colour", {0xFFFFFF});
  Call(self, "draw_set_font", {g_fonts[0]});
  Call(self, "draw_text_transformed", {0, 0, kLine.c_str(), 0.25, 0.25, 0});
  for (size_t k = 1; k < g_fonts.size(); ++k) {
    const std::string before = kLine.substr(0, (k - 1) * g_part), part = kLine.substr((k - 1) * g_part, g_part);
    const double x = Call(self, "string_width", {before.c_str()}) * 0.25;
    Call(self, "draw_set_font", {g_fonts[k]});
    Call(self, "draw_text_transformed", {x, 40, part.c_str(), 0.25, 0.25, 0});
  }
}

}  // namespace

NATIVE_GAME(text_blocks) {
  Game g;
  g.name = "Text Blocks";
  g.windowWidth = 64;
  g.windowHeight = 48;
  g.functions = kFunctions;
  mkgame::FontFields blocks;
  blocks.name = "fnt_blocks";
  blocks.glyphs = {Block('A', 7, 7), Block('B', 5, 6), Block('#', 3, 4)};
  g.fonts = {blocks};
  g.objects = {{.name = "obj_writer",
                .events = {{EVENT_DRAW, DRAW_NORMAL, DrawBlocks}, {EVENT_DRAW, DRAW_GUI, SaveOnSecondFrame}}}};
  g.rooms = {{.name = "room_text", .speed = 60, .width = 64, .height = 48, .instances = {{.object = 0}},
              .colour = 0x000000}};
  return g;
}

// Sprite fonts: frames of an 8 x 10 sprite whose opaque columns are red
// 2..5, green 0..7 and blue 1..2, as the glyphs of "ABC".
int g_proportional = -1, g_fixed = -1;

mkgame::ImageRGBA Columns(int from, int to, uint32_t rgb) {
  mkgame::ImageRGBA image;
  image.width = 8;
  image.height = 10;
  image.rgba.assign(8 * 10 * 4, 0);
  for (int y = 0; y < 10; ++y) {
    for (int x = from; x <= to; ++x) {
      uint8_t* p = &image.rgba[(static_cast<size_t>(y) * 8 + x) * 4];
      p[0] = static_cast<uint8_t>(rgb >> 16);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb);
      p[3] = 255;
    }
  }
  return image;
}

void SpriteFontsCreate(CInstance* self, CInstance*) {
  g_proportional = static_cast<int>(Call(self, "font_add_sprite_ext", {0, "ABC", 1, 1}));
  g_fixed = static_cast<int>(Call(self, "font_add_sprite_ext", {0, "ABC", 0, 0}));
}

// Row 0: "AB C" proportional at (4, 4); row 1: "AB" fixed at (4, 20); row 2:
// "A" scaled by 2 at (4, 36) and "A" turned by 90 degrees at (40, 50); row 3:
// "AB" in white corner colours at (4, 60).
void SpriteFontsDraw(CInstance* self, CInstance*) {
  Call(self, "draw_set_colour", {0xFFFFFF});
  Call(self, "draw_set_font", {g_proportional});
  Call(self, "draw_text", {4, 4, "AB C"});
  Call(self, "draw_text_transformed", {4, 36, "A", 2, 2, 0});
  Call(self, "draw_text_transformed", {40, 50, "A", 1, 1, 90});
  Call(self, "draw_text_colour", {4, 60, "AB", 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1});
  Call(self, "draw_set_font", {g_fixed});
  Call(self, "draw_text", {4, 20, "AB"});
}

NATIVE_GAME(text_sprite_font) {
  Game g;
  g.name = "Sprite Font";
  g.windowWidth = 64;
  g.windowHeight = 80;
  g.functions = kFunctions;
  mkgame::SpriteFields glyphs;
  glyphs.name = "spr_glyphs";
  glyphs.frames = {Columns(2, 5, 0xFF0000), Columns(0, 7, 0x00FF00), Columns(1, 2, 0x0000FF)};
  g.sprites = {glyphs};
  g.objects = {{.name = "obj_writer",
                .events = {{EVENT_CREATE, 0, SpriteFontsCreate},
                           {EVENT_DRAW, DRAW_NORMAL, SpriteFontsDraw},
                           {EVENT_DRAW, DRAW_GUI, SaveOnSecondFrame}}}};
  g.rooms = {{.name = "room_text", .speed = 60, .width = 64, .height = 80, .instances = {{.object = 0}},
              .colour = 0x000000}};
  return g;
}

NATIVE_GAME(text_truetype_cache) {
  Game g;
  g.name = "TrueType Cache";
  g.windowWidth = 640;
  g.windowHeight = 64;
  g.functions = kFunctions;
  g.objects = {{.name = "obj_writer",
                .events = {{EVENT_CREATE, 0, TrueTypeCreate},
                           {EVENT_DRAW, DRAW_NORMAL, TrueTypeDraw},
                           {EVENT_DRAW, DRAW_GUI, SaveOnSecondFrame}}}};
  g.rooms = {{.name = "room_text", .speed = 60, .width = 640, .height = 64, .instances = {{.object = 0}},
              .colour = 0x000000}};
  return g;
}

}  // namespace QZ_UNITY_ID
