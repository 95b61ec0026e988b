/*
 * Gives textures small integer ids through a table of slots, and gives texture page entries 64-bit
 * handles that start at a separate base. The Texture_Create functions take the first free slot,
 * have the texture manager make the record, and store the size with the factors that turn pixels
 * into texture coordinates. A slot can be in use without a texture when creation failed, so
 * callers must allow for a null record. Texture_ResolveHandle accepts both kinds of handle and
 * leads back to a texture id.
 */
#include "gfx/texture_table.h"

#include <unordered_map>
#include <vector>

#include "core/memory_manager.h"
#include "gfx/gfx_startup.h"
#include "gfx/surface.h"
#include "gfx/texture_manager.h"
#include "platform/gl_device.h"

namespace {

// An array of pointers to separately allocated slots, so a TextureSlot pointer stays valid when
// the array itself is resized.
TextureSlot** g_slots = nullptr;
int g_count = 0;
int g_allocated = 0;

std::vector<TexturePageEntry*> g_entries;
// The position of each registered entry in g_entries; the two must change together.
std::unordered_map<const TexturePageEntry*, int64_t> g_entryIndex;

void FillFactors(TextureSlot* slot, int width, int height) {
  if (slot->texture && width > 0 && height > 0) {
    slot->texelWidth = 1.0f / static_cast<float>(width);
    slot->texelHeight = 1.0f / static_cast<float>(height);
  } else {
    // A factor of 1 stands in when there is no texture or no size, which avoids dividing by zero.
    slot->texelWidth = slot->texelHeight = 1.0f;
  }
}

// Sizes are kept in 16 bits; a texture never exceeds 8192.
uint16_t Side(int v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); }

TextureSlot* Take(int* id) {
  *id = Texture_NewSlot();
  if (*id < 0) return nullptr;
  TextureSlot* slot = g_slots[*id];
  *slot = TextureSlot{};
  // Texture_NewSlot does not reserve what it returns; until this is set, another call would hand
  // out the same id.
  slot->inUse = 1;
  return slot;
}

}  // namespace

int Texture_NewSlot() {
  for (int i = 0; i < g_count; ++i) {
    // Freed ids are reused lowest first, so an id kept after Texture_Free may later name a
    // different texture.
    if (!g_slots[i]->inUse) return i;
  }
  if (g_count >= kMaxTextureIds) return -1;
  MemoryManager_Resize(g_slots, sizeof(TextureSlot*) * (g_count + 1), __FILE__, __LINE__);
  g_slots[g_count] = static_cast<TextureSlot*>(QZ_ALLOC_ZERO(sizeof(TextureSlot)));
  g_allocated = g_count + 1;
  return g_count++;
}

int Texture_Create(int width, int height, bool renderTarget) {
  int id;
  TextureSlot* slot = Take(&id);
  if (!slot) return -1;
  slot->width = Side(width);
  slot->height = Side(height);
  slot->texture = TexturesM_Create(width, height, 1, kFormatARGB, renderTarget);
  if (slot->texture) {
    // The slot keeps the asked size while the factors come from the device size. A 300-pixel width
    // in a 512-pixel texture makes Texture_GetWidth answer 300 / 512, about 0.586.
    FillFactors(slot, TextureM_Width(slot->texture), TextureM_Height(slot->texture));
  } else {
    FillFactors(slot, 0, 0);
  }
  return id;
}

int Texture_AddExisting(TextureM* texture, int width, int height) {
  int id;
  TextureSlot* slot = Take(&id);
  if (!slot) return -1;
  // The table takes the record over: Texture_Free will delete it like one made here.
  slot->texture = texture;
  slot->width = Side(width);
  slot->height = Side(height);
  slot->texelWidth = width > 0 ? 1.0f / static_cast<float>(width) : 1.0f;
  slot->texelHeight = height > 0 ? 1.0f / static_cast<float>(height) : 1.0f;
  return id;
}

int Texture_CreateFromPixels(int width, int height, const void* data, size_t size) {
  int id;
  TextureSlot* slot = Take(&id);
  if (!slot) return -1;
  slot->width = Side(width);
  slot->height = Side(height);
  TextureImageInfo info;
  // The byte count decides how the data is read: 16 x 16 with exactly 1024 bytes is raw pixels,
  // and other lengths go to the image reader. The product is taken in 64 bits so that large sides
  // cannot overflow it.
  if (width > 0 && height > 0 && size == static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4) {
    slot->texture = TexturesM_CreateFromPixels(width, height, data, &info);
  } else {
    slot->texture = TexturesM_CreateFromData(static_cast<const uint8_t*>(data), size, &info, kFormatARGB);
  }
  FillFactors(slot, info.width, info.height);
  return id;
}

int Texture_CreateFromData(const uint8_t* data, size_t available, int /*flags*/) {
  int id;
  TextureSlot* slot = Take(&id);
  if (!slot) return -1;
  TextureImageInfo info;
  slot->texture = TexturesM_CreateFromData(data, available, &info, kFormatARGB);
  // When loading fails the id is still returned, with a size of 0 and no texture.
  if (slot->texture) {
    slot->width = Side(info.width);
    slot->height = Side(info.height);
  }
  FillFactors(slot, info.width, info.height);
  return id;
}

