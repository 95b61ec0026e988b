// Rooms: the stored room read from the ROOM chunk and the run-time room the
// game plays in, which is a copy of the stored one. A room holds its size,
// speed, caption, colour, background slots, views, physics world settings,
// creation code, the instance and tile entries it starts with, its stored
// layers, and, once it is played, its live instances and run-time tiles.
//
// Entering a room (room start): make a new CRoom, CopyFrom(stored room, true).
// That creates the room's instances in the order of its instance entries
// (each in the id map and the active list, with its creation code and its
// layer id), lists their ids in createdIds in that order for the create
// events, and builds the run-time tiles. Then Layer_BuildFromRoom (layer.h)
// places every instance into its layer; the caller runs the create events and
// creation codes, then FreeCreatedIds(). During play: CreateInstance for new
// instances, RemoveDeadInstances once the marked ones may go,
// UpdateActivation after a stage that changed activations.
// Leaving a room: Layer_FreeAll; a persistent room keeps its copy (in the
// run-time room table, room_table.h); any other copy is deleted, which removes
// and deletes its instances.
#pragma once

#include <cstdint>
#include <map>

class CInstance;
class CCode;
class CPhysicsWorld;
class SaveReader;
class SaveWriter;
struct RoomChunkReader;

constexpr int kRoomBackgroundCount = 8;
constexpr int kRoomViewCount = 8;

// Instances linked through their next and previous fields, ascending depth.
struct InstanceList {
  CInstance* first = nullptr;
  CInstance* last = nullptr;
  int32_t count = 0;
  // The last instance of each sort depth, so that an insertion by depth finds
  // its place without walking a room's worth of instances. Kept while every
  // instance came in by depth with a depth that compares (not NaN); a list
  // that took one otherwise is walked, as its order is then no longer by
  // depth alone, until it is empty again.
  std::map<float, CInstance*> depthTails;
  bool depthIndexed = true;
};

struct RoomBackground {
  uint8_t visible = 0;
  uint8_t foreground = 0;
  int32_t index = -1;
  float x = 0.0f;
  float y = 0.0f;
  uint8_t htiled = 1;
  uint8_t vtiled = 1;
  float hspeed = 0.0f;
  float vspeed = 0.0f;
  float xscale = 1.0f;
  float yscale = 1.0f;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
};

struct RoomView {
  uint8_t visible = 0;
  float xview = 0.0f;
  float yview = 0.0f;
  float wview = 640.0f;
  float hview = 480.0f;
  int32_t xport = 0;
  int32_t yport = 0;
  int32_t wport = 640;
  int32_t hport = 480;
  float angle = 0.0f;
  int32_t hborder = 32;
  int32_t vborder = 32;
  int32_t hspeed = -1;
  int32_t vspeed = -1;
  int32_t object = -1;
  int32_t surfaceId = -1;  // -1: draw to the screen
};

// An instance the room starts with. creationCode is a slot of the room code
// table (Code_Get); -1 or an empty slot for an entry without code.
struct RoomInstanceEntry {
  int32_t x = 0;
  int32_t y = 0;
  int32_t objectIndex = -1;
  int32_t id = 0;
  int32_t creationCode = -1;
  float xscale = 1.0f;
  float yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;  // low 24 bits blend, top 8 bits alpha
  float rotation = 0.0f;
};

// A tile the room starts with.
struct RoomTileEntry {
  int32_t x = 0;
  int32_t y = 0;
  int32_t background = -1;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  int32_t id = 0;
  float xscale = 1.0f;
  float yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;  // low 24 bits blend, top 8 bits alpha
};

// A run-time tile (also the records of layer tile elements).
struct RoomTile {
  float x = 0.0f;
  float y = 0.0f;
  int32_t background = -1;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  float depth = 0.0f;
  int32_t id = 0;
  float xscale = 1.0f;
  float yscale = 1.0f;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
  uint8_t visible = 1;
};

// Truncated toward zero; NaN and reals out of range give INT32_MIN.
int32_t Room_Truncate(double v);

// The run-time tile of an entry: positions and depth as f32, blend and alpha
// from the colour, visible.
RoomTile RoomTile_FromEntry(const RoomTileEntry& entry);

// Kinds of stored layers and of their elements.
constexpr int32_t kLayerKindBackground = 1;
constexpr int32_t kLayerKindInstances = 2;
constexpr int32_t kLayerKindTiles = 3;

// One element of a stored layer; the payload matches the kind.
struct RoomLayerElement {
  int32_t kind = 0;
  RoomLayerElement* next = nullptr;
  RoomLayerElement* previous = nullptr;
  RoomBackground* background = nullptr;  // kind 1, owned
  int32_t instanceId = -1;               // kind 2
  RoomTileEntry* tiles = nullptr;        // kind 3, owned
  int32_t tileCount = 0;
};

// A stored layer as read from the room entry; room start builds the run-time
// layers from these.
struct RoomLayerRecord {
  int32_t id = 0;
  int32_t kind = 0;
  int32_t depth = 0;
  RoomLayerElement* first = nullptr;
  RoomLayerElement* last = nullptr;
  int32_t elementCount = 0;
  int32_t visible = 1;
  RoomLayerRecord* next = nullptr;
  RoomLayerRecord* previous = nullptr;
};

struct RoomLayerList {
  RoomLayerRecord* first = nullptr;
  RoomLayerRecord* last = nullptr;
  int32_t count = 0;
};

void RoomLayerList_Append(RoomLayerList* list, RoomLayerRecord* layer);
void RoomLayerRecord_AddElement(RoomLayerRecord* layer, RoomLayerElement* element);

