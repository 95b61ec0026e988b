// Games that draw sprites, backgrounds, tiles, views and surfaces from texture
// pages packed into their data, and save or print what came out.
#include <initializer_list>
#include <vector>

#include "core/value.h"
#include "vm/vm.h"
#include "core/console.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Game;

namespace {

using Arg = native_game::Argument;

// Takes numbers and text mixed in one list, so an event can pass a file name beside coordinates;
// numeric results come back as double and are cast to int where they serve as ids.
double Call(CInstance* self, const char* name, std::initializer_list<Arg> args) {
  return native_game::CallMixed(self, name, args);
}

const std::vector<std::string> kFunctions = {
    "draw_sprite",      "draw_sprite_ext",     "draw_surface",     "draw_primitive_begin_texture",
    "draw_primitive_end", "screen_save",       "surface_create",   "surface_free",
    "surface_set_target", "surface_reset_target", "draw_clear",    "draw_clear_alpha",
    "surface_getpixel", "surface_save",        "surface_copy_part", "surface_resize",
    "surface_get_width", "draw_set_colour",    "draw_rectangle",   "sprite_get_texture",
    "texture_exists",   "texture_get_width",   "draw_self",        "draw_background",
};

constexpr int kWhite = 0xFFFFFF;
// Nothing sets this back to zero, so a second game run in the same process would go on from the
// old count. The surface game advances it in its step event, the others in Draw GUI.
int g_frame = 0;

// Appends four bytes per pixel, alpha 255: 16 x 16 gives 1024 bytes, with no transparent margin
// that could be trimmed.
mkgame::ImageRGBA Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  mkgame::ImageRGBA image;
  image.width = w;
  image.height = h;
  for (int i = 0; i < w * h; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
  return image;
}

// 16 x 16 with transparent margins: red over x 4..7 and green over x 8..11,
// rows 6..13, so that its page entry is trimmed to 8 x 8 at offset (4, 6).
mkgame::ImageRGBA Marker() {
  mkgame::ImageRGBA image;
  image.width = image.height = 16;
  // Zero fill makes the margins transparent and also supplies the blue byte, which the loop never
  // writes.
  image.rgba.assign(16 * 16 * 4, 0);
  for (int y = 6; y < 14; ++y) {
    for (int x = 4; x < 12; ++x) {
      // Rows run from the top, four bytes per pixel: x 4, y 6 starts at byte (6 * 16 + 4) * 4 =
      // 400.
      uint8_t* p = &image.rgba[(y * 16 + x) * 4];
      p[0] = x < 8 ? 255 : 0;
      p[1] = x < 8 ? 0 : 255;
      p[3] = 255;
    }
  }
  return image;
}

// The first call only counts; the second saves the screen and ends the game. As a Draw GUI handler
// it runs after the normal draw events of its frame, so their output is in the picture.
void SaveOnSecondFrame(CInstance* self, CInstance*) {
  if (++g_frame < 2) return;
  Call(self, "screen_save", {"shot.png"});
  Game_End();
}

// A mirrored copy of the marker, and draws of things that do not exist.
void DrawMirrored(CInstance* self, CInstance*) {
  // The scale of -1 flips around the origin column 8: red columns 4..7 land on x 20..23 and green
  // 8..11 on 16..19, at rows 48..55. The two colours tell a flipped copy from a merely shifted
  // one.
  Call(self, "draw_sprite_ext", {0, 0, 20, 50, -1, 1, 0, kWhite, 1});
  // The game has sprite 0 alone, so index 7 names nothing. The picture is saved later in the
  // frame, so it appears only if the game goes on after these draws.
  Call(self, "draw_sprite", {7, 0, 0, 0});
  Call(self, "draw_surface", {99, 0, 0});
}

// Builds the same game for both values of raw, which reaches nothing but rawPages; a difference
// between the two pictures therefore comes from how the pages are stored.
Game TrimmedSprite(bool raw) {
  Game g;
  g.name = "Trimmed Sprite";
  g.windowWidth = 64;
  g.windowHeight = 64;
  g.functions = kFunctions;
  g.rawPages = raw;
  mkgame::SpriteFields marker;
  marker.name = "spr_marker";
  // The origin counts from the untrimmed 16 x 16 image. An instance at x 50 thus shows its first
  // opaque column at 50 - 8 + 4 = 46; leaving out the trim offset would give 42.
  marker.originX = marker.originY = 8;
  marker.frames = {Marker()};
  g.sprites = {marker};
  // The marker object has no Draw event and relies on the default drawing of its sprite. The
  // painter's lower depth puts it in front, so it draws after the marker.
  g.objects = {{.name = "obj_marker", .sprite = 0},
               {.name = "obj_painter",
                .depth = -10,
                .events = {{EVENT_DRAW, DRAW_NORMAL, DrawMirrored}, {EVENT_DRAW, DRAW_GUI, SaveOnSecondFrame}}}};
  g.rooms = {{.name = "room_marker",
              .speed = 60,
              .width = 64,
              .height = 64,
              .instances = {{.x = 50, .y = 50, .object = 0}, {.object = 1}},
              .colour = 0x000000}};
  return g;
}

// Asks the same questions of a real page handle and of a made-up number, then starts a primitive
// with each. The real one goes first, to show that the call itself works in this event.
void ForgeHandle(CInstance* self, CInstance*) {
  const double page = Call(self, "sprite_get_texture", {0, 0});
  OutputConsole->Output("page handle exists %.0f width %.4f\n", Call(self, "texture_exists", {page}),
                        Call(self, "texture_get_width", {page}));
  OutputConsole->Output("forged handle exists %.0f width %.4f\n", Call(self, "texture_exists", {12345}),
                        Call(self, "texture_get_width", {12345}));
  Call(self, "draw_primitive_begin_texture", {4, page});
  Call(self, "draw_primitive_end", {});
  // Printed just before the call under test: if this is the last line of the output, that call did
  // not return.
  OutputConsole->Output("forging\n");
  Call(self, "draw_primitive_begin_texture", {4, 12345});
  OutputConsole->Output("after the forged handle\n");
  Game_End();
}

// Two views, each a quarter of the window: the rest keeps the window colour.
void SaveViews(CInstance* self, CInstance*) {
  if (++g_frame < 2) return;
  Call(self, "screen_save", {"shot.png"});
  // Index 1 is the follower's place in the room's view list.
  OutputConsole->Output("follower view x %.0f\n", native_game::Get(self, "view_xview", 1));
  Game_End();
}

// Surfaces: ids, targets, clears, read-back, copies, resizing and an
// unbalanced stack.
int g_surfaces[3];
int g_gui = 0;

// Runs as a sequence keyed on g_frame. The step event comes before drawing, so surfaces created in
// step 1 are filled by SurfaceDraw in the same frame and can first be read back in step 2.
void SurfaceStep(CInstance* self, CInstance*) {
  ++g_frame;
  if (g_frame == 1) {
    g_surfaces[0] = static_cast<int>(Call(self, "surface_create", {32, 32}));
    g_surfaces[1] = static_cast<int>(Call(self, "surface_create", {32, 32}));
    // Freed before the third surface is created, so the printed ids show whether a freed id is
    // given out again.
    Call(self, "surface_free", {g_surfaces[0]});
    g_surfaces[2] = static_cast<int>(Call(self, "surface_create", {32, 32}));
    OutputConsole->Output("ids %d %d %d\n", g_surfaces[0], g_surfaces[1], g_surfaces[2]);
    Call(self, "surface_resize", {g_surfaces[1], 8193, 10});
  }
  // The application surface exists from the first room drawing on.
  const int app = static_cast<int>(native_game::Get(self, "application_surface"));
  if (g_frame == 2) {
    // The width is read right after the resize and again in step 3, which shows whether the new
    // size holds at once or only from the next frame.
    OutputConsole->Output("resize %.0f\n", Call(self, "surface_resize", {app, 640, 480}));
    OutputConsole->Output("width now %.0f\n", Call(self, "surface_get_width", {app}));
    // Colours keep red in the low byte, so the 0xFF0000 clear is blue and reads back as 16711680.
    OutputConsole->Output("blue %.0f\n", Call(self, "surface_getpixel", {g_surfaces[1], 0, 0}));
    Call(self, "surface_save", {g_surfaces[2], "half.png"});
    // The source area starts 10 columns left of surface 2. Target x 5 corresponds to source column
    // -5, x 15 to column 5, and x 25 lies past the 20 copied columns; step 3 probes these three.
    Call(self, "surface_copy_part", {g_surfaces[1], 0, 0, g_surfaces[2], -10, 0, 20, 32});
  }
  if (g_frame == 3) {
    OutputConsole->Output("width next frame %.0f\n", Call(self, "surface_get_width", {app}));
    for (const int x : {5, 15, 25}) {
      OutputConsole->Output("copied %d: %.0f\n", x, Call(self, "surface_getpixel", {g_surfaces[1], x, 0}));
    }
  }
  if (g_frame == 6) {
    // Five frames have been drawn by this step, so 5 means that Draw GUI also ran in frames 4 and
    // 5, where a target was left set.
    OutputConsole->Output("gui %d\n", g_gui);
    Game_End();
  }
}

void SurfaceDraw(CInstance* self, CInstance*) {
  if (g_frame == 1) {
    Call(self, "surface_set_target", {g_surfaces[1]});
    Call(self, "draw_clear", {0xFF0000});
    Call(self, "surface_reset_target", {});
    Call(self, "surface_set_target", {g_surfaces[2]});
    // Red at half alpha; step 2 writes this surface to half.png, so the alpha can be checked
    // there.
    Call(self, "draw_clear_alpha", {0x0000FF, 0.5});
    Call(self, "surface_reset_target", {});
  }
  // Frames 4 and 5 leave a target set.
  if (g_frame == 4 || g_frame == 5) Call(self, "surface_set_target", {g_surfaces[1]});
}

void SurfaceGui(CInstance*, CInstance*) { ++g_gui; }

}  // namespace

