/*
 * Checks the table of built-in variables that script code reads and writes by name. Each test
 * turns a name into an id with BuiltinVariable_Find and passes it to Variable_GetValue or
 * Variable_SetValue, or goes straight to the table, then compares the result with the instance,
 * room, run state or input state behind it. The fixture builds the table and one instance of
 * object 0 before a test and frees the table afterwards. Much of that state is global, so tests
 * that change it through plain assignments put it back themselves. Many cases pin down
 * conversions: rounding, clamping, and what an index out of range selects.
 */
#include "vm/builtin_variables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "draw/background.h"
#include "draw/draw_startup.h"
#include "gfx/display.h"
#include "io/input_state.h"
#include "services/os_variables.h"
#include "support/error_capture.h"
#include "support/native_events.h"
#include "support/world_fixture.h"
#include "world/error_report.h"
#include "core/game_clock.h"
#include "world/room_table.h"
#include "world/run_state.h"

namespace {

// Owns the object and instance that the accessors below act on. Both pointers belong to the world
// set up by WorldFixture, so a test must not free them.
class BuiltinVariablesTest : public WorldFixture {
 protected:
  // The base world has to exist before the object and instance are added. The built-in table is
  // filled in two steps, and the ids and the total of 207 checked below hold after both.
  void SetUp() override {
    WorldFixture::SetUp();
    BuiltinVariable_Init();
    InitOSVariables();
    object = AddObject(0, "obj");
    self = AddInstance(100001, 0);
  }
  // Undoes SetUp in reverse: the table goes first and the world last.
  void TearDown() override {
    BuiltinVariable_FreeAll();
    // error_last and error_occurred set by a test are no later test's error.
    Error_SetLast(nullptr);
    Error_SetOccurred(false);
    WorldFixture::TearDown();
  }

  // Reads a variable through self. A failed expectation does not stop the test, so a misspelt name
  // is reported here and the call still goes on with the id that was returned. Without an index,
  // kArrayNoIndex is passed, which array variables such as alarm treat as element 0.
  RValue Get(const char* name, int32_t index = kArrayNoIndex) {
    const int id = BuiltinVariable_Find(name);
    EXPECT_GE(id, 0) << name;
    RValue out = TestReal(0.0);
    EXPECT_TRUE(Variable_GetValue(self, id, index, &out)) << name;
    return out;
  }
  // Takes the real field without looking at the kind, so it suits numeric variables; tests that
  // care about undefined, null or pointer kinds call Get instead.
  double Num(const char* name, int32_t index = kArrayNoIndex) { return Get(name, index).real; }
  // Copies the characters into a std::string before RValue_Clear drops the value's reference,
  // since the pointer may not outlive it. A string value with null characters is returned as an
  // empty string.
  std::string Text(const char* name) {
    RValue v = Get(name);
    EXPECT_EQ(v.Kind(), VALUE_STRING) << name;
    std::string s = RValue_GetString(&v) ? RValue_GetString(&v) : "";
    RValue_Clear(&v);
    return s;
  }
  // Returns the setter's answer instead of checking it, because some tests expect a refusal. True
  // does not mean the value was stored: room_speed reports an error for 0 and still answers true.
  bool Set(const char* name, double value, int32_t index = kArrayNoIndex) {
    RValue v = TestReal(value);
    return Variable_SetValue(self, BuiltinVariable_Find(name), index, &v);
  }
  // The temporary string is released as soon as the setter returns, so a later Text call on the
  // same name also shows that the variable holds the text independently of this value.
  bool SetText(const char* name, const char* text) {
    RValue v = TestEmpty();
    RValue_SetString(&v, text);
    const bool ok = Variable_SetValue(self, BuiltinVariable_Find(name), kArrayNoIndex, &v);
    RValue_Clear(&v);
    return ok;
  }

