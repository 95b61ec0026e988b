// Bytecode games on the runner that measure and draw text with the built-in
// and TrueType fonts, work on the room's tiles, and read the uvs of a
// background's and a font's texture: each prints its answers from the room's
// creation code (or draws and saves the screen), and the test reads them back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "mkgame/code_writer.h"
#include "mkgame/game_writer.h"
#include "mkgame/object_writer.h"
#include "mkgame/room_writer.h"
#include "mkgame/texture_writer.h"
#include "support/bytecode_text.h"
#include "support/golden_image.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;  // NOLINT: the snippets read as a little language

const std::string kRunner = QZ_RUNNER_PATH;
// The one path outside the run folder. The font test opens it to see whether it exists, then has
// it copied next to the game.
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The result of one run. `values` maps a case's position in the PrintCases list, counted from 0,
// to the text printed for it. `output` is the game's output followed by its debug output, so a
// search for a message covers both.
struct Played {
  RunResult run;
  std::string output;
  std::map<size_t, std::string> values;
};

// Plays the container headless in a fresh folder (holding the files copied
// in) and collects its printed values.
Played Play(const std::vector<uint8_t>& container, const std::vector<std::string>& copies = {},
            const std::vector<std::string>& extraArgs = {"-headless"}) {
  RunFolder folder;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // stand in a function that returns one.
  EXPECT_TRUE(mkgame::WriteFile(folder / "game.win", container));
  for (const std::string& file : copies) {
    // The copy keeps its base name, so the game can name the file without a folder.
    EXPECT_EQ(std::system(("cp '" + file + "' '" + folder.work() + "/'").c_str()), 0) << file;
  }
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "o.txt", "-debugoutput", "d.txt"};
  // A caller that passes its own list replaces the default, so it has to repeat -headless if it
  // still wants it.
  options.args.insert(options.args.end(), extraArgs.begin(), extraArgs.end());
  Played p;
  p.run = folder.Run(kRunner, options);
  p.output = ReadFileText(folder / "o.txt");
  // The cases are parsed before the debug text is appended, so no debug line can be taken for a
  // printed value.
  p.values = PrintedCases(p.output);
  p.output += ReadFileText(folder / "d.txt");
  return p;
}

// Builds a game whose program is one room creation code. The closing exit.i is added here, so the
// snippet passed in must run through to its end and leave out its own exit.
std::vector<uint8_t> OneRoom(const std::string& code) {
  OneRoomGame game;
  game.code = {{"gml_RoomCC_rm_main_0", code + "exit.i\n"}};
  return game.Build();
}

// Each key in the expected map is the position of a call in the list, so a call inserted in the
// middle shifts all the keys after it.
TEST(TextGame, MeasuresOfTheBuiltInFont) {
  const Played p = Play(OneRoom(PrintCases({
      CallWith("string_height_ext", {Text("a#b#c"), Number(20), Number(-1)}),
      CallWith("string_height_ext", {Text("hello"), Number(-1), Number(0)}),
      // "hello " is 44 wide: the wrap at 45 leaves "hello" and "world".
      CallWith("string_height_ext", {Text("hello world"), Number(-1), Number(45)}),
      CallWith("string_width_ext", {Text("hello world"), Number(-1), Number(45)}),
      CallWith("string_width", {Text("hello")}),
      CallWith("string_height", {Text("A\\#B")}),
      // Nothing fits where a line's first glyph is wider than the wrap
      // width: no lines from there on, also after leading spaces.
      CallWith("string_height_ext", {Text("hello world"), Number(-1), Number(0)}),
      CallWith("string_height_ext", {Text(" A"), Number(-1), Number(0)}),
      CallWith("string_height_ext", {Text(" AB"), Number(-1), Number(1)}),
      CallWith("string_width_ext", {Text("hello world"), Number(-1), Number(0)}),
  })));
  EXPECT_EQ(p.run.exitCode, 0) << p.output;
  // One line is 15 high, as case 5 shows, where the escaped # does not break the line. With a
  // separation of 20, three lines come to 2 x 20 + 15 = 55 in case 0. With -1, the two wrapped
  // lines of case 2 come to 2 x 15 = 30. Case 3 is the width of the widest wrapped line: "hello"
  // alone is 37, so the 43 comes from "world".
  EXPECT_EQ(p.values, (std::map<size_t, std::string>{{0, "55"},
                                                     {1, "0"},
                                                     {2, "30"},
                                                     {3, "43"},
                                                     {4, "37"},
                                                     {5, "15"},
                                                     {6, "0"},
                                                     {7, "0"},
                                                     {8, "0"},
                                                     {9, "0"}}))
      << p.output;
}

