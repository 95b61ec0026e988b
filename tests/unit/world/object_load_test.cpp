// The OBJT reader on containers written by mkgame.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "vm/code_record.h"
#include "world/global_tables.h"
#include "core/memory_manager.h"
#include "mkgame/game_writer.h"
#include "mkgame/object_writer.h"
#include "mkgame/recipe.h"
#include "support/error_capture.h"
#include "world/event.h"
#include "app/game_loading.h"
#include "world/object.h"

namespace {

// Writes small game containers in memory, loads their OBJT chunk and checks the resulting object
// records, or the logged error when the bytes are damaged. The fixture builds a container, copies
// it into the global game data and hands the chunk to the reader; the damage tests change the
// fields before building or patch the bytes after it. Offsets stored in the chunk count from the
// start of the container, which is why the helpers index the whole byte vector with them. Object
// table, game data and code records are global, so the fixture sets them up and releases them
// around each test.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Overwrites four bytes in place, so the container keeps its size and its other offsets stay
// valid.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Where the OBJT chunk's body starts in a container.
size_t ObjtStart(const std::vector<uint8_t>& bytes) {
  // Chunks follow an 8-byte container header, each with a 4-byte tag, a 4-byte length and the
  // body. The step is therefore 8 plus the length, and the bound keeps the tag and length inside
  // the vector.
  for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + U32At(bytes, at + 4)) {
    if (std::memcmp(bytes.data() + at, "OBJT", 4) == 0) return at + 8;
  }
  // No body can start at 0, so this value means that the chunk was not found.
  return 0;
}

class ObjtLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalTables_Startup();
    Object_Init();
    g_dataMarker = 0;
  }
  void TearDown() override {
    Object_FreeAll();
    // The bytes came from QZ_ALLOC in the test and go back here; resetting the state afterwards
    // leaves no stale pointer for the next test.
    MemoryManager_Free(g_gameData.bytes);
    g_gameData = GameDataState{};
  }

  // The version goes into the header and sets the layout to write; callers pass the same number to
  // Load.
  std::vector<uint8_t> Build(int version, const std::vector<mkgame::ObjectFields>& objects) {
    mkgame::GameWriter game;
    mkgame::HeaderFields header;
    header.version = static_cast<uint8_t>(version);
    mkgame::WriteHeader(game, header);
    mkgame::WriteObjects(game, objects);
    return game.Build();
  }

  // Loads the container's OBJT chunk as the second loading pass does.
  bool Load(const std::vector<uint8_t>& bytes, int version) {
    Object_Init();
    // A test may load several containers in turn, so the previous copy is released before the new
    // one replaces it.
    MemoryManager_Free(g_gameData.bytes);
    g_gameData.bytes = static_cast<uint8_t*>(QZ_ALLOC(bytes.size()));
    std::memcpy(g_gameData.bytes, bytes.data(), bytes.size());
    g_gameData.size = static_cast<uint32_t>(bytes.size());
    // The header chunk is not read on this path, so the version that selects the entry layout is
    // set by hand.
    g_gameData.bytecodeVersion = version;
    const size_t start = ObjtStart(bytes);
    EXPECT_NE(start, 0u);
    // The chunk's length is the word just before its body, hence start - 4.
    return Object_Load(g_gameData.bytes + start, U32At(bytes, start - 4), g_gameData.bytes);
  }
};

mkgame::ObjectFields Named(const char* name) {
  mkgame::ObjectFields f;
  f.name = name;
  return f;
}

