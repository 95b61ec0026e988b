/*
 * Builds, copies, plays and tears down a room. CopyFrom is the central path: it clears the target,
 * copies the settings, then the start entries and stored layers, and last makes live instances and
 * run-time tiles from them. The instances live in an active and a deactivated list, share one
 * global id map with those of other rooms, and move between the lists only in UpdateActivation.
 * Clear is the common way back to an empty room, so the constructor, the destructor, loading and
 * copying all go through it. New instance and tile ids come from two global counters.
 */
#include "world/room.h"

#include <cmath>
#include <cstring>

#include "vm/code_record.h"
#include "core/memory_manager.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/layer.h"
#include "world/object.h"
#include "world/world_hooks.h"

int32_t g_lastInstanceId = 0;
int32_t g_lastTileId = 0;

namespace {

// Adds in unsigned arithmetic, since signed overflow is undefined: a counter at 100000 gives
// 100001, and one at 2147483647 wraps instead of overflowing. The counter holds the id just handed
// out, not the next one.
int32_t NextId(int32_t& counter) {
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
  return counter;
}

// Copies bytes, so T must be trivially copyable. A null source or a count of zero or less gives
// null, and callers test for that to set their own count. The caller owns the block and releases
// it with MemoryManager_Free.
template <typename T>
T* CopyArray(const T* source, int32_t count) {
  if (!source || count <= 0) return nullptr;
  auto* copy = static_cast<T*>(QZ_ALLOC(sizeof(T) * count));
  std::memcpy(copy, source, sizeof(T) * count);
  return copy;
}

// Each payload goes back the way it was made: the background came from new, the tiles from
// QZ_ALLOC. A payload that doesn't belong to the element's kind is still null here.
void FreeLayerElement(RoomLayerElement* element) {
  delete element->background;
  MemoryManager_Free(element->tiles);
  delete element;
}

// Removes and deletes every instance of the list.
void DeleteListInstances(InstanceList* list) {
  for (CInstance* inst = list->first; inst;) {
    // Read before the delete below, which ends the life of the instance and its link. The layer
    // and the id map let go of it first, while its fields can still be read.
    CInstance* next = inst->next;
    Layer_RemoveInstance(inst);
    g_instanceIdHash.RemoveValue(inst->id, inst);
    Instance_Delete(inst);
    inst = next;
  }
  *list = InstanceList{};
}

}  // namespace

