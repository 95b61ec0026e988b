// The room table, the room order from the header, new, duplicated and
// assigned rooms, and the run-time room table.
#include <gtest/gtest.h>

#include <vector>

#include "vm/code_record.h"
#include "io/gui_size.h"
#include "support/room_fixture.h"

namespace {

using mkgame::RoomFields;

// Adds helpers for tests of the room order. The order comes from the header chunk, separately from
// the rooms, so many tests here apply a header without loading a room.
class RoomTableTest : public RoomFixture {
 protected:
  // A header of the version with the order, applied as the second pass does.
  bool ApplyHeader(int version, const std::vector<uint32_t>& order) {
    // The container holds just a header. Loading it replaces the bytes in g_gameData, so offsets
    // from an earlier container no longer apply and ChunkBody is asked again.
    mkgame::GameWriter game;
    mkgame::HeaderFields h;
    h.version = static_cast<uint8_t>(version);
    h.roomOrder = order;
    mkgame::WriteHeader(game, h);
    Load(game.Build(), version);
    const uint32_t header = ChunkBody("GEN8");
    // The word before the body holds its size, which GameData_ApplyHeader uses to refuse an order
    // that runs past the header.
    return GameData_ApplyHeader(g_gameData.bytes + header, Word(header - 4));
  }

  std::vector<int32_t> Order() {
    std::vector<int32_t> order;
    // Follows Room_Next until it gives -1. The bound on n is needed because a room listed twice
    // can close a loop: with {4, 0, 1, 4} the walk goes 4, 0, 1, 4, 0 and would never end.
    for (int32_t room = Room_First(), n = 0; room >= 0 && n < Room_OrderCount(); room = Room_Next(room), ++n) {
      order.push_back(room);
    }
    return order;
  }

  static RoomFields Named(const char* name) {
    RoomFields r;
    r.name = name;
    return r;
  }
};

// Writes the same order under each version from 8 to 15. A wrong start offset for any of them
// would show in the count or in the first or last room.
TEST_F(RoomTableTest, TheOrderStartsWhereTheVersionSays) {
  for (int version : {8, 9, 10, 11, 12, 13, 14, 15}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(ApplyHeader(version, {2, 0, 1}));
    EXPECT_EQ(Room_OrderCount(), 3);
    EXPECT_EQ(Room_First(), 2);
    EXPECT_EQ(Room_Last(), 1);
  }
}

TEST_F(RoomTableTest, BeforeVersion8TheCountIsWordNine) {
  ASSERT_TRUE(ApplyHeader(7, {}));
  // An empty order has neither a first nor a last room; both are -1.
  EXPECT_EQ(Room_OrderCount(), 0);
  EXPECT_EQ(Room_First(), -1);
  EXPECT_EQ(Room_Last(), -1);
  // Word 9 counts the rooms and word 10 onward lists them.
  const uint32_t header = ChunkBody("GEN8");
  // Words are 4 bytes, so word 9 is at byte 36 and word 10 at byte 40.
  SetWord(header + 36, 1);
  SetWord(header + 40, 5);
  ASSERT_TRUE(GameData_ApplyHeader(g_gameData.bytes + header, Word(header - 4)));
  // Applying the header again replaces the empty order. Room 5 is returned although the test loads
  // no rooms, so callers must still check that a room from the order exists.
  EXPECT_EQ(Room_First(), 5);
}

TEST_F(RoomTableTest, Version15WordsGiveTheOrder) {
  // Words 32, 33 and 34 of the header hold 2, 0 and 1.
  ASSERT_TRUE(ApplyHeader(15, {9, 9}));
  const uint32_t header = ChunkBody("GEN8");
  SetWord(header + 128, 2);
  SetWord(header + 132, 0);
  SetWord(header + 136, 1);
  ASSERT_TRUE(GameData_ApplyHeader(g_gameData.bytes + header, Word(header - 4)));
  EXPECT_EQ(Order(), (std::vector<int32_t>{0, 1}));
}

TEST_F(RoomTableTest, AnOrderPastTheHeaderIsALoadError) {
  ASSERT_TRUE(ApplyHeader(15, {0, 1}));
  const uint32_t header = ChunkBody("GEN8");
  // The header was written with two rooms. A count of 3 needs one word more than it holds.
  SetWord(header + 128, 3);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(GameData_ApplyHeader(g_gameData.bytes + header, Word(header - 4)));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("room order of the GEN8 chunk counts 3 rooms"), std::string::npos) << out;
  // The order {0, 1} applied at the start is gone too: a refused header leaves an empty order, not
  // the old one.
  EXPECT_EQ(Room_First(), -1);
}

