/*
 * Puts saved-game items into a buffer and takes them back out, with every number passing through
 * an RValue that holds a real. This code writes no names or type marks for plain numbers and
 * texts, so a reader must ask for the same items in the same order as they were written. Failure
 * is sticky on both sides: the writer carries on but its ok flag never turns true again, and the
 * reader stops touching the buffer once a reason is set.
 */
#include "io/save_stream.h"

#include <cmath>

#include "core/memory_manager.h"
#include "ds/buffer.h"
#include "ds/value_buffer.h"

const char kSaveEndsEarly[] = "it ends early";
const char kSaveCountTooLarge[] = "it counts more records than it holds";

void SaveWriter::Number(int type, double v) {
  RValue item;
  RValue_MarkEmpty(&item);
  RValue_SetReal(&item, v);
  if (buffer_->Write(type, &item) != kBufferOk) ok_ = false;
}

void SaveWriter::S16(int32_t v) { Number(kBufferS16, v); }
void SaveWriter::S32(int32_t v) { Number(kBufferS32, v); }
void SaveWriter::U32(uint32_t v) { Number(kBufferU32, v); }
void SaveWriter::F32(float v) { Number(kBufferF32, v); }
void SaveWriter::F64(double v) { Number(kBufferF64, v); }
void SaveWriter::Flag(bool v) { Number(kBufferS32, v ? 1 : 0); }

void SaveWriter::Text(const char* text) {
  if (buffer_->WriteString(text) != kBufferOk) ok_ = false;
}

void SaveWriter::Value(const RValue* v) {
  if (!RValue_WriteToBuffer(v, buffer_, &unwritable_)) ok_ = false;
}

namespace {

// The binary form carries no payload for objects, accessors, iterators and
// vectors; such a value read back would be followed to nothing later, so it
// loads as undefined, inside arrays too.
void KeepRestorable(RValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_UNSET:
      return;
    case VALUE_ARRAY:
      // An array value without storage has no rows to visit and is kept as it is.
      if (!v->arr) return;
      for (int32_t r = 0; r < v->arr->rowCount; ++r) {
        // A row of numbers holds only what is restorable.
        RefArrayRow& row = v->arr->rows[r];
        if (RefArrayRow_HoldsNumbers(row)) continue;
        auto* items = reinterpret_cast<RValue*>(row.block);
        for (int32_t i = 0; i < row.length; ++i) KeepRestorable(&items[i]);
      }
      return;
    default:
      RValue_MarkEmpty(v);
      return;
  }
}

}  // namespace

void SaveReader::Fail(const char* reason) {
  // The first reason wins, because later failures are usually only consequences of it.
  if (!reason_) reason_ = reason;
}

int64_t SaveReader::Remaining() const {
  const int64_t left = static_cast<int64_t>(buffer_->size) - buffer_->position;
  // A read can leave the position beyond the size: size 10 and position 12 give 0 here, not -2.
  return left > 0 ? left : 0;
}

double SaveReader::Number(int type) {
  if (!ok()) return 0;
  RValue item;
  RValue_MarkEmpty(&item);
  const bool read = buffer_->Read(type, &item) == kBufferOk && item.Kind() == VALUE_REAL;
  const double v = read ? item.real : 0;
  RValue_Clear(&item);
  if (!read) Fail(kSaveEndsEarly);
  return read ? v : 0;
}

int32_t SaveReader::S16() { return static_cast<int32_t>(Number(kBufferS16)); }
int32_t SaveReader::S32() { return static_cast<int32_t>(Number(kBufferS32)); }
// Going through a 64-bit integer keeps the upper half of the range: 4294967295 arrives intact,
// where an int32 could not hold it.
uint32_t SaveReader::U32() { return static_cast<uint32_t>(std::llround(Number(kBufferU32))); }
float SaveReader::F32() { return static_cast<float>(Number(kBufferF32)); }
double SaveReader::F64() { return Number(kBufferF64); }
bool SaveReader::Flag() { return S32() != 0; }

std::string SaveReader::Text() {
  if (!ok()) return std::string();
  char* text = buffer_->ReadString();
  // A text cut off by the end of the bytes has no NUL: the position then lies
  // past the end.
  if (!text || buffer_->position > buffer_->size) {
    MemoryManager_Free(text);
    Fail(kSaveEndsEarly);
    return std::string();
  }
  std::string result(text);
  MemoryManager_Free(text);
  return result;
}

bool SaveReader::Value(RValue* out) {
  RValue_MarkEmpty(out);
  if (!ok()) return false;
  if (!RValue_ReadFromBuffer(out, buffer_) || buffer_->position > buffer_->size) {
    RValue_Clear(out);
    Fail(kSaveEndsEarly);
    return false;
  }
  KeepRestorable(out);
  return true;
}

int32_t SaveReader::Count(int64_t minBytes) {
  const int32_t n = S32();
  // A failed read also gives 0, so this test is what tells it from a stored count of 0.
  if (!ok()) return -1;
  // The product is taken in 64 bits so that a huge count cannot wrap to a small one. With minBytes
  // 44, a count of 3 needs 132 bytes and is refused when 131 remain; a minBytes below 1 counts as
  // 1.
  if (n < 0 || static_cast<int64_t>(n) * (minBytes > 0 ? minBytes : 1) > Remaining()) {
    Fail(kSaveCountTooLarge);
    return -1;
  }
  return n;
}