  CObject* object = nullptr;
  CInstance* self = nullptr;
};

// File-level counters, because the native events are plain functions and have no state of their
// own. The test that uses them sets both to zero first.
int g_noMoreLives = 0;
int g_noMoreHealth = 0;
void CountNoMoreLives(CInstance*, CInstance*) { ++g_noMoreLives; }
void CountNoMoreHealth(CInstance*, CInstance*) { ++g_noMoreHealth; }

// Ids are positions in the table, so inserting or moving an entry shifts those behind it. The
// sample takes names from across the whole table, which makes such a shift show up as a wrong name
// at a known id.
TEST_F(BuiltinVariablesTest, CatalogueOrderIdsAndWritability) {
  EXPECT_EQ(g_builtinVariableCount, 207);
  struct Entry {
    int id;
    const char* name;
    bool writable;
  } sample[] = {
      {0, "x", true},
      {12, "gravity_direction", true},
      {13, "object_index", false},
      {14, "id", false},
      {15, "alarm", true},
      {20, "bbox_left", false},
      {26, "image_single", true},
      {27, "image_number", false},
      {39, "path_index", false},
      {50, "timeline_loop", true},
      {51, "async_load", false},
      {52, "iap_data", false},
      {53, "phy_rotation", true},
      {65, "phy_active", true},
      {66, "phy_mass", false},
      {80, "phy_col_normal_y", false},
      {83, "webgl_enabled", false},
      {84, "argument_relative", false},
      {85, "argument", true},
      {86, "argument0", true},
      {101, "argument15", true},
      {102, "argument_count", false},
      {107, "null", false},
      {108, "room", true},
      {112, "transition_steps", true},
      {116, "game_id", false},
      {125, "instance_id", false},
      {126, "room_width", true},
      {127, "room_height", true},
      {131, "background_color", true},
      {134, "background_showcolour", true},
      {140, "background_width", false},
      {151, "view_current", false},
      {167, "view_surface_id", true},
      {168, "mouse_x", false},
      {175, "keyboard_string", true},
      {182, "caption_health", true},
      {192, "current_second", false},
      {196, "event_action", false},
      {199, "error_last", true},
      {200, "application_surface", false},
      {201, "os_type", false},
      {204, "os_browser", false},
      {206, "browser_height", false},
  };
  for (const Entry& e : sample) {
    EXPECT_STREQ(BuiltinVariable_GetName(e.id), e.name) << e.id;
    EXPECT_EQ(BuiltinVariable_Find(e.name), e.id) << e.name;
    // The writable flag and the presence of a setter must agree: a flag without a setter would
    // promise a write that has nothing to carry it out.
    EXPECT_EQ(g_builtinVariables[e.id].writable != 0, e.writable) << e.name;
    EXPECT_EQ(g_builtinVariables[e.id].setter != nullptr, e.writable) << e.name;
  }
  // With 207 entries the last id is 206, so 207 is the first past the end. Both it and -1 give the
  // placeholder text rather than reading outside the table.
  EXPECT_STREQ(BuiltinVariable_GetName(207), "<unknown built-in variable>");
  EXPECT_STREQ(BuiltinVariable_GetName(-1), "<unknown built-in variable>");
}

// SetUp has already registered everything once. A second run must start over, giving 207 entries
// again and not 414.
TEST_F(BuiltinVariablesTest, InitRegistersAgainFromEmpty) {
  BuiltinVariable_Init();
  InitOSVariables();
  EXPECT_EQ(g_builtinVariableCount, 207);
  EXPECT_STREQ(BuiltinVariable_GetName(0), "x");
}

// The two spellings are separate entries with their own ids, 131 and 133, over one stored value,
// so a write through either is seen through the other. The colour reads back as unsigned 32-bit:
// -1 becomes 4294967295, which is 2^32 - 1.
TEST_F(BuiltinVariablesTest, ColourSpellingsShareTheirState) {
  EXPECT_EQ(BuiltinVariable_Find("background_colour"), 133);
  EXPECT_EQ(BuiltinVariable_Find("background_color"), 131);
  EXPECT_TRUE(Set("background_colour", 255));
  EXPECT_EQ(Num("background_color"), 255.0);
  EXPECT_TRUE(Set("background_showcolor", 0));
  EXPECT_EQ(Num("background_showcolour"), 0.0);
  EXPECT_TRUE(Set("background_color", -1));
  EXPECT_EQ(Num("background_colour"), 4294967295.0);
}

TEST_F(BuiltinVariablesTest, InstanceConversions) {
  struct Case {
    const char* name;
    double written;
    double read;
  } cases[] = {
      {"x", 10.3, static_cast<double>(10.3f)},
      {"solid", -1, 1},
      {"solid", 0.5, 0},
      {"solid", 1.5, 1},
      {"visible", 0, 0},
      {"timeline_running", -1, 0},
      {"timeline_running", 1, 1},
      {"timeline_loop", 0.5, 0},
      {"path_position", 1.5, 1},
      {"path_position", -0.2, 0},
      {"image_blend", -1, 4294967295.0},
      {"image_blend", 2.5, 2},
      {"sprite_index", 3.5, 4},
      {"path_endaction", 2.5, 2},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Set(c.name, c.written)) << c.name;
    EXPECT_EQ(Num(c.name), c.read) << c.name << " " << c.written;
  }
}

