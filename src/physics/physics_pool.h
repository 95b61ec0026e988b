// Records that come and go with every body or fixture (the body records, the
// fixtures' filter records) are kept on a free list of their size when freed
// rather than handed back to the heap, so that setting up a world of many
// bodies makes no heap call for them after the first. The physics runs on
// the main thread only.
#pragma once

#include <cstddef>
#include <new>

template <typename T>
class PhysicsRecordPool {
 public:
  static void* Take() {
    if (Block* b = free_) {
      free_ = b->next;
      return b;
    }
    return ::operator new(sizeof(Block));
  }
  static void Give(void* record) {
    if (!record) return;
    auto* b = static_cast<Block*>(record);
    b->next = free_;
    free_ = b;
  }

 private:
  union Block {
    Block* next;
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the heap's alignment suits the record");
  static inline Block* free_ = nullptr;
};
