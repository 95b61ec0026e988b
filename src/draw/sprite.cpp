/*
 * Fills, queries and frees the sprite records of g_spriteTable, whose records and names are
 * parallel arrays indexed by sprite id. Sprite_Load walks the offsets of the SPRT chunk and has a
 * new CSprite parse each entry; LoadFromChunk reads bitmap frames and masks itself and hands
 * skeleton and vector entries to their own loaders. Frame entries read there point straight into
 * the container, so its memory must outlive the records. Clear is the shared reset: construction,
 * destruction and failed loads go through it. A record's name borrows the table's string, so the
 * two have to be replaced together.
 */
#include "draw/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"
#include "core/console.h"
#include "draw/skeleton_sprite.h"
#include "draw/vector_sprite.h"
#include "gfx/bitmap.h"
#include "gfx/texture_table.h"
#include "io/game_data.h"

namespace {

// Words 0 to 14 are fixed; word 14 is the frame count, so the frame offsets start at word 15.
constexpr uint32_t kEntryWords = 15;
// The extended form adds words 15 to 17, so vector data begins 72 bytes into the entry.
constexpr uint32_t kExtendedWords = 18;

// Does no range check of its own: callers first compare the index with the words left in the
// container.
uint32_t Word(const uint8_t* p, uint32_t index) { return GameData_U32(p + index * 4); }

// The page entry at offset, when it lies whole inside the container; null
// otherwise.
TexturePageEntry* EntryAt(const uint8_t* base, uint32_t size, uint32_t offset) {
  // An offset of 0 stands for "no entry". Testing offset > size first keeps the unsigned size -
  // offset from wrapping.
  if (offset == 0 || offset > size || size - offset < sizeof(TexturePageEntry)) return nullptr;
  // The result aliases the container and is not a copy, so it must not be freed as a sprite's own
  // entry.
  return reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(base) + offset);
}

// The largest distance from the origin to a corner, rounded up.
int32_t BoundingRadius(int32_t width, int32_t height, int32_t originX, int32_t originY) {
  // The subtraction is done in 64 bits so that an extreme size or origin cannot overflow. For 64 x
  // 32 with the origin at (0, 0) the farthest corner gives 4096 + 1024 = 5120, whose root 71.55
  // rounds up to 72.
  const int64_t xs[2] = {originX, static_cast<int64_t>(width) - originX};
  const int64_t ys[2] = {originY, static_cast<int64_t>(height) - originY};
  int32_t radius = 0;
  for (const int64_t dx : xs) {
    for (const int64_t dy : ys) {
      // 32-bit squares, wrapping the way the stored records were computed.
      const auto square = [](int64_t v) {
        // Distances above 46340 no longer fit: 50000 squared wraps to -1794967296.
        const uint32_t u = static_cast<uint32_t>(v);
        return static_cast<float>(static_cast<int32_t>(u * u));
      };
      const float sum = square(dx) + square(dy);
      const float r = std::ceil(std::sqrt(sum));
      // A negative sum makes the root NaN, which fails this comparison and so takes the cap, as do
      // values too large for the cast.
      const int32_t ri = r < 2147483520.0f ? static_cast<int32_t>(r) : 0x7FFFFF80;
      if (ri > radius) radius = ri;
    }
  }
  return radius;
}

// Resizes both arrays together so that one id fits either. The count and the contents of new slots
// are left to the caller.
void SpriteGrow(int32_t count) {
  SpriteTable& t = g_spriteTable;
  MemoryManager_Resize(t.records, sizeof(CSpriteShape*) * static_cast<size_t>(count), __FILE__, __LINE__);
  MemoryManager_Resize(t.names, sizeof(char*) * static_cast<size_t>(count), __FILE__, __LINE__);
}

// Every record of the table is one of ours.
CSprite* SpriteRecord(int32_t id) { return static_cast<CSprite*>(g_spriteTable.records[id]); }

}  // namespace

