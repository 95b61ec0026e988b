// Bytecode games that add sprites and backgrounds from image files, copy and
// save them, and run particles and effects, played by the real runner: the
// counts and messages come back on the consoles, the drawing as the pixels of
// a saved screen.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "support/golden_image.h"
#include "support/image_files.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

// Each test writes a recipe of assembler text into its own run folder, has the program at kMkgame
// turn it into game.win, then starts the program at kRunner on that file. The tests judge only the
// logs, images and exit codes left behind.
const std::string kRunner = QZ_RUNNER_PATH;
const std::string kMkgame = QZ_MKGAME_PATH;

// Assembler snippets: values, calls with their arguments (pushed last first)
// and global variables.
std::string N(double v) {
  // Seventeen significant digits carry a double through text unchanged, and the longest such
  // number fits easily in 64 characters.
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return std::string("push.d ") + text + "\nconv.d.v\n";
}
// Nothing is escaped here, so the text must hold no double quote or line break, or the assembler
// line would end early.
std::string S(const std::string& s) { return "push.s \"" + s + "\"\nconv.s.v\n"; }
std::string G(const std::string& name) { return "push.v $" + name + "$ scope=global\n"; }
// The returned code leaves the call's result on the stack just as N, S and G leave their value, so
// one Call can serve as an argument of another, as in sprite_get_width around sprite_add.
std::string Call(const std::string& name, const std::vector<std::string>& args) {
  std::string code;
  for (auto a = args.rbegin(); a != args.rend(); ++a) code += *a;
  return code + "call.i " + name + " argc=" + std::to_string(args.size()) + "\n";
}
// Drops the result that Call leaves behind, so that statements do not pile up values on the stack.
std::string Do(const std::string& name, const std::vector<std::string>& args) { return Call(name, args) + "popz.v\n"; }
std::string Set(const std::string& name, const std::string& value) {
  return value + "pop.v.v $" + name + "$ scope=global\n";
}
// show_debug_message(prefix + string(value)).
std::string Show(const std::string& prefix, const std::string& value) {
  // The prefix goes on the stack before the value, which makes it the left operand of the add: "s3
  // number=" and 3 print as "s3 number=3".
  return S(prefix) + value + "call.i string argc=1\nadd.v.v\ncall.i show_debug_message argc=1\npopz.v\n";
}

// Makes a quoted JSON string of a whole program. Only line breaks, quotes and backslashes are
// escaped, so the programs must not contain other control characters such as tabs.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

// A final line break adds no empty line, but blank lines in the middle are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Compares whole lines, so an expected "s5 now=4" is not satisfied by a line such as "s5 now=40".
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// A 96 x 32 strip: columns 0-31 red, 32-63 green, 64-95 blue.
std::vector<uint8_t> StripPng(int width, int height, int parts) {
  // Pixels are stored row by row as opaque ARGB. The band width is the whole-number quotient width
  // / parts, so parts must lie between 1 and width; for 64 and 4 a band has 16 columns, and column
  // 63 falls in band 3, yellow.
  std::vector<uint32_t> px(static_cast<size_t>(width) * height);
  const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) px[static_cast<size_t>(y) * width + x] = colours[(x / (width / parts)) % 4];
  }
  return ImageFile_PngArgb(width, height, px);
}

