/*
 * Turns a value into a recursive record in a buffer and back. A record is a kind word, then a
 * double for a real, the text for a string, or for an array a row count and, for each row, a
 * length and its element records. The writer carries on after a failure and reports it at the end,
 * while the reader stops at the first bad part. Both limit array depth by kValueMaxNesting.
 */
#include "ds/value_buffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "core/value.h"
#include "ds/buffer.h"

namespace {

bool WriteNumber(IBuffer* buffer, int type, double number) {
  RValue n;
  n.real = number;
  n.flags = 0;
  n.kind = VALUE_REAL;
  return buffer->Write(type, &n) == kBufferOk;
}

bool WriteKind(IBuffer* buffer, uint32_t kind) {
  // The kind word goes out bit for bit, marks included.
  return WriteNumber(buffer, kBufferS32, static_cast<int32_t>(kind));
}

// ancestors: the arrays being written around this value, so that an array
// holding itself (directly or further down) ends instead of recursing forever.
bool WriteValue(const RValue* v, IBuffer* buffer, std::vector<const RefArray*>& ancestors, bool* unwritable) {
  if (v->Kind() == VALUE_ARRAY && v->arr &&
      (ancestors.size() >= static_cast<size_t>(kValueMaxNesting) ||
       std::find(ancestors.begin(), ancestors.end(), v->arr) != ancestors.end())) {
    // An undefined record takes the array's place, so that the row around it still has as many
    // elements as its length says.
    WriteKind(buffer, VALUE_UNDEFINED);
    *unwritable = true;
    return false;
  }
  bool ok = WriteKind(buffer, v->kind);
  switch (v->Kind()) {
    case VALUE_REAL:
      ok &= WriteNumber(buffer, kBufferF64, v->real);
      break;
    case VALUE_STRING: {
      const char* text = RValue_GetString(v);
      ok &= buffer->WriteString(text ? text : "") == kBufferOk;
      break;
    }
    case VALUE_ARRAY: {
      const RefArray* arr = v->arr;
      // A null array is written as 0 rows and reads back as an empty array.
      const int32_t rowCount = arr ? std::max(arr->rowCount, 0) : 0;
      ok &= WriteNumber(buffer, kBufferS32, rowCount);
      if (!arr) break;
      ancestors.push_back(arr);
      for (int32_t r = 0; r < rowCount; ++r) {
        const RefArrayRow& row = arr->rows[r];
        const int32_t length = std::max(row.length, 0);
        ok &= WriteNumber(buffer, kBufferS32, length);
        RValue scratch;
        for (int32_t i = 0; i < length; ++i) {
          ok &= WriteValue(RefArrayRow_At(row, i, &scratch), buffer, ancestors, unwritable);
        }
      }
      // Only arrays around the current value count, so one array held twice side by side is
      // written twice in full.
      ancestors.pop_back();
      break;
    }
    default:
      break;
  }
  return ok;
}

struct ValueReader {
  IBuffer* buffer;
  // Bytes that the rest of the value can still take up: each kind word, count
  // and element costs at least 4, so counts are checked against it before
  // anything is allocated for them.
  int64_t budget;

  bool Charge(int64_t n) {
    if (n < 0 || n > budget) return false;
    budget -= n;
    return true;
  }
  bool Number(int type, double* out) {
    RValue n;
    RValue_MarkEmpty(&n);
    const bool ok = buffer->Read(type, &n) == kBufferOk && n.Kind() == VALUE_REAL;
    *out = ok ? n.real : 0;
    RValue_Clear(&n);
    return ok;
  }
  // A count of items of at least 4 bytes each; -1 when bad.
  int32_t Count() {
    double d = 0;
    if (!Charge(4) || !Number(kBufferS32, &d)) return -1;
    const auto n = static_cast<int32_t>(d);  // an s32 read is always in range
    // Items are checked here but charged when they are read. With a budget of 12, the count itself
    // takes 4 and leaves 8, so 2 items pass and 3 give -1.
    if (n < 0 || static_cast<int64_t>(n) * 4 > budget) return -1;
    return n;
  }
};

bool ReadValue(RValue* v, ValueReader& reader, int depth) {
  double word = 0;
  if (!reader.Charge(4) || !reader.Number(kBufferS32, &word)) {
    RValue_MarkEmpty(v);
    return false;
  }
  const auto kind = static_cast<uint32_t>(static_cast<int32_t>(word));
  switch (kind & kValueKindMask) {
    case VALUE_REAL: {
      double real = 0;
      if (!reader.Charge(8) || !reader.Number(kBufferF64, &real)) {
        RValue_MarkEmpty(v);
        return false;
      }
      v->kind = kind;
      v->real = real;
      return true;
    }
    case VALUE_STRING: {
      char* text = reader.buffer->ReadString();
      if (!text || !reader.Charge(static_cast<int64_t>(std::strlen(text)) + 1)) {
        MemoryManager_Free(text);
        RValue_MarkEmpty(v);
        return false;
      }
      v->kind = kind;
      v->str = RefString_New(text);
      MemoryManager_Free(text);
      return true;
    }
    case VALUE_ARRAY: {
      // The slot becomes an array first, so that a return of false further on leaves something the
      // caller can release.
      v->kind = kind;
      v->arr = RefArray_Create(v);
      if (depth >= kValueMaxNesting) return false;
      const int32_t rowCount = reader.Count();
      if (rowCount < 0) return false;
      RefArray* arr = v->arr;
      arr->rows = static_cast<RefArrayRow*>(QZ_ALLOC_ZERO(sizeof(RefArrayRow) * rowCount));
      arr->rowCount = rowCount;
      for (int32_t r = 0; r < rowCount; ++r) {
        const int32_t length = reader.Count();
        if (length < 0) return false;
        RefArrayRow& row = arr->rows[r];
        auto* items = static_cast<RValue*>(QZ_ALLOC_ZERO(sizeof(RValue) * length));
        RefArrayRow_SetValues(&row, items);
        // Set before the elements are read: after a failure, those not reached are zero bytes, the
        // real 0, and the row can be released whole.
        row.length = length;
        for (int32_t i = 0; i < length; ++i) {
          if (!ReadValue(&items[i], reader, depth + 1)) return false;
        }
      }
      return true;
    }
    default:
      // Other kinds carry nothing in this form; the payload stays.
      v->kind = kind;
      return true;
  }
}

}  // namespace

bool RValue_WriteToBuffer(const RValue* v, IBuffer* buffer, bool* unwritable) {
  std::vector<const RefArray*> ancestors;
  bool cut = false;
  const bool ok = WriteValue(v, buffer, ancestors, &cut);
  // Only ever set to true, so one flag can gather the outcome of several calls; null is allowed.
  if (unwritable && cut) *unwritable = true;
  return ok;
}

// The slot is overwritten without a release, so it must own nothing on entry. The budget is the
// bytes from the position to the end, 24 for size 64 at position 40; for a wrap buffer it is the
// whole size, whatever the position.
bool RValue_ReadFromBuffer(RValue* v, IBuffer* buffer) {
  ValueReader reader{buffer, buffer->type == kBufferWrap
                                 ? buffer->size
                                 : std::max<int64_t>(0, static_cast<int64_t>(buffer->size) -
                                                            buffer->position)};
  return ReadValue(v, reader, 0);
}
