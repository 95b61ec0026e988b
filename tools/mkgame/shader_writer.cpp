/*
 * Writes the shaders chunk with offsets worked out in advance instead of patched. A first pass
 * sizes each entry with EntryWords to fill the table, a second writes the entries, and a third
 * appends the byte blocks. The three passes must agree on sizes, order and what they skip, or the
 * offsets point to the wrong place.
 */
#include "mkgame/shader_writer.h"

namespace mkgame {

namespace {

// The 11 fixed words are name, kind, eight texts and the attribute count. Two attributes and
// version 1 give 11 + 2 + 1 + 8 = 22 words, or 88 bytes.
uint32_t EntryWords(const ShaderFields& s) {
  uint32_t words = 11 + static_cast<uint32_t>(s.attributes.size());
  if (s.version >= 0) words += 1;
  if (s.version >= 1) words += 8;
  if (s.version >= 2) words += 4;
  return words;
}

}  // namespace

void WriteShaders(GameWriter& game, const std::vector<ShaderFields>& shaders) {
  ChunkWriter& c = game.Chunk("SHDR");
  const int chunk = c.Here().chunk;
  c.U32(static_cast<uint32_t>(shaders.size()));
  // Counted from the chunk's start, past the count and the table: 12 for two shaders.
  uint32_t at = 4 + 4 * static_cast<uint32_t>(shaders.size());
  for (const ShaderFields& s : shaders) {
    if (!s.present) {
      c.U32(0);
      continue;
    }
    c.Ref(Label{chunk, at});
    at += 4 * EntryWords(s);
  }
  // Byte blocks follow the entries.
  uint32_t blobAt = at;
  for (const ShaderFields& s : shaders) {
    if (!s.present) continue;
    c.StringRef(s.name);
    c.U32(s.kind | (s.version >= 0 ? 0x80000000u : 0u));
    for (const auto& text : s.texts) {
      if (text) {
        c.StringRef(*text);
      } else {
        c.U32(0);
      }
    }
    c.U32(static_cast<uint32_t>(s.attributes.size()));
    for (const std::string& a : s.attributes) c.StringRef(a);
    if (s.version < 0) continue;
    c.I32(s.version);
    // Each pair is an offset and a size; version 0 has none.
    const int pairs = s.version >= 2 ? 6 : s.version >= 1 ? 4 : 0;
    for (int b = 0; b < pairs; ++b) {
      if (static_cast<size_t>(b) < s.blobs.size() && !s.blobs[static_cast<size_t>(b)].empty()) {
        c.Ref(Label{chunk, blobAt});
        c.U32(static_cast<uint32_t>(s.blobs[static_cast<size_t>(b)].size()));
        blobAt += static_cast<uint32_t>(s.blobs[static_cast<size_t>(b)].size());
      } else {
        c.U32(0);
        c.U32(0);
      }
    }
  }
  for (const ShaderFields& s : shaders) {
    if (!s.present || s.version < 1) continue;
    const int pairs = s.version >= 2 ? 6 : 4;
    // Same order and limits as the pass above, as blobAt assumed the blocks lie back to back.
    for (int b = 0; b < pairs && static_cast<size_t>(b) < s.blobs.size(); ++b) {
      const std::vector<uint8_t>& blob = s.blobs[static_cast<size_t>(b)];
      if (!blob.empty()) c.Bytes(blob.data(), blob.size());
    }
  }
}

}  // namespace mkgame
