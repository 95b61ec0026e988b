// Room changes, game end and restart, and the small text helpers of the game
// commands.
#include "world/game_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/game_loading.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "gameplay/instance_functions.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/room_fixture.h"

namespace {

// Loads a game of three rooms whose play order is 2, 0, 1. Since order and index differ, a command
// that merely added or subtracted one from the room index would give wrong answers here.
class RoomChangeTest : public RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    mkgame::GameWriter game;
    mkgame::HeaderFields header;
    header.roomOrder = {2, 0, 1};
    mkgame::WriteHeader(game, header);
    mkgame::RoomFields room;
    mkgame::WriteRooms(game, {room, room, room}, 15);
    Load(game.Build());
    ASSERT_TRUE(LoadRooms());
    const uint32_t body = ChunkBody("GEN8");
    // The length of a chunk is the four-byte word just before its body, hence body - 4.
    ASSERT_TRUE(GameData_ApplyHeader(g_gameData.bytes + body, Word(body - 4)));
  }
  void TearDown() override {
    g_runState.pendingRoomCode = kRoomCodeNone;
    RoomFixture::TearDown();
  }

  // Runs the change from the room and answers the pending code, with the
  // report it made (empty when none).
  int From(int current, void (*change)(), std::string* report) {
    ErrorCapture capture;
    g_runState.currentRoomIndex = current;
    g_runState.pendingRoomCode = kRoomCodeNone;
    // A non-zero start value lets the tests see that a room change sets the transition back to 0.
    g_runState.transitionKind = 3;
    change();
    const int pending = g_runState.pendingRoomCode;  // taking the report clears it
    *report = capture.Take();
    return pending;
  }
};

// Going on from room 2 gives room 0, the second in the order, and going back from 0 gives 2. Past
// either end the pending code becomes the stop code and a fatal error is reported.
TEST_F(RoomChangeTest, ChangesFollowTheRoomOrderAndStopAtItsEnds) {
  std::string report;
  EXPECT_EQ(From(2, Room_GotoNext, &report), 0);
  EXPECT_EQ(report, "");
  EXPECT_EQ(g_runState.transitionKind, 0);
  EXPECT_EQ(From(0, Room_GotoPrevious, &report), 2);
  EXPECT_EQ(From(0, Room_Restart, &report), 0);
  EXPECT_EQ(From(1, Room_GotoNext, &report), kRoomCodeStop);
  EXPECT_NE(report.find("FATAL ERROR"), std::string::npos) << report;
  EXPECT_NE(report.find("Moving to next room after the last room."), std::string::npos) << report;
  EXPECT_EQ(From(2, Room_GotoPrevious, &report), kRoomCodeStop);
  EXPECT_NE(report.find("Moving to previous room before the first room."), std::string::npos) << report;
  EXPECT_EQ(From(0, Game_End, &report), kRoomCodeEndGame);
  EXPECT_EQ(From(0, Game_Restart, &report), kRoomCodeRestartGame);

  ErrorCapture capture;
  Room_Goto(7);
  // Checked before the report is taken, because taking it clears the pending code.
  EXPECT_EQ(g_runState.pendingRoomCode, kRoomCodeStop);
  report = capture.Take();
  EXPECT_EQ(g_runState.transitionKind, 0);
  EXPECT_NE(report.find("Unexisting room number: 7"), std::string::npos) << report;
}

// The answer -1 covers both a room at the end of the order and a number that is not in the order
// at all, such as 3 or -1.
TEST_F(RoomChangeTest, PreviousAndNextAnswerAlongTheRoomOrder) {
  Function_FreeTable();
  Instance_RegisterFunctions();
  struct Case {
    const char* function;
    int room;
    double answer;
  };
  // The order is 2, 0, 1.
  const Case cases[] = {
      {"room_next", 2, 0},      {"room_next", 0, 1},      {"room_next", 1, -1},  // the last
      {"room_previous", 1, 0},  {"room_previous", 0, 2},  {"room_previous", 2, -1},  // the first
      {"room_next", 3, -1},     {"room_previous", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallFunction(c.function, {c.room}, nullptr, nullptr).Real(), c.answer) << c.function << " " << c.room;
  }
  Function_FreeTable();
}

// A backslash directly before a hash is dropped and the hash stays. With two backslashes the first
// is kept as text and the second escapes, so three characters become two.
TEST(TextHelpers, HashesBecomeLineBreaksUnlessEscaped) {
  struct Case {
    const char* in;
    const char* out;
    int characters;
  } cases[] = {
      {"a#b", "a\rb", 3},     {"a\\#b", "a#b", 3},   {"##", "\r\r", 2},
      {"\\\\#", "\\#", 2},   {"#", "\r", 1},        {"", "", 0},
      {"h\xC3\xA9#", "h\xC3\xA9\r", 3},  // the two-byte letter counts once
      {"\xE4\xB8\xAD\\#", "\xE4\xB8\xAD#", 2}, {"no hash", "no hash", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string text = c.in;
    // The text is rewritten in its own buffer, which is enough because no result is longer than
    // its input. The size of the std::string does not follow, so the result is read through
    // c_str(). The answer counts characters, not bytes: the four bytes of the accented case give
    // 3.
    const int written = String_HashToNewline(text.data());
    EXPECT_STREQ(text.c_str(), c.out);
    EXPECT_EQ(written, c.characters);
  }
}

TEST(TextHelpers, NumbersFollowTheTextWhateverItsLength) {
  EXPECT_STREQ(Common_TextWithNumber("Creating instance for non-existing object: ", 99),
               "Creating instance for non-existing object: 99");
  EXPECT_STREQ(Common_TextWithNumber(nullptr, -4), "-4");
  const std::string longText(2000, 'x');
  // The text is cut rather than the number: the result stays under 512 characters and still ends
  // in all 11 characters of the number.
  const std::string made = Common_TextWithNumber(longText.c_str(), -2147483647);
  EXPECT_LT(made.size(), 512u);
  EXPECT_EQ(made.substr(made.size() - 11), "-2147483647");

  const uint16_t wide[] = {'a', 0x20AC, 'b', 0};
  char* narrow = String_WideToNarrow(wide);
  // 0x20AC keeps just its low byte, 0xAC. The literal is split because b is a hex digit and would
  // otherwise be read as part of the \x escape.
  EXPECT_STREQ(narrow, "a\xAC" "b");
  MemoryManager_Free(narrow);
  // A null input still answers an empty text that the caller frees.
  narrow = String_WideToNarrow(nullptr);
  EXPECT_STREQ(narrow, "");
  MemoryManager_Free(narrow);
}

}  // namespace
