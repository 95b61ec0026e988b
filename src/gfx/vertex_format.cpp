/*
 * Builds vertex formats and keeps the finished ones in a table of shared records. Begin opens a
 * single format under construction, AddToBuilding appends elements to it, and End stores it and
 * makes its device layout. The table and the builders share ownership, so the destructor, which
 * releases the layout, runs when the last of them lets go.
 */
#include "gfx/vertex_format.h"

#include "gfx/gfx_startup.h"
#include "gfx/vertex_batch.h"
#include "platform/gl_device.h"

namespace {

std::vector<VertexFormatRef> g_vertexFormats;
VertexFormatRef g_buildingFormat;
// The bit for the next element; 0 when no format is being built or all 32 bits are used.
uint32_t g_nextElementBit = 0;

// The device usage of each usage code 1..14 (5 and 6, 7 and 8 meet).
const uint8_t kVertexDeviceUsage[] = {
    0,
    DEVDECLUSAGE_POSITION,
    DEVDECLUSAGE_COLOR,
    DEVDECLUSAGE_NORMAL,
    DEVDECLUSAGE_TEXCOORD,
    DEVDECLUSAGE_BLENDWEIGHT,
    DEVDECLUSAGE_BLENDWEIGHT,
    DEVDECLUSAGE_TANGENT,
    DEVDECLUSAGE_TANGENT,
    DEVDECLUSAGE_BINORMAL,
    DEVDECLUSAGE_TESSFACTOR,
    DEVDECLUSAGE_POSITIONT,
    DEVDECLUSAGE_FOG,
    DEVDECLUSAGE_DEPTH,
    DEVDECLUSAGE_SAMPLE,
};

}  // namespace

VertexFormat::~VertexFormat() { VertexFormat_Release(this); }

int32_t VertexElement_Size(int32_t type) {
  switch (type) {
    case kVertexTypeFloat1: return 4;
    case kVertexTypeFloat2: return 8;
    case kVertexTypeFloat3: return 12;
    case kVertexTypeFloat4: return 16;
    case kVertexTypeColour:
    case kVertexTypeUByte4: return 4;
    default: return 0;
  }
}

VertexFormatRef VertexFormat_GetRef(int64_t id) {
  if (id < kVertexFormatIdBase) return {};
  // Ids are the base plus the slot, so 0x1000003 means slot 3. The returned reference keeps the
  // record alive even if the slot is emptied later.
  const int64_t slot = id - kVertexFormatIdBase;
  if (slot >= static_cast<int64_t>(g_vertexFormats.size())) return {};
  return g_vertexFormats[static_cast<size_t>(slot)];
}

VertexFormat* VertexFormat_Get(int64_t id) { return VertexFormat_GetRef(id).get(); }

VertexFormat* VertexFormat_Add(VertexFormatRef format) {
  size_t slot = 0;
  while (slot < g_vertexFormats.size() && g_vertexFormats[slot]) ++slot;
  if (slot == g_vertexFormats.size()) g_vertexFormats.emplace_back();
  format->id = static_cast<int32_t>(slot) | kVertexFormatIdBase;
  g_vertexFormats[slot] = std::move(format);
  // The raw pointer owns nothing: it holds only while the table or a builder keeps the record.
  return g_vertexFormats[slot].get();
}

void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit) {
  int32_t offset = 0;
  // Elements are packed without padding: float3, colour and float2 get offsets 0, 12 and 16, and
  // the stride ends at 24.
  for (const VertexElement& e : format->elements) offset += VertexElement_Size(e.type);
  format->elements.push_back({offset, type, usage, bit});
  format->elementMask |= bit;
  format->stride = offset + VertexElement_Size(type);
}

void VertexFormat_BuildDeclaration(VertexFormat* format) {
  // Drops an earlier layout first, so a rebuild does not leak it and an early return below leaves
  // declaration at 0.
  VertexFormat_Release(format);
  std::vector<DeviceVertexElement> elements;
  int perUsage[kVertexUsageLast + 1] = {};
  for (const VertexElement& e : format->elements) {
    // Also keeps e.usage within the bounds of perUsage and kVertexDeviceUsage, which it indexes
    // below.
    if (e.type < kVertexTypeFloat1 || e.type > kVertexTypeUByte4 || e.usage < 1 || e.usage > kVertexUsageLast) return;
    // The usage index counts earlier elements of the same usage code.
    const int index = perUsage[e.usage]++;
    // Element types start at 1 and the device's at 0, hence the minus one. Two texcoords get usage
    // indexes 0 and 1.
    elements.push_back({static_cast<uint32_t>(e.offset), static_cast<uint8_t>(e.type - 1), kVertexDeviceUsage[e.usage],
                        static_cast<uint8_t>(index)});
  }
  format->declaration = Device_CreateVertexLayout(elements.data(), static_cast<int>(elements.size()),
                                                  static_cast<uint32_t>(format->stride));
}

void VertexFormat_Release(VertexFormat* format) {
  if (!format || format->declaration == 0) return;
  // The batch must let go of the layout before the device releases it.
  Graphics_ForgetLayout(format->declaration);
  Device_ReleaseVertexLayout(format->declaration);
  // Zero makes a second Release do nothing, as when the destructor follows an explicit call.
  format->declaration = 0;
}

void VertexFormat_Free(VertexFormat* format) {
  for (VertexFormatRef& slot : g_vertexFormats) {
    if (slot.get() == format) slot.reset();
  }
}

int VertexFormat_TableCount() { return static_cast<int>(g_vertexFormats.size()); }

VertexFormat* VertexFormat_Building() { return g_buildingFormat.get(); }

void VertexFormat_Begin() {
  g_buildingFormat = std::make_shared<VertexFormat>();
  g_nextElementBit = 1;
}

uint32_t VertexFormat_NextBit() { return g_buildingFormat ? g_nextElementBit : 0; }

void VertexFormat_AddToBuilding(int32_t type, int32_t usage) {
  // Without a format or a free bit the element is dropped silently; the script functions test both
  // beforehand to report the error.
  if (!g_buildingFormat || g_nextElementBit == 0) return;
  VertexFormat_AddElement(g_buildingFormat.get(), type, usage, g_nextElementBit);
  // Shifting past bit 31 gives 0, which marks the format as full after 32 elements.
  g_nextElementBit <<= 1;
}

int32_t VertexFormat_End() {
  if (!g_buildingFormat) return -1;
  VertexFormat* format = VertexFormat_Add(std::move(g_buildingFormat));
  g_buildingFormat.reset();
  g_nextElementBit = 0;
  // The id is returned even when no layout could be made; the format then keeps declaration 0, and
  // an unfrozen builder using it draws nothing.
  VertexFormat_BuildDeclaration(format);
  return format->id;
}

void VertexFormat_Delete(int64_t id) {
  for (VertexFormatRef& slot : g_vertexFormats) {
    // Only the table's reference goes. The layout is released here too unless a builder still
    // holds the record.
    if (slot && slot->id == id) slot.reset();
  }
}

// A builder that still holds a format keeps its record (and layout); the
// table lets go of every one.
void VertexFormat_FreeAll() {
  g_vertexFormats.clear();
  g_vertexFormats.shrink_to_fit();
}

// The format still under construction at shutdown.
void VertexFormat_FreeSpareTable() {
  g_buildingFormat.reset();
  g_nextElementBit = 0;
}

// Back to the starting state: the table is empty, so the next finished format gets slot 0 again.
void VertexFormat_Reset() {
  VertexFormat_FreeAll();
  g_buildingFormat.reset();
  g_nextElementBit = 0;
}
