// Feeds arbitrary bytes to the reader of values in their binary form, as a
// save game or a packet would hand it over.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "core/value.h"
#include "ds/buffer.h"
#include "ds/value_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > static_cast<size_t>(kBufferMaxSize)) return 0;
  // The first byte picks the buffer's kind and alignment, so the wrap and
  // aligned paths are read too.
  const uint8_t shape = size > 0 ? bytes[0] : 0;
  const int32_t type = (shape & 1) ? kBufferWrap : kBufferFixed;
  const int32_t alignment = 1 << ((shape >> 1) & 3);
  const int32_t n = static_cast<int32_t>(size);
  Buffer_Standard buffer(n, type, alignment);
  if (n > 0) std::memcpy(buffer.data, bytes, size);
  buffer.Seek(0, 1);

  const uint32_t blocks = MemoryManager_BlockCount();
  // Values follow one another until the bytes run out.
  for (int i = 0; i < 64; ++i) {
    RValue v;
    RValue_MarkEmpty(&v);
    const bool ok = RValue_ReadFromBuffer(&v, &buffer);
    RValue_Clear(&v);
    if (!ok) break;
  }
  // Whatever was read is released again.
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