NATIVE_GAME(texture_trimmed_sprite) { return TrimmedSprite(false); }
NATIVE_GAME(texture_trimmed_sprite_raw) { return TrimmedSprite(true); }

NATIVE_GAME(texture_forged_handle) {
  Game g = TrimmedSprite(false);
  g.name = "Forged Handle";
  g.objects = {{.name = "obj_forger", .events = {{EVENT_DRAW, DRAW_NORMAL, ForgeHandle}}}};
  // The list from TrimmedSprite also places object 1, which no longer exists now that the object
  // list has a single entry.
  g.rooms[0].instances = {{.object = 0}};
  return g;
}

NATIVE_GAME(texture_views) {
  Game g;
  g.name = "Texture Views";
  g.windowWidth = 320;
  g.windowHeight = 240;
  g.functions = kFunctions;
  g.objects = {{.name = "obj_saver", .events = {{EVENT_DRAW, DRAW_GUI, SaveViews}}}};
  mkgame::RoomViewFields topLeft;
  topLeft.visible = true;
  topLeft.wview = 160;
  topLeft.hview = 120;
  topLeft.wport = 160;
  topLeft.hport = 120;
  // Starts as a copy, so the height and port size stay equal. Its 320 room pixels go into a port
  // 160 wide, which halves the picture horizontally.
  mkgame::RoomViewFields follower = topLeft;
  follower.xport = 160;
  follower.yport = 120;
  follower.wview = 320;
  // Follows obj_saver at (100, 100). The view is wider than the 200 pixel room, so no x position
  // keeps it inside; SaveViews prints the one it gets.
  follower.object = 0;
  g.rooms = {{.name = "room_views",
              .speed = 60,
              .width = 200,
              .height = 240,
              .instances = {{.x = 100, .y = 100, .object = 0}},
              .colour = 0x00FF00,
              .viewsEnabled = true,
              .clearBeforeViews = true,
              .views = {topLeft, follower}}};
  return g;
}

