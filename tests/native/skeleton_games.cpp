// Games of skeleton sprites (the hand-written skeleton of
// support/skeleton_fixture.h, stored as an SPRT kind-2 entry): their
// animation by image_index, the skeleton_* functions, collisions against the
// bounding diamond, instance_copy, skeletons added from files, and drawing.
#include <cstdio>
#include <string>

#include "core/console.h"
#include "support/native_game.h"
#include "support/skeleton_fixture.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Call;
using native_game::CallText;
using native_game::Game;
using native_game::Get;
using native_game::Set;

namespace {

// The sprite numbers are positions in the g.sprites list that SkeletonGame fills, and the object
// numbers are positions in g.objects. A change of order there has to be made here too.
constexpr int kHeroSprite = 0;
constexpr int kDotSprite = 1;    // 8 x 8, one solid pixel at (3, 3), precise
constexpr int kYellowSprite = 2;  // 16 x 16 yellow
constexpr int kHero = 0;         // object
constexpr int kDot = 1;
// Room for the largest cast, the two heroes and one dot of the collision game.
constexpr int kHeroCount = 3;

const std::vector<std::string> kFunctions = {
    "skeleton_animation_set", "skeleton_animation_get", "skeleton_animation_mix", "skeleton_animation_set_ext",
    "skeleton_animation_get_ext", "skeleton_animation_get_duration", "skeleton_animation_clear",
    "skeleton_skin_set", "skeleton_skin_get", "skeleton_attachment_set", "skeleton_attachment_get",
    "skeleton_attachment_create", "skeleton_collision_draw_set", "skeleton_bone_data_get",
    "skeleton_bone_data_set", "skeleton_bone_state_get", "skeleton_bone_state_set", "skeleton_animation_list",
    "skeleton_skin_list", "skeleton_slot_data", "ds_map_create", "ds_map_find_value", "ds_map_exists",
    "ds_list_create", "ds_list_find_value", "ds_list_size", "ds_list_destroy", "collision_point",
    "collision_rectangle", "place_meeting", "instance_copy", "sprite_add", "screen_save", "draw_clear",
    "instance_destroy"};

// Filled by Remember in the order the create events run, and holding dots as well as heroes.
// Nothing empties the list or sets the counters back, so they serve one game per run of the
// program.
CInstance* g_heroes[kHeroCount] = {};
int g_heroCount = 0;
// Counted up by SaveSecondFrame alone; the step events of the drawing games read it to act before
// the first frame is drawn.
int g_frames = 0;

void Say(const std::string& text) { OutputConsole->Output("%s\n", text.c_str()); }
void SayNumber(const char* what, double v) { OutputConsole->Output("%s %g\n", what, v); }

// Makes an opaque image of one colour, with rgb packed as 0xRRGGBB: 0xFFFF00 becomes the bytes
// 255, 255, 0, 255 for each pixel.
mkgame::ImageRGBA Solid(int width, int height, uint32_t rgb) {
  mkgame::ImageRGBA image;
  image.width = width;
  image.height = height;
  image.trim = false;
  for (int i = 0; i < width * height; ++i) {
    image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                         static_cast<uint8_t>(rgb), 255});
  }
  return image;
}

// The page: body red, sword green, cape blue.
mkgame::ImageRGBA Page() {
  mkgame::ImageRGBA page = Solid(skeleton_fixture::kPageWidth, skeleton_fixture::kPageHeight, 0);
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      // Columns 0-15 are red in the top 16 rows and black below, 16-23 green, 24-31 black, and 32
      // onwards blue. The alpha from Solid stays 255, so the gaps are opaque black, and a region
      // read from the wrong place shows up as a wrong colour.
      const uint32_t rgb = x < 16 ? (y < 16 ? 0xFF0000 : 0) : x < 24 ? 0x00FF00 : x < 32 ? 0 : 0x0000FF;
      uint8_t* p = &page.rgba[(static_cast<size_t>(y) * page.width + x) * 4];
      p[0] = static_cast<uint8_t>(rgb >> 16);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb);
    }
  }
  return page;
}

