// Feeds arbitrary bytes to the BMP reader, converts the result both ways into
// 32-bit bitmaps and runs the image operations over them; then to the image
// reader's BMP path (the other BMP variants through SDL2_image) and its DIB
// path (the same bytes as a DIB without its file header).
#include <cstddef>
#include <cstdint>

#include "core/memory_manager.h"
#include "gfx/bitmap.h"
#include "image_reader_fuzz.h"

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
  FuzzImageReader(ImageFileKind::kBmp, data, size);
  FuzzImageReader(ImageFileKind::kDib, data, size);
  return 0;
}
