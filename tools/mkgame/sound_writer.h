// Writes the audio chunks: the sounds ("SOND"), the sound files ("AUDO"),
// the audio groups ("AGRP"), and the audio group files "audiogroup%d.dat"
// (a "FORM" holding one "AUDO" chunk whose offsets count from the file's
// first byte).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"

namespace mkgame {

struct SoundFields {
  bool present = true;  // false: an empty index
  std::optional<std::string> name = std::string("snd");
  // 0 plain, 1..100 streamed from its file, 101 plain, 102 Ogg kept
  // compressed, 103 Ogg decoded at load (the legacy layer reads it as the kind).
  int32_t flags = 0;
  std::optional<std::string> type = std::string(".wav");
  std::optional<std::string> file;
  int32_t effects = 0;
  float volume = 1.0f;
  float pan = 0.0f;
  int32_t group = 0;  // the legacy layer's preload flag
  int32_t audioId = -1;
};

// An entry of the sound files; none gives offset 0.
using AudioEntry = std::optional<std::vector<uint8_t>>;

void WriteSounds(GameWriter& game, const std::vector<SoundFields>& sounds);
void WriteAudio(GameWriter& game, const std::vector<AudioEntry>& entries);
void WriteAudioGroups(GameWriter& game, const std::vector<std::string>& names);
std::vector<uint8_t> BuildAudioGroupFile(const std::vector<AudioEntry>& entries);

}  // namespace mkgame
