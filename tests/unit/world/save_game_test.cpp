/*
 * Checks that a running game can be written to a buffer and read back, and that a stream which
 * cannot be accepted is refused. The fixture builds a small game with rooms, instances, globals
 * and flags, and Save writes it and rewinds the buffer for Game_LoadState. Tests change the live
 * game between save and load, so a restored value can be told from one that was simply left alone.
 * For refused streams they compare a fingerprint of the game, or its score, from before and after.
 * Since a load builds rooms and instances anew, tests look them up again by id or room slot
 * afterwards.
 */
#include "world/save_game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vm/code.h"
#include "vm/variable_list.h"
#include "vm/variables.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "io/virtual_keys.h"
#include "support/error_capture.h"
#include "support/world_fixture.h"
#include "world/room_table.h"
#include "world/save_records.h"
#include "io/game_data.h"
#include "io/save_stream.h"
#include "world/world_startup.h"

namespace {

// The number of global slots in the fixture's game. A saved stream loads only into a game with the
// same number.
constexpr int kGlobals = 3;

// A running game: run-time room 0 is current and holds two active instances
// and a deactivated one, slot 1 is empty, room 2 is a persistent room left
// earlier with one instance of its own.
class SaveGameTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // The slot count is global state outside the fixture, so TearDown puts this value back for
    // later tests.
    savedGlobalCount_ = g_globalVariableCount;
    Variable_SetSlotCounts(kGlobals, 4);
    Variable_InitFlags();
    // (The flags the game would have from a saved game.)
    g_globalVariableFlags = static_cast<uint8_t*>(QZ_ALLOC_ZERO(g_globalVariableFlagsCount));
    AddObject(0, "obj_a", 5);
    AddObject(1, "obj_b", -5);
    g_runState.gameId = 77;
    g_runState.score = 42;
    g_runState.captionScore.reset();
    g_runState.captionHealth = "HP: ";
    g_runState.currentRoomIndex = 0;
    g_runState.pendingRoomCode = kRoomCodeNone;
    // Both counters start above the ids given by hand below, so a newly made id cannot clash with
    // 100001 to 100004 or with tile 10000003.
    Instance_SetIdCounters(100010, 10000005);

    RunRooms_SetLength(3);
    current_ = new CRoom;
    RunRooms_Set(0, current_);
    g_runState.currentRoom = current_;
    current_->SetCaption("Level");
    current_->width = 800;
    // The fraction is deliberate: this view position comes back from a load as 10.
    current_->views[1].xview = 10.75f;
    RoomTile tile;
    tile.depth = 3.0f;
    current_->AddTile(tile);
    // Replaces the id AddTile gave with one below the counter, so a load that handed out new ids
    // instead of keeping the saved one would show.
    current_->tiles[0].id = 10000003;
    a_ = Make(current_, 100001, 0, 10.0f, 20.0f);
    b_ = Make(current_, 100002, 1, 30.0f, 40.0f);
    off_ = Make(current_, 100003, 0, 50.0f, 60.0f);
    // Setting the flag does not move the instance by itself. UpdateActivation below takes it from
    // the active to the deactivated list.
    off_->deactivated = 1;
    current_->UpdateActivation();
    // This instance carries one value of each kind a save must keep: an alarm, a real and a string
    // in slots, and a property stored by variable id.
    a_->alarm[3] = 9;
    RValue slot = TestReal(5.5);
    RValue_Assign(&a_->slots[2], &slot);
    RValue_SetString(&a_->slots[0], "text");
    extraId_ = CodeVariable_FindOrAdd("save_test_extra");
    RValue named = TestReal(8.0);
    a_->properties->SetValue(extraId_, kArrayNoIndex, &named);

    left_ = new CRoom;
    left_->persistent = 1;
    RunRooms_Set(2, left_);
    // Unlike Make, this leaves the instance out of g_instanceIdHash, because it belongs to a room
    // that is not current.
    auto* kept = new CInstance(1.0f, 2.0f, 100004, 1, false);
    InstanceList_InsertByDepth(&left_->activeList, kept);