// Valid alarms are 0 to 11. Index 12 lands on alarm 0, as do a missing index and -1, while 11 is
// still an element of its own: after both writes alarm 0 holds 5 and alarm 11 holds 9.
TEST_F(BuiltinVariablesTest, AlarmIndexOutsideTheRangeMeansAlarmZero) {
  EXPECT_TRUE(Set("alarm", 5, 12));
  EXPECT_EQ(self->alarm[0], 5);
  EXPECT_EQ(Num("alarm"), 5.0);
  EXPECT_TRUE(Set("alarm", 9, 11));
  EXPECT_EQ(Num("alarm", 11), 9.0);
  EXPECT_EQ(Num("alarm", -1), 5.0);
}

// image_single has no storage of its own; it is a view of imageIndex and imageSpeed. It reads -1
// while the speed is not zero and the frame once it is. Writing 2 sets frame 2 and speed 0.
// Writing -1 sets the speed to 1, not to the earlier 0.5, and leaves the frame alone.
TEST_F(BuiltinVariablesTest, ImageSingleFreezesOrRestartsTheAnimation) {
  self->imageIndex = 1.0f;
  self->imageSpeed = 0.5f;
  EXPECT_EQ(Num("image_single"), -1.0);
  EXPECT_TRUE(Set("image_single", 2));
  EXPECT_EQ(self->imageIndex, 2.0f);
  EXPECT_EQ(self->imageSpeed, 0.0f);
  EXPECT_EQ(Num("image_single"), 2.0);
  EXPECT_TRUE(Set("image_single", -1));
  EXPECT_EQ(self->imageSpeed, 1.0f);
  EXPECT_EQ(self->imageIndex, 2.0f);
}

// Writing the depth the instance already has queues nothing. Two real changes, to 4 and then 8,
// share one queue entry, and the new depth can be read before the queue is worked off.
TEST_F(BuiltinVariablesTest, DepthWritesQueueTheInstanceOnce) {
  EXPECT_TRUE(Set("depth", 0));
  EXPECT_EQ(g_pendingDepthChanges.count, 0);
  EXPECT_TRUE(Set("depth", 4));
  EXPECT_TRUE(Set("depth", 8));
  EXPECT_EQ(g_pendingDepthChanges.count, 1);
  EXPECT_EQ(Num("depth"), 8.0);
}

// Speed and direction must be recomputed when a component is written, and the components when the
// direction is. The y axis points down, so hspeed 3 with vspeed -3 is 45 degrees. Writing 450
// wraps to 90.
TEST_F(BuiltinVariablesTest, MotionStaysInStep) {
  EXPECT_TRUE(Set("hspeed", 3));
  EXPECT_EQ(Num("speed"), 3.0);
  EXPECT_EQ(Num("direction"), 0.0);
  EXPECT_TRUE(Set("vspeed", -3));
  EXPECT_NEAR(Num("direction"), 45.0, 1e-4);
  EXPECT_TRUE(Set("direction", 450));
  EXPECT_NEAR(Num("direction"), 90.0, 1e-4);
  EXPECT_NEAR(Num("vspeed"), -Num("speed"), 1e-4);
  // Compared exactly, unlike the lines above: a cosine of 90 degrees in floating point leaves a
  // tiny remainder, and hspeed must not keep it.
  EXPECT_EQ(Num("hspeed"), 0.0);
}

