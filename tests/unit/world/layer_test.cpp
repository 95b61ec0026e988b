// Run-time layers: building them from a room's stored layers, placing
// instances, the depth order, the pools and the tile store.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/room_fixture.h"

namespace {

// Adds two helpers to the room fixture: one reads the run-time layer order, the other fills a room
// with stored layers for Layer_BuildFromRoom to turn into run-time ones.
class LayerTest : public RoomFixture {
 protected:
  // Fresh pools, so that their sizes do not depend on earlier tests.
  void SetUp() override {
    RoomFixture::SetUp();
    Layer_FreePools();
  }
  void TearDown() override {
    // The fixture comes down before the pools, since its instances may still point at elements
    // that live in them.
    RoomFixture::TearDown();
    Layer_FreePools();
  }
  std::vector<int32_t> LayerIds() const {
    std::vector<int32_t> ids;
    for (const CLayer* l = g_layers.first; l; l = l->next) ids.push_back(l->id);
    return ids;
  }
  static void AddStoredLayer(CRoom& room, int32_t id, int32_t depth, std::vector<int32_t> instances,
                             int32_t tiles = 0) {
    auto* layer = new RoomLayerRecord;
    layer->id = id;
    layer->depth = depth;
    // Any tile count above zero makes this a tile layer, even if instance ids are given as well.
    layer->kind = tiles ? kLayerKindTiles : kLayerKindInstances;
    for (int32_t instanceId : instances) {
      auto* e = new RoomLayerElement;
      e->kind = kLayerKindInstances;
      e->instanceId = instanceId;
      RoomLayerRecord_AddElement(layer, e);
    }
    if (tiles) {
      auto* e = new RoomLayerElement;
      e->kind = kLayerKindTiles;
      // This is raw memory, so each entry is assigned a default value before its fields are set.
      // Storing the index as x lets a test recognise a tile after it has been copied.
      e->tiles = static_cast<RoomTileEntry*>(QZ_ALLOC(sizeof(RoomTileEntry) * tiles));
      for (int32_t i = 0; i < tiles; ++i) {
        e->tiles[i] = RoomTileEntry{};
        e->tiles[i].id = i;
        e->tiles[i].x = i;
      }
      e->tileCount = tiles;
      RoomLayerRecord_AddElement(layer, e);
    }
    RoomLayerList_Append(&room.storedLayers, layer);
  }
};

TEST_F(LayerTest, LayersGoBeforeTheFirstDeeperLayer) {
  struct Step {
    int32_t id;
    int32_t depth;
  } steps[] = {{1, 100}, {3, 300}, {2, 200}, {4, 400}, {5, 100}};
  // Layer 3 goes behind 1, 2 goes in front of 3, and 4 goes last. Layer 5 has the same depth as 1,
  // which is not deeper, so it passes 1 and stops in front of 2.
  for (const Step& s : steps) {
    CLayer* layer = Layer_New();
    layer->id = s.id;
    layer->depth = s.depth;
    Layer_Insert(layer);
  }
  EXPECT_EQ(LayerIds(), (std::vector<int32_t>{1, 5, 2, 3, 4}));
  EXPECT_EQ(g_layers.count, 5);
  EXPECT_EQ(g_layers.last->id, 4);
  // LayerIds follows the next links alone, so the backward link is checked here.
  EXPECT_EQ(g_layers.last->previous->id, 3);
}

TEST_F(LayerTest, ARoomWithoutLayersLeavesInstancesOutside) {
  AddObject(0, "obj");
  CRoom played;
  CInstance* a = played.CreateInstance(0.0f, 0.0f, 0);
  g_runState.currentRoom = &played;
  Layer_BuildFromRoom(&played);
  EXPECT_EQ(g_layers.count, 0);
  EXPECT_EQ(a->layerId, -1);
  EXPECT_EQ(a->onLayer, 0);
  // Removing an instance that is in no layer does nothing.
  Layer_RemoveInstance(a);
  EXPECT_EQ(a->layerId, -1);
  // The local room is about to be destroyed, so the run state must stop pointing at it.
  g_runState.currentRoom = &room;
}

TEST_F(LayerTest, InstancesJoinTheirLayersAndLeaveThem) {
  AddObject(0, "obj");
  CRoom stored;
  // Stored with the deeper layer first, so the built order 10, 20 must come from the depths and
  // not from the stored order.
  AddStoredLayer(stored, 20, 200, {100001});
  AddStoredLayer(stored, 10, 100, {100002});
  AddStoredLayer(stored, 30, 300, {});  // no elements: no run-time layer
  stored.instanceEntries = static_cast<RoomInstanceEntry*>(QZ_ALLOC(sizeof(RoomInstanceEntry) * 3));
  for (int i = 0; i < 3; ++i) {
    stored.instanceEntries[i] = RoomInstanceEntry{};
    stored.instanceEntries[i].objectIndex = 0;
    stored.instanceEntries[i].id = 100001 + i;
  }
  // Gives the third instance an id that neither layer lists.
  stored.instanceEntries[2].id = 100009;
  stored.instanceEntryCount = 3;
  stored.hasEntry = 1;

  CRoom played;
  // The copy creates the instances from the stored entries; from here on they can be found by id.
  played.CopyFrom(&stored, true);
  // An id that no layer lists names no layer; one naming a missing layer
  // stays outside.
  CInstance* outside = Instance_FindById(100009);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside->layerId, -1);
  outside->layerId = 77;
  Layer_BuildFromRoom(&played);
  EXPECT_EQ(LayerIds(), (std::vector<int32_t>{10, 20}));
  CInstance* a = Instance_FindById(100001);
  EXPECT_EQ(a->layerId, 20);
  EXPECT_EQ(a->onLayer, 1);
  EXPECT_EQ(Instance_FindById(100002)->layerId, 10);
  EXPECT_EQ(outside->onLayer, 0);
  EXPECT_EQ(Layer_Find(20)->elementCount, 1);