    RValue g = TestReal(3.0);
    RValue_Assign(&g_globalObject->slots[0], &g);
    RValue_SetString(&g_globalObject->slots[1], "global text");
    // Flag 2 belongs to the variable with id kVariableIdBase + 2, which is how the load test asks
    // for it.
    g_globalVariableFlags[2] = 1;
  }

  // Rooms go first, then the id map is emptied with its values kept, since the instances it
  // pointed to belonged to those rooms. The current room then goes back to the fixture's own room
  // before the base TearDown runs, so that no pointer to a freed room is left behind.
  void TearDown() override {
    Game_ClearQueuedLoad();
    RunRooms_Free();
    Hash_Clear(g_instanceIdHash, kHashValueKeep);
    g_runState.currentRoom = &room;
    Variable_FreeGlobalObject();
    Variable_InitFlags();
    IO_SetVirtualKeys(std::vector<VirtualKey>(kVirtualKeyCount));
    Buffer_FreeAll();
    g_runState.gameId = 0;
    g_globalVariableCount = savedGlobalCount_;
    WorldFixture::TearDown();
  }

  // Enters the instance both in the id map and in the room's active list, as Instance_FindById and
  // the list checks each need one of them. Depth order means the later b_, with depth -5, stands
  // before a_, with depth 5.
  CInstance* Make(CRoom* in, int32_t id, int32_t object, float x, float y) {
    auto* inst = new CInstance(x, y, id, object, true);
    g_instanceIdHash.Insert(id, inst);
    InstanceList_InsertByDepth(&in->activeList, inst);
    return inst;
  }

  // The stream of the running game in a new buffer, at position 0; end_ is
  // where it ends.
  int32_t Save() {
    const int32_t id = Buffer_New(64, kBufferGrow, 1);
    EXPECT_TRUE(Game_SaveBuffer(id));
    // The end has to be read before the rewind, as the position is the only record here of how far
    // the stream reached. Each call overwrites end_.
    end_ = Buffer_Get(id)->position;
    Buffer_Get(id)->Seek(0, 0);
    return id;
  }

  // What a failed load must leave as it was.
  std::string Fingerprint() const {
    // Samples parts that a half-done load would disturb: score, room count, instance counter, the
    // active instances with their x, the size of the id map and a global string. A change
    // elsewhere, such as in a flag or a tile, does not show up.
    std::string out = std::to_string(g_runState.score) + "/" + std::to_string(RunRooms_Length()) + "/" +
                      std::to_string(g_lastInstanceId) + "/";
    for (CInstance* inst = g_runState.currentRoom->activeList.first; inst; inst = inst->next) {
      out += std::to_string(inst->id) + "@" + std::to_string(inst->x) + " ";
    }
    return out + std::to_string(g_instanceIdHash.count) + RValue_GetString(&g_globalObject->slots[1]);
  }

  // These point into the game built by SetUp. After a successful load they must not be used, as
  // the instances are then different objects.
  CRoom* current_ = nullptr;
  CRoom* left_ = nullptr;
  CInstance* a_ = nullptr;
  CInstance* b_ = nullptr;
  CInstance* off_ = nullptr;
  int32_t extraId_ = -1;
  int32_t end_ = 0;
  int savedGlobalCount_ = 0;
};

std::vector<int32_t> Ids(const InstanceList& list) {
  std::vector<int32_t> ids;
  for (CInstance* inst = list.first; inst; inst = inst->next) ids.push_back(inst->id);
  return ids;
}

int32_t WordAt(const IBuffer* buffer, int32_t offset) {
  int32_t v;
  // Copying the bytes avoids reading through a misaligned or wrongly typed pointer, whatever the
  // offset.
  std::memcpy(&v, buffer->data + offset, 4);
  return v;
}

TEST_F(SaveGameTest, TheStreamStartsWithItsVersionAndTheGameId) {
  IBuffer* buffer = Buffer_Get(Save());
  EXPECT_EQ(WordAt(buffer, 0), 851);
  EXPECT_EQ(WordAt(buffer, 4), 77);
  EXPECT_EQ(WordAt(buffer, 8), 0);  // the current room
}

// Flags that were never set have no block, and are saved as the clear
// flags they are: the same bytes as a block of clear flags.
TEST_F(SaveGameTest, ClearFlagsWithoutABlockAreSavedAsClearFlags) {
  // SetUp set this flag, so it is cleared first to leave a block that holds only clear flags.
  g_globalVariableFlags[2] = 0;
  IBuffer* withBlock = Buffer_Get(Save());
  // The bytes are copied now because the second Save changes end_.
  const std::string a(reinterpret_cast<const char*>(withBlock->data), static_cast<size_t>(end_));
  Variable_InitFlags();
  ASSERT_EQ(g_globalVariableFlags, nullptr);
  IBuffer* without = Buffer_Get(Save());
  const std::string b(reinterpret_cast<const char*>(without->data), static_cast<size_t>(end_));
  EXPECT_EQ(a, b);
  // Guards against two streams that are equal only because both are nearly empty.
  EXPECT_GT(a.size(), 10000u);
}

