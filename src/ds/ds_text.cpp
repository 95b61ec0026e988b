/*
 * Turns data structures and single values into text and back. The stack, queue, list, priority
 * queue and grid go through CDataStream as hex: a tag, their counts, then value records by way of
 * Value_WriteToStream and Value_ReadFromStream. Their readers check the tag and counts, fill
 * separate DsSlots and replace the old contents once the records have been read, so a rejected
 * text leaves the structure as it was. Maps use a different form, comma-separated entries of hex
 * fields without a tag, and their reader empties the map first.
 */
#include "ds/ds_text.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_priority.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"

namespace {

// Kinds whose 8 payload bytes are plain data. A pointer to a record (a
// string with marks, an array, an object) is neither written out as a number
// nor made from one.
bool PayloadIsData(uint32_t kind) {
  switch (kind & kValueKindMask) {
    case VALUE_REAL:
    case VALUE_PTR:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      return true;
    default:
      return false;
  }
}

// A record is the full kind with its marks, followed by a payload for reals, strings and arrays.
// The path holds the arrays now being written, outermost first.
void WriteValue(CDataStream* stream, const RValue* value, std::vector<const RefArray*>& path) {
  stream->WriteInt(static_cast<int32_t>(value->kind));
  if (value->Kind() == VALUE_REAL) {
    stream->WriteDouble(value->real);
  } else if (value->kind == VALUE_STRING) {
    stream->WriteString(value->str ? value->str->text : nullptr);
  } else if (value->kind == VALUE_ARRAY) {
    const RefArray* arr = value->arr;
    // Arrays leave the path when finished, so one that appears twice side by side is written in
    // full both times, while one met inside itself is cut. The depth limit keeps the recursion
    // bounded.
    bool cut = !arr || static_cast<int>(path.size()) >= kDsTextMaxArrayDepth;
    for (const RefArray* a : path) cut = cut || a == arr;
    // An array inside itself is written as an empty array where it recurs.
    if (cut) {
      stream->WriteInt(0);
      return;
    }
    path.push_back(arr);
    const int32_t rows = arr->rowCount > 0 ? arr->rowCount : 0;
    stream->WriteInt(rows);
    for (int32_t r = 0; r < rows; ++r) {
      const RefArrayRow& row = arr->rows[r];
      const int32_t length = row.length > 0 ? row.length : 0;
      stream->WriteInt(length);
      RValue scratch;
      for (int32_t i = 0; i < length; ++i) WriteValue(stream, RefArrayRow_At(row, i, &scratch), path);
    }
    path.pop_back();
  }
}

bool ReadValue(RValue* slot, CDataStream* stream, bool legacy, int depth) {
  RValue_Clear(slot);
  const auto kind = static_cast<uint32_t>(stream->ReadInt());
  if (legacy) {
    // A legacy record holds both a number and a string whatever its kind, so both are read to
    // leave the stream at the next record.
    const double number = stream->ReadDouble();
    char* text = stream->ReadString();
    if (kind == VALUE_STRING) {
      RValue_SetString(slot, text);
    } else {
      slot->kind = kind;
      if (PayloadIsData(kind)) slot->real = number;
    }
    MemoryManager_Free(text);
    return true;
  }
  slot->kind = kind;
  if ((kind & kValueKindMask) == VALUE_REAL) {
    slot->real = stream->ReadDouble();
  } else if (kind == VALUE_STRING) {
    char* text = stream->ReadString();
    // The slot already claims to be a string while none is stored, so it goes back to undefined
    // before the setter looks at it.
    slot->kind = VALUE_UNDEFINED;
    RValue_SetString(slot, text);
    MemoryManager_Free(text);
  } else if (kind == VALUE_ARRAY) {
    const int32_t rows = stream->ReadInt();
    // Each row needs at least its 4-byte length, so 40 remaining bytes allow 10 rows at most;
    // checking this first keeps a false count from causing a huge allocation.
    if (!DsText_CountFits(rows, *stream, 4)) return false;
    // The writer puts 0 rows at this depth, so an empty array is still accepted here.
    if (rows > 0 && depth >= kDsTextMaxArrayDepth) return false;
    RefArray* arr = RefArray_Create(slot);
    slot->arr = arr;
    if (rows == 0) return true;
    arr->rows = static_cast<RefArrayRow*>(QZ_ALLOC_ZERO(sizeof(RefArrayRow) * static_cast<size_t>(rows)));
    arr->rowCount = rows;
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t length = stream->ReadInt();
      if (!DsText_CountFits(length, *stream, 4)) return false;
      if (length == 0) continue;
      RefArrayRow& row = arr->rows[r];
      auto* items = static_cast<RValue*>(QZ_ALLOC_ZERO(sizeof(RValue) * static_cast<size_t>(length)));
      // The zeroed values are attached to the row before they are filled, so a failed read further
      // in leaves them reachable from the slot for release.
      RefArrayRow_SetValues(&row, items);
      row.length = length;
      for (int32_t i = 0; i < length; ++i) {
        if (!ReadValue(&items[i], stream, false, depth + 1)) return false;
      }
    }
  }
  return true;
}

