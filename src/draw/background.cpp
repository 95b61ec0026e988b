/*
 * Keeps the background table, two parallel arrays of records and names in g_backgroundTable, and
 * draws its entries. Background_Load fills the table from the game data, while Background_New
 * appends and Background_Fill refills an emptied slot at run time. Deleting empties a slot without
 * moving the others, so an index keeps its meaning until the whole table is dropped. Each drawing
 * method picks between the record's texture-page entry, which lies in the game data, and its own
 * texture.
 */
#include "draw/background.h"

#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"
#include "core/console.h"
#include "draw/draw_startup.h"
#include "gfx/texture_table.h"
#include "gfx/textured_quad.h"
#include "io/game_data.h"

namespace {

// Five 32-bit values: the name's offset, the transparent, smooth and preload flags, and the page
// entry's offset.
constexpr uint32_t kEntryBytes = 20;
constexpr float kDegreesToRadians = static_cast<float>(3.1415927410125732 / 180.0);

// Resizes both arrays together so one index serves for both. It neither fills the new slots nor
// changes the count; the caller does both.
void Grow(int32_t count) {
  BackgroundTable& t = g_backgroundTable;
  MemoryManager_Resize(t.records, sizeof(CBackgroundShape*) * static_cast<size_t>(count), __FILE__, __LINE__);
  MemoryManager_Resize(t.names, sizeof(char*) * static_cast<size_t>(count), __FILE__, __LINE__);
}

// Every record of the table is one of ours.
CBackground* BackgroundRecord(int32_t index) { return static_cast<CBackground*>(g_backgroundTable.records[index]); }

}  // namespace

CBackground::~CBackground() { Reset(); }

int64_t CBackground::GetTexture() const { return entry ? Texture_EntryHandle(entry) : texture; }

void CBackground::FreeTexture() {
  Texture_Free(texture);
  // Back to the value a new record starts with, so the freed id is not used again.
  texture = -1;
}

bool CBackground::LoadFromChunk(const uint8_t* base, uint32_t containerSize, uint32_t offset) {
  // The old picture goes before the checks, so a failed read leaves no stale entry or size behind.
  FreeTexture();
  entry = nullptr;
  width = height = 0;
  // Testing the offset first keeps the subtraction from wrapping. In a container of 1000 bytes,
  // offset 985 leaves 15 bytes and is refused; 980 leaves exactly 20 and passes.
  if (offset > containerSize || containerSize - offset < kEntryBytes) return false;
  const uint8_t* e = base + offset;
  transparent = GameData_U32(e + 4) != 0;
  smooth = GameData_U32(e + 8) != 0;
  preload = GameData_U32(e + 12) != 0;
  const uint32_t page = GameData_U32(e + 16);
  // A background without a picture is valid: it keeps its flags, has no entry and measures 0 by 0.
  if (page == 0) return true;
  if (page > containerSize || containerSize - page < sizeof(TexturePageEntry)) return false;
  // Points into the container and is not a copy, so the game data must stay in memory as long as
  // the record uses it.
  entry = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(base) + page);
  width = entry->imageWidth;
  height = entry->imageHeight;
  return true;
}

void CBackground::Draw(float x, float y) {
  if (entry) {
    TexturePageEntry_DrawSimple(entry, x, y);
  } else {
    Texture_DrawSimple(texture, x, y);
  }
}

void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  // The drawing functions below take radians: 90 degrees becomes about 1.5708.
  const float radians = angle * kDegreesToRadians;
  if (entry) {
    TexturePageEntry_DrawExt(entry, 0.0f, 0.0f, x, y, xscale, yscale, radians, colour, alpha);
  } else {
    Texture_DrawExt(texture, 0.0f, 0.0f, x, y, xscale, yscale, radians, colour, alpha);
  }
}

void CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) {
  // Written as "not greater than" so that NaN is refused along with zero and negative sizes. The
  // test of the image's own size prevents a division by zero below; otherwise an image 64 wide
  // stretched to 160 gets an xscale of 2.5.
  if (!(w > 0.0f) || !(h > 0.0f) || width <= 0 || height <= 0) return;
  DrawExt(x, y, w / static_cast<float>(width), h / static_cast<float>(height), 0.0f, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           uint32_t colour, float alpha) {
  if (entry) {
    TexturePageEntry_DrawPart(entry, left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
  } else {
    Texture_DrawPart(texture, left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
  }
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  const float radians = angle * kDegreesToRadians;
  if (entry) {
    TexturePageEntry_DrawGeneral(entry, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
  } else {
    Texture_DrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
  }
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float areaLeft,
                            float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
  if (entry) {
    TexturePageEntry_DrawTiled(entry, 0.0f, 0.0f, x, y, xscale, yscale, htiled, vtiled, areaLeft, areaTop, areaWidth,
                               areaHeight, colour, alpha);
  } else {
    Texture_DrawTiled(texture, 0.0f, 0.0f, x, y, xscale, yscale, htiled, vtiled, areaLeft, areaTop, areaWidth,
                      areaHeight, colour, alpha);
  }
}

// The downcast holds because New, Fill and Load put only CBackground objects in the table; a null
// stays null through it.
CBackground* Background_Get(int32_t index) { return static_cast<CBackground*>(BackgroundShape_Get(index)); }

const char* Background_GetName(int32_t index) {
  // Callers get printable text even for an empty slot. A real name belongs to the table and is
  // valid only until its slot is deleted or the table is cleared.
  if (!Background_Exists(index) || !g_backgroundTable.names[index]) return "<undefined>";
  return g_backgroundTable.names[index];
}

// Linear and case-sensitive; of duplicate names the lowest index wins. Emptied slots are passed
// over, and a null name gives -1.
int Background_Find(const char* name) {
  if (!name) return -1;
  const BackgroundTable& t = g_backgroundTable;
  for (int32_t i = 0; i < t.count; ++i) {
    if (t.records[i] && t.names[i] && std::strcmp(t.names[i], name) == 0) return i;
  }
  return -1;
}

int32_t Background_New() {
  // Takes the index past the end even when earlier slots are empty, so a deleted background's
  // index is not handed out again here.
  const int32_t index = g_backgroundTable.count;
  Grow(index + 1);
  char name[64];
  std::snprintf(name, sizeof name, "__newbackground%d", index);
  g_backgroundTable.records[index] = new CBackground();
  // A heap copy, since the local buffer ends with this call and the delete functions free each
  // name.
  g_backgroundTable.names[index] = QZ_STRDUP(name);
  g_backgroundTable.count = index + 1;
  return index;
}

CBackground* Background_Fill(int32_t index) {
  if (index < 0 || index >= g_backgroundTable.count) return nullptr;
  // An occupied slot is returned as it is, picture and name included; only an empty one gets a new
  // record and a default name such as "__newbackground7".
  if (!g_backgroundTable.records[index]) {
    char name[64];
    std::snprintf(name, sizeof name, "__newbackground%d", index);
    MemoryManager_Free(g_backgroundTable.names[index]);
    g_backgroundTable.records[index] = new CBackground();
    g_backgroundTable.names[index] = QZ_STRDUP(name);
  }
  return BackgroundRecord(index);
}

bool Background_Delete(int32_t index) {
  if (!Background_Exists(index)) return false;
  delete BackgroundRecord(index);
  // Both pointers are cleared and the count stays, so later indices do not shift, Background_Find
  // skips the slot and Background_Fill sees it as empty.
  g_backgroundTable.records[index] = nullptr;
  MemoryManager_Free(g_backgroundTable.names[index]);
  g_backgroundTable.names[index] = nullptr;
  return true;
}

void Background_DeleteAll() {
  for (int32_t i = 0; i < g_backgroundTable.count; ++i) {
    // Empty slots need no test, as deleting null does nothing.
    delete BackgroundRecord(i);
    MemoryManager_Free(g_backgroundTable.names[i]);
  }
  MemoryManager_Free(g_backgroundTable.records);
  MemoryManager_Free(g_backgroundTable.names);
  // With null arrays and a count of 0 a second call finds nothing to free, so both Background_Load
  // and the shutdown can call this at any point.
  g_backgroundTable.records = nullptr;
  g_backgroundTable.names = nullptr;
  g_backgroundTable.count = 0;
}

void Background_Load(const uint8_t* data, uint32_t length, const uint8_t* base) {
  // Runs before the checks, so a refused chunk leaves an empty table and not the previous one.
  Background_DeleteAll();
  const uint32_t size = g_gameData.size;
  // The chunk must lie wholly inside the container that starts at base. The sum is taken in 64
  // bits because a 32-bit one could wrap and pass.
  if (length < 4 || !base || data < base || static_cast<uint64_t>(data - base) + length > size) return;
  const uint32_t n = GameData_U32(data);
  // Dividing the space avoids the overflow of n * 4, where 0x40000000 would wrap to 0. A chunk of
  // 12 bytes has room for two offsets after the count.
  if (n > (length - 4) / 4) {
    DebugConsole->Output("The game data is damaged: the background table does not fit its chunk\n");
    return;
  }
  if (n == 0) return;
  Grow(static_cast<int32_t>(n));
  g_backgroundTable.count = static_cast<int32_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    // Emptied first, because the skips below leave the slot as it stands and the other functions
    // tell an empty slot by its null record.
    g_backgroundTable.records[i] = nullptr;
    g_backgroundTable.names[i] = nullptr;
    const uint32_t offset = GameData_U32(data + 4 + i * 4);
    // A zero offset marks an unused index; the slot stays so that later backgrounds keep their
    // numbers.
    if (offset == 0) continue;
    auto* background = new CBackground();
    // Makes sure the four bytes of the name's offset can be read. The subtraction cannot wrap, as
    // the checks above hold size to at least 4.
    const char* name = offset <= size - 4 ? GameData_GetString(GameData_U32(base + offset)) : nullptr;
    if (!name || !background->LoadFromChunk(base, size, offset)) {
      DebugConsole->Output("The game data is damaged: background %u does not fit the container\n", i);
      // One damaged entry costs only its own slot; the loop goes on with the rest.
      delete background;
      continue;
    }
    g_backgroundTable.records[i] = background;
    // Copied so that loaded names can be freed the same way as those made at run time.
    g_backgroundTable.names[i] = QZ_STRDUP(name);
  }
}

void Background_Shutdown() { Background_DeleteAll(); }