// The measures are the sprite's own times the instance's scale, and 0 while there is no sprite.
// With image_xscale 2 the width is 16 * 2 = 32 and the x offset 4 * 2 = 8; the height stays 8
// because the y scale was not changed.
TEST_F(BuiltinVariablesTest, SpriteMeasuresAndFrames) {
  EXPECT_EQ(Num("sprite_width"), 0.0);
  const int32_t sprite = Sprite_New();
  CSprite* s = Sprite_Get(sprite);
  s->width = 16;
  s->height = 8;
  s->originX = 4;
  s->frameCount = 3;
  EXPECT_TRUE(Set("sprite_index", sprite));
  EXPECT_TRUE(Set("image_xscale", 2));
  EXPECT_EQ(Num("sprite_width"), 32.0);
  EXPECT_EQ(Num("sprite_height"), 8.0);
  EXPECT_EQ(Num("sprite_xoffset"), 8.0);
  EXPECT_EQ(Num("image_number"), 3.0);
}

// Here both reading and writing answer false, unlike the room variables, which fall back to
// element 0 or report an error and carry on.
TEST_F(BuiltinVariablesTest, PhysicsVariablesWithoutABodyFail) {
  RValue out = TestReal(0.0);
  EXPECT_FALSE(Variable_GetValue(self, BuiltinVariable_Find("phy_mass"), kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 0.0);
  EXPECT_FALSE(Set("phy_rotation", 10));
}

// Views and background layers each have elements 0 to 7 here, so index 8 or 9 reaches element 0
// for writing as well as for reading.
TEST_F(BuiltinVariablesTest, RoomVariables) {
  room.views[0].xview = 0.0f;
  EXPECT_TRUE(Set("view_xview", 12, 8));
  EXPECT_EQ(room.views[0].xview, 12.0f);
  EXPECT_EQ(Num("view_xview", 8), 12.0);
  EXPECT_TRUE(Set("background_visible", -1));
  EXPECT_EQ(Num("background_visible"), 0.0);
  EXPECT_TRUE(Set("background_x", 5, 9));
  EXPECT_EQ(room.backgrounds[0].x, 5.0f);
  EXPECT_TRUE(Set("room_persistent", 0.5));
  EXPECT_EQ(Num("room_persistent"), 0.0);
  EXPECT_TRUE(Set("room_width", 1024.4));
  EXPECT_EQ(room.width, 1024);

  {
    ErrorCapture capture;
    // The value is rounded before it is tested, so 0.4 counts as 0 and is refused like the others.
    // The setter still answers true and the room keeps its speed of 30.
    for (double speed : {0.0, -5.0, 0.4}) {
      EXPECT_TRUE(Set("room_speed", speed));
      EXPECT_NE(capture.Take().find("Trying to set the room speed to a value <= 0."), std::string::npos);
      EXPECT_FALSE(Error_AbortRequested());  // not fatal: the game goes on
    }
    EXPECT_EQ(Num("room_speed"), 30.0);
    EXPECT_TRUE(Set("room_speed", 59.5));
    EXPECT_EQ(Num("room_speed"), 60.0);
  }

  EXPECT_TRUE(SetText("room_caption", "Level"));
  EXPECT_EQ(Text("room_caption"), "Level");
  // A number is accepted but clears the caption to null, and the getter turns that null into an
  // empty string.
  EXPECT_TRUE(Set("room_caption", 3));
  EXPECT_EQ(room.caption, nullptr);
  EXPECT_EQ(Text("room_caption"), "");
}

// instance_id is indexed by position in the room, here the order in which the instances were
// added. A position outside the list gives -4 instead of falling back to position 0 as alarm does.
TEST_F(BuiltinVariablesTest, RoomInstancesByPosition) {
  AddInstance(100002, 0);
  EXPECT_EQ(Num("instance_count"), 2.0);
  EXPECT_EQ(Num("instance_id", 0), 100001.0);
  EXPECT_EQ(Num("instance_id", 1), 100002.0);
  EXPECT_EQ(Num("instance_id", 2), -4.0);
  EXPECT_EQ(Num("instance_id", -1), -4.0);
}

// The number in the message shows how the room was rounded: 2.5 asks for room 2 and 3.5 for room
// 4. The setter answers true even though the room does not exist.
TEST_F(BuiltinVariablesTest, RoomChangeAndTransitions) {
  ErrorCapture capture;
  // No rooms here: the room change names the room it was asked for.
  EXPECT_TRUE(Set("room", 2.5));
  EXPECT_NE(capture.Take().find("Unexisting room number: 2\n"), std::string::npos);
  EXPECT_TRUE(Set("room", 3.5));
  EXPECT_NE(capture.Take().find("Unexisting room number: 4\n"), std::string::npos);

  for (int i = 0; i < 2; ++i) {  // logged every time
    EXPECT_TRUE(Set("transition_kind", 5));
    EXPECT_NE(capture.Take().find("BUG: Room transitions don't function well - setting to 0 - look at "
                                  "Variable_BuiltIn SV_TransitionKind() .\n"),
              std::string::npos);
    EXPECT_EQ(Num("transition_kind"), 0.0);
  }
}

TEST_F(BuiltinVariablesTest, RoomOrderAndBackgroundSizesComeFromTheirTables) {
  EXPECT_EQ(Num("room_first"), -1.0);  // no order read
  EXPECT_EQ(Num("room_last"), -1.0);
  // The first word is the count and the rest are room numbers in play order: three rooms, 4, 7 and
  // 2. First and last therefore follow the order of the list, not the size of the numbers.
  const uint32_t order[] = {3, 4, 7, 2};
  ASSERT_TRUE(Room_LoadOrder(reinterpret_cast<const uint8_t*>(order), sizeof order, 15));
  EXPECT_EQ(Num("room_first"), 4.0);
  EXPECT_EQ(Num("room_last"), 2.0);
  RoomOrder_Free();

  // An extra background comes first, so that wide is not the first one and its size can only be
  // reached through the layer's index field.
  Background_New();
  const int32_t wide = Background_New();
  Background_Get(wide)->width = 64;
  Background_Get(wide)->height = 48;
  room.backgrounds[0].index = wide;
  room.backgrounds[3].index = 7;  // no such background
  EXPECT_EQ(Num("background_width"), 64.0);
  EXPECT_EQ(Num("background_height", 12), 48.0);  // outside 0 .. 7: layer 0
  EXPECT_EQ(Num("background_width", 3), 0.0);
  EXPECT_EQ(Num("background_height", 3), 0.0);
  Background_DeleteAll();
}

// The clock moves during the test, so current_time is held between a reading taken before it and
// one taken after it rather than compared with a fixed value.
TEST_F(BuiltinVariablesTest, ClocksReadTheFrameTick) {
  Timing_Init();
  g_deltaTime = 16667;
  EXPECT_EQ(Num("delta_time"), 16667.0);
  const double before = static_cast<double>(Timing_Time() / 1000);
  const double now = Num("current_time");
  EXPECT_GE(now, before);
  EXPECT_LE(now, static_cast<double>(Timing_Time() / 1000));
  g_deltaTime = 0;
}

TEST_F(BuiltinVariablesTest, AntiAliasingLevelsComeFromTheDevice) {
  const uint32_t saved = g_display.antiAliasMask;
  g_display.antiAliasMask = 0x0C;
  EXPECT_EQ(Num("display_aa"), 12.0);
  g_display.antiAliasMask = saved;
}

// score is rounded to a whole number, 10.5 to 10, while health keeps its fraction. error_occurred
// does not follow the half-to-even rule: 0.5 already counts as true.
TEST_F(BuiltinVariablesTest, RunStateVariables) {
  EXPECT_TRUE(Set("score", 10.5));
  EXPECT_EQ(g_runState.score, 10);
  EXPECT_TRUE(Set("health", 0.25));
  EXPECT_EQ(Num("health"), 0.25);
  EXPECT_TRUE(Set("show_score", 0));
  EXPECT_EQ(Num("show_score"), 0.0);
  EXPECT_TRUE(g_runState.captionFlag);
  EXPECT_TRUE(SetText("caption_lives", "Lives: "));
  EXPECT_EQ(Text("caption_lives"), "Lives: ");
  EXPECT_TRUE(Set("error_occurred", 0.5));
  EXPECT_EQ(Num("error_occurred"), 1.0);
  EXPECT_TRUE(SetText("error_last", "oops"));
  EXPECT_EQ(Text("error_last"), "oops");
  EXPECT_TRUE(Set("keyboard_string", 3));
  EXPECT_EQ(Text("keyboard_string"), "");
  EXPECT_TRUE(SetText("keyboard_lastchar", "Q"));
  EXPECT_EQ(Text("keyboard_lastchar"), "Q");
}

// Some of these entries differ by kind and not by number: undefined and null each have their own
// kind, and the two pointers are told apart by their bits, -1 for the invalid one and null for the
// other.
TEST_F(BuiltinVariablesTest, FixedValues) {
  EXPECT_EQ(Num("os_browser"), -1.0);
  EXPECT_EQ(Num("os_type"), 0.0);
  EXPECT_EQ(Num("os_device"), -1.0);
  EXPECT_EQ(Num("webgl_enabled"), 1.0);
  EXPECT_EQ(Num("application_surface"), -17899859.0);
  EXPECT_EQ(Num("secure_mode"), 0.0);
  EXPECT_EQ(Num("async_load"), -1.0);
  EXPECT_EQ(Text("game_guid"), "");
  EXPECT_EQ(Get("undefined").Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Get("null").Kind(), VALUE_NULL);
  RValue invalid = Get("pointer_invalid");
  EXPECT_EQ(invalid.Kind(), VALUE_PTR);
  EXPECT_EQ(invalid.v64, -1);
  EXPECT_EQ(Get("pointer_null").ptr, nullptr);
}

// The argument variables work directly on the caller's array. For argument the index picks the
// argument, and the count decides which slots may be used, whatever the real length of the array.
TEST_F(BuiltinVariablesTest, ScriptArguments) {
  RValue args[2] = {TestReal(42.0), TestReal(1.0)};
  g_currentArguments = args;
  g_currentArgumentCount = 2;
  EXPECT_EQ(Num("argument_count"), 2.0);
  EXPECT_EQ(Num("argument0"), 42.0);
  EXPECT_EQ(Num("argument", 0), 42.0);
  EXPECT_EQ(Get("argument2").Kind(), VALUE_UNDEFINED);
  EXPECT_TRUE(Set("argument0", 7));
  EXPECT_EQ(args[0].real, 7.0);
  EXPECT_TRUE(Set("argument", 5, 1));
  EXPECT_EQ(args[1].real, 5.0);
  EXPECT_TRUE(Set("argument", 6, 40));  // outside 0 to 15: argument 0
  EXPECT_EQ(args[0].real, 6.0);
  // The array still has two elements, but argument 1 is now past the count. A read reports the
  // error yet succeeds with undefined; a write reports the same error and is refused.
  g_currentArgumentCount = 1;

  ErrorCapture capture;
  const char* kNotProvided = "illegal access of argument, argument is not provided to script";
  RValue out = Get("argument", 1);
  EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
  EXPECT_NE(capture.Take().find(kNotProvided), std::string::npos);
  // Writes past the count would land outside the caller's array: refused with
  // the same error, and nothing is written.
  EXPECT_FALSE(Set("argument1", 7));
  EXPECT_NE(capture.Take().find(kNotProvided), std::string::npos);
  EXPECT_FALSE(Set("argument", 7, 3));
  EXPECT_NE(capture.Take().find(kNotProvided), std::string::npos);
  EXPECT_EQ(args[1].real, 5.0);
  // args is a local array, so the global pointer must be dropped before the test ends. It also
  // gives one more case: with a count of 0 even argument0 is refused, with no array to touch.
  g_currentArguments = nullptr;
  g_currentArgumentCount = 0;
  EXPECT_FALSE(Set("argument0", 7));
  EXPECT_NE(capture.Take().find(kNotProvided), std::string::npos);
}

// For argument0 the index selects an element inside the array held by that argument, whereas for
// argument it selects the argument itself. Writing element 1 changes the array in place, next to
// the 3 stored at element 2.
TEST_F(BuiltinVariablesTest, ArgumentElementsOfAnArrayArgument) {
  RValue args[1] = {TestEmpty()};
  RValue element = TestReal(3.0);
  Array_SetElement(&args[0], &element, 2);
  g_currentArguments = args;
  g_currentArgumentCount = 1;
  EXPECT_EQ(Num("argument0", 2), 3.0);
  EXPECT_TRUE(Set("argument0", 9, 1));
  EXPECT_EQ(Num("argument0", 1), 9.0);
  RValue_Clear(&args[0]);
  g_currentArguments = nullptr;
  g_currentArgumentCount = 0;
}

// Edges are whole numbers and inclusive. Without a sprite, 10.7 gives 10 and -3.2 gives -3,
// towards zero. With the 16-pixel sprite and origin 8, x 100 gives 100 - 8 = 92 to 92 + 15 = 107.
// Doubling the x scale gives 84 to 115. Turning by 90 degrees moves the long side to y: 50 - 16 =
// 34 to 50 + 16 - 1 = 65.
TEST_F(BuiltinVariablesTest, BoundingBoxFollowsTheInstance) {
  EXPECT_TRUE(Set("x", 10.7));
  EXPECT_TRUE(Set("y", -3.2));
  EXPECT_EQ(Num("bbox_left"), 10.0);  // no sprite: the position, truncated
  EXPECT_EQ(Num("bbox_bottom"), -3.0);

  const int32_t sprite = Sprite_New();
  CSprite* s = Sprite_Get(sprite);
  s->width = s->height = 16;
  s->bboxRight = s->bboxBottom = 15;
  s->originX = s->originY = 8;
  s->frameCount = 1;
  EXPECT_TRUE(Set("sprite_index", sprite));
  EXPECT_TRUE(Set("x", 100));
  EXPECT_TRUE(Set("y", 50));
  EXPECT_EQ(Num("bbox_left"), 92.0);
  EXPECT_EQ(Num("bbox_right"), 107.0);
  EXPECT_EQ(Num("bbox_top"), 42.0);
  EXPECT_EQ(Num("bbox_bottom"), 57.0);
  EXPECT_TRUE(Set("image_xscale", 2));
  EXPECT_EQ(Num("bbox_left"), 84.0);
  EXPECT_EQ(Num("bbox_right"), 115.0);
  EXPECT_TRUE(Set("image_angle", 90));
  EXPECT_EQ(Num("bbox_left"), 92.0);
  EXPECT_EQ(Num("bbox_right"), 107.0);
  EXPECT_EQ(Num("bbox_top"), 34.0);
  EXPECT_EQ(Num("bbox_bottom"), 65.0);
  // The position, scale and angle writes make the stored box out of date; reading an edge has to
  // bring it up to date and clear the mark.
  EXPECT_EQ(self->bboxDirty, 0);
}

TEST_F(BuiltinVariablesTest, RunStateDefaults) {
  RunState_Init();
  EXPECT_EQ(Text("caption_health"), "Health: ");
  EXPECT_EQ(Text("caption_score"), "");
  EXPECT_EQ(Text("caption_lives"), "");
  EXPECT_EQ(Num("lives"), -1.0);
  EXPECT_EQ(Num("score"), 0.0);
  EXPECT_EQ(Num("health"), 100.0);
  EXPECT_EQ(Num("show_score"), 1.0);
  EXPECT_EQ(Num("show_lives"), 0.0);
  EXPECT_EQ(Num("show_health"), 0.0);
  EXPECT_EQ(Num("cursor_sprite"), -1.0);
  EXPECT_EQ(Num("transition_kind"), 0.0);
  EXPECT_EQ(Num("view_current"), 0.0);
  EXPECT_EQ(Num("game_id"), 0.0);
  RunState_Free();
}

// Covers the same conversions for run state, room and input variables. NaN and 1e10 do not fit a
// 32-bit integer, and both become its lowest value, -2147483648. background_blend stays signed, so
// -1 reads as -1, unlike background_colour.
TEST_F(BuiltinVariablesTest, WholeNumbersAndSwitches) {
  struct Case {
    const char* name;
    double written;
    double read;
  } cases[] = {
      {"score", 2.5, 2},
      {"score", 3.5, 4},
      {"score", std::nan(""), -2147483648.0},
      {"score", 1e10, -2147483648.0},
      {"cursor_sprite", -0.5, 0},
      {"room_width", 99.5, 100},
      {"show_lives", 0.5, 0},
      {"show_lives", 1.5, 1},
      {"show_lives", -1, 0},
      {"view_visible", 0.6, 1},
      {"view_enabled", -3, 0},
      {"view_hborder", 7.5, 8},
      {"view_xview", 10.3, static_cast<double>(10.3f)},
      {"background_blend", -1, -1},
      {"background_colour", 16777215.4, 16777215},
      {"background_alpha", 0.1, static_cast<double>(0.1f)},
      {"background_index", 2.5, 2},
      {"health", 0.25, 0.25},  // not rounded
      {"error_occurred", 0.49, 0},
      {"error_occurred", 0.5, 1},
      {"mouse_button", 2.5, 2},
      {"keyboard_key", 65.5, 66},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Set(c.name, c.written)) << c.name;
    EXPECT_EQ(Num(c.name), c.read) << c.name << " " << c.written;
  }
}

