// The event handlers of the stages: who gets which event, in which order.
#include "world/event_dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ds/buffer_table.h"
#include "ds/ds_api.h"
#include "ds/ds_map.h"
#include "ds/ds_tables.h"
#include "io/async_request.h"
#include "io/input_state.h"
#include "support/sdl_input.h"
#include "support/event_log_fixture.h"
#include "world/instance.h"
#include "world/perform_event.h"

namespace {

using Log = std::vector<std::string>;

class DispatchTest : public EventLogFixture {
 protected:
  void SetUp() override {
    EventLogFixture::SetUp();
    IO_Clear();
  }
  void TearDown() override {
    IO_Clear();
    // Asks for a new poll, so the next test does not go on with the joysticks found by this one.
    g_joystickPresent = kJoystickPollRequest;
    Async_FreeAll();
    EventLogFixture::TearDown();
  }
};

// --- the per-event walk ----------------------------------------------------

CInstance* g_made = nullptr;
// The first of these makes a new instance of object 1 during the walk.
void StepAndMake(CInstance* self, CInstance* other) {
  EventLog_Record(self, other);
  // The guard keeps this to one instance over several walks, so a test sets g_made to null before
  // it starts. Object 1 comes after object 0 in the walk, so the new instance would show up in the
  // same walk if it were not left out on purpose.
  if (!g_made) g_made = g_runState.currentRoom->CreateInstance(0.0f, 0.0f, 1);
}

TEST_F(DispatchTest, AWalkGoesByObjectThenTheObjectsOwnInstances) {
  CObject* a = Obj(0, "A");
  CObject* b = Obj(1, "B");
  CObject* c = Obj(2, "C");
  c->parentIndex = 0;  // inherits A's step
  Give(a, EVENT_STEP, STEP_NORMAL);
  Give(b, EVENT_STEP, STEP_NORMAL);
  Object_LinkParents();
  Build();
  AddInstance(100001, 1);
  AddInstance(100002, 0);
  AddInstance(100003, 2);
  AddInstance(100004, 0);
  AddInstance(100005, 1)->markedForDestruction = 1;
  AddInstance(100006, 0)->deactivated = 1;
  // Object order comes before age: B's instance is the oldest but waits for A's two. C runs the
  // step it inherits, in its own turn and under its own name. The marked and the deactivated
  // instance are passed over.
  HandleStep(STEP_NORMAL);
  EXPECT_EQ(Take(), (Log{"step0 A 100002", "step0 A 100004", "step0 B 100001", "step0 C 100003"}));
}

TEST_F(DispatchTest, AnInstanceCreatedDuringAWalkIsLeftOutOfIt) {
  CObject* a = Obj(0, "A");
  CObject* b = Obj(1, "B");
  On(a, EVENT_STEP, STEP_NORMAL, StepAndMake);
  Give(b, EVENT_STEP, STEP_NORMAL);
  Build();
  AddInstance(100001, 0);
  g_made = nullptr;
  HandleStep(STEP_NORMAL);
  ASSERT_NE(g_made, nullptr);
  EXPECT_EQ(Take(), (Log{"step0 A 100001"}));
  HandleStep(STEP_NORMAL);
  EXPECT_EQ(Take(), (Log{"step0 A 100001", "step0 B " + std::to_string(g_made->id)}));
  g_made = nullptr;
}

// --- alarms ------------------------------------------------------------------

TEST_F(DispatchTest, AlarmsCountDownAndFireAtZero) {
  CObject* a = Obj(0, "A");
  Obj(1, "quiet");
  Give(a, EVENT_ALARM, 0);
  Give(a, EVENT_ALARM, 11);
  Build();
  CInstance* three = AddInstance(100001, 0);
  CInstance* one = AddInstance(100002, 0);
  CInstance* zero = AddInstance(100003, 0);
  CInstance* off = AddInstance(100004, 0);
  CInstance* quiet = AddInstance(100005, 1);
  // An alarm is lowered first and fires on reaching 0, so 3 fires in the third stage, 2 in the
  // second and 1 in the first. A value already at 0 drops to -1 without an event, and -1, the
  // value of an unset alarm, stays.
  three->alarm[0] = 3;
  three->alarm[11] = 2;
  one->alarm[0] = 1;
  zero->alarm[0] = 0;
  quiet->alarm[0] = 1;  // its object has no alarm event: nothing counts it
  std::vector<Log> steps;
  for (int i = 0; i < 4; ++i) {
    HandleAlarm();
    steps.push_back(Take());
  }
  EXPECT_EQ(steps, (std::vector<Log>{{"alarm0 A 100002"}, {"alarm11 A 100001"}, {"alarm0 A 100001"}, {}}));
  EXPECT_EQ(zero->alarm[0], -1);
  EXPECT_EQ(off->alarm[0], -1);
  EXPECT_EQ(three->alarm[0], -1);
  EXPECT_EQ(quiet->alarm[0], 1);
}

// --- time lines ----------------------------------------------------------------

class TimeLineDispatchTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    Obj(0, "runner");
    Build();
    LoadTimeLines({{.name = "tl", .moments = {{0, record_}, {5, record_}, {10, record_}}}});
    inst_ = AddInstance(100001, 0);
    inst_->timelineIndex = 0;
    inst_->timelineRunning = 1;
  }
  // The moments each of n stages ran, as their times.
  std::vector<std::vector<int>> Run(int n) {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < n; ++i) {
      HandleTimeLine();
      std::vector<int> moments;
      // The time starts at the seventh character of the log line; stoi stops at the first
      // character that is not a digit.
      for (const std::string& line : Take()) moments.push_back(std::stoi(line.substr(6)));
      out.push_back(moments);
    }
    return out;
  }
  CInstance* inst_ = nullptr;
};

