// The "Graphic.." group's registration, its shared routines, and the handlers
// that answer without a device: colour arithmetic, state flags and the
// messages of missing resources.
#include "draw/graphic_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "core/memory_manager.h"
#include "draw/draw_startup.h"
#include "draw/sprite.h"
#include "gfx/primitives.h"
#include "gfx/colour.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "world/instance.h"
#include "vm/function_lookup.h"

namespace {

// The function table is shared by the whole process. It is emptied before registering so that the
// indices start at 0, and again afterwards so that no later test finds these entries.
class GraphicGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_FreeTable();
    InitGraphicFunctions();
  }
  void TearDown() override { Function_FreeTable(); }

  // Answers nullptr for a name that is not registered.
  TRoutine Handler(const char* name) {
    int id = -1;
    if (!Function_Find(name, &id)) return nullptr;
    return Function_Table()[id].handler;
  }
  // Answers -2 for an unknown name, a value that no expected count in these tests has.
  int Count(const char* name) {
    int id = -1;
    if (!Function_Find(name, &id)) return -2;
    return Function_Table()[id].argumentCount;
  }
};

TEST_F(GraphicGroupTest, RegistersEveryNameOnceInOrder) {
  // This has to stop the test on failure, since the checks below index the table up to 285.
  ASSERT_EQ(Function_Count(), 286);
  const FunctionEntry* table = Function_Table();
  // Fixed positions along the table: a name added or removed before one of them shifts it and
  // fails the check.
  EXPECT_STREQ(table[0].name, "display_get_width");
  EXPECT_STREQ(table[62].name, "screen_save");
  EXPECT_STREQ(table[66].name, "draw_set_color");
  EXPECT_STREQ(table[102].name, "draw_point");
  EXPECT_STREQ(table[285].name, "draw_get_swf_aa_level");
  std::set<std::string> names;
  for (int i = 0; i < Function_Count(); ++i) names.insert(table[i].name);
  // The set drops repeated names, so its size equals the count only when no name was registered
  // twice.
  EXPECT_EQ(names.size(), 286u);
}

// These are the counts recorded at registration. What a handler reads can differ:
// draw_roundrect_ext is recorded with 5 but reads 7.
TEST_F(GraphicGroupTest, RecordsTheArgumentCountsOfTheFamilies) {
  const struct {
    const char* name;
    int count;
  } cases[] = {
      {"screen_save", 1},        {"screen_save_part", 5},         {"draw_getpixel_ext", 2},
      {"surface_save_part", 6},  {"draw_roundrect_ext", 5},       {"draw_roundrect_colour_ext", 7},
      {"draw_healthbar", 11},    {"draw_primitive_end", 0},       {"draw_vertex_texture_colour", 6},
      {"merge_colour", 3},       {"draw_set_colour_write_enable", 4}, {"draw_clear_alpha", 2},
      {"display_reset", 1},      {"skeleton_attachment_create", 1},   {"draw_sprite_general", 16},
      {"tile_add", 8},           {"draw_text_ext_transformed_colour", 13},
  };
  for (const auto& c : cases) EXPECT_EQ(Count(c.name), c.count) << c.name;
}

TEST_F(GraphicGroupTest, SpellingsOfOneFunctionShareAHandler) {
  const char* groups[][4] = {
      {"make_color", "make_colour", "make_color_rgb", "make_colour_rgb"},
      {"draw_set_color", "draw_set_colour", nullptr, nullptr},
      {"colour_get_hue", "color_get_hue", nullptr, nullptr},
      {"draw_circle_color", "draw_circle_colour", nullptr, nullptr},
  };
  for (const auto& g : groups) {
    // A group has up to four spellings, and the first nullptr ends it.
    for (int i = 1; i < 4 && g[i]; ++i) EXPECT_EQ(Handler(g[0]), Handler(g[i])) << g[i];
  }
  // Two separate functions must not share a handler. This also fails if neither name was found,
  // since both lookups would then give nullptr.
  EXPECT_NE(Handler("make_colour_rgb"), Handler("make_colour_hsv"));
}

