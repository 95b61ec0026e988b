/*
 * Follows a game change from g_gameChangeRequest through Runner_PrepareGameChange into
 * g_nextCommandLine, on through the parser into the settings, and then back to the launcher. A
 * second test checks that the instance tables can be used after GlobalTables_Startup with no game
 * loaded.
 */
#include "app/runner.h"

#include <gtest/gtest.h>

#include "world/global_tables.h"
#include "world/instance_lists.h"
#include "io/program_paths.h"

namespace {

TEST(GameChange, PathsPassOutOfBandSoTheyCannotAddOptions) {
  g_startupSettings = StartupSettings{};
  g_gameChangeRequest.pending = true;
  // Joined into one text and split again, this path would yield a -debug option; as one list
  // element it stays whole.
  g_gameChangeRequest.gamePath = "/games/a\" -debug \"b.win";
  g_gameChangeRequest.returnPath = "/games/launcher.win";
  g_gameChangeRequest.savePrefix = "/save/a/";
  testing::internal::CaptureStdout();
  Runner_PrepareGameChange();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(g_nextCommandLine.args.size(), 5u);
  EXPECT_EQ(g_nextCommandLine.args[1], "-game");
  EXPECT_EQ(g_nextCommandLine.args[2], "/games/a\" -debug \"b.win");
  EXPECT_EQ(g_nextCommandLine.args[3], "-exit");
  EXPECT_EQ(g_nextCommandLine.args[4], "/games/launcher.win");
  EXPECT_TRUE(g_startupSettings.returnToLauncher);
  EXPECT_FALSE(g_gameChangeRequest.pending);
  EXPECT_EQ(SavePrePend_Get(), "/save/a/");

  Runner_ParseCommandLine(&g_nextCommandLine);
  EXPECT_FALSE(g_startupSettings.debug);
  EXPECT_EQ(g_startupSettings.gameFileName, "/games/a\" -debug \"b.win");
  EXPECT_EQ(g_startupSettings.returnGameFile, "/games/launcher.win");

  // When the launched game ends, the launcher comes back.
  Runner_PrepareGameChange();
  // No -exit pair this time: the launcher has no game to return to.
  ASSERT_EQ(g_nextCommandLine.args.size(), 3u);
  EXPECT_EQ(g_nextCommandLine.args[2], "/games/launcher.win");
  EXPECT_FALSE(g_startupSettings.returnToLauncher);
  EXPECT_EQ(SavePrePend_Get(), "");
  g_startupSettings = StartupSettings{};
}

TEST(GlobalTables, InstanceTablesExistBeforeAnyGame) {
  GlobalTables_Startup();
  EXPECT_EQ(Instance_FindById(100000), nullptr);
  EXPECT_EQ(g_pendingObjectChanges.capacity, 32);
  // Only the pointer is stored, so the list's own address will do. It must not be followed as an
  // instance, hence the count set back to 0 below.
  PointerList_AddUnique(g_pendingObjectChanges, reinterpret_cast<CInstance*>(&g_pendingObjectChanges));
  EXPECT_EQ(g_pendingObjectChanges.count, 1);
  EXPECT_EQ(g_pendingObjectChanges.capacity, 32);
  g_pendingObjectChanges.count = 0;
}

}  // namespace