TEST_F(TimeLineDispatchTest, MomentsFireInTheStepTheirTimeIsPassed) {
  // Forwards, a stage runs the moments from the position up to, but not including, position plus
  // speed: stage 1 covers 0 to 1 and runs 0, stage 6 covers 5 to 6 and runs 5. Without looping the
  // position goes on past the last moment, to 12.
  const auto ran = Run(12);
  EXPECT_EQ(ran, (std::vector<std::vector<int>>{{0}, {}, {}, {}, {}, {5}, {}, {}, {}, {}, {10}, {}}));
  EXPECT_FLOAT_EQ(inst_->timelinePosition, 12.0f);
  EXPECT_FLOAT_EQ(inst_->timelinePrevious, 11.0f);
}

TEST_F(TimeLineDispatchTest, ALoopingTimeLineStartsAgainAfterItsLastMoment) {
  // Stage 11 runs moment 10 and takes the position to 11, past the last time, so it goes back to 0
  // and stage 12 runs moment 0.
  inst_->timelineLoop = 1;
  const auto ran = Run(12);
  EXPECT_EQ(ran, (std::vector<std::vector<int>>{{0}, {}, {}, {}, {}, {5}, {}, {}, {}, {}, {10}, {0}}));
}

TEST_F(TimeLineDispatchTest, SpeedsAboveOneAndBackwards) {
  inst_->timelineSpeed = 6.0f;
  EXPECT_EQ(Run(3), (std::vector<std::vector<int>>{{0, 5}, {10}, {}}));
  inst_->timelineSpeed = -5.0f;
  inst_->timelinePosition = 10.0f;
  inst_->timelineLoop = 1;
  // Down from 10: each stage runs (p - 5, p], descending; below 0 the
  // position wraps to the last moment's time.
  EXPECT_EQ(Run(4), (std::vector<std::vector<int>>{{10}, {5}, {0}, {10}}));
}

TEST_F(TimeLineDispatchTest, BackwardsEveryMomentPassedRuns) {
  inst_->timelineSpeed = -3.0f;
  inst_->timelinePosition = 10.0f;
  EXPECT_EQ(Run(5), (std::vector<std::vector<int>>{{10}, {5}, {}, {0}, {}}));
}