// Create event of heroes and dots. With image_speed at 0 the frame stays where a probe puts it;
// instances past the third are not kept.
void Remember(CInstance* self, CInstance*) {
  if (g_heroCount < kHeroCount) g_heroes[g_heroCount++] = self;
  Set(self, "image_speed", 0);
}

// Builds what the skeleton games share: three sprites, three objects and a room still without
// instances, which WithHeroes adds. The probe becomes the step event of the third object, and
// draw, if given, its GUI draw event.
Game SkeletonGame(const char* name, NativeEventFunction probe, NativeEventFunction draw = nullptr) {
  Game g;
  g.name = name;
  g.windowWidth = 64;
  g.windowHeight = 64;
  g.functions = kFunctions;
  mkgame::SpriteFields hero;
  hero.name = "spr_hero";
  hero.precise = true;
  hero.skeletonJson = skeleton_fixture::kJson;
  hero.skeletonAtlas = skeleton_fixture::kAtlas;
  hero.skeletonPage = Page();
  mkgame::SpriteFields dot;
  dot.name = "spr_dot";
  mkgame::ImageRGBA frame = Solid(8, 8, 0);
  for (int y = 0; y < 8; ++y) {
    // Rewrites only the alpha byte, so the frame stays black and is opaque at (3, 3) alone: byte
    // (3 * 8 + 3) * 4 + 3 = 111.
    for (int x = 0; x < 8; ++x) frame.rgba[(static_cast<size_t>(y) * 8 + x) * 4 + 3] = (x == 3 && y == 3) ? 255 : 0;
  }
  dot.frames = {frame};
  dot.masks = mkgame::MaskKind::kSeparate;
  dot.precise = true;
  dot.bboxMode = 1;
  // The box spans the whole frame although one pixel is solid, so a test by boxes and a test by
  // pixels can give different answers.
  dot.box = {0, 0, 7, 7};
  mkgame::SpriteFields yellow;
  yellow.name = "spr_yellow";
  yellow.frames = {Solid(16, 16, 0xFFFF00)};
  g.sprites = {hero, dot, yellow};
  native_game::Object probeObject{.name = "obj_probe", .depth = -10, .events = {{EVENT_STEP, STEP_NORMAL, probe}}};
  // GUI drawing comes after the room's own drawing, so the hero is already on the screen when this
  // event saves it.
  if (draw) probeObject.events.push_back({EVENT_DRAW, DRAW_GUI, draw});
  g.objects = {{.name = "obj_hero", .sprite = kHeroSprite, .events = {{EVENT_CREATE, 0, Remember}}},
               {.name = "obj_dot", .sprite = kDotSprite, .events = {{EVENT_CREATE, 0, Remember}}},
               probeObject};
  // The speed matters to ProbeState, which reads image_number at 30 and at 60.
  g.rooms = {{.name = "room_skeleton", .speed = 30, .width = 64, .height = 64, .colour = 0}};
  return g;
}

// Poses the hero at its image_index as a collision test does, then reads the
// torso's angle.
double TorsoAngleAt(CInstance* hero, double frame) {
  // The order counts: the frame is set, the collision test poses the skeleton, and only then is
  // the bone read. The test's result is not used.
  Set(hero, "image_index", frame);
  // The last argument, 0, lets the test include the calling instance. With 1 the hero would leave
  // itself out.
  Call("collision_point", hero, hero, {0, 0, kHero, 1, 0});
  // A new map for each call, so an angle from an earlier call cannot be read by mistake.
  const double map = Call("ds_map_create", hero, hero, {});
  CallText("skeleton_bone_state_get", hero, hero, {"torso", map});
  return std::stod(CallText("ds_map_find_value", hero, hero, {map, "angle"}));
}