// Reads `count` records into new slots; on a bad record every slot is
// released and false returned.
bool ReadRecords(DsSlots& slots, int32_t count, CDataStream* stream, bool legacy) {
  if (!slots.Reserve(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!Value_ReadFromStream(&slots.items[i], stream, legacy)) {
      slots.Free();
      return false;
    }
  }
  return true;
}

// Decodes a hex text and checks its tag.
bool OpenText(CDataStream& stream, const char* text, int32_t tag) {
  stream.FromHex(text);
  return stream.ReadInt() == tag;
}

}  // namespace

bool DsText_CountFits(int64_t count, const CDataStream& stream, int64_t minBytes) {
  // Dividing the remaining bytes instead of multiplying the count avoids overflow. minBytes must
  // be positive and is the smallest size of one record.
  return count >= 0 && count <= stream.Remaining() / minBytes && count <= kDsMaxSlots;
}

void Value_WriteToStream(CDataStream* stream, const RValue* value) {
  std::vector<const RefArray*> path;
  WriteValue(stream, value, path);
}

bool Value_ReadFromStream(RValue* slot, CDataStream* stream, bool legacy) {
  return ReadValue(slot, stream, legacy, 0);
}

// --- stack, queue, list, priority queue, grid ---

char* CDS_Stack::WriteToString() const {
  CDataStream stream;
  stream.WriteInt(kDsTagStack);
  stream.WriteInt(m_count);
  for (int32_t i = 0; i < m_count; ++i) Value_WriteToStream(&stream, &m_slots.items[i]);
  return stream.ToHex();
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy) {
  CDataStream stream;
  if (!OpenText(stream, text, kDsTagStack)) return false;
  const int32_t count = stream.ReadInt();
  if (!DsText_CountFits(count, stream, 4)) return false;
  DsSlots slots;
  if (!ReadRecords(slots, count, &stream, legacy)) return false;
  Clear();
  m_slots.Swap(slots);
  m_count = count;
  m_capacity = count;
  return true;
}

char* CDS_Queue::WriteToString() const {
  CDataStream stream;
  stream.WriteInt(kDsTagQueue);
  stream.WriteInt(m_end);
  stream.WriteInt(m_head);
  stream.WriteInt(m_capacity);
  // Slots are written up to the capacity, dead ones included, so that head and end keep their
  // meaning as indices: after three enqueues and one dequeue on a new queue the text holds end 3,
  // head 1 and 16 records.
  for (int32_t i = 0; i < m_capacity; ++i) Value_WriteToStream(&stream, &m_slots.items[i]);
  return stream.ToHex();
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
  CDataStream stream;
  if (!OpenText(stream, text, kDsTagQueue)) return false;
  const int32_t end = stream.ReadInt();
  const int32_t head = stream.ReadInt();
  const int32_t capacity = stream.ReadInt();
  if (head < 0 || head > end || end > capacity || !DsText_CountFits(capacity, stream, 4)) return false;
  DsSlots slots;
  if (!ReadRecords(slots, capacity, &stream, legacy)) return false;
  Clear();
  // A queue's Clear keeps its storage, so it is freed before the new slots are swapped in.
  m_slots.Free();
  m_slots.Swap(slots);
  m_end = end;
  m_head = head;
  m_capacity = capacity;
  return true;
}

