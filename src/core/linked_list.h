// Doubly linked list of pointers that it does not own. Its nodes come from
// blocks of its own (from the memory manager), so that a walk over a list
// reads them from neighbouring memory rather than one line for each node,
// wherever the values' own memory put them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/memory_manager.h"

template <typename T>
struct SLinkedList {
  struct Node {
    Node* next;
    Node* prev;
    T* value;
  };

  SLinkedList() = default;
  SLinkedList(const SLinkedList&) = delete;
  SLinkedList& operator=(const SLinkedList&) = delete;
  ~SLinkedList() {
    FreeBlocks();
    MemoryManager_Free(held_);
  }

  Node* first = nullptr;
  Node* last = nullptr;
  int count = 0;

  void Append(T* value) {
    Node* node = NewNode();
    node->next = nullptr;
    node->prev = last;
    node->value = value;
    if (last) last->next = node; else first = node;
    last = node;
    ++count;
    Held* h = Find(value);
    if (h) {
      ++h->count;
      return;
    }
    if (2 * (heldCount_ + 1) > heldCapacity_) Rehash(heldCapacity_ ? heldCapacity_ * 2 : 16);
    h = Slot(value);
    *h = Held{value, node, 1};
    ++heldCount_;
  }
  // Removes the first node holding the value; false when there is none.
  bool Remove(const T* value) {
    Held* h = Find(value);
    if (!h) return false;
    Node* node = h->first;
    if (--h->count == 0) {
      Erase(h);
    } else {
      // Another node holds it further on: it becomes the first.
      Node* next = node->next;
      while (next->value != value) next = next->next;
      h->first = next;
    }
    if (node->prev) node->prev->next = node->next; else first = node->next;
    if (node->next) node->next->prev = node->prev; else last = node->prev;
    node->next = free_;
    free_ = node;
    --count;
    return true;
  }
  bool Contains(const T* value) const { return const_cast<SLinkedList*>(this)->Find(value) != nullptr; }
  void Clear() {
    FreeBlocks();
    first = last = nullptr;
    count = 0;
    MemoryManager_Free(held_);
    held_ = nullptr;
    heldCapacity_ = heldCount_ = 0;
  }

 private:
  // A block of nodes: the first ones taken in turn, the freed ones kept on
  // the free list for the next appends. Blocks double from a few nodes.
  struct Block {
    Block* next;
    int capacity;
    int used;
    Node* Nodes() { return reinterpret_cast<Node*>(this + 1); }
  };
  static_assert(sizeof(Block) % alignof(Node) == 0, "nodes follow the block's header");
  static constexpr int kFirstBlockNodes = 4;
  static constexpr int kLargestBlockNodes = 512;

  Node* NewNode() {
    if (free_) {
      Node* node = free_;
      free_ = node->next;
      return node;
    }
    if (!blocks_ || blocks_->used == blocks_->capacity) {
      const int capacity = blocks_ ? (blocks_->capacity < kLargestBlockNodes ? 2 * blocks_->capacity
                                                                               : kLargestBlockNodes)
                                   : kFirstBlockNodes;
      auto* block = static_cast<Block*>(QZ_ALLOC(sizeof(Block) + sizeof(Node) * static_cast<size_t>(capacity)));
      block->next = blocks_;
      block->capacity = capacity;
      block->used = 0;
      blocks_ = block;
    }
    return &blocks_->Nodes()[blocks_->used++];
  }
  void FreeBlocks() {
    for (Block* block = blocks_; block;) {
      Block* next = block->next;
      MemoryManager_Free(block);
      block = next;
    }
    blocks_ = nullptr;
    free_ = nullptr;
  }

  Block* blocks_ = nullptr;
  Node* free_ = nullptr;

  // Each value's first node and the number of nodes holding it, in an open
  // table (linear probing, at most half full): an object's instance lists
  // run to a room's worth of instances, and a removal is not to walk them.
  struct Held {
    const T* value;  // null: a free entry
    Node* first;
    int count;
  };

  size_t Home(const T* value) const {
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    bits *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(bits >> 32) & (heldCapacity_ - 1);
  }
  Held* Find(const T* value) {
    if (heldCount_ == 0) return nullptr;
    for (size_t i = Home(value);; i = (i + 1) & (heldCapacity_ - 1)) {
      if (held_[i].value == value) return &held_[i];
      if (!held_[i].value) return nullptr;
    }
  }
  // The free entry where the value goes (it is not in the table).
  Held* Slot(const T* value) {
    size_t i = Home(value);
    while (held_[i].value) i = (i + 1) & (heldCapacity_ - 1);
    return &held_[i];
  }
  void Rehash(size_t capacity) {
    Held* old = held_;
    const size_t oldCapacity = heldCapacity_;
    held_ = static_cast<Held*>(QZ_ALLOC_ZERO(sizeof(Held) * capacity));
    heldCapacity_ = capacity;
    for (size_t i = 0; i < oldCapacity; ++i) {
      if (old[i].value) *Slot(old[i].value) = old[i];
    }
    MemoryManager_Free(old);
  }
  // Frees the entry, moving back the entries of its run that belong before
  // the gap, so that no search stops early.
  void Erase(Held* h) {
    const size_t mask = heldCapacity_ - 1;
    size_t gap = static_cast<size_t>(h - held_);
    for (size_t i = (gap + 1) & mask; held_[i].value; i = (i + 1) & mask) {
      const size_t home = Home(held_[i].value);
      // The entry may move into the gap when its home is not in (gap, i].
      if (((i - home) & mask) >= ((i - gap) & mask)) {
        held_[gap] = held_[i];
        gap = i;
      }
    }
    held_[gap] = Held{};
    --heldCount_;
  }

  Held* held_ = nullptr;
  size_t heldCapacity_ = 0;
  size_t heldCount_ = 0;
};