// An event is raised when the old value is above 0 and the new one is not. Lives are rounded
// first, so going from 1 to 0.4 is a step to 0 and counts, while health 0.25 is still above 0. NaN
// is neither above nor at most 0, so neither the step to it nor the step from it to 0 raises
// anything.
TEST_F(BuiltinVariablesTest, LivesAndHealthRaiseTheirEventOnTheCrossingOnly) {
  NativeEvents native;
  NativeEvents::Give(object, 7, 6, native.Add(CountNoMoreLives));
  NativeEvents::Give(object, 7, 9, native.Add(CountNoMoreHealth));
  g_noMoreLives = g_noMoreHealth = 0;
  g_runState.pendingRoomCode = kRoomCodeNone;
  g_runState.lives = -1;
  g_runState.health = 100.0;
  const struct {
    const char* name;
    double written;
    int lives, health;  // events raised so far
  } steps[] = {
      {"lives", 3, 0, 0},       {"lives", 0, 1, 0},     {"lives", -1, 1, 0},  {"lives", 1, 1, 0},
      {"lives", 0.4, 2, 0},     {"health", 0.25, 2, 0}, {"health", 0, 2, 1},  {"health", -5, 2, 1},
      {"health", 10, 2, 1},     {"health", std::nan(""), 2, 1},  {"health", 0, 2, 1},
  };
  for (const auto& step : steps) {
    EXPECT_TRUE(Set(step.name, step.written));
    EXPECT_EQ(g_noMoreLives, step.lives) << step.name << " " << step.written;
    EXPECT_EQ(g_noMoreHealth, step.health) << step.name << " " << step.written;
  }
}

