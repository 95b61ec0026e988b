// Feeds arbitrary bytes to the 3D model text reader, writes the model out and
// reads it back (from the second writing on the text must stay the same: the
// first may round integers above 2^24 that pass through a float), replays
// small models through the primitive builder into recorders, and frees
// everything.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "gfx/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > (1u << 16)) return 0;
  const uint32_t blocks = MemoryManager_BlockCount();
  const int id = Model_Create();
  Model3D* model = Model_Get(id);
  if (Model_LoadFromBytes(model, bytes, size)) {
    size_t length = 0;
    char* text = Model_ToText(model, &length);
    const int copy = Model_Create();
    for (int pass = 0; pass < 2; ++pass) {
      if (!Model_LoadFromBytes(Model_Get(copy), reinterpret_cast<const uint8_t*>(text), length)) __builtin_trap();
      size_t again = 0;
      char* next = Model_ToText(Model_Get(copy), &again);
      if (pass == 1 && (again != length || std::memcmp(text, next, length) != 0)) __builtin_trap();
      MemoryManager_Free(text);
      text = next;
      length = again;
    }
    MemoryManager_Free(text);
    // Every shape is bounded (steps at most 128), so a few dozen commands
    // stay small; longer models are only read.
    if (model->count <= 48) {
      Model_Draw(id, 1, 2, 3, -1);
      Model_Draw(id, 1, 2, 3, 0x01000000);
    }
  }
  Model_DestroyAll();
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
