/*
 * Sorts the current room's instances, backgrounds and tiles into depth-ordered layers, taking the
 * objects from pools. Layer_BuildFromRoom makes layers from the stored ones, adds their elements
 * and then places the instances; Layer_FreeAll undoes this and keeps the memory for the next room.
 * An instance and its element point at each other, and onLayer records that the instance was
 * placed. Tile records share one growing array, so a tile element has to be on a listed layer to
 * follow a move.
 */
#include "world/layer.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "core/memory_manager.h"
#include "core/value.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/room.h"

LayerList g_layers;
TileStore g_tileStore;

namespace {

// Free objects: those given back, linked through their next field, and the
// untaken rest of the last block, which are made as they are first taken
// (a block is not written before then: a room takes a few of hundreds). An
// empty pool takes a block of as many objects as its grow size, then doubles
// the grow size. A block's objects are taken from its end down, as a list
// of the whole block would give them.
template <typename T>
struct ElementPool {
  static_assert(std::is_trivially_destructible_v<T>, "a block goes without its objects' destructors");
  ElementPool(int32_t elementKind, int32_t grow) : kind(elementKind), firstGrow(grow), growSize(grow) {}

  // Call this only with untaken at 0: the number is overwritten, so objects left in the previous
  // block could no longer be taken.
  void Grow() {
    T* block = static_cast<T*>(::operator new(sizeof(T) * static_cast<size_t>(growSize)));
    blocks.push_back(block);
    untaken = growSize;
    count += growSize;
    growSize *= 2;
  }
  T* Take() {
    T* element;
    if (head) {
      element = head;
      // next has to be read before the object is made anew below, which clears it.
      head = static_cast<T*>(element->next);
    } else {
      if (untaken == 0) Grow();
      element = blocks.back() + --untaken;
    }
    --count;
    new (element) T{};
    element->kind = kind;
    return element;
  }
  // The object must be out of its layer and not free already: its links are reused for the free
  // list, and giving it twice would tie that list into a loop.
  void Give(T* element) {
    element->previous = nullptr;
    element->next = head;
    head = element;
    ++count;
  }
  // Whether the object lies in one of the pool's blocks (the blocks go when
  // the pools are freed; an instance may still name its element then).
  bool Owns(const T* element) const {
    const auto at = reinterpret_cast<uintptr_t>(element);
    // Block sizes are not stored but replayed from Grow's doubling: the instance pool's blocks
    // hold 256, 512, then 1024 objects. A change to the growth rule has to be made here too. The
    // answer is also true for free objects.
    for (size_t i = 0, size = static_cast<size_t>(firstGrow); i < blocks.size(); ++i, size *= 2) {
      const auto begin = reinterpret_cast<uintptr_t>(blocks[i]);
      if (at >= begin && at < begin + size * sizeof(T)) return true;
    }
    return false;
  }
  void Free() {
    for (T* block : blocks) ::operator delete(block);
    blocks.clear();
    head = nullptr;
    untaken = 0;
    count = 0;
    // Back to the first size, so that Owns computes the right sizes for later blocks.
    growSize = firstGrow;
  }

  const int32_t kind;
  const int32_t firstGrow;
  int32_t growSize;
  T* head = nullptr;
  int32_t untaken = 0;  // of the last block, from its start
  int32_t count = 0;    // free objects: the list's and the untaken ones
  std::vector<T*> blocks;
};

ElementPool<CLayerBackgroundElement> g_backgroundElements(kLayerKindBackground, 32);
ElementPool<CLayerInstanceElement> g_instanceElements(kLayerKindInstances, 256);
ElementPool<CLayerTileElement> g_tileElements(kLayerKindTiles, 32);

// Free layers; each is its own object (it carries a variable list). A
// growth adds its layers to the count; each is made when it is first taken.
struct LayerPool {
  CLayer* head = nullptr;
  int32_t unmade = 0;
  int32_t count = 0;  // the list's and the unmade ones
  int32_t growSize = 32;
} g_layerPool;

bool g_poolsReady = false;

void GiveLayer(CLayer* layer) {
  layer->previous = nullptr;
  layer->next = g_layerPool.head;
  g_layerPool.head = layer;
  ++g_layerPool.count;
}

// Only the numbers change here, by 32 layers at first and then by 64; Layer_New makes the objects.
void GrowLayers() {
  g_layerPool.unmade += g_layerPool.growSize;
  g_layerPool.count += g_layerPool.growSize;
  g_layerPool.growSize *= 2;
}

void GiveElement(CLayerElement* element) {
  switch (element->kind) {
    case kLayerKindBackground:
      g_backgroundElements.Give(static_cast<CLayerBackgroundElement*>(element));
      break;
    case kLayerKindInstances: {
      auto* instanceElement = static_cast<CLayerInstanceElement*>(element);
      // Clearing both fields lets Layer_RemoveInstance recognise an old pointer to a returned
      // element.
      instanceElement->instance = nullptr;
      instanceElement->layer = nullptr;
      g_instanceElements.Give(instanceElement);
      break;
    }
    default:
      g_tileElements.Give(static_cast<CLayerTileElement*>(element));
      break;
  }
}

void UnlinkLayer(CLayer* layer) {
  if (layer->previous) layer->previous->next = layer->next; else g_layers.first = layer->next;
  if (layer->next) layer->next->previous = layer->previous; else g_layers.last = layer->previous;
  layer->next = layer->previous = nullptr;
  --g_layers.count;
}

void AddTileElement(CLayer* layer, const RoomLayerElement& stored) {
  CLayerTileElement* element = g_tileElements.Take();
  const int32_t n = stored.tileCount;
  element->entries = stored.tiles;
  element->entryCount = n;
  element->tileCount = n;
  // The layer is on the list already, so a growing store moves these records.
  layer->AppendElement(element);
  // While the store grows, this element's tiles is still null and is passed over. A negative count
  // reserves nothing, and the loop does not run.
  element->tiles = TileStore_Alloc(n);
  for (int32_t i = 0; i < n; ++i) element->tiles[i] = RoomTile_FromEntry(stored.tiles[i]);
}

}  // namespace

