/*
 * Tests how files with '@' in their names are moved into subfolders, and how the working and
 * program directories are derived from the game file name. Each test runs inside a fresh temporary
 * folder that the fixture makes current, so both relative and absolute paths land there. The move
 * tests write files, run the mover, then check its result and what is on disk. The directory tests
 * set the global startup settings, which the fixture resets along with the directory state after
 * each test.
 */
#include "io/program_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "core/startup_settings.h"

namespace {

class InFolder : public ::testing::Test {
 protected:
  // Fatal assertions here make the test body be skipped, so no test runs in the wrong folder.
  void SetUp() override {
    ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  }
  // Runs before folder_ is destroyed, so the process has already left the folder by then.
  void TearDown() override {
    chdir(oldCwd_);
    g_startupSettings = StartupSettings{};
    WorkingDirectory_Free();
    Program_ForgetDirectory();
  }
  char oldCwd_[4096];
  TempFolder folder_;
};

// Every '@' file is named here; the names the mover still refuses stay.
TEST_F(InFolder, AtFilesMoveIntoTheFoldersTheyName) {
  WriteFileBytes(folder_ / "gfx@ui@icon.png", "png");
  WriteFileBytes(folder_ / "a@b.txt", "b");
  WriteFileBytes(folder_ / "x@y.txt", "y");
  chmod((folder_ / "x@y.txt").c_str(), 0444);
  // With '@' read as '/', these would give "../z.txt", "/lead.txt", "trail/", "a//b.txt" and
  // "./dot.txt": each has an empty, "." or ".." part.
  for (const char* bad : {"..@z.txt", "@lead.txt", "trail@", "a@@b.txt", ".@dot.txt"}) WriteFileBytes(folder_ / bad, "bad");
  WriteFileBytes(folder_ / ".hidden@h.txt", "h");
  // The read-only file is writable, and moved, for root.
  EXPECT_EQ(Program_MoveAtFiles(folder_.path(), [](const std::string&) { return true; }), geteuid() != 0 ? 2 : 3);

  EXPECT_EQ(ReadFileText(folder_ / "gfx/ui/icon.png"), "png");
  EXPECT_EQ(ReadFileText(folder_ / "a/b.txt"), "b");
  EXPECT_FALSE(PathExists(folder_ / "gfx@ui@icon.png"));
  // Read-only, hidden and unsafe names are left alone.
  if (geteuid() != 0) {
    EXPECT_TRUE(PathExists(folder_ / "x@y.txt"));
  }
  EXPECT_TRUE(PathExists(folder_ / ".hidden@h.txt"));
  for (const char* bad : {"..@z.txt", "@lead.txt", "trail@", "a@@b.txt", ".@dot.txt"}) {
    EXPECT_TRUE(PathExists(folder_ / bad)) << bad;
  }
  EXPECT_FALSE(PathExists(folder_.path() + "/../z.txt"));
}

// Only the places the game names move; a player's own '@' file stays as it is.
TEST_F(InFolder, OnlyAtFilesWhosePlaceIsNamedMove) {
  TempFolder game;
  WriteFileBytes(game / "gfx@ui@icon.png", "png");
  WriteFileBytes(game / "mail@example.com.txt", "mail");
  std::vector<std::string> asked;
  const auto named = [&](const std::string& place) {
    asked.push_back(place);
    return place == "gfx/ui/icon.png";
  };
  EXPECT_EQ(Program_MoveAtFiles(game.path(), named), 1);
  EXPECT_EQ(ReadFileText(game / "gfx/ui/icon.png"), "png");
  EXPECT_EQ(ReadFileText(game / "mail@example.com.txt"), "mail");
  // A refused place must not leave an empty folder behind either.
  EXPECT_FALSE(PathExists(game / "mail"));
  // Sorted because directory listing order is not fixed; the exact match also shows that each
  // place is asked about once.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"gfx/ui/icon.png", "mail/example.com.txt"}));
  // The current folder (another one) is not looked at.
  WriteFileBytes(folder_ / "gfx@ui@icon.png", "here");
  EXPECT_EQ(Program_MoveAtFiles(game.path(), named), 0);
  EXPECT_EQ(ReadFileText(folder_ / "gfx@ui@icon.png"), "here");
}

TEST_F(InFolder, AtFileNeverFollowsALinkOutOfTheFolder) {
  TempFolder outside;
  ASSERT_EQ(symlink(outside.path().c_str(), (folder_ / "out").c_str()), 0);
  WriteFileBytes(folder_ / "out@f.txt", "f");
  // The target "out/f.txt" would resolve through the link to f.txt in the other folder.
  EXPECT_FALSE(Program_MoveAtFile(folder_.path(), "out@f.txt"));
  EXPECT_FALSE(PathExists(outside / "f.txt"));
  EXPECT_TRUE(PathExists(folder_ / "out@f.txt"));
}

TEST_F(InFolder, AtFileDoesNotReplaceAnExistingFile) {
  mkdir((folder_ / "a").c_str(), 0777);
  WriteFileBytes(folder_ / "a/b.txt", "old");
  WriteFileBytes(folder_ / "a@b.txt", "new");
  EXPECT_FALSE(Program_MoveAtFile(folder_.path(), "a@b.txt"));
  EXPECT_EQ(ReadFileText(folder_ / "a/b.txt"), "old");
}

TEST_F(InFolder, WorkingDirectoryIsTheGameFolder) {
  struct Case {
    const char* game;
    // The cut comes after the last '/', and '\' counts only when there is no '/':
    // "C:/games\sub\data.win" gives "C:/". A bare name and a file directly under "/" both give an
    // empty string.
    const char* folder;
  } cases[] = {{"/games/data.win", "/games/"}, {"data.win", ""}, {"C:/games\\sub\\data.win", "C:/"},
               {"C:\\games\\data.win", "C:\\games\\"}, {"/data.win", ""}};
  for (const Case& c : cases) {
    WorkingDirectory_Free();
    g_startupSettings.gameFileName = c.game;
    WorkingDirectory_Init();
    EXPECT_EQ(WorkingDirectory_Get(), c.folder) << c.game;
  }
}

TEST_F(InFolder, ProgramDirectoryIsTheGameFileFolder) {
  g_startupSettings.gameFileName = "/srv/games/road/data.win";
  // Forgotten after the name is set, so the answer comes from the new name.
  Program_ForgetDirectory();
  EXPECT_EQ(Program_GetDirectory(), "/srv/games/road/");
}

}  // namespace
