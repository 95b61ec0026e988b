// The drag-and-drop actions over a small world: the relative flag, the
// motion pad, comparisons, lives and health events, instance creation and
// the action particle slots.
#include "gameplay/action_functions.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "draw/particles.h"
#include "gameplay/gameplay_startup.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/native_events.h"
#include "support/world_fixture.h"
#include "vm/builtin_variables.h"
#include "core/random.h"

namespace {

// Objects 0 and 1 of the small world: the calling instance belongs to the first, while the second
// exists to hold the two listener events and to be counted.
constexpr int32_t kPlayer = 0;
constexpr int32_t kListener = 1;

// The native handlers are plain functions with no state of their own, so they count here; SetUp
// sets both back to zero.
int g_noMoreLives = 0;
int g_noMoreHealth = 0;
void CountLives(CInstance*, CInstance*) { ++g_noMoreLives; }
void CountHealth(CInstance*, CInstance*) { ++g_noMoreHealth; }

// Puts two instances in the room and calls actions by name through the function table, with `self`
// as the caller. The run state and the relative flag are globals that outlive a test, so both
// SetUp and TearDown put them back.
class ActionFunctionsTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // Emptied first, so that the names found later are those InitActionFunctions registers.
    Function_FreeTable();
    InitActionFunctions();
    g_runState.pendingRoomCode = kRoomCodeNone;
    g_argumentRelative = 0;
    g_noMoreLives = g_noMoreHealth = 0;
    // What another test left: the tests count from a game's first values.
    g_runState.lives = -1;
    g_runState.health = 100.0;
    g_runState.score = 0;
    AddObject(kPlayer, "obj_player");
    CObject* listener = AddObject(kListener, "obj_listener");
    // Event 7/6 is the one expected when the lives run out and 7/9 the one for health; the
    // instance of this object created below receives them.
    NativeEvents::Give(listener, 7, 6, native_.Add(CountLives));
    NativeEvents::Give(listener, 7, 9, native_.Add(CountHealth));
    // The tests count from this position: a relative move by (10, -5) ends at (110, 45), and the
    // alignment question divides 100 and 50.
    self = AddInstance(100001, kPlayer, 100.0f, 50.0f);
    AddInstance(100002, kListener, 0.0f, 0.0f);
  }
  void TearDown() override {
    // A new action system forgets the types of the old one's slots; they stay
    // in the type table until it is emptied.
    Action_FreeParticles();
    ParticleType_DestroyAll();
    g_argumentRelative = 0;
    g_runState.lives = -1;
    g_runState.health = 100.0;
    g_runState.score = 0;
    Function_FreeTable();
    WorldFixture::TearDown();
  }

  // `marker` is what the result holds before the handler runs, so a handler that writes no result
  // can be told by the -123 that is still there.
  TestValue Call(const char* name, const std::vector<TestValue>& arguments, double marker = -123.0) {
    return CallFunction(name, arguments, self, nullptr, marker);
  }
  double Real(const char* name, const std::vector<TestValue>& arguments) { return Call(name, arguments).Real(); }

  NativeEvents native_;
  CInstance* self = nullptr;
};

TEST_F(ActionFunctionsTest, TheRelativeFlagAddsToTheCurrentValues) {
  self->SetHSpeed(3);
  // With the flag off the argument replaces the value: 2, not 3 + 2.
  Call("action_set_hspeed", {2});
  EXPECT_FLOAT_EQ(self->hspeed, 2);

  self->SetHSpeed(3);
  // The flag stays set across calls until another action_set_relative, so everything down to the
  // call with 0 adds: 3 + 2 = 5 here, then 100 + 10 and 50 - 5 for the move.
  Call("action_set_relative", {1});
  EXPECT_EQ(g_argumentRelative, 1);
  Call("action_set_hspeed", {2});
  EXPECT_FLOAT_EQ(self->hspeed, 5);
  Call("action_move_to", {10, -5});
  EXPECT_FLOAT_EQ(self->x, 110);
  EXPECT_FLOAT_EQ(self->y, 45);
  self->friction = 1;
  self->timelineSpeed = 1;
  self->timelinePosition = 4;
  Call("action_set_friction", {0.5});
  Call("action_set_timeline_speed", {2});
  // A negative amount steps back: 4 + -1 = 3.
  Call("action_set_timeline_position", {-1});
  EXPECT_FLOAT_EQ(self->friction, 1.5f);
  EXPECT_FLOAT_EQ(self->timelineSpeed, 3);
  EXPECT_FLOAT_EQ(self->timelinePosition, 3);

  // An alarm that is off is set; a running one is added to.
  self->SetAlarm(0, -1);
  // An alarm that is off holds -1. Adding to that would give 9, so the first call has to set 10,
  // and the second then makes 10 + 10 = 20.
  Call("action_set_alarm", {10, 0});
  EXPECT_EQ(self->GetAlarm(0), 10);
  Call("action_set_alarm", {10, 0});
  EXPECT_EQ(self->GetAlarm(0), 20);
  Call("action_set_alarm", {10, 12});  // no alarm 12: nothing, and nothing written out of range
  EXPECT_EQ(self->GetAlarm(11), -1);

  Call("action_set_relative", {0});
  // The alarm stands at 20 here; with the flag off it becomes 7, not 27.
  Call("action_set_alarm", {7, 0});
  EXPECT_EQ(self->GetAlarm(0), 7);
}