// Runs through its checks in a single step and then ends the game. The checks build on each
// other's state, so moving one can change the lines printed after it.
void ProbeState(CInstance* self, CInstance*) {
  CInstance* hero = g_heroes[0];
  SayNumber("image_number", Get(hero, "image_number"));
  Set(self, "room_speed", 60);
  SayNumber("image_number at 60", Get(hero, "image_number"));
  // Back to the room's own speed before the frame numbers 15, 44 and 10 are used.
  Set(self, "room_speed", 30);
  Say("animation " + CallText("skeleton_animation_get", hero, hero, {}));
  SayNumber("duration", std::stod(CallText("skeleton_animation_get_duration", hero, hero, {"walk"})));
  SayNumber("angle at 15", TorsoAngleAt(hero, 15));
  SayNumber("angle at 44", TorsoAngleAt(hero, 44));
  // Goes backwards from 44 to 10 and then asks for 10 twice: if the pose depended on the frames
  // visited before, the two lines could differ.
  SayNumber("angle at 10 after 44", TorsoAngleAt(hero, 10));
  SayNumber("angle at 10 again", TorsoAngleAt(hero, 10));

  const double map = Call("ds_map_create", hero, hero, {});
  SayNumber("root data", std::stod(CallText("skeleton_bone_data_get", hero, hero, {"root", map})));
  SayNumber("root has parent", std::stod(CallText("ds_map_exists", hero, hero, {map, "parent"})));
  // A second map keeps the torso's entries apart from the root's, whose lack or possession of a
  // parent was just printed.
  const double torso = Call("ds_map_create", hero, hero, {});
  CallText("skeleton_bone_data_get", hero, hero, {"torso", torso});
  Say("torso parent " + CallText("ds_map_find_value", hero, hero, {torso, "parent"}));
  SayNumber("missing bone", std::stod(CallText("skeleton_bone_data_get", hero, hero, {"neck", torso})));

  // A frame other than 0, so the line after the change of animation shows whether the change
  // touched image_index.
  Set(hero, "image_index", 7);
  SayNumber("set wave", std::stod(CallText("skeleton_animation_set", hero, hero, {"wave"})));
  SayNumber("image_index after set", Get(hero, "image_index"));
  Say("animation " + CallText("skeleton_animation_get", hero, hero, {}));
  CallText("skeleton_animation_set_ext", hero, hero, {"walk", 1});
  Say("track 1 " + CallText("skeleton_animation_get_ext", hero, hero, {1}));
  // Track 0 is read after track 1 was set, to show what it still plays.
  Say("track 0 " + CallText("skeleton_animation_get_ext", hero, hero, {0}));
  Call("skeleton_animation_clear", hero, hero, {1});
  // The brackets make an empty name visible in the output, here and in the lines below.
  Say("track 1 cleared [" + CallText("skeleton_animation_get_ext", hero, hero, {1}) + "]");

  Say("skin " + CallText("skeleton_skin_get", hero, hero, {}));
  CallText("skeleton_skin_set", hero, hero, {"red"});
  Say("skin " + CallText("skeleton_skin_get", hero, hero, {}));
  Say("weapon " + CallText("skeleton_attachment_get", hero, hero, {"weapon"}));
  CallText("skeleton_attachment_set", hero, hero, {"weapon", -1});
  Say("weapon emptied [" + CallText("skeleton_attachment_get", hero, hero, {"weapon"}) + "]");
  // Image number -1 is the case under test. The slot was emptied just before, so the bracketed
  // line after the next call shows whether "made" can be attached all the same.
  SayNumber("negative image", std::stod(CallText("skeleton_attachment_create", hero, hero,
                                                 {"made", kYellowSprite, -1, 0, 0, 1, 1, 0})));
  CallText("skeleton_attachment_set", hero, hero, {"weapon", "made"});
  Say("not made [" + CallText("skeleton_attachment_get", hero, hero, {"weapon"}) + "]");
  SayNumber("made", std::stod(CallText("skeleton_attachment_create", hero, hero,
                                       {"spr_yellow", kYellowSprite, 0, 0, 0, 1, 1, 0})));
  // The attachment was created under the sprite's own name, and the slot is now given the sprite's
  // number in place of a text.
  CallText("skeleton_attachment_set", hero, hero, {"weapon", kYellowSprite});
  Say("weapon " + CallText("skeleton_attachment_get", hero, hero, {"weapon"}));

  // Lists of the sprite's data, in the data's order.
  const double list = Call("ds_list_create", self, self, {});
  Call("skeleton_animation_list", self, self, {kHeroSprite, list});
  // Goes into the same list as the animations, so the printed line also shows what the second call
  // does with entries already there.
  Call("skeleton_skin_list", self, self, {kHeroSprite, list});
  std::string names;
  for (int i = 0; i < Call("ds_list_size", self, self, {list}); ++i) {
    names += CallText("ds_list_find_value", self, self, {list, static_cast<double>(i)}) + " ";
  }
  Say("lists " + names);
  const double slots = Call("ds_list_create", self, self, {});
  Call("skeleton_slot_data", self, self, {kHeroSprite, slots});
  for (int i = 0; i < Call("ds_list_size", self, self, {slots}); ++i) {
    // Each entry of the slot list is the id of a map with the slot's name, bone and attachment.
    const double slot = Call("ds_list_find_value", self, self, {slots, static_cast<double>(i)});
    Say("slot " + CallText("ds_map_find_value", self, self, {slot, "name"}) + " " +
        CallText("ds_map_find_value", self, self, {slot, "bone"}) + " " +
        CallText("ds_map_find_value", self, self, {slot, "attachment"}));
  }
  // A sprite without a skeleton, and then a list that has been destroyed. Neither call prints
  // anything; the check is that the game gets on to the line after them.
  Call("skeleton_slot_data", self, self, {kDotSprite, slots});
  Call("ds_list_destroy", self, self, {list});
  Call("skeleton_animation_list", self, self, {kHeroSprite, list});
  // Without a skeleton state.
  SayNumber("no state", std::stod(CallText("skeleton_skin_set", self, self, {"red"})));
  Game_End();
}