  // A new instance without a layer id joins the first layer.
  CInstance* made = played.CreateInstance(0.0f, 0.0f, 0);
  // First means the front of the depth order, layer 10 at depth 100, although 20 was stored first.
  EXPECT_EQ(made->layerId, 10);
  EXPECT_EQ(made->onLayer, 1);
  EXPECT_EQ(Layer_Find(10)->elementCount, 2);

  Layer_RemoveInstance(a);
  EXPECT_EQ(a->onLayer, 0);
  // The layer id outlives the removal, and that is how Layer_AddInstance finds the way back to
  // layer 20.
  EXPECT_EQ(a->layerId, 20);
  EXPECT_EQ(Layer_Find(20)->elementCount, 0);
  Layer_AddInstance(a);
  EXPECT_EQ(Layer_Find(20)->elementCount, 1);
  // Removing from the room takes it out of its layer too.
  played.RemoveInstance(made);
  EXPECT_EQ(Layer_Find(10)->elementCount, 1);

  Layer_FreeAll();
  EXPECT_EQ(g_layers.count, 0);
  EXPECT_EQ(a->onLayer, 0);
  EXPECT_EQ(g_tileStore.used, 0);
}

// The ids of the instance elements of a layer, in the layer's order.
std::vector<int32_t> ElementIds(const CLayer* layer) {
  std::vector<int32_t> ids;
  for (const CLayerElement* e = layer->firstElement; e; e = e->next) {
    // The kind is tested before the cast, because tile elements hang in the same kind of list and
    // have no instance id.
    if (e->kind == kLayerKindInstances) ids.push_back(static_cast<const CLayerInstanceElement*>(e)->instanceId);
  }
  return ids;
}

