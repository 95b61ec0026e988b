#include "io/load_save.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "core/memory_manager.h"
#include "support/game_folder.h"
#include "support/run_process.h"
#include "world/command_line.h"
#include "world/game_data.h"
#include "world/program_paths.h"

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

}  // namespace
