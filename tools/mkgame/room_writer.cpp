/*
 * Appends the rooms chunk front to back, reserving zero words for offsets and patching them once
 * the target's position is known. WriteRooms lays down the room table and calls WriteRoom for each
 * present room; that writes the fixed words first, then the lists they point to through WriteList.
 * Lists can nest, as a tile layer does inside the layer list, because a table is reserved in full
 * before its first item is written.
 */
#include "mkgame/room_writer.h"

#include <functional>

namespace mkgame {

namespace {

// An absent text becomes offset 0, while an empty string still goes through StringRef, so the two
// stay distinct.
void RoomWriterTextRef(ChunkWriter& c, const std::optional<std::string>& text) {
  if (text) {
    c.StringRef(*text);
  } else {
    c.U32(0);
  }
}

// Points the word at slot to a list written here: its count, then one offset
// per item, each item written after the table.
void WriteList(ChunkWriter& c, uint32_t slot, size_t count, const std::function<void(size_t)>& writeItem) {
  c.PatchRef(slot, c.Here());
  c.U32(static_cast<uint32_t>(count));
  // The table's position is kept as an offset in the chunk, since items of varying length follow
  // and each slot is filled only when its item starts.
  const uint32_t table = c.size();
  for (size_t i = 0; i < count; ++i) c.U32(0);
  for (size_t i = 0; i < count; ++i) {
    c.PatchRef(table + static_cast<uint32_t>(i) * 4, c.Here());
    writeItem(i);
  }
}

void WriteTile(ChunkWriter& c, const RoomTileFields& t) {
  c.I32(t.x);
  c.I32(t.y);
  c.I32(t.background);
  c.I32(t.left);
  c.I32(t.top);
  c.I32(t.width);
  c.I32(t.height);
  c.I32(t.depth);
  c.I32(t.id);
  c.F32(t.xscale);
  c.F32(t.yscale);
  c.U32(t.colour);
}

void WriteBackgroundWords(ChunkWriter& c, const RoomBackgroundFields& b) {
  c.U32(b.visible);
  c.U32(b.foreground);
  c.I32(b.index);
  c.I32(b.x);
  c.I32(b.y);
  c.U32(b.htiled);
  c.U32(b.vtiled);
  c.I32(b.hspeed);
  c.I32(b.vspeed);
  c.U32(b.stretch);
}

// The three common words come first, then a body chosen by kind. Instance ids sit inline after
// their count, with no offset table, unlike the lists made by WriteList.
void WriteLayer(ChunkWriter& c, const RoomLayerFields& layer) {
  c.I32(layer.id);
  c.I32(layer.kind);
  c.I32(layer.depth);
  if (layer.kind == 1) {
    WriteBackgroundWords(c, layer.background);
    c.U32(layer.background.colour);
  } else if (layer.kind == 2) {
    c.U32(static_cast<uint32_t>(layer.instanceIds.size()));
    for (int32_t id : layer.instanceIds) c.I32(id);
  } else if (layer.kind == 3) {
    // The slot stays 0 for a layer without tiles, whereas an empty room list still gets an offset,
    // to a count of 0.
    const uint32_t slot = c.size();
    c.U32(0);
    if (!layer.tiles.empty()) {
      WriteList(c, slot, layer.tiles.size(), [&](size_t i) { WriteTile(c, layer.tiles[i]); });
    }
  }
}

void WriteRoom(ChunkWriter& c, const RoomFields& r, int bytecodeVersion) {
  RoomWriterTextRef(c, r.name);
  RoomWriterTextRef(c, r.caption);
  c.I32(r.width);
  c.I32(r.height);
  c.I32(r.speed);
  c.U32(r.persistent);
  c.U32(r.colour);
  c.U32(r.showColour);
  c.I32(r.creationCode);
  // The third flag is inverted: 4 is set when clearDisplay is false. The entry version fills the
  // upper half, so views enabled, clearDisplay true and version 2 give 0x00020001.
  c.U32((r.viewsEnabled ? 1u : 0u) | (r.clearBeforeViews ? 2u : 0u) | (r.clearDisplay ? 0u : 4u) |
        r.entryVersion << 16);
  // Four slots in fixed order: backgrounds at +0, views at +4, instances at +8, tiles at +12. The
  // WriteList calls below rely on these positions.
  const uint32_t lists = c.size();
  c.Zeros(4 * 4);
  const bool layers = r.entryVersion >= 2;
  // Entry version 2 brings the physics words even below bytecode version 6, so the layer word
  // always follows them.
  if (bytecodeVersion >= 6 || layers) {
    c.U32(r.physics);
    c.I32(r.worldTop);
    c.I32(r.worldLeft);
    c.I32(r.worldRight);
    c.I32(r.worldBottom);
    c.F32(r.gravityX);
    c.F32(r.gravityY);
    c.F32(r.pixelsToMetres);
  }
  const uint32_t layerSlot = c.size();
  if (layers) c.U32(0);

  WriteList(c, lists, r.backgrounds.size(), [&](size_t i) { WriteBackgroundWords(c, r.backgrounds[i]); });
  WriteList(c, lists + 4, r.views.size(), [&](size_t i) {
    const RoomViewFields& v = r.views[i];
    c.U32(v.visible);
    for (int32_t w : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport, v.hborder,
                      v.vborder, v.hspeed, v.vspeed, v.object}) {
      c.I32(w);
    }
  });
  WriteList(c, lists + 8, r.instances.size(), [&](size_t i) {
    const RoomInstanceFields& e = r.instances[i];
    c.I32(e.x);
    c.I32(e.y);
    c.I32(e.objectIndex);
    c.I32(e.id);
    c.I32(e.creationCode);
    c.F32(e.xscale);
    c.F32(e.yscale);
    c.U32(e.colour);
    c.F32(e.rotation);
  });
  WriteList(c, lists + 12, r.tiles.size(), [&](size_t i) { WriteTile(c, r.tiles[i]); });
  if (layers) WriteList(c, layerSlot, r.layers.size(), [&](size_t i) { WriteLayer(c, r.layers[i]); });
}

}  // namespace

void WriteRooms(GameWriter& game, const std::vector<RoomFields>& rooms, int bytecodeVersion) {
  ChunkWriter& c = game.Chunk("ROOM");
  c.U32(static_cast<uint32_t>(rooms.size()));
  const uint32_t table = c.size();
  for (size_t i = 0; i < rooms.size(); ++i) c.U32(0);
  for (size_t i = 0; i < rooms.size(); ++i) {
    // The slot keeps its 0, so later rooms keep their index.
    if (!rooms[i].present) continue;
    c.PatchRef(table + static_cast<uint32_t>(i) * 4, c.Here());
    WriteRoom(c, rooms[i], bytecodeVersion);
  }
}

}  // namespace mkgame