TEST_F(ObjtLoad, FieldsOfEveryEntryLayout) {
  struct Case {
    int version;
    bool physics;        // the entry has the physics block
    // The versions sit on both sides of each layout change: 5 and 6 around the physics block, 8
    // and 9 around these three values.
    bool physicsWords;   // friction, awake and kinematic are read
  } cases[] = {{5, false, false}, {6, true, false}, {8, true, false}, {9, true, true}, {15, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    mkgame::ObjectFields f = Named("obj_ball");
    f.spriteWord = 4;
    f.visible = false;
    f.solid = true;
    f.persistent = true;
    f.depth = -20;
    f.mask = 7;
    f.usesPhysics = true;
    f.sensor = true;
    f.shape = 2;
    f.density = 0.75f;
    f.restitution = 0.5f;
    f.collisionGroup = -3;
    f.linearDamping = 0.25f;
    f.angularDamping = 0.125f;
    f.friction = 0.9f;
    f.awake = false;
    f.kinematic = true;
    f.points = {{1, 2}, {3, 4}, {5, 6}};
    f.events[0] = {{0, 11}};
    ASSERT_TRUE(Load(Build(c.version, {f}), c.version));
    const CObject* o = Object_FindByIndex(0);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->name, "obj_ball");
    EXPECT_EQ(o->sprite, 4);
    // The visible flag must be missing, since the object was written as not visible.
    EXPECT_EQ(o->flags, kObjectFlagSolid | kObjectFlagPersistent);
    EXPECT_EQ(o->depth, -20);
    EXPECT_EQ(o->mask, 7);
    // No parent was set, so the index keeps the negative number from the file and the pointer
    // stays null.
    EXPECT_EQ(o->parentIndex, -100);
    EXPECT_EQ(o->parent, nullptr);
    // The events follow the physics block in each layout.
    ASSERT_NE(o->GetEvent(0, 0), nullptr);
    EXPECT_EQ(o->GetEvent(0, 0)->code->codeIndex, 11);
    if (!c.physics) {
      // The fields were filled in for this version as well; they must not show up when the layout
      // has no place for them.
      EXPECT_EQ(o->usesPhysics, 0);
      EXPECT_EQ(o->pointCount, 0);
      EXPECT_EQ(o->points, nullptr);
      continue;
    }
    EXPECT_EQ(o->usesPhysics, 1);
    EXPECT_EQ(o->sensor, 1);
    EXPECT_EQ(o->shape, 2);
    EXPECT_EQ(o->density, 0.75f);
    EXPECT_EQ(o->restitution, 0.5f);
    EXPECT_EQ(o->collisionGroup, -3);
    EXPECT_EQ(o->linearDamping, 0.25f);
    EXPECT_EQ(o->angularDamping, 0.125f);
    ASSERT_EQ(o->pointCount, 3);
    // The last of three points is checked, which also proves the step from one point to the next.
    EXPECT_EQ(o->points[2].x, 5.0f);
    EXPECT_EQ(o->points[2].y, 6.0f);
    // Before version 9 the record gets 0.2, awake and not kinematic, whatever the fields above
    // asked for.
    EXPECT_EQ(o->friction, c.physicsWords ? 0.9f : 0.2f);
    EXPECT_EQ(o->awake, c.physicsWords ? 0 : 1);
    EXPECT_EQ(o->kinematic, c.physicsWords ? 1 : 0);
  }
}

TEST_F(ObjtLoad, SpriteMarkerBit) {
  mkgame::ObjectFields marked = Named("marked"), plain = Named("plain");
  // The top bit is a marker and not part of the index: 0x80000005 loads as sprite 5 and sets
  // g_dataMarker. All bits set still means -1, no sprite, and must leave the marker alone.
  marked.spriteWord = 0x80000005u;
  plain.spriteWord = 0xFFFFFFFFu;
  // Loaded first, while the marker still holds the zero from SetUp.
  ASSERT_TRUE(Load(Build(15, {plain}), 15));
  EXPECT_EQ(Object_FindByIndex(0)->sprite, -1);
  EXPECT_EQ(g_dataMarker, 0u);
  ASSERT_TRUE(Load(Build(15, {marked}), 15));
  EXPECT_EQ(Object_FindByIndex(0)->sprite, 5);
  EXPECT_NE(g_dataMarker, 0u);
}

TEST_F(ObjtLoad, EmptyIndexesNamesAndParents) {
  mkgame::ObjectFields root = Named("root"), child = Named("child"), far = Named("far"), unnamed;
  mkgame::ObjectFields empty;
  empty.present = false;
  child.parent = 0;
  // Lies far past the table of five; such a parent is no load error and just gives a null pointer.
  far.parent = 100000;
  unnamed.parent = 3;  // names an empty index
  ASSERT_TRUE(Load(Build(15, {root, child, far, empty, unnamed}), 15));
  // The empty index counts, so the objects after it keep their numbers.
  EXPECT_EQ(g_objectCount, 5);
  EXPECT_FALSE(Object_Exists(3));
  EXPECT_STREQ(Object_GetName(3), "<undefined>");
  // Unlike index 3, this object exists; its null name is reported with the same text.
  EXPECT_STREQ(Object_GetName(4), "<undefined>");
  EXPECT_EQ(Object_FindByIndex(4)->name, nullptr);
  EXPECT_EQ(Object_FindByIndex(1)->parent, Object_FindByIndex(0));
  EXPECT_EQ(Object_FindByIndex(2)->parent, nullptr);
  EXPECT_EQ(Object_FindByIndex(4)->parent, nullptr);
  EXPECT_EQ(Object_Find("child"), 1);
  EXPECT_EQ(Object_Find("nothing"), -1);
}