TEST_F(LayerTest, LeavingALayerKeepsTheOrderOfTheOthers) {
  AddObject(0, "obj");
  CLayer* layer = Layer_New();
  layer->id = 1;
  // The layer has to be in the list before the instances are made, as CreateInstance puts each new
  // one into the first layer.
  Layer_Insert(layer);
  CRoom played;
  std::vector<CInstance*> made;
  for (int i = 0; i < 7; ++i) made.push_back(played.CreateInstance(0.0f, 0.0f, 0));
  EXPECT_EQ(ElementIds(layer), (std::vector<int32_t>{100001, 100002, 100003, 100004, 100005, 100006, 100007}));

  // From the middle, the front and the back, by the room and by the layer.
  played.RemoveInstance(made[3]);
  played.RemoveInstance(made[0]);
  Layer_RemoveInstance(made[6]);
  EXPECT_EQ(made[6]->onLayer, 0);
  // Without 100004, 100001 and 100007 the other four keep their relative order.
  EXPECT_EQ(ElementIds(layer), (std::vector<int32_t>{100002, 100003, 100005, 100006}));
  EXPECT_EQ(layer->elementCount, 4);
  // A second removal of one already out changes nothing.
  Layer_RemoveInstance(made[6]);
  EXPECT_EQ(layer->elementCount, 4);
  // One that leaves and comes back is last.
  Layer_RemoveInstance(made[2]);
  Layer_AddInstance(made[2]);
  Layer_AddInstance(made[6]);
  // 100003 left from the second place and is now behind 100006; 100007 was added after it and so
  // ends the list.
  EXPECT_EQ(ElementIds(layer), (std::vector<int32_t>{100002, 100005, 100006, 100003, 100007}));
  EXPECT_EQ(layer->lastElement, made[6]->layerElement);
}

TEST_F(LayerTest, AnInstanceLeavesLayersThatAreGone) {
  AddObject(0, "obj");
  CLayer* layer = Layer_New();
  layer->id = 1;
  Layer_Insert(layer);
  CRoom played;
  CInstance* a = played.CreateInstance(0.0f, 0.0f, 0);
  CInstance* b = played.CreateInstance(0.0f, 0.0f, 0);
  Layer_FreeAll();
  EXPECT_EQ(a->onLayer, 0);
  // The pools go at the exit before the rooms do: their instances still
  // think themselves in a layer.
  layer = Layer_New();
  layer->id = 1;
  Layer_Insert(layer);
  Layer_AddInstance(a);
  Layer_AddInstance(b);
  Layer_FreePools();
  // The instance is still marked as being in a layer, but the memory of that layer and its element
  // is gone. The removal has to clear the mark without following either.
  Layer_RemoveInstance(a);
  EXPECT_EQ(a->onLayer, 0);
  played.RemoveInstance(b);
  EXPECT_EQ(played.activeList.first, a);
}

TEST_F(LayerTest, RoomChangesReuseThePools) {
  CRoom stored;
  // No instances 5 and 6 are made here; the elements are there because a stored layer without
  // elements gets no run-time layer.
  AddStoredLayer(stored, 1, 0, {5});
  AddStoredLayer(stored, 2, 0, {6});
  Layer_BuildFromRoom(&stored);
  Layer_FreeAll();
  // Read after one full build and release, when the pools have made their first blocks and
  // everything is back in them.
  const int32_t layers = Layer_PoolCount(0);
  const int32_t instances = Layer_PoolCount(kLayerKindInstances);
  EXPECT_EQ(layers, 32);
  for (int i = 0; i < 3; ++i) {
    Layer_BuildFromRoom(&stored);
    // Two layers are in use, so 30 of the 32 are left. A pool that failed to take them back would
    // shrink or grow over the three rounds.
    EXPECT_EQ(Layer_PoolCount(0), layers - 2);
    Layer_FreeAll();
  }
  EXPECT_EQ(Layer_PoolCount(0), layers);
  EXPECT_EQ(Layer_PoolCount(kLayerKindInstances), instances);
}

