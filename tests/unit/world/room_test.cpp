// Rooms as the game plays them: defaults, copies that create the instances,
// the room's own instances and their two lists, stored layers.
#include <gtest/gtest.h>

#include <vector>

#include "vm/code_record.h"
#include "physics/physics_world.h"
#include "support/room_fixture.h"

namespace {

using mkgame::RoomFields;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class RoomTest : public RoomFixture {};

// These defaults matter beyond new rooms: CopyFrom with a null source must return a room to them.
TEST_F(RoomTest, ANewRoomHasTheDefaults) {
  const CRoom r;
  EXPECT_EQ(r.width, 640);
  EXPECT_EQ(r.height, 480);
  EXPECT_EQ(r.speed, 30);
  EXPECT_EQ(r.colour, 0xC0C0C0u);
  EXPECT_EQ(r.showColour, 1);
  EXPECT_EQ(r.lastTileHit, -1);
  EXPECT_EQ(r.caption, nullptr);
  EXPECT_EQ(r.creationCode, nullptr);
  for (const RoomView& v : r.views) {
    EXPECT_EQ(v.surfaceId, -1);
    EXPECT_EQ(v.wview, 640.0f);
    EXPECT_EQ(v.hborder, 32);
    EXPECT_EQ(v.hspeed, -1);
    EXPECT_EQ(v.object, -1);
  }
  for (const RoomBackground& b : r.backgrounds) {
    EXPECT_EQ(b.index, -1);
    EXPECT_EQ(b.htiled, 1);
    EXPECT_EQ(b.blend, 0xFFFFFFu);
  }
}

// Follows one room from its file entries to live instances. Creation follows the entry order,
// while the active list is sorted by depth, so the ids and object depths are chosen to make the
// two orders differ.
TEST_F(RoomTest, EnteringCreatesTheInstancesInEntryOrder) {
  AddObject(0, "objA", 5);
  AddObject(1, "objB", -5);
  RoomFields r;
  r.instances.resize(4);
  r.instances[0].id = 100003;
  r.instances[0].objectIndex = 0;
  r.instances[0].x = 10;
  r.instances[0].y = 20;
  r.instances[0].xscale = 2.0f;
  // Alpha 0x33 and colour 0xABCDEF: the instance gets them separately, with alpha 51 / 255 = 0.2.
  r.instances[0].colour = 0x33ABCDEF;
  r.instances[0].rotation = 90.0f;
  r.instances[0].creationCode = 1;
  r.instances[1].id = 100004;
  r.instances[1].objectIndex = -1;  // no instance
  r.instances[2].id = 100001;
  r.instances[2].objectIndex = 1;
  r.instances[3].id = 100002;
  r.instances[3].objectIndex = 0;
  r.tiles.resize(2);
  // Alpha 0x80 with black, so the run-time tile must have blend 0 and alpha 128 / 255.
  r.tiles[1].colour = 0x80000000;
  r.layers.resize(1);
  r.layers[0].id = 12;
  r.layers[0].instanceIds = {100001};
  Load(Container({r}));
  // Must be set before LoadRooms, or the creation code of the first entry would be dropped.
  g_gameData.codePresent = true;
  g_gameData.codeCount = 4;
  ASSERT_TRUE(LoadRooms());
  const CRoom* stored = Room_Get(0);

  CRoom played;
  played.CopyFrom(stored, true);
  // Four entries give three ids, because the entry with object -1 is skipped. The others keep
  // their entry order: 100003, 100001, 100002.
  ASSERT_EQ(played.createdIdCount, 3);
  EXPECT_EQ(played.createdIds[0], 100003);
  EXPECT_EQ(played.createdIds[1], 100001);
  EXPECT_EQ(played.createdIds[2], 100002);
  EXPECT_EQ(Instance_FindById(100004), nullptr);
  // The active list is in depth order.
  ASSERT_EQ(played.activeList.count, 3);
  // Its object has depth -5 and the others have 5, so the lowest depth comes first although this
  // was the third entry.
  EXPECT_EQ(played.activeList.first->id, 100001);
  CInstance* a = Instance_FindById(100003);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->x, 10.0f);
  EXPECT_EQ(a->y, 20.0f);
  EXPECT_EQ(a->imageXScale, 2.0f);
  EXPECT_EQ(a->imageYScale, 1.0f);
  EXPECT_EQ(a->imageBlend, 0xABCDEFu);
  EXPECT_FLOAT_EQ(a->imageAlpha, 0x33 / 255.0f);
  EXPECT_EQ(a->imageAngle, 90.0f);
  ASSERT_NE(a->creationCode, nullptr);
  EXPECT_EQ(a->creationCode->codeIndex, 1);
  EXPECT_EQ(Instance_FindById(100002)->creationCode, nullptr);
  // An instance gets the id of the stored layer that lists it, and -1 if none does.
  EXPECT_EQ(a->layerId, -1);
  EXPECT_EQ(Instance_FindById(100001)->layerId, 12);
  EXPECT_TRUE(g_objectHash.Find(0)->instances.Contains(a));
  // Run-time tiles from the entries.
  ASSERT_EQ(played.tileCount, 2);
  EXPECT_EQ(played.tiles[1].blend, 0u);
  EXPECT_FLOAT_EQ(played.tiles[1].alpha, 128 / 255.0f);
  EXPECT_EQ(played.tiles[0].visible, 1);

