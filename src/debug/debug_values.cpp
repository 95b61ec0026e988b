/*
 * Encodes script values and the six kinds of data structure as little-endian bytes for the
 * debugger, and stores a value it supplies into a single element. A view finds its structure by
 * id, writes a header saying how many entries follow, then passes each entry to Debug_WriteValue.
 * Five kinds share the paged header of Debug_WriteRange, while the grid writes its own, counted in
 * columns. The setters count positions in the same order as the views, so an index taken from a
 * view names the same element as long as the structure has not changed in between. No state is
 * kept here between calls.
 */
#include "debug/debug_values.h"

#include <cstring>

#include "core/debug_handles.h"
#include "core/value.h"
#include "core/console.h"
#include "debug/debug_link.h"
#include "ds/buffer.h"
#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_priority.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "ds/ds_tables.h"
#include "vm/breakpoints.h"

namespace {

// Goes out in the place of the size field (the width, for a grid) and ends the view, so a reader
// has to test for it before expecting a count.
constexpr uint32_t kNotFound = 0xFFFFFFFFu;
// The kind of a value as the debugger reads it: the flag bits above are not
// part of it.
constexpr uint32_t kDebugKindMask = 0x0FFFFFFF;
// A grid sends all its columns only up to this many cells.
constexpr int64_t kGridAllCellsLimit = 400;

// Shifting makes the byte order independent of the host: 0x0102 with n = 4 goes out as 02 01 00
// 00. n must not exceed 8, the size of the local array.
void PutLE(IBuffer* buffer, uint64_t bits, int n) {
  uint8_t bytes[8];
  for (int i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  buffer->WriteBytes(bytes, 1, n);
}

}  // namespace

void DebugWrite_U32(IBuffer* buffer, uint32_t value) { PutLE(buffer, value, 4); }
void DebugWrite_S32(IBuffer* buffer, int32_t value) { PutLE(buffer, static_cast<uint32_t>(value), 4); }
void DebugWrite_F32(IBuffer* buffer, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutLE(buffer, bits, 4);
}
void DebugWrite_F64(IBuffer* buffer, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  PutLE(buffer, bits, 8);
}
void DebugWrite_U64(IBuffer* buffer, uint64_t value) { PutLE(buffer, value, 8); }

void DebugWrite_Text(IBuffer* buffer, const char* text) { Debug_WriteString(buffer, text); }

// The payload has no length of its own, so the reader derives it from the kind word: 8 bytes for a
// real, 4 for an int32, a counted text for a string. Changing a case here changes the format for
// every view.
void Debug_WriteValue(IBuffer* buffer, const RValue* value) {
  DebugWrite_U32(buffer, value->kind);
  switch (value->kind & kDebugKindMask) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // A bool shares the real's field and travels as an 8-byte double too.
      DebugWrite_F64(buffer, value->real);
      break;
    case VALUE_STRING:
      DebugWrite_Text(buffer, value->str ? value->str->text : nullptr);
      break;
    case VALUE_ARRAY:
      // Arrays, pointers and objects go as 64-bit handles and are not expanded here; an array's
      // rows are requested separately with this handle.
      DebugWrite_U64(buffer, DebugHandle_ForArray(value->arr));
      break;
    case VALUE_PTR:
      DebugWrite_U64(buffer, DebugHandle_ForPointer(value->ptr));
      break;
    case VALUE_OBJECT:
      DebugWrite_U64(buffer, DebugHandle_ForObject(value->obj));
      break;
    case VALUE_INT32:
      DebugWrite_S32(buffer, value->v32);
      break;
    case VALUE_INT64:
      DebugWrite_U64(buffer, static_cast<uint64_t>(value->v64));
      break;
    default:
      // Other kinds consist of the kind word alone.
      break;
  }
}

void GetDSList(IBuffer* buffer, int32_t id, int32_t start) {
  CDS_List* list = DsList_Lookup(id);
  if (!list) {
    DebugWrite_U32(buffer, kNotFound);
    return;
  }
  // The range call may rewrite start (a negative one becomes 0), so the loop must index from it
  // only after the call. With 120 entries and start 100 it returns 20 and entries 100 to 119
  // follow.
  const int32_t count = Debug_WriteRange(buffer, list->Size(), &start);
  for (int32_t i = 0; i < count; ++i) Debug_WriteValue(buffer, list->Get(start + i));
}