// The member initialisers have already run, so Clear finds null pointers and zero counts here.
CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

// The pointer array always belongs to the sprite, but the entries in it only when ownsEntries is
// set; otherwise they lie in the game data and only the array is freed.
void CSprite::FreeOwnEntries() {
  if (ownsEntries && entries) {
    for (int32_t i = 0; i < ownedEntryCount; ++i) {
      // Unregistering comes first, while the pointer still names live memory.
      Texture_UnregisterEntry(entries[i]);
      MemoryManager_Free(entries[i]);
    }
  }
  ownsEntries = 0;
  ownedEntryCount = 0;
  MemoryManager_Free(entries);
  entries = nullptr;
}

void CSprite::FreeTextures() {
  for (int32_t i = 0; i < textureCount; ++i) {
    if (textures[i] >= 0) Texture_Free(textures[i]);
    // The -1 makes a repeated call harmless, which Sprite_Shutdown relies on: the destructor runs
    // this again.
    textures[i] = -1;
  }
}

void CSprite::FreeBitmaps() {
  for (int32_t i = 0; i < bitmapCount; ++i) delete bitmaps[i];
  MemoryManager_Free(bitmaps);
  bitmaps = nullptr;
  bitmapCount = 0;
}

void CSprite::Clear() {
  FreeOwnEntries();
  FreeBitmaps();
  // Has to run before the array holding the texture ids is freed.
  FreeTextures();
  MemoryManager_Free(textures);
  textures = nullptr;
  textureCount = 0;
  frameCount = 0;
  bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
  width = height = 1;
  transparent = 1;
  smooth = 0;
  preload = 1;
  bboxMode = 0;
  precise = 1;
  originX = originY = 0;
  boundingRadius = 0;
  FreeMasks();
  // Dropped without freeing, because the table owns the string. Whoever clears a record that stays
  // in the table must set name and index again.
  name = nullptr;
  index = 0;
  kind = kSpriteKindBitmap;
  delete skeleton;
  skeleton = nullptr;
  // Shares ownership with the skeleton's own data pointer, so the setup data lives on while anyone
  // else holds a reference.
  skeletonSetup.reset();
  FreeVector();
}

