/*
 * Writes the sound, audio and audio group chunks, plus a standalone audio group file. All four
 * builders put down a count and a zeroed offset table, then append the entries and patch each slot
 * as its entry begins. The first three go through a ChunkWriter, while BuildAudioGroupFile fills
 * its own byte vector and patches sizes as well as offsets.
 */
#include "mkgame/sound_writer.h"

#include <cstring>

namespace mkgame {

namespace {

void SoundWriterTextRef(ChunkWriter& c, const std::optional<std::string>& text) {
  if (text) {
    c.StringRef(*text);
  } else {
    c.U32(0);
  }
}

}  // namespace

void WriteSounds(GameWriter& game, const std::vector<SoundFields>& sounds) {
  ChunkWriter& c = game.Chunk("SOND");
  c.U32(static_cast<uint32_t>(sounds.size()));
  const uint32_t table = c.size();
  for (size_t i = 0; i < sounds.size(); ++i) c.U32(0);
  for (size_t i = 0; i < sounds.size(); ++i) {
    const SoundFields& s = sounds[i];
    // An absent sound keeps offset 0, so the sounds after it keep their index.
    if (!s.present) continue;
    c.PatchRef(table + 4 * static_cast<uint32_t>(i), c.Here());
    SoundWriterTextRef(c, s.name);
    c.I32(s.flags);
    SoundWriterTextRef(c, s.type);
    SoundWriterTextRef(c, s.file);
    c.I32(s.effects);
    c.F32(s.volume);
    c.F32(s.pan);
    c.I32(s.group);
    c.I32(s.audioId);
  }
}

void WriteAudio(GameWriter& game, const std::vector<AudioEntry>& entries) {
  ChunkWriter& c = game.Chunk("AUDO");
  c.U32(static_cast<uint32_t>(entries.size()));
  const uint32_t table = c.size();
  for (size_t i = 0; i < entries.size(); ++i) c.U32(0);
  for (size_t i = 0; i < entries.size(); ++i) {
    // Only an absent entry is skipped; a present but empty one still gets an offset and a length
    // of 0.
    if (!entries[i]) continue;
    c.PatchRef(table + 4 * static_cast<uint32_t>(i), c.Here());
    c.U32(static_cast<uint32_t>(entries[i]->size()));
    c.Bytes(entries[i]->data(), entries[i]->size());
  }
}

void WriteAudioGroups(GameWriter& game, const std::vector<std::string>& names) {
  ChunkWriter& c = game.Chunk("AGRP");
  c.U32(static_cast<uint32_t>(names.size()));
  const uint32_t table = c.size();
  for (size_t i = 0; i < names.size(); ++i) c.U32(0);
  for (size_t i = 0; i < names.size(); ++i) {
    c.PatchRef(table + 4 * static_cast<uint32_t>(i), c.Here());
    c.StringRef(names[i]);
  }
}

std::vector<uint8_t> BuildAudioGroupFile(const std::vector<AudioEntry>& entries) {
  std::vector<uint8_t> out;
  // Both helpers store the low byte first. patch32 takes an index, not a pointer, because the
  // vector may move as it grows.
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
  };
  auto patch32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = (v >> (8 * i)) & 0xFF;
  };
  out.insert(out.end(), {'F', 'O', 'R', 'M'});
  put32(0);
  out.insert(out.end(), {'A', 'U', 'D', 'O'});
  put32(0);
  put32(static_cast<uint32_t>(entries.size()));
  const size_t table = out.size();
  for (size_t i = 0; i < entries.size(); ++i) put32(0);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) continue;
    patch32(table + 4 * i, static_cast<uint32_t>(out.size()));
    put32(static_cast<uint32_t>(entries[i]->size()));
    out.insert(out.end(), entries[i]->begin(), entries[i]->end());
  }
  // Each size leaves out its own tag and size word and what comes before them. One entry of 3
  // bytes starts at 24 and ends the file at 31, giving sizes 23 and 15.
  patch32(4, static_cast<uint32_t>(out.size() - 8));
  patch32(12, static_cast<uint32_t>(out.size() - 16));
  return out;
}

}  // namespace mkgame