void GetDSStack(IBuffer* buffer, int32_t id, int32_t start) {
  CDS_Stack* stack = DsStack_Lookup(id);
  if (!stack) {
    DebugWrite_U32(buffer, kNotFound);
    return;
  }
  const int32_t count = Debug_WriteRange(buffer, stack->Size(), &start);
  // Position 0 is the top of the stack, and SetDSStack counts the same way.
  for (int32_t k = 0; k < count; ++k) Debug_WriteValue(buffer, stack->FromTop(start + k));
}

void GetDSQueue(IBuffer* buffer, int32_t id, int32_t start) {
  CDS_Queue* queue = DsQueue_Lookup(id);
  if (!queue) {
    DebugWrite_U32(buffer, kNotFound);
    return;
  }
  const int32_t count = Debug_WriteRange(buffer, queue->Size(), &start);
  for (int32_t k = 0; k < count; ++k) Debug_WriteValue(buffer, queue->FromHead(start + k));
}

void GetDSPriority(IBuffer* buffer, int32_t id, int32_t start) {
  CDS_Priority* priority = DsPriority_Lookup(id);
  if (!priority) {
    DebugWrite_U32(buffer, kNotFound);
    return;
  }
  const int32_t count = Debug_WriteRange(buffer, priority->Size(), &start);
  for (int32_t k = 0; k < count; ++k) {
    const CDS_Priority* p = priority;
    Debug_WriteValue(buffer, p->ValueAt(start + k));
    // Each entry is a full value followed by its priority as a bare double without a kind word.
    DebugWrite_F64(buffer, p->PriorityAt(start + k)->real);
  }
}

void GetDSMap(IBuffer* buffer, int32_t id, int32_t start) {
  CDS_Map* map = DsMap_Lookup(id);
  if (!map) {
    DebugWrite_U32(buffer, kNotFound);
    return;
  }
  const int32_t count = Debug_WriteRange(buffer, map->Size(), &start);
  int32_t seen = 0;
  int32_t written = 0;
  map->ForEach([&](MapPair* pair) {
    // The walk has no early exit, so pairs outside the window are passed over. With 120 pairs and
    // start 50, the first 50 are skipped, 50 are written and the last 20 are visited for nothing.
    // The increment must stay in the first operand so that every visited pair is counted.
    if (seen++ < start || written >= count) return;
    Debug_WriteValue(buffer, &pair->key);
    Debug_WriteValue(buffer, &pair->value);
    ++written;
  });
  // Runs only if the walk yielded fewer pairs than the header announced; it logs one line for each
  // missing pair.
  for (; written < count; ++written) {
    DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->Size(), start, count);
  }
}

void GetDSGrid(IBuffer* buffer, int32_t id, int32_t column) {
  CDS_Grid* grid = DsGrid_Lookup(id);
  if (!grid) {
    DebugWrite_U32(buffer, kNotFound);
    return;
  }
  const int32_t width = grid->Width();
  const int32_t height = grid->Height();
  DebugWrite_U32(buffer, static_cast<uint32_t>(width));
  DebugWrite_U32(buffer, static_cast<uint32_t>(height));
  int32_t first = 0;
  int32_t columns = 0;
  if (column < 0) {
    // The product is taken in 64 bits so that large dimensions cannot overflow. A 20 x 20 grid
    // (400 cells) is sent whole; 21 x 20 (420) sends 0 columns, leaving the debugger to ask for
    // them singly.
    columns = static_cast<int64_t>(width) * height <= kGridAllCellsLimit ? width : 0;
  } else if (column < width) {
    // A column outside the grid has no cells to send.
    first = column;
    columns = 1;
  }
  DebugWrite_U32(buffer, static_cast<uint32_t>(columns));
  // Cells go column by column, top index first. The header holds the number of columns but not
  // which one, so the reader must remember what it asked for.
  for (int32_t x = first; x < first + columns; ++x) {
    for (int32_t y = 0; y < height; ++y) Debug_WriteValue(buffer, grid->Cell(x, y));
  }
}