// The file names written here are the ones that CountsProgram and PixelsCreate pass to the game,
// so a renamed file must be changed there as well.
void WriteImages(const RunFolder& run) {
  ImageFile_Write(run / "strip.png", StripPng(96, 32, 3));
  ImageFile_Write(run / "four.png", StripPng(64, 16, 4));
  // Magenta at the bottom-left and on the diagonal, white elsewhere.
  std::vector<uint32_t> magenta(16, 0xFFFFFFFF);
  // Index is row * 4 + column: 0, 5, 10 and 15 are the diagonal, and 12 is row 3, column 0, the
  // bottom-left corner.
  for (int i : {0, 5, 10, 15, 12}) magenta[static_cast<size_t>(i)] = 0xFFFF00FF;
  ImageFile_Write(run / "magenta.png", ImageFile_PngArgb(4, 4, magenta));
  GifSpec gif;
  gif.screenWidth = gif.width = 4;
  gif.screenHeight = gif.height = 2;
  gif.globalMap.assign(8 * 3, 0);
  for (int i = 0; i < 8; ++i) gif.globalMap[static_cast<size_t>(i) * 3 + 1] = 255;  // every index green
  // Two rows of four. Index 5 is as green in the colour map as the others, so a cell that comes
  // out black on the screen can only be due to the transparent index.
  gif.indices = {5, 1, 5, 2, 3, 5, 4, 0};
  gif.transparentIndex = 5;
  ImageFile_Write(run / "marked.gif", ImageFile_Gif(gif));
  ImageFile_Write(run / "grey.jpg", ImageFile_Jpeg(8, 8, 1, std::vector<uint8_t>(64, 0x80)));
  ImageFile_Write(run / "rgb.png", ImageFile_Png(2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>{
                                                      10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30}));
  // The palette is red, then green, and the last list gives their alphas. Pixel 0 is therefore
  // invisible red and pixel 1 solid green.
  ImageFile_Write(run / "trns.png",
                  ImageFile_Png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {255, 0, 0, 0, 255, 0}, {0x00, 0xFF}));
  // Three columns, two rows, three channels and two bytes a sample make the 36 bytes.
  ImageFile_Write(run / "deep.png", ImageFile_Png(3, 2, PNG_COLOR_TYPE_RGB, 16, std::vector<uint8_t>(36, 0x7F)));
  WriteFileBytes(run / "junk.png", "this is only text, no image at all");
  // The width must stay above the runner's largest texture size, since the counts test requires
  // the message about exceeding it.
  ImageFile_Write(run / "wide.png", ImageFile_Png(8200, 1, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(8200, 9)));
}

// Returns the tool's result unchecked; the tests assert its exit code before they start the
// runner, and print its error text if it failed.
RunResult Make(const RunFolder& run, const std::string& recipe) {
  WriteFileBytes(run / "recipe.json", recipe);
  return run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
}

// -------------------------------------------------------------------------
// Counts and messages (the room's creation code, no display).