// Both bounds are exclusive and apply before truncation: -2147483648.5 passes and gives
// -2147483648, 2147483647.9 gives 2147483647. The test is written as a negation because NaN fails
// every comparison and so lands in the INT32_MIN branch.
int32_t Room_Truncate(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void Instance_SetIdCounters(uint32_t lastInstanceId, uint32_t lastTileId) {
  g_lastInstanceId = static_cast<int32_t>(lastInstanceId);
  g_lastTileId = static_cast<int32_t>(lastTileId);
}

int32_t Instance_NewId() { return NextId(g_lastInstanceId); }

int32_t Tile_NewId() { return NextId(g_lastTileId); }

// Links the layer at the tail, so stored order is kept. The list owns the layer from here on;
// FreeLayers deletes it.
void RoomLayerList_Append(RoomLayerList* list, RoomLayerRecord* layer) {
  layer->next = nullptr;
  layer->previous = list->last;
  if (list->last) list->last->next = layer; else list->first = layer;
  list->last = layer;
  ++list->count;
}

// Same tail insertion for an element, which the layer then owns. The element must not be in
// another layer, as its links are overwritten.
void RoomLayerRecord_AddElement(RoomLayerRecord* layer, RoomLayerElement* element) {
  element->next = nullptr;
  element->previous = layer->last;
  if (layer->last) layer->last->next = element; else layer->first = element;
  layer->last = element;
  ++layer->elementCount;
}

// Clear frees what the pointers hold, which works here because the member initialisers have
// already set them to null.
CRoom::CRoom() { Clear(); }

CRoom::~CRoom() {
  Clear();
  MemoryManager_Free(name);
  name = nullptr;
}

// Each pointer is nulled and each count zeroed after its block is freed, so Clear can run
// repeatedly. ownsEntries is left alone on purpose of use: CopyFrom reads it after its own Clear.
void CRoom::Clear() {
  width = 640;
  height = 480;
  speed = 30;
  persistent = 0;
  colour = 0xC0C0C0;
  showColour = 1;
  MemoryManager_Free(caption);
  caption = nullptr;
  MemoryManager_Free(creationCodeText);
  creationCodeText = nullptr;
  creationCode = nullptr;
  physics = 0;
  gravityX = 0;
  gravityY = 0;
  pixelsToMetres = 0.0f;
  g_worldPhysicsHooks.freeWorld(physicsWorld);
  physicsWorld = nullptr;
  for (RoomBackground& b : backgrounds) b = RoomBackground{};
  viewsEnabled = 0;
  clearBeforeViews = 0;
  clearDisplay = 0;
  for (RoomView& v : views) {
    const int32_t surface = v.surfaceId;
    v = RoomView{};
    v.surfaceId = surface;
  }
  ClearActive();
  ClearDeactivated();
  FreeCreatedIds();
  MemoryManager_Free(tiles);
  tiles = nullptr;
  tileCount = 0;
  tileCapacity = 0;
  lastTileHit = -1;
  FreeEntries();
  hasEntry = 0;
  FreeLayers();
}

// The old name is freed before the text is read, so the text must not point into this room's own
// name. SetCaption has the same rule.
void CRoom::SetName(const char* text) {
  MemoryManager_Free(name);
  name = QZ_STRDUP(text);
}

void CRoom::SetCaption(const char* text) {
  MemoryManager_Free(caption);
  caption = QZ_STRDUP(text);
}

void CRoom::FreeEntries() {
  MemoryManager_Free(instanceEntries);
  instanceEntries = nullptr;
  instanceEntryCount = 0;
  MemoryManager_Free(tileEntries);
  tileEntries = nullptr;
  tileEntryCount = 0;
}

void CRoom::CopyEntriesFrom(const CRoom& source) {
  FreeEntries();
  instanceEntries = CopyArray(source.instanceEntries, source.instanceEntryCount);
  // The count follows the array that was really made, so a null array always goes with a count of
  // 0 and the loops over it do nothing.
  instanceEntryCount = instanceEntries ? source.instanceEntryCount : 0;
  tileEntries = CopyArray(source.tileEntries, source.tileEntryCount);
  tileEntryCount = tileEntries ? source.tileEntryCount : 0;
}

void CRoom::FreeCreatedIds() {
  MemoryManager_Free(createdIds);
  createdIds = nullptr;
  createdIdCount = 0;
  createdIdCapacity_ = 0;
}

// Capacity starts at 16 and doubles, so the 17th id grows the array to 32. This relies on
// FreeCreatedIds zeroing the capacity along with the pointer.
void CRoom::AddCreatedId(int32_t id) {
  if (createdIdCount == createdIdCapacity_) {
    createdIdCapacity_ = createdIdCapacity_ ? createdIdCapacity_ * 2 : 16;
    MemoryManager_Resize(createdIds, sizeof(int32_t) * createdIdCapacity_, __FILE__, __LINE__);
  }
  createdIds[createdIdCount++] = id;
}

// The source must be a different room, since this one is cleared before anything is read. The name
// isn't copied; the caller sets it.
void CRoom::CopyFrom(const CRoom* source, bool createInstances) {
  Clear();
  if (!source) return;
  SetCaption(source->caption);
  width = source->width;
  height = source->height;
  speed = source->speed;
  persistent = source->persistent;
  colour = source->colour;
  showColour = source->showColour;
  creationCodeText = QZ_STRDUP(source->creationCodeText);
  creationCode = source->creationCode;
  physics = source->physics;
  gravityX = source->gravityX;
  gravityY = source->gravityY;
  pixelsToMetres = source->pixelsToMetres;
  for (int i = 0; i < kRoomBackgroundCount; ++i) backgrounds[i] = source->backgrounds[i];
  viewsEnabled = source->viewsEnabled;
  clearBeforeViews = source->clearBeforeViews;
  clearDisplay = source->clearDisplay;
  for (int i = 0; i < kRoomViewCount; ++i) {
    // The target's surface id survives the copy; the rest of the view comes from the source.
    const int32_t surface = views[i].surfaceId;
    views[i] = source->views[i];
    views[i].surfaceId = surface;
  }
  if (source->physicsWorld) physicsWorld = g_worldPhysicsHooks.copyWorld(*source->physicsWorld);

  // Entries are always copied, never shared, so that no room reads entries
  // that another room frees.
  CopyEntriesFrom(*source);
  // A room made at run time keeps its own entry flag even when the source has none.
  hasEntry = ownsEntries ? 1 : source->hasEntry;
  // Must come before the instances are made, because FindInstanceLayer searches this room's
  // storedLayers.
  CopyLayers(source->storedLayers);

  if (createInstances && source->hasEntry) {
    for (int32_t i = 0; i < instanceEntryCount; ++i) {
      const RoomInstanceEntry& e = instanceEntries[i];
      // Such an entry stays in instanceEntries but makes no instance and no created id, so
      // createdIds can be shorter than the entry list.
      if (e.objectIndex < 0) continue;
      auto* inst = new CInstance(static_cast<float>(e.x), static_cast<float>(e.y), e.id, e.objectIndex, true);
      inst->creationCode = Code_Get(e.creationCode);
      inst->imageXScale = e.xscale;
      inst->imageYScale = e.yscale;
      inst->imageBlend = e.colour & 0xFFFFFF;
      // The top byte scales to 0..1: colour 0x80FFFFFF gives alpha 128 / 255, about 0.502, and
      // blend 0xFFFFFF.
      inst->imageAlpha = static_cast<float>((e.colour >> 24) / 255.0);
      inst->imageAngle = e.rotation;
      inst->bboxDirty = 1;
      inst->CreatePhysicsBody(this);
      inst->layerId = FindInstanceLayer(inst->id);
      InstanceList_InsertByDepth(&activeList, inst);
      g_instanceIdHash.Insert(inst->id, inst);
      AddCreatedId(inst->id);
    }
    BuildTilesFromEntries();
  } else if (!ownsEntries && source->tileCount > 0) {
    // Reached when no tiles were built from entries: the source's run-time tiles are taken over as
    // they now stand, changes during play included.
    tiles = CopyArray(source->tiles, source->tileCount);
    tileCount = source->tileCount;
    tileCapacity = source->tileCount;
  }

  // Copies keep the source instance's id instead of drawing a new one, and they aren't added to
  // createdIds.
  for (const CInstance* s = source->activeList.first; s; s = s->next) {
    auto* copy = new CInstance(s->x, s->y, s->id, s->objectIndex, false);
    copy->CopyFrom(s, true);
    InstanceList_InsertByDepth(&activeList, copy);
    g_instanceIdHash.Insert(copy->id, copy);
  }
  for (const CInstance* s = source->deactivatedList.first; s; s = s->next) {
    auto* copy = new CInstance(s->x, s->y, s->id, s->objectIndex, false);
    copy->CopyFrom(s, false);
    // Appended in the source's order; the deactivated list isn't sorted by depth, unlike the
    // active one.
    InstanceList_Append(&deactivatedList, copy);
    g_instanceIdHash.Insert(copy->id, copy);
  }
}

void CRoom::InitEmptyEntry() {
  FreeEntries();
  hasEntry = 1;
  ownsEntries = 1;
}

int32_t CRoom::AddInstanceEntry(float x, float y, int32_t objectIndex) {
  // The array grows by one entry at a time and may move, so pointers to entries held from before
  // this call are no longer valid.
  MemoryManager_Resize(instanceEntries, sizeof(RoomInstanceEntry) * (instanceEntryCount + 1), __FILE__, __LINE__);
  RoomInstanceEntry& e = instanceEntries[instanceEntryCount++];
  // The resized block isn't relied on to be initialised, so the defaults go in first. Scales,
  // colour and rotation keep them. Positions lose their fraction: 12.9 becomes 12 and -3.7 becomes
  // -3.
  e = RoomInstanceEntry{};
  e.x = Room_Truncate(x);
  e.y = Room_Truncate(y);
  e.objectIndex = objectIndex;
  // No code: slot 0 of the room code table may hold another entry's code.
  e.creationCode = -1;
  e.id = Instance_NewId();
  return e.id;
}

int32_t CRoom::AddTileEntry(int32_t background, int32_t left, int32_t top, int32_t tileWidth, int32_t tileHeight,
                            int32_t x, int32_t y, int32_t depth, float xscale, float yscale, uint32_t tileColour) {
  MemoryManager_Resize(tileEntries, sizeof(RoomTileEntry) * (tileEntryCount + 1), __FILE__, __LINE__);
  // No default is assigned first, unlike in AddInstanceEntry, because every field is set below. A
  // new field in RoomTileEntry needs a line here too.
  RoomTileEntry& e = tileEntries[tileEntryCount++];
  e.x = x;
  e.y = y;
  e.background = background;
  e.left = left;
  e.top = top;
  e.width = tileWidth;
  e.height = tileHeight;
  e.depth = depth;
  e.xscale = xscale;
  e.yscale = yscale;
  e.colour = tileColour;
  e.id = Tile_NewId();
  return e.id;
}

void CRoom::ClearTileEntries() {
  MemoryManager_Free(tileEntries);
  tileEntries = nullptr;
  tileEntryCount = 0;
}

// The new id isn't put in createdIds, which lists only what CopyFrom made from entries.
CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
  const int32_t id = Instance_NewId();
  auto* inst = new CInstance(x, y, id, objectIndex, true);
  inst->CreatePhysicsBody(this);
  InstanceList_InsertByDepth(&activeList, inst);
  g_instanceIdHash.Insert(id, inst);
  Layer_AddInstance(inst);
  return inst;
}