CLayer::CLayer() : QZObjectBase(0, VALUE_UNSET) {}

CLayer::~CLayer() {
  firstElement = lastElement = nullptr;
  elementCount = 0;
}

void CLayer::AppendElement(CLayerElement* element) {
  element->next = nullptr;
  element->previous = lastElement;
  if (lastElement) lastElement->next = element; else firstElement = element;
  lastElement = element;
  ++elementCount;
}

// Clears the element's links, so a caller walking the list must read next first.
void CLayer::UnlinkElement(CLayerElement* element) {
  if (element->previous) element->previous->next = element->next; else firstElement = element->next;
  if (element->next) element->next->previous = element->previous; else lastElement = element->previous;
  element->next = element->previous = nullptr;
  --elementCount;
}

void Layer_InitPools() {
  if (g_poolsReady) return;
  g_poolsReady = true;
  GrowLayers();
  g_backgroundElements.Grow();
  g_instanceElements.Grow();
  g_tileElements.Grow();
  // (The tiles' store is made when a room first has tiles: TileStore_Alloc.)
}

// Elements are not given back one by one, as their blocks are released whole. Instances are not
// visited and may keep a layerElement pointer into a released block.
void Layer_FreePools() {
  for (CLayer* layer = g_layers.first; layer;) {
    CLayer* next = layer->next;
    delete layer;
    layer = next;
  }
  g_layers = LayerList{};
  for (CLayer* layer = g_layerPool.head; layer;) {
    CLayer* next = layer->next;
    delete layer;
    layer = next;
  }
  g_layerPool = LayerPool{};
  g_backgroundElements.Free();
  g_instanceElements.Free();
  g_tileElements.Free();
  MemoryManager_Free(g_tileStore.records);
  g_tileStore = TileStore{};
  g_poolsReady = false;
}

int32_t Layer_PoolCount(int32_t kind) {
  switch (kind) {
    case kLayerKindBackground: return g_backgroundElements.count;
    case kLayerKindInstances: return g_instanceElements.count;
    case kLayerKindTiles: return g_tileElements.count;
    default: return g_layerPool.count;
  }
}

CLayer* Layer_New() {
  Layer_InitPools();
  CLayer* layer = g_layerPool.head;
  if (layer) {
    g_layerPool.head = layer->next;
  } else {
    if (g_layerPool.unmade == 0) GrowLayers();
    --g_layerPool.unmade;
    layer = new CLayer;
  }
  --g_layerPool.count;
  // A layer from the free list still has its old id, depth and links.
  layer->next = layer->previous = nullptr;
  layer->id = -1;
  layer->depth = 0;
  layer->firstElement = layer->lastElement = nullptr;
  layer->elementCount = 0;
  return layer;
}

// depth has to be set beforehand, since it decides the place. Equal depths keep their order of
// insertion: a layer of depth 100 put into 0, 100, 200 goes just before 200.
void Layer_Insert(CLayer* layer) {
  CLayer* at = g_layers.first;
  while (at && at->depth <= layer->depth) at = at->next;
  layer->next = at;
  layer->previous = at ? at->previous : g_layers.last;
  if (layer->previous) layer->previous->next = layer; else g_layers.first = layer;
  if (at) at->previous = layer; else g_layers.last = layer;
  ++g_layers.count;
}

CLayer* Layer_Find(int32_t id) {
  for (CLayer* layer = g_layers.first; layer; layer = layer->next) {
    if (layer->id == id) return layer;
  }
  return nullptr;
}