TEST_F(TimeLineDispatchTest, AtSpeedZeroAPositionSetByTheGameRunsWhatItPassed) {
  inst_->timelineSpeed = 0.0f;
  EXPECT_EQ(Run(1), (std::vector<std::vector<int>>{{}}));
  // With no speed, the range runs from the previous position to the one just set, 0 up to 7, and
  // holds 0 and 5. After that stage nothing is left to run until the position moves again.
  inst_->timelinePosition = 7.0f;
  EXPECT_EQ(Run(2), (std::vector<std::vector<int>>{{0, 5}, {}}));
}

void JumpBack(CInstance* self, CInstance* other) {
  EventLog_Record(self, other);
  self->timelinePosition = 1.0f;
}

TEST_F(TimeLineDispatchTest, AMomentThatMovesThePositionKeepsItsPosition) {
  // Loading again replaces the fixture's time line with one whose moment at 2 sets the position to
  // 1. The stage would otherwise end at 3; it must leave the event's value in place.
  // timelinePrevious is still set to where the stage began.
  LoadTimeLines({{.name = "tl", .moments = {{2, native_.Add(JumpBack)}}}});
  inst_->timelinePosition = 2.0f;
  HandleTimeLine();
  EXPECT_EQ(Take().size(), 1u);
  EXPECT_FLOAT_EQ(inst_->timelinePosition, 1.0f);
  EXPECT_FLOAT_EQ(inst_->timelinePrevious, 2.0f);
}

TEST_F(TimeLineDispatchTest, StoppedMissingOrEmptyTimeLinesAreLeftAlone) {
  CInstance* stopped = AddInstance(100002, 0);
  // This instance has the time line but not the running flag, the next has the flag but an index
  // with no time line, and the fixture's own is deactivated: three different reasons to be
  // skipped.
  stopped->timelineIndex = 0;
  CInstance* missing = AddInstance(100003, 0);
  missing->timelineIndex = 4;
  missing->timelineRunning = 1;
  inst_->deactivated = 1;
  HandleTimeLine();
  EXPECT_TRUE(Take().empty());
  EXPECT_FLOAT_EQ(stopped->timelinePosition, 0.0f);
  EXPECT_FLOAT_EQ(missing->timelinePosition, 0.0f);
}

// --- keyboard -------------------------------------------------------------------

TEST_F(DispatchTest, HoldingAKeyForThreeStepsPressesAndReleasesItOnce) {
  CObject* o = Obj(0, "O");
  for (int type : {EVENT_KEYBOARD, EVENT_KEYPRESS, EVENT_KEYRELEASE}) {
    Give(o, type, 'A');
    Give(o, type, 0);
    Give(o, type, 1);
  }
  Build();
  AddInstance(100001, 0);
  // Steps: nothing, pressed, held, held, released.
  std::vector<Log> steps;
  constexpr int kA = 'A';
  for (int step = 0; step < 5; ++step) {
    IO_Update();
    g_stepInput.keyDown[kA] = step >= 1 && step <= 3;
    g_stepInput.keyPressed[kA] = step == 1;
    g_stepInput.keyReleased[kA] = step == 4;
    // It is held in every step, yet the no-key event still comes in the first and last ones, so
    // such a code does not count as any key either.
    g_stepInput.keyDown[5] = 1;  // codes below 8 raise nothing
    HandleKeyboard();
    steps.push_back(Take());
  }
  const std::string k = "keyboard65 O 100001", p = "keypress65 O 100001", r = "keyrelease65 O 100001";
  const std::string noKey = "keyboard0 O 100001", anyKey = "keyboard1 O 100001";
  const std::string noPress = "keypress0 O 100001", anyPress = "keypress1 O 100001";
  const std::string noRelease = "keyrelease0 O 100001", anyRelease = "keyrelease1 O 100001";
  // The events of the key itself come before the 0 and 1 forms. Pressed and released last one step
  // each, while held covers three.
  EXPECT_EQ(steps, (std::vector<Log>{{noKey, noPress, noRelease},
                                     {k, p, anyKey, anyPress, noRelease},
                                     {k, anyKey, noPress, noRelease},
                                     {k, anyKey, noPress, noRelease},
                                     {r, noKey, noPress, anyRelease}}));
}

