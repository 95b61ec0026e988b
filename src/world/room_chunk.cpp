// Reading one room entry of the ROOM chunk (little-endian 32-bit words):
//   0 name, 1 caption (string references), 2 width, 3 height, 4 speed,
//   5 persistent, 6 colour, 7 show colour, 8 creation code index (-1 none),
//   9 flags (bit 0 views enabled, bit 1 clear before views, bit 2 do not
//     clear the display; bits 16-31 the entry version),
//   10-13 offsets of the background, view, instance and tile lists,
//   14 physics, 15-18 world bounds (not read), 19-20 gravity (f32),
//   21 pixels to metres (f32)          -- bytecode version 6 and later,
//   22 offset of the layer list          -- entry version 2 and later.
// A list is a u32 count and that many u32 offsets of its items; offsets are
// from the start of the container, 0 for none.
#include "world/room_chunk.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vm/code.h"
#include "vm/code_record.h"
#include "core/memory_manager.h"
#include "io/game_data.h"
#include "world/background_shape.h"
#include "world/room.h"
#include "world/world_hooks.h"

namespace {

// Sizes count from word 0, so 14 words end with the tile list offset (word 13), 22 with pixels to
// metres (word 21) and 23 with the layer list offset (word 22).
constexpr uint32_t kEntryWords = 14;
constexpr uint32_t kEntryWordsWithPhysics = 22;
constexpr uint32_t kEntryWordsWithLayers = 23;
constexpr int kPhysicsBytecodeVersion = 6;
constexpr uint32_t kLayerEntryVersion = 2;
constexpr uint64_t kBackgroundItemSize = 10 * 4;
constexpr uint64_t kViewItemSize = 14 * 4;
constexpr uint64_t kInstanceItemSize = 36;
constexpr uint64_t kTileItemSize = 48;
// The three words common to all layer kinds: id, kind and depth. The two larger sizes below
// include these 12 bytes, so the loader charges only the difference once it knows the kind.
constexpr uint64_t kLayerItemSize = 3 * 4;
constexpr uint64_t kLayerBackgroundItemSize = 14 * 4;
constexpr uint64_t kLayerListItemSize = 4 * 4;

// Messages longer than 255 characters are cut off, as vsnprintf keeps within the buffer and ends
// it with a zero.
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Stretched backgrounds cover the room: scales from the background's size.
void Stretch(RoomBackground& b, int32_t roomWidth, int32_t roomHeight) {
  // Without a background, or with a size of 0, the scale keeps its value, which also avoids a
  // division by zero. A 320 wide background in a 640 wide room gets xscale 2.0.
  const CBackgroundShape* background = BackgroundShape_Get(b.index);
  if (!background) return;
  if (background->GetWidth() > 0) {
    b.xscale = static_cast<float>(static_cast<double>(roomWidth) / background->GetWidth());
  }
  if (background->GetHeight() > 0) {
    b.yscale = static_cast<float>(static_cast<double>(roomHeight) / background->GetHeight());
  }
}

}  // namespace

// The data pointer must lie in the buffer that starts at containerBase, because offsets count from
// there. The budget equals the chunk length, so items that overlap or repeat can't make the loader
// take in more than the chunk could hold. Text has a separate allowance, since strings lie
// elsewhere in the game data and may be shared.
RoomChunkReader::RoomChunkReader(const uint8_t* containerBase, const uint8_t* data, uint32_t length, int version)
    : base(containerBase),
      chunkStart(static_cast<uint32_t>(data - containerBase)),
      chunkLength(length),
      bytecodeVersion(version),
      budget(length),
      textBudget(2ull * g_gameData.size + 4096) {}

// The first test keeps the subtraction from wrapping, and the sum is 64-bit so a large size can't
// wrap either. With a chunk of 200 bytes at 1000, offset 1190 fits 10 bytes but not 11.
bool RoomChunkReader::Fits(uint32_t offset, uint64_t size) const {
  return offset >= chunkStart && static_cast<uint64_t>(offset - chunkStart) + size <= chunkLength;
}

