// The object, room, path and asset names of the "Resource.." group over a
// small world: objects with parents and events, stored rooms, paths and
// sprites, each called by name through the function table as game code calls
// them.
#include "gameplay/resource_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "draw/background.h"
#include "draw/sprite.h"
#include "gameplay/gameplay_startup.h"
#include "world/object_event_lists.h"
#include "world/path.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/native_events.h"
#include "support/world_fixture.h"
#include "world/room_table.h"

namespace {

// Exercises the object, room, path and asset functions by calling them by name and then checking
// the records, the returned values and the reported errors. SetUp registers this group alone and
// empties the path and room tables, so new paths and rooms count from 0. Objects are made with
// Add, and Link must follow before a test relies on parents or event lists. Missing resources are
// probed throughout: depending on the function, the answer is a fallback value, an error text in
// capture_, or both.
constexpr double kResourceFunctionsMarker = -123.0;

// An event body that does nothing: the tests need an event to be present, not to run.
void ResourceFunctionsNothing(CInstance*, CInstance*) {}

// Keeps the error capture and the native event code alive for a whole test, on top of the world
// that WorldFixture provides.
class ResourceFunctionsTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Function_FreeTable();
    // Just this group is registered, into a table emptied first, which lets the last test look for
    // duplicate names over the whole table.
    InitResourceFunctions();
    Path_Init();
    Room_InitTables();
    Instance_SetIdCounters(100000, 10000000);
    code_ = native_.Add(ResourceFunctionsNothing);
  }
  void TearDown() override {
    // The event lists and tables built on top of the world are released before WorldFixture takes
    // the world down.
    Object_FreeEventLists();
    Room_InitTables();
    Path_FreeAll();
    Function_FreeTable();
    WorldFixture::TearDown();
  }

  // Stores the parent as an index only; the parent pointer is set later by Link. g_objectCount is
  // kept one past the highest index, which is where object_add puts the next object.
  CObject* Add(int32_t index, const char* name, int32_t parent = -1) {
    CObject* o = AddObject(index, name);
    o->parentIndex = parent;
    if (index >= g_objectCount) g_objectCount = index + 1;
    return o;
  }
  // Parents are linked first, because the event lists also hold objects that merely inherit an
  // event from a parent.
  void Link() {
    Object_LinkParents();
    Object_BuildEventLists();
  }
  // Copies the list, so a comparison does not depend on a later rebuild. A missing list reads as
  // an empty one.
  static std::vector<int32_t> List(int type, int subtype) {
    const EventObjectList* list = Object_GetEventList(type, subtype);
    return list ? std::vector<int32_t>(list->objects, list->objects + list->count) : std::vector<int32_t>{};
  }

  // The marker is the starting result: a function that sets nothing yields -123, a value no test
  // here expects, and a result that is not a number fails the kind check.
  double Real(const char* name, const std::vector<TestValue>& arguments) {
    const TestValue r = CallFunction(name, arguments, nullptr, nullptr, kResourceFunctionsMarker);
    EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
    return r.Real();
  }

  // Take returns the text gathered so far and empties it. Tests therefore call it once before a
  // checked call to drop earlier output.
  ErrorCapture capture_;
  NativeEvents native_;
  int code_ = 0;
};

// ---------------------------------------------------------------------------
// Objects