TEST_F(SaveGameTest, ALoadBringsBackRunStateGlobalsRoomsAndInstances) {
  const int32_t lastTileId = g_lastTileId;
  const int32_t id = Save();
  // Everything changes after the save.
  g_runState.score = 1;
  g_runState.captionScore = "Points";
  RValue_SetString(&g_globalObject->slots[1], "changed");
  g_globalVariableFlags[2] = 0;
  a_->x = 999.0f;
  current_->RemoveInstance(b_);
  // Moving both counters on after the save shows that the load sets them back, to 100010 for
  // instances and to the remembered value for tiles.
  Instance_NewId();
  Tile_NewId();

  ASSERT_TRUE(Game_LoadState(Buffer_Get(id)));
  EXPECT_EQ(g_runState.score, 42);
  ASSERT_TRUE(g_runState.captionScore.has_value());  // absent is saved as empty
  EXPECT_EQ(*g_runState.captionScore, "");
  EXPECT_EQ(*g_runState.captionHealth, "HP: ");
  EXPECT_EQ(g_globalObject->slots[0].real, 3.0);
  EXPECT_STREQ(RValue_GetString(&g_globalObject->slots[1]), "global text");
  EXPECT_EQ(Variable_GetFlag(kVariableIdBase + 2), 1);
  EXPECT_EQ(g_lastInstanceId, 100010);
  // The tiles' own ids came back without moving the counter on.
  EXPECT_EQ(g_lastTileId, lastTileId);

  // This local hides the fixture's member of the same name, which is a different room.
  CRoom* room = g_runState.currentRoom;
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room, RunRooms_Get(0));
  EXPECT_EQ(RunRooms_Get(1), nullptr);
  EXPECT_STREQ(room->caption, "Level");
  EXPECT_EQ(room->width, 800);
  EXPECT_EQ(room->views[1].xview, 10.0f);
  ASSERT_EQ(room->tileCount, 1);
  EXPECT_EQ(room->tiles[0].id, 10000003);
  EXPECT_EQ(Ids(room->activeList), (std::vector<int32_t>{100002, 100001}));  // by depth
  EXPECT_EQ(Ids(room->deactivatedList), (std::vector<int32_t>{100003}));

  CInstance* a = Instance_FindById(100001);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->x, 10.0f);
  EXPECT_EQ(a->alarm[3], 9);
  EXPECT_EQ(a->slots[2].real, 5.5);
  EXPECT_STREQ(RValue_GetString(&a->slots[0]), "text");
  ASSERT_NE(a->properties->FindById(extraId_), nullptr);
  EXPECT_EQ(a->properties->FindById(extraId_)->value.real, 8.0);
  // Deactivated instances are in the id map but in no object list.
  CInstance* off = Instance_FindById(100003);
  ASSERT_NE(off, nullptr);
  EXPECT_TRUE(off->deactivated);
  // Object 0 also has the deactivated 100003, and object 1 the instance 100004 in the other room.
  // Neither is counted, so both counts are 1.
  EXPECT_EQ(Object_FindByIndex(0)->instances.count, 1);
  EXPECT_EQ(Object_FindByIndex(1)->instances.count, 1);
  // The other room's instance stays with its room, out of the id map.
  ASSERT_NE(RunRooms_Get(2), nullptr);
  EXPECT_EQ(Ids(RunRooms_Get(2)->activeList), (std::vector<int32_t>{100004}));
  EXPECT_EQ(Instance_FindById(100004), nullptr);
  // The three are 100001, 100002 and the deactivated 100003.
  EXPECT_EQ(g_instanceIdHash.count, 3);
  // The position moved past the stream.
  EXPECT_EQ(Buffer_Get(id)->position, end_);
}