// The last character is kept as a code and encoded as UTF-8 when read: 0xE9 becomes the two bytes
// C3 A9, and code 0 becomes an empty string.
TEST_F(BuiltinVariablesTest, KeyboardCharactersAndText) {
  IO_SetLastChar(0xE9);
  EXPECT_EQ(Text("keyboard_lastchar"), "\xC3\xA9");
  IO_SetLastChar(0);
  EXPECT_EQ(Text("keyboard_lastchar"), "");
  EXPECT_TRUE(SetText("keyboard_lastchar", "xy"));  // the first byte
  EXPECT_EQ(IO_GetLastChar(), 'x');
  EXPECT_TRUE(SetText("keyboard_lastchar", ""));
  EXPECT_EQ(IO_GetLastChar(), 0u);
  EXPECT_TRUE(Set("keyboard_lastchar", 65));  // not a string: unchanged
  EXPECT_EQ(IO_GetLastChar(), 0u);
  EXPECT_TRUE(SetText("keyboard_string", "typed"));
  EXPECT_EQ(Text("keyboard_string"), "typed");
  EXPECT_TRUE(Set("keyboard_string", 5));  // not a string: emptied
  EXPECT_EQ(Text("keyboard_string"), "");
  IO_Clear();
}

// Values that are no key or button are ignored, yet the setter still answers true, so a script
// cannot tell from the result. The mouse position comes from device 0 of the step's input.
TEST_F(BuiltinVariablesTest, KeysAndButtonsReadTheStepTables) {
  IO_Clear();
  EXPECT_TRUE(Set("keyboard_lastkey", 65));
  EXPECT_EQ(IO_GetLastKey(), 65);
  EXPECT_TRUE(Set("keyboard_key", 300));  // not a key code: unchanged
  EXPECT_TRUE(Set("keyboard_key", 66));
  EXPECT_EQ(Num("keyboard_key"), 66.0);
  EXPECT_TRUE(Set("mouse_button", 2));
  EXPECT_TRUE(Set("mouse_button", 0));  // not a button: unchanged
  EXPECT_EQ(Num("mouse_button"), 2.0);
  EXPECT_TRUE(Set("mouse_lastbutton", 3));
  EXPECT_EQ(IO_GetLastMouseButton(0), 3);
  g_stepInput.deviceMouseX[0] = 17;
  g_stepInput.deviceMouseY[0] = -4;
  EXPECT_EQ(Num("mouse_x"), 17.0);
  EXPECT_EQ(Num("mouse_y"), -4.0);
  g_stepInput.deviceMouseX[0] = g_stepInput.deviceMouseY[0] = 0;
  IO_Clear();
  g_stepInput.currentKey = 0;
}

}  // namespace