void ProbeCollisions(CInstance* self, CInstance*) {
  // The hero at (100, 100): its diamond round (100, 80), radius 12.
  auto at = [self](double x, double y, double precise) {
    // Turns the result into 1 or 0: ids of room instances start at 100000, and a miss gives a
    // negative number.
    return Call("collision_point", self, self, {x, y, kHero, precise, 0}) >= 100000 ? 1 : 0;
  };
  SayNumber("centre", at(100, 80, 1));
  // The point is 10 right and 10 up from the centre. 10 + 10 = 20 is more than 12, so it lies
  // outside the diamond, yet inside its box of 88-112 by 68-92.
  SayNumber("box corner precise", at(110, 70, 1));
  SayNumber("box corner by box", at(110, 70, 0));
  // The corners are at most 2 + 2 = 4 from the centre, so the rectangle lies wholly within the
  // diamond and no edges cross.
  SayNumber("rectangle inside",
            Call("collision_rectangle", self, self, {98, 78, 102, 82, kHero, 1, 0}) >= 100000 ? 1 : 0);
  // All four corners are outside, at 20 + 2 = 22, but the rectangle cuts through the diamond from
  // side to side.
  SayNumber("rectangle across",
            Call("collision_rectangle", self, self, {80, 78, 120, 82, kHero, 1, 0}) >= 100000 ? 1 : 0);
  CInstance* a = g_heroes[0];
  CInstance* b = g_heroes[1];
  // b's diamond beside a's, their edges crossing; then half the size inside.
  Set(b, "x", 115);
  // b's diamond is now centred on (115, 80). The centres are 15 apart, less than 12 + 12, so the
  // two overlap though neither holds the other's centre.
  Set(b, "y", 100);
  SayNumber("skeletons crossing", Call("place_meeting", a, a, {100, 100, kHero}));
  Set(b, "x", 100);
  Set(b, "y", 90);
  Set(b, "image_xscale", 0.5);
  // At half size the diamond's centre is 10 above b's position instead of 20, at (100, 80), with
  // radius 6. It lies wholly inside a's, so edge crossings alone would not find it.
  Set(b, "image_yscale", 0.5);
  SayNumber("skeleton inside", Call("place_meeting", a, a, {100, 100, kHero}));
  // Moves b out of the way; left there, it would answer the last point test in place of a.
  Set(b, "x", 300);
  // The dot's solid pixel lies 3 right and 3 down of its position.
  CInstance* dot = g_heroes[2];
  Set(dot, "x", 108);
  // Puts the solid pixel at (111, 71): inside a's box, but 11 + 9 = 20 from the centre and so
  // outside the diamond.
  Set(dot, "y", 68);
  SayNumber("mask pixel outside", Call("place_meeting", a, a, {100, 100, kDot}));
  Set(dot, "x", 97);
  // Puts the solid pixel at (100, 80), the centre of the diamond.
  Set(dot, "y", 77);
  SayNumber("mask pixel inside", Call("place_meeting", a, a, {100, 100, kDot}));
  // Empties the slot that holds the bounding shape, then repeats the point that was tested first.
  CallText("skeleton_attachment_set", a, a, {"hitbox", -1});
  SayNumber("without a box", at(100, 80, 1));
  Game_End();
}