// --- mouse --------------------------------------------------------------------------

TEST_F(DispatchTest, MouseButtonsRaiseTheirGlobalAndInstanceEvents) {
  CObject* o = Obj(0, "O");
  // 0, 1, 3, 4, 5 and 7 go to the instance under the mouse; 12, 13 and those from 50 up go to both
  // instances wherever they are. 61 is given too but gets no input here, so it must not appear.
  for (int subtype : {0, 1, 3, 4, 5, 7, 12, 13, 50, 51, 53, 54, 56, 60, 61}) Give(o, EVENT_MOUSE, subtype);
  Build();
  // The mouse is at (0, 0) of the room: over the first instance only.
  const int32_t sprite = AddSprite(16, 16);
  CInstance* under = AddInstance(100001, 0);
  under->SetSpriteIndex(sprite);
  CInstance* away = AddInstance(100002, 0, 100.0f, 100.0f);
  away->SetSpriteIndex(sprite);

  HandleMouse();
  EXPECT_EQ(Take(), (Log{"mouse3 O 100001"}));  // no button: on the instance under the mouse

  IO_Update();
  g_stepInput.buttonDown[0] = g_stepInput.buttonPressed[0] = 1;
  g_stepInput.buttonDown[1] = g_stepInput.buttonPressed[1] = 1;
  g_stepInput.wheelUp[0] = 1;
  HandleMouse();
  // Held buttons come first, then pressed ones, then the wheel. 12 answers a press of either
  // button, so two buttons pressed in one step raise it twice per instance.
  EXPECT_EQ(Take(), (Log{"mouse0 O 100001", "mouse50 O 100001", "mouse50 O 100002", "mouse1 O 100001",
                         "mouse51 O 100001", "mouse51 O 100002", "mouse4 O 100001", "mouse12 O 100001",
                         "mouse12 O 100002", "mouse53 O 100001", "mouse53 O 100002", "mouse5 O 100001",
                         "mouse12 O 100001", "mouse12 O 100002", "mouse54 O 100001", "mouse54 O 100002",
                         "mouse60 O 100001", "mouse60 O 100002"}));

  // The update clears the pressed and wheel flags, but the held buttons are let go by hand here;
  // with none down, 3 comes back beside the release events.
  IO_Update();
  g_stepInput.buttonDown[0] = g_stepInput.buttonDown[1] = 0;
  g_stepInput.buttonReleased[0] = 1;
  HandleMouse();
  EXPECT_EQ(Take(), (Log{"mouse3 O 100001", "mouse7 O 100001", "mouse13 O 100001", "mouse13 O 100002",
                         "mouse56 O 100001", "mouse56 O 100002"}));
}

TEST_F(DispatchTest, MouseEnterAndLeaveFollowTheMouseOverState) {
  CObject* o = Obj(0, "O");
  Give(o, EVENT_MOUSE, 10);
  Give(o, EVENT_MOUSE, 11);
  Build();
  const int32_t sprite = AddSprite(16, 16);
  CInstance* under = AddInstance(100001, 0);
  under->SetSpriteIndex(sprite);
  CInstance* away = AddInstance(100002, 0, 100.0f, 100.0f);
  away->SetSpriteIndex(sprite);

  HandleMouseEnterLeave();
  // Starting under the mouse is an enter; starting elsewhere is no leave.
  EXPECT_EQ(Take(), (Log{"mouse10 O 100001"}));
  HandleMouseEnterLeave();
  EXPECT_TRUE(Take().empty());
  under->SetPosition(50.0f, 50.0f);
  away->SetPosition(0.0f, 0.0f);
  HandleMouseEnterLeave();
  // Enters come before leaves, whatever the order of the instances: 100002 is reported ahead of
  // 100001.
  EXPECT_EQ(Take(), (Log{"mouse10 O 100002", "mouse11 O 100001"}));
}

