// The run-time tiles of a room: a growable array of RoomTile records that the
// tile functions find, change, add and delete, and that drawing sorts by depth.
#include <cstring>

#include "core/memory_manager.h"
#include "world/room.h"

namespace {

// Edges are half-open: a tile at x 10 with width 32 and xscale 2 covers 10 up to but not including
// 74, so two tiles side by side do not both claim the shared edge.
bool Under(const RoomTile& t, float x, float y) {
  const double right = static_cast<double>(t.x) + static_cast<double>(static_cast<float>(t.width)) * t.xscale;
  const double bottom = static_cast<double>(t.y) + static_cast<double>(static_cast<float>(t.height)) * t.yscale;
  return t.x <= x && x < right && t.y <= y && y < bottom;
}

}  // namespace

RoomTile RoomTile_FromEntry(const RoomTileEntry& e) {
  RoomTile t;
  t.x = static_cast<float>(e.x);
  t.y = static_cast<float>(e.y);
  t.background = e.background;
  t.left = e.left;
  t.top = e.top;
  t.width = e.width;
  t.height = e.height;
  t.depth = static_cast<float>(e.depth);
  t.id = e.id;
  t.xscale = e.xscale;
  t.yscale = e.yscale;
  // The packed colour splits in two: 0x40FFFFFF gives blend 0xFFFFFF and alpha 64 / 255, about
  // 0.25.
  t.blend = e.colour & 0xFFFFFF;
  t.alpha = static_cast<float>((e.colour >> 24) / 255.0);
  t.visible = 1;
  return t;
}

void CRoom::BuildTilesFromEntries() {
  MemoryManager_Free(tiles);
  tiles = nullptr;
  tileCount = 0;
  tileCapacity = 0;
  if (tileEntryCount <= 0) return;
  tiles = static_cast<RoomTile*>(QZ_ALLOC(sizeof(RoomTile) * tileEntryCount));
  for (int32_t i = 0; i < tileEntryCount; ++i) tiles[i] = RoomTile_FromEntry(tileEntries[i]);
  tileCount = tileEntryCount;
  tileCapacity = tileEntryCount;
}

int32_t CRoom::AddTile(const RoomTile& tile) {
  if (tileCount >= tileCapacity) {
    // The spare room takes this tile and the next nine without another resize.
    tileCapacity = tileCount + 10;
    MemoryManager_Resize(tiles, sizeof(RoomTile) * tileCapacity, __FILE__, __LINE__);
  }
  const int32_t index = tileCount++;
  tiles[index] = tile;
  // The new id replaces whatever id the passed record had, so a copy of a tile gets an identity of
  // its own.
  tiles[index].id = Tile_NewId();
  lastTileHit = index;
  return index;
}

void CRoom::DeleteTile(int32_t index) {
  if (index < 0 || index >= tileCount) return;
  // Later tiles close the gap in order, so their indices drop by one; lastTileHit may go stale,
  // which FindTile allows for.
  std::memmove(tiles + index, tiles + index + 1, sizeof(RoomTile) * (tileCount - index - 1));
  if (--tileCount == 0) {
    MemoryManager_Free(tiles);
    tiles = nullptr;
    tileCapacity = 0;
  }
}

int32_t CRoom::FindTile(int32_t tileId) {
  // The remembered index is only a hint: its range and id are checked, since deleting and sorting
  // move tiles without updating it.
  if (lastTileHit >= 0 && lastTileHit < tileCount && tiles[lastTileHit].id == tileId) return lastTileHit;
  for (int32_t i = 0; i < tileCount; ++i) {
    if (tiles[i].id == tileId) {
      lastTileHit = i;
      return i;
    }
  }
  return -1;
}

int32_t CRoom::FindTileAt(float depth, float x, float y) const {
  int32_t best = -1;
  float bestDistance = 0.0f;
  for (int32_t i = 0; i < tileCount; ++i) {
    const RoomTile& t = tiles[i];
    if (t.depth != depth || !Under(t, x, y)) continue;
    const float dx = x - (t.x + static_cast<float>(t.width) * t.xscale / 2.0f);
    const float dy = y - (t.y + static_cast<float>(t.height) * t.yscale / 2.0f);
    const float distance = dx * dx + dy * dy;
    // The nearest centre wins, by squared distance because only the comparison matters; the strict
    // test keeps the lower index on a tie.
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

void CRoom::HideTileLayer(float depth) {
  for (int32_t i = 0; i < tileCount; ++i) {
    if (tiles[i].depth == depth) tiles[i].visible = 0;
  }
}

void CRoom::ShowTileLayer(float depth) {
  for (int32_t i = 0; i < tileCount; ++i) {
    if (tiles[i].depth == depth) tiles[i].visible = 1;
  }
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
  for (int32_t i = 0; i < tileCount; ++i) {
    if (tiles[i].depth != depth) continue;
    tiles[i].x += dx;
    tiles[i].y += dy;
  }
}

void CRoom::SetTileLayerDepth(float depth, float newDepth) {
  for (int32_t i = 0; i < tileCount; ++i) {
    // Tiles moved to a depth that others already have can no longer be told from them by depth.
    // The array order stays as it is until SortTiles runs.
    if (tiles[i].depth == depth) tiles[i].depth = newDepth;
  }
}

namespace {

// Keeps, in order, the tiles that do not match; frees the array when none is
// left.
template <typename Match>
void DropTiles(RoomTile*& tiles, int32_t& count, int32_t& capacity, Match match) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    // kept never passes i, so packing in place overwrites only tiles that were already looked at.
    if (!match(tiles[i])) tiles[kept++] = tiles[i];
  }
  count = kept;
  if (count == 0) {
    MemoryManager_Free(tiles);
    tiles = nullptr;
    capacity = 0;
  }
}

}  // namespace

void CRoom::DeleteTileLayer(float depth) {
  if (tileCount == 0) return;
  DropTiles(tiles, tileCount, tileCapacity, [depth](const RoomTile& t) { return t.depth == depth; });
}

void CRoom::DeleteTileLayerAt(float depth, float x, float y) {
  if (tileCount == 0) return;
  DropTiles(tiles, tileCount, tileCapacity,
            [depth, x, y](const RoomTile& t) { return t.depth == depth && Under(t, x, y); });
}

void CRoom::SortTiles() {
  bool sorted = true;
  for (int32_t i = 0; i + 1 < tileCount; ++i) {
    // The order runs from the largest depth to the smallest; an array already in order is left
    // untouched.
    if (!(tiles[i].depth >= tiles[i + 1].depth)) {
      sorted = false;
      break;
    }
  }
  if (sorted) return;
  // Stable: a tile moves in front of the tiles of smaller depth only.
  for (int32_t i = 1; i < tileCount; ++i) {
    // Depths 5, 10, 5 become 10, 5, 5: the 10 passes the first 5, and the last 5 stops behind its
    // equal.
    const RoomTile t = tiles[i];
    int32_t j = i;
    while (j > 0 && tiles[j - 1].depth < t.depth) {
      tiles[j] = tiles[j - 1];
      --j;
    }
    tiles[j] = t;
  }
}