// Word 0, the name's offset, is left to Sprite_Load; parsing here starts at word 1.
bool CSprite::LoadFromChunk(const uint8_t* base, uint32_t containerSize, uint32_t offset) {
  Clear();
  if (offset > containerSize || (containerSize - offset) / 4 < kEntryWords) return false;
  const uint8_t* e = base + offset;
  const uint32_t words = (containerSize - offset) / 4;
  width = static_cast<int32_t>(Word(e, 1));
  height = static_cast<int32_t>(Word(e, 2));
  // The box is stored in the order left, right, bottom, top.
  bboxLeft = static_cast<int32_t>(Word(e, 3));
  bboxRight = static_cast<int32_t>(Word(e, 4));
  bboxBottom = static_cast<int32_t>(Word(e, 5));
  bboxTop = static_cast<int32_t>(Word(e, 6));
  transparent = Word(e, 7) != 0;
  smooth = Word(e, 8) != 0;
  preload = Word(e, 9) != 0;
  bboxMode = static_cast<int32_t>(Word(e, 10));
  precise = Word(e, 11) != 0;
  originX = static_cast<int32_t>(Word(e, 12));
  originY = static_cast<int32_t>(Word(e, 13));
  const uint32_t frames = Word(e, 14);
  // All bits set in place of a frame count marks the extended form, with the kind in word 16.
  if (frames == 0xFFFFFFFF) {
    // Vector and skeleton data are read by their own loaders; other kinds
    // have no frames.
    if (words < kExtendedWords) {
      Clear();
      return false;
    }
    kind = static_cast<int32_t>(Word(e, 16));
    // Computed here too, since this branch returns before the bitmap path reaches its own call.
    boundingRadius = BoundingRadius(width, height, originX, originY);
    if (kind == kSpriteKindSkeleton) return LoadSkeleton(base, containerSize, offset);
    if (kind == kSpriteKindVector) {
      vectorFromData = 1;
      std::string error;
      const uint32_t start = offset + kExtendedWords * 4;
      if (!LoadVector(base + start, containerSize - start, originX, originY, &error)) {
        DebugConsole->Output("Error: %s\n", error.c_str());
        Clear();
        return false;
      }
    }
    return true;
  }
  // The frame offsets and the mask count must follow the fixed words.
  if (words <= kEntryWords || frames > words - kEntryWords - 1) {
    Clear();
    return false;
  }
  frameCount = static_cast<int32_t>(frames);
  if (frames > 0) {
    // Zeroed, so frames without an entry stay null.
    entries = static_cast<TexturePageEntry**>(QZ_ALLOC_ZERO(sizeof(TexturePageEntry*) * frames));
    for (uint32_t i = 0; i < frames; ++i) {
      const uint32_t at = Word(e, kEntryWords + i);
      entries[i] = EntryAt(base, containerSize, at);
      // A zero offset is accepted as a frame without an entry; only a nonzero offset that does not
      // fit fails the sprite.
      if (at != 0 && !entries[i]) {
        Clear();
        return false;
      }
    }
  }
  const uint32_t maskWord = kEntryWords + frames;
  const uint32_t masksCount = Word(e, maskWord);
  if (masksCount > 0) {
    // Mask rows are packed bits padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes,
    // so 4 rows take 8. The 64-bit type keeps the product from wrapping.
    const uint64_t rowBytes = (static_cast<uint64_t>(static_cast<uint32_t>(width)) + 7) / 8;
    const uint64_t maskBytes = rowBytes * static_cast<uint32_t>(height);
    const uint64_t start = static_cast<uint64_t>(offset) + (maskWord + 1) * 4ull;
    // The size tests come first because maskBytes is the divisor below; dividing the space left
    // avoids multiplying by an unchecked count.
    if (width <= 0 || height <= 0 || maskBytes == 0 || start > containerSize ||
        masksCount > (containerSize - start) / maskBytes) {
      Clear();
      return false;
    }
    // Also set for a single frame with a single mask.
    separateMasks = masksCount == frames;
    masks = static_cast<SpriteMask*>(QZ_ALLOC_ZERO(sizeof(SpriteMask) * masksCount));
    maskCount = static_cast<int32_t>(masksCount);
    const uint8_t* bits = base + start;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (uint32_t m = 0; m < masksCount; ++m) {
      masks[m].size = static_cast<uint32_t>(pixels);
      masks[m].data = static_cast<uint8_t*>(QZ_ALLOC(pixels));
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
          // Unpacks to one byte per pixel, the leftmost pixel in the highest bit: x = 10 reads
          // row[1] shifted right by 5.
          masks[m].data[static_cast<size_t>(y) * width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
        }
      }
      bits += maskBytes;
    }
    hasMasks = 1;
  }
  boundingRadius = BoundingRadius(width, height, originX, originY);
  return true;
}