// --- joysticks ----------------------------------------------------------------------

TEST_F(DispatchTest, JoysticksArePolledOnRequestAndRaiseDirectionsAndButtons) {
  CObject* o = Obj(0, "O");
  // The first joystick uses 16 to 19 for directions and 21 plus the button number for buttons, so
  // buttons 0, 2 and 7 give 21, 23 and 28. The second joystick's events lie 15 higher: right is 32
  // and its button 0 is 36.
  for (int subtype : {16, 17, 18, 19, 21, 23, 28, 31, 32, 36}) Give(o, EVENT_MOUSE, subtype);
  Build();
  AddInstance(100001, 0);
  sdl_input::VirtualJoystick first(2, 8, 0);
  ASSERT_TRUE(first.ok());
  first.SetAxis(0, -32768);  // left
  first.SetAxis(1, 32767);   // down
  for (int b : {0, 2, 7}) first.SetButton(b, true);
  g_joystickPresent = kJoystickPollRequest;
  HandleJoystick();
  EXPECT_EQ(Take(), (Log{"mouse16 O 100001", "mouse19 O 100001", "mouse21 O 100001", "mouse23 O 100001",
                         "mouse28 O 100001"}));
  // The poll cleared its request bit and left one bit for the joystick it found.
  EXPECT_EQ(g_joystickPresent, 1u);
  // A joystick that arrives later counts only after the next poll.
  sdl_input::VirtualJoystick second(2, 8, 0);
  ASSERT_TRUE(second.ok());
  second.SetAxis(0, 32767);  // right
  second.SetButton(0, true);
  HandleJoystick();
  EXPECT_EQ(Take().size(), 5u);
  g_joystickPresent |= kJoystickPollRequest;
  HandleJoystick();
  const Log both = Take();
  EXPECT_EQ(Log(both.end() - 2, both.end()), (Log{"mouse32 O 100001", "mouse36 O 100001"}));
}

// --- other events ---------------------------------------------------------------------

TEST_F(DispatchTest, OutsideRoomOnceAndIntersectBoundaryEveryStep) {
  room.width = 100;
  room.height = 100;
  CObject* o = Obj(0, "O");
  Give(o, EVENT_OTHER, OTHER_OUTSIDE_ROOM);
  Give(o, EVENT_OTHER, OTHER_INTERSECT_BOUNDARY);
  Build();
  CInstance* point = AddInstance(100001, 0, 50.0f, 50.0f);
  CInstance* box = AddInstance(100002, 0, 50.0f, 50.0f);
  box->SetSpriteIndex(AddSprite(20, 20));
  // The room is 100 wide, so at 150 and 160 both are outside: event 0 comes only on the way out,
  // event 1 in each stage. At 90 the point is inside while the box covers 90 to 109 and crosses
  // the edge. That also ends the time outside, so at -30 event 0 comes again.
  const std::pair<float, float> places[] = {{50, 50}, {150, 50}, {160, 50}, {90, 50}, {-30, 50}};
  std::vector<Log> steps;
  for (const auto& [x, y] : places) {
    point->SetPosition(x, y);
    box->SetPosition(x, y);
    HandleOther();
    steps.push_back(Take());
  }
  EXPECT_EQ(steps, (std::vector<Log>{{},
                                     {"other0 O 100001", "other0 O 100002", "other1 O 100001", "other1 O 100002"},
                                     {"other1 O 100001", "other1 O 100002"},
                                     {"other1 O 100002"},  // the box crosses the edge
                                     {"other0 O 100001", "other0 O 100002", "other1 O 100001", "other1 O 100002"}}));
}