char* CDS_List::WriteToString() const {
  CDataStream stream;
  stream.WriteInt(kDsTagList);
  const int32_t count = Size();
  stream.WriteInt(count);
  for (int32_t i = 0; i < count; ++i) Value_WriteToStream(&stream, &m_slots.items[i]);
  return stream.ToHex();
}

bool CDS_List::ReadFromString(const char* text, bool legacy) {
  CDataStream stream;
  if (!OpenText(stream, text, kDsTagList)) return false;
  const int32_t count = stream.ReadInt();
  if (!DsText_CountFits(count, stream, 4)) return false;
  DsSlots slots;
  if (!ReadRecords(slots, count, &stream, legacy)) return false;
  Clear();
  m_slots.Free();
  m_slots.Swap(slots);
  m_capacity = count;
  SetSize(count);
  m_staleEnd = m_slots.items;
  m_plainOnly = false;
  return true;
}

char* CDS_Priority::WriteToString() const {
  CDataStream stream;
  stream.WriteInt(kDsTagPriority);
  stream.WriteInt(m_count);
  for (int32_t i = 0; i < m_count; ++i) Value_WriteToStream(&stream, &m_priorities.items[i]);
  for (int32_t i = 0; i < m_count; ++i) Value_WriteToStream(&stream, &m_values.items[i]);
  return stream.ToHex();
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
  CDataStream stream;
  if (!OpenText(stream, text, kDsTagPriority)) return false;
  const int32_t count = stream.ReadInt();
  // An entry takes two records, a priority and a value, each at least 4 bytes long.
  if (!DsText_CountFits(count, stream, 8)) return false;
  DsSlots priorities;
  DsSlots values;
  if (!ReadRecords(priorities, count, &stream, legacy)) return false;
  if (!ReadRecords(values, count, &stream, legacy)) {
    // ReadRecords has released the values; the priorities read before them have to be freed here.
    priorities.Free();
    return false;
  }
  Clear();
  m_priorities.Swap(priorities);
  m_values.Swap(values);
  m_count = count;
  m_valueCapacity = count;
  m_priorityCapacity = count;
  return true;
}

char* CDS_Grid::WriteToString() const {
  CDataStream stream;
  stream.WriteInt(kDsTagGrid);
  stream.WriteInt(m_width);
  stream.WriteInt(m_height);
  for (int32_t x = 0; x < m_width && m_height > 0; ++x) {
    for (int32_t y = 0; y < m_height; ++y) Value_WriteToStream(&stream, Cell(x, y));
  }
  return stream.ToHex();
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
  CDataStream stream;
  if (!OpenText(stream, text, kDsTagGrid)) return false;
  const int32_t width = stream.ReadInt();
  const int32_t height = stream.ReadInt();
  if (width < 0 || height < 0) return false;
  // Multiplied in 64 bits, as 65536 by 65536 would overflow an int32. The check below also bounds
  // the product by kDsMaxSlots before it is cast down.
  const int64_t cells = static_cast<int64_t>(width) * height;
  if (!DsText_CountFits(cells, stream, 4)) return false;
  DsSlots slots;
  if (!slots.Reserve(static_cast<int32_t>(cells))) return false;
  // Without the height test, a text with height 0 and a huge width would pass the count check with
  // 0 cells and spin through the width for nothing.
  for (int32_t x = 0; x < width && height > 0; ++x) {
    for (int32_t y = 0; y < height; ++y) {
      // The text runs down one column after another, while storage goes row by row: with width 4,
      // cell (1, 2) is slot 4 * 2 + 1 = 9.
      if (!Value_ReadFromStream(&slots.items[static_cast<int64_t>(width) * y + x], &stream, legacy)) {
        slots.Free();
        return false;
      }
    }
  }
  Adopt(width, height, slots);
  return true;
}

// --- map entry text ---

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, uint8_t b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
}

