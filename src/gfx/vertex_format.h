// Vertex formats: the layout of one vertex of a script vertex buffer, an
// ordered list of elements (type, usage, offset) and the stride. Finished
// formats live in the format table and are named by slot | 0x1000000; each
// carries the device vertex layout it is drawn with.
//
// A format is shared: the table holds it, and so does every vertex builder
// that writes or holds vertices of it. Deleting a format frees its slot and id
// at once; the record itself lives on while a builder still uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t kVertexFormatIdBase = 0x1000000;
constexpr int kVertexFormatMaxElements = 32;

enum VertexElementType : int32_t {
  kVertexTypeFloat1 = 1,
  kVertexTypeFloat2 = 2,
  kVertexTypeFloat3 = 3,
  kVertexTypeFloat4 = 4,
  kVertexTypeColour = 5,
  kVertexTypeUByte4 = 6,
};

enum VertexElementUsage : int32_t {
  kVertexUsagePosition = 1,
  kVertexUsageColour = 2,
  kVertexUsageNormal = 3,
  kVertexUsageTexcoord = 4,
  kVertexUsageLast = 14,
};

struct VertexElement {
  int32_t offset;
  int32_t type;
  int32_t usage;
  uint32_t bit;
};

struct VertexFormat {
  VertexFormat() = default;
  VertexFormat(const VertexFormat&) = delete;
  VertexFormat& operator=(const VertexFormat&) = delete;
  // Releases the device layout.
  ~VertexFormat();

  int32_t id = -1;
  std::vector<VertexElement> elements;
  // The device vertex layout (DEVFVF_LAYOUT | its id); 0 until the format is
  // finished or when the device refused it.
  uint32_t declaration = 0;
  uint32_t elementMask = 0;
  int32_t stride = 0;
};

using VertexFormatRef = std::shared_ptr<VertexFormat>;

// The byte size of an element type (0 for an unknown one).
int32_t VertexElement_Size(int32_t type);

// The format of an id, or null.
VertexFormat* VertexFormat_Get(int64_t id);
// The shared record of an id, or empty.
VertexFormatRef VertexFormat_GetRef(int64_t id);
// Stores a format in the first free slot (else a new one) and sets its id.
VertexFormat* VertexFormat_Add(VertexFormatRef format);
void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit);
// Makes the device layout of the format's elements.
void VertexFormat_BuildDeclaration(VertexFormat* format);
// Releases the device layout (the open vertex batch drawn first when it uses it).
void VertexFormat_Release(VertexFormat* format);
// Empties every slot that holds the format.
void VertexFormat_Free(VertexFormat* format);
// Slots in the table (free ones included).
int VertexFormat_TableCount();

// The format being built by the script functions: null when none.
VertexFormat* VertexFormat_Building();

// The format under construction: begin starts it (bit 1), each element takes
// the next bit, end moves it into the table.
void VertexFormat_Begin();
// The bit the next element gets; 0 once 32 elements were added.
uint32_t VertexFormat_NextBit();
void VertexFormat_AddToBuilding(int32_t type, int32_t usage);
// Finishes the format being built (stored, layout made); its id.
int32_t VertexFormat_End();
// Deletes the format of an id (nothing for an id that names none).
void VertexFormat_Delete(int64_t id);