// Gives the hero an animation on two tracks, a skin and an emptied slot before copying, so a copy
// that started from the sprite's defaults would print different lines.
void ProbeCopy(CInstance*, CInstance*) {
  CInstance* hero = g_heroes[0];
  CallText("skeleton_animation_set", hero, hero, {"wave"});
  CallText("skeleton_animation_set_ext", hero, hero, {"walk", 1});
  CallText("skeleton_skin_set", hero, hero, {"red"});
  CallText("skeleton_attachment_set", hero, hero, {"weapon", -1});
  // The 0 asks for no create event, so Remember does not run for the copy and the copy has to be
  // looked up by its id.
  const double id = Call("instance_copy", hero, hero, {0});
  CInstance* copy = Instance_FindById(static_cast<int>(id));
  if (!copy) {
    Say("no copy");
    Game_End();
    // Leaves before the calls below use the null pointer.
    return;
  }
  Say("copy tracks " + CallText("skeleton_animation_get_ext", copy, copy, {0}) + " " +
      CallText("skeleton_animation_get_ext", copy, copy, {1}));
  Say("copy skin " + CallText("skeleton_skin_get", copy, copy, {}));
  Say("copy body " + CallText("skeleton_attachment_get", copy, copy, {"body"}));
  Say("copy weapon [" + CallText("skeleton_attachment_get", copy, copy, {"weapon"}) + "]");
  Game_End();
}

// Adds hero.json from the save area (its atlas and page beside it) and a
// broken one.
void ProbeFiles(CInstance* self, CInstance*) {
  // hero.json and broken.json have to be in place before the game starts; nothing here writes
  // them.
  const double added = std::stod(CallText("sprite_add", self, self, {"hero.json", 1, 0, 0, 0, 0}));
  // Prints 1 or 0 rather than the new sprite's number, which depends on how many sprites the game
  // already has.
  SayNumber("added", added >= 0 ? 1 : 0);
  SayNumber("broken", std::stod(CallText("sprite_add", self, self, {"broken.json", 1, 0, 0, 0, 0})));
  // Without a sprite there is no animation list to read. The two reads below expect at least two
  // animations in the file.
  if (added >= 0) {
    const double list = Call("ds_list_create", self, self, {});
    Call("skeleton_animation_list", self, self, {added, list});
    Say("file animations " + CallText("ds_list_find_value", self, self, {list, 0}) + " " +
        CallText("ds_list_find_value", self, self, {list, 1}));
  }
  Game_End();
}