TEST_F(LayerTest, AnEmptyPoolGrowsByItsDoublingSize) {
  Layer_InitPools();
  std::vector<CLayer*> taken;
  for (int i = 0; i < 33; ++i) {
    taken.push_back(Layer_New());
    taken.back()->id = i;
    // Inserted so that Layer_FreeAll can find the layer and return it to the pool.
    Layer_Insert(taken.back());
  }
  // 32 made first, then 64 more when the 33rd was asked for.
  EXPECT_EQ(Layer_PoolCount(0), 63);
  Layer_FreeAll();
  EXPECT_EQ(Layer_PoolCount(0), 96);
}

TEST_F(LayerTest, ElementsComeFromTheirPoolsBlockAfterBlock) {
  // 300 instances on a layer: the instance pool's first block of 256, then
  // 44 of a second of 512.
  AddObject(0, "obj");
  CRoom stored;
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < 300; ++i) ids.push_back(100001 + i);
  AddStoredLayer(stored, 1, 0, ids);
  stored.instanceEntries = static_cast<RoomInstanceEntry*>(QZ_ALLOC(sizeof(RoomInstanceEntry) * ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) {
    stored.instanceEntries[i] = RoomInstanceEntry{};
    stored.instanceEntries[i].objectIndex = 0;
    stored.instanceEntries[i].id = ids[i];
  }
  stored.instanceEntryCount = static_cast<int32_t>(ids.size());
  stored.hasEntry = 1;
  CRoom played;
  played.CopyFrom(&stored, true);
  // The second round runs on pools that have already grown and must end with the same counts, so
  // no third block is made.
  for (int round = 0; round < 2; ++round) {
    Layer_BuildFromRoom(&played);
    ASSERT_NE(Layer_Find(1), nullptr);
    std::vector<int32_t> onLayer = ElementIds(Layer_Find(1));
    // The order within the layer does not matter here; the ids were made ascending, so sorting
    // allows a plain comparison.
    std::sort(onLayer.begin(), onLayer.end());
    EXPECT_EQ(onLayer, ids);
    std::vector<const CLayerElement*> seen;
    for (const CLayerElement* e = Layer_Find(1)->firstElement; e; e = e->next) seen.push_back(e);
    std::sort(seen.begin(), seen.end());
    // Once the addresses are sorted, an element handed out twice would stand next to itself.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "an element taken twice";
    EXPECT_EQ(Layer_PoolCount(kLayerKindInstances), 256 + 512 - 300);
    Layer_FreeAll();
    EXPECT_EQ(Layer_PoolCount(kLayerKindInstances), 256 + 512);
  }
}

TEST_F(LayerTest, TheTileStoreGrowsAndMovesEveryTileElement) {
  CRoom stored;
  AddStoredLayer(stored, 1, 100, {}, 1000);
  AddStoredLayer(stored, 2, 0, {}, 500);
  Layer_BuildFromRoom(&stored);
  EXPECT_EQ(g_tileStore.capacity, 2048);
  EXPECT_EQ(g_tileStore.used, 1500);
  for (const CLayer* layer = g_layers.first; layer; layer = layer->next) {
    ASSERT_EQ(layer->elementCount, 1);
    const auto* tiles = static_cast<const CLayerTileElement*>(layer->firstElement);
    // Both elements must point into the store's present block. One still pointing at a block from
    // before a growth would fall outside these bounds.
    EXPECT_GE(tiles->tiles, g_tileStore.records);
    EXPECT_LE(tiles->tiles + tiles->tileCount, g_tileStore.records + g_tileStore.capacity);
    // The x values written by AddStoredLayer, 999 and 499 for the last tiles, show that each
    // element still finds its own records and not the other layer's.
    EXPECT_EQ(tiles->tiles[tiles->tileCount - 1].x, static_cast<float>(tiles->tileCount - 1));
    EXPECT_EQ(tiles->tiles[0].visible, 1);
  }
  Layer_FreeAll();
  EXPECT_EQ(g_tileStore.used, 0);
}

}  // namespace
