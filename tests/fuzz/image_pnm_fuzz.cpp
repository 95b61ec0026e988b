// Feeds arbitrary bytes to the PNM reader (PBM, PGM and PPM, binary and text,
// through SDL2_image).
#include <cstddef>
#include <cstdint>

#include "image_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzImageReader(ImageFileKind::kPnm, data, size);
  return 0;
}