TEST_F(DispatchTest, ViewEventsOnlyForVisibleViewsOfARoomWithViews) {
  CObject* o = Obj(0, "O");
  for (int v : {0, 1}) {
    // View 1 is given events as well but is not made visible, so none of its events may appear.
    Give(o, EVENT_OTHER, OTHER_OUTSIDE_VIEW0 + v);
    Give(o, EVENT_OTHER, OTHER_BOUNDARY_VIEW0 + v);
  }
  Build();
  room.views[0].visible = 1;
  room.views[0].xview = 0.0f;
  room.views[0].yview = 0.0f;
  room.views[0].wview = 50.0f;
  room.views[0].hview = 50.0f;
  CInstance* inst = AddInstance(100001, 0, 60.0f, 10.0f);
  HandleOther();
  EXPECT_TRUE(Take().empty());  // views are off
  room.viewsEnabled = 1;
  HandleOther();
  EXPECT_EQ(Take(), (Log{"other40 O 100001", "other50 O 100001"}));
  inst->SetPosition(50.0f, 50.0f);  // on the edge: inside, comparisons inclusive
  HandleOther();
  EXPECT_TRUE(Take().empty());
  inst->SetSpriteIndex(AddSprite(20, 20));
  inst->SetPosition(40.0f, 10.0f);  // the box overlaps the view but sticks out
  HandleOther();
  EXPECT_EQ(Take(), (Log{"other50 O 100001"}));
}

// --- collisions ---------------------------------------------------------------------------

void CollideAndMake(CInstance* self, CInstance* other) {
  EventLog_Record(self, other);
  // The new B lands on top of A, so it would collide in this same stage if the walk took in
  // instances made during it.
  if (!g_made) g_made = g_runState.currentRoom->CreateInstance(self->x, self->y, 1);
}

TEST_F(DispatchTest, CollisionsOfEveryPairThatTouches) {
  CObject* a = Obj(0, "A");
  CObject* b = Obj(1, "B");
  On(a, EVENT_COLLISION, 1, CollideAndMake);
  // Each side has an event for the other, so one touching pair gives two log lines, A's and then
  // B's. 100003 stands far off and gives none.
  Give(b, EVENT_COLLISION, 0);
  Build();
  const int32_t sprite = AddSprite(10, 10);
  AddInstance(100001, 0, 0.0f, 0.0f)->SetSpriteIndex(sprite);
  AddInstance(100002, 1, 5.0f, 5.0f)->SetSpriteIndex(sprite);
  AddInstance(100003, 1, 50.0f, 50.0f)->SetSpriteIndex(sprite);
  g_made = nullptr;
  HandleCollision();
  // The instance made in the event touches A's but collides from the next
  // stage on; the pair is listed once, by A.
  ASSERT_NE(g_made, nullptr);
  g_made->SetSpriteIndex(sprite);
  EXPECT_EQ(Take(), (Log{"collision1 A 100001", "collision0 B 100002"}));
  HandleCollision();
  const std::string made = std::to_string(g_made->id);
  EXPECT_EQ(Take(), (Log{"collision1 A 100001", "collision0 B 100002", "collision1 A 100001",
                         "collision0 B " + made}));
  g_made = nullptr;
}

// --- asynchronous events -----------------------------------------------------------

struct AsyncSeen {
  // The id and size are copied during the event, because the map no longer exists when the test
  // looks; a size of -1 means there was no map.
  int32_t asyncLoad;
  int32_t mapSize;
};
std::vector<AsyncSeen> g_asyncSeen;
int g_cleanups = 0;

void SeeAsync(CInstance* self, CInstance* other) {
  EventLog_Record(self, other);
  const CDS_Map* map = DsMap_Lookup(g_heldVariables.asyncLoad);
  g_asyncSeen.push_back({g_heldVariables.asyncLoad, map ? map->Size() : -1});
}
// The game destroys the map itself, as games often do.
void SeeAndDestroy(CInstance* self, CInstance* other) {
  // Recorded first: after the destroy the map's size could not be read.
  SeeAsync(self, other);
  DsMap_Destroy(g_heldVariables.asyncLoad);
}