std::string CountsProgram() {
  // The statements share the game's globals and build on each other: s3, s5, t and ps are set once
  // and used further down, so moving or adding a block can change the numbers that the test
  // expects.
  std::string c;
  c += Set("s3", Call("sprite_add", {S("strip.png"), N(3), N(0), N(0), N(0), N(0)}));
  c += Show("s3 number=", Call("sprite_get_number", {G("s3")}));
  c += Show("s3 width=", Call("sprite_get_width", {G("s3")}));
  // 96 columns do not divide evenly by 5: each frame gets 19, and the one left over belongs to no
  // frame.
  c += Set("s5", Call("sprite_add", {S("strip.png"), N(5), N(0), N(0), N(0), N(0)}));
  c += Show("s5 number=", Call("sprite_get_number", {G("s5")}));
  c += Show("s5 width=", Call("sprite_get_width", {G("s5")}));
  c += Show("deep width=", Call("sprite_get_width", {Call("sprite_add", {S("deep.png"), N(1), N(0), N(0), N(0), N(0)})}));
  c += Show("missing=", Call("sprite_add", {S("nothing.png"), N(1), N(0), N(0), N(0), N(0)}));
  c += Show("junk=", Call("sprite_add", {S("junk.png"), N(1), N(0), N(0), N(0), N(0)}));
  // Eight arguments instead of the seven of the next call. The test expects -1 here, while the
  // seven-argument call answers 1 and leaves s5 with four frames.
  c += Show("replace8=",
            Call("sprite_replace", {G("s3"), S("strip.png"), N(1), N(0), N(0), N(0), N(0), N(0)}));
  c += Show("replace7=", Call("sprite_replace", {G("s5"), S("four.png"), N(4), N(0), N(0), N(0), N(0)}));
  c += Show("s5 now=", Call("sprite_get_number", {G("s5")}));
  // Unlike sprite_add, which gives -1 for this same file, background_add is expected to give a
  // background that exists.
  c += Set("b", Call("background_add", {S("junk.png"), N(0), N(0)}));
  c += Show("background exists=", Call("background_exists", {G("b")}));
  c += Show("background width=", Call("background_get_width", {Call("background_add", {S("rgb.png"), N(0), N(0)})}));
  c += Show("wide width=", Call("background_get_width", {Call("background_add", {S("wide.png"), N(0), N(0)})}));
  // A sprite, a text and a missing index.
  c += G("s3") + "push.i 0\npop.v.v $list$ array scope=global\n";
  // An array store takes the value first and the index after it. This entry must draw the
  // complaint about a wrong type, and the next one the complaint that sprite 999 is not found.
  c += S("text") + "push.i 1\npop.v.v $list$ array scope=global\n";
  c += N(999) + "push.i 2\npop.v.v $list$ array scope=global\n";
  c += Show("prefetch=", Call("sprite_prefetch_multi", {G("list")}));
  // Particles: the first effect makes types 0..34.
  c += Do("effect_create_above", {N(0), N(10), N(10), N(0), N(0xFFFFFF)});
  // The effect before this line has already taken ids 0 to 34, so the first type the game makes
  // itself is 35. Creating a type any earlier would shift that number.
  c += Set("t", Call("part_type_create", {}));
  c += Show("first own type=", G("t"));
  c += Set("ps", Call("part_system_create", {}));
  // With automatic updates off, particles age only through the part_system_update calls below,
  // which ties each printed count to a known number of steps.
  c += Do("part_system_automatic_update", {G("ps"), N(0)});
  c += Do("part_type_life", {G("t"), N(0), N(0)});
  c += Do("part_particles_create", {G("ps"), N(0), N(0), G("t"), N(5)});
  c += Show("before=", Call("part_particles_count", {G("ps")}));
  c += Do("part_system_update", {G("ps")});
  c += Show("after one update=", Call("part_particles_count", {G("ps")}));
  // Lives 10..12 (ties to even): all alive after 9 updates, some after 10,
  // none after 11.
  c += Do("part_type_life", {G("t"), N(10.5), N(11.5)});
  // The five earlier particles are gone by now, so the count starts at exactly 300. So large a
  // number makes it practically certain that some, but not all, are left after 10 updates.
  c += Do("part_particles_create", {G("ps"), N(0), N(0), G("t"), N(300)});
  for (int i = 1; i <= 11; ++i) {
    c += Do("part_system_update", {G("ps")});
    if (i >= 9) c += Show("after " + std::to_string(i) + "=", Call("part_particles_count", {G("ps")}));
  }
  // Emitter ids are reused lowest first.
  c += Do("part_emitter_create", {G("ps")});
  // The two emitters get ids 0 and 1. Once 0 is destroyed, the next one created must be 0 again
  // and not 2.
  c += Do("part_emitter_create", {G("ps")});
  c += Do("part_emitter_destroy", {G("ps"), N(0)});
  c += Show("emitter=", Call("part_emitter_create", {G("ps")}));
  // A type that steps itself; two that spawn each other.
  c += Do("part_type_life", {G("t"), N(50), N(50)});
  c += Do("part_type_step", {G("t"), N(1), G("t")});
  c += Do("part_particles_create", {G("ps"), N(0), N(0), G("t"), N(1)});
  c += Do("part_system_update", {G("ps")});
  // Empties the system so that the next part starts from a single particle.
  c += Do("part_particles_clear", {G("ps")});
  c += Set("u", Call("part_type_create", {}));
  c += Do("part_type_life", {G("u"), N(50), N(50)});
  // Each t adds two u in a step and each u adds two t, which neither type's own-type check can
  // stop. The test expects the limit of 10000 particles a step to be reported, and of the final
  // count only that it gets printed.
  c += Do("part_type_step", {G("t"), N(2), G("u")});
  c += Do("part_type_step", {G("u"), N(2), G("t")});
  c += Do("part_particles_create", {G("ps"), N(0), N(0), G("t"), N(1)});
  for (int i = 0; i < 3; ++i) c += Do("part_system_update", {G("ps")});
  c += Show("ping-pong ended with ", Call("part_particles_count", {G("ps")}));
  return c + "exit.i\n";
}