// Does no bounds check of its own: the caller must have passed the range through Fits, ListCount
// or ListItem first.
uint32_t RoomChunkReader::U32(uint32_t offset) const { return GameData_U32(base + offset); }

float RoomChunkReader::F32(uint32_t offset) const {
  const uint32_t bits = U32(offset);
  float v;
  // Copies the bits rather than converting the number, and avoids reading an integer through a
  // float pointer.
  std::memcpy(&v, &bits, 4);
  return v;
}

// Returning false lets a caller store the message and leave in one statement. A later failure
// replaces the message.
bool RoomChunkReader::Fail(const std::string& message) {
  error = message;
  return false;
}

// Charges bytes against the budget, which nothing here refills. A charge that doesn't fit fails
// and leaves the budget as it was.
bool RoomChunkReader::Spend(uint64_t size) {
  if (size > budget) return Fail("the entries refer to more data than the chunk holds");
  budget -= size;
  return true;
}

// Checks the count word before reading it, then the whole offset table. A list of 3 items takes 4
// + 12 = 16 bytes. After success each offset word can be read, which ListItem depends on.
bool RoomChunkReader::ListCount(uint32_t offset, const char* what, uint32_t* count) {
  if (!Fits(offset, 4)) return Fail(Format("its %s at %u lies outside the chunk", what, offset));
  *count = U32(offset);
  // The 4ull makes the product 64-bit; in 32 bits a count of 0x40000000 would multiply to 0 and
  // pass.
  if (!Fits(offset, 4 + 4ull * *count)) {
    return Fail(Format("its %s at %u counts %u items, more than the chunk holds", what, offset, *count));
  }
  return Spend(4 + 4ull * *count);
}

// The index must be below the count that ListCount accepted, since the offset word is read
// unchecked: item 2 is at list + 12. Only the item it points to is checked and charged here.
bool RoomChunkReader::ListItem(uint32_t list, uint32_t i, uint64_t itemSize, const char* what, uint32_t* item) {
  *item = U32(list + 4 + 4 * i);
  if (!Fits(*item, itemSize)) {
    return Fail(Format("item %u of its %s (at %u) runs outside the chunk", i, what, *item));
  }
  return Spend(itemSize);
}

bool RoomChunkReader::Text(uint32_t offset, const char* what, const char** text) {
  *text = nullptr;
  // An offset of 0 means no text: it succeeds and leaves the text null.
  if (offset == 0) return true;
  // The string lookup works on the loaded game data, so an offset is only meaningful when this
  // reader's base is that same buffer. Otherwise the text stays null and the next line reports it.
  if (base == g_gameData.bytes) *text = GameData_GetString(offset);
  if (!*text) return Fail(Format("its %s (at %u) is not a string of the game data", what, offset));
  const uint64_t size = std::strlen(*text) + 1;
  if (size > textBudget) return Fail("its names and captions add up to more than the game data holds");
  textBudget -= size;
  return true;
}

