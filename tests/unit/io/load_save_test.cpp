#include "io/load_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "core/memory_manager.h"
#include "platform/files.h"
#include "support/game_folder.h"
#include "support/run_process.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "io/program_paths.h"

namespace {

using LoadSaveTest = GameFolderTest;

TEST_F(LoadSaveTest, RelativeNamesGoToTheSaveAreaForWriting) {
  EXPECT_EQ(LoadSave_GetSavePath("scores.txt"), Save("scores.txt"));
  EXPECT_EQ(LoadSave_GetSavePath("sub\\data.bin"), Save("sub/data.bin"));
  ASSERT_TRUE(LoadSave_WriteSaveFile("sub\\data.bin", "abc", 3));
  EXPECT_EQ(ReadFileText(Save("sub/data.bin")), "abc");
  // A resolved path resolves to itself.
  EXPECT_EQ(LoadSave_GetSavePath(Save("sub/data.bin").c_str()), Save("sub/data.bin"));
}

TEST_F(LoadSaveTest, NamesOutsideThePermittedFoldersAreRefused) {
  EXPECT_EQ(LoadSave_GetSavePath("../../elsewhere.txt"), "");
  EXPECT_FALSE(LoadSave_WriteSaveFile("../../elsewhere.txt", "x", 1));
  EXPECT_EQ(LoadSave_GetBundlePath("../../elsewhere.txt"), "");
  // A folder whose name only begins like the game's is not inside it.
  EXPECT_EQ(LoadSave_GetBundlePath((game_.path() + "x/file").c_str()), "");
}

TEST_F(LoadSaveTest, PickedFilesArePermitted) {
  TempFolder other;
  const std::string picked = other / "picked.txt";
  WriteFileBytes(picked, "p");
  PathList_AddRead(picked);
  EXPECT_EQ(LoadSave_GetBundlePath(picked.c_str()), picked);
  PathList_AddWrite(picked, false);
  EXPECT_EQ(LoadSave_GetSavePath(picked.c_str()), picked);
  // The grant is the name picked, exactly: other letter cases are other files.
  for (const char* other_case : {"Picked.txt", "PICKED.TXT"}) {
    EXPECT_EQ(LoadSave_GetBundlePath((other / other_case).c_str()), "") << other_case;
    EXPECT_EQ(LoadSave_GetSavePath((other / other_case).c_str()), "") << other_case;
  }
}

// A file is read whole; a missing one, a folder, a pipe or an empty path
// gives nothing, and an empty file a block of no bytes. A pipe is there, as a
// file.
TEST_F(LoadSaveTest, ReadingAFileTakesItWhole) {
  const std::string big(70000, 'b');
  WriteFileBytes(game_ / "big.bin", big);
  WriteFileBytes(game_ / "empty.bin", "");
  std::filesystem::create_directories(game_ / "folder");
  ASSERT_EQ(mkfifo((game_ / "pipe").c_str(), 0600), 0);
  const struct {
    std::string path;
    bool exists;
    bool read;
    std::string bytes;
  } cases[] = {
      {game_ / "big.bin", true, true, big},
      {game_ / "empty.bin", true, true, ""},
      {game_ / "missing.bin", false, false, ""},
      {game_ / "folder", false, false, ""},
      // No writer: not waited for, neither to look nor to read.
      {game_ / "pipe", true, false, ""},
      {"", false, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadSave_FileExists(c.path), c.exists) << c.path;
    size_t size = 123;
    void* data = LoadSave_ReadFile(c.path, &size);
    EXPECT_EQ(data != nullptr, c.read) << c.path;
    EXPECT_EQ(size, c.bytes.size()) << c.path;
    if (data) {
      EXPECT_EQ(std::string(static_cast<const char*>(data), size), c.bytes) << c.path;
    }
    MemoryManager_Free(data);
  }
}

TEST_F(LoadSaveTest, BundleReadsComeFromTheProgramFolder) {
  WriteFileBytes(game_ / "level.txt", "level");
  EXPECT_TRUE(LoadSave_BundleFileExists("level.txt"));
  EXPECT_FALSE(LoadSave_SaveFileExists("level.txt"));
  size_t size = 0;
  void* data = LoadSave_ReadBundleFile("level.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "level");
  MemoryManager_Free(data);
  // A folder is not a file.
  EXPECT_FALSE(LoadSave_BundleFileExists("."));
}

TEST_F(LoadSaveTest, SaveAreaFolderIsOneSafeName) {
  struct Case {
    const char* name;
    const char* folder;
  } cases[] = {{"My Game", "My Game"}, {"../up", ".._up"}, {"a/b\\c", "a_b_c"}, {"..", "_.."}, {".", "_."}};
  for (const Case& c : cases) EXPECT_EQ(SavePrePend_FolderName(c.name), c.folder) << c.name;
}

TEST_F(LoadSaveTest, DeleteRemovesOnlyFromTheSaveArea) {
  ASSERT_TRUE(LoadSave_WriteSaveFile("gone.txt", "x", 1));
  EXPECT_TRUE(LoadSave_SaveFileExists("gone.txt"));
  EXPECT_TRUE(LoadSave_DeleteSaveFile("gone.txt"));
  EXPECT_FALSE(LoadSave_SaveFileExists("gone.txt"));
}

TEST_F(LoadSaveTest, LinksCannotLeadAWriteOutOfTheSaveArea) {
  TempFolder outside;
  ASSERT_TRUE(File_CreateDirectoryTree(Save("")));
  ASSERT_EQ(symlink(outside.path().c_str(), Save("out").c_str()), 0);
  ASSERT_EQ(symlink((outside / "made.txt").c_str(), Save("dangling.txt").c_str()), 0);
  ASSERT_EQ(symlink((outside / "shown.txt").c_str(), Save("shown.txt").c_str()), 0);
  WriteFileBytes(outside / "shown.txt", "x");
  for (const char* name : {"out/x.txt", "out\\deeper\\x.txt", "dangling.txt", "shown.txt"}) {
    EXPECT_EQ(LoadSave_GetSavePath(name), "") << name;
    EXPECT_FALSE(LoadSave_WriteSaveFile(name, "y", 1)) << name;
  }
  EXPECT_FALSE(PathExists(outside / "x.txt"));
  EXPECT_FALSE(PathExists(outside / "made.txt"));
  EXPECT_EQ(ReadFileText(outside / "shown.txt"), "x");
  // A link that stays inside is followed.
  ASSERT_TRUE(File_CreateDirectoryTree(Save("real")));
  ASSERT_EQ(symlink(Save("real").c_str(), Save("alias").c_str()), 0);
  EXPECT_TRUE(LoadSave_WriteSaveFile("alias/in.txt", "z", 1));
  EXPECT_EQ(ReadFileText(Save("real/in.txt")), "z");
}

// The game's folder is read as the save area is written: a link shipped in it
// is followed only while it leads to another place in the folder.
TEST_F(LoadSaveTest, LinksCannotLeadAReadOutOfTheGameFolder) {
  TempFolder outside;
  WriteFileBytes(outside / "secret.txt", "secret");
  ASSERT_EQ(symlink(outside.path().c_str(), (game_ / "out").c_str()), 0);
  ASSERT_EQ(symlink((outside / "secret.txt").c_str(), (game_ / "shown.txt").c_str()), 0);
  for (const std::string& name : {std::string("out/secret.txt"), std::string("out\\secret.txt"),
                                  std::string("shown.txt"), game_ / "out/secret.txt"}) {
    EXPECT_EQ(LoadSave_GetBundlePath(name.c_str()), "") << name;
    EXPECT_FALSE(LoadSave_BundleFileExists(name.c_str())) << name;
    EXPECT_EQ(LoadSave_ReadBundleFile(name.c_str(), nullptr), nullptr) << name;
  }
  ASSERT_TRUE(File_CreateDirectoryTree(game_ / "real"));
  WriteFileBytes(game_ / "real/level.txt", "level");
  ASSERT_EQ(symlink((game_ / "real").c_str(), (game_ / "alias").c_str()), 0);
  EXPECT_EQ(LoadSave_GetBundlePath("alias/level.txt"), game_ / "alias/level.txt");
  size_t size = 0;
  void* data = LoadSave_ReadBundleFile("alias/level.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "level");
  MemoryManager_Free(data);
  // A file the player picked is read where it is.
  PathList_AddRead(outside / "secret.txt");
  EXPECT_EQ(LoadSave_GetBundlePath((outside / "secret.txt").c_str()), outside / "secret.txt");
}

// A save area reached through a link (the user's data folder kept elsewhere)
// is made and written, and a link in it still cannot lead out.
TEST_F(LoadSaveTest, ASaveAreaBehindALinkIsWrittenBeforeAndAfterItIsMade) {
  TempFolder other;
  const std::string linked = other / "data";
  ASSERT_EQ(symlink(data_.path().c_str(), linked.c_str()), 0);
  setenv("XDG_DATA_HOME", linked.c_str(), 1);
  SavePrePend_Set("");
  const std::string area = linked + "/" + gameName_ + "/";
  ASSERT_FALSE(PathExists(Save("")));
  EXPECT_EQ(LoadSave_GetSavePath("first.txt"), area + "first.txt");
  ASSERT_TRUE(LoadSave_WriteSaveFile("first.txt", "1", 1));
  EXPECT_EQ(ReadFileText(Save("first.txt")), "1");
  EXPECT_EQ(LoadSave_GetSavePath("sub/second.txt"), area + "sub/second.txt");
  ASSERT_TRUE(LoadSave_WriteSaveFile("sub/second.txt", "2", 1));
  EXPECT_EQ(ReadFileText(Save("sub/second.txt")), "2");
  ASSERT_EQ(symlink(other.path().c_str(), Save("out").c_str()), 0);
  EXPECT_EQ(LoadSave_GetSavePath("out/x.txt"), "");
  EXPECT_FALSE(LoadSave_WriteSaveFile("out/x.txt", "y", 1));
  EXPECT_FALSE(PathExists(other / "x.txt"));
}

TEST_F(LoadSaveTest, TheTemporaryFolderIsWritable) {
  File_SetupTempDirectory();
  const std::string temp = File_GetTempDirectory();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(LoadSave_GetSavePath((temp + "t.txt").c_str()), temp + "t.txt");
  EXPECT_TRUE(LoadSave_WriteSaveFile((temp + "sub/t.txt").c_str(), "t", 1));
  EXPECT_EQ(ReadFileText(temp + "sub/t.txt"), "t");
  // Only the folder itself: a neighbour whose name begins the same is not in it.
  const std::string neighbour = temp.substr(0, temp.size() - 1) + "x/t.txt";
  EXPECT_EQ(LoadSave_GetSavePath(neighbour.c_str()), "");
  File_DeleteTempDirectory();
  EXPECT_FALSE(PathExists(temp));
  EXPECT_TRUE(PathExists(game_.path()));
}

TEST_F(LoadSaveTest, FoldersTheRunStandsOnAndThoseHoldingThemAreProtected) {
  File_SetupTempDirectory();
  const std::string temp = File_GetTempDirectory();
  ASSERT_TRUE(File_CreateDirectoryTree(Save("sub")));
  ASSERT_EQ(symlink(Save("").c_str(), (game_ / "to-save").c_str()), 0);
  struct Case {
    std::string path;
    bool protectedPath;
  } cases[] = {{"", true},
               {"/", true},
               {Save(""), true},
               {Save("sub/.."), true},
               {data_.path(), true},            // holds the save area
               {game_.path(), true},            // the program and current folder
               {game_ / "to-save", true},       // a link to the save area
               {temp, true},
               {temp.substr(0, temp.size() - 1), true},
               {Save("sub"), false},
               {Save("sub/file.txt"), false},
               {temp + "inner", false},
               {game_ / "level.txt", false}};
  for (const Case& c : cases) EXPECT_EQ(LoadSave_IsProtectedPath(c.path), c.protectedPath) << c.path;
  // Writes and deletes never land on them.
  EXPECT_FALSE(LoadSave_WriteSaveFile("", "x", 1));
  EXPECT_FALSE(LoadSave_WriteSaveFile("sub/..", "x", 1));
  EXPECT_FALSE(LoadSave_DeleteSaveFile("sub"));
  EXPECT_TRUE(Platform_DirectoryExists(Save("sub")));
  File_DeleteTempDirectory();
}

// The temporary folder is made when its name is first asked for, in TMPDIR;
// until then the folder that will hold it is protected as when it is made.
TEST_F(LoadSaveTest, TheTemporaryFolderIsMadeWhenFirstAskedFor) {
  TempFolder base;
  const char* was = std::getenv("TMPDIR");
  const std::string saved = was ? was : "";
  setenv("TMPDIR", base.path().c_str(), 1);
  const auto entries = [&base] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(base.path())) ++n;
    return n;
  };
  File_DeleteTempDirectory();
  EXPECT_EQ(File_GetTempDirectory(), "");
  File_SetupTempDirectory();
  EXPECT_EQ(entries(), 0u);
  EXPECT_EQ(File_MadeTempDirectory(), "");
  EXPECT_TRUE(LoadSave_IsProtectedPath(base.path()));
  const std::string temp = File_GetTempDirectory();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.rfind(base.path() + "/qzrt-", 0), 0u) << temp;
  EXPECT_EQ(temp.back(), '/');
  EXPECT_TRUE(Platform_DirectoryExists(temp));
  EXPECT_EQ(entries(), 1u);
  // Asked again, the same folder; a second set-up makes no other.
  File_SetupTempDirectory();
  EXPECT_EQ(File_GetTempDirectory(), temp);
  EXPECT_EQ(File_MadeTempDirectory(), temp);
  EXPECT_TRUE(LoadSave_IsProtectedPath(base.path()));
  EXPECT_TRUE(LoadSave_IsProtectedPath(temp));
  File_DeleteTempDirectory();
  EXPECT_FALSE(Platform_DirectoryExists(temp));
  EXPECT_EQ(File_GetTempDirectory(), "");
  EXPECT_FALSE(LoadSave_IsProtectedPath(base.path()));
  // A run that never asks leaves nothing to delete.
  File_SetupTempDirectory();
  File_DeleteTempDirectory();
  EXPECT_EQ(entries(), 0u);
  EXPECT_EQ(File_GetTempDirectory(), "");
  if (was) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST_F(LoadSaveTest, NoSaveAreaRefusesWrites) {
  g_gameHeader.gameName.clear();
  SavePrePend_Set("");
  EXPECT_EQ(LoadSave_GetSavePath("x.txt"), "");
  EXPECT_FALSE(LoadSave_WriteSaveFile("x.txt", "x", 1));
  EXPECT_FALSE(PathExists(game_ / "x.txt"));
}

TEST_F(LoadSaveTest, ProgramFolderComparesCaseSensitively) {
  std::string upper = game_.path();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(upper, game_.path());
  EXPECT_EQ(LoadSave_GetBundlePath((upper + "/level.txt").c_str()), "");
}

}  // namespace