std::string CountsRecipe() {
  // The room's creation_code 0 is the position of the program in the CODE entries. Json supplies
  // the surrounding quotes itself, which is why the raw text stops right before it.
  return R"({"chunks": [
      {"tag": "GEN8", "name": "Image Counts", "width": 64, "height": 64, "version": 15, "room_order": [0]},
      {"tag": "ROOM", "rooms": [{"name": "rm", "width": 320, "height": 240, "speed": 30, "creation_code": 0}]},
      {"tag": "CODE", "entries": [{"name": "gml_RoomCC_rm_Create", "asm": )" + Json(CountsProgram()) + R"(}]}]})";
}

TEST(ImageParticlesGame, SpritesBackgroundsAndParticlesCountAsTheGameExpects) {
  RunFolder run;
  WriteImages(run);
  const RunResult made = Make(run, CountsRecipe());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  RunOptions options;
  options.args = {"-game", "game.win", "-headless", "-output", "out.txt", "-debugoutput", "debug.txt"};
  options.timeout = std::chrono::milliseconds(120000);
  const RunResult r = run.Run(kRunner, options);
  // Checked before the exit code, and with both logs attached, so that a game that hangs shows how
  // far it got.
  ASSERT_FALSE(r.timedOut) << ReadFileText(run / "out.txt") << ReadFileText(run / "debug.txt");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> out = Lines(ReadFileText(run / "out.txt"));
  const std::string debug = ReadFileText(run / "debug.txt") + r.out;
  for (const char* line : {"s3 number=3", "s3 width=32", "s5 number=5", "s5 width=19", "deep width=3", "missing=-1",
                           "junk=-1", "replace8=-1", "replace7=1", "s5 now=4", "background exists=1",
                           "background width=2", "prefetch=0", "first own type=35", "before=5", "after one update=0",
                           "after 9=300", "after 11=0", "emitter=0"}) {
    EXPECT_TRUE(Has(out, line)) << line << "\n" << ReadFileText(run / "out.txt");
  }
  // Some of the 300 lived 10 steps, some 11.
  for (const std::string& l : out) {
    // A search limited to position 0 tests for a prefix. "after 10=" is 9 characters long, so the
    // number starts at index 9.
    if (l.rfind("after 10=", 0) == 0) {
      const int n = std::stoi(l.substr(9));
      EXPECT_GT(n, 0);
      EXPECT_LT(n, 300);
    }
  }
  EXPECT_NE(debug.find("Not a PNG"), std::string::npos) << debug;
  EXPECT_NE(debug.find("ReadPNG :: a PNG error occured"), std::string::npos);
  EXPECT_NE(debug.find("Failed to decode background data in"), std::string::npos);
  EXPECT_NE(debug.find("junk.png"), std::string::npos);
  EXPECT_NE((debug + ReadFileText(run / "out.txt")).find("Error: a particle cannot spawn another of the same type"),
            std::string::npos);
  EXPECT_NE(debug.find("one step may add at most 10000 particles"), std::string::npos);
  EXPECT_NE(debug.find("sprite_prefetch_multi: array entry 1 has wrong type"), std::string::npos);
  EXPECT_NE(debug.find("sprite_prefetch_multi: Sprite id 999 not found"), std::string::npos);
  // Wider than the largest texture: a placeholder of that size.
  const size_t tooWide = debug.find("Error creating background: image width or height exceeds maximum texture size of ");
  // Must be fatal: the next line computes positions from this one, which would be meaningless
  // without a match.
  ASSERT_NE(tooWide, std::string::npos) << debug;
  // 81 is the length of the message searched for above, so both must change together. What follows
  // up to the line break is the limit itself; a limit of 8192 would require the line "wide
  // width=8192".
  const std::string maximum = debug.substr(tooWide + 81, debug.find('\n', tooWide) - tooWide - 81);
  EXPECT_TRUE(Has(out, "wide width=" + maximum)) << maximum;
  bool pingPongEnded = false;
  for (const std::string& l : out) pingPongEnded |= l.rfind("ping-pong ended with ", 0) == 0;
  EXPECT_TRUE(pingPongEnded);
}