// Covers both ends of the order, a room that is not listed, a single room and an empty order, all
// of which give -1 where there is no neighbour. In {0, 1, 0, 2} room 0 has no room before its
// first listing, so its second one counts: previous 1, next 2. In {4, 0, 1, 4} the last listing
// gives previous 1 and the first gives next 0.
TEST_F(RoomTableTest, NeighboursInTheOrder) {
  struct Case {
    std::vector<uint32_t> order;
    int32_t room;
    int32_t previous;
    int32_t next;
  } cases[] = {
      {{0, 1, 2}, 0, -1, 1},
      {{0, 1, 2}, 1, 0, 2},
      {{0, 1, 2}, 2, 1, -1},
      {{0, 1, 2}, 5, -1, -1},
      {{3}, 3, -1, -1},
      {{}, 0, -1, -1},
      // Listed twice: the previous of the earliest listing after the first
      // place, the next of the latest listing before the last.
      {{0, 1, 0, 2}, 0, 1, 2},
      {{4, 0, 1, 4}, 4, 1, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ApplyHeader(15, c.order));
    EXPECT_EQ(Room_Previous(c.room), c.previous) << "room " << c.room;
    EXPECT_EQ(Room_Next(c.room), c.next) << "room " << c.room;
  }
}

TEST_F(RoomTableTest, AddedRoomsTakeTheNextIndexAndNoPlaceInTheOrder) {
  ASSERT_TRUE(WriteAndLoad({Named("a"), Named("b")}));
  const uint32_t header = ChunkBody("GEN8");
  ASSERT_TRUE(GameData_ApplyHeader(g_gameData.bytes + header, Word(header - 4)));
  const int32_t added = Room_Add();
  EXPECT_EQ(added, 2);
  EXPECT_EQ(Room_Count(), 3);
  // The generated name is the prefix followed by the new index.
  EXPECT_STREQ(Room_GetName(2), "__newroom2");
  EXPECT_EQ(Room_Find("__newroom2"), 2);
  const CRoom* room = Room_Get(2);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->hasEntry, 1);
  EXPECT_EQ(room->ownsEntries, 1);
  EXPECT_EQ(room->speed, 30);
  // The order still lists just what the header gave, so an added room has no neighbours.
  EXPECT_EQ(Room_Next(2), -1);
  EXPECT_EQ(Room_Previous(2), -1);
  EXPECT_EQ(Room_Add(), 3);
}

TEST_F(RoomTableTest, DuplicateCopiesTheStoredRoom) {
  RoomFields a = Named("a");
  a.caption = "A";
  a.width = 333;
  a.instances.resize(2);
  a.instances[1].id = 100002;
  a.tiles.resize(1);
  RoomFields gap;
  gap.present = false;
  ASSERT_TRUE(WriteAndLoad({a, gap}));
  // Neither an empty slot nor an index past the end can be duplicated, and the failed calls must
  // not add a room.
  EXPECT_EQ(Room_Duplicate(1), -1);
  EXPECT_EQ(Room_Duplicate(9), -1);
  EXPECT_EQ(Room_Count(), 2);
  const int32_t copy = Room_Duplicate(0);
  // The empty slot 1 counts as well, so the copy lands in slot 2. It gets a generated name and not
  // the name of its source.
  ASSERT_EQ(copy, 2);
  EXPECT_STREQ(Room_GetName(2), "__newroom2");
  const CRoom* room = Room_Get(2);
  EXPECT_STREQ(room->caption, "A");
  EXPECT_EQ(room->width, 333);
  EXPECT_EQ(room->instanceEntryCount, 2);
  EXPECT_EQ(room->tileEntryCount, 1);
  // Entries only: no live instances or run-time tiles.
  EXPECT_EQ(room->activeList.count, 0);
  EXPECT_EQ(room->tileCount, 0);
  // The copy has its own entry array, so changing or freeing the entries of one room does not
  // touch the other.
  EXPECT_NE(room->instanceEntries, Room_Get(0)->instanceEntries);
}