bool CSprite::LoadSkeleton(const uint8_t* base, uint32_t containerSize, uint32_t offset) {
  constexpr uint32_t kSkeletonWords = 23;
  const uint32_t words = (containerSize - offset) / 4;
  if (words < kSkeletonWords) {
    Clear();
    return false;
  }
  const uint8_t* e = base + offset;
  // The lengths are widened to 64 bits so that their sum with start cannot wrap past the size
  // check.
  const uint64_t jsonLength = Word(e, 18);
  const uint64_t atlasLength = Word(e, 19);
  const uint64_t imageLength = Word(e, 20);
  const int32_t pageWidth = static_cast<int32_t>(Word(e, 21));
  const int32_t pageHeight = static_cast<int32_t>(Word(e, 22));
  const uint64_t start = static_cast<uint64_t>(offset) + kSkeletonWords * 4;
  if (start + jsonLength + atlasLength + imageLength > containerSize) {
    Clear();
    return false;
  }
  // The three blocks follow each other without gaps: JSON, atlas text, page image.
  const uint8_t* json = base + start;
  const uint8_t* atlasText = json + jsonLength;
  const uint8_t* image = atlasText + atlasLength;
  auto* data = new SkeletonSpriteData();
  if (!data->LoadFromMemory(json, jsonLength, atlasText, atlasLength, image, imageLength, pageWidth, pageHeight)) {
    DebugConsole->Output("Error: %s\n", data->error.c_str());
    // The record does not hold this object yet, so Clear would not free it.
    delete data;
    Clear();
    return false;
  }
  skeleton = data;
  skeletonSetup = data->data;
  // With this count WrapFrame returns any non-negative frame below it unchanged. No page entries
  // are made, so GetFrameEntry gives null.
  frameCount = kSkeletonFrameCount;
  return true;
}

void CSprite::SetBoundingBox(const IntRect& box) {
  if (bboxMode != kBBoxManual) return;
  bboxLeft = box.left;
  bboxTop = box.top;
  bboxRight = box.right;
  bboxBottom = box.bottom;
}

void CSprite::SetBBoxMode(int32_t mode) {
  if (mode < kBBoxAutomatic || mode > kBBoxManual || mode == bboxMode) return;
  bboxMode = mode;
  // A switch to manual keeps the present box, because the recomputation stops after the radius.
  ComputeBoundingBox();
}

void CSprite::ComputeBoundingBox() {
  // The radius depends only on size and origin, so it is refreshed in the manual mode as well.
  boundingRadius = BoundingRadius(width, height, originX, originY);
  if (bboxMode == kBBoxManual) return;
  // Box edges are inclusive, hence the - 1. An opaque sprite takes the full image in the automatic
  // mode too.
  if (bboxMode == kBBoxFullImage || !transparent) {
    bboxLeft = 0;
    bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
    return;
  }
  if (frameCount == 0) {
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    return;
  }
  // Vector frames carry their bounds with their data; without it the box
  // stays.
  if (kind == kSpriteKindVector) return;
  // Starts inside out, for 32 x 32 as (31, 31, 0, 0), so that the first frame's edges replace it
  // and later frames can only widen it.
  IntRect box{width - 1, height - 1, 0, 0};
  auto widen = [&box](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    box.left = std::min(box.left, left);
    box.top = std::min(box.top, top);
    box.right = std::max(box.right, right);
    box.bottom = std::max(box.bottom, bottom);
  };
  for (int32_t f = 0; f < frameCount; ++f) {
    if (bitmaps && f < bitmapCount && bitmaps[f]) {
      int32_t b[4];
      bitmaps[f]->GetBoundingBox(b);
      widen(b[0], b[1], b[2], b[3]);
    } else if (entries && entries[f] && entries[f]->cropWidth > 0 && entries[f]->cropHeight > 0) {
      // A frame of the game data: its page entry keeps only the part of the
      // image that is not transparent.
      const TexturePageEntry* e = entries[f];
      // An offset of 4 with a crop width of 10 covers columns 4 to 13.
      widen(e->xoffset, e->yoffset, e->xoffset + e->cropWidth - 1, e->yoffset + e->cropHeight - 1);
    }
  }
  bboxLeft = box.left;
  bboxTop = box.top;
  bboxRight = box.right;
  bboxBottom = box.bottom;
}

int32_t CSprite::WrapFrame(int32_t frame) const {
  if (frameCount <= 0) return 0;
  // The remainder takes the sign of frame, so it may be negative: with 4 frames, -1 gives -1 and
  // then 3.
  int32_t i = frame % frameCount;
  if (i < 0) i += frameCount;
  return i;
}

TexturePageEntry* CSprite::GetFrameEntry(int32_t frame) const {
  if (frameCount <= 0 || !entries) return nullptr;
  return entries[WrapFrame(frame)];
}