void CRoom::RemoveInstance(CInstance* instance) {
  if (!instance) return;
  Layer_RemoveInstance(instance);
  g_instanceIdHash.RemoveValue(instance->id, instance);
  // The list is found by membership: the deactivated flag may have changed
  // during the stage, before the instance moved to the other list.
  if (instance->linkedList == &deactivatedList) {
    InstanceList_Remove(&deactivatedList, instance);
  } else {
    InstanceList_Remove(&activeList, instance);
  }
  Instance_Delete(instance);
}

void CRoom::RemoveDeadInstances() {
  for (CInstance* inst = activeList.first; inst;) {
    // Saved first, as RemoveInstance deletes the instance. Only the active list is walked, so a
    // marked instance that is deactivated stays until it becomes active again.
    CInstance* next = inst->next;
    if (inst->markedForDestruction) RemoveInstance(inst);
    inst = next;
  }
}

void CRoom::ClearActive() { DeleteListInstances(&activeList); }

void CRoom::ClearDeactivated() { DeleteListInstances(&deactivatedList); }

// Activations go first, then deactivations. An instance moved by the first loop has its flag
// clear, so the second loop passes over it and nothing moves twice. The object's own instance list
// is updated with each move, so that it drops deactivated instances and takes them back on
// activation.
void CRoom::UpdateActivation() {
  for (CInstance* inst = deactivatedList.first; inst;) {
    CInstance* next = inst->next;
    if (!inst->deactivated) {
      InstanceList_Remove(&deactivatedList, inst);
      InstanceList_InsertByDepth(&activeList, inst);
      if (inst->object) inst->object->AddInstance(inst);
    }
    inst = next;
  }
  for (CInstance* inst = activeList.first; inst;) {
    CInstance* next = inst->next;
    if (inst->deactivated) {
      InstanceList_Remove(&activeList, inst);
      InstanceList_Append(&deactivatedList, inst);
      if (inst->object) inst->object->RemoveInstance(inst);
    }
    inst = next;
  }
}