TEST_F(ObjtLoad, EventListsBySubtype) {
  mkgame::ObjectFields f = Named("obj");
  // Written out of order on purpose: the place in the loaded list comes from the subtype, not from
  // the position in the file.
  f.events[8] = {{64, 2}, {0, 1}};
  f.events[3] = {{2, 5}, {2, 6}};        // a subtype that comes twice loads into one record
  f.events[2] = {{11, std::nullopt}};    // no action: no code
  ASSERT_TRUE(Load(Build(15, {f}), 15));
  const CObject* o = Object_FindByIndex(0);
  const ObjectEventList& draw = o->eventLists[8];
  // The list reaches up to the highest subtype, so 64 needs 65 places and those without an event
  // are null.
  ASSERT_EQ(draw.count, 65);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(draw.events[i], nullptr) << i;
  EXPECT_EQ(draw.events[0]->code->codeIndex, 1);
  EXPECT_EQ(draw.events[64]->code->codeIndex, 2);
  EXPECT_EQ(o->eventLists[3].count, 3);
  // Of the two entries for subtype 2, the later one's code, 6, is what remains.
  EXPECT_EQ(o->GetEvent(3, 2)->code->codeIndex, 6);
  EXPECT_EQ(o->eventLists[2].count, 12);
  // The record is there but has no code, so GetEvent and HasEvent treat the event as absent.
  EXPECT_NE(o->eventLists[2].events[11], nullptr);
  EXPECT_EQ(o->GetEvent(2, 11), nullptr);
  EXPECT_FALSE(o->HasEvent(2, 11));
}

TEST_F(ObjtLoad, CodeRecordsOfTheEventsAreFreedWithTheObjects) {
  const int before = Code_ListCount();
  mkgame::ObjectFields f = Named("obj");
  f.events[3] = {{0, 1}, {0, 2}, {1, 3}};
  ASSERT_TRUE(Load(Build(15, {f, f}), 15));
  // Each object has three entries but only two subtypes, as 0 comes twice; two objects therefore
  // add 2 * 2 = 4 code records.
  EXPECT_EQ(Code_ListCount(), before + 4);
  Object_FreeAll();
  EXPECT_EQ(Code_ListCount(), before);
}