TEST_F(GraphicGroupTest, PendingNamesAnswerTheirNothingToActOnResults) {
  EXPECT_EQ(CallFunction("surface_exists", {0}).Real(), 0.0);
  EXPECT_EQ(CallFunction("draw_sprite", {0, 0, 0, 0}).Kind(), VALUE_REAL);  // the caller's 0 is kept
  // Without a skeleton state: -1 and a string without text.
  EXPECT_EQ(CallFunction("skeleton_animation_mix", {"walk", "wave", 0}).Real(), -1.0);
  const TestValue animation = CallFunction("skeleton_animation_get", {});
  EXPECT_EQ(animation.Kind(), VALUE_STRING);
  // The result has to be of the string kind even though there is no text in it.
  EXPECT_EQ(animation.Text(), "");
}

TEST_F(GraphicGroupTest, MakeColourSpillsAndWraps) {
  const struct {
    int r, g, b;
    double colour;
  } cases[] = {
      {255, 128, 0, 33023}, {0, 256, 0, 65536}, {0, 0, 255, 16711680}, {0, 0, 32768, -2147483648.0}, {-1, 0, 0, -1},
  };
  // The parts are added as r + g * 256 + b * 65536 without being limited to a byte. 255 + 128 *
  // 256 is 33023, a green of 256 spills over into blue as 65536, and a blue of 32768 reaches 2^31,
  // which wraps to the lowest signed value.
  for (const auto& c : cases) EXPECT_EQ(CallReal("make_colour_rgb", {c.r, c.g, c.b}), c.colour) << c.r << c.g << c.b;
}

TEST_F(GraphicGroupTest, ColourPartsKeepTheDividendsSign) {
  EXPECT_EQ(CallReal("colour_get_blue", {16711680}), 255);
  EXPECT_EQ(CallReal("colour_get_green", {33023}), 128);
  EXPECT_EQ(CallReal("colour_get_red", {33023}), 255);
  // Division and remainder follow the sign of the colour: -1 % 256 is -1, while -1 / 256 is 0,
  // hence the zero green and blue. Masking with 255 would give 255 for all three.
  EXPECT_EQ(CallReal("colour_get_red", {-1}), -1);
  EXPECT_EQ(CallReal("colour_get_green", {-1}), 0);
  EXPECT_EQ(CallReal("colour_get_blue", {-1}), 0);
}

TEST_F(GraphicGroupTest, HsvTakesTheLowByteOfEachPart) {
  // 256 has the low byte 0, so both calls ask for hue 0.
  EXPECT_EQ(CallReal("make_colour_hsv", {256, 0, 255}), CallReal("make_colour_hsv", {0, 0, 255}));
  EXPECT_EQ(CallReal("make_colour_hsv", {0, 0, 255}), 16777215);
  EXPECT_EQ(CallReal("make_colour_hsv", {0, 255, 255}), 255);  // pure red
  EXPECT_EQ(CallReal("colour_get_hue", {255}), 0);
  EXPECT_EQ(CallReal("colour_get_saturation", {255}), 255);
  // The value is the largest of the three parts, here the red of 128.
  EXPECT_EQ(CallReal("colour_get_value", {128}), 128);
}

TEST_F(GraphicGroupTest, MergeAnswersAnUnsignedColour) {
  EXPECT_EQ(CallReal("merge_colour", {255, 16711680, 0.5}), static_cast<double>(Colour_Merge(255, 16711680, 0.5f)));
  // The third argument weighs the second colour: 0 gives the first colour unchanged and 1 the
  // second.
  EXPECT_EQ(CallReal("merge_colour", {0, 16777215, 0}), 0);
  EXPECT_EQ(CallReal("merge_colour", {0, 16777215, 1}), 16777215);
}