// For a grid, start is the column. On false nothing has been written to the buffer.
bool Debug_WriteDsView(IBuffer* buffer, int32_t kind, int32_t id, int32_t start) {
  switch (kind) {
    case kDebugDsList: GetDSList(buffer, id, start); return true;
    case kDebugDsMap: GetDSMap(buffer, id, start); return true;
    case kDebugDsStack: GetDSStack(buffer, id, start); return true;
    case kDebugDsQueue: GetDSQueue(buffer, id, start); return true;
    case kDebugDsPriority: GetDSPriority(buffer, id, start); return true;
    case kDebugDsGrid: GetDSGrid(buffer, id, start); return true;
    default: return false;
  }
}

namespace {

// Shared last step of the setters that work through an element pointer; a null element is reported
// as false instead of being assigned to.
bool Store(RValue* element, const RValue* value) {
  if (!element) return false;
  RValue_Assign(element, value);
  return true;
}

}  // namespace

bool SetDSList(int32_t id, int32_t index, const RValue* value) {
  CDS_List* list = DsList_Lookup(id);
  return list && Store(list->Writable(index), value);
}

bool SetDSStack(int32_t id, int32_t index, const RValue* value) {
  CDS_Stack* stack = DsStack_Lookup(id);
  return stack && Store(stack->FromTop(index), value);
}

bool SetDSQueue(int32_t id, int32_t index, const RValue* value) {
  CDS_Queue* queue = DsQueue_Lookup(id);
  return queue && Store(queue->FromHead(index), value);
}

bool SetDSPriority(int32_t id, int32_t index, const RValue* value) {
  CDS_Priority* priority = DsPriority_Lookup(id);
  // Replaces the value and leaves the priority stored with it alone.
  return priority && Store(priority->ValueAt(index), value);
}

bool SetDSMap(int32_t id, int32_t index, const RValue* value) {
  CDS_Map* map = DsMap_Lookup(id);
  // Rejects a bad index before the walk, which would otherwise visit the whole map without a
  // match.
  if (!map || index < 0 || index >= map->Size()) return false;
  RValue* element = nullptr;
  int32_t seen = 0;
  map->ForEach([&](MapPair* pair) {
    // The index is a position in walk order, as in GetDSMap, not a key. The pair keeps its key and
    // only its value is replaced.
    if (seen++ == index) element = &pair->value;
  });
  return Store(element, value);
}

bool SetDSGrid(int32_t id, int32_t x, int32_t y, const RValue* value) {
  CDS_Grid* grid = DsGrid_Lookup(id);
  // The grid is written through SetCell, not Store, so the bounds have to be checked here.
  if (!grid || !grid->Contains(x, y)) return false;
  grid->SetCell(x, y, value);
  return true;
}

// Only the grid uses y; the other kinds ignore it.
bool Debug_SetDsValue(int32_t kind, int32_t id, int32_t index, int32_t y, const RValue* value) {
  switch (kind) {
    case kDebugDsList: return SetDSList(id, index, value);
    case kDebugDsMap: return SetDSMap(id, index, value);
    case kDebugDsStack: return SetDSStack(id, index, value);
    case kDebugDsQueue: return SetDSQueue(id, index, value);
    case kDebugDsPriority: return SetDSPriority(id, index, value);
    case kDebugDsGrid: return SetDSGrid(id, index, y, value);
    default: return false;
  }
}

namespace {

// A u32 field written from a real, as the buffer writes one.
void WriteRangeU32(IBuffer* buffer, double value) {
  // A double holds every int32 exactly, so counts pass through the real unchanged.
  RValue v{};
  v.real = value;
  v.kind = VALUE_REAL;
  buffer->Write(kBufferU32, &v);
}

}  // namespace

// Writes the total, then the number of entries to follow; the adjusted start returns through the
// pointer and is not sent. For a total of 120, start 0 gives 50, start 100 gives 20, start 130
// gives -10 raised to 0, and start -1 gives 0 because 120 exceeds a page.
int32_t Debug_WriteRange(IBuffer* buffer, int32_t total, int32_t* start) {
  constexpr int32_t kPage = 50;
  WriteRangeU32(buffer, total);
  int32_t count;
  if (*start < 0) {
    *start = 0;
    count = total <= kPage ? total : 0;
  } else {
    count = total - *start;
    if (count > kPage) count = kPage;
  }
  // A start at or past the end sends nothing.
  if (count < 0) count = 0;
  // Written after all clamping, because callers send exactly the returned number of entries and
  // the two must agree.
  WriteRangeU32(buffer, count);
  return count;
}
