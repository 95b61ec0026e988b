// What every fuzz target of an image reader checks: the bytes decoded as a
// file of one kind give width x height pixels whose last one can be read, or
// nothing; and whatever the reader allocated is given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/memory_manager.h"
#include "gfx/image_reader.h"

inline void FuzzImageReader(ImageFileKind kind, const uint8_t* data, size_t size) {
  const uint32_t blocks = MemoryManager_BlockCount();
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  if (Image_DecodeAs(kind, data, size, &pixels, &w, &h)) {
    if (w < 1 || h < 1 || pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) __builtin_trap();
    [[maybe_unused]] volatile uint32_t sum = pixels.front() + pixels.back();
  }
  Image_Recognise(data, size);
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
}
