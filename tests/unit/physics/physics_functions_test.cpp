// The physics script functions and phy_ variables over a small room with a
// world: fixture ids and messages, bodies that fall and rest, collision
// categories, joints and their property codes, the particle layer, and the
// body variables and overlap test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_list.h"
#include "ds/ds_tables.h"
#include "world/object_event_lists.h"
#include "physics/physics_contacts.h"
#include "physics/physics_engine.h"
#include "physics/physics_joint.h"
#include "physics/physics_startup.h"
#include "physics/physics_world.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/world_fixture.h"
#include "vm/builtin_variables.h"

namespace {

// Gives each test a room with a physics world of 0.1 metre per pixel and 30 updates a second, and
// a function table filled by the physics registration. Tests create things through script
// functions by name, move time on with Frames, then read instances, variables or the captured
// error text.
class PhysicsFunctionsTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Function_FreeTable();
    Physics_RegisterFunctions();
    // The pair list is a global that other tests share, so it is saved before being emptied. With
    // no pairs, objects pass through one another until a test calls Pair.
    savedPairs_ = ObjectCollisionPairs;
    ObjectCollisionPairs = ObjectCollisionPairList{};
    room.speed = 30;
    room.physicsWorld = new CPhysicsWorld(0.1f, 30);
  }
  void TearDown() override {
    // The global list may point into pairs_, which dies with this object, so the saved list goes
    // back first.
    ObjectCollisionPairs = savedPairs_;
    WorldFixture::TearDown();
    delete room.physicsWorld;
    room.physicsWorld = nullptr;
    Function_FreeTable();
  }

  double Real(const char* name, const std::vector<TestValue>& args, CInstance* self = nullptr) {
    return CallFunction(name, args, self, nullptr, -123.0).Real();
  }
  // Declares a collision event between objects a and b. A push can move the vector's storage, so
  // the pointer and the count are published again after each one. Clearing pairs_ doesn't reset
  // the global list; a test that clears it must do both.
  void Pair(int32_t a, int32_t b) {
    pairs_.push_back({a, b, nullptr, nullptr});
    ObjectCollisionPairs.pairs = pairs_.data();
    ObjectCollisionPairs.count = static_cast<int32_t>(pairs_.size());
  }
  // A box fixture of half sizes (pixels) bound to the instance; the index.
  double BindBox(CInstance* inst, double hw, double hh, double density, double ox = 0, double oy = 0) {
    // The script fixture is a template: it is deleted once bound, and the body keeps its shape.
    // Density 0 gives a static body, as the grounds and walls here use, and a positive density one
    // that falls. The offset moves the body's origin away from the instance's position.
    const double f = Real("physics_fixture_create", {});
    Real("physics_fixture_set_box_shape", {f, hw, hh});
    Real("physics_fixture_set_density", {f, density});
    const double index = Real("physics_fixture_bind_ext", {f, inst->id, ox, oy});
    Real("physics_fixture_delete", {f});
    return index;
  }
  // With a room speed of 30, Frames(30) covers one second of room time and Frames(120) four.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) room.physicsWorld->Update(room.speed, false);
  }
  // Reads a built-in variable through its getter. A getter that returns false gives -999, which
  // tests compare against to see that a variable has no value at the moment.
  double Var(bool (*getter)(CInstance*, int32_t, RValue*), CInstance* inst, int32_t index = kArrayNoIndex) {
    RValue out;
    RValue_MarkEmpty(&out);
    if (!getter(inst, index, &out)) return -999.0;
    return out.real;
  }

  // Take hands over the text gathered so far and empties it, so a later search can't match an
  // earlier message.
  ErrorCapture errors;
  // Storage behind ObjectCollisionPairs once Pair has been called; it must outlive the use of that
  // list.
  std::vector<ObjectCollisionPair> pairs_;

 private:
  ObjectCollisionPairList savedPairs_;
};

TEST_F(PhysicsFunctionsTest, FixtureIdsGrowAndAMissingFixtureIsReported) {
  Real("physics_fixture_set_density", {999, 1});
  EXPECT_NE(errors.Take().find("The physics fixture does not exist"), std::string::npos);
  const double a = Real("physics_fixture_create", {});
  Real("physics_fixture_delete", {a});
  const double b = Real("physics_fixture_create", {});
  // The id of the deleted fixture isn't given out again, so a script holding a stale id can't
  // reach a newer fixture by it.
  EXPECT_EQ(b, a + 1);
  Real("physics_fixture_delete", {b});
  Real("physics_fixture_delete", {b});  // a missing id: nothing
  EXPECT_EQ(errors.Take().find("ERROR!!!"), std::string::npos);
}

