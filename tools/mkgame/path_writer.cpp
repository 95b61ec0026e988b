/*
 * Writes the "PATH" chunk as a count, a table of references and then the entries themselves.
 */
#include "mkgame/path_writer.h"

namespace mkgame {

void WritePaths(GameWriter& game, const std::vector<PathFields>& paths) {
  ChunkWriter& c = game.Chunk("PATH");
  const int chunk = c.Here().chunk;
  c.U32(static_cast<uint32_t>(paths.size()));
  // Entry offsets are predicted: two slots put the first entry at 4 + 8 = 12, and three points
  // make it 20 + 36 = 56 bytes long.
  uint32_t entryAt = 4 + 4 * static_cast<uint32_t>(paths.size());
  for (const PathFields& p : paths) {
    if (!p.present) {
      c.U32(0);
      continue;
    }
    c.Ref(Label{chunk, entryAt});
    entryAt += 20 + 12 * static_cast<uint32_t>(p.points.size());
  }
  for (const PathFields& p : paths) {
    if (!p.present) continue;
    c.StringRef(p.name);
    c.I32(p.kind);
    c.U32(p.closed ? 1 : 0);
    c.I32(p.precision);
    c.U32(static_cast<uint32_t>(p.points.size()));
    for (const PathPointFields& point : p.points) {
      c.F32(point.x);
      c.F32(point.y);
      c.F32(point.speed);
    }
  }
}

}  // namespace mkgame