void Layer_BuildFromRoom(CRoom* room) {
  Layer_InitPools();
  if (!room) return;
  for (const RoomLayerRecord* stored = room->storedLayers.first; stored; stored = stored->next) {
    // Instances whose layerId names a layer skipped here are not placed.
    if (stored->elementCount <= 0) continue;
    CLayer* layer = Layer_New();
    layer->id = stored->id;
    layer->depth = stored->depth;
    Layer_Insert(layer);
    for (const RoomLayerElement* e = stored->first; e; e = e->next) {
      if (e->kind == kLayerKindBackground) {
        CLayerBackgroundElement* element = g_backgroundElements.Take();
        element->background = e->background;
        layer->AppendElement(element);
      } else if (e->kind == kLayerKindTiles) {
        AddTileElement(layer, *e);
      }
    }
  }
  // Instances come last because Layer_AddInstance looks their layers up in the finished list;
  // those already placed are passed over.
  HashIterator<CInstance> it;
  for (CInstance* inst = Hash_IterBegin(g_instanceIdHash, it); inst; inst = Hash_IterStep(it)) {
    Layer_AddInstance(inst);
  }
}

void Layer_FreeAll() {
  for (CLayer* layer = g_layers.first; layer;) {
    CLayer* next = layer->next;
    for (CLayerElement* e = layer->firstElement; e;) {
      CLayerElement* following = e->next;
      layer->UnlinkElement(e);
      if (e->kind == kLayerKindInstances) {
        // The instance is looked up by id and the element's own pointer is not followed, so one
        // that is gone is not touched. layerElement is cleared only if it still names this
        // element.
        if (CInstance* inst = Instance_FindById(static_cast<CLayerInstanceElement*>(e)->instanceId)) {
          inst->onLayer = 0;
          if (inst->layerElement == e) inst->layerElement = nullptr;
        }
      }
      GiveElement(e);
      e = following;
    }
    UnlinkLayer(layer);
    GiveLayer(layer);
    layer = next;
  }
  // The records stay allocated for the next room. They can be reused now because the tile elements
  // that pointed into them have been given back.
  g_tileStore.used = 0;
}

void Layer_AddInstance(CInstance* instance) {
  if (!instance || instance->onLayer) return;
  // An id of -1 is replaced by that of the first layer, the one of lowest depth.
  if (instance->layerId == -1 && g_layers.first) instance->layerId = g_layers.first->id;
  CLayer* layer = Layer_Find(instance->layerId);
  // onLayer stays 0, so a later call can still place the instance.
  if (!layer) return;
  CLayerInstanceElement* element = g_instanceElements.Take();
  element->instance = instance;
  element->instanceId = instance->id;
  element->layer = layer;
  layer->AppendElement(element);
  instance->layerId = layer->id;
  instance->onLayer = 1;
  instance->layerElement = element;
}

void Layer_RemoveInstance(CInstance* instance) {
  if (!instance || !instance->onLayer) return;
  CLayerInstanceElement* element = instance->layerElement;
  instance->layerElement = nullptr;
  // The order of these tests matters: Owns compares addresses alone, so an element in a released
  // block is turned away before it is read. The instance test then catches an element since
  // returned or handed to another instance.
  if (element && g_instanceElements.Owns(element) && element->instance == instance && element->layer) {
    element->layer->UnlinkElement(element);
    GiveElement(element);
    instance->onLayer = 0;
    return;
  }
  // An instance whose element went with its layers: its layer is searched.
  CLayer* layer = Layer_Find(instance->layerId);
  if (!layer) {
    instance->onLayer = 0;
    return;
  }
  for (CLayerElement* e = layer->firstElement; e; e = e->next) {
    if (e->kind != kLayerKindInstances || static_cast<CLayerInstanceElement*>(e)->instance != instance) continue;
    layer->UnlinkElement(e);
    GiveElement(e);
    instance->onLayer = 0;
    return;
  }
}

RoomTile* TileStore_Alloc(int32_t count) {
  Layer_InitPools();
  if (count < 0) count = 0;
  TileStore& s = g_tileStore;
  const int64_t need = static_cast<int64_t>(s.used) + count;
  if (need > s.capacity) {
    // Doubles until the request fits: with 1000 used of 1024, a request for 100 needs 1100 and
    // gets 2048.
    int64_t capacity = s.capacity > 0 ? s.capacity : kTileStoreInitialCapacity;
    while (capacity < need) capacity *= 2;
    if (capacity > INT32_MAX / static_cast<int64_t>(sizeof(RoomTile))) Memory_OutOfMemory(static_cast<size_t>(capacity));
    auto* records = static_cast<RoomTile*>(QZ_ALLOC(sizeof(RoomTile) * static_cast<size_t>(capacity)));
    if (s.used > 0) std::memcpy(records, s.records, sizeof(RoomTile) * s.used);
    for (CLayer* layer = g_layers.first; layer; layer = layer->next) {
      for (CLayerElement* e = layer->firstElement; e; e = e->next) {
        if (e->kind != kLayerKindTiles) continue;
        auto* tileElement = static_cast<CLayerTileElement*>(e);
        // The offset is kept: tiles at record 300 of the old array move to record 300 of the new
        // one. This has to happen before the old array is freed and s.records is replaced.
        if (tileElement->tiles) tileElement->tiles = records + (tileElement->tiles - s.records);
      }
    }
    MemoryManager_Free(s.records);
    s.records = records;
    s.capacity = static_cast<int32_t>(capacity);
  }
  // The pointer holds until the next growth, unless a tile element on a listed layer carries it.
  RoomTile* handed = s.records + s.used;
  s.used += count;
  return handed;
}