// On failure the room keeps what was read so far, with counts that cover only filled items, so
// Clear or the destructor can release it. hasEntry is then still 0 from the Clear at the start.
bool CRoom::LoadFromChunk(RoomChunkReader& r, uint32_t entry) {
  Clear();
  // The real length depends on the version in word 9, so the shortest form is checked first to
  // make that word readable; the full length is checked after.
  if (!r.Fits(entry, kEntryWords * 4)) return r.Fail(Format("its entry at %u lies outside the chunk", entry));
  const uint32_t flags = r.U32(entry + 9 * 4);
  const uint32_t entryVersion = flags >> 16;
  const bool hasPhysics = r.bytecodeVersion >= kPhysicsBytecodeVersion;
  const bool hasLayers = entryVersion >= kLayerEntryVersion;
  // The layer word comes after the physics words, so an entry with layers has all 23 words even
  // where the bytecode version means the physics words aren't read.
  const uint32_t words = hasLayers ? kEntryWordsWithLayers : hasPhysics ? kEntryWordsWithPhysics : kEntryWords;
  if (!r.Fits(entry, words * 4)) {
    return r.Fail(Format("its entry at %u (%u words) runs past the end of the chunk", entry, words));
  }
  if (!r.Spend(words * 4)) return false;
  auto word = [&](uint32_t i) { return r.U32(entry + i * 4); };

  const char* text = nullptr;
  if (!r.Text(word(0), "name", &text)) return false;
  SetName(text);
  if (!r.Text(word(1), "caption", &text)) return false;
  SetCaption(text);

  width = static_cast<int32_t>(word(2));
  height = static_cast<int32_t>(word(3));
  speed = static_cast<int32_t>(word(4));
  persistent = word(5) != 0;
  colour = word(6);
  showColour = word(7) != 0;
  // The text is set to an empty string whenever the game has code, even if this room has none; the
  // code pointer then stays null.
  if (g_gameData.codePresent || g_nativeCodeMode) {
    creationCodeText = QZ_STRDUP("");
    const int32_t codeIndex = static_cast<int32_t>(word(8));
    // The room code table owns it: copies of the room share it, and it must
    // outlive a stored room that room_assign replaces.
    if (codeIndex != -1) creationCode = Code_Get(Code_Create(codeIndex, 0));
  }
  viewsEnabled = flags & 1;
  clearBeforeViews = (flags >> 1) & 1;
  // This bit is stored inverted: flags with low bits 101 enable views, don't clear before them and
  // don't clear the display.
  clearDisplay = (flags & 4) ? 0 : 1;

  if (hasPhysics) {
    physics = word(14) != 0;
    // Gravity is stored as a float but kept as a whole number, so 9.8 becomes 9 and 0.5 becomes 0.
    // The world below gets the truncated values.
    gravityX = Room_Truncate(r.F32(entry + 19 * 4));
    gravityY = Room_Truncate(r.F32(entry + 20 * 4));
    pixelsToMetres = r.F32(entry + 21 * 4);
    // Needs speed, gravity and the scale, so all of them are read before this point.
    if (physics) {
      physicsWorld = g_worldPhysicsHooks.makeWorld(pixelsToMetres, speed, static_cast<float>(gravityX),
                                                   static_cast<float>(gravityY));
    }
  }

  uint32_t count = 0;
  uint32_t item = 0;
  // An offset of 0 skips the list and leaves the default slots that Clear set; the same goes for
  // the lists below.
  if (const uint32_t list = word(10)) {
    if (!r.ListCount(list, "background list", &count)) return false;
    // The slots are a fixed array, so a larger count has to fail before the loop writes to them.
    if (count > kRoomBackgroundCount) return r.Fail(Format("it has %u backgrounds, more than 8", count));
    for (uint32_t i = 0; i < count; ++i) {
      if (!r.ListItem(list, i, kBackgroundItemSize, "background list", &item)) return false;
      RoomBackground& b = backgrounds[i];
      b.visible = r.U32(item) != 0;
      b.foreground = r.U32(item + 4) != 0;
      b.index = r.I32(item + 8);
      b.x = static_cast<float>(r.I32(item + 12));
      b.y = static_cast<float>(r.I32(item + 16));
      b.htiled = r.U32(item + 20) != 0;
      b.vtiled = r.U32(item + 24) != 0;
      b.hspeed = static_cast<float>(r.I32(item + 28));
      b.vspeed = static_cast<float>(r.I32(item + 32));
      // Uses the index read above and the room size from words 2 and 3, so both must already be
      // set.
      if (r.U32(item + 36) != 0) Stretch(b, width, height);
    }
  }

  if (const uint32_t list = word(11)) {
    if (!r.ListCount(list, "view list", &count)) return false;
    if (count > kRoomViewCount) return r.Fail(Format("it has %u views, more than 8", count));
    for (uint32_t i = 0; i < count; ++i) {
      if (!r.ListItem(list, i, kViewItemSize, "view list", &item)) return false;
      RoomView& v = views[i];
      v.visible = r.U32(item) != 0;
      v.xview = static_cast<float>(r.I32(item + 4));
      v.yview = static_cast<float>(r.I32(item + 8));
      v.wview = static_cast<float>(r.I32(item + 12));
      v.hview = static_cast<float>(r.I32(item + 16));
      v.xport = r.I32(item + 20);
      v.yport = r.I32(item + 24);
      v.wport = r.I32(item + 28);
      v.hport = r.I32(item + 32);
      // The item has no word for the angle: its 14 words run from the visible flag to the object
      // at byte 52.
      v.angle = 0.0f;
      v.hborder = r.I32(item + 36);
      v.vborder = r.I32(item + 40);
      v.hspeed = r.I32(item + 44);
      v.vspeed = r.I32(item + 48);
      v.object = r.I32(item + 52);
    }
  }

  if (const uint32_t list = word(12)) {
    if (!r.ListCount(list, "instance list", &count)) return false;
    if (count > 0) {
      // ListCount has already tied the count to the chunk size, at 4 bytes per item, so this
      // allocation can't grow without limit. The memory isn't initialised; each field is filled
      // below.
      instanceEntries = static_cast<RoomInstanceEntry*>(QZ_ALLOC(sizeof(RoomInstanceEntry) * count));
      for (uint32_t i = 0; i < count; ++i) {
        if (!r.ListItem(list, i, kInstanceItemSize, "instance list", &item)) return false;
        RoomInstanceEntry& e = instanceEntries[i];
        e.x = r.I32(item);
        e.y = r.I32(item + 4);
        e.objectIndex = r.I32(item + 8);
        e.id = r.I32(item + 12);
        // Every entry takes a slot of the room code table, an empty one for -1.
        e.creationCode = Code_Create(r.I32(item + 16), 0);
        e.xscale = r.F32(item + 20);
        e.yscale = r.F32(item + 24);
        e.colour = r.U32(item + 28);
        e.rotation = r.F32(item + 32);
        // Raised only once the entry is complete. If item 5 fails, the count stays 5 and entries 0
        // to 4 are the valid ones.
        instanceEntryCount = static_cast<int32_t>(i + 1);
      }
    }
  }

  // Reads a tile list for the room or for a layer. On failure it may leave an allocated array,
  // with the count at the tiles completed, so the caller has to take it over or free it in either
  // case. An empty list succeeds and leaves the outputs untouched.
  auto readTiles = [&r](uint32_t list, const char* what, RoomTileEntry** out, int32_t* outCount) {
    uint32_t n = 0;
    if (!r.ListCount(list, what, &n)) return false;
    if (n == 0) return true;
    *out = static_cast<RoomTileEntry*>(QZ_ALLOC(sizeof(RoomTileEntry) * n));
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t at = 0;
      if (!r.ListItem(list, i, kTileItemSize, what, &at)) return false;
      RoomTileEntry& t = (*out)[i];
      t.x = r.I32(at);
      t.y = r.I32(at + 4);
      t.background = r.I32(at + 8);
      t.left = r.I32(at + 12);
      t.top = r.I32(at + 16);
      t.width = r.I32(at + 20);
      t.height = r.I32(at + 24);
      t.depth = r.I32(at + 28);
      t.id = r.I32(at + 32);
      t.xscale = r.F32(at + 36);
      t.yscale = r.F32(at + 40);
      t.colour = r.U32(at + 44);
      *outCount = static_cast<int32_t>(i + 1);
    }
    return true;
  };
  if (const uint32_t list = word(13)) {
    if (!readTiles(list, "tile list", &tileEntries, &tileEntryCount)) return false;
  }

  if (hasLayers) {
    if (const uint32_t list = word(22)) {
      if (!r.ListCount(list, "layer list", &count)) return false;
      for (uint32_t i = 0; i < count; ++i) {
        if (!r.ListItem(list, i, kLayerItemSize, "layer list", &item)) return false;
        auto* layer = new RoomLayerRecord;
        // Linked in before it is filled, so that the room already owns it when a later check
        // fails.
        RoomLayerList_Append(&storedLayers, layer);
        layer->id = r.I32(item);
        layer->kind = r.I32(item + 4);
        // A stored depth d becomes (d + 1) * 100: -1 gives 0, 0 gives 100 and 3 gives 400. The sum
        // is done in 64 bits so it can't overflow before the cast. A layer of a kind not handled
        // below is kept with no elements.
        layer->depth = static_cast<int32_t>((static_cast<int64_t>(r.I32(item + 8)) + 1) * 100);
        if (layer->kind == kLayerKindBackground) {
          // ListItem checked only the 12 common bytes; a background layer is 56 bytes long, so the
          // remaining 44 are checked and charged here.
          if (!r.Fits(item, kLayerBackgroundItemSize)) {
            return r.Fail(Format("its background layer at %u runs outside the chunk", item));
          }
          if (!r.Spend(kLayerBackgroundItemSize - kLayerItemSize)) return false;
          auto* b = new RoomBackground;
          auto* element = new RoomLayerElement;
          element->kind = kLayerKindBackground;
          element->background = b;
          RoomLayerRecord_AddElement(layer, element);
          b->visible = r.U32(item + 12) != 0;
          b->foreground = r.U32(item + 16) != 0;
          b->index = r.I32(item + 20);
          b->x = static_cast<float>(r.I32(item + 24));
          b->y = static_cast<float>(r.I32(item + 28));
          b->htiled = r.U32(item + 32) != 0;
          b->vtiled = r.U32(item + 36) != 0;
          b->hspeed = static_cast<float>(r.I32(item + 40));
          b->vspeed = static_cast<float>(r.I32(item + 44));
          if (r.U32(item + 48) != 0) Stretch(*b, width, height);
          const uint32_t layerColour = r.U32(item + 52);
          b->blend = layerColour & 0xFFFFFF;
          // The top byte is the alpha, 0xFF giving 1.0, and the low 24 bits are the blend, as in
          // instance and tile colours.
          b->alpha = static_cast<float>((layerColour >> 24) / 255.0);
        } else if (layer->kind == kLayerKindInstances) {
          // Two steps again: first the 16 bytes that include the id count, then the ids that
          // follow it. Two ids make 16 + 8 = 24 bytes.
          if (!r.Fits(item, kLayerListItemSize)) {
            return r.Fail(Format("its instance layer at %u runs outside the chunk", item));
          }
          const uint32_t ids = r.U32(item + 12);
          if (!r.Fits(item, kLayerListItemSize + 4ull * ids)) {
            return r.Fail(Format("its instance layer at %u counts %u instances, more than the chunk holds", item, ids));
          }
          if (!r.Spend(kLayerListItemSize - kLayerItemSize + 4ull * ids)) return false;
          // The ids sit directly in the layer item, not behind offsets, so no ListItem call is
          // needed. They are only recorded here; CopyFrom later matches them with instance entries
          // through FindInstanceLayer.
          for (uint32_t k = 0; k < ids; ++k) {
            auto* element = new RoomLayerElement;
            element->kind = kLayerKindInstances;
            element->instanceId = r.I32(item + 16 + 4 * k);
            RoomLayerRecord_AddElement(layer, element);
          }
        } else if (layer->kind == kLayerKindTiles) {
          if (!r.Fits(item, kLayerListItemSize)) {
            return r.Fail(Format("its tile layer at %u runs outside the chunk", item));
          }
          if (!r.Spend(kLayerListItemSize - kLayerItemSize)) return false;
          if (const uint32_t tileList = r.U32(item + 12)) {
            RoomTileEntry* layerTiles = nullptr;
            int32_t layerTileCount = 0;
            const bool ok = readTiles(tileList, "layer tile list", &layerTiles, &layerTileCount);
            // The result is looked at only after the tiles have an owner: a partly read list still
            // goes to an element, which frees it with the layer. With no complete tile there is no
            // element, so the block is freed directly.
            if (layerTileCount > 0) {
              auto* element = new RoomLayerElement;
              element->kind = kLayerKindTiles;
              element->tiles = layerTiles;
              element->tileCount = layerTileCount;
              RoomLayerRecord_AddElement(layer, element);
            } else {
              MemoryManager_Free(layerTiles);
            }
            if (!ok) return false;
          }
        }
      }
    }
  }
  // Set last, so only a fully read entry counts; CopyFrom makes no instances from a room without
  // it.
  hasEntry = 1;
  return true;
}
