// Arbitrary bytes held the way the loader holds a game data container: a copy
// through the memory manager whose length word is made to match, so that only
// the chunks are of interest; and the first chunk of a tag in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "io/game_data.h"

struct FuzzChunk {
  uint32_t tag = 0;
  uint8_t* data = nullptr;
  uint32_t length = 0;
  int version = 15;  // the header's bytecode version
};

// The copy becomes the held container; size must be at least 8.
inline uint8_t* FuzzContainer_Hold(const uint8_t* bytes, size_t size) {
  auto* container = static_cast<uint8_t*>(QZ_ALLOC(size));
  std::memcpy(container, bytes, size);
  const uint32_t rest = static_cast<uint32_t>(size - 8);
  std::memcpy(container + 4, &rest, 4);
  g_gameData.bytes = container;
  g_gameData.size = static_cast<uint32_t>(size);
  return container;
}

inline void FuzzContainer_Release(uint8_t* container) {
  g_gameData = GameDataState{};
  MemoryManager_Free(container);
}

// False when the chunks do not walk or none has the tag.
inline bool FuzzContainer_Find(uint32_t tag, FuzzChunk* found) {
  found->tag = tag;
  auto visit = [](void* context, uint32_t t, uint8_t* data, uint32_t length) {
    auto* f = static_cast<FuzzChunk*>(context);
    if (t == f->tag && !f->data) {
      f->data = data;
      f->length = length;
    } else if (t == ChunkTag("GEN8") && length >= 2) {
      f->version = data[1];
    }
  };
  return GameData_WalkChunks(g_gameData.bytes, g_gameData.size, visit, found) && found->data;
}