int64_t CSprite::GetFrameTexture(int32_t frame) const {
  if (kind == kSpriteKindVector || frameCount < 1) return -1;
  const int32_t i = WrapFrame(frame);
  // Game data frames go through their page entry; a sprite with its own entries uses its texture
  // ids instead.
  if (entries && !ownsEntries) return Texture_EntryHandle(entries[i]);
  return textures && i < textureCount ? textures[i] : -1;
}

IntRect CSprite::GetFrameBBox(int32_t frame) const {
  IntRect r;
  // Unlike the entry and texture getters this does not wrap: a frame out of range gives the
  // default rectangle.
  if (frame < 0 || frame >= frameCount) return r;
  if (entries && entries[frame]) {
    const TexturePageEntry* e = entries[frame];
    r.left = e->xoffset;
    r.top = e->yoffset;
    r.right = e->xoffset + e->width;
    r.bottom = e->yoffset + e->height;
  } else if (bitmaps && frame < bitmapCount && bitmaps[frame]) {
    int32_t b[4];
    bitmaps[frame]->GetBoundingBox(b);
    r = {b[0], b[1], b[2], b[3]};
  }
  return r;
}

CSprite* Sprite_Get(int32_t id) {
  if (id < 0 || id >= g_spriteTable.count) return nullptr;
  // Null for an id in range whose slot is empty, so callers must test the result.
  return SpriteRecord(id);
}

const char* Sprite_GetName(int32_t id) {
  if (!Sprite_Exists(id) || !g_spriteTable.names[id]) return "<undefined>";
  return g_spriteTable.names[id];
}

int32_t Sprite_Find(const char* name) {
  if (!name) return -1;
  const SpriteTable& t = g_spriteTable;
  for (int32_t i = 0; i < t.count; ++i) {
    if (t.records[i] && t.names[i] && std::strcmp(t.names[i], name) == 0) return i;
  }
  return -1;
}

int32_t Sprite_New() {
  // The new id is the old count; existing ids do not move.
  const int32_t id = g_spriteTable.count;
  SpriteGrow(id + 1);
  char name[256];
  std::snprintf(name, sizeof name, "__newsprite%d", id);
  g_spriteTable.records[id] = new CSprite();
  g_spriteTable.names[id] = QZ_STRDUP(name);
  SpriteRecord(id)->name = g_spriteTable.names[id];
  SpriteRecord(id)->index = id;
  // Raised last, once both arrays have the slot and it is filled.
  g_spriteTable.count = id + 1;
  return id;
}

void Sprite_RemoveLast() {
  if (g_spriteTable.count <= 0) return;
  const int32_t id = g_spriteTable.count - 1;
  delete SpriteRecord(id);
  MemoryManager_Free(g_spriteTable.names[id]);
  g_spriteTable.records[id] = nullptr;
  g_spriteTable.names[id] = nullptr;
  g_spriteTable.count = id;
}

CSprite* Sprite_Fill(int32_t id) {
  if (id < 0 || id >= g_spriteTable.count) return nullptr;
  if (!g_spriteTable.records[id]) {
    char name[256];
    std::snprintf(name, sizeof name, "__newsprite%d", id);
    MemoryManager_Free(g_spriteTable.names[id]);
    g_spriteTable.records[id] = new CSprite();
    g_spriteTable.names[id] = QZ_STRDUP(name);
  }
  // Done for an occupied slot as well, which restores the name and index that Clear wipes.
  SpriteRecord(id)->name = g_spriteTable.names[id];
  SpriteRecord(id)->index = id;
  return SpriteRecord(id);
}

bool Sprite_Delete(int32_t id) {
  if (!Sprite_Exists(id)) return false;
  delete SpriteRecord(id);
  // The slot is emptied but the count stays, so other sprites keep their ids.
  g_spriteTable.records[id] = nullptr;
  MemoryManager_Free(g_spriteTable.names[id]);
  g_spriteTable.names[id] = nullptr;
  return true;
}