// The drawing games: the hero at (32, 48), drawn by the room; the screen is
// saved in the second frame.
void SaveSecondFrame(CInstance* self, CInstance*) {
  // The first call makes the count 1 and returns; the second makes it 2 and saves.
  if (++g_frames < 2) return;
  CallText("screen_save", self, self, {"shot.png"});
  Game_End();
}

// Stands in as the step event of games that have nothing to do there.
void Nothing(CInstance*, CInstance*) {}

void MirrorHero(CInstance*, CInstance*) {
  // The count is 0 until the first frame has been drawn, so the flip is in place for both frames.
  if (g_frames == 0) Set(g_heroes[0], "image_xscale", -1);
}

void ChangeAttachments(CInstance*, CInstance*) {
  // Once only, before the first drawing; later steps leave the slots alone.
  if (g_frames != 0) return;
  CInstance* hero = g_heroes[0];
  CallText("skeleton_attachment_set", hero, hero, {"weapon", -1});
  // The attachment has to exist before the next line can put it in the body slot.
  CallText("skeleton_attachment_create", hero, hero, {"spr_yellow", kYellowSprite, 0, 0, 0, 1, 1, 0});
  CallText("skeleton_attachment_set", hero, hero, {"body", kYellowSprite});
}

// Puts the given instances in the room and the probe, object 2, after them. A game with no heroes
// still gets the probe, which runs its checks and ends it.
Game WithHeroes(Game g, std::initializer_list<native_game::Instance> heroes) {
  g.rooms[0].instances = heroes;
  g.rooms[0].instances.push_back({.object = 2});
  return g;
}

}  // namespace

NATIVE_GAME(skeleton_state) {
  return WithHeroes(SkeletonGame("Skeleton State", ProbeState), {{.x = 100, .y = 100, .object = kHero}});
}

NATIVE_GAME(skeleton_collisions) {
  Game g = SkeletonGame("Skeleton Collisions", ProbeCollisions);
  // The other two instances start at (300, 300), which is outside the usual 64 x 64 room. The
  // window keeps its size.
  g.rooms[0].width = g.rooms[0].height = 400;
  // The order is the one ProbeCollisions relies on: hero a, hero b, then the dot as g_heroes[2].
  return WithHeroes(g, {{.x = 100, .y = 100, .object = kHero},
                        {.x = 300, .y = 300, .object = kHero},
                        {.x = 300, .y = 300, .object = kDot}});
}

NATIVE_GAME(skeleton_copy) {
  return WithHeroes(SkeletonGame("Skeleton Copy", ProbeCopy), {{.x = 100, .y = 100, .object = kHero}});
}

NATIVE_GAME(skeleton_files) { return WithHeroes(SkeletonGame("Skeleton Files", ProbeFiles), {}); }

NATIVE_GAME(skeleton_draw) {
  // x = 32 is the middle of the 64-pixel window, which leaves the mirrored game equal space on
  // both sides.
  return WithHeroes(SkeletonGame("Skeleton Draw", Nothing, SaveSecondFrame), {{.x = 32, .y = 48, .object = kHero}});
}

NATIVE_GAME(skeleton_draw_mirrored) {
  return WithHeroes(SkeletonGame("Skeleton Draw Mirrored", MirrorHero, SaveSecondFrame),
                    {{.x = 32, .y = 48, .object = kHero}});
}

NATIVE_GAME(skeleton_draw_attachments) {
  return WithHeroes(SkeletonGame("Skeleton Draw Attachments", ChangeAttachments, SaveSecondFrame),
                    {{.x = 32, .y = 48, .object = kHero}});
}

// A skeleton entry whose JSON names a parent that does not exist: the load
// stops.
NATIVE_GAME(skeleton_broken_entry) {
  Game g = WithHeroes(SkeletonGame("Skeleton Broken Entry", Nothing), {});
  // Replaces only the JSON; the atlas and page stay as in the other games, so the unknown parent
  // "hip" is the one difference.
  g.sprites[kHeroSprite].skeletonJson = R"({"bones": [{"name": "root", "parent": "hip"}]})";
  return g;
}

}  // namespace QZ_UNITY_ID