void CRoom::ScrollBackgrounds() {
  for (RoomBackground& b : backgrounds) {
    b.x += b.hspeed;
    b.y += b.vspeed;
  }
}

// A linear search through the elements of the instance layers. CopyFrom runs it once per instance
// entry, so its cost grows with entries times listed ids.
int32_t CRoom::FindInstanceLayer(int32_t instanceId) const {
  for (const RoomLayerRecord* layer = storedLayers.first; layer; layer = layer->next) {
    if (layer->kind != kLayerKindInstances) continue;
    for (const RoomLayerElement* e = layer->first; e; e = e->next) {
      if (e->kind == kLayerKindInstances && e->instanceId == instanceId) return layer->id;
    }
  }
  return -1;
}

// Adds to whatever storedLayers already holds, so a caller that wants an exact copy clears first,
// as CopyFrom does.
void CRoom::CopyLayers(const RoomLayerList& source) {
  for (const RoomLayerRecord* from = source.first; from; from = from->next) {
    auto* layer = new RoomLayerRecord;
    layer->id = from->id;
    layer->kind = from->kind;
    layer->depth = from->depth;
    for (const RoomLayerElement* e = from->first; e; e = e->next) {
      auto* copy = new RoomLayerElement;
      copy->kind = e->kind;
      // Only the payload that fits the kind is copied, each into its own block, so both rooms can
      // free their layers independently.
      if (e->kind == kLayerKindBackground && e->background) {
        copy->background = new RoomBackground(*e->background);
      } else if (e->kind == kLayerKindInstances) {
        copy->instanceId = e->instanceId;
      } else if (e->kind == kLayerKindTiles && e->tiles) {
        copy->tiles = CopyArray(e->tiles, e->tileCount);
        copy->tileCount = copy->tiles ? e->tileCount : 0;
      }
      RoomLayerRecord_AddElement(layer, copy);
    }
    RoomLayerList_Append(&storedLayers, layer);
  }
}

void CRoom::FreeLayers() {
  for (RoomLayerRecord* layer = storedLayers.first; layer;) {
    RoomLayerRecord* next = layer->next;
    for (RoomLayerElement* e = layer->first; e;) {
      RoomLayerElement* following = e->next;
      FreeLayerElement(e);
      e = following;
    }
    delete layer;
    layer = next;
  }
  storedLayers = RoomLayerList{};
}