// The pad is a text of nine '0' or '1' characters, one for each cell, read from the bottom row up
// and from left to right. Index 0 is therefore down-left (225 degrees), 4 the centre and 8
// up-right (45).
TEST_F(ActionFunctionsTest, ThePadPicksAnAllowedDirectionOrStops) {
  ErrorCapture errors;
  // Neither value is zero, so a call that wrongly stops the instance would show.
  self->SetSpeed(1);
  self->SetDirection(45);
  Call("action_move", {"11111111", 4});  // eight characters
  EXPECT_NE(errors.Take().find("Wrong argument to action_move()."), std::string::npos);
  EXPECT_FLOAT_EQ(self->speed, 1);
  EXPECT_FLOAT_EQ(self->direction, 45);

  Call("action_move", {"000000000", 4});  // nothing allowed: nothing changes
  EXPECT_FLOAT_EQ(self->speed, 1);

  // The centre means stop whatever speed is passed: the 5 is not used, and the direction goes from
  // 45 to 0 as well.
  Call("action_move", {"000010000", 5});  // only the centre: stop
  EXPECT_FLOAT_EQ(self->speed, 0);
  EXPECT_FLOAT_EQ(self->direction, 0);

  struct Case {
    const char* pad;
    float direction;
  };
  // With a single '1' there is nothing to choose between, so the result is the same on each run.
  for (const Case& c : {Case{"100000000", 225}, Case{"010000000", 270}, Case{"000001000", 0}, Case{"000000001", 45},
                        Case{"000000010", 90}}) {
    Call("action_move", {c.pad, 3});
    EXPECT_FLOAT_EQ(self->speed, 3) << c.pad;
    EXPECT_FLOAT_EQ(self->direction, c.direction) << c.pad;
  }
  // The Take() above already removed the message for the short pad; this one shows that no
  // nine-character pad was refused.
  EXPECT_EQ(errors.Take().find("Wrong argument"), std::string::npos);
}

// The operators, as the table below fixes them: 0 equal, 1 less, 2 greater, 3 less or equal, 4
// greater or equal.
TEST_F(ActionFunctionsTest, VariablesCompareOnlyWithTheirOwnKind) {
  ErrorCapture errors;
  // The number 1 and the text "1" are not converted to each other: the call reports an error and
  // answers 0.
  EXPECT_EQ(Real("action_if_variable", {1, "1", 0}), 0);
  EXPECT_NE(errors.Take().find("Cannot compare arguments."), std::string::npos);

  struct Case {
    TestValue a, b;
    int op;
    double expected;
  };
  // Texts compare byte by byte, and a prefix comes before the longer text. The last row needs
  // unsigned bytes: 0xC3 is 195 and sorts after 'a' (97), while as a signed char it would be
  // negative and sort before it.
  const Case cases[] = {
      {2, 2, 0, 1},         {2, 3, 0, 0},         {2, 3, 1, 1},         {3, 2, 1, 0},     {3, 2, 2, 1},
      {2, 2, 3, 1},         {3, 2, 3, 0},         {2, 2, 4, 1},         {1, 2, 4, 0},     {"abc", "abd", 1, 1},
      {"abd", "abc", 2, 1}, {"same", "same", 0, 1}, {"a", "ab", 1, 1},  {"\xc3", "a", 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Real("action_if_variable", {c.a, c.b, c.op}), c.expected) << c.a.Text() << c.a.Real() << " " << c.op;
  }
  EXPECT_EQ(errors.Take().find("Cannot compare"), std::string::npos);
}