TEST_F(SaveGameTest, EveryCutOffStreamIsRefusedAndChangesNothing) {
  ErrorCapture capture;
  IBuffer* saved = Buffer_Get(Save());
  const int32_t length = end_;
  // The stream holds 42, so a load that wrote the run state before noticing the cut would change
  // the fingerprint.
  g_runState.score = 5;
  const std::string before = Fingerprint();
  // The first 200 bytes are cut at each length, the rest at every seventh, which keeps the number
  // of loads down on a stream of over 10000 bytes.
  for (int32_t cut = 0; cut < length; cut += (cut < 200 ? 1 : 7)) {
    // A cut of 0 still allocates one byte, so the empty stream also has a real block behind it.
    auto* bytes = static_cast<uint8_t*>(QZ_ALLOC(cut > 0 ? cut : 1));
    std::memcpy(bytes, saved->data, cut);
    Buffer_Standard cutOff(bytes, cut, kBufferGrow, 1, true);
    ASSERT_FALSE(Game_LoadState(&cutOff)) << cut;
    EXPECT_EQ(cutOff.position, 0);
    ASSERT_EQ(Fingerprint(), before) << cut;
  }
  EXPECT_NE(capture.Take().find("WARNING: Game load failed, the saved game is damaged (it ends early); the game goes on "
                                "unchanged\n"),
            std::string::npos);
}

TEST_F(SaveGameTest, ForgedStreamsAreRefused) {
  ErrorCapture capture;
  IBuffer* saved = Buffer_Get(Save());
  const std::string before = Fingerprint();
  struct Case {
    int32_t offset;
    int32_t value;
    const char* reason;
  };
  // Each case overwrites one 32-bit word near the start: version at 0, game id at 4, current room
  // at 8 and pending room change at 12. Room 2000 lies beyond the three slots, while room 1 is in
  // range but empty.
  const Case cases[] = {
      {0, 850, "it is not of version 851"},
      {4, 78, "it was saved by another game"},
      {8, 2000, "its current room is not among its rooms"},
      {8, 1, "its current room is not among its rooms"},  // an empty slot
      {12, 2000, "its pending room change names no room"},
  };
  for (const Case& c : cases) {
    const int32_t old = WordAt(saved, c.offset);
    std::memcpy(saved->data + c.offset, &c.value, 4);
    saved->Seek(0, 0);
    EXPECT_FALSE(Game_LoadState(saved));
    EXPECT_NE(capture.Take().find(std::string("damaged (") + c.reason + ")"), std::string::npos) << c.reason;
    EXPECT_EQ(Fingerprint(), before);
    // The word is put back so that the next case differs from the real stream in one place only.
    std::memcpy(saved->data + c.offset, &old, 4);
  }
}

TEST_F(SaveGameTest, CountsAreCheckedAgainstTheBytesLeft) {
  ErrorCapture capture;
  // The run state and the globals of the real stream, then a room table that
  // claims two billion rooms.
  const std::string before = Fingerprint();
  Buffer_Standard forged(256, kBufferGrow, 1);
  {
    SaveWriter out(&forged);
    Game_WriteRunState(out);
    Variable_SaveGlobals(out);
    // The count is 2147483647, yet only two more words follow. The loader has to weigh the count
    // against the bytes left and refuse it.
    out.S32(0x7FFFFFFF);
    out.S32(0);
    out.S32(0);
  }
  // The used size is cut down to what was written, so the unused remainder of the 256 bytes does
  // not pass for stream data.
  forged.usedSize = forged.position;
  forged.Seek(0, 0);
  EXPECT_FALSE(Game_LoadState(&forged));
  EXPECT_NE(capture.Take().find("(it counts more records than it holds)"), std::string::npos);
  EXPECT_EQ(Fingerprint(), before);
}

TEST_F(SaveGameTest, AGlobalCountOfAnotherGameIsAFatalErrorAndLoadsNothing) {
  ErrorCapture capture;
  const int32_t id = Save();
  Variable_FreeGlobalObject();
  // The stream was saved with 3 globals and the game now has 9. The global object is freed first
  // because it was made for the old count.
  Variable_SetSlotCounts(kGlobals + 6, 4);
  g_runState.score = 3;
  EXPECT_FALSE(Game_LoadState(Buffer_Get(id)));
  EXPECT_NE(capture.Take().find("Save game format has changed"), std::string::npos);
  EXPECT_EQ(g_runState.score, 3);
}

TEST_F(SaveGameTest, SlotAndNameMismatchesWarnAndLoadTheRest) {
  ErrorCapture capture;
  // This variable exists by name only, unlike save_test_extra, which was registered and so has an
  // id the load can find again.
  VariableNode* named = VariableNode_AllocNamed("save_test_not_a_game_variable");
  named->value = TestReal(1.0);
  a_->properties->Add(named);
  const int32_t id = Save();
  // The stream holds 4 slots for each instance and the game now has 2. The load warns, fills slots
  // 0 and 1, and drops the rest, including the 5.5 in slot 2.
  g_instanceVariableCount = 2;
  ASSERT_TRUE(Game_LoadState(Buffer_Get(id)));
  const std::string text = capture.Take();
  EXPECT_NE(text.find("WARNING! game_load variable mismatch - unpredictable results!"), std::string::npos);
  EXPECT_NE(text.find("WARNING: Load game failed to find variable \"save_test_not_a_game_variable\"\n"),
            std::string::npos);
  CInstance* a = Instance_FindById(100001);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->slotCount, 2);
  EXPECT_STREQ(RValue_GetString(&a->slots[0]), "text");
  ASSERT_NE(a->properties->FindById(extraId_), nullptr);
  // Only save_test_extra remains; the variable whose name was not found is skipped.
  EXPECT_EQ(a->properties->count, 1);
}

