// Run-time room layers: when a room starts its stored layers become CLayer
// objects on one global list in ascending depth, and every instance is
// placed into a layer; when the room ends the layers are taken apart again.
// Layers, their elements and the tile records of tile elements come from
// pools, so that a room change allocates little. Nothing draws from layers:
// they are the room's bookkeeping of which instance is in which layer.
#pragma once

#include <cstdint>

#include "world/object_base.h"

class CRoom;
class CInstance;
class CLayer;
struct RoomBackground;
struct RoomTileEntry;
struct RoomTile;

struct CLayerElement {
  int32_t kind = 0;  // kLayerKindBackground, kLayerKindInstances, kLayerKindTiles
  CLayerElement* next = nullptr;
  CLayerElement* previous = nullptr;
};

struct CLayerBackgroundElement : CLayerElement {
  RoomBackground* background = nullptr;  // the stored layer's, not owned
};

struct CLayerInstanceElement : CLayerElement {
  int32_t instanceId = -1;
  CInstance* instance = nullptr;
  CLayer* layer = nullptr;  // the layer it is linked in
};

struct CLayerTileElement : CLayerElement {
  const RoomTileEntry* entries = nullptr;  // the stored layer's
  int32_t entryCount = 0;
  int32_t tileCount = 0;
  RoomTile* tiles = nullptr;  // in the tile store
};

class CLayer : public QZObjectBase {
 public:
  CLayer();
  // Forgets its elements (they belong to the pools).
  ~CLayer() override;

  void AppendElement(CLayerElement* element);
  void UnlinkElement(CLayerElement* element);

  int32_t id = -1;
  int32_t depth = 0;
  CLayerElement* firstElement = nullptr;
  CLayerElement* lastElement = nullptr;
  int32_t elementCount = 0;
  CLayer* next = nullptr;
  CLayer* previous = nullptr;
};

// The current room's run-time layers, ascending depth.
struct LayerList {
  CLayer* first = nullptr;
  CLayer* last = nullptr;
  int32_t count = 0;
};
extern LayerList g_layers;

// Tile records handed out to tile elements; used is reset when the room ends.
constexpr int32_t kTileStoreInitialCapacity = 1024;
struct TileStore {
  RoomTile* records = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;
};
extern TileStore g_tileStore;

// Makes the pools once (32 layers; 32, 256 and 32 elements of the three
// kinds; 1024 tile records).
void Layer_InitPools();
// The exit step: frees the layers of the list and every pool.
void Layer_FreePools();
// Counts of free objects in the layer pool and the three element pools.
int32_t Layer_PoolCount(int32_t kind);

// Builds the run-time layers of the room's stored layers (those with
// elements), then places every instance of the id map.
void Layer_BuildFromRoom(CRoom* room);
// Gives every element and layer back to the pools and empties the tile store.
void Layer_FreeAll();
// Places the instance into the layer of its layer id (the first layer when
// it has none); nothing when no layer has that id.
void Layer_AddInstance(CInstance* instance);
// Takes the instance out of its layer; it keeps its layer id.
void Layer_RemoveInstance(CInstance* instance);
// A fresh layer from the pool (id -1, depth 0, no elements).
CLayer* Layer_New();
// Links the layer before the first layer of greater depth.
void Layer_Insert(CLayer* layer);
// The first layer of the list with the id, or null.
CLayer* Layer_Find(int32_t id);
// count records of the tile store; tile elements of the listed layers are
// moved along when it grows.
RoomTile* TileStore_Alloc(int32_t count);