  // Frees just the list of ids. It is separate from the instances themselves.
  played.FreeCreatedIds();
  EXPECT_EQ(played.createdIdCount, 0);
}

// A copy takes over settings and makes its own caption, physics world and layers, but surface ids
// belong to the room that holds them and are not copied. The source has no instances, so this test
// covers just the settings.
TEST_F(RoomTest, ACopyTakesTheSettingsButKeepsItsViewSurfaces) {
  CRoom source;
  source.SetCaption("caption");
  source.width = 100;
  source.persistent = 1;
  source.viewsEnabled = 1;
  source.clearDisplay = 1;
  source.views[2].visible = 1;
  source.views[2].xview = 50.0f;
  // Source and copy start with different surface ids, 9 and 77, so the check below tells a kept id
  // from a copied one.
  source.views[2].surfaceId = 9;
  source.backgrounds[3].index = 4;
  source.backgrounds[3].hspeed = 1.5f;
  source.physics = 1;
  source.gravityY = 10;
  source.physicsWorld = new CPhysicsWorld(0.5f, 60);
  source.physicsWorld->SetGravity(0.0f, 10.0f);
  RoomLayerRecord* layer = new RoomLayerRecord;
  layer->id = 3;
  layer->kind = kLayerKindBackground;
  auto* element = new RoomLayerElement;
  element->kind = kLayerKindBackground;
  element->background = new RoomBackground;
  element->background->x = 8.0f;
  RoomLayerRecord_AddElement(layer, element);
  // From here the layer, its element and the background belong to the source room's list; the test
  // deletes none of them.
  RoomLayerList_Append(&source.storedLayers, layer);

  CRoom copy;
  copy.views[2].surfaceId = 77;
  copy.CopyFrom(&source, false);
  EXPECT_STREQ(copy.caption, "caption");
  // Equal text at different addresses: the copy has its own string, so either room can be cleared
  // without harming the other.
  EXPECT_NE(copy.caption, source.caption);
  EXPECT_EQ(copy.width, 100);
  EXPECT_EQ(copy.persistent, 1);
  EXPECT_EQ(copy.viewsEnabled, 1);
  EXPECT_EQ(copy.clearDisplay, 1);
  EXPECT_EQ(copy.views[2].visible, 1);
  EXPECT_EQ(copy.views[2].xview, 50.0f);
  EXPECT_EQ(copy.views[2].surfaceId, 77);
  EXPECT_EQ(copy.views[0].surfaceId, -1);
  EXPECT_EQ(copy.backgrounds[3].index, 4);
  EXPECT_EQ(copy.backgrounds[3].hspeed, 1.5f);
  ASSERT_NE(copy.physicsWorld, nullptr);
  // Each room needs its own world, since two owners of one world would both delete it. The gravity
  // and scale are carried over.
  EXPECT_NE(copy.physicsWorld, source.physicsWorld);
  float gx = -1.0f, gy = -1.0f;
  copy.physicsWorld->GetGravity(&gx, &gy);
  EXPECT_EQ(gy, 10.0f);
  EXPECT_EQ(copy.physicsWorld->scale, 0.5f);
  // Stored layers are deep copies.
  ASSERT_EQ(copy.storedLayers.count, 1);
  RoomBackground* copied = copy.storedLayers.first->first->background;
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, element->background);
  // Writing to the copy and finding the source still at 8 proves that the element data is not
  // shared.
  copied->x = 99.0f;
  EXPECT_EQ(element->background->x, 8.0f);
  // A null source only clears.
  copy.CopyFrom(nullptr, true);
  EXPECT_EQ(copy.caption, nullptr);
  EXPECT_EQ(copy.width, 640);
  EXPECT_EQ(copy.storedLayers.count, 0);
  // Even a full reset leaves the view's surface id in place.
  EXPECT_EQ(copy.views[2].surfaceId, 77);
}

