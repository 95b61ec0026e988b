/*
 * Gathers chunk bytes along with lists of the words that must end up holding container offsets.
 * StringRef, Ref and PatchRef only note a position and its target; Build then pools the texts,
 * fixes where each chunk starts, fills the string table and patches the noted words. Offsets are
 * unknown until then, so chunks can point at each other in any order.
 */
#include "mkgame/game_writer.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace mkgame {

// Low byte first, as in all the integer writers here: 0x1234 goes out as 34 12.
void ChunkWriter::U16(uint16_t v) {
  U8(v & 0xFF);
  U8(v >> 8);
}

void ChunkWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8((v >> (8 * i)) & 0xFF);
}

void ChunkWriter::U64(uint64_t v) {
  for (int i = 0; i < 8; ++i) U8((v >> (8 * i)) & 0xFF);
}

void ChunkWriter::F32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  U32(u);
}

void ChunkWriter::F64(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  U64(u);
}

void ChunkWriter::Bytes(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + n);
}

void ChunkWriter::StringRef(const std::string& text) {
  // The position is noted before the zero word is appended, so it names the word that Build
  // overwrites.
  stringRefs_.emplace_back(size(), text);
  U32(0);
}

void ChunkWriter::Ref(const Label& target) {
  refs_.emplace_back(size(), target);
  U32(0);
}

void ChunkWriter::PatchU32(uint32_t position, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.at(position + i) = (v >> (8 * i)) & 0xFF;
}

void ChunkWriter::PatchRef(uint32_t position, const Label& target) {
  // Checked here so that a bad position fails at the call that made it, not later in Build.
  if (position + 4 > size()) throw std::out_of_range("PatchRef past the end of the chunk");
  refs_.emplace_back(position, target);
}

// The result points into a vector, so adding another chunk can invalidate it; keep the index and
// use ChunkAt across such calls. A repeated tag makes a second chunk.
ChunkWriter& GameWriter::Chunk(const std::string& tag) {
  if (tag.size() != 4) throw std::invalid_argument("chunk tags have four letters: " + tag);
  chunks_.emplace_back(tag);
  chunks_.back().index_ = static_cast<int>(chunks_.size()) - 1;
  return chunks_.back();
}

uint32_t GameWriter::StringIndex(const std::string& text) {
  for (size_t i = 0; i < pool_.size(); ++i) {
    if (pool_[i] == text) return static_cast<uint32_t>(i);
  }
  pool_.push_back(text);
  return static_cast<uint32_t>(pool_.size() - 1);
}