// Only the message is checked, not the exit code. It counts arguments from 1, so the sole argument
// is "argument 1".
TEST(TextGame, StringWidthOfANumberIsAnArgumentError) {
  const Played p = Play(OneRoom(Discard(CallWith("string_width", {Number(5)}))));
  EXPECT_NE(p.output.find("string_width argument 1 incorrect type (0) expecting a String"), std::string::npos)
      << p.output;
}

TEST(TextGame, TrueTypeFontsFromTheProgramFolder) {
  // The stream is never read; opening it only tells whether the font is installed, and the test is
  // skipped if not.
  std::ifstream font(kDejaVu, std::ios::binary);
  if (!font) GTEST_SKIP() << "no " << kDejaVu << " (scripts/deps installs fonts-dejavu-core)";
  // The asked range, -5 to 1000, goes past both ends on purpose: font_get_first and font_get_last
  // below report 0 and 255.
  const std::string add = CallWith("font_add", {Text("DejaVuSans.ttf"), Number(16), Number(0), Number(0), Number(-5),
                                                Number(1000)});
  // The missing font is added first and its result dropped. The real font therefore gets index 1,
  // which is kept in the global f, and draw_set_font must come before the cases that measure "A".
  const Played p = Play(OneRoom(Discard(CallWith("font_add", {Text("missing.ttf"), Number(12), Number(0), Number(0),
                                                              Number(32), Number(127)})) +
                                WriteGlobal("f", add) + Discard(CallWith("draw_set_font", {ReadGlobal("f")})) +
                                PrintCases({ReadGlobal("f"), CallWith("font_get_first", {ReadGlobal("f")}),
                                       CallWith("font_get_last", {ReadGlobal("f")}),
                                       CallWith("string_width", {Text("A")}), CallWith("string_height", {Text("A")}),
                                       CallWith("font_get_size", {ReadGlobal("f")}),
                                       CallWith("font_get_fontname", {ReadGlobal("f")}),
                                       CallWith("font_exists", {ReadGlobal("f")})})),
                          {kDejaVu});
  EXPECT_EQ(p.run.exitCode, 0) << p.output;
  EXPECT_NE(p.output.find("FreeType :: unable to find font file missing.ttf"), std::string::npos) << p.output;
  // ASSERT, since at() below would throw on a case that was not printed.
  ASSERT_EQ(p.values.size(), 8u) << p.output;
  EXPECT_EQ(p.values.at(0), "1");  // the missing file's font took slot 0
  EXPECT_EQ(p.values.at(1), "0");
  EXPECT_EQ(p.values.at(2), "255");
  // The exact size depends on the installed font and its rasteriser, so the measures need only be
  // above zero.
  EXPECT_GT(std::stod(p.values.at(3)), 0.0);
  EXPECT_GT(std::stod(p.values.at(4)), 0.0);
  EXPECT_EQ(p.values.at(5), "16");
  EXPECT_EQ(p.values.at(6), "DejaVuSans.ttf");
  EXPECT_EQ(p.values.at(7), "1");
}

