// Feeds arbitrary bytes to the PFM reader.
#include <cstddef>
#include <cstdint>

#include "image_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzImageReader(ImageFileKind::kPfm, data, size);
  return 0;
}
