// Doubly linked list of pointers that it does not own; nodes come from the
// memory manager.
#pragma once

#include "core/memory_manager.h"

template <typename T>
struct SLinkedList {
  struct Node {
    Node* next;
    Node* prev;
    T* value;
  };

  Node* first = nullptr;
  Node* last = nullptr;
  int count = 0;

  void Append(T* value) {
    auto* node = static_cast<Node*>(QZ_ALLOC(sizeof(Node)));
    node->next = nullptr;
    node->prev = last;
    node->value = value;
    if (last) last->next = node; else first = node;
    last = node;
    ++count;
  }
  // Removes the first node holding the value; false when there is none.
  bool Remove(const T* value) {
    for (Node* node = first; node; node = node->next) {
      if (node->value != value) continue;
      if (node->prev) node->prev->next = node->next; else first = node->next;
      if (node->next) node->next->prev = node->prev; else last = node->prev;
      MemoryManager_Free(node);
      --count;
      return true;
    }
    return false;
  }
  bool Contains(const T* value) const {
    for (Node* node = first; node; node = node->next) {
      if (node->value == value) return true;
    }
    return false;
  }
  void Clear() {
    for (Node* node = first; node;) {
      Node* next = node->next;
      MemoryManager_Free(node);
      node = next;
    }
    first = last = nullptr;
    count = 0;
  }
};
