// Writes game data containers: a "FORM" of chunks with string references and
// offsets between chunks filled in when the container is built. The tests use
// it to make their games; the mkgame command drives it from a recipe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkgame {

// A position inside a chunk, resolved to a container offset at build time.
struct Label {
  int chunk = -1;
  uint32_t position = 0;
};

class ChunkWriter {
 public:
  explicit ChunkWriter(std::string tag) : tag_(std::move(tag)) {}
  const std::string& tag() const { return tag_; }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v);
  void F32(float v);
  void F64(double v);
  void Bytes(const void* data, size_t n);
  void Zeros(size_t n) { bytes_.resize(bytes_.size() + n, 0); }
  // A reference to a pooled string: the container offset of its first byte.
  void StringRef(const std::string& text);
  // A reference to a label: its container offset (0 for an unset label).
  void Ref(const Label& target);
  // Overwrites a u32 already written at position.
  void PatchU32(uint32_t position, uint32_t v);
  // Makes the u32 already written at position a reference to the label (for
  // offsets of data written after the word that points at it).
  void PatchRef(uint32_t position, const Label& target);
  // A label at the current end of this chunk.
  Label Here() const { return Label{index_, size()}; }

 private:
  friend class GameWriter;
  std::string tag_;
  int index_ = -1;
  std::vector<uint8_t> bytes_;
  std::vector<std::pair<uint32_t, std::string>> stringRefs_;
  std::vector<std::pair<uint32_t, Label>> refs_;
};

class GameWriter {
 public:
  // A new chunk at the end of the container.
  ChunkWriter& Chunk(const std::string& tag);
  // A chunk already added, by its index (Label::chunk).
  ChunkWriter& ChunkAt(int index) { return chunks_.at(static_cast<size_t>(index)); }
  // Builds the container; the string pool becomes a "STRG" chunk at the start
  // unless a STRG chunk was added (its place is then kept and its body filled).
  std::vector<uint8_t> Build();
  // Index of a string in the pool (added when new).
  uint32_t StringIndex(const std::string& text);
  // The bytecode version of the header written last: chunks whose layout
  // depends on it follow it.
  int version = 15;

 private:
  std::vector<ChunkWriter> chunks_;
  std::vector<std::string> pool_;
};

// A header chunk ("GEN8") with the fields the run-time reads.
struct HeaderFields {
  uint8_t flagsByte = 0;
  uint8_t version = 15;
  std::string projectName = "Project";
  std::string configName = "Default";
  uint32_t lastInstanceId = 100000;
  uint32_t lastTileId = 10000000;
  uint32_t gameId = 0;
  uint8_t identifier[16] = {};
  std::string gameName = "Test Game";
  uint32_t windowWidth = 640;
  uint32_t windowHeight = 480;
  uint32_t flags = 0;
  std::string displayName = "Test Game";
  uint64_t featureMask = ~0ull;
  uint32_t steamAppId = 0;
  std::vector<uint32_t> roomOrder;
};
void WriteHeader(GameWriter& game, const HeaderFields& header);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace mkgame