TEST_F(ResourceFunctionsTest, ObjectQueriesAnswerTheSettingsAndTheirMissingValues) {
  CObject* o = Add(0, "obj_player");
  o->sprite = 3;
  o->depth = -10;
  o->mask = 4;
  // Assigned, not added, so the default visible flag is lost: object 0 answers 0 to
  // object_get_visible, while obj_child, left at its defaults, answers 1.
  o->flags = kObjectFlagSolid | kObjectFlagPersistent;
  o->usesPhysics = 1;
  Add(1, "obj_child", 0);
  Link();
  struct Case {
    const char* function;
    double object;
    double expected;
  };
  // Object 7 does not exist. Settings that hold a number answer -1 for it and yes-or-no settings
  // answer 0, so -1 for the depth can also be a real depth.
  const Case cases[] = {
      {"object_exists", 0, 1},          {"object_exists", 7, 0},         {"object_get_sprite", 0, 3},
      {"object_get_sprite", 7, -1},     {"object_get_depth", 0, -10},    {"object_get_depth", 7, -1},
      {"object_get_mask", 0, 4},        {"object_get_mask", 7, -1},      {"object_get_parent", 1, 0},
      {"object_get_parent", 7, -1},     {"object_get_solid", 0, 1},      {"object_get_visible", 0, 0},
      {"object_get_persistent", 0, 1},  {"object_get_physics", 0, 1},    {"object_get_solid", 7, 0},
      {"object_get_visible", 1, 1},     {"object_get_physics", 7, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Real(c.function, {c.object}), c.expected) << c.function << " " << c.object;
  EXPECT_EQ(CallText("object_get_name", {0}), "obj_player");
  EXPECT_EQ(CallText("object_name", {7}), "<undefined>");
  // The first argument is the object and the second the possible ancestor, so the reversed call
  // below gives 0.
  EXPECT_EQ(Real("object_is_ancestor", {1, 0}), 1);
  EXPECT_EQ(Real("object_is_ancestor", {0, 1}), 0);
  EXPECT_EQ(Real("object_is_ancestor", {0, 0}), 0);  // the object itself does not count
}

TEST_F(ResourceFunctionsTest, ObjectSettersChangeTheRecordAndIgnoreAMissingObject) {
  CObject* o = Add(0, "obj");
  CallFunction("object_set_sprite", {0, 5});
  CallFunction("object_set_depth", {0, 100});
  CallFunction("object_set_mask", {0, 2});
  CallFunction("object_set_solid", {0, 1});
  CallFunction("object_set_visible", {0, 0});
  CallFunction("object_set_persistent", {0, 1});
  EXPECT_EQ(o->sprite, 5);
  EXPECT_EQ(o->depth, 100);
  EXPECT_EQ(o->mask, 2);
  // Comparing the whole field shows that the visible bit was cleared and that no other bit was
  // touched.
  EXPECT_EQ(o->flags, kObjectFlagSolid | kObjectFlagPersistent);
  CallFunction("object_set_solid", {0, 0});
  EXPECT_EQ(o->flags, kObjectFlagPersistent);
  for (const char* setter : {"object_set_sprite", "object_set_depth", "object_set_solid"}) {
    CallFunction(setter, {9, 1});
  }
  // Setting a value on a missing index must not create an object there.
  EXPECT_FALSE(Object_Exists(9));
  // Nothing has emptied the capture in this test, so this covers the valid setters as well as the
  // ignored ones.
  EXPECT_EQ(capture_.Take().find("ERROR"), std::string::npos);
}

// b's parent is a: making b a's parent would close a cycle.
TEST_F(ResourceFunctionsTest, ParentThatWouldCloseACycleIsRefused) {
  CObject* a = Add(0, "obj_a");
  CObject* b = Add(1, "obj_b", 0);
  Add(2, "obj_c", 1);
  Link();
  capture_.Take();
  CallFunction("object_set_parent", {0, 1});
  EXPECT_NE(capture_.Take().find("Creating a cycle in the parent relation."), std::string::npos);
  // The refusal must come before anything is written: both the index and the linked pointer are
  // still unset. A cycle would leave a walk up the parents without an end.
  EXPECT_EQ(a->parentIndex, -1);
  EXPECT_EQ(a->parent, nullptr);
  // Through a longer chain too: c -> b -> a.
  CallFunction("object_set_parent", {0, 2});
  EXPECT_NE(capture_.Take().find("Creating a cycle in the parent relation."), std::string::npos);
  EXPECT_EQ(a->parentIndex, -1);
  // Itself: nothing at all.
  CallFunction("object_set_parent", {1, 1});
  EXPECT_EQ(capture_.Take(), "");
  EXPECT_EQ(b->parentIndex, 0);
  CallFunction("object_set_parent", {1, 44});
  EXPECT_NE(capture_.Take().find("Setting a non-existing parent."), std::string::npos);
  // The old parent survives a bad index; it is not replaced by -1, which would mean no parent.
  EXPECT_EQ(b->parentIndex, 0);
}

TEST_F(ResourceFunctionsTest, NewParentAndNoParentRebuildTheEventLists) {
  CObject* parent = Add(0, "obj_parent");
  Add(1, "obj_other");
  CObject* child = Add(2, "obj_child", 0);
  // Events are given before Link, since the lists are built from the events the objects have at
  // that moment.
  NativeEvents::Give(parent, 3, 0, code_);  // step
  NativeEvents::Give(Object_FindByIndex(1), 8, 0, code_);  // draw
  Link();
  // The child has no step event of its own and is listed through its parent.
  ASSERT_EQ(List(3, 0), (std::vector<int32_t>{0, 2}));
  // -1 is a valid argument here and means no parent. The test does not call Link again: the setter
  // itself must clear the pointer and rebuild the lists.
  CallFunction("object_set_parent", {2, -1});
  EXPECT_EQ(child->parentIndex, -1);
  EXPECT_EQ(child->parent, nullptr);
  EXPECT_EQ(List(3, 0), (std::vector<int32_t>{0}));
  CallFunction("object_set_parent", {2, 1});
  EXPECT_EQ(child->parent, Object_FindByIndex(1));
  // Object 2 now inherits the draw event of object 1, so a list for another event type gains it.
  EXPECT_EQ(List(8, 0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Real("object_is_ancestor", {2, 1}), 1);
}

TEST_F(ResourceFunctionsTest, AddedObjectsAndDeletion) {
  Add(0, "obj_a");
  // Object 0 is taken, so the new object gets index 1, and its default name carries that index.
  const double added = Real("object_add", {});
  EXPECT_EQ(added, 1);
  EXPECT_EQ(CallText("object_get_name", {added}), "__newobject1");
  EXPECT_EQ(Real("object_delete", {added}), 1);
  EXPECT_EQ(Real("object_exists", {added}), 0);
  capture_.Take();
  // A second deletion returns 0 with an error, in contrast to object_exists, which answers 0 for
  // the same index.
  EXPECT_EQ(Real("object_delete", {added}), 0);
  EXPECT_NE(capture_.Take().find("Trying to delete non-existing object."), std::string::npos);
}

// An object whose instances (or whose descendants' instances) still live
// stays: the instances hold its record and may be running its events.
TEST_F(ResourceFunctionsTest, ObjectThatInstancesStillUseIsNotDeleted) {
  Add(0, "obj_parent");
  Add(1, "obj_child", 0);
  Add(2, "obj_free");
  Link();
  CInstance* inst = AddInstance(100001, 1);
  // The instance is moved to the deactivated list by hand, flag and list together, to show that
  // instances outside the active list also keep their object alive.
  inst->deactivated = 1;
  InstanceList_Remove(&room.activeList, inst);
  InstanceList_InsertByDepth(&room.deactivatedList, inst);
  // Object 0 has no instance of its own; it is held by the instance of its child, object 1.
  for (double object : {0, 1}) {
    EXPECT_EQ(Real("object_delete", {object}), 0) << object;
    EXPECT_NE(capture_.Take().find("Trying to delete an object that still has instances."), std::string::npos);
    EXPECT_TRUE(Object_Exists(static_cast<int32_t>(object)));
  }
  // obj_free has neither instances nor children, so it can go while the others stay.
  EXPECT_EQ(Real("object_delete", {2}), 1);
  // The instance goes back to the active list, where it was before the test moved it, ahead of
  // TearDown.
  InstanceList_Remove(&room.deactivatedList, inst);
  InstanceList_InsertByDepth(&room.activeList, inst);
}

TEST_F(ResourceFunctionsTest, EventClearKeepsTheEventAndReportsABadType) {
  CObject* o = Add(0, "obj");
  NativeEvents::Give(o, 3, 0, code_);
  Link();
  CallFunction("object_event_clear", {0, 3, 0});
  // Clearing leaves the event record in place, so the object also stays in the step list.
  EXPECT_NE(o->GetEvent(3, 0), nullptr);
  EXPECT_EQ(List(3, 0), (std::vector<int32_t>{0}));
  capture_.Take();
  // Type 12 is outside the valid event types and is reported instead of being used as an index.
  CallFunction("object_event_clear", {0, 12, 0});
  EXPECT_NE(capture_.Take().find("Invalid event argument"), std::string::npos);
  CallFunction("object_event_add", {0, 3, 0, 0});
  EXPECT_NE(capture_.Take().find("object_event_add :: deprecated function\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Rooms

TEST_F(ResourceFunctionsTest, TileBlendIsWhiteUnderTheClampedAlpha) {
  struct Case {
    float alpha;
    uint32_t blend;
  };
  // The alpha byte sits on top of white, 0xFFFFFF. 0.5 * 255 is 127.5, cut to 127 or 0x7F and not
  // rounded up to 0x80. NaN ends up as 0, like a negative alpha.
  const Case cases[] = {{0.5f, 0x7FFFFFFFu}, {1.0f, 0xFFFFFFFFu}, {2.0f, 0xFFFFFFFFu},
                        {0.0f, 0x00FFFFFFu}, {-3.0f, 0x00FFFFFFu}, {std::numeric_limits<float>::quiet_NaN(), 0x00FFFFFFu}};
  for (const Case& c : cases) EXPECT_EQ(Room_TileBlend(c.alpha), c.blend) << c.alpha;
}

TEST_F(ResourceFunctionsTest, TilesAddedToAStoredRoom) {
  const int32_t background = Background_New();
  const int32_t r = Room_Add();
  const double first = Real("room_tile_add", {r, background, 1, 2, 16, 8, 40, 50, 100});
  // The longer form adds the two scales and the alpha after the depth: 2, 3 and 0.5. The short
  // form above gets an opaque white blend.
  const double second = Real("room_tile_add_ext", {r, background, 0, 0, 16, 16, 0, 0, 10, 2, 3, 0.5});
  const CRoom* room = Room_Get(r);
  // An assertion, because the checks below index both entries.
  ASSERT_EQ(room->tileEntryCount, 2);
  // The returned value is the id stored in the entry, not its index in the array.
  EXPECT_EQ(first, room->tileEntries[0].id);
  EXPECT_EQ(second, room->tileEntries[1].id);
  EXPECT_EQ(room->tileEntries[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(room->tileEntries[0].left, 1);
  EXPECT_EQ(room->tileEntries[0].depth, 100);
  EXPECT_EQ(room->tileEntries[1].colour, 0x7FFFFFFFu);
  EXPECT_EQ(room->tileEntries[1].xscale, 2.0f);
  EXPECT_EQ(room->tileEntries[1].yscale, 3.0f);

  capture_.Take();
  EXPECT_EQ(Real("room_tile_add", {r, background + 50, 0, 0, 1, 1, 0, 0, 0}), -1);
  EXPECT_NE(capture_.Take().find("Background does not exist."), std::string::npos);
  // A missing room gives the same -1 as a missing background but no message, so callers cannot
  // tell the two apart from the value alone.
  EXPECT_EQ(Real("room_tile_add", {r + 9, background, 0, 0, 1, 1, 0, 0, 0}), -1);
  EXPECT_EQ(capture_.Take(), "");
  EXPECT_EQ(room->tileEntryCount, 2);
  CallFunction("room_tile_clear", {r});
  EXPECT_EQ(room->tileEntryCount, 0);
  // The test deletes the background it created, as TearDown above makes no call for backgrounds.
  Background_Delete(background);
}

TEST_F(ResourceFunctionsTest, RoomSettingsSlotsAndViews) {
  const int32_t r = Room_Add();
  // The pointer is read after each setter, so it shows changes made to the stored room itself and
  // not to a copy.
  CRoom* room = Room_Get(r);
  CallFunction("room_set_width", {r, 800});
  CallFunction("room_set_height", {r, 600});
  CallFunction("room_set_caption", {r, "Level 1"});
  CallFunction("room_set_code", {r, "x = 1"});
  CallFunction("room_set_persistent", {r, 1});
  CallFunction("room_set_background_colour", {r, 0x0000FF, 0});
  CallFunction("room_set_view_enabled", {r, 1});
  EXPECT_EQ(room->width, 800);
  EXPECT_EQ(room->height, 600);
  EXPECT_STREQ(room->caption, "Level 1");
  EXPECT_STREQ(room->creationCodeText, "x = 1");
  EXPECT_EQ(room->persistent, 1);
  EXPECT_EQ(room->colour, 0x0000FFu);
  EXPECT_EQ(room->showColour, 0);
  EXPECT_EQ(room->viewsEnabled, 1);

  // Given a value other than 1 first, so the check below proves that room_set_background puts the
  // scale back to 1.
  room->backgrounds[3].xscale = 4.0f;
  // After room and slot come visible, foreground, the background index, x and y, the two tiling
  // switches, the two speeds and the alpha. Tiling gets 0 and 1 so that swapped arguments would
  // show.
  CallFunction("room_set_background", {r, 3, 1, 1, 7, 10.5, 20, 0, 1, 2, -1, 0.25});
  const RoomBackground& b = room->backgrounds[3];
  EXPECT_EQ(b.visible, 1);
  EXPECT_EQ(b.foreground, 1);
  EXPECT_EQ(b.index, 7);
  EXPECT_EQ(b.x, 10.5f);
  EXPECT_EQ(b.htiled, 0);
  EXPECT_EQ(b.vtiled, 1);
  EXPECT_EQ(b.vspeed, -1.0f);
  EXPECT_EQ(b.xscale, 1.0f);
  EXPECT_EQ(b.alpha, 0.25f);

  // After room, slot and visible come the view rectangle, the port rectangle, the borders, the
  // speeds and the object. The view position keeps its fraction, 10.5.
  CallFunction("room_set_view", {r, 2, 1, 10.5, 20, 320, 240, 5, 6, 640, 480, 16, 24, 3, 4, 0});
  const RoomView& v = room->views[2];
  EXPECT_EQ(v.visible, 1);
  EXPECT_EQ(v.xview, 10.5f);
  EXPECT_EQ(v.wview, 320.0f);
  EXPECT_EQ(v.xport, 5);
  EXPECT_EQ(v.hport, 480);
  EXPECT_EQ(v.hborder, 16);
  EXPECT_EQ(v.vborder, 24);
  EXPECT_EQ(v.hspeed, 3);
  EXPECT_EQ(v.vspeed, 4);
  EXPECT_EQ(v.object, 0);

  // Slots outside 0..7 change nothing.
  const RoomView before = room->views[7];
  // 8 and -1 are the first values past either end of the eight slots.
  for (double slot : {8.0, -1.0}) {
    CallFunction("room_set_view", {r, slot, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    CallFunction("room_set_background", {r, slot, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  }
  // Slots 7 and 0 are the neighbours a wrongly clamped index would hit. Backgrounds there still
  // have index -1, the value of a slot that was not set.
  EXPECT_EQ(room->views[7].visible, before.visible);
  EXPECT_EQ(room->views[7].xview, before.xview);
  EXPECT_EQ(room->backgrounds[7].index, -1);
  EXPECT_EQ(room->backgrounds[0].index, -1);
}

TEST_F(ResourceFunctionsTest, RoomsAddedDuplicatedAndAssigned) {
  const double first = Real("room_add", {});
  EXPECT_EQ(first, 0);
  EXPECT_EQ(CallText("room_get_name", {first}), "__newroom0");
  CallFunction("room_set_width", {first, 1000});
  // Stored instance positions are whole numbers: 12.7 is cut to 12, not rounded to 13. The result
  // is the new entry's id.
  const double entry = Real("room_instance_add", {first, 12.7, 20, 3});
  ASSERT_EQ(Room_Get(0)->instanceEntryCount, 1);
  EXPECT_EQ(entry, Room_Get(0)->instanceEntries[0].id);
  EXPECT_EQ(Room_Get(0)->instanceEntries[0].x, 12);
  EXPECT_EQ(Real("room_instance_add", {5, 0, 0, 0}), -1);
  CallFunction("room_instance_clear", {first});
  EXPECT_EQ(Room_Get(0)->instanceEntryCount, 1);  // the stored instances stay

  // The copy takes the next free index and brings along both the settings and the stored
  // instances.
  const double copy = Real("room_duplicate", {first});
  EXPECT_EQ(copy, 1);
  EXPECT_EQ(Room_Get(1)->width, 1000);
  EXPECT_EQ(Room_Get(1)->instanceEntryCount, 1);
  EXPECT_EQ(Real("room_duplicate", {9}), -1);
  EXPECT_EQ(Real("room_exists", {copy}), 1);
  EXPECT_EQ(Real("room_exists", {2}), 0);

  const double third = Real("room_add", {});
  // The first argument is the room written to and the second the source, so room 2 takes the width
  // 1000 of room 0.
  CallFunction("room_assign", {third, first});
  EXPECT_EQ(Room_Get(2)->width, 1000);
  EXPECT_EQ(CallText("room_name", {third}), "__newroom2");
  capture_.Take();
  // A missing source is reported, unlike the silent -1 of room_instance_add for a missing room.
  CallFunction("room_assign", {third, 40});
  EXPECT_NE(capture_.Take().find("Error assigning a room."), std::string::npos);
}

// ---------------------------------------------------------------------------
// Paths

TEST_F(ResourceFunctionsTest, PathQueriesOfAMissingPath) {
  // No path has been added in this test, so index 3 is missing for each query.
  for (const char* name : {"path_get_length", "path_get_kind", "path_get_precision", "path_get_number"}) {
    EXPECT_EQ(Real(name, {3}), -1) << name;
  }
  // A yes-or-no query answers 0 for a missing path, where the numeric ones give -1.
  EXPECT_EQ(Real("path_get_closed", {3}), 0);
  EXPECT_EQ(Real("path_get_time", {3, 2}), -1);
  for (const char* name : {"path_get_point_x", "path_get_point_y", "path_get_point_speed", "path_get_x",
                           "path_get_y", "path_get_speed"}) {
    // The second argument is a point number for the path_get_point functions and a position along
    // the path for the others; 0 is valid as both.
    EXPECT_EQ(Real(name, {3, 0}), -1) << name;
  }
  EXPECT_EQ(CallText("path_get_name", {3}), "<undefined>");
  EXPECT_EQ(Real("path_exists", {3}), 0);
}

TEST_F(ResourceFunctionsTest, PathBuiltAndReadThroughTheFunctions) {
  const double p = Real("path_add", {});
  EXPECT_EQ(CallText("path_get_name", {p}), "__newpath0");
  // Opened before the points go in; a closed path would count the way back and have twice the
  // length checked below.
  CallFunction("path_set_closed", {p, 0});
  CallFunction("path_add_point", {p, 0, 0, 100});
  CallFunction("path_add_point", {p, 100, 0, 50});
  // Inserting at 1 moves the old point 1 to 2, so the x values are 0, 50, 100. The next call
  // changes point 2, which makes them 0, 50, 200.
  CallFunction("path_insert_point", {p, 1, 50, 0, 100});
  CallFunction("path_change_point", {p, 2, 200, 0, 50});
  EXPECT_EQ(Real("path_get_number", {p}), 3);
  EXPECT_EQ(Real("path_get_length", {p}), 200);
  EXPECT_EQ(Real("path_get_point_x", {p, 1}), 50);
  EXPECT_EQ(Real("path_get_point_speed", {p, 2}), 50);
  // Outside the points: the core's default point.
  EXPECT_EQ(Real("path_get_point_x", {p, 9}), 0);
  // An existing path with a bad point number answers speed 1, distinct from the -1 of a missing
  // path.
  EXPECT_EQ(Real("path_get_point_speed", {p, 9}), 1);
  // Half of the length 200 is x = 100, although the middle point is at 50: positions follow
  // length, not point numbers.
  EXPECT_EQ(Real("path_get_x", {p, 0.5}), 100);
  EXPECT_EQ(Real("path_get_y", {p, 0.5}), 0);
  EXPECT_EQ(Real("path_get_time", {p, 2}), 2 * Real("path_get_time", {p, 1}));
  EXPECT_GT(Real("path_get_time", {p, 1}), 0);

  CallFunction("path_set_kind", {p, 1});
  CallFunction("path_set_precision", {p, 6});
  EXPECT_EQ(Real("path_get_kind", {p}), 1);
  EXPECT_EQ(Real("path_get_precision", {p}), 6);
  // Changing kind and precision leaves the path open.
  EXPECT_EQ(Real("path_get_closed", {p}), 0);
  CallFunction("path_set_kind", {p, 0});

  CallFunction("path_shift", {p, 10, 5});
  EXPECT_EQ(Real("path_get_point_x", {p, 0}), 10);
  EXPECT_EQ(Real("path_get_point_y", {p, 0}), 5);
  CallFunction("path_reverse", {p});
  // The last point, 200 shifted by 10, is now the first.
  EXPECT_EQ(Real("path_get_point_x", {p, 0}), 210);
  CallFunction("path_delete_point", {p, 0});
  EXPECT_EQ(Real("path_get_number", {p}), 2);
  CallFunction("path_clear_points", {p});
  EXPECT_EQ(Real("path_get_number", {p}), 0);
}

TEST_F(ResourceFunctionsTest, PathDuplicateAssignAppendAndDelete) {
  const double p = Real("path_add", {});
  CallFunction("path_add_point", {p, 0, 0, 100});
  CallFunction("path_add_point", {p, 10, 0, 100});
  // p has index 0, so the duplicate gets 1, with both points copied.
  const double copy = Real("path_duplicate", {p});
  EXPECT_EQ(copy, 1);
  EXPECT_EQ(Real("path_get_number", {copy}), 2);

  capture_.Take();
  EXPECT_EQ(Real("path_duplicate", {7}), -1);
  EXPECT_NE(capture_.Take().find("Trying to duplicate non-existing path."), std::string::npos);

  // The first argument receives the points: 2 of its own and 2 from p make 4, while p keeps its 2.
  CallFunction("path_append", {copy, p});
  EXPECT_EQ(Real("path_get_number", {copy}), 4);
  CallFunction("path_append", {copy, 7});
  EXPECT_NE(capture_.Take().find("Appending a non-existing path."), std::string::npos);
  EXPECT_EQ(Real("path_get_number", {copy}), 4);
  // A missing target has a message of its own, different from that of a missing source above.
  CallFunction("path_append", {7, p});
  EXPECT_NE(capture_.Take().find("Appending to non-existing path."), std::string::npos);

  CallFunction("path_assign", {p, copy});
  // The points of copy replace those of p, giving 4 and not 2 + 4.
  EXPECT_EQ(Real("path_get_number", {p}), 4);
  CallFunction("path_assign", {p, 9});
  EXPECT_NE(capture_.Take().find("Error assigning a path."), std::string::npos);

  EXPECT_EQ(Real("path_delete", {copy}), 1);
  EXPECT_EQ(Real("path_exists", {copy}), 0);
  EXPECT_EQ(Real("path_delete", {copy}), 0);
  EXPECT_NE(capture_.Take().find("Trying to delete non-existing path."), std::string::npos);
}

// ---------------------------------------------------------------------------
// Assets

TEST_F(ResourceFunctionsTest, AssetTypeTakesTheFirstKindThatHasTheName) {
  const int32_t sprite = Sprite_New();  // "__newsprite<n>"
  const std::string spriteName = Sprite_GetName(sprite);
  const int32_t other = Sprite_New();
  // The object takes the first sprite's name on purpose, so one name now fits two kinds.
  Add(0, spriteName.c_str());
  Path_Add();  // "__newpath0"
  Room_Add();  // "__newroom0"
  // Objects are tried before sprites, so the shared name counts as an object.
  EXPECT_EQ(Real("asset_get_type", {spriteName.c_str()}), kAssetObject);
  // The second sprite shares its name with nothing, which shows that the answer above came from
  // the order of the search.
  EXPECT_EQ(Real("asset_get_type", {Sprite_GetName(other)}), kAssetSprite);
  EXPECT_EQ(Real("asset_get_type", {"__newpath0"}), kAssetPath);
  EXPECT_EQ(Real("asset_get_type", {"__newroom0"}), kAssetRoom);
  EXPECT_EQ(Real("asset_get_type", {"nothing_by_this_name"}), kAssetUnknown);
  EXPECT_EQ(Real("asset_get_type", {"__NEWPATH0"}), kAssetUnknown);  // names match exactly
  EXPECT_EQ(Real("asset_get_index", {"__newpath0"}), 0);
  // The index belongs to whichever kind matched, so callers need asset_get_type to know which
  // table it refers to.
  EXPECT_EQ(Real("asset_get_index", {Sprite_GetName(other)}), other);
  EXPECT_EQ(Real("asset_get_index", {"nothing_by_this_name"}), -1);
}

TEST_F(ResourceFunctionsTest, EveryNameOfTheGroupIsRegisteredOnce) {
  // A sample across the kinds of resource, not the full list; the duplicate check below covers the
  // whole table.
  const char* const names[] = {
      "sprite_exists",   "background_exists",  "sound_exists",   "sound_add",         "font_exists",
      "font_add_sprite", "script_exists",      "script_get_text", "path_exists",      "path_shift",
      "object_exists",   "object_set_parent",  "object_event_add", "room_exists",     "room_tile_add_ext",
      "room_set_view",   "asset_get_index",    "asset_get_type",  "script_execute",   "font_set_cache_size",
  };
  for (const char* name : names) {
    int index = -1;
    EXPECT_TRUE(Function_FindBuiltin(name, &index)) << name;
  }
  const int count = Function_Count();
  // Sorting puts equal names side by side, so adjacent_find reaches the end just when no name was
  // registered twice.
  std::vector<std::string> seen;
  for (int i = 0; i < count; ++i) seen.emplace_back(Function_Table()[i].name);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  FunctionEntry* entry = nullptr;
  TRoutine handler = nullptr;
  int argc = 0;
  int index = -1;
  ASSERT_TRUE(Function_FindBuiltin("script_execute", &index));
  Function_GetEntry(index, &entry, &handler, &argc);
  // script_execute passes on however many arguments the caller gives, so it has -1 in place of a
  // fixed count. argc started at 0, so the -1 comes from the table.
  EXPECT_EQ(argc, -1);
}

}  // namespace
