// What the debugger sees of values and data structures: the encoding of one
// value, the views of the six data-structure kinds, and the setters that
// change one element on the debugger's behalf.
#pragma once

#include <cstdint>

class IBuffer;
struct RValue;

// Kinds of data structure as the debugger numbers them.
enum DebugDsKind : int32_t {
  kDebugDsList = 0,
  kDebugDsMap = 1,
  kDebugDsStack = 2,
  kDebugDsQueue = 3,
  kDebugDsPriority = 4,
  kDebugDsGrid = 5,
};

// Field writers of every debugger payload (little-endian, nothing between).
void DebugWrite_U32(IBuffer* buffer, uint32_t value);
void DebugWrite_S32(IBuffer* buffer, int32_t value);
void DebugWrite_F32(IBuffer* buffer, float value);
void DebugWrite_F64(IBuffer* buffer, double value);
void DebugWrite_U64(IBuffer* buffer, uint64_t value);
// u32 bytes + 1, the bytes and a zero; a null text goes as "<null>".
void DebugWrite_Text(IBuffer* buffer, const char* text);

// u32 the whole kind word, then the payload by kind.
void Debug_WriteValue(IBuffer* buffer, const RValue* value);

// Views: u32 0xFFFFFFFF when no structure has the id, else the range header
// and the entries from the start.
void GetDSList(IBuffer* buffer, int32_t id, int32_t start);
void GetDSMap(IBuffer* buffer, int32_t id, int32_t start);
void GetDSStack(IBuffer* buffer, int32_t id, int32_t start);
void GetDSQueue(IBuffer* buffer, int32_t id, int32_t start);
void GetDSPriority(IBuffer* buffer, int32_t id, int32_t start);
// Width, height, then the columns: all of them (column < 0, at most 400
// cells) or the one asked for; none for a column outside the grid.
void GetDSGrid(IBuffer* buffer, int32_t id, int32_t column);
// The view of a kind number (0 .. 5); false for an unknown kind.
bool Debug_WriteDsView(IBuffer* buffer, int32_t kind, int32_t id, int32_t start);

// Setters: true when the element was changed.
bool SetDSList(int32_t id, int32_t index, const RValue* value);
bool SetDSMap(int32_t id, int32_t index, const RValue* value);
bool SetDSStack(int32_t id, int32_t index, const RValue* value);
bool SetDSQueue(int32_t id, int32_t index, const RValue* value);
bool SetDSPriority(int32_t id, int32_t index, const RValue* value);
bool SetDSGrid(int32_t id, int32_t x, int32_t y, const RValue* value);
// The setter of a kind number (the grid's with x = index); false for an
// unknown kind.
bool Debug_SetDsValue(int32_t kind, int32_t id, int32_t index, int32_t y, const RValue* value);

// The size and window of a paged list (at most 50 entries from the start; a
// negative start becomes 0 and sends all when there are at most 50, else
// none). The count of entries the caller then sends from *start.
int32_t Debug_WriteRange(IBuffer* buffer, int32_t total, int32_t* start);