int32_t g_resultMap = -1;
int32_t CompleteWithMap(HTTP_REQ_CONTEXT*, void*, int32_t* map) {
  // The return value is the event subtype to raise, and the map id goes back through the last
  // parameter; the global copy lets the test check it later.
  g_resultMap = *map = DsApi_MapCreateFromEntries({{"result", 1.0, nullptr}});
  return 62;
}
// Leads to no event: 3 is no asynchronous subtype here, and no map is made.
int32_t CompleteQuietly(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 3; }
void CountCleanup(HTTP_REQ_CONTEXT*) { ++g_cleanups; }

class AsyncDispatchTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    g_asyncSeen.clear();
    g_cleanups = 0;
    g_resultMap = -1;
    CObject* o = Obj(0, "O");
    On(o, EVENT_OTHER, 62, SeeAsync);
    On(o, EVENT_OTHER, 63, SeeAndDestroy);
    Give(o, EVENT_OTHER, 65);
    Build();
    AddInstance(100001, 0);
  }
  // The constructor also puts the record on the request list, so callers may drop the result:
  // HandleAsync frees a finished one, and TearDown the rest.
  static HTTP_REQ_CONTEXT* Request(int32_t state, HTTP_REQ_CONTEXT::Completion completion) {
    auto* r = new HTTP_REQ_CONTEXT("http://127.0.0.1/a", 0, completion, CountCleanup, nullptr, true);
    r->state = state;
    return r;
  }
};

TEST_F(AsyncDispatchTest, AFinishedRequestHandsItsMapToTheEventAndIsFreed) {
  Request(kAsyncStateDone, CompleteWithMap);
  HandleAsync();
  ASSERT_EQ(g_asyncSeen.size(), 1u);
  EXPECT_EQ(g_asyncSeen[0].asyncLoad, g_resultMap);
  EXPECT_EQ(g_asyncSeen[0].mapSize, 1);
  EXPECT_EQ(DsMap_Lookup(g_resultMap), nullptr);
  EXPECT_EQ(g_heldVariables.asyncLoad, -1);
  EXPECT_EQ(g_cleanups, 1);
  EXPECT_EQ(g_asyncRequests, nullptr);
}

TEST_F(AsyncDispatchTest, ARunningRequestReportsProgressOncePerFrame) {
  HTTP_REQ_CONTEXT* running = Request(kAsyncStateReceiving, CompleteQuietly);
  running->contentLength = 100;
  running->received = 40;
  Request(kAsyncStateDone, CompleteQuietly);  // finished after it: the walk goes on past it
  HandleAsync();
  ASSERT_EQ(g_asyncSeen.size(), 1u);
  // The progress map has five entries. It is made for this event and destroyed after it, while the
  // request stays on the list and its cleanup has not run.
  EXPECT_EQ(g_asyncSeen[0].mapSize, 5);
  EXPECT_EQ(DsMap_Lookup(g_asyncSeen[0].asyncLoad), nullptr);
  EXPECT_EQ(g_cleanups, 1);
  EXPECT_EQ(g_asyncRequests, running);
  EXPECT_EQ(running->next, nullptr);
}

TEST_F(AsyncDispatchTest, AsynchronousEventsRunWhileARoomChangeIsPending) {
  g_runState.pendingRoomCode = 3;
  Event_PerformAsync(62);
  Event_PerformAsync(65);  // not an asynchronous subtype
  EXPECT_EQ(Take(), (Log{"other62 O 100001"}));
}

TEST_F(AsyncDispatchTest, AMapTheGameDestroyedIsNotDestroyedAgain) {
  int32_t map = -1;
  const int subtype = HTTP_MakeProgressMap(Request(kAsyncStateReceiving, nullptr), nullptr, &map);
  EXPECT_EQ(subtype, 62);
  DsMap_Destroy(map);
  // Subtype 63 runs the event that destroys the map, so HandleAsync finds it already gone
  // afterwards and must cope with that.
  Request(kAsyncStateDone, [](HTTP_REQ_CONTEXT*, void*, int32_t* out) -> int32_t {
    *out = DsApi_MapCreateFromEntries({{"a", 1.0, nullptr}});
    return 63;
  });
  HandleAsync();
  ASSERT_EQ(g_asyncSeen.size(), 1u);
  EXPECT_EQ(DsMap_Lookup(g_asyncSeen[0].asyncLoad), nullptr);
  EXPECT_EQ(g_heldVariables.asyncLoad, -1);
}