// The draw event draws 2.5 (a number) and "2.50" (a text) with the built-in
// font; the draw-GUI event saves the screen.
TEST(TextGame, ANumberIsDrawnAsItsTextForm) {
  // The first two texts share x and lie 20 rows apart, at y 2 and y 22, which is what lets the
  // test compare them pixel by pixel.
  const std::string draw = Discard(CallWith("draw_clear", {Number(0)})) +
                           Discard(CallWith("draw_set_colour", {Number(0xFFFFFF)})) +
                           Discard(CallWith("draw_text", {Number(2), Number(2), Number(2.5)})) +
                           Discard(CallWith("draw_text", {Number(2), Number(22), Text("2.50")})) +
                           Discard(CallWith("draw_text", {Number(2), Number(42), Text("Hi, Fennel! ~#0123456789")})) +
                           "exit.i\n";
  // The screen is saved before game_end, which lets the run finish without input.
  const std::string gui = Discard(CallWith("screen_save", {Text("shot.png")})) + Discard(CallWith("game_end", {})) +
                          "exit.i\n";
  mkgame::GameWriter game;
  mkgame::HeaderFields header;
  // The display name is also the folder under the data home where the test looks for shot.png, so
  // the two must change together.
  header.gameName = header.displayName = "Text Number";
  header.windowWidth = 200;
  header.windowHeight = 80;
  header.roomOrder = {0};
  mkgame::WriteHeader(game, header);
  mkgame::ObjectFields painter;
  painter.name = "obj_painter";
  // Event type 8 is Draw. Each pair is a subtype and an index into the code list below: subtype 0
  // runs entry 0, the drawing, and subtype 64 runs entry 1, the GUI event. Reordering that list
  // would swap them.
  painter.events[8] = {{0, 0}, {64, 1}};
  mkgame::WriteObjects(game, {painter});
  mkgame::WriteCode(game, {{"gml_Object_obj_painter_Draw_0", draw}, {"gml_Object_obj_painter_Draw_64", gui}},
                    header.version);
  mkgame::RoomFields room;
  room.name = "rm_text";
  room.width = 200;
  room.height = 80;
  mkgame::RoomInstanceFields instance;
  room.instances = {instance};
  mkgame::WriteRooms(game, {room});
  // Play keeps its folder to itself. This test holds its own, because it reads the screenshot from
  // the folder's data home after the run.
  RunFolder folder;
  ASSERT_TRUE(mkgame::WriteFile(folder / "game.win", game.Build()));
  const RunResult r = folder.Run(kRunner, {.args = {"-game", "game.win", "-headless"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Image shot;
  ASSERT_TRUE(ReadPng(folder.dataHome() + "/Text Number/shot.png", &shot)) << r.out;
  int lit = 0;
  // A line is 15 high and starts at y 2, so it ends within the first 18 rows. Row y + 20 is the
  // same row of the second text, for example (5, 4) against (5, 24), and the third text at y 42
  // stays out of reach.
  for (int y = 0; y < 18; ++y) {
    for (int x = 0; x < 80; ++x) {
      EXPECT_EQ(shot.Rgb(x, y), shot.Rgb(x, y + 20)) << x << "," << y;
      lit += shot.Rgb(x, y) == 0xFFFFFF;
    }
  }
  // Two blank areas would also be equal, so some white pixels must be found.
  EXPECT_GT(lit, 20);
  // The golden image covers the whole shot, including the third text, which the loop does not
  // reach.
  EXPECT_TRUE(MatchesGolden(shot, "text_builtin_font", 0));
}

}  // namespace

namespace {

// A 16 x 16 background, and a room with two tiles at depth 100 whose
// creation code is the program.
std::vector<uint8_t> TileRoom(const std::string& code) {
  mkgame::GameWriter game;
  mkgame::HeaderFields header;
  header.roomOrder = {0};
  mkgame::WriteHeader(game, header);
  mkgame::TexturePacker packer;
  mkgame::BackgroundFields bg;
  bg.name = "bg_tiles";
  bg.image.width = bg.image.height = 16;
  // Four bytes a pixel, all 255: opaque white.
  bg.image.rgba.assign(16 * 16 * 4, 255);
  mkgame::WriteBackgrounds(game, packer, {bg});
  mkgame::WriteCode(game, {{"gml_RoomCC_rm_tiles_0", code + "exit.i\n"}}, header.version);
  mkgame::RoomFields room;
  room.name = "rm_tiles";
  // Index into the code list written above, whose only entry is the program.
  room.creationCode = 0;
  mkgame::RoomTileFields a, b;
  a.depth = b.depth = 100;
  a.id = 10000001;
  b.id = 10000002;
  b.x = 32;
  room.tiles = {a, b};
  mkgame::WriteRooms(game, {room});
  // The packer gets its image from WriteBackgrounds, so the page entries and pages can be written
  // only after that call.
  packer.WritePageEntries(game, 64);
  packer.WritePages(game, false);
  return game.Build();
}

TEST(TileGame, AddedTilesLayersAndMissingThings) {
  // Builds the setup code, run before any case is printed. It leaves the tile ids and the id array
  // in globals, because the ids of added tiles are known only at run time.
  const std::string add = [] {
    std::string code;
    // Fixes the background to 0 and the part to its full 16 x 16, so that only place and depth
    // vary.
    const auto tile = [](double x, double y, double depth) {
      return CallWith("tile_add", {Number(0), Number(0), Number(0), Number(16), Number(16), Number(x), Number(y),
                                   Number(depth)});
    };
    code += WriteGlobal("t", tile(10, 10, 100));
    code += WriteGlobal("big", tile(0, 0, 200));
    code += Discard(CallWith("tile_set_scale", {ReadGlobal("big"), Number(6.25), Number(6.25)}));  // 100 x 100
    // At depth 200 this tile spans 10 to 26 with its centre at (18, 18), inside the big one, whose
    // centre is (50, 50). The point (12, 12) lies in both and is nearer the small centre; (60, 60)
    // lies in the big one only.
    code += WriteGlobal("small", tile(10, 10, 200));
    // No tile has depth 555. Cases 2 and 3 show that the answer is still an array, with the single
    // element 0.
    code += WriteGlobal("ids", CallWith("tile_get_ids_at_depth", {Number(555)}));
    return code;
  }();
  const Played p = Play(TileRoom(
      add + PrintCases({CallWith("tile_get_alpha", {ReadGlobal("t")}), CallWith("tile_get_blend", {ReadGlobal("t")}),
                   CallWith("array_length_1d", {ReadGlobal("ids")}), ReadGlobalElement("ids", 0),
                   CallWith("tile_layer_find", {Number(200), Number(12), Number(12)}), ReadGlobal("small"),
                   CallWith("tile_layer_find", {Number(200), Number(60), Number(60)}), ReadGlobal("big"),
                   CallWith("tile_get_x", {Number(99999)}),
                   CallWith("tile_add", {Number(7), Number(0), Number(0), Number(16), Number(16), Number(0),
                                         Number(0), Number(0)}),
                   CallWith("tile_get_count", {}), CallWith("tile_get_id", {Number(1)}),
                   CallWith("tile_get_depth", {Number(10000002)})})));
  EXPECT_EQ(p.run.exitCode, 0) << p.output;
  ASSERT_EQ(p.values.size(), 13u) << p.output;
  EXPECT_EQ(p.values.at(0), "1");
  // 0xFFFFFF, the blend of a tile that was never tinted.
  EXPECT_EQ(p.values.at(1), "16777215");
  EXPECT_EQ(p.values.at(2), "1");
  EXPECT_EQ(p.values.at(3), "0");
  EXPECT_EQ(p.values.at(4), p.values.at(5));  // the nearer centre
  EXPECT_EQ(p.values.at(6), p.values.at(7));
  // Without this, the two lookups could both pass by returning the same tile.
  EXPECT_NE(p.values.at(5), p.values.at(7));
  // An unknown tile id reads as 0 and leaves a message, and the run goes on.
  EXPECT_EQ(p.values.at(8), "0");
  EXPECT_EQ(p.values.at(9), "-1");
  // The room's two tiles plus t, big and small. The tile_add of case 9 names background 7, which
  // does not exist, so it returns -1 and adds nothing.
  EXPECT_EQ(p.values.at(10), "5");
  EXPECT_EQ(p.values.at(11), "10000002");
  EXPECT_EQ(p.values.at(12), "100");
  EXPECT_NE(p.output.find("Tile does not exist."), std::string::npos) << p.output;
  EXPECT_NE(p.output.find("Background does not exist."), std::string::npos) << p.output;
}

// A background whose page entry lies at (64, 32), 16 x 8, on a page of
// 256 x 128, written chunk by chunk.
std::vector<uint8_t> UvRoom(const std::string& code) {
  mkgame::GameWriter game;
  mkgame::HeaderFields header;
  header.roomOrder = {0};
  mkgame::WriteHeader(game, header);
  mkgame::ChunkWriter& pages = game.Chunk("TPAG");
  const int pagesChunk = pages.Here().chunk;
  pages.U32(1);
  // The count and this pointer take four bytes each, so the first entry starts at offset 8. The
  // same sum gives the 8 in the other two chunks.
  pages.Ref(mkgame::Label{pagesChunk, 8});
  // The first four values are the place and size on the page, from which the uvs are worked out.
  // The rest put the full 16 x 8 at offset 0, and the final 0 is the index of the texture page.
  for (const int v : {64, 32, 16, 8, 0, 0, 16, 8, 16, 8, 0}) pages.U16(static_cast<uint16_t>(v));
  mkgame::ChunkWriter& backgrounds = game.Chunk("BGND");
  const int bgChunk = backgrounds.Here().chunk;
  backgrounds.U32(1);
  backgrounds.Ref(mkgame::Label{bgChunk, 8});
  backgrounds.StringRef("bg_part");
  backgrounds.U32(0);
  backgrounds.U32(0);
  backgrounds.U32(1);
  // Points at the page entry written above, which ties the background to its place on the page.
  backgrounds.Ref(mkgame::Label{pagesChunk, 8});
  mkgame::ChunkWriter& textures = game.Chunk("TXTR");
  const int texturesChunk = textures.Here().chunk;
  textures.U32(1);
  textures.Ref(mkgame::Label{texturesChunk, 8});
  textures.U32(0);
  // The texture entry at 8 is two four-byte fields long, so the pixel data follows at 16.
  textures.Ref(mkgame::Label{texturesChunk, 16});
  textures.Bytes("RAW ", 4);
  textures.U32(256);
  textures.U32(128);
  textures.U32(0);
  // Four bytes for each pixel of the 256 x 128 page. The content does not matter, as the test
  // reads only coordinates.
  textures.Zeros(256 * 128 * 4);
  mkgame::WriteCode(game, {{"gml_RoomCC_rm_uvs_0", code + "exit.i\n"}}, header.version);
  mkgame::RoomFields room;
  room.name = "rm_uvs";
  room.creationCode = 0;
  mkgame::WriteRooms(game, {room});
  return game.Build();
}

// uv[i] x 10000, printed whole.
std::string Scaled(int i) { return ReadGlobalElement("uv", i) + Real("10000") + "mul.v.v\n"; }

// The expected uvs are the entry's edges divided by the page size: 64 / 256 and 32 / 128 are both
// 0.25, while 80 / 256 and 40 / 128 are both 0.3125. Scaled turns these into 2500 and 3125, and
// the last case checks that the array has four elements. Font 99 does not exist; asking for its
// uvs logs a message and the run still ends with 0.
TEST(UvGame, BackgroundAndFontUvsWithTheOneArgumentTheyRead) {
  const Played p = Play(UvRoom(WriteGlobal("uv", CallWith("background_get_uvs", {Number(0)})) +
                               Discard(CallWith("font_get_uvs", {Number(99)})) +
                               PrintCases({Scaled(0), Scaled(1), Scaled(2), Scaled(3),
                                      CallWith("array_length_1d", {ReadGlobal("uv")})})));
  EXPECT_EQ(p.run.exitCode, 0) << p.output;
  EXPECT_EQ(p.values, (std::map<size_t, std::string>{
                          {0, "2500"}, {1, "2500"}, {2, "3125"}, {3, "3125"}, {4, "4"}}))
      << p.output;
  EXPECT_NE(p.output.find("trying to get texture from non-existing font"), std::string::npos) << p.output;
}

}  // namespace

}  // namespace QZ_UNITY_ID
