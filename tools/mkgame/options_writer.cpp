/*
 * Writes an OptionsFields as the "OPTN" chunk, either as a block of 36 words with one word per
 * flag or as a newer record with the flags packed together; both end with the number of constants,
 * whose name and value references then follow in the same form.
 */
#include "mkgame/options_writer.h"

namespace mkgame {

namespace {

// The word of the older layout that holds each flag bit (-1: none).
constexpr int kOldFlagWord[26] = {0,  1,  2,  3,  4,  6,  7,  9,  13, 15, 16, 17, 18,
                                  19, 20, 22, 23, 27, 29, -1, 31, 32, 33, 34, -1, -1};

void TextRef(ChunkWriter& c, const std::optional<std::string>& text) {
  if (text) {
    c.StringRef(*text);
  } else {
    c.U32(0);
  }
}

}  // namespace

void WriteOptions(GameWriter& game, const OptionsFields& o) {
  ChunkWriter& c = game.Chunk("OPTN");
  if (o.oldLayout) {
    int32_t words[36] = {};
    for (int bit = 0; bit < 26; ++bit) {
      // Bits mapped to -1 are dropped. Bit 5 goes to word 6, for instance, because word 5 holds
      // the scale.
      if (kOldFlagWord[bit] >= 0 && (o.flags >> bit & 1)) words[kOldFlagWord[bit]] = o.oldLayoutTrueWord;
    }
    words[5] = o.scale;
    words[8] = static_cast<int32_t>(o.windowColour);
    words[10] = o.colourDepth;
    words[11] = o.resolution;
    words[12] = o.frequency;
    words[35] = static_cast<int32_t>(o.constants.size());
    for (int32_t w : words) c.I32(w);
  } else {
    c.U32(0x80000000u);
    c.I32(o.layoutVersion);
    c.U64(o.flags);
    c.I32(o.scale);
    c.U32(o.windowColour);
    c.I32(o.colourDepth);
    c.I32(o.resolution);
    c.I32(o.frequency);
    c.Zeros(4 + 4 + 8 + 4 + 4);
    c.U32(static_cast<uint32_t>(o.constants.size()));
  }
  for (const OptionsConstant& k : o.constants) {
    TextRef(c, k.name);
    TextRef(c, k.value);
  }
}

}  // namespace mkgame