std::vector<uint8_t> GameWriter::Build() {
  // Every referenced string joins the pool.
  for (ChunkWriter& c : chunks_) {
    // Must come before the table is measured: the lookups made while patching then find every text
    // and cannot grow the pool.
    for (auto& ref : c.stringRefs_) StringIndex(ref.second);
  }
  int strg = -1;
  for (ChunkWriter& c : chunks_) {
    if (c.tag() == "STRG") strg = c.index_;
  }
  if (strg < 0) {
    // The string table goes first, so it is known before any chunk that refers to it.
    strg = Chunk("STRG").index_;
    // Moving the new last chunk to the front shifts the others up by one, so their indices and the
    // chunk numbers in recorded references are raised to match. Unset labels stay at -1 and still
    // resolve to 0.
    std::rotate(chunks_.begin(), chunks_.end() - 1, chunks_.end());
    for (size_t i = 0; i < chunks_.size(); ++i) chunks_[i].index_ = static_cast<int>(i);
    strg = 0;
    for (ChunkWriter& c : chunks_) {
      for (auto& ref : c.refs_) {
        if (ref.second.chunk >= 0) ++ref.second.chunk;
      }
    }
  }

  // Lay out every chunk but the string table, whose size is known up front.
  uint32_t strgSize = 4 + 4 * static_cast<uint32_t>(pool_.size());
  // Each text takes a length word, its bytes and a closing zero. A pool holding just "ab" needs 4
  // + 4 + 4 + 2 + 1 = 15 bytes.
  for (const std::string& s : pool_) strgSize += 4 + static_cast<uint32_t>(s.size()) + 1;
  std::vector<uint32_t> starts(chunks_.size());
  uint32_t offset = 8;
  for (ChunkWriter& c : chunks_) {
    // Starts point at chunk bodies, past the tag and size words; the first one is at 16.
    starts[c.index_] = offset + 8;
    offset += 8 + (c.index_ == strg ? strgSize : c.size());
  }

  // The string table: count, then offsets of each string's byte count.
  ChunkWriter& table = chunks_[strg];
  table.bytes_.clear();
  table.U32(static_cast<uint32_t>(pool_.size()));
  std::vector<uint32_t> textOffsets(pool_.size());
  uint32_t pos = starts[strg] + 4 + 4 * static_cast<uint32_t>(pool_.size());
  for (size_t i = 0; i < pool_.size(); ++i) {
    table.U32(pos);
    // Table entries point at the length word, while string references point 4 bytes further, at
    // the text.
    textOffsets[i] = pos + 4;
    pos += 4 + static_cast<uint32_t>(pool_[i].size()) + 1;
  }
  for (const std::string& s : pool_) {
    table.U32(static_cast<uint32_t>(s.size()));
    table.Bytes(s.data(), s.size());
    table.U8(0);
  }

  for (ChunkWriter& c : chunks_) {
    for (auto& ref : c.stringRefs_) c.PatchU32(ref.first, textOffsets[StringIndex(ref.second)]);
    for (auto& ref : c.refs_) {
      const Label& l = ref.second;
      c.PatchU32(ref.first, l.chunk < 0 ? 0 : starts[l.chunk] + l.position);
    }
  }

  std::vector<uint8_t> out;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
  };
  out.insert(out.end(), {'F', 'O', 'R', 'M'});
  put32(0);
  for (ChunkWriter& c : chunks_) {
    out.insert(out.end(), c.tag().begin(), c.tag().end());
    put32(c.size());
    out.insert(out.end(), c.bytes_.begin(), c.bytes_.end());
  }
  // The size leaves out the FORM tag and the size word itself.
  const uint32_t rest = static_cast<uint32_t>(out.size() - 8);
  std::memcpy(out.data() + 4, &rest, 4);
  return out;
}

void WriteHeader(GameWriter& game, const HeaderFields& h) {
  // Chunks that take their layout from this version must be written after the header.
  game.version = h.version;
  ChunkWriter& c = game.Chunk("GEN8");
  c.U8(h.flagsByte);
  c.U8(h.version);
  c.U16(0);
  c.StringRef(h.projectName);
  c.StringRef(h.configName);
  c.U32(h.lastInstanceId);
  c.U32(h.lastTileId);
  c.U32(h.gameId);
  c.Bytes(h.identifier, 16);
  c.StringRef(h.gameName);
  c.Zeros(12);
  c.U32(0);
  if (h.version >= 8) {
    c.U32(h.windowWidth);
    c.U32(h.windowHeight);
    c.U32(h.flags);
    c.Zeros(28);
  }
  if (h.version >= 10) c.StringRef(h.displayName);
  if (h.version >= 11) c.Zeros(8);
  if (h.version >= 12) c.U64(h.featureMask);
  if (h.version >= 13) c.U32(h.steamAppId);
  if (h.version >= 14) c.U32(0);
  // Before version 8 the room order starts inside the fixed fields.
  if (h.version < 8) {
    c.PatchU32(36, static_cast<uint32_t>(h.roomOrder.size()));
    return;
  }
  c.U32(static_cast<uint32_t>(h.roomOrder.size()));
  for (uint32_t r : h.roomOrder) c.U32(r);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close runs even after a short write, and its result counts because buffered bytes may fail
  // only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace mkgame