// Copies a room that already has instances, one active and one deactivated. For a while two
// instances carry the same id, and the id map must point to the copy's.
TEST_F(RoomTest, ACopyCopiesLiveInstancesOfBothLists) {
  CObject* object = AddObject(0, "obj");
  CRoom source;
  auto* active = new CInstance(1.0f, 2.0f, 100050, 0, true);
  // A variable slot with a recognisable value, to show that the instance's variables are copied
  // and not just its position and id.
  active->slots[0] = TestReal(42.0);
  InstanceList_InsertByDepth(&source.activeList, active);
  auto* asleep = new CInstance(3.0f, 4.0f, 100051, 0, false);
  asleep->deactivated = 1;
  // The deactivated list is put together by hand, so first, last and count must all be set to
  // agree.
  source.deactivatedList.first = source.deactivatedList.last = asleep;
  source.deactivatedList.count = 1;

  CRoom copy;
  copy.CopyFrom(&source, true);
  ASSERT_EQ(copy.activeList.count, 1);
  ASSERT_EQ(copy.deactivatedList.count, 1);
  CInstance* a = copy.activeList.first;
  EXPECT_NE(a, active);
  EXPECT_EQ(a->id, 100050);
  EXPECT_EQ(a->slots[0].real, 42.0);
  // An object lists its active instances only, so the deactivated copy is missing there but can
  // still be found by id.
  EXPECT_TRUE(object->instances.Contains(a));
  EXPECT_FALSE(object->instances.Contains(copy.deactivatedList.first));
  EXPECT_EQ(Instance_FindById(100050), a);
  EXPECT_EQ(Instance_FindById(100051), copy.deactivatedList.first);
  // The source's instances were never in the id map: clearing the copy
  // leaves them alone.
  copy.Clear();
  EXPECT_EQ(Instance_FindById(100050), nullptr);
  EXPECT_EQ(source.activeList.first, active);
}

