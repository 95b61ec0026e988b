// The text forms of the data structures: the hex stream of stacks, queues,
// lists, priority queues and grids (a tag, header fields and value records),
// and the value record that it carries. The map's entry text is in ds_map.
#pragma once

#include <cstdint>

#include "ds/memory_stream.h"

struct RValue;

enum DsTextTag : int32_t {
  kDsTagStack = 101,
  kDsTagQueue = 201,
  kDsTagList = 301,
  kDsTagPriority = 501,
  kDsTagGrid = 601,
};

// Arrays deeper than this are written without rows, and refused when read.
constexpr int kDsTextMaxArrayDepth = 128;

// One value: its whole kind word, then the number, the text or the array rows.
void Value_WriteToStream(CDataStream* stream, const RValue* value);
// Fills an empty slot from the stream; the legacy form is kind, number and
// text, always all three. False when a count or a nesting depth does not fit
// the data; the slot then holds what was read so far (release it).
bool Value_ReadFromStream(RValue* slot, CDataStream* stream, bool legacy);

// Whether a count read from a stream can be met by the data left in it, at
// `minBytes` bytes for each counted item.
bool DsText_CountFits(int64_t count, const CDataStream& stream, int64_t minBytes);
