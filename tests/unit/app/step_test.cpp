// The step of one frame: the order of its stages, the queued changes applied
// after each one, a pending room change leaving it, and image animation.
#include "app/step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/game_options.h"
#include "io/async_request.h"
#include "io/io_startup.h"
#include "physics/physics_world.h"
#include "support/event_log_fixture.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/instance_life.h"
#include "world/instance_lists.h"

namespace {

using Log = std::vector<std::string>;

class StepTest : public EventLogFixture {
 protected:
  void SetUp() override {
    EventLogFixture::SetUp();
    IO_Clear();
    g_runState.stepCounter = 0;
    g_runState.drawEnabled = true;
  }
  void TearDown() override {
    delete room.physicsWorld;
    room.physicsWorld = nullptr;
    Async_FreeAll();
    g_gameOptions.freezeWhenInactive = false;
    EventLogFixture::TearDown();
  }
};

// A finished request whose completion raises the HTTP event without a map.
int32_t HttpDone(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 62; }

TEST_F(StepTest, StagesRunInTheirOrder) {
  room.width = 100;
  room.height = 100;
  CObject* o = Obj(0, "O");
  const std::pair<int, int> events[] = {
      {EVENT_STEP, STEP_BEGIN}, {EVENT_ALARM, 0},      {EVENT_KEYBOARD, 0}, {EVENT_STEP, STEP_NORMAL},
      {EVENT_OTHER, OTHER_OUTSIDE_ROOM}, {EVENT_OTHER, OTHER_ANIMATION_END}, {EVENT_OTHER, 62},
      {EVENT_COLLISION, 0}, {EVENT_STEP, STEP_END}};
  for (const auto& [type, subtype] : events) Give(o, type, subtype);
  Build();
  LoadTimeLines({{.name = "tl", .moments = {{0, record_}}}});
  // One frame, so Animation End comes every step; the two overlap, outside
  // the room.
  const int32_t sprite = AddSprite(10, 10);
  CInstance* first = AddInstance(100001, 0, 200.0f, 0.0f);
  CInstance* second = AddInstance(100002, 0, 205.0f, 0.0f);
  for (CInstance* inst : {first, second}) inst->SetSpriteIndex(sprite);
  first->alarm[0] = 1;
  first->timelineIndex = 0;
  first->timelineRunning = 1;
  new HTTP_REQ_CONTEXT(nullptr, 0, HttpDone, nullptr, nullptr, false);
  g_asyncRequests->state = kAsyncStateDone;

  DoAStep();
  EXPECT_EQ(Take(), (Log{"other7 O 100001", "other7 O 100002", "step1 O 100001", "step1 O 100002",
                         "moment0 O 100001", "alarm0 O 100001", "keyboard0 O 100001", "keyboard0 O 100002",
                         "step0 O 100001", "step0 O 100002", "other0 O 100001", "other0 O 100002",
                         "other62 O 100001", "other62 O 100002", "collision0 O 100001", "collision0 O 100002",
                         "collision0 O 100002", "collision0 O 100001", "step2 O 100001", "step2 O 100002"}));
  EXPECT_EQ(g_runState.stepCounter, 1);
  EXPECT_EQ(g_asyncRequests, nullptr);
}

// Begin step: the first instance becomes an instance of object 1, the second
// goes to the front of the list, the third is deactivated. The step event
// that follows sees all of it done.
void Rearrange(CInstance* self, CInstance* other) {
  EventLog_Record(self, other);
  if (self->id == 100001) self->ChangeObject(1);
  if (self->id == 100002) {
    self->depth = -10.0f;
    PointerList_AddUnique(g_pendingDepthChanges, self);
  }
  if (self->id == 100003) {
    self->deactivated = 1;
    g_activationChanged = true;
  }
}
// The room's active list as the step event sees it.
void ListOrder(CInstance* self, CInstance* other) {
  std::string order = "order";
  for (CInstance* inst = g_runState.currentRoom->activeList.first; inst; inst = inst->next) {
    order += " " + std::to_string(inst->id);
  }
  if (self->id == 100002) g_eventLog.push_back(order);
  EventLog_Record(self, other);
}

TEST_F(StepTest, QueuedChangesAreAppliedAfterEachStage) {
  CObject* a = Obj(0, "A");
  CObject* b = Obj(1, "B");
  On(a, EVENT_STEP, STEP_BEGIN, Rearrange);
  Give(b, EVENT_ALARM, 0);
  On(a, EVENT_STEP, STEP_NORMAL, ListOrder);
  On(b, EVENT_STEP, STEP_NORMAL, ListOrder);
  Build();
  CInstance* changed = AddInstance(100001, 0);
  AddInstance(100002, 0);
  CInstance* deactivated = AddInstance(100003, 0);
  changed->alarm[0] = 1;
  for (CInstance* inst = room.activeList.first; inst; inst = inst->next) inst->imageSpeed = 0.0f;
  DoAStep();
  EXPECT_EQ(Take(), (Log{"step1 A 100001", "step1 A 100002", "step1 A 100003", "alarm0 B 100001",
                         "order 100002 100001", "step0 A 100002", "step0 B 100001"}));
  EXPECT_EQ(room.deactivatedList.first, deactivated);
  EXPECT_EQ(g_pendingObjectChanges.count, 0);
  EXPECT_EQ(g_pendingDepthChanges.count, 0);
  EXPECT_FALSE(g_activationChanged);
}

std::vector<int> StepIds(const InstanceList& list) {
  std::vector<int> ids;
  for (const CInstance* inst = list.first; inst; inst = inst->next) ids.push_back(inst->id);
  return ids;
}

// Woken and given a new depth or object in the same stage, an instance is
// still in the deactivated list when the depth and object changes are
// applied: it is placed by the activation alone, and both lists stay whole.
TEST_F(StepTest, AnInstanceWokenInTheStageIsPlacedOnceByItsNewDepth) {
  CObject* a = Obj(0, "A");
  CObject* b = Obj(1, "B");
  Build();
  for (int id : {100001, 100002, 100003}) AddInstance(id, 0);
  CInstance* sleeper = Instance_FindById(100002);
  CInstance* changed = Instance_FindById(100003);
  for (CInstance* inst : {sleeper, changed}) Instance_Deactivate(inst);
  UpdateActiveLists();
  ASSERT_EQ(StepIds(room.deactivatedList), (std::vector<int>{100002, 100003}));

  Instance_Activate(sleeper);
  sleeper->depth = -5.0f;
  PointerList_AddUnique(g_pendingDepthChanges, sleeper);
  Instance_Activate(changed);
  changed->ChangeObject(1);
  UpdateActiveLists();
  EXPECT_EQ(StepIds(room.activeList), (std::vector<int>{100002, 100001, 100003}));
  EXPECT_EQ(room.activeList.count, 3);
  EXPECT_EQ(room.activeList.last, changed);
  EXPECT_EQ(room.deactivatedList.first, nullptr);
  EXPECT_EQ(room.deactivatedList.count, 0);
  EXPECT_EQ(g_pendingActivations.count, 0);
  EXPECT_EQ(g_pendingDepthChanges.count, 0);
  // Each in its object's list once.
  EXPECT_EQ(a->instances.count, 2);
  ASSERT_EQ(b->instances.count, 1);
  EXPECT_EQ(b->instances.first->value, changed);
}

void GoToRoomTwo(CInstance* self, CInstance* other) {
  EventLog_Record(self, other);
  g_runState.pendingRoomCode = 2;
}

TEST_F(StepTest, APendingRoomChangeEndsTheStep) {
  CObject* o = Obj(0, "O");
  On(o, EVENT_STEP, STEP_BEGIN, GoToRoomTwo);
  for (int subtype : {STEP_NORMAL, STEP_END}) Give(o, EVENT_STEP, subtype);
  Give(o, EVENT_KEYBOARD, 0);
  Give(o, EVENT_ALARM, 0);
  Build();
  CInstance* inst = AddInstance(100001, 0);
  inst->imageSpeed = 0.0f;
  inst->alarm[0] = 1;
  CInstance* dead = AddInstance(100002, 0);
  dead->markedForDestruction = 1;
  room.backgrounds[0].hspeed = 3.0f;
  DoAStep();
  // Nothing after the begin step: no alarm, keyboard or step events, no
  // removal of the destroyed, no scrolling, and the step does not count.
  EXPECT_EQ(Take(), (Log{"step1 O 100001"}));
  EXPECT_EQ(inst->alarm[0], 1);
  EXPECT_EQ(room.activeList.count, 2);
  EXPECT_FLOAT_EQ(room.backgrounds[0].x, 0.0f);
  EXPECT_EQ(g_runState.stepCounter, 0);

  g_runState.pendingRoomCode = kRoomCodeNone;
  Give(o, EVENT_STEP, STEP_BEGIN);
  DoAStep();
  EXPECT_EQ(Take(), (Log{"step1 O 100001", "alarm0 O 100001", "keyboard0 O 100001", "step0 O 100001",
                         "step2 O 100001"}));
  EXPECT_EQ(room.activeList.count, 1);
  EXPECT_FLOAT_EQ(room.backgrounds[0].x, 3.0f);
  EXPECT_EQ(g_runState.stepCounter, 1);
}

TEST_F(StepTest, ImagesAnimateAndWrapWithAnimationEnd) {
  CObject* o = Obj(0, "O");
  Give(o, EVENT_OTHER, OTHER_ANIMATION_END);
  Build();
  const int32_t four = AddSprite(8, 8);
  Sprite_Get(four)->frameCount = 4;
  struct Case {
    float speed;
    int32_t sprite;
    std::vector<int> endsInSteps;  // of the first ten
    float indexAfterTen;
  };
  const Case cases[] = {
      {0.5f, four, {8}, 1.0f},
      {-1.0f, four, {1, 5, 9}, 2.0f},
      {1.0f, -1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10.0f},  // no sprite: every step
  };
  for (const Case& c : cases) {
    CInstance* inst = AddInstance(100001, 0);
    inst->SetSpriteIndex(c.sprite);
    inst->imageSpeed = c.speed;
    std::vector<int> ends;
    for (int step = 1; step <= 10; ++step) {
      DoAStep();
      if (!Take().empty()) ends.push_back(step);
    }
    EXPECT_EQ(ends, c.endsInSteps) << c.speed;
    EXPECT_FLOAT_EQ(inst->imageIndex, c.indexAfterTen) << c.speed;
    inst->markedForDestruction = 1;
    room.RemoveDeadInstances();
  }
}

TEST_F(StepTest, EveryStepKeepsThePreviousPositionAndMovesBySpeed) {
  Obj(0, "O");
  Build();
  CInstance* inst = AddInstance(100001, 0, 10.0f, 20.0f);
  inst->SetHSpeed(2.0f);
  inst->SetVSpeed(-1.0f);
  DoAStep();
  EXPECT_FLOAT_EQ(inst->xprevious, 10.0f);
  EXPECT_FLOAT_EQ(inst->yprevious, 20.0f);
  EXPECT_FLOAT_EQ(inst->x, 12.0f);
  EXPECT_FLOAT_EQ(inst->y, 19.0f);
}

TEST_F(StepTest, ARoomWithAPhysicsWorldHasNoCollisionStage) {
  CObject* o = Obj(0, "O");
  Give(o, EVENT_COLLISION, 0);
  Build();
  const int32_t sprite = AddSprite(10, 10);
  CInstance* a = AddInstance(100001, 0);
  AddInstance(100002, 0)->SetSpriteIndex(sprite);
  a->SetSpriteIndex(sprite);
  a->SetHSpeed(4.0f);
  room.physicsWorld = new CPhysicsWorld(0.1f, 30);
  DoAStep();
  EXPECT_TRUE(Take().empty());
  EXPECT_FLOAT_EQ(a->x, 0.0f);  // the world moves the instances
  EXPECT_TRUE(HandleInstanceMovement(false));
}

TEST_F(StepTest, WithoutAWindowAStepFreezesForNoFocus) {
  CObject* o = Obj(0, "O");
  Give(o, EVENT_STEP, STEP_NORMAL);
  Build();
  AddInstance(100001, 0);
  g_gameOptions.freezeWhenInactive = true;
  DoAStep();
  EXPECT_EQ(Take(), (Log{"step0 O 100001"}));
}

}  // namespace