// -------------------------------------------------------------------------
// Pixels.

std::string Ext(const std::string& sprite, double x, double y, double scale) {
  // Draws frame 0 unrotated, untinted and opaque. At scale 4 each source pixel becomes a 4 x 4
  // block, so the test can sample 2 pixels into a block, away from its edges.
  return Do("draw_sprite_ext", {G(sprite), N(0), N(x), N(y), N(scale), N(scale), N(0), N(0xFFFFFF), N(1)});
}

std::string PixelsCreate() {
  std::string c;
  c += Set("s3", Call("sprite_add", {S("strip.png"), N(3), N(0), N(0), N(0), N(0)}));
  // The only sprite here added with the third argument set; the test expects the cells that match
  // the bottom-left colour to vanish.
  c += Set("mag", Call("sprite_add", {S("magenta.png"), N(1), N(1), N(0), N(0), N(0)}));
  c += Set("gif", Call("sprite_add", {S("marked.gif"), N(1), N(0), N(0), N(0), N(0)}));
  c += Set("jpg", Call("sprite_add", {S("grey.jpg"), N(1), N(0), N(0), N(0), N(0)}));
  c += Set("rgb", Call("sprite_add", {S("rgb.png"), N(1), N(0), N(0), N(0), N(0)}));
  c += Set("trns", Call("sprite_add", {S("trns.png"), N(1), N(0), N(0), N(0), N(0)}));
  // Sprite 0 is spr_data from the recipe, the one sprite that does not come from an image file.
  c += Set("dup", Call("sprite_duplicate", {N(0)}));
  c += Do("sprite_save", {G("dup"), N(0), S("dup.png")});
  c += Set("four", Call("sprite_add", {S("four.png"), N(4), N(0), N(0), N(0), N(0)}));
  c += Do("sprite_save_strip", {G("four"), S("strip_out.png")});
  // An additive green square, drawn by hand.
  c += Set("ps", Call("part_system_create", {}));
  // Leaves the drawing to the part_system_drawit call in PixelsDraw, which fixes its place in the
  // drawing order. With updates off as well, the particle stays as created however many steps
  // pass.
  c += Do("part_system_automatic_draw", {G("ps"), N(0)});
  c += Do("part_system_automatic_update", {G("ps"), N(0)});
  c += Set("sq", Call("part_type_create", {}));
  c += Do("part_type_shape", {G("sq"), N(2)});
  c += Do("part_type_size", {G("sq"), N(0.25), N(0.25), N(0), N(0)});
  c += Do("part_type_blend", {G("sq"), N(1)});
  c += Do("part_type_colour1", {G("sq"), N(0x00FF00)});
  c += Do("part_particles_create", {G("ps"), N(40), N(80), G("sq"), N(1)});
  return c + "exit.i\n";
}