TEST_F(RoomTableTest, AssignReplacesTheTargetAndKeepsItsName) {
  // The object is needed for the last part of the test, where playing the room must create an
  // instance.
  AddObject(0, "obj");
  RoomFields a = Named("a");
  a.speed = 12;
  a.instances.resize(1);
  ASSERT_TRUE(WriteAndLoad({a, Named("b")}));
  // A bad source and a bad target are both refused.
  EXPECT_FALSE(Room_Assign(1, 5));
  EXPECT_FALSE(Room_Assign(5, 0));
  ASSERT_TRUE(Room_Assign(1, 0));
  const CRoom* room = Room_Get(1);
  // The name is kept in the table and in the room itself, and the two must agree after the
  // assignment.
  EXPECT_STREQ(Room_GetName(1), "b");
  EXPECT_STREQ(room->name, "b");
  EXPECT_EQ(room->speed, 12);
  EXPECT_EQ(room->instanceEntryCount, 1);
  // The stored room makes no instances until it is entered.
  EXPECT_EQ(room->activeList.count, 0);
  EXPECT_EQ(Instance_FindById(100001), nullptr);
  CRoom played;
  played.CopyFrom(room, true);
  EXPECT_EQ(played.activeList.count, 1);
  EXPECT_EQ(Instance_FindById(100001), played.activeList.first);
}

// A duplicate shares the creation code record of its source instead of copying it. Room 0 is then
// overwritten by a room without code, and the record must stay valid for the duplicate. Clearing a
// room therefore must not delete its code record.
TEST_F(RoomTableTest, ACreationCodeOutlivesTheRoomThatRead) {
  RoomFields a = Named("a");
  a.creationCode = 2;
  Load(Container({a, Named("b")}));
  g_gameData.codePresent = true;
  g_gameData.codeCount = 4;
  ASSERT_TRUE(LoadRooms());
  const int32_t copy = Room_Duplicate(0);
  const CCode* code = Room_Get(copy)->creationCode;
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code, Room_Get(0)->creationCode);
  ASSERT_TRUE(Room_Assign(0, 1));
  EXPECT_EQ(Room_Get(0)->creationCode, nullptr);
  EXPECT_EQ(Room_Get(copy)->creationCode->codeIndex, 2);
}

TEST_F(RoomTableTest, InitTablesEmptiesAndResetsTheGuiSize) {
  ASSERT_TRUE(WriteAndLoad({Named("a")}));
  ASSERT_TRUE(ApplyHeader(15, {0}));
  // Puts other values in place first, so the checks below show a real reset.
  g_guiSize.width = 320;
  g_guiSize.xoffset = 4.0f;
  Room_InitTables();
  EXPECT_EQ(Room_Count(), 0);
  EXPECT_EQ(Room_OrderCount(), 0);
  EXPECT_EQ(Room_Find("a"), -1);
  EXPECT_EQ(g_guiSize.width, -1);
  EXPECT_EQ(g_guiSize.xoffset, 2147483648.0f);
}

TEST_F(RoomTableTest, FreeAllClearsTheRoomsAndTheCurrentRoom) {
  AddObject(0, "obj");
  RoomFields a = Named("a");
  a.instances.resize(1);
  ASSERT_TRUE(WriteAndLoad({a}));
  // The table needs its length first, because setting a slot outside it does nothing.
  RunRooms_SetLength(Room_Count());
  auto* played = new CRoom;
  played->CopyFrom(Room_Get(0), true);
  // The run-time table now owns the played room. The test does not delete it; Room_FreeAll does,
  // and must also clear the current room pointer, which would otherwise dangle.
  RunRooms_Set(0, played);
  g_runState.currentRoom = played;
  g_runState.stepCounter = 40;
  ASSERT_NE(Instance_FindById(100001), nullptr);
  Room_FreeAll();
  EXPECT_EQ(g_runState.currentRoom, nullptr);
  EXPECT_EQ(g_runState.stepCounter, 0);
  EXPECT_EQ(Room_Count(), 0);
  EXPECT_EQ(RunRooms_Length(), 0);
  // The played room's instances went with it.
  EXPECT_EQ(Instance_FindById(100001), nullptr);
}

TEST_F(RoomTableTest, RunRoomsGrowEmptyAndShrinkDeleting) {
  RunRooms_SetLength(3);
  EXPECT_EQ(RunRooms_Length(), 3);
  EXPECT_EQ(RunRooms_Get(2), nullptr);
  auto* a = new CRoom;
  RunRooms_Set(2, a);
  RunRooms_Set(7, a);  // outside: nothing
  EXPECT_EQ(RunRooms_Get(2), a);
  EXPECT_EQ(RunRooms_Get(-1), nullptr);
  g_runState.currentRoom = a;
  // Slot 2 is cut off, which deletes the room in it. As that was the current room, the pointer to
  // it has to be cleared too.
  RunRooms_SetLength(2);
  EXPECT_EQ(g_runState.currentRoom, nullptr);
  RunRooms_SetLength(5);
  // A slot that comes back after shrinking is empty and does not show the old pointer.
  EXPECT_EQ(RunRooms_Get(2), nullptr);
  RunRooms_SetLength(0);
  EXPECT_EQ(RunRooms_Length(), 0);
}

}  // namespace
