// Feeds arbitrary bytes to the DDS reader and reads the decoded pixels, the
// last one included, whose place the header's size gives.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/image_dds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  int w = 0, h = 0;
  const bool sized = DDS_GetSize(data, size, &w, &h);
  std::vector<uint8_t> pixels;
  if (DDS_Decode(data, size, &pixels, &w, &h)) {
    if (!sized || pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) __builtin_trap();
    [[maybe_unused]] volatile uint32_t sum = pixels.front() + pixels.back();
  }
  return 0;
}