TEST_F(GraphicGroupTest, DrawingColourAndAlphaRoundTrip) {
  CallFunction("draw_set_colour", {0x123456});
  CallFunction("draw_set_alpha", {0.5});
  EXPECT_EQ(CallReal("draw_get_colour", {}), 0x123456);
  // The alpha is kept as a byte: 0.5 * 255 = 127.5 is cut to 127, so reading it back gives about
  // 0.498.
  EXPECT_NEAR(CallReal("draw_get_alpha", {}), 127.0 / 255.0, 1e-6);
  CallFunction("draw_set_alpha", {3});
  EXPECT_EQ(CallReal("draw_get_alpha", {}), 1.0);
  // The drawing colour outlives the fixture, so it is set back to white. The alpha was already
  // left at 1 by the call above.
  CallFunction("draw_set_colour", {0xFFFFFF});
}

TEST_F(GraphicGroupTest, VectorAntiAliasLevelIsClamped) {
  const struct {
    double in, stored;
  } cases[] = {{2, 1}, {-0.5, 0}, {0.25, 0.25}, {1, 1}};
  for (const auto& c : cases) {
    CallFunction("draw_set_swf_aa_level", {c.in});
    EXPECT_EQ(CallReal("draw_get_swf_aa_level", {}), c.stored) << c.in;
  }
  // Comparisons with NaN are false, so neither limit of the clamp takes hold and the NaN is
  // stored.
  CallFunction("draw_set_swf_aa_level", {std::nan("")});
  EXPECT_TRUE(std::isnan(VectorSprite_AALevel));
  // A string that holds a number is converted like a real argument.
  CallFunction("draw_set_swf_aa_level", {"0.5"});
  EXPECT_EQ(VectorSprite_AALevel, 0.5f);
  CallFunction("draw_enable_swf_aa", {1});
  EXPECT_EQ(VectorSprite_AAEnabled, 1);
  // 0.7 must count as on. Cutting it to an integer would give 0.
  CallFunction("shader_enable_corner_id", {0.7});
  EXPECT_EQ(Graphics_CornerIdEnabled, 1);
  // These settings are globals that no TearDown resets, so the test puts them back itself.
  CallFunction("shader_enable_corner_id", {0});
  CallFunction("draw_enable_swf_aa", {0});
  CallFunction("draw_set_swf_aa_level", {1});
}

TEST_F(GraphicGroupTest, MissingPathAndSurfaceReportAndAct) {
  ErrorCapture capture;
  CallFunction("draw_path", {3, 100, 50, 0});
  EXPECT_NE(capture.Take().find("Trying to drawn non-existing path."), std::string::npos);
  // surface_getpixel makes the untouched result a real 0; the _ext form keeps
  // it as the caller left it.
  int id = -1;
  ASSERT_TRUE(Function_Find("surface_getpixel_ext", &id));
  RValue result = {};
  // The handlers are called directly here because CallFunction starts the result off as a real 0.
  // Marked empty, an untouched result can be told from a 0 that was written.
  RValue_MarkEmpty(&result);
  RValue arg[3];
  for (RValue& a : arg) {
    RValue_MarkEmpty(&a);
    RValue_SetReal(&a, 0);
  }
  Function_Table()[id].handler(&result, nullptr, nullptr, 3, arg);
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
  EXPECT_NE(capture.Take().find("Trying to use non-existing surface."), std::string::npos);
  ASSERT_TRUE(Function_Find("surface_getpixel", &id));
  // The result is still undefined from the call before, so the real 0 checked next must have been
  // written by surface_getpixel.
  Function_Table()[id].handler(&result, nullptr, nullptr, 3, arg);
  EXPECT_EQ(result.Kind(), VALUE_REAL);
  EXPECT_EQ(result.real, 0);
  CallFunction("surface_save", {0, "x.png"});
  EXPECT_NE(capture.Take().find("Trying to use non-existing surface."), std::string::npos);
}

TEST_F(GraphicGroupTest, AHandlerNeverReadsPastTheArgumentsItWasGiven) {
  ErrorCapture capture;
  // Registered with 5, reads 7: the missing two are reported, not read.
  CallFunction("draw_roundrect_ext", {0, 0, 10, 10, 2});
  EXPECT_NE(capture.Take().find("draw_roundrect_ext argument 6"), std::string::npos);
  // More arguments than it reads are ignored.
  EXPECT_EQ(CallReal("colour_get_red", {33023, 1, 2, 3}), 255);
  // The Take above emptied the capture, so any complaint about an argument here would come from
  // the second call.
  EXPECT_EQ(capture.Take().find("argument"), std::string::npos);
}