// A variable that the variable functions make by a name the code never has
// (no instance has a slot for it) comes back from a saved game, in either
// kind of game of the newer layout: kept by id, or in JavaScript mode by
// name.
TEST_F(SaveGameTest, AVariableMadeByANameTheCodeNeverHasComesBack) {
  const int savedVersion = g_gameData.bytecodeVersion;
  for (const bool javaScriptMode : {false, true}) {
    SCOPED_TRACE(javaScriptMode ? "JavaScript mode" : "plain");
    g_gameData.bytecodeVersion = 15;
    g_javaScriptMode = javaScriptMode;
    // The variable table is set up again for each mode, so the name made in the first pass does
    // not carry over into the second.
    CodeVariable_Init(kGlobals, 4);
    const int32_t made = CodeVariable_GetIdInScope("made_by_name", false);
    RValue value = TestReal(6.5);
    // The instance is looked up by id instead of through a_, because the load in the first pass
    // has already replaced it.
    ASSERT_TRUE(Variable_SetValue(Instance_FindById(100001), made, kArrayNoIndex, &value));
    const int32_t id = Save();
    // Overwriting the value with 0 after the save means that 6.5 can only come from the stream.
    RValue changed = TestReal(0.0);
    Variable_SetValue(Instance_FindById(100001), made, kArrayNoIndex, &changed);
    ASSERT_TRUE(Game_LoadState(Buffer_Get(id)));
    CInstance* a = Instance_FindById(100001);
    ASSERT_NE(a, nullptr);
    RValue out = TestEmpty();
    EXPECT_TRUE(Variable_GetValue(a, made, kArrayNoIndex, &out));
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.real, 6.5);
  }
  g_javaScriptMode = false;
  g_gameData.bytecodeVersion = savedVersion;
  CodeVariable_Shutdown();
}

TEST_F(SaveGameTest, TheQueueTakesOneFileLoadAndTheLastBuffer) {
  ErrorCapture capture;
  // The first buffer holds score 42 and the second 100, so the score after the load tells which
  // one was read.
  const int32_t first = Save();
  g_runState.score = 100;
  const int32_t second = Save();
  g_runState.score = 0;
  // A buffer that does not exist is refused at once, and nothing is queued.
  EXPECT_FALSE(Game_LoadBuffer(999));
  EXPECT_NE(capture.Take().find("WARNING: No buffer available for 999\n"), std::string::npos);
  EXPECT_TRUE(Game_LoadBuffer(first));
  // The second request takes the place of the first. Neither is carried out until
  // Game_ProcessQueuedLoad runs.
  EXPECT_TRUE(Game_LoadBuffer(second));
  EXPECT_TRUE(Game_ProcessQueuedLoad());
  EXPECT_EQ(g_runState.score, 100);
  EXPECT_NE(Buffer_Get(second), nullptr);  // the game's buffer stays the game's
  EXPECT_FALSE(Game_ProcessQueuedLoad());  // nothing waits any more

  // A buffer deleted before the step is not read.
  EXPECT_TRUE(Game_LoadBuffer(first));
  // The queue names the buffer by its id and looks it up only when the load is processed, so
  // freeing it in between gives a warning and a failed load.
  Buffer_Free(first);
  EXPECT_FALSE(Game_ProcessQueuedLoad());
  EXPECT_NE(capture.Take().find("WARNING: No buffer available for " + std::to_string(first) + "\n"),
            std::string::npos);
}