TEST_F(RoomTest, EntriesAddedAtRunTime) {
  CRoom r;
  // Sets the room up with empty entry lists before any entry is added.
  r.InitEmptyEntry();
  EXPECT_EQ(r.AddInstanceEntry(10.7f, -3.2f, 2), 100001);
  ASSERT_EQ(r.instanceEntryCount, 1);
  const RoomInstanceEntry& e = r.instanceEntries[0];
  // Coordinates are cut towards zero: 10.7 gives 10 and -3.2 gives -3.
  EXPECT_EQ(e.x, 10);
  EXPECT_EQ(e.y, -3);
  EXPECT_EQ(e.objectIndex, 2);
  EXPECT_EQ(e.xscale, 1.0f);
  EXPECT_EQ(e.colour, 0xFFFFFFFFu);
  EXPECT_EQ(Code_Get(e.creationCode), nullptr);
  EXPECT_EQ(r.AddInstanceEntry(1e20f, 0.0f, 0), 100002);
  // 1e20 does not fit in 32 bits. The conversion then gives INT32_MIN instead of a value left to
  // chance.
  EXPECT_EQ(r.instanceEntries[1].x, INT32_MIN);
  // The id counter is global and moves with each added entry, so ids stay unique over all rooms.
  EXPECT_EQ(g_lastInstanceId, 100002);

  // Tile ids count from 10000001, apart from the instance ids. The whole-number arguments run from
  // 1 to 8 so that a swapped pair would show: the fourth is the width and the eighth the depth.
  EXPECT_EQ(r.AddTileEntry(1, 2, 3, 4, 5, 6, 7, 8, 2.0f, 3.0f, 0xFF00FF00), 10000001);
  ASSERT_EQ(r.tileEntryCount, 1);
  EXPECT_EQ(r.tileEntries[0].width, 4);
  EXPECT_EQ(r.tileEntries[0].depth, 8);
  EXPECT_EQ(r.tileEntries[0].yscale, 3.0f);
  r.ClearTileEntries();
  EXPECT_EQ(r.tileEntryCount, 0);
}

TEST_F(RoomTest, CreatedAndRemovedInstances) {
  AddObject(0, "obj", 10);
  CRoom r;
  CInstance* a = r.CreateInstance(5.0f, 6.0f, 0);
  CInstance* b = r.CreateInstance(7.0f, 8.0f, 0);
  EXPECT_EQ(a->id, 100001);
  EXPECT_EQ(b->id, 100002);
  // A new instance takes its depth from its object.
  EXPECT_EQ(a->depth, 10.0f);
  EXPECT_EQ(Instance_FindById(100002), b);
  EXPECT_EQ(r.activeList.count, 2);
  a->markedForDestruction = 1;
  // Marked instances leave in one sweep, and each must go from three places: the active list, the
  // id map and its object's own list.
  r.RemoveDeadInstances();
  EXPECT_EQ(r.activeList.count, 1);
  EXPECT_EQ(r.activeList.first, b);
  EXPECT_EQ(Instance_FindById(100001), nullptr);
  EXPECT_FALSE(g_objectHash.Find(0)->instances.Contains(a));
  r.RemoveInstance(b);
  EXPECT_EQ(r.activeList.count, 0);
  EXPECT_EQ(r.activeList.first, nullptr);
  EXPECT_EQ(Instance_FindById(100002), nullptr);
}

// The map holds the first instance, while the room holds a second one with the same id. Removal
// must compare the instance and not just the id before it erases the map entry, or the one that
// stays could no longer be found.
TEST_F(RoomTest, RemovingLeavesAnotherInstanceOfTheSameIdInTheMap) {
  AddObject(0, "obj");
  CRoom r;
  CInstance* kept = AddInstance(100020, 0);
  auto* twin = new CInstance(0.0f, 0.0f, 100020, 0, true);
  InstanceList_InsertByDepth(&r.activeList, twin);
  r.RemoveInstance(twin);
  EXPECT_EQ(Instance_FindById(100020), kept);
}