// The event belongs to the step from above zero down to zero, not to the state of being at zero.
TEST_F(ActionFunctionsTest, LosingTheLastLifeOrHealthRaisesItsEventOnce) {
  g_runState.lives = 3;
  Call("action_set_life", {0});
  EXPECT_EQ(g_runState.lives, 0);
  EXPECT_EQ(g_noMoreLives, 1);
  // The lives go from 0 to 0, so no second event is raised.
  Call("action_set_life", {0});
  EXPECT_EQ(g_noMoreLives, 1);

  g_runState.health = 5;
  // Relative from here to the end of the test: health 5 + -5 = 0, lives 0 + 2 = 2, score 0 + 5 + 5
  // = 10.
  Call("action_set_relative", {1});
  Call("action_set_health", {-5});
  EXPECT_EQ(g_runState.health, 0);
  EXPECT_EQ(g_noMoreHealth, 1);
  Call("action_set_life", {2});
  EXPECT_EQ(g_runState.lives, 2);
  EXPECT_EQ(g_noMoreLives, 1);

  Call("action_set_score", {5});
  Call("action_set_score", {5});
  EXPECT_EQ(g_runState.score, 10);
  EXPECT_EQ(Real("action_if_score", {10, 0}), 1);
  // The stored value stands on the left of the operator: 10 < 11 holds. Likewise 2 > 2 fails for
  // the lives and 0 < 1 holds for health.
  EXPECT_EQ(Real("action_if_score", {11, 1}), 1);
  EXPECT_EQ(Real("action_if_life", {2, 2}), 0);
  EXPECT_EQ(Real("action_if_health", {1, 1}), 1);
}