class CRoom {
 public:
  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // Back to the defaults: 640 x 480, speed 30, colour 0xC0C0C0, no caption,
  // no code, no physics, default backgrounds and views (the view surface ids
  // stay); the instances of both lists are removed and deleted; tiles,
  // entries, created ids and stored layers are freed. The name stays.
  void Clear();
  // Reads the entry at a container offset of the ROOM chunk; false (with the
  // reader's error set) when the entry does not lie wholly in the chunk.
  bool LoadFromChunk(RoomChunkReader& reader, uint32_t entryOffset);
  void SetName(const char* text);
  void SetCaption(const char* text);

  // Makes this room a copy of the source. With createInstances, live
  // instances are made from the source's instance entries (createdIds lists
  // them) and the run-time tiles from its tile entries. The source's live
  // instances are copied in either case. A null source only clears.
  void CopyFrom(const CRoom* source, bool createInstances);
  // A room made at run time: an entry of its own, speed 30, no instances or
  // tiles.
  void InitEmptyEntry();
  // Appends an instance entry at (x, y) truncated to whole numbers; the id is
  // a new instance id.
  int32_t AddInstanceEntry(float x, float y, int32_t objectIndex);
  // Appends a tile entry; the id is a new tile id.
  int32_t AddTileEntry(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height,
                       int32_t x, int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour);
  void ClearTileEntries();

  // A live instance of the object with a new id, in the active list, the id
  // map and its layer.
  CInstance* CreateInstance(float x, float y, int32_t objectIndex);
  // Takes the instance out of its layer, the id map and its list, and deletes
  // it.
  void RemoveInstance(CInstance* instance);
  // Removes every active instance marked for destruction.
  void RemoveDeadInstances();
  void ClearActive();
  void ClearDeactivated();
  // Moves instances whose deactivated flag changed between the two lists.
  void UpdateActivation();
  // Once per step: every background slot moves by its speeds.
  void ScrollBackgrounds();
  // The id of the first stored instance layer that lists the id; -1 when none.
  int32_t FindInstanceLayer(int32_t instanceId) const;
  // Appends deep copies of the stored layers of the list.
  void CopyLayers(const RoomLayerList& source);
  void FreeLayers();
  void FreeCreatedIds();

  // Run-time tiles. A depth matches when it equals the argument as f32.
  int32_t AddTile(const RoomTile& tile);
  void DeleteTile(int32_t index);
  int32_t FindTile(int32_t tileId);
  int32_t FindTileAt(float depth, float x, float y) const;
  void HideTileLayer(float depth);
  void ShowTileLayer(float depth);
  void ShiftTileLayer(float depth, float dx, float dy);
  void SetTileLayerDepth(float depth, float newDepth);
  void DeleteTileLayer(float depth);
  void DeleteTileLayerAt(float depth, float x, float y);
  // Deepest first, equal depths in their order: the order of drawing.
  void SortTiles();

  // The room's record in a saved game (save_records.h). Loading fills a new
  // room; false when the stream fails, with what was read still held.
  void SaveState(SaveWriter& out);
  bool LoadState(SaveReader& in);

  int32_t lastTileHit = -1;
  char* caption = nullptr;
  int32_t speed = 30;
  int32_t width = 640;
  int32_t height = 480;
  uint8_t persistent = 0;
  uint32_t colour = 0xC0C0C0;
  uint8_t showColour = 1;
  RoomBackground backgrounds[kRoomBackgroundCount];
  uint8_t viewsEnabled = 0;
  uint8_t clearBeforeViews = 0;
  uint8_t clearDisplay = 0;
  RoomView views[kRoomViewCount];
  char* creationCodeText = nullptr;  // empty text when the game has code
  CCode* creationCode = nullptr;      // null when none; the room code table owns it
  uint8_t physics = 0;
  int32_t gravityX = 0;
  int32_t gravityY = 0;
  float pixelsToMetres = 0.0f;
  InstanceList activeList;
  InstanceList deactivatedList;
  // Ids of the instances the last CopyFrom made from the entries, in order.
  int32_t* createdIds = nullptr;
  int32_t createdIdCount = 0;
  CPhysicsWorld* physicsWorld = nullptr;
  int32_t tileCount = 0;
  int32_t tileCapacity = 0;
  RoomTile* tiles = nullptr;
  // The entries the room starts with; a room always holds its own copy.
  RoomTileEntry* tileEntries = nullptr;
  int32_t tileEntryCount = 0;
  RoomInstanceEntry* instanceEntries = nullptr;
  int32_t instanceEntryCount = 0;
  char* name = nullptr;
  // A room made at run time (room_add, room_duplicate): it has an entry of
  // its own, and a copy into it does not take the source's run-time tiles.
  uint8_t ownsEntries = 0;
  // Read from the chunk or given an entry of its own; a room without one
  // makes no instances when copied.
  uint8_t hasEntry = 0;
  RoomLayerList storedLayers;

 private:
  void BuildTilesFromEntries();
  void CopyEntriesFrom(const CRoom& source);
  void FreeEntries();
  void AddCreatedId(int32_t id);
  int32_t createdIdCapacity_ = 0;
};

// The game's last instance id and last tile id: the header sets them at
// load, the save stream carries them. A new id is the counter plus one, and
// the counter becomes it.
extern int32_t g_lastInstanceId;
extern int32_t g_lastTileId;
void Instance_SetIdCounters(uint32_t lastInstanceId, uint32_t lastTileId);
int32_t Instance_NewId();
int32_t Tile_NewId();