TEST_F(RoomTest, ActivationMovesInstancesBetweenTheLists) {
  CObject* object = AddObject(0, "obj");
  CRoom r;
  CInstance* a = r.CreateInstance(0.0f, 0.0f, 0);
  CInstance* b = r.CreateInstance(0.0f, 0.0f, 0);
  b->depth = -1.0f;
  a->deactivated = 1;
  // Setting the flag does not move an instance by itself. UpdateActivation moves it between the
  // lists and takes it off its object's list.
  r.UpdateActivation();
  EXPECT_EQ(r.activeList.count, 1);
  EXPECT_EQ(r.deactivatedList.first, a);
  EXPECT_FALSE(object->instances.Contains(a));
  // Deleting it from the deactivated list while its flag says active (its
  // move back has not happened yet).
  a->deactivated = 0;
  // The flag and the list disagree here, so the room must not pick the list by the flag. Doing so
  // would update the ends and count of the wrong list, which the four checks below would show.
  r.RemoveInstance(a);
  EXPECT_EQ(r.deactivatedList.count, 0);
  EXPECT_EQ(r.activeList.count, 1);
  EXPECT_EQ(r.activeList.first, b);

  CInstance* c = r.CreateInstance(0.0f, 0.0f, 0);
  // Saved now because ClearActive deletes the instance, after which c must not be read.
  const int32_t cid = c->id;
  c->deactivated = 1;
  r.UpdateActivation();
  c->deactivated = 0;
  r.UpdateActivation();
  EXPECT_EQ(r.deactivatedList.count, 0);
  EXPECT_EQ(r.activeList.count, 2);
  // The way back also restores the instance to its object's list.
  EXPECT_TRUE(object->instances.Contains(c));
  r.ClearActive();
  EXPECT_EQ(r.activeList.count, 0);
  EXPECT_EQ(Instance_FindById(cid), nullptr);
}

// Ids run from 100001, so made[i] has id 100001 + i. The even positions sleep and the odd ones
// stay active, five in each list.
TEST_F(RoomTest, RemovingKeepsTheOrderOfBothLists) {
  AddObject(0, "obj");
  CRoom r;
  std::vector<CInstance*> made;
  for (int i = 0; i < 10; ++i) made.push_back(r.CreateInstance(0.0f, 0.0f, 0));
  // Even ones sleep, in the order they were made.
  for (int i = 0; i < 10; i += 2) made[i]->deactivated = 1;
  r.UpdateActivation();
  auto ids = [](const InstanceList& list) {
    std::vector<int32_t> out;
    for (const CInstance* at = list.first; at; at = at->next) out.push_back(at->id);
    return out;
  };
  ASSERT_EQ(ids(r.deactivatedList), (std::vector<int32_t>{100001, 100003, 100005, 100007, 100009}));
  // From each list this removes a middle instance, then the first, then the last. That leaves
  // made[2] and made[6] asleep and made[3] and made[7] active.
  for (int i : {4, 0, 8, 5, 1, 9}) r.RemoveInstance(made[i]);
  EXPECT_EQ(ids(r.deactivatedList), (std::vector<int32_t>{100003, 100007}));
  EXPECT_EQ(ids(r.activeList), (std::vector<int32_t>{100004, 100008}));
  EXPECT_EQ(r.deactivatedList.count, 2);
  EXPECT_EQ(r.activeList.count, 2);
  // The walk in ids follows next from the front and never looks at last, so the end pointers are
  // checked separately.
  EXPECT_EQ(r.deactivatedList.last, made[6]);
  EXPECT_EQ(r.activeList.last, made[7]);
}

// Two calls add the speed twice: 2 * 1.5 = 3 and 2 * -2 = -4. Slots 0 and 7 are the ends of the
// array of 8, and slot 1, without speed, must not move.
TEST_F(RoomTest, BackgroundsScrollBySpeed) {
  CRoom r;
  r.backgrounds[0].hspeed = 1.5f;
  r.backgrounds[7].vspeed = -2.0f;
  r.ScrollBackgrounds();
  r.ScrollBackgrounds();
  EXPECT_EQ(r.backgrounds[0].x, 3.0f);
  EXPECT_EQ(r.backgrounds[7].y, -4.0f);
  EXPECT_EQ(r.backgrounds[1].x, 0.0f);
}

}  // namespace