int Texture_CreateFromAlpha8(int width, int height, const uint8_t* source) {
  if (width <= 0 || height <= 0 || !source) return -1;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  // The source byte becomes the alpha of a white pixel, so 0x80 gives 0x80FFFFFF and drawing can
  // tint it freely.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(source[i]) << 24 | 0xFFFFFF;
  const int id = Texture_Create(width, height, false);
  TextureSlot* slot = Texture_GetSlot(id);
  // Covers a full table, where the id is -1, as well as a missing texture, which the upload
  // refuses. Texture_Free ignores an id that does not exist.
  if (!slot || !TexturesM_Upload(slot->texture, 0, width, height, pixels.data())) {
    Texture_Free(id);
    return -1;
  }
  return id;
}

void Texture_Free(int id) {
  if (!Texture_Exists(id)) return;
  TextureSlot* slot = g_slots[id];
  TexturesM_Free(slot->texture);
  slot->texture = nullptr;
  // The slot's memory stays allocated for the next texture; only Texture_FreeAll gives it back.
  slot->inUse = 0;
}

bool Texture_Exists(int id) { return id >= 0 && id < g_count && g_slots[id]->inUse; }
TextureM* Texture_GetTexture(int id) { return Texture_Exists(id) ? g_slots[id]->texture : nullptr; }
TextureSlot* Texture_GetSlot(int id) { return Texture_Exists(id) ? g_slots[id] : nullptr; }

float Texture_GetWidth(int id) {
  // The used share of the texture's width as a texture coordinate: 1 when the image fills it, and
  // also 1 for an unknown id.
  return Texture_Exists(id) ? static_cast<float>(g_slots[id]->width) * g_slots[id]->texelWidth : 1.0f;
}

float Texture_GetHeight(int id) {
  return Texture_Exists(id) ? static_cast<float>(g_slots[id]->height) * g_slots[id]->texelHeight : 1.0f;
}

// The device keeps every texture it has resident; these only make a record
// that waits for its first use get its device texture now.
void Texture_Preload(int id) {
  if (TextureM* t = Texture_GetTexture(id)) TexturesM_EnsureRealised(t);
}

void Texture_SetPriority(int, int) {}

void Texture_FlushAll() {
  // Has an effect only in the create-on-demand mode; the records stay linked, so the walk can go
  // on after each release.
  for (TextureM* t = TexturesM_First(); t; t = t->next) TexturesM_ReleaseDevice(t);
}

// Counts freed slots too, so it is one past the highest id handed out rather than the number of
// live textures.
int Texture_Count() { return g_count; }

void Texture_FreeAll() {
  // Frees the slots but not the textures they point to, which is why Texture_DeleteAll releases
  // those first.
  for (int i = 0; i < g_count; ++i) MemoryManager_Free(g_slots[i]);
  MemoryManager_Free(g_slots);
  g_slots = nullptr;
  g_count = g_allocated = 0;
}

void Texture_DeleteAll() {
  for (int i = 0; i < g_count; ++i) {
    if (g_slots[i]->inUse) TexturesM_Free(g_slots[i]->texture);
  }
  Texture_FreeAll();
  // Surface records refer to textures by id, and those ids name nothing once the table is gone.
  SurfaceMap_Clear();
  g_entries.clear();
  g_entryIndex.clear();
}

void Texture_Shutdown() { Texture_DeleteAll(); }

int64_t Texture_EntryHandle(TexturePageEntry* entry) {
  if (!entry) return -1;
  auto found = g_entryIndex.find(entry);
  // Registering an entry again returns the handle it already has. The third distinct entry since
  // the list was last cleared gets the base plus 2.
  if (found != g_entryIndex.end()) return kTextureEntryHandleBase + found->second;
  const int64_t index = static_cast<int64_t>(g_entries.size());
  g_entries.push_back(entry);
  g_entryIndex.emplace(entry, index);
  return kTextureEntryHandleBase + index;
}

void Texture_UnregisterEntry(TexturePageEntry* entry) {
  auto found = g_entryIndex.find(entry);
  if (found == g_entryIndex.end()) return;
  // The place is emptied rather than removed, so the handles of later entries keep their
  // positions. The old handle becomes illegal, and the entry gets a new one if it is registered
  // again.
  g_entries[static_cast<size_t>(found->second)] = nullptr;
  g_entryIndex.erase(found);
}

TextureHandleKind Texture_ResolveHandle(int64_t handle, int* id, TexturePageEntry** entry) {
  if (handle == -1) return TextureHandleKind::kNone;
  // The range is tested on the 64-bit value before the cast, so a large handle cannot be cut down
  // to a valid id.
  if (handle >= 0 && handle < g_count && Texture_Exists(static_cast<int>(handle))) {
    if (id) *id = static_cast<int>(handle);
    return TextureHandleKind::kId;
  }
  if (handle >= kTextureEntryHandleBase) {
    const int64_t index = handle - kTextureEntryHandleBase;
    if (index < static_cast<int64_t>(g_entries.size()) && g_entries[static_cast<size_t>(index)]) {
      TexturePageEntry* e = g_entries[static_cast<size_t>(index)];
      if (entry) *entry = e;
      // For an entry this is the id of the texture its page lies on, passed on without checking
      // that it exists.
      if (id) *id = e->texture;
      return TextureHandleKind::kEntry;
    }
  }
  return TextureHandleKind::kIllegal;
}

int Texture_HandleToId(int64_t handle) {
  int id = -1;
  const TextureHandleKind kind = Texture_ResolveHandle(handle, &id, nullptr);
  return kind == TextureHandleKind::kId || kind == TextureHandleKind::kEntry ? id : -1;
}