void Sprite_DeleteAll() {
  for (int32_t i = 0; i < g_spriteTable.count; ++i) {
    delete SpriteRecord(i);
    MemoryManager_Free(g_spriteTable.names[i]);
  }
  MemoryManager_Free(g_spriteTable.records);
  MemoryManager_Free(g_spriteTable.names);
  g_spriteTable.records = nullptr;
  g_spriteTable.names = nullptr;
  g_spriteTable.count = 0;
}

bool Sprite_Load(const uint8_t* data, uint32_t length, const uint8_t* base) {
  Sprite_DeleteAll();
  const uint32_t size = g_gameData.size;
  // A chunk outside the container leaves the table empty yet answers true; false is kept for
  // unreadable skeleton or vector data.
  if (length < 4 || !base || data < base || static_cast<uint64_t>(data - base) + length > size) return true;
  const uint32_t n = GameData_U32(data);
  // Dividing avoids overflow from a huge count: a length of 12 has room for (12 - 4) / 4 = 2
  // offsets.
  if (n > (length - 4) / 4) {
    DebugConsole->Output("The game data is damaged: the sprite table does not fit its chunk\n");
    return true;
  }
  if (n == 0) return true;
  bool extendedRead = true;
  SpriteGrow(static_cast<int32_t>(n));
  g_spriteTable.count = static_cast<int32_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    // Emptied before any continue below, since the resized arrays are not set elsewhere and the
    // count already covers this slot.
    g_spriteTable.records[i] = nullptr;
    g_spriteTable.names[i] = nullptr;
    const uint32_t offset = GameData_U32(data + 4 + i * 4);
    if (offset == 0) continue;
    auto* sprite = new CSprite();
    // size is at least 4 here, as the chunk checked above lies inside it, so size - 4 cannot wrap.
    // A null name also skips the parsing.
    const char* name = offset <= size - 4 ? GameData_GetString(GameData_U32(base + offset)) : nullptr;
    if (!name || !sprite->LoadFromChunk(base, size, offset)) {
      // A skeleton or vector data that cannot be read stops the load; other
      // entries leave their slot empty.
      const bool extended = offset <= size - 4 && size - offset >= 18 * 4 &&
                            GameData_U32(base + offset + 14 * 4) == 0xFFFFFFFF;
      // Read again from the container, because the failed load has reset the sprite's kind to
      // bitmap.
      const uint32_t entryKind = extended ? GameData_U32(base + offset + 16 * 4) : 0;
      if (extended && entryKind == static_cast<uint32_t>(kSpriteKindSkeleton)) {
        DebugConsole->Output("The game data is damaged: the skeleton of sprite %u in SPRT cannot be read\n", i);
        extendedRead = false;
      } else if (extended && entryKind == static_cast<uint32_t>(kSpriteKindVector)) {
        DebugConsole->Output("The game data is damaged: the vector data of sprite %u in SPRT cannot be read\n", i);
        extendedRead = false;
      } else {
        DebugConsole->Output("The game data is damaged: sprite %u does not fit the container\n", i);
      }
      delete sprite;
      // Later entries are still read after a failure; extendedRead carries the result to the end.
      continue;
    }
    g_spriteTable.records[i] = sprite;
    // The table keeps its own copy of the name, and the record points to that copy.
    g_spriteTable.names[i] = QZ_STRDUP(name);
    sprite->index = static_cast<int32_t>(i);
    sprite->name = g_spriteTable.names[i];
  }
  return extendedRead;
}

void Sprite_Shutdown() {
  for (int32_t i = 0; i < g_spriteTable.count; ++i) {
    // Textures go first for all records; their ids are then -1, so the deletion that follows does
    // not free them twice.
    if (SpriteRecord(i)) SpriteRecord(i)->FreeTextures();
  }
  Sprite_DeleteAll();
}
