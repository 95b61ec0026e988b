// Feeds arbitrary bytes to the BMP reader, converts the result both ways into
// 32-bit bitmaps and runs the image operations over them.
#include <cstddef>
#include <cstdint>

#include "core/memory_manager.h"
#include "gfx/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const uint32_t blocks = MemoryManager_BlockCount();
  {
    TBitmap bitmap;
    bitmap.LoadFromStream(data, size);
    CBitmap32 opaque(bitmap, true, true);
    CBitmap32 alpha(bitmap, false, false, true);
    int32_t box[4];
    opaque.GetBoundingBox(box);
    alpha.SetAlphaFromBitmap(opaque);
    alpha.Stretch(7, 5);
    TBitmap copy;
    copy.CopyFrom(bitmap);
    if (TBitmap* out = alpha.CreateBitmap()) delete out;
  }
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
