// The audio layer in the test process, on OpenAL Soft's null output: sounds
// read from a container written by mkgame the way the chunk pass reads them,
// then prepared. Everything the consoles print is collected.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_data.h"
#include "audio/audio_main.h"
#include "audio/audio_startup.h"
#include "core/memory_manager.h"
#include "io/async_request.h"
#include "mkgame/game_writer.h"
#include "mkgame/sound_writer.h"
#include "support/error_capture.h"
#include "io/game_data.h"
#include "world/game_options.h"

class AudioLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ALSOFT_DRIVERS", "null", 0);
    g_gameOptions.newAudio = newAudio_;
    Sound_InitSystem();
  }

  void TearDown() override {
    Sound_Quit();
    Sound_ClearList();
    Async_FreeAll();
    g_gameOptions.newAudio = false;
    g_gameData = GameDataState{};
    MemoryManager_Free(container_);
    container_ = nullptr;
  }

  // Reads the sound chunks of a new container (and prepares them with the
  // new-audio flag) as the loading passes do.
  void Load(const std::vector<mkgame::SoundFields>& sounds, const std::vector<mkgame::AudioEntry>& audio,
            const std::vector<std::string>& groups = {}) {
    mkgame::GameWriter game;
    mkgame::WriteHeader(game, mkgame::HeaderFields{});
    mkgame::WriteSounds(game, sounds);
    if (!groups.empty()) mkgame::WriteAudioGroups(game, groups);
    mkgame::WriteAudio(game, audio);
    Read(game.Build());
  }

  // Holds a container and reads its sound chunks.
  void Read(const std::vector<uint8_t>& bytes) {
    MemoryManager_Free(container_);
    container_ = static_cast<uint8_t*>(QZ_ALLOC(bytes.size()));
    std::memcpy(container_, bytes.data(), bytes.size());
    g_gameData.bytes = container_;
    g_gameData.size = static_cast<uint32_t>(bytes.size());
    const bool newAudio = g_gameOptions.newAudio;
    auto visit = [](void* context, uint32_t tag, uint8_t* data, uint32_t length) {
      const bool on = *static_cast<bool*>(context);
      const uint8_t* base = g_gameData.bytes;
      if (tag == ChunkTag("SOND")) {
        EXPECT_TRUE(on ? Audio_Load(data, length, base) : Sound_Init(data, length, base));
      } else if (tag == ChunkTag("AGRP") && on) {
        EXPECT_TRUE(AudioGroup_Load(data, length, base));
      } else if (tag == ChunkTag("AUDO")) {
        EXPECT_TRUE(on ? Audio_WAVs(data, length, base) : Wave_Init(data, length, base));
      }
    };
    bool on = newAudio;
    ASSERT_TRUE(GameData_WalkChunks(container_, g_gameData.size, visit, &on));
    Sound_Prepare();
    Audio_Prepare();
  }

  static mkgame::SoundFields Sound(const std::string& name, int flags, int audioId, int group = 0) {
    mkgame::SoundFields s;
    s.name = name;
    s.flags = flags;
    s.audioId = audioId;
    s.group = group;
    return s;
  }

  bool newAudio_ = true;
  ErrorCapture capture_;
  uint8_t* container_ = nullptr;
};
