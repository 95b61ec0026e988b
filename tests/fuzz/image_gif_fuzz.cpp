// Feeds arbitrary bytes to the GIF decoder and reads the decoded pixels.
#include <cstddef>
#include <cstdint>

#include "core/memory_manager.h"
#include "gfx/image_decoders.h"

// Decoded pixels belong to the caller, and the run traps unless the block count is back at its
// starting value once they are freed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const uint32_t blocks = MemoryManager_BlockCount();
  int w = 0, h = 0;
  uint8_t* pixels = ReadGIF(data, size, &w, &h);
  if (pixels) {
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    // For a 3x2 image n is 24, so this touches pixels[23]; volatile keeps the reads from being
    // optimised away.
    [[maybe_unused]] volatile uint32_t sum = pixels[0] + pixels[n - 1];
    MemoryManager_Free(pixels);
  }
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
