// Loads arbitrary bytes into a buffer the way buffer_load and the partial
// loads copy a file in, then runs a script of typed and raw operations with
// arguments taken from the input, so every bound of the buffer class is hit
// with hostile offsets, lengths, types and alignments.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "core/value.h"
#include "ds/buffer.h"

namespace {

constexpr int32_t kMaxExercisedSize = 1 << 20;

class Input {
 public:
  Input(const uint8_t* bytes, size_t size) : p_(bytes), end_(bytes + size) {}
  bool Empty() const { return p_ >= end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    // Mostly small numbers, sometimes extreme ones.
    return (v & 0x80000000u) ? static_cast<int32_t>(v) : static_cast<int32_t>(v % 97) - 8;
  }
  // For what can make a grow buffer grow: any negative number, positive ones
  // kept small so that no run allocates gigabytes.
  int32_t Len() {
    const int32_t v = Int();
    return v < 0 ? v : v & 0xFFFF;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

void Operate(IBuffer& b, IBuffer& other, Input& in) {
  RValue v;
  RValue_MarkEmpty(&v);
  const int type = in.Byte() % 16;
  switch (in.Byte() % 18) {
    case 0:
      RValue_SetReal(&v, in.Int() * 1.5);
      b.Write(type, &v);
      break;
    case 1:
      RValue_SetString(&v, "text");
      b.Write(type, &v);
      break;
    case 2:
      b.Read(type, &v);
      break;
    case 3:
      b.Seek(in.Byte() % 4, in.Len());
      break;
    case 4:
      b.Peek(in.Int(), type, &v);
      break;
    case 5:
      RValue_SetReal(&v, in.Int());
      b.Poke(in.Int(), type, &v);
      break;
    case 6: {
      RValue_SetReal(&v, in.Int());
      const int32_t offset = in.Int(), length = in.Len(), stride = in.Int();
      b.Fill(offset, length, type, &v, stride, in.Byte() & 1);
      break;
    }
    case 7: {
      const int32_t from = in.Int(), length = in.Len();
      b.Copy(from, length, &other, in.Len());
      break;
    }
    case 8: {
      const int32_t from = in.Int(), length = in.Len();
      other.Copy(from, length, &b, in.Len());
      break;
    }
    case 9: {
      const int32_t from = in.Int(), length = in.Len();
      b.Copy(from, length, &b, in.Len());
      break;
    }
    case 10:
      b.Resize(in.Int() & 0x3FF);
      break;
    case 11: {
      uint8_t bytes[64] = {};
      b.WriteBytes(bytes, 1 + in.Byte() % 4, in.Byte() % 17);
      break;
    }
    case 12: {
      uint8_t bytes[64];
      b.ReadBytes(bytes, 1 + in.Byte() % 4, in.Byte() % 17);
      break;
    }
    case 13: {
      const int32_t offset = in.Int(), length = in.Len();
      b.MD5(&v, offset, length);
      break;
    }
    case 14: {
      const int32_t offset = in.Int(), length = in.Len();
      b.SHA1(&v, offset, length);
      break;
    }
    case 15: {
      const int32_t offset = in.Int(), length = in.Int();
      b.Base64Encode(&v, offset, length);
      break;
    }
    case 16: {
      const int32_t offset = in.Len(), length = in.Len();
      b.Base64Decode("QUJD+/9=", offset, length);
      break;
    }
    default: {
      char* text = b.ReadString();
      MemoryManager_Free(text);
      b.WriteString(in.Byte() & 1 ? nullptr : "s");
      break;
    }
  }
  RValue_Clear(&v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 8 || size > 4096) return 0;
  Input in(bytes, size);
  const int32_t type = in.Byte() % 5;
  const int32_t alignment = 1 << (in.Byte() % 11);
  const int32_t initial = in.Byte() % 64;
  const uint32_t blocks = MemoryManager_BlockCount();
  {
    IBuffer* b = type == kBufferFast ? static_cast<IBuffer*>(new Buffer_Fast(initial, alignment))
                                     : new Buffer_Standard(initial, type, alignment);
    Buffer_Standard other(in.Byte() % 32, in.Byte() % 3, 1);
    // The "file": what is left of the input, copied in as a load does.
    const int32_t sourceOffset = in.Int(), length = in.Len(), destOffset = in.Len();
    const auto fileSize = static_cast<int32_t>(size);
    Buffer_CopyMemory(b, bytes, fileSize, sourceOffset, length, destOffset, type == kBufferGrow || initial == 0,
                      type == kBufferWrap, false);
    for (int i = 0; i < 256 && !in.Empty(); ++i) {
      Operate(*b, other, in);
      if (b->usedSize > b->size || b->usedSize < 0 || b->size < 0) __builtin_trap();
      // Copies of a grow buffer onto its own end double it, so a run can
      // reach hundreds of megabytes, where a digest of the whole is seconds
      // of honest work, not a hang; past a megabyte nothing new is hit.
      if (b->size > kMaxExercisedSize || other.size > kMaxExercisedSize) break;
    }
    delete b;
  }
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