std::string PixelsDraw() {
  std::string c;
  // The top row is laid out without overlaps: columns 0-31, 40-55, 60-75, 80-87, 92-99 and
  // 104-111. The pixel checks depend on these positions.
  c += Do("draw_sprite", {G("s3"), N(1), N(0), N(0)});
  c += Ext("mag", 40, 0, 4);
  c += Ext("gif", 60, 0, 4);
  c += Ext("jpg", 80, 0, 1);
  c += Ext("rgb", 92, 0, 4);
  c += Ext("trns", 104, 0, 4);
  c += Do("draw_sprite", {N(0), N(0), N(0), N(40)});
  c += Do("draw_sprite", {G("dup"), N(0), N(10), N(40)});
  c += Do("part_system_drawit", {G("ps")});
  // Game colours hold red in the lowest byte, so 0x0000FF is red and is read back from the screen
  // as 0xFF0000.
  c += Do("draw_set_colour", {N(0x0000FF)});
  // Covers only the middle of the green square, leaving column 34 visible. If additive blending
  // were still on, red over green would give yellow instead of the pure red expected.
  c += Do("draw_rectangle", {N(36), N(76), N(44), N(84), N(0)});
  // The instance's own rectangle over the effect below it.
  c += Do("draw_set_colour", {N(0xFF0000)});
  c += Do("draw_rectangle", {N(95), N(65), N(105), N(75), N(0)});
  return c + "exit.i\n";
}

std::string PixelsRecipe() {
  // Runs in each step, so there are effects on the screen whenever the shot is taken. They are
  // centred on (100, 70), the middle of the second rectangle.
  const std::string step = Do("effect_create_below", {N(6), N(100), N(70), N(2), N(0xFFFFFF)}) + "exit.i\n";
  const std::string gui = Do("screen_save", {S("shot.png")}) + "exit.i\n";
  // The event numbers are positions in the CODE entries: create 0, draw 1, step 2 and draw 64 at
  // 3, so the entries must keep their order. The room's colour is black, which is why see-through
  // pixels read as 0.
  return R"({"chunks": [
      {"tag": "GEN8", "name": "Image Pixels", "width": 128, "height": 96, "version": 15, "room_order": [0]},
      {"tag": "SPRT", "sprites": [{"name": "spr_data", "frames": [{"width": 8, "height": 8, "fill": "FF0000FF",
          "rects": [{"x": 4, "y": 0, "w": 4, "h": 8, "colour": "0000FFFF"}], "trim": false}]}]},
      {"tag": "OBJT", "objects": [{"name": "painter", "events": {"create": 0, "step": 2, "draw": {"0": 1, "64": 3}}}]},
      {"tag": "ROOM", "rooms": [{"name": "canvas", "width": 128, "height": 96, "speed": 30, "colour": 0,
                                 "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]},
      {"tag": "CODE", "entries": [
        {"name": "gml_Object_painter_Create_0", "asm": )" + Json(PixelsCreate()) + R"(},
        {"name": "gml_Object_painter_Draw_0", "asm": )" + Json(PixelsDraw()) + R"(},
        {"name": "gml_Object_painter_Step_0", "asm": )" + Json(step) + R"(},
        {"name": "gml_Object_painter_Draw_64", "asm": )" + Json(gui) + R"(}]},
      {"tag": "TPAG", "page_size": 64},
      {"tag": "TXTR"}]})";
}