TEST(ArrayCreateReals, MakesOneRowOfReals) {
  RValue v;
  RValue_MarkEmpty(&v);
  const double values[] = {0.25, 1, -3};
  Array_CreateReals(&v, 3, values);
  ASSERT_EQ(v.Kind(), VALUE_ARRAY);
  ASSERT_EQ(v.arr->rowCount, 1);
  ASSERT_EQ(v.arr->rows[0].length, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(RefArrayRow_Values(&v.arr->rows[0])[i].Kind(), VALUE_REAL);
    EXPECT_EQ(RefArrayRow_Values(&v.arr->rows[0])[i].real, values[i]);
  }
  // The new array has a single reference, held by v, which is also recorded as its owner.
  EXPECT_EQ(v.arr->refCount, 1);
  EXPECT_EQ(v.arr->owner, &v);
  // The array belongs to v, so clearing v is what releases it.
  RValue_Clear(&v);
}

TEST(TextArgument, WritesAnyValueInItsTextForm) {
  const struct {
    TestValue value;
    // Whole numbers are written without decimals and other reals with two: 2.718 is rounded to
    // 2.72 and 2.5 is padded to 2.50. Strings pass through unchanged.
    const char* text;
  } cases[] = {{7, "7"}, {2.718, "2.72"}, {2.5, "2.50"}, {"as it is", "as it is"}, {-3, "-3"}};
  for (const auto& c : cases) {
    RValue args[3] = {};
    for (RValue& a : args) RValue_MarkEmpty(&a);
    // The routine takes the whole argument list and reads the text from its third place, so the
    // first two only fill the list.
    args[2] = c.value.v;  // a view: released by the case
    char* text = Graphics_TextArgument(args);
    EXPECT_STREQ(text, c.text);
    // The text is allocated for the caller, who must free it, even when the argument was a string
    // already.
    MemoryManager_Free(text);
  }
}

class SpriteDrawArgs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starting from no sprites makes the new one id 0, the only sprite that exists in these tests.
    Sprite_DeleteAll();
    Sprite_New();
  }
  void TearDown() override { Sprite_DeleteAll(); }
};

TEST_F(SpriteDrawArgs, NegativeImageTakesTheInstancesFrameRoundedDown) {
  CInstance self(0, 0, 100001, 0, false);
  self.imageIndex = 2.7f;
  RValue args[2] = {};
  RValue_MarkEmpty(&args[0]);
  RValue_MarkEmpty(&args[1]);
  RValue_SetReal(&args[0], 0);
  RValue_SetReal(&args[1], -1);
  // -5 is neither an expected result nor a value in the arguments, so an output that was never
  // written would show.
  int32_t sprite = -5, image = -5;
  EXPECT_TRUE(Sprite_ReadDrawArgs(&self, args, &sprite, &image));
  EXPECT_EQ(sprite, 0);
  EXPECT_EQ(image, 2);
  // An image of 0 or more is taken as given, and the instance's 2.7 plays no part.
  RValue_SetReal(&args[1], 4);
  EXPECT_TRUE(Sprite_ReadDrawArgs(&self, args, &sprite, &image));
  EXPECT_EQ(image, 4);
}

TEST_F(SpriteDrawArgs, MissingSpriteIsReported) {
  ErrorCapture capture;
  RValue args[2] = {};
  RValue_MarkEmpty(&args[0]);
  RValue_MarkEmpty(&args[1]);
  RValue_SetReal(&args[0], 9);
  RValue_SetReal(&args[1], 0);
  int32_t sprite, image;
  // The image is 0, so no instance is needed to choose a frame. The two outputs are not read after
  // the refusal.
  EXPECT_FALSE(Sprite_ReadDrawArgs(nullptr, args, &sprite, &image));
  EXPECT_NE(capture.Take().find("Trying to draw non-existing sprite."), std::string::npos);
}

}  // namespace