TEST_F(PhysicsFunctionsTest, PolygonPointsMustRunClockwiseOnTheScreen) {
  struct Case {
    std::vector<std::pair<double, double>> points;
    bool accepted;
  };
  // With y growing downwards, going right to (10, 0) and then down to (10, 10) is clockwise. The
  // second case visits the same corners in the opposite order, so winding is the sole difference.
  const Case cases[] = {{{{0, 0}, {10, 0}, {10, 10}}, true}, {{{0, 0}, {10, 10}, {10, 0}}, false}};
  for (const Case& c : cases) {
    const double f = Real("physics_fixture_create", {});
    Real("physics_fixture_set_polygon_shape", {f});
    for (const auto& p : c.points) Real("physics_fixture_add_point", {f, p.first, p.second});
    // Nothing has been bound yet, so any complaint in this text came from adding the points.
    const std::string log = errors.Take();
    const std::string convex = "ERROR: The polygon shape for fixture " + std::to_string(static_cast<int>(f)) +
                               " is concave or ordered anti-clockwise";
    const size_t first = log.find(convex);
    const size_t second = log.find("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
    if (c.accepted) {
      EXPECT_EQ(first, std::string::npos) << log;
      EXPECT_EQ(second, std::string::npos) << log;
    } else {
      ASSERT_NE(first, std::string::npos) << log;
      ASSERT_NE(second, std::string::npos) << log;
      // A refused polygon logs two messages, and the specific one naming the fixture has to come
      // before the general rule.
      EXPECT_LT(first, second);
    }
    Real("physics_fixture_delete", {f});
  }
}

TEST_F(PhysicsFunctionsTest, APointOnABoxOrANinthPolygonPointIsRefused) {
  const double box = Real("physics_fixture_create", {});
  Real("physics_fixture_set_box_shape", {box, 5, 5});
  // A box has its corners set by its half sizes and takes no points. The refusal uses the same
  // message as a polygon with too many.
  Real("physics_fixture_add_point", {box, 1, 1});
  EXPECT_NE(errors.Take().find("no more than 8 points"), std::string::npos);

  const double poly = Real("physics_fixture_create", {});
  Real("physics_fixture_set_polygon_shape", {poly});
  for (int i = 0; i < 8; ++i) {
    // Corners lie 45 degrees apart on a circle of radius 100. Index 0 is at (100, 0) and index 2
    // at (0, 100), which is below the centre on the screen, so the order is clockwise.
    const double a = i * 2 * M_PI / 8;  // clockwise on the screen (y grows down)
    Real("physics_fixture_add_point", {poly, 100 * std::cos(a), 100 * std::sin(a)});
  }
  EXPECT_EQ(errors.Take().find("ERROR!!!"), std::string::npos);
  // Eight is the limit, so this ninth point is refused whatever its position.
  Real("physics_fixture_add_point", {poly, 0, 0});
  EXPECT_NE(errors.Take().find("no more than 8 points"), std::string::npos);

  // Binding still works with the eight points.
  AddObject(0, "obj_octagon");
  CInstance* inst = AddInstance(100001, 0, 100, 100);
  // The result 0 is the index of the body's first fixture; the refused point has not spoiled the
  // polygon.
  EXPECT_EQ(Real("physics_fixture_bind", {poly, inst->id}), 0);
  Real("physics_fixture_delete", {box});
  Real("physics_fixture_delete", {poly});
}

TEST_F(PhysicsFunctionsTest, TooFewChainPointsBindNothing) {
  AddObject(0, "obj_chain");
  CInstance* inst = AddInstance(100001, 0, 100, 100);
  const double f = Real("physics_fixture_create", {});
  // The 1 asks for a closed chain, which needs at least three points to go round.
  Real("physics_fixture_set_chain_shape", {f, 1});
  Real("physics_fixture_add_point", {f, 0, 0});
  Real("physics_fixture_add_point", {f, 10, 0});
  EXPECT_EQ(Real("physics_fixture_bind", {f, inst->id}), -1);
  EXPECT_NE(errors.Take().find("Too few vertices in chain shape fixture for obj_chain"), std::string::npos);
  Real("physics_fixture_add_point", {f, 10, 10});
  // The same fixture binds once it has its third point. Index 0 shows that the failed attempt used
  // up no index on the body.
  EXPECT_EQ(Real("physics_fixture_bind", {f, inst->id}), 0);
  Real("physics_fixture_delete", {f});
}

// Chains in either direction, open or closed: a box dropped on an open one
// rests on it, a ball dropped inside a closed one rests on its floor.
TEST_F(PhysicsFunctionsTest, ChainsHoldBodiesOnEitherSideWhateverTheirWinding) {
  // One chain layout and the kind of body dropped on it. Boxes go on the open chains and balls
  // into the closed ones, and each layout appears in both point orders.
  struct Case {
    const char* name;
    bool loop;
    std::vector<std::pair<double, double>> points;
    bool ball;
  };
  const Case cases[] = {
      {"open, left to right", false, {{100, 300}, {300, 300}, {500, 300}}, false},
      {"open, right to left", false, {{500, 300}, {300, 300}, {100, 300}}, false},
      {"loop, clockwise on the screen", true, {{100, 100}, {500, 100}, {500, 300}, {100, 300}}, true},
      {"loop, anticlockwise on the screen", true, {{100, 100}, {100, 300}, {500, 300}, {500, 100}}, true},
  };
  AddObject(0, "obj_chain");
  AddObject(1, "obj_body");
  Pair(1, 0);
  for (const Case& c : cases) {
    // Each case starts with a new world, so no body or category from the case before takes part.
    delete room.physicsWorld;
    room.physicsWorld = new CPhysicsWorld(0.1f, 30);
    CInstance* chain = AddInstance(100001, 0, 0, 0);
    const double f = Real("physics_fixture_create", {});
    Real("physics_fixture_set_chain_shape", {f, c.loop ? 1.0 : 0.0});
    for (const auto& p : c.points) Real("physics_fixture_add_point", {f, p.first, p.second});
    // The chain's instance stands at (0, 0), so the fixture's points are also room coordinates.
    ASSERT_EQ(Real("physics_fixture_bind", {f, chain->id}), 0) << c.name;
    Real("physics_fixture_delete", {f});
    CInstance* body = AddInstance(100002, 1, 300, 200);
    if (c.ball) {
      const double ball = Real("physics_fixture_create", {});
      Real("physics_fixture_set_circle_shape", {ball, 10});
      Real("physics_fixture_set_density", {ball, 1});
      Real("physics_fixture_bind", {ball, body->id});
      Real("physics_fixture_delete", {ball});
      // Sideways too, so that it meets a wall on the way.
      RValue v = TestReal(200);
      // The ball starts at x 300 with radius 10, so it has 190 pixels to go before it touches the
      // wall at 500. At 200 pixels a second that is just under one second of the five simulated,
      // unless something slows it.
      ASSERT_TRUE(IV_SetPhyLinearVelocityX(body, kArrayNoIndex, &v));
    } else {
      BindBox(body, 10, 10, 1);
    }
    Frames(150);
    // The floor is at y 300, and both the box's half height and the ball's radius are 10, so
    // either centre comes to rest at 290.
    EXPECT_NEAR(body->y, 290, 1.0) << c.name;
    EXPECT_GT(body->x, 100) << c.name;
    EXPECT_LT(body->x, 500) << c.name;
    // The next case adds instances with the same two ids, so these have to go first.
    Instance_DeleteAll();
  }
}

TEST_F(PhysicsFunctionsTest, ABoxFallsAndRestsOnTheGroundOnlyWithACollisionEvent) {
  // The two passes differ in the collision pair alone, which ties the resting box to the event and
  // not to the shapes.
  for (const bool withEvent : {true, false}) {
    AddObject(0, "obj_ground");
    AddObject(1, "obj_box");
    pairs_.clear();
    // Emptying pairs_ would leave the global count at 1 from the first pass, and the second would
    // still find a pair. Both have to be reset.
    ObjectCollisionPairs = ObjectCollisionPairList{};
    if (withEvent) Pair(1, 0);
    // Category slots belong to the world, so a new one keeps the first pass's assignments out of
    // the second.
    delete room.physicsWorld;
    room.physicsWorld = new CPhysicsWorld(0.1f, 30);
    CInstance* ground = AddInstance(100001, 0, 320, 400);
    CInstance* box = AddInstance(100002, 1, 320, 300);
    BindBox(ground, 200, 10, 0);
    BindBox(box, 10, 10, 1);
    Frames(120);
    if (withEvent) {
      // The ground's top is at 390: the box's centre rests 10 above it.
      EXPECT_NEAR(box->y, 380, 0.5);
      EXPECT_EQ(Var(IV_GetPhyDynamic, box), 1);
    } else {
      // The ground's underside is at 410, so a box of half height 10 is clear of it from 420 on. A
      // y above 450 can't be a box stuck part of the way through.
      EXPECT_GT(box->y, 450);  // it fell through
    }
    Instance_DeleteAll();
  }
}

TEST_F(PhysicsFunctionsTest, The33rdObjectGetsNoCategoryAndHighCategoriesStillCollide) {
  // 20 objects with categories first, then a ground and box in slots 20, 21.
  for (int i = 0; i < 20; ++i) {
    AddObject(i, ("obj_" + std::to_string(i)).c_str());
    // A pair of an object with itself is enough to give that object a category when it is first
    // bound.
    Pair(i, i);
  }
  AddObject(20, "obj_ground");
  AddObject(21, "obj_box");
  Pair(21, 20);
  // These fillers are static and stand 40 pixels apart far from the drop. They exist to take slots
  // 0 to 19.
  for (int i = 0; i < 20; ++i) BindBox(AddInstance(100100 + i, i, 1000 + 40 * i, -500), 5, 5, 0);
  CInstance* ground = AddInstance(100001, 20, 320, 400);
  CInstance* box = AddInstance(100002, 21, 320, 300);
  BindBox(ground, 200, 10, 0);
  BindBox(box, 10, 10, 1);
  // Slots are handed out in order of first binding, so the ground has 20 and the box 21. Category
  // bits that high don't fit in 16 bits, and the fall below would go through the ground if they
  // were cut off.
  EXPECT_EQ(room.physicsWorld->CategorySlot(21).object, 21);
  Frames(120);
  EXPECT_NEAR(box->y, 380, 0.5);

  // Slots 22 .. 31 go to ten more; the 33rd is refused.
  for (int i = 22; i < 33; ++i) {
    AddObject(i, ("obj_" + std::to_string(i)).c_str());
    Pair(i, i);
  }
  // Ten objects fill slots 22 to 31, which uses up the 32 available; none of these binds may
  // complain. Object 32 already has its pair but isn't bound yet.
  for (int i = 22; i < 32; ++i) BindBox(AddInstance(100200 + i, i, 2000, -500), 5, 5, 0);
  EXPECT_EQ(errors.Take().find("Unable to assign"), std::string::npos);
  // Object 32 is the 33rd to need a category, and none is left.
  BindBox(AddInstance(100300, 32, 2000, -500), 5, 5, 0);
  EXPECT_NE(errors.Take().find("Unable to assign a collision category for object obj_32.\nConsider using parenting to "
                               "reduce collision overheads where possible."),
            std::string::npos);
}

// A fixture bound to a body under another object than the body's takes the
// body's category once a later bind brings the filters in line, even when
// that bind changes no category.
TEST_F(PhysicsFunctionsTest, AFixtureBoundUnderAnotherObjectTakesItsBodysCategory) {
  AddObject(0, "obj_ground");
  AddObject(1, "obj_box");
  AddObject(2, "obj_loner");
  Pair(1, 0);
  BindBox(AddInstance(100001, 0, 320, 400), 200, 10, 0);
  CInstance* box = AddInstance(100002, 1, 320, 300);
  const double circle = Real("physics_fixture_create", {});
  // This small circle makes the box a moving body and gives obj_box its category before the foot
  // is added.
  Real("physics_fixture_set_circle_shape", {circle, 2});
  Real("physics_fixture_set_density", {circle, 1});
  Real("physics_fixture_bind", {circle, box->id});
  Real("physics_fixture_delete", {circle});
  // A wide foot 50 pixels below the body's origin, bound while the box is a
  // loner: made with no category, it meets nothing.
  box->objectIndex = 2;
  const double foot = Real("physics_fixture_create", {});
  Real("physics_fixture_set_polygon_shape", {foot});
  // The points run right, then down, then left, which is the clockwise order a polygon needs. The
  // foot reaches from 50 to 60 pixels below the body's origin.
  for (const auto& p : std::vector<std::pair<double, double>>{{-20, 50}, {20, 50}, {20, 60}, {-20, 60}}) {
    Real("physics_fixture_add_point", {foot, p.first, p.second});
  }
  Real("physics_fixture_set_density", {foot, 1});
  Real("physics_fixture_bind", {foot, box->id});
  Real("physics_fixture_delete", {foot});
  box->objectIndex = 1;
  // A bind on another instance of obj_box brings the filters in line. The object got its category
  // from the circle, so this bind assigns none, and the foot has to be updated all the same.
  BindBox(AddInstance(100003, 1, 2000, -500), 5, 5, 0);
  Frames(120);
  // The foot stands on the ground's top at 390.
  EXPECT_NEAR(box->y, 330, 1.0);
}

// The contact stack holds one record per touching fixture pair for the
// frame, with a manifold from each step; once popped, the next step starts
// new records. 100 boxes on the ground are more pairs than the stack's
// first index holds.
TEST_F(PhysicsFunctionsTest, TheContactStackKeepsARecordPerPairWithAManifoldAStep) {
  AddObject(0, "obj_ground");
  AddObject(1, "obj_box");
  Pair(1, 0);
  // The ground spans x 0 to 3200 with its top at 390, wide enough for the last box at 2990.
  BindBox(AddInstance(100001, 0, 1600, 400), 1600, 10, 0);
  const int kBoxes = 100;
  // Boxes are 20 wide and 30 apart, so neighbours don't touch. Their undersides start at 390,
  // flush with the ground, which leaves one pair for each box.
  for (int i = 0; i < kBoxes; ++i) BindBox(AddInstance(100100 + i, 1, 20 + 30 * i, 380), 10, 10, 1);
  // A few frames: they touch the ground, and are still awake.
  Frames(3);
  CPhysicsWorld& world = *room.physicsWorld;
  // A finished frame has used up its records, so the counts below come from the direct engine
  // steps alone.
  ASSERT_EQ(world.Contacts().Count(), 0);
  auto steps = [&world](int n) {
    // Stepping the engine directly leaves out the frame's own handling of contacts, so the records
    // stay on the stack to be examined.
    for (int i = 0; i < n; ++i) world.Engine()->Step(1.0f / 30.0f, 10, 10);
  };
  // Checks that there is one record for each box and that each carries the given number of
  // manifolds. A hundred records with a hundred different moving bodies leave no room for a
  // repeated pair.
  auto expectRecords = [&world, kBoxes](int manifolds) {
    ASSERT_EQ(world.Contacts().Count(), kBoxes);
    std::vector<const b2Body*> boxes;
    for (int i = 0; i < world.Contacts().Count(); ++i) {
      const PhysicsContactRecord& r = world.Contacts().At(i);
      EXPECT_EQ(r.manifoldCount, manifolds);
      const b2Body* a = r.fixtureA->GetBody();
      const b2Body* b = r.fixtureB->GetBody();
      // The ground may be either of the two fixtures in a record, so the box is picked out as the
      // dynamic body.
      boxes.push_back(a->GetType() == b2_dynamicBody ? a : b);
    }
    // std::unique drops adjacent repeats only, so the pointers are sorted first.
    std::sort(boxes.begin(), boxes.end());
    EXPECT_EQ(std::unique(boxes.begin(), boxes.end()), boxes.end()) << "a pair with two records";
  };
  steps(3);
  // Three steps add a manifold each to the same record; a record per step would give 300 records
  // here.
  expectRecords(3);
  while (world.Contacts().Pop()) {
  }
  // After the stack is emptied, a pair that is still touching gets a new record starting at one
  // manifold, not a continuation of the old three.
  steps(1);
  expectRecords(1);
  while (world.Contacts().Pop()) {
  }
}

TEST_F(PhysicsFunctionsTest, JointPropertyCodesConvertUnits) {
  AddObject(0, "obj_a");
  CInstance* a = AddInstance(100001, 0, 100, 100);
  CInstance* b = AddInstance(100002, 0, 200, 100);
  BindBox(a, 5, 5, 1);
  BindBox(b, 5, 5, 1);

  // The limits are passed as -45 and 45 degrees, and codes 19 and 20 read them back in degrees.
  const double revolute = Real("physics_joint_revolute_create", {a->id, b->id, 150, 100, -45, 45, 1, 0, 0, 0, 0});
  EXPECT_NEAR(Real("physics_joint_get_value", {revolute, 19}), -45, 1e-4);
  EXPECT_NEAR(Real("physics_joint_get_value", {revolute, 20}), 45, 1e-4);
  Real("physics_joint_set_value", {revolute, 19, -30});
  EXPECT_NEAR(Real("physics_joint_get_value", {revolute, 19}), -30, 1e-4);
  // Setting the lower limit must leave the upper one as it was.
  EXPECT_NEAR(Real("physics_joint_get_value", {revolute, 20}), 45, 1e-4);

  const double weld = Real("physics_joint_weld_create", {a->id, b->id, 150, 100, 90, 0, 0, 0});
  // The weld was given 90 degrees, but code 8 answers in radians with the sign turned: -pi/2. It
  // isn't converted to degrees the way codes 19 and 20 are.
  EXPECT_EQ(static_cast<float>(Real("physics_joint_get_value", {weld, 8})), -1.5707964f);

  const double distance = Real("physics_joint_distance_create", {a->id, b->id, 100, 100, 200, 100, 0});
  EXPECT_NEAR(Real("physics_joint_get_value", {distance, 15}), 100, 1e-3);
  // Code 15 is read in pixels but written in metres. Writing 100 sets 100 metres, which at 0.1
  // metre per pixel reads back as 1000.
  Real("physics_joint_set_value", {distance, 15, 100});
  EXPECT_NEAR(Real("physics_joint_get_value", {distance, 15}), 1000, 1e-2);

  const double rope = Real("physics_joint_rope_create", {a->id, b->id, 100, 100, 200, 100, 150, 0});
  EXPECT_NEAR(Real("physics_joint_get_value", {rope, 22}), 150, 1e-3);
  // A rope has its longest length under code 22; a code that doesn't apply to it answers 0 and not
  // an error.
  EXPECT_EQ(Real("physics_joint_get_value", {rope, 15}), 0);

  const double second = Real("physics_joint_revolute_create", {a->id, b->id, 120, 100, 0, 0, 0, 0, 0, 0, 0});
  const double gear = Real("physics_joint_gear_create", {a->id, b->id, revolute, second, 1});
  EXPECT_GT(gear, second);
  // A gear needs joints that turn or slide, so one over a weld is refused with -1.
  EXPECT_EQ(Real("physics_joint_gear_create", {a->id, b->id, revolute, weld, 1}), -1);

  // Deleting a joint under a gear takes the gear first.
  Real("physics_joint_delete", {revolute});
  // The gear holds on to both of its joints, so it can't outlive either. Its id must now be
  // unknown, although the script deleted only the revolute joint.
  Real("physics_joint_get_value", {gear, 0});
  EXPECT_NE(errors.Take().find("A joint does not exist"), std::string::npos);
  // The refused gear used no id, and the ids of the deleted joints aren't given out again, so the
  // next one is gear + 1.
  EXPECT_EQ(Real("physics_joint_distance_create", {a->id, b->id, 100, 100, 200, 100, 0}), gear + 1);
}

// A joint holds two bodies: one of a body to itself is refused (the engine
// would stop the process).
TEST_F(PhysicsFunctionsTest, AJointOfABodyToItselfIsRefused) {
  AddObject(0, "obj_a");
  CInstance* a = AddInstance(100001, 0, 100, 100);
  CInstance* b = AddInstance(100002, 0, 200, 100);
  BindBox(a, 5, 5, 1);
  BindBox(b, 5, 5, 1);
  // The gear case below needs two valid joints, made here between two different bodies. That
  // leaves the repeated instance as the reason for its refusal.
  const double r1 = Real("physics_joint_revolute_create", {a->id, b->id, 120, 100, 0, 0, 0, 0, 0, 0, 0});
  const double r2 = Real("physics_joint_revolute_create", {a->id, b->id, 140, 100, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_GE(r1, 0);
  ASSERT_GE(r2, 0);
  const int32_t before = PhysicsJoint_Count();
  const struct {
    const char* name;
    std::vector<TestValue> rest;  // after the two instances
  } cases[] = {
      {"physics_joint_distance_create", {100, 100, 110, 100, 0}},
      {"physics_joint_rope_create", {100, 100, 110, 100, 20, 0}},
      {"physics_joint_revolute_create", {100, 100, 0, 0, 0, 0, 0, 0, 0}},
      {"physics_joint_prismatic_create", {100, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"physics_joint_pulley_create", {100, 50, 110, 50, 0, 0, 0, 0, 1, 0}},
      {"physics_joint_wheel_create", {100, 100, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"physics_joint_gear_create", {r1, r2, 1}},
      {"physics_joint_weld_create", {100, 100, 0, 0, 0, 0}},
      {"physics_joint_friction_create", {100, 100, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    // The same instance goes in both places, followed by the rest of the arguments for that kind
    // of joint.
    std::vector<TestValue> args{a->id, a->id};
    args.insert(args.end(), c.rest.begin(), c.rest.end());
    EXPECT_EQ(Real(c.name, args), -1) << c.name;
    // Taking the text in each turn means that one function's message can't satisfy the check for
    // the next.
    EXPECT_NE(errors.Take().find("Physics: refused, the engine requires def->bodyA != def->bodyB\n"),
              std::string::npos)
        << c.name;
  }
  // A refused joint must leave no record behind, even though the call got as far as the engine's
  // condition.
  EXPECT_EQ(PhysicsJoint_Count(), before);
}

// Gears over joints go with whichever of their joints is deleted first, each
// once; the rest stay.
TEST_F(PhysicsFunctionsTest, DeletingAJointTakesEveryGearOverItAndNoOther) {
  AddObject(0, "obj_a");
  CInstance* a = AddInstance(100001, 0, 100, 100);
  CInstance* b = AddInstance(100002, 0, 200, 100);
  BindBox(a, 5, 5, 1);
  BindBox(b, 5, 5, 1);
  auto revolute = [&](double x) {
    return Real("physics_joint_revolute_create", {a->id, b->id, x, 100, 0, 0, 0, 0, 0, 0, 0});
  };
  const double r1 = revolute(120), r2 = revolute(140), r3 = revolute(160);
  const double g12 = Real("physics_joint_gear_create", {a->id, b->id, r1, r2, 1});
  const double g13 = Real("physics_joint_gear_create", {a->id, b->id, r1, r3, 1});
  const double g23 = Real("physics_joint_gear_create", {a->id, b->id, r2, r3, 1});
  // A gear with the same joint on both sides is found twice when that joint goes, but has to be
  // deleted once.
  const double g33 = Real("physics_joint_gear_create", {a->id, b->id, r3, r3, 1});
  // Tells whether a joint id still exists by reading a value and looking for the error. Take
  // empties the log, so one probe's error doesn't affect the next.
  auto alive = [&](double id) {
    Real("physics_joint_get_value", {id, 0});
    return errors.Take().find("A joint does not exist") == std::string::npos;
  };
  const int32_t before = PhysicsJoint_Count();
  Real("physics_joint_delete", {r1});
  EXPECT_FALSE(alive(r1));
  EXPECT_FALSE(alive(g12));
  EXPECT_FALSE(alive(g13));
  EXPECT_TRUE(alive(g23));
  EXPECT_TRUE(alive(g33));
  // Three are gone: r1 and the two gears built on it, g12 and g13.
  EXPECT_EQ(PhysicsJoint_Count(), before - 3);
  // With g23 deleted by hand, g33 is the last gear over r3. The two calls remove three more
  // joints, six in all, and r2 remains.
  Real("physics_joint_delete", {g23});
  Real("physics_joint_delete", {r3});
  EXPECT_FALSE(alive(g33));
  EXPECT_TRUE(alive(r2));
  EXPECT_EQ(PhysicsJoint_Count(), before - 6);
  // A new gear over the one left, taken with it.
  const double g22 = Real("physics_joint_gear_create", {a->id, b->id, r2, r2, 1});
  Real("physics_joint_delete", {r2});
  EXPECT_FALSE(alive(g22));
  // The starting count included three revolute joints and four gears, seven in all. g22 came later
  // and went with r2, so it adds one and takes one away.
  EXPECT_EQ(PhysicsJoint_Count(), before - 7);
}

// A world dropped before it ever stepped, with bodies, joints and gears,
// leaves no record behind, and its instances take bodies in the next world.
TEST_F(PhysicsFunctionsTest, AWorldDroppedUnsteppedForgetsItsBodiesAndJoints) {
  AddObject(0, "obj_a");
  std::vector<CInstance*> instances;
  for (int i = 0; i < 40; ++i) {
    // The instances stand in four rows of ten, 20 pixels apart, with boxes 10 pixels across.
    instances.push_back(AddInstance(100001 + i, 0, 20.0f * static_cast<float>(i % 10), 20.0f * static_cast<float>(i / 10)));
    // One body in four is static, so the dropped world holds both kinds and joints between them.
    BindBox(instances.back(), 5, 5, i % 4 == 0 ? 0 : 1);
  }
  const int32_t jointsBefore = PhysicsJoint_Count();
  std::vector<double> joints;
  // Joins neighbours in twos, 0 with 1, 2 with 3 and so on, which makes 20 joints. The gear brings
  // that to 21.
  for (int i = 0; i + 1 < 40; i += 2) {
    joints.push_back(Real("physics_joint_revolute_create",
                          {instances[i]->id, instances[i + 1]->id, instances[i]->x, instances[i]->y, 0, 0, 0, 0, 0, 0, 0}));
  }
  Real("physics_joint_gear_create", {instances[0]->id, instances[1]->id, joints[0], joints[1], 1});
  EXPECT_EQ(PhysicsJoint_Count(), jointsBefore + 21);

  // No frame has run yet, so the clean-up can't depend on anything that a step would have set up.
  delete room.physicsWorld;
  room.physicsWorld = new CPhysicsWorld(0.1f, 30);
  EXPECT_EQ(PhysicsJoint_Count(), jointsBefore);
  // The bodies died with the world, so a pointer left in an instance would dangle and also make it
  // look as if it still had a body.
  for (CInstance* inst : instances) EXPECT_EQ(inst->physicsObject, nullptr);
  for (double id : joints) {
    Real("physics_joint_get_value", {id, 0});
    EXPECT_NE(errors.Take().find("A joint does not exist"), std::string::npos);
  }
  // The instances bind again and fall in the new world.
  BindBox(instances[1], 5, 5, 1);
  // Instance 1 binds as it did in the first world, and the y check shows that its new body is
  // simulated and moves the instance.
  ASSERT_NE(instances[1]->physicsObject, nullptr);
  const float y = instances[1]->y;
  Frames(10);
  EXPECT_GT(instances[1]->y, y);
}

TEST_F(PhysicsFunctionsTest, AJointWhoseBodyDiedIsGone) {
  AddObject(0, "obj_a");
  CInstance* a = AddInstance(100001, 0, 100, 100);
  CInstance* b = AddInstance(100002, 0, 200, 100);
  BindBox(a, 5, 5, 1);
  BindBox(b, 5, 5, 1);
  const double joint = Real("physics_joint_distance_create", {a->id, b->id, 100, 100, 200, 100, 0});
  Instance_RebuildPhysicsBody(b);  // no physics object: the body goes
  EXPECT_EQ(b->physicsObject, nullptr);
  // The engine destroys the joints attached to a body along with it, and the script's id has to
  // stop working at the same time.
  Real("physics_joint_get_value", {joint, 15});
  EXPECT_NE(errors.Take().find("A joint does not exist"), std::string::npos);
  // The failed lookup is reported under the name of the function called, so a script's author can
  // tell which call lacked a body.
  Real("physics_joint_revolute_create", {a->id, b->id, 150, 100, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_NE(errors.Take().find("physics_joint_revolute_create: An instance does not have an associated physics "
                               "representation"),
            std::string::npos);
}

TEST_F(PhysicsFunctionsTest, BodyVariablesConvertPixelsStepsAndDegrees) {
  AddObject(0, "obj_a");
  CInstance* a = AddInstance(100001, 0, 100, 100);
  BindBox(a, 5, 5, 1);
  RValue v = TestReal(5);
  // Speed is in pixels per step and linear velocity in pixels per second, so 5 at 30 steps a
  // second reads as 150.
  ASSERT_TRUE(IV_SetPhySpeedX(a, kArrayNoIndex, &v));
  EXPECT_NEAR(Var(IV_GetPhyLinearVelocityX, a), 150, 1e-3);
  EXPECT_NEAR(Var(IV_GetPhySpeedX, a), 5, 1e-4);
  v = TestReal(30);
  ASSERT_TRUE(IV_SetPhyRotation(a, kArrayNoIndex, &v));
  EXPECT_NEAR(Var(IV_GetPhyRotation, a), 30, 1e-4);
  EXPECT_EQ(Var(IV_GetPhyCollisionPoints, a), 0);  // not in a collision event
  // Outside a collision event the number of points is a plain 0, but the position of a point has
  // no value and its getter fails.
  EXPECT_EQ(Var(IV_GetPhyCollisionX, a), -999.0);

  // Overlap with itself where it stands; not 100 pixels away.
  EXPECT_EQ(Real("physics_test_overlap", {100, 100, 30, -3}, a), 1);
  // At x 300 the tested place is 200 pixels from the body, far more than the 10 pixel width of its
  // box.
  EXPECT_EQ(Real("physics_test_overlap", {300, 100, 0, -3}, a), 0);

  // A fixture index the body doesn't have gives a quiet 0. An instance with no body at all gives
  // -1 and an error.
  EXPECT_EQ(Real("physics_get_friction", {7}, a), 0);
  CInstance* plain = AddInstance(100002, 0, 0, 0);
  EXPECT_EQ(Real("physics_get_friction", {0}, plain), -1);
  EXPECT_NE(errors.Take().find("The instance does not have an associated physics representation"),
            std::string::npos);
  // Body variables have no value without a body, so the getter returns false.
  EXPECT_EQ(Var(IV_GetPhyMass, plain), -999.0);

  // A static body set moving becomes kinematic.
  CInstance* wall = AddInstance(100003, 0, 300, 300);
  // Density 0 makes the wall static, and a static body can't carry a velocity.
  BindBox(wall, 5, 5, 0);
  v = TestReal(10);
  ASSERT_TRUE(IV_SetPhyLinearVelocityX(wall, kArrayNoIndex, &v));
  EXPECT_EQ(Var(IV_GetPhyKinematic, wall), 1);

  // Fixture indexes keep growing after a removal.
  EXPECT_EQ(BindBox(a, 2, 2, 1), 1);
  // Removing a fixture answers 1 if it was there and 0 if not, so the repeated call is harmless.
  EXPECT_EQ(Real("physics_remove_fixture", {a->id, 0}), 1);
  EXPECT_EQ(Real("physics_remove_fixture", {a->id, 0}), 0);
  // Index 0 is free by now, but the body goes on to 2, so an old index can't come to mean a new
  // fixture.
  EXPECT_EQ(BindBox(a, 2, 2, 1), 2);
}

TEST_F(PhysicsFunctionsTest, AnOffsetBodyWritesItsInstanceBackWhereItWas) {
  AddObject(0, "obj_a");
  CInstance* a = AddInstance(100001, 0, 100, 50);
  BindBox(a, 5, 5, 0, 10, 0);
  // The offset of 10 is taken from the instance's x, which puts the body at 90.
  EXPECT_NEAR(Var(IV_GetPhyPositionX, a), 90, 1e-4);
  Frames(1);
  // The frame copies the body back to the instance and must add the offset again. Without that the
  // instance would move 10 pixels left although its body is static.
  EXPECT_NEAR(a->x, 100, 1e-3);
  EXPECT_NEAR(a->y, 50, 1e-3);
}

TEST_F(PhysicsFunctionsTest, ParticleColoursDataAndGroupSlots) {
  // Colour 255 has its red in the lowest byte, and the particle is half transparent. The colour
  // table below shows how that comes out in the buffer.
  const double p0 = Real("physics_particle_create", {0, 10, 20, 0, 0, 255, 0.5, 3});
  EXPECT_EQ(p0, 0);
  Real("physics_particle_create", {0, 30, 40, 0, 0, 0x00FF00, 1, 0});
  Real("physics_particle_create", {0, 50, 60, 0, 0, 0xFF0000, 0, 0});
  EXPECT_EQ(Real("physics_particle_count", {}), 3);

  const int32_t buffer = Buffer_New(64, kBufferGrow, 1);
  IBuffer* b = Buffer_Get(buffer);
  // Starting at 4 shows that the data goes in at the buffer's current position and that the call
  // leaves this position unmoved.
  b->Seek(0, 4);
  // The flags 2 and 8 ask for position and colour together, which is 12 bytes a particle: x, y and
  // a packed colour.
  EXPECT_EQ(Real("physics_particle_get_data", {buffer, 2 + 8}), -1);
  EXPECT_EQ(b->position, 4);
  RValue out;
  RValue_MarkEmpty(&out);
  const float expected[3][2] = {{10, 20}, {30, 40}, {50, 60}};
  // Alpha ends up in the top byte and red moves from the lowest byte to bits 16 to 23. An alpha of
  // 0.5 is 127.5 of 255 and is cut to 127, and an alpha of 0 leaves the last colour as plain 255.
  const uint32_t colours[3] = {127u << 24 | 255u << 16, 255u << 24 | 255u << 8, 255u};
  for (int i = 0; i < 3; ++i) {
    b->Peek(4 + 12 * i, kBufferF32, &out);
    EXPECT_NEAR(out.real, expected[i][0], 1e-3);
    b->Peek(8 + 12 * i, kBufferF32, &out);
    EXPECT_NEAR(out.real, expected[i][1], 1e-3);
    b->Peek(12 + 12 * i, kBufferU32, &out);
    EXPECT_EQ(static_cast<uint32_t>(out.real), colours[i]) << i;
  }
  Real("physics_particle_get_data", {999, 1});
  EXPECT_NE(errors.Take().find("Illegal Buffer Index"), std::string::npos);
  Buffer_Free(buffer);

  Real("physics_particle_delete", {7});  // outside: nothing
  EXPECT_EQ(Real("physics_particle_count", {}), 3);

  Real("physics_particle_group_begin", {0, 0, 100, 100, 30, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
  Real("physics_particle_group_box", {0, 4});
  // What was set up by begin and box stays in force after an end, so each of the following calls
  // makes another group of the same shape in the next slot.
  EXPECT_EQ(Real("physics_particle_group_end", {}), 0);
  EXPECT_EQ(Real("physics_particle_group_end", {}), 1);
  EXPECT_EQ(Real("physics_particle_group_end", {}), 2);  // slots 0 -> 1 -> 3
  EXPECT_EQ(Real("physics_particle_group_end", {}), 3);  // 3 -> 6
  // The group was begun at 30 degrees, and the angle reads back with its sign turned.
  EXPECT_NEAR(Real("physics_particle_group_get_angle", {0}), -30, 1e-4);
  const double each = Real("physics_particle_group_count", {0});
  EXPECT_GE(each, 1);
  Real("physics_particle_group_join", {0, 2});
  // Joining moves the particles of group 2 into group 0. Both were made alike, so the count
  // doubles and slot 2 becomes free.
  EXPECT_EQ(Real("physics_particle_group_count", {0}), 2 * each);
  EXPECT_EQ(Real("physics_particle_group_count", {2}), 0);
  // Group slots are used again, unlike fixture and joint ids, so a script must not keep the number
  // of a group that has been joined away.
  EXPECT_EQ(Real("physics_particle_group_end", {}), 2);  // the lowest free slot
  EXPECT_EQ(Real("physics_particle_group_count", {99}), 0);
}

// A zero half size is one pixel: (0, 4) at scale 0.1 is a box of half sizes
// 0.1 m by 0.4 m, so its particles lie within 1 by 4 pixels of the centre.
TEST_F(PhysicsFunctionsTest, AGroupBoxOfZeroHalfWidthIsOnePixelWide) {
  // A radius this small lets many particles fit into a strip 2 pixels wide.
  Real("physics_particle_set_radius", {0.1});
  Real("physics_particle_group_begin", {0, 0, 100, 200, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
  Real("physics_particle_group_box", {0, 4});
  ASSERT_EQ(Real("physics_particle_group_end", {}), 0);
  const int n = static_cast<int>(Real("physics_particle_count", {}));
  ASSERT_GT(n, 4);
  const int32_t buffer = Buffer_New(16, kBufferGrow, 1);
  // Flag 2 alone writes positions, so each particle takes 8 bytes, x before y. The buffer grows
  // past its first 16 bytes as needed.
  Real("physics_particle_get_data", {buffer, 2});
  RValue out;
  RValue_MarkEmpty(&out);
  // The bounds start reversed, so the first particle replaces them. The check above that there are
  // more than four keeps them from staying that way.
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (int i = 0; i < n; ++i) {
    Buffer_Get(buffer)->Peek(8 * i, kBufferF32, &out);
    left = std::min(left, out.real), right = std::max(right, out.real);
    Buffer_Get(buffer)->Peek(8 * i + 4, kBufferF32, &out);
    top = std::min(top, out.real), bottom = std::max(bottom, out.real);
  }
  Buffer_Free(buffer);
  EXPECT_GE(left, 99.0);
  EXPECT_LE(right, 101.0);
  EXPECT_GE(top, 196.0);
  EXPECT_LE(bottom, 204.0);
  EXPECT_GT(bottom - top, 6.0);  // it fills the 8 pixels' height
}

// Boxes take a shorter test than other polygons: it must agree with the
// general one on every box, from ones whose corners merge to huge and broken.
TEST_F(PhysicsFunctionsTest, ABoxIsUsableExactlyWhenItsCornersMakeAnArea) {
  const float inf = INFINITY, nan = NAN;
  // Half sizes in metres, from ordinary boxes through slivers to infinite and undefined ones. A
  // half size of 1e18 gives an area of 4e36, which a float can hold, while doubling 3e38 goes past
  // its largest value of about 3.4e38.
  const float sizes[][2] = {{0.5f, 0.5f},   {40.0f, 1.0f},   {0.0f, 1.0f},     {0.001f, 1.0f},
                            {0.00124f, 1.0f}, {0.0013f, 1.0f}, {0.004f, 0.004f}, {0.005f, 0.005f},
                            {0.006f, 0.006f}, {1e18f, 1e18f},  {3e38f, 1.0f},    {inf, 1.0f},
                            {nan, 1.0f},      {1.0f, nan}};
  for (const auto& size : sizes) {
    b2PolygonShape box;
    // SetAsBox stores the four corners as they come, without merging close ones, so thin and
    // broken boxes reach the test unchanged.
    box.SetAsBox(size[0], size[1]);
    const bool general = Physics_PolygonUsable(box.m_vertices, box.m_count);
    // No size has a fixed expected answer here. What counts is that both tests agree, so a change
    // to the limits of one has to be made in the other.
    EXPECT_EQ(Physics_ShapeUsable(&box, 1.0f), general) << size[0] << " by " << size[1];
  }
}

TEST_F(PhysicsFunctionsTest, AFilledShapeHoldsItsParticlesAndAContainerKeepsThem) {
  // A cup: a chain from (200,100) down to (200,300), across and up again.
  AddObject(0, "obj_cup");
  // The pair gives the cup's object a category; a fixture made without one would meet nothing.
  Pair(0, 0);
  CInstance* cup = AddInstance(100001, 0, 0, 0);
  const double f = Real("physics_fixture_create", {});
  Real("physics_fixture_set_chain_shape", {f, 0});
  for (const auto& p : std::vector<std::pair<int, int>>{{200, 100}, {200, 300}, {400, 300}, {400, 100}}) {
    Real("physics_fixture_add_point", {f, p.first, p.second});
  }
  ASSERT_EQ(Real("physics_fixture_bind", {f, cup->id}), 0);
  Real("physics_fixture_delete", {f});

  Real("physics_particle_set_radius", {4});
  Real("physics_particle_group_begin", {0, 0, 300, 150, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
  // The circle covers x 260 to 340 and y 110 to 190, well inside the cup, so no particle starts in
  // a wall.
  Real("physics_particle_group_circle", {40});
  ASSERT_EQ(Real("physics_particle_group_end", {}), 0);
  const int n = static_cast<int>(Real("physics_particle_count", {}));
  ASSERT_GE(n, 1);
  const int32_t buffer = Buffer_New(16, kBufferGrow, 1);
  Real("physics_particle_get_data", {buffer, 2});
  RValue out;
  RValue_MarkEmpty(&out);
  for (int i = 0; i < n; ++i) {
    Buffer_Get(buffer)->Peek(8 * i, kBufferF32, &out);
    const double x = out.real - 300;
    Buffer_Get(buffer)->Peek(8 * i + 4, kBufferF32, &out);
    const double y = out.real - 150;
    // Compares squared distances from the centre, with a little room for rounding between metres
    // and pixels.
    EXPECT_LE(x * x + y * y, 40.0 * 40.0 + 1e-3) << i;
  }
  Frames(90);
  // The position of the buffer is still 0, so the new data replaces the old and the offsets stay
  // the same.
  Real("physics_particle_get_data", {buffer, 2});
  for (int i = 0; i < n; ++i) {
    Buffer_Get(buffer)->Peek(8 * i, kBufferF32, &out);
    const double x = out.real;
    Buffer_Get(buffer)->Peek(8 * i + 4, kBufferF32, &out);
    EXPECT_GT(x, 199.0) << i;
    EXPECT_LT(x, 401.0) << i;
    // The floor is at 300 and the walls at 200 and 400; one pixel is allowed on each side. The
    // lowest starting y is 190, so the check for more than 200 proves that each particle moved.
    EXPECT_LT(out.real, 301.0) << i;
    EXPECT_GT(out.real, 200.0) << i;  // they fell
  }
  Buffer_Free(buffer);

  // A region polygon of the list's first 2 points deletes nothing.
  const int32_t list = DsList_AllocId(new CDS_List);
  // Five values hold the points (0, 0) and (1000, 0) and a single left-over coordinate. Two points
  // enclose no area, so the call must leave the particles as they are.
  for (double v : {0.0, 0.0, 1000.0, 0.0, 1000.0}) {
    RValue r = TestReal(v);
    DsList_Lookup(list)->Add(&r);
  }
  Real("physics_particle_delete_region_poly", {list});
  EXPECT_EQ(Real("physics_particle_count", {}), n);
  // This region takes in the whole cup, so nothing is left.
  Real("physics_particle_delete_region_box", {300, 300, 200, 200});
  EXPECT_EQ(Real("physics_particle_count", {}), 0);
}

TEST_F(PhysicsFunctionsTest, WithoutAWorldTheFunctionsReport) {
  delete room.physicsWorld;
  // The functions look for the world through the room, and TearDown deletes this pointer again, so
  // it must be null after the delete.
  room.physicsWorld = nullptr;
  EXPECT_EQ(Real("physics_particle_count", {}), -1);
  EXPECT_NE(errors.Take().find("physics_particle_count() The current room does not have a physics world "
                               "representation"),
            std::string::npos);
  Real("physics_particle_get_radius", {});
  // The text is searched as the message spells the name, without the "get" of the called function.
  EXPECT_NE(errors.Take().find("physics_particle_radius() The current"), std::string::npos);
  Real("physics_pause_enable", {1});
  EXPECT_NE(errors.Take().find("physics_pause_enable() The current"), std::string::npos);
  Real("physics_world_gravity", {0, 5});
  EXPECT_NE(errors.Take().find("The current room does not have a physics world representation"), std::string::npos);
  // The script can give the room a world later on. The scale of 0.5 differs from the 0.1 in SetUp,
  // so the value read back must come from this call, and TearDown frees the new world.
  Real("physics_world_create", {0.5});
  ASSERT_NE(room.physicsWorld, nullptr);
  EXPECT_EQ(room.physicsWorld->scale, 0.5f);
  EXPECT_EQ(room.physicsWorld->updateSpeed, 30);
}

}  // namespace