void AppendField(std::string& out, const RValue* v) {
  if (v->kind == VALUE_STRING) {
    const char* text = (v->str && v->str->text) ? v->str->text : "";
    for (const char* c = text; *c; ++c) AppendHexByte(out, static_cast<uint8_t>(*c));
    return;
  }
  const uint64_t bits = PayloadIsData(v->kind) ? static_cast<uint64_t>(v->v64) : 0;
  // Most significant byte first, stopping where only zero bytes remain.
  for (int shift = 56; shift >= 0 && (bits << (56 - shift)) != 0; shift -= 8) {
    // 1.0 has the bits 3FF0000000000000 and is written as 3FF0; the reader fills the missing low
    // bytes with zeros. A payload of 0 gives an empty field.
    AppendHexByte(out, static_cast<uint8_t>(bits >> shift));
  }
}

// Only upper-case digits decode as the writer wrote them.
inline int DigitValue(char c) { return static_cast<unsigned char>(c) < 'A' ? c - 48 : c - 55; }

void DecodeField(const char* from, const char* to, bool isString, RValue* out) {
  const size_t length = static_cast<size_t>(to - from);
  if (isString) {
    std::vector<char> bytes(length / 2 + 1, '\0');
    for (size_t i = 0; i < length / 2; ++i) {
      bytes[i] = static_cast<char>(DigitValue(from[2 * i]) * 16 + DigitValue(from[2 * i + 1]));
    }
    RValue_SetString(out, bytes.data());
    return;
  }
  // Room for 8 bytes: digits past the 16th are ignored.
  uint8_t bytes[8] = {};
  for (size_t i = 0; i < length && i < 16; ++i) {
    const int nibble = DigitValue(from[i]);
    bytes[i / 2] = static_cast<uint8_t>(bytes[i / 2] + ((i % 2 == 0) ? nibble * 16 : nibble));
  }
  uint64_t bits = 0;
  for (uint8_t b : bytes) bits = bits << 8 | b;
  double real;
  std::memcpy(&real, &bits, 8);
  RValue_SetReal(out, real);
}

const char* FieldEnd(const char* p) {
  while (*p && *p != ':' && *p != ',') ++p;
  return p;
}

}  // namespace

char* CDS_Map::WriteToString() const {
  std::string out;
  ForEach([&](const MapPair* pair) {
    // Bit 0 says the key is a string, bit 1 that the value is: key "a" with value 1.0 becomes
    // 1:61:3FF0. Hex digits contain no separator, so nothing needs escaping.
    const int digit = (pair->key.kind == VALUE_STRING ? 1 : 0) + (pair->value.kind == VALUE_STRING ? 2 : 0);
    out += static_cast<char>('0' + digit);
    out += ':';
    AppendField(out, &pair->key);
    out += ':';
    AppendField(out, &pair->value);
    out += ',';
  });
  if (!out.empty()) out.pop_back();
  auto* text = static_cast<char*>(QZ_ALLOC(out.size() + 1));
  std::memcpy(text, out.c_str(), out.size() + 1);
  return text;
}

bool CDS_Map::ReadFromString(const char* text, bool /*legacy*/) {
  // Emptied before the text is looked at, so null or empty text succeeds with an empty map.
  FreeElements();
  if (!text || !*text) return true;
  const char* p = text;
  auto skip = [&p] {
    // Stops at the terminator, so a text cut short yields empty fields instead of a read past its
    // end.
    if (*p) ++p;
  };
  RValue key;
  RValue value;
  // The setters in DecodeField must meet undefined values and not leftover bytes on the first
  // pass.
  key.v64 = value.v64 = 0;
  key.flags = value.flags = 0;
  key.kind = value.kind = VALUE_UNDEFINED;
  for (;;) {
    const int digit = static_cast<unsigned char>(*p) - '0';
    skip();
    skip();
    const char* end = FieldEnd(p);
    DecodeField(p, end, (digit & 1) != 0, &key);
    p = end;
    skip();
    end = FieldEnd(p);
    DecodeField(p, end, (digit & 2) != 0, &value);
    p = end;
    AddUnchecked(&key, &value);
    // A comma at the very end does not start another entry.
    if (!p[0] || !p[1]) break;
    ++p;
  }
  RValue_Clear(&key);
  RValue_Clear(&value);
  return true;
}