// Numbers a game hands over that no whole number holds: not a number (a text
// where a number goes reads as one), and far out of range.
TEST_F(ActionFunctionsTest, DiceAndScoresTakeNumbersNoWholeNumberHolds) {
  g_runState.score = 10;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The score is 10 throughout. The last row, with 9, shows that a bad operator really compares
  // for equality and does not simply answer yes.
  const struct {
    const char* name;
    std::vector<TestValue> arguments;
    double expected;
  } cases[] = {
      // No count of sides: a sure thing, as for one side or fewer.
      {"action_if_dice", {"many"}, 1},
      // An operator out of range compares for equality.
      {"action_if_score", {10, nan}, 1},
      {"action_if_score", {10, 1e10}, 1},
      {"action_if_score", {10, -1e10}, 1},
      {"action_if_score", {9, nan}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Real(c.name, c.arguments), c.expected) << c.name;
}

TEST_F(ActionFunctionsTest, CreatingInstancesOfMissingObjects) {
  ErrorCapture errors;
  Call("action_create_object", {99, 0, 0});
  EXPECT_NE(errors.Take().find("Creating instance for non-existing object: 99"), std::string::npos);
  // Counted after the failed call, so the numbers below depend only on what follows.
  const int before = room.activeList.count;
  // The first four arguments are candidate objects, then comes the position. None of these four
  // exists, and unlike action_create_object this passes without a report.
  Call("action_create_object_random", {50, 51, 52, -1, 0, 0});
  EXPECT_EQ(errors.Take().find("Creating instance"), std::string::npos);
  EXPECT_EQ(room.activeList.count, before);

  Call("action_set_relative", {1});
  // Relative to `self` at (100, 50), so the new instance belongs at (105, 56).
  Call("action_create_object_motion", {kPlayer, 5, 6, 4, 90});
  ASSERT_EQ(room.activeList.count, before + 1);
  CInstance* made = nullptr;
  // The new instance has the same object as `self`, so the object index alone would not tell them
  // apart.
  for (CInstance* i = room.activeList.first; i; i = i->next) {
    if (i != self && i->objectIndex == kPlayer) made = i;
  }
  ASSERT_NE(made, nullptr);
  EXPECT_FLOAT_EQ(made->x, 105);
  EXPECT_FLOAT_EQ(made->y, 56);
  EXPECT_FLOAT_EQ(made->speed, 4);
  EXPECT_FLOAT_EQ(made->direction, 90);
  EXPECT_EQ(made->created, 1);

  // One candidate of the four exists. An instance must appear on each run, so the draw is made
  // among existing objects and not among all four arguments.
  Call("action_create_object_random", {50, kPlayer, 52, 53, 0, 0});
  EXPECT_EQ(room.activeList.count, before + 2);
}

TEST_F(ActionFunctionsTest, ParticleSlotsAreMadeOnFirstUseAndBurstsNeedAnEmitter) {
  ErrorCapture errors;
  Call("action_partsyst_create", {0});
  // The system exists by now but slot 3 holds no emitter, and that is what the message is about.
  Call("action_partemit_burst", {3, 0, 10});
  EXPECT_NE(errors.Take().find("The particle emitter must first be created."), std::string::npos);

  // Nothing created type 0 beforehand; setting its life is enough to fill the slot.
  Call("action_parttype_life", {0, 10, 20});
  Call("action_partemit_create", {3, 0, 0, 10, 0, 10});
  Call("action_partemit_burst", {3, 0, 10});
  EXPECT_EQ(errors.Take().find("must first be created"), std::string::npos);

  // Slots outside 0..15 do nothing and report nothing.
  Call("action_partemit_burst", {16, 0, 10});
  // 16 and -1 are the first numbers past either end of the range.
  Call("action_partemit_create", {-1, 0, 0, 10, 0, 10});
  Call("action_parttype_life", {99, 1, 2});
  EXPECT_EQ(errors.Take().find("must first be created"), std::string::npos);

  // A destroyed emitter's slot is empty until it is made again.
  Call("action_partemit_destroy", {3});
  // Streaming makes the same check as a burst.
  Call("action_partemit_stream", {3, 0, 1});
  EXPECT_NE(errors.Take().find("The particle emitter must first be created."), std::string::npos);
  Call("action_partemit_create", {3, 0, 0, 10, 0, 10});
  Call("action_partemit_stream", {3, 0, 1});
  EXPECT_EQ(errors.Take().find("must first be created"), std::string::npos);

  // A new system clears the slots.
  Call("action_partsyst_destroy", {});
  Call("action_partsyst_create", {0});
  Call("action_partemit_burst", {3, 0, 10});
  EXPECT_NE(errors.Take().find("The particle emitter must first be created."), std::string::npos);
  Call("action_partsyst_destroy", {});
}

TEST_F(ActionFunctionsTest, InstanceFieldsTimeLinesAndQuestions) {
  Call("action_timeline_set", {4, 7, 0, 1});
  EXPECT_EQ(self->timelineIndex, 4);
  EXPECT_FLOAT_EQ(self->timelinePosition, 7);
  EXPECT_EQ(self->timelineRunning, 1);
  EXPECT_EQ(self->timelineLoop, 1);
  Call("action_timeline_stop", {});
  EXPECT_EQ(self->timelineRunning, 0);
  // Stopping also rewinds, from 7 to 0.
  EXPECT_FLOAT_EQ(self->timelinePosition, 0);

  // The last argument, 3, mirrors both ways, which is stored as negative scales: 2 becomes -2 and
  // 3 becomes -3.
  Call("action_sprite_transform", {2, 3, 45, 3});
  EXPECT_FLOAT_EQ(self->imageXScale, -2);
  EXPECT_FLOAT_EQ(self->imageYScale, -3);
  EXPECT_FLOAT_EQ(self->imageAngle, 45);

  // 1.5 lies past the end of the path and is held at 1.
  Call("action_path_position", {1.5});
  EXPECT_FLOAT_EQ(self->pathPosition, 1);

  EXPECT_EQ(Real("action_if_dice", {1}), 1);
  EXPECT_EQ(Real("action_if_dice", {0.5}), 1);
  // The room holds one listener: 1 equals 1, and 1 is less than 2.
  EXPECT_EQ(Real("action_if_number", {kListener, 1, 0}), 1);
  EXPECT_EQ(Real("action_if_number", {kListener, 2, 1}), 1);
  // `self` is at (100, 50): 100 divides by 50 and 50 by 10, but 100 does not divide by 40.
  EXPECT_EQ(Real("action_if_aligned", {50, 10}), 1);
  EXPECT_EQ(Real("action_if_aligned", {40, 10}), 0);
  // The argument comes back as it was given, a text included, not turned into 0 or 1.
  EXPECT_EQ(Call("action_if", {"yes"}).Text(), "yes");
  // The obsolete actions leave the result alone.
  EXPECT_EQ(Real("action_highscore", {}), -123);
}

TEST_F(ActionFunctionsTest, OnlyWebAddressesAreOpened) {
  ErrorCapture errors;
  for (const char* target : {"file:///etc/passwd", "/bin/sh", "", "javascript:alert(1)"}) {
    // Each Take() empties the capture, so each target has to bring its own message. The empty text
    // is refused like the others.
    Call("action_webpage", {target});
    EXPECT_NE(errors.Take().find("Failed to open the webpage."), std::string::npos) << target;
  }
}

}  // namespace