// A red sprite and a blue tile at one depth (the tile lands on top), and a
// green foreground over a red sprite.
NATIVE_GAME(texture_depths) {
  Game g;
  g.name = "Texture Depths";
  g.windowWidth = 64;
  g.windowHeight = 64;
  g.functions = kFunctions;
  mkgame::SpriteFields red;
  red.name = "spr_red";
  red.frames = {Solid(16, 16, 255, 0, 0)};
  g.sprites = {red};
  mkgame::BackgroundFields blue;
  blue.name = "bg_blue";
  blue.image = Solid(16, 16, 0, 0, 255);
  mkgame::BackgroundFields green;
  green.name = "bg_green";
  green.image = Solid(16, 16, 0, 255, 0);
  g.backgrounds = {blue, green};
  // The saver has no sprite and adds nothing to the picture.
  g.objects = {{.name = "obj_red", .sprite = 0},
               {.name = "obj_saver", .depth = 100, .events = {{EVENT_DRAW, DRAW_GUI, SaveOnSecondFrame}}}};
  mkgame::RoomTileFields tile;
  tile.background = 0;
  tile.depth = 0;
  mkgame::RoomBackgroundFields foreground;
  foreground.visible = true;
  foreground.foreground = true;
  // Position in g.backgrounds: 1 is green, while the tile's 0 is blue.
  foreground.index = 1;
  foreground.x = 32;
  // Without tiling the image stands once, from x 32. Repeated, it would also cover the sprite and
  // tile at x 0 and hide their order.
  foreground.htiled = foreground.vtiled = false;
  g.rooms = {{.name = "room_depths",
              .speed = 60,
              .width = 64,
              .height = 64,
              .instances = {{.x = 0, .y = 0, .object = 0}, {.x = 32, .y = 0, .object = 0}, {.object = 1}},
              .colour = 0x000000,
              .backgrounds = {foreground},
              .tiles = {tile}}};
  return g;
}

NATIVE_GAME(texture_surfaces) {
  Game g;
  g.name = "Texture Surfaces";
  g.windowWidth = 64;
  g.windowHeight = 64;
  g.functions = kFunctions;
  g.objects = {{.name = "obj_surfaces",
                .events = {{EVENT_STEP, STEP_NORMAL, SurfaceStep},
                           {EVENT_DRAW, DRAW_NORMAL, SurfaceDraw},
                           {EVENT_DRAW, DRAW_GUI, SurfaceGui}}}};
  g.rooms = {{.name = "room_surfaces", .speed = 60, .width = 64, .height = 64, .instances = {{.object = 0}}}};
  return g;
}

}  // namespace QZ_UNITY_ID