TEST_F(AsyncDispatchTest, PostedEventsRunInTheirOrderAtTheNextWalkAndTakeTheirMapAndBuffer) {
  // Different sizes, 1 and 2, let the recorded size confirm which map each event saw.
  const int32_t first = DsApi_MapCreateFromEntries({{"n", 1.0, nullptr}});
  const int32_t second = DsApi_MapCreateFromEntries({{"n", 2.0, nullptr}, {"m", 3.0, nullptr}});
  const int32_t buffer = Buffer_New(16, 1, 1);
  Async_PostEvent(first, 62);
  Async_PostEventWithBuffer(second, buffer, 62);
  // Posted records wait finished at the tail, behind a running request.
  HTTP_REQ_CONTEXT* running = Request(kAsyncStateReceiving, nullptr);
  // Taken off and put back at the head, so the walk has to pass it to reach the posted records. It
  // raises no event here: the two seen below are the posted ones.
  Async_Unlink(running);
  running->next = g_asyncRequests;
  g_asyncRequests = running;
  EXPECT_TRUE(g_asyncSeen.empty());
  HandleAsync();
  ASSERT_EQ(g_asyncSeen.size(), 2u);
  EXPECT_EQ(g_asyncSeen[0].asyncLoad, first);
  EXPECT_EQ(g_asyncSeen[0].mapSize, 1);
  EXPECT_EQ(g_asyncSeen[1].asyncLoad, second);
  EXPECT_EQ(g_asyncSeen[1].mapSize, 2);
  EXPECT_EQ(DsMap_Lookup(first), nullptr);
  EXPECT_EQ(DsMap_Lookup(second), nullptr);
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
  EXPECT_EQ(g_asyncRequests, running);
  EXPECT_EQ(running->next, nullptr);
  Async_RemoveRequest(running);
  EXPECT_EQ(g_asyncRequests, nullptr);
}

TEST_F(AsyncDispatchTest, APostedEventWhoseMapTheGameDestroyedFreesTheRestQuietly) {
  const int32_t map = DsApi_MapCreateFromEntries({{"n", 1.0, nullptr}});
  // The map's early end must not keep the buffer and the record from being freed.
  const int32_t buffer = Buffer_New(16, 1, 1);
  Async_PostEventWithBuffer(map, buffer, 63);  // the event destroys the map itself
  HandleAsync();
  ASSERT_EQ(g_asyncSeen.size(), 1u);
  EXPECT_EQ(DsMap_Lookup(map), nullptr);
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
  EXPECT_EQ(g_asyncRequests, nullptr);
}

TEST_F(AsyncDispatchTest, ARemovedRequestRaisesNothingAndOneNotListedIsLeftAlone) {
  HTTP_REQ_CONTEXT* done = Request(kAsyncStateDone, CompleteWithMap);
  const int32_t headers = DsApi_MapCreateFromEntries({{"Server", 0.0, "test"}});
  done->responseHeaders = headers;
  // Though finished, the request is dropped without raising its event or calling its cleanup.
  Async_RemoveRequest(done);
  EXPECT_EQ(DsMap_Lookup(headers), nullptr);  // the record's header map goes with it
  HTTP_REQ_CONTEXT loose(nullptr, 0, nullptr, nullptr, nullptr, true);
  // The constructor listed this record as well. It lives on the stack, so it must come off the
  // list before a walk or TearDown could try to delete it.
  Async_Unlink(&loose);
  Async_RemoveRequest(&loose);  // not on the list: not deleted
  HandleAsync();
  EXPECT_TRUE(g_asyncSeen.empty());
  EXPECT_EQ(g_cleanups, 0);
  EXPECT_EQ(g_asyncRequests, nullptr);
}

}  // namespace