TEST_F(ObjtLoad, DamagedChunksAreLoadErrors) {
  mkgame::ObjectFields a = Named("a"), b = Named("b");
  // The two points take 16 bytes of object 0's entry, and the offsets in the patches below count
  // on that.
  a.points = {{0, 0}, {1, 1}};
  a.events[3] = {{0, 1}};
  b.events[0] = {{0, 2}};
  struct Case {
    const char* what;
    // A case uses either this or the patch and leaves the other null, which the loop below skips.
    std::function<void(std::vector<mkgame::ObjectFields>&)> edit;            // before writing
    std::function<void(std::vector<uint8_t>&, size_t objt)> patch;          // after building
    const char* message;
  } cases[] = {
      {"object count past the chunk", nullptr,
       [](std::vector<uint8_t>& bytes, size_t objt) { PutU32(bytes, objt, 0x40000000u); },
       "the object table of the OBJT chunk runs past the chunk"},
      {"entry offset outside the chunk", nullptr,
       [](std::vector<uint8_t>& bytes, size_t objt) { PutU32(bytes, objt + 4, 12); },
       "object 0: its entry runs past the OBJT chunk"},
      {"point count past the chunk", nullptr,
       [](std::vector<uint8_t>& bytes, size_t objt) { PutU32(bytes, U32At(bytes, objt + 4) + 64, 0x10000000u); },
       "object 0: its 268435456 shape points run past the OBJT chunk"},
      {"negative point count", nullptr,
       [](std::vector<uint8_t>& bytes, size_t objt) { PutU32(bytes, U32At(bytes, objt + 4) + 64, 0xFFFFFFFFu); },
       "object 0: its -1 shape points run past the OBJT chunk"},
      {"event list count past the chunk", nullptr,
       [](std::vector<uint8_t>& bytes, size_t objt) {
         // The step list of object 0: entry, 80 fixed bytes, 2 points, the type count, 12 list offsets.
         const uint32_t list = U32At(bytes, U32At(bytes, objt + 4) + 80 + 16 + 4 + 3 * 4);
         // The list starts with its number of events, and this replaces it with the largest
         // positive int.
         PutU32(bytes, list, 0x7FFFFFFFu);
       },
       "object 0: its event list of type 3 runs past the OBJT chunk"},
      {"action count past the chunk", nullptr,
       [](std::vector<uint8_t>& bytes, size_t objt) {
         // The 80 fixed bytes, 16 for two points and 4 for the type count come to 100; the offset
         // for type 3 is 3 * 4 further on, at entry + 112.
         const uint32_t list = U32At(bytes, U32At(bytes, objt + 4) + 80 + 16 + 4 + 3 * 4);
         // The word after the event count is the offset of the first event. An event holds its
         // subtype, then the action count at + 4, then the offset of its first action at + 8.
         PutU32(bytes, U32At(bytes, list + 4) + 4, 0x7FFFFFFFu);
       },
       "object 0: the actions of event (3, 0) run past the OBJT chunk"},
      {"action outside the chunk", nullptr,
       [](std::vector<uint8_t>& bytes, size_t objt) {
         const uint32_t list = U32At(bytes, U32At(bytes, objt + 4) + 80 + 16 + 4 + 3 * 4);
         // Offset 16 is inside the container but ahead of the OBJT body, so a check against the
         // whole data alone would let it through.
         PutU32(bytes, U32At(bytes, list + 4) + 8, 16);
       },
       "object 0: the action of event (3, 0) lies outside the OBJT chunk"},
      {"too many event types", [](std::vector<mkgame::ObjectFields>& o) { o[1].eventTypeCount = 13; }, nullptr,
       "object 1: 13 event types, at most 12"},
      {"event type count past the chunk", nullptr,
       [](std::vector<uint8_t>& bytes, size_t objt) { PutU32(bytes, U32At(bytes, objt + 8) + 80, 0xFFFFFFF0u); },
       "object 1: its event lists run past the OBJT chunk"},
      {"keyboard subtype out of range", [](std::vector<mkgame::ObjectFields>& o) { o[1].events[5] = {{256, 1}}; },
       nullptr, "object 1: event subtype 256 of type 5 is out of range (below 256)"},
      {"negative subtype", [](std::vector<mkgame::ObjectFields>& o) { o[1].events[7] = {{0xFFFFFFFFu, 1}}; },
       nullptr, "object 1: event subtype 4294967295 of type 7 is out of range"},
      {"collision with an object past the table",
       [](std::vector<mkgame::ObjectFields>& o) { o[0].events[4] = {{2, 1}}; }, nullptr,
       "object 0: event subtype 2 of type 4 is out of range (below 2)"},
      {"parent cycle", [](std::vector<mkgame::ObjectFields>& o) { o[0].parent = 1, o[1].parent = 0; }, nullptr,
       "its parents form a cycle"},
      {"own parent", [](std::vector<mkgame::ObjectFields>& o) { o[1].parent = 1; }, nullptr,
       "object 1 (b) is its own ancestor: its parents form a cycle"},
      {"name outside the game data", nullptr,
       [](std::vector<uint8_t>& bytes, size_t objt) { PutU32(bytes, U32At(bytes, objt + 4), 0xFFFFFF00u); },
       "object 0: its name does not lie in the game data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh copies for each case, so one case's edit does not reach the next.
    std::vector<mkgame::ObjectFields> objects = {a, b};
    if (c.edit) c.edit(objects);
    // Edits have to come before this step and patches after it, because the writer works out the
    // offsets here.
    std::vector<uint8_t> bytes = Build(15, objects);
    if (c.patch) c.patch(bytes, ObjtStart(bytes));
    ErrorCapture capture;
    EXPECT_FALSE(Load(bytes, 15));
    const std::string log = capture.Take();
    EXPECT_NE(log.find("The game data is damaged: "), std::string::npos) << log;
    // The message is searched for as a part of the log, so a case may give only the piece that
    // matters.
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    // Nothing of a damaged chunk is kept.
    EXPECT_FALSE(Object_Exists(0));
    // Both indices must be empty even when only one object is damaged: an object read correctly
    // before the error is dropped too.
    EXPECT_FALSE(Object_Exists(1));
  }
}

TEST_F(ObjtLoad, ShortChunkAndChunkOutsideTheData) {
  ErrorCapture capture;
  std::vector<uint8_t> bytes = Build(15, {Named("a")});
  const size_t objt = ObjtStart(bytes);
  // A good load puts the bytes in place; the two calls after it lie about the length only.
  ASSERT_TRUE(Load(bytes, 15));
  // Three bytes cannot hold even the 4-byte object count.
  EXPECT_FALSE(Object_Load(g_gameData.bytes + objt, 3, g_gameData.bytes));
  // The length of the whole container, counted from the chunk's body, ends past the data by as
  // much as the body's offset.
  EXPECT_FALSE(Object_Load(g_gameData.bytes + objt, g_gameData.size, g_gameData.bytes));
  const std::string log = capture.Take();
  EXPECT_NE(log.find("the object table of the OBJT chunk runs past the chunk"), std::string::npos) << log;
  EXPECT_NE(log.find("the OBJT chunk does not lie in the game data"), std::string::npos) << log;
}

TEST_F(ObjtLoad, RecipeObjectsLoad) {
  std::vector<uint8_t> bytes;
  std::string error;
  // In the recipe a null object leaves its index empty. Events given as an array take their
  // position as subtype, with null skipping one; events given as a map use the key, so alarm 11
  // becomes (2, 11).
  ASSERT_TRUE(mkgame::BuildFromRecipe(R"({"chunks": [
      {"tag": "GEN8", "version": 8},
      {"tag": "OBJT", "objects": [
        {"name": "obj_wall", "solid": true, "depth": 10},
        null,
        {"name": "obj_player", "sprite": 3, "visible": false, "persistent": true, "parent": 0, "mask": 2,
         "uses_physics": true, "shape": 0, "density": 2, "points": [[0, 0], [8, 0]],
         "events": {"create": 3, "step": [0, null, 5], "alarm": {"11": 4}, "collision": {"0": 6}}}]}]})",
                                      bytes, error))
      << error;
  // Must be the version the recipe's GEN8 chunk names.
  ASSERT_TRUE(Load(bytes, 8));
  EXPECT_EQ(g_objectCount, 3);
  EXPECT_FALSE(Object_Exists(1));
  const CObject* wall = Object_FindByIndex(0);
  // The recipe does not mention visibility for the wall, and the object comes out visible.
  EXPECT_EQ(wall->flags, kObjectFlagSolid | kObjectFlagVisible);
  EXPECT_EQ(wall->depth, 10);
  const CObject* player = Object_FindByIndex(2);
  EXPECT_STREQ(player->name, "obj_player");
  EXPECT_EQ(player->sprite, 3);
  EXPECT_EQ(player->flags, kObjectFlagPersistent);
  EXPECT_EQ(player->mask, 2);
  EXPECT_EQ(player->parent, wall);
  EXPECT_EQ(player->usesPhysics, 1);
  EXPECT_EQ(player->density, 2.0f);
  EXPECT_EQ(player->friction, 0.2f);  // version 8
  ASSERT_EQ(player->pointCount, 2);
  EXPECT_EQ(player->points[1].x, 8.0f);
  // Type numbers the recipe's event names turn into: create 0, alarm 2, step 3, collision 4. Code
  // index 0 is a real code here and does not mean that there is none.
  struct Expected {
    int type, subtype, code;
  } events[] = {{0, 0, 3}, {3, 0, 0}, {3, 2, 5}, {2, 11, 4}, {4, 0, 6}};
  for (const Expected& e : events) {
    ASSERT_NE(player->GetEvent(e.type, e.subtype), nullptr) << e.type << "," << e.subtype;
    EXPECT_EQ(player->GetEvent(e.type, e.subtype)->code->codeIndex, e.code);
  }
  // The null in the step array leaves a hole between subtypes 0 and 2.
  EXPECT_EQ(player->GetEvent(3, 1), nullptr);
}

TEST_F(ObjtLoad, TheLoaderStopsOnADamagedChunk) {
  ErrorCapture capture;
  mkgame::ObjectFields a = Named("a");
  // The object is its own parent, the shortest possible cycle.
  a.parent = 0;
  std::vector<uint8_t> bytes = Build(15, {a});
  // Filled in by hand because Load would call the reader directly; TearDown frees this copy.
  g_gameData.bytes = static_cast<uint8_t*>(QZ_ALLOC(bytes.size()));
  std::memcpy(g_gameData.bytes, bytes.data(), bytes.size());
  g_gameData.size = static_cast<uint32_t>(bytes.size());
  // Runs the whole container through the chunk loop, to show that a failure in the object reader
  // reaches the loader's result.
  EXPECT_FALSE(GameData_ProcessChunks(g_gameData.bytes, g_gameData.size));
  EXPECT_NE(capture.Take().find("object 0 (a) is its own ancestor"), std::string::npos);
}

}  // namespace
