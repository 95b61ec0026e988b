// A test fixture for code that reads and writes files the way a game does: a
// game in a folder of its own, run from that folder, with its own save area.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "io/load_save.h"
#include "support/run_process.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "io/program_paths.h"

class GameFolderTest : public ::testing::Test {
 protected:
  explicit GameFolderTest(std::string gameName = "My Game") : gameName_(std::move(gameName)) {}
  void SetUp() override {
    ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
    ASSERT_EQ(chdir(game_.path().c_str()), 0);
    setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    g_startupSettings.gameFileName = game_ / "data.win";
    g_gameHeader.gameName = gameName_;
    SavePrePend_Set("");
    Program_ForgetDirectory();
    WorkingDirectory_Free();
    WorkingDirectory_Init();
  }
  void TearDown() override {
    EXPECT_EQ(chdir(oldCwd_), 0);
    g_startupSettings = StartupSettings{};
    g_gameHeader = GameHeader{};
    SavePrePend_Set("");
    Program_ForgetDirectory();
    WorkingDirectory_Free();
  }
  // Where a name of the save area lies on disk.
  std::string Save(const std::string& rest) const {
    return data_.path() + "/" + gameName_ + "/" + rest;
  }

  std::string gameName_;
  char oldCwd_[4096];
  TempFolder game_;
  TempFolder data_;
};