TEST_F(SaveGameTest, TheVirtualKeysTravelWithTheGame) {
  std::vector<VirtualKey> keys(kVirtualKeyCount);
  keys[5].flags = kVirtualKeyInUse | kVirtualKeyShown;
  keys[5].index = 5;
  keys[5].x = 10;
  keys[5].key = 65;
  IO_SetVirtualKeys(keys);
  const int32_t id = Save();
  // Shrinking the table to three keys makes the load restore its size as well as key 5.
  IO_SetVirtualKeys(std::vector<VirtualKey>(3));
  ASSERT_TRUE(Game_LoadState(Buffer_Get(id)));
  const std::vector<VirtualKey>& loaded = IO_GetVirtualKeys();
  ASSERT_EQ(loaded.size(), static_cast<size_t>(kVirtualKeyCount));
  EXPECT_EQ(loaded[5].flags, kVirtualKeyInUse | kVirtualKeyShown);
  EXPECT_EQ(loaded[5].x, 10);
  EXPECT_EQ(loaded[5].key, 65);
}

TEST_F(SaveGameTest, AFullFixedBufferReportsThatTheSaveDidNotFit) {
  ErrorCapture capture;
  // A fixed buffer cannot grow, and 16 bytes hold no more than the first few words of the stream.
  const int32_t id = Buffer_New(16, kBufferFixed, 1);
  EXPECT_FALSE(Game_SaveBuffer(id));
  EXPECT_NE(capture.Take().find("WARNING: Game save failed, the game could not be written into buffer"), std::string::npos);
  // No buffer has this id, which fails as well.
  EXPECT_FALSE(Game_SaveBuffer(12345));
}

// An array inside itself, or nested past what a stream holds, cannot be
// saved: the save is reported as an error of the game, never taken for done.
TEST_F(SaveGameTest, AnArrayInsideItselfOrNestedTooDeepIsAReportedFailure) {
  const std::string failure =
      "game_save_buffer failed: the game holds an array that holds itself or is nested more than 1024 deep; the "
      "game was not saved";
  ErrorCapture capture;
  RValue one = TestReal(1.0);
  RValue& global = g_globalObject->slots[2];
  Array_SetElement(&global, &one, 0);
  // Element 0 is 1.0 and element 1 is the array itself, so a writer that followed elements without
  // a limit would not come to an end.
  Array_SetElement(&global, &global, 1);  // the array holds itself
  const int32_t id = Buffer_New(64, kBufferGrow, 1);
  EXPECT_FALSE(Game_SaveBuffer(id));
  EXPECT_NE(capture.Take().find(failure), std::string::npos);
  // Break the cycle, then nest an instance's variable one level too deep.
  RValue_Clear(&RefArrayRow_Values(&global.arr->rows[0])[1]);
  RValue_Clear(&global);
  RValue deep = TestReal(1.0);
  // Each pass wraps the value in one more array, so kValueMaxNesting + 1 passes end one level
  // beyond the limit.
  for (int i = 0; i < kValueMaxNesting + 1; ++i) {
    RValue outer = TestEmpty();
    Array_SetElement(&outer, &deep, 0);
    RValue_Assign(&deep, &outer);
    RValue_Clear(&outer);
  }
  RValue_Assign(&a_->slots[1], &deep);
  RValue_Clear(&deep);
  // The failed save may have moved the position, so the next one starts again from the beginning.
  Buffer_Get(id)->Seek(0, 0);
  EXPECT_FALSE(Game_SaveBuffer(id));
  EXPECT_NE(capture.Take().find(failure), std::string::npos);
  // One level less is saved.
  RValue inner = TestEmpty();
  // The inner array is copied out first, so that it has a holder of its own while the slot that
  // contains it is overwritten.
  RValue_Assign(&inner, &RefArrayRow_Values(&a_->slots[1].arr->rows[0])[0]);
  RValue_Assign(&a_->slots[1], &inner);
  RValue_Clear(&inner);
  Buffer_Get(id)->Seek(0, 0);
  EXPECT_TRUE(Game_SaveBuffer(id));
  EXPECT_EQ(capture.Take().find("failed"), std::string::npos);
}

TEST_F(SaveGameTest, AnAlignedBufferRoundTrips) {
  const int32_t id = Buffer_New(64, kBufferGrow, 8);
  IBuffer* buffer = Buffer_Get(id);
  RValue one = TestReal(1.0);
  // One byte puts the position at 1, which is not a multiple of the alignment of 8.
  buffer->Write(kBufferU8, &one);  // the stream starts off the alignment
  ASSERT_TRUE(Game_SaveBuffer(id));
  g_runState.score = 0;
  // The load begins just after that leading byte, where the save was started, and not at the start
  // of the buffer.
  buffer->Seek(0, 1);
  ASSERT_TRUE(Game_LoadState(buffer));
  EXPECT_EQ(g_runState.score, 42);
}

}  // namespace