TEST(ImageParticlesGame, AddedImagesParticlesAndEffectsDrawTheirPixels) {
  RunFolder run;
  WriteImages(run);
  const RunResult made = Make(run, PixelsRecipe());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // The folder carries the game's name from the GEN8 chunk, so the two must stay equal.
  const std::string save = run.dataHome() + "/Image Pixels/";
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
  // The game has no ending of its own. It is stopped once the shot contains "IEND", the name of
  // the chunk that closes a PNG, so the file is not read half written.
  options.terminateWhenFile = save + "shot.png";
  options.terminateText = "IEND";
  const RunResult r = run.Run(kRunner, options);
  ASSERT_FALSE(r.timedOut);
  Image image;
  ASSERT_TRUE(ReadPng(save + "shot.png", &image)) << r.out << r.err << ReadFileText(run / "debug.txt");
  // Frame 1 of the 3-frame strip is its source columns 32-63: green.
  EXPECT_EQ(image.Rgb(5, 5), 0x00FF00u);
  EXPECT_EQ(image.Rgb(30, 30), 0x00FF00u);
  EXPECT_EQ(image.Rgb(33, 5), 0x000000u);  // only 32 columns wide
  // Magenta cells (the diagonal and the bottom-left) are see-through.
  EXPECT_EQ(image.Rgb(42, 2), 0x000000u);
  EXPECT_EQ(image.Rgb(46, 6), 0x000000u);
  EXPECT_EQ(image.Rgb(42, 14), 0x000000u);
  // Column 46 lies in cell (46 - 40) / 4 = 1 of row 0, a white cell next to the diagonal.
  EXPECT_EQ(image.Rgb(46, 2), 0xFFFFFFu);
  // The GIF's index 5 is transparent, every other index green.
  const int gifIndices[8] = {5, 1, 5, 2, 3, 5, 4, 0};
  for (int i = 0; i < 8; ++i) {
    // For i = 5 the sample is x = 60 + 4 + 2 = 66, y = 4 + 2 = 6: the second cell of the second
    // row, index 5, hence black.
    EXPECT_EQ(image.Rgb(60 + (i % 4) * 4 + 2, (i / 4) * 4 + 2), gifIndices[i] == 5 ? 0u : 0x00FF00u) << i;
  }
  EXPECT_EQ(image.Rgb(84, 4), 0x808080u);
  // The bytes 10, 20, 30 written to rgb.png are 0A, 14, 1E in hex.
  EXPECT_EQ(image.Rgb(94, 2), 0x0A141Eu);
  EXPECT_EQ(image.Rgb(106, 2), 0x000000u);  // palette index 0, tRNS alpha 0
  EXPECT_EQ(image.Rgb(110, 2), 0x00FF00u);
  // The duplicate of the game-data sprite draws the same.
  EXPECT_EQ(image.Rgb(1, 41), 0xFF0000u);
  EXPECT_EQ(image.Rgb(6, 41), 0x0000FFu);
  EXPECT_EQ(image.Rgb(11, 41), 0xFF0000u);
  EXPECT_EQ(image.Rgb(16, 41), 0x0000FFu);
  // The additive square shows around the rectangle drawn after it, which
  // blends normally.
  EXPECT_EQ(image.Rgb(40, 80), 0xFF0000u);
  // Adding green to black leaves red and blue at zero. How strong the green is stays open; the
  // next check only wants some of it.
  EXPECT_EQ(image.Rgb(34, 80) & 0xFF00FF, 0u);
  EXPECT_GT(image.Rgb(34, 80) & 0x00FF00, 0u);
  // The effect below the instance: its rectangle is untouched, the star shows
  // around it.
  EXPECT_EQ(image.Rgb(100, 70), 0x0000FFu);
  bool starShows = false;
  // The scanned area holds none of the sprites that PixelsDraw places, and the second rectangle is
  // left out with its edges, so a lit pixel comes from the effect.
  for (int y = 45; y < 96; ++y) {
    for (int x = 75; x < 128; ++x) {
      const bool inRect = x >= 95 && x <= 105 && y >= 65 && y <= 75;
      if (!inRect && image.Rgb(x, y) != 0) starShows = true;
    }
  }
  EXPECT_TRUE(starShows);
  // The duplicate owns bitmaps it can save; the strip of four 16 x 16 frames
  // is 64 x 16.
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(ImageFile_ReadPng(save + "dup.png", &w, &h, &px));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(px[0], 0xFFFF0000u);
  // The last pixel of the first row, in the blue right half. These values include the alpha byte,
  // unlike those of Rgb above.
  EXPECT_EQ(px[7], 0xFF0000FFu);
  ASSERT_TRUE(ImageFile_ReadPng(save + "strip_out.png", &w, &h, &px));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 16);
  EXPECT_EQ(px[0], 0xFFFF0000u);
  // The end of the first row belongs to the fourth frame, yellow, so the frames were saved from
  // left to right in order.
  EXPECT_EQ(px[63], 0xFFFFFF00u);
}

}  // namespace

}  // namespace QZ_UNITY_ID
