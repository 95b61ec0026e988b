// Growable lists of pointers and the chained hash used for the run-time's id
// tables. Storage comes from the memory manager.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"

constexpr int kPointerListInitialCapacity = 32;

template <typename T>
struct PointerList {
  T** items = nullptr;
  int capacity = 0;
  int count = 0;

  void Init(int initialCapacity = kPointerListInitialCapacity) {
    Free();
    items = static_cast<T**>(QZ_ALLOC_ZERO(sizeof(T*) * initialCapacity));
    capacity = initialCapacity;
  }
  void Free() {
    MemoryManager_Free(items);
    items = nullptr;
    capacity = 0;
    count = 0;
  }
  void Grow() {
    // A list that was never given room starts at the usual size.
    const int grown = capacity > 0 ? capacity * 2 : kPointerListInitialCapacity;
    MemoryManager_Resize(items, sizeof(T*) * grown, __FILE__, __LINE__);
    capacity = grown;
  }
  void Add(T* p) {
    if (count == capacity) Grow();
    items[count++] = p;
  }
  bool Contains(const T* p) const {
    for (int i = 0; i < count; ++i) {
      if (items[i] == p) return true;
    }
    return false;
  }
  T* operator[](int i) const { return items[i]; }
};

// Adds the pointer unless the list already holds it.
template <typename T>
void PointerList_AddUnique(PointerList<T>& list, T* p) {
  if (list.count == list.capacity) list.Grow();
  if (list.count == 0 || !list.Contains(p)) list.items[list.count++] = p;
}

// Chained hash: buckets of {first, last}, elements {prev, next, key, value}.
template <typename V>
struct Hash {
  struct Element {
    Element* prev;
    Element* next;
    int64_t key;
    V* value;
  };
  struct Bucket {
    Element* first;
    Element* last;
  };

  Bucket* buckets = nullptr;
  int mask = 0;
  int count = 0;
  // Raised by every change of which value a key finds (an insert, a removal,
  // a clear): a value found under a key stays the one Find gives while the
  // generation is the same, so a reader may keep it.
  uint64_t generation = 0;
  // A growing table doubles its buckets when it holds twice as many elements,
  // so that chains stay short however many it holds. The iteration order then
  // changes with the size; a table whose order is read keeps its buckets.
  bool grows = false;
  // The buckets the table was made with (a power of two). It holds fewer
  // while it is small: a growing table starts with kFirstBuckets, and one
  // that keeps its buckets holds as many as its keys need while they all
  // lie below that number (each key alone in the bucket of its own number),
  // and all of them once a key does not. Its order is then the same as with
  // every bucket made at once: a table of few keys does not clear and walk
  // kilobytes of empty buckets.
  int fullBuckets = 0;
  static constexpr int kFirstBuckets = 16;

  void Init(int bucketCount) {
    fullBuckets = bucketCount;
    const int first = bucketCount < kFirstBuckets ? bucketCount : kFirstBuckets;
    buckets = static_cast<Bucket*>(QZ_ALLOC_ZERO(sizeof(Bucket) * first));
    mask = first - 1;
    count = 0;
    ++generation;
  }
  Bucket& BucketOf(int64_t key) const {
    return buckets[static_cast<uint64_t>(key) & static_cast<uint64_t>(mask)];
  }
  void Insert(int64_t key, V* value) {
    if (grows) {
      if (count >= 2 * (mask + 1)) Rehash(2 * (mask + 1));
    } else if (mask + 1 < fullBuckets && static_cast<uint64_t>(key) > static_cast<uint64_t>(mask)) {
      // The first key past the buckets made: as many as it needs.
      int wanted = fullBuckets;
      if (static_cast<uint64_t>(key) < static_cast<uint64_t>(fullBuckets)) {
        wanted = 2 * (mask + 1);
        while (wanted <= key) wanted *= 2;
      }
      Rehash(wanted);
    }
    auto* e = new Element{nullptr, nullptr, key, value};
    Bucket& b = BucketOf(key);
    e->prev = b.last;
    if (b.last) b.last->next = e; else b.first = e;
    b.last = e;
    ++count;
    ++generation;
  }
  V* Find(int64_t key) const {
    if (!buckets) return nullptr;
    for (Element* e = BucketOf(key).first; e; e = e->next) {
      if (e->key == key) return e->value;
    }
    return nullptr;
  }
  // Removes the first element with the key; its value is returned, not freed.
  V* Remove(int64_t key) {
    if (!buckets) return nullptr;
    Bucket& b = BucketOf(key);
    for (Element* e = b.first; e; e = e->next) {
      if (e->key != key) continue;
      if (e->prev) e->prev->next = e->next; else b.first = e->next;
      if (e->next) e->next->prev = e->prev; else b.last = e->prev;
      V* v = e->value;
      delete e;
      --count;
      ++generation;
      return v;
    }
    return nullptr;
  }
  // Removes the element that holds exactly this value under the key (other
  // values may share the key); false when there is none.
  bool RemoveValue(int64_t key, const V* value) {
    if (!buckets) return false;
    Bucket& b = BucketOf(key);
    for (Element* e = b.first; e; e = e->next) {
      if (e->key != key || e->value != value) continue;
      if (e->prev) e->prev->next = e->next; else b.first = e->next;
      if (e->next) e->next->prev = e->prev; else b.last = e->prev;
      delete e;
      --count;
      ++generation;
      return true;
    }
    return false;
  }
  // Moves every element into a table of bucketCount buckets (a power of two).
  // Elements of one key share a bucket before and after, and keep their order
  // in it: Find and Remove still take the first inserted.
  void Rehash(int bucketCount) {
    Bucket* old = buckets;
    const int oldCount = mask + 1;
    buckets = static_cast<Bucket*>(QZ_ALLOC_ZERO(sizeof(Bucket) * bucketCount));
    mask = bucketCount - 1;
    for (int i = 0; i < oldCount; ++i) {
      for (Element* e = old[i].first; e;) {
        Element* next = e->next;
        Bucket& b = BucketOf(e->key);
        e->prev = b.last;
        e->next = nullptr;
        if (b.last) b.last->next = e; else b.first = e;
        b.last = e;
        e = next;
      }
    }
    MemoryManager_Free(old);
  }
  // Empties every bucket; a deleter, when given, releases each value.
  void Clear(void (*deleter)(V*) = nullptr) {
    if (!buckets) return;
    ++generation;
    for (int i = 0; i <= mask; ++i) {
      for (Element* e = buckets[i].first; e;) {
        Element* next = e->next;
        if (deleter) deleter(e->value);
        delete e;
        e = next;
      }
      buckets[i].first = buckets[i].last = nullptr;
    }
    count = 0;
  }
  void Free(void (*deleter)(V*) = nullptr) {
    Clear(deleter);
    MemoryManager_Free(buckets);
    buckets = nullptr;
    mask = 0;
    ++generation;
  }
};

template <typename V>
struct HashIterator {
  int bucket = -1;
  typename Hash<V>::Element* element = nullptr;
  const Hash<V>* hash = nullptr;
};

template <typename V>
V* Hash_IterNext(HashIterator<V>& it) {
  for (; it.hash->buckets && it.bucket <= it.hash->mask; ++it.bucket) {
    if (auto* e = it.hash->buckets[it.bucket].first) {
      it.element = e;
      return e->value;
    }
  }
  it.bucket = -1;
  it.element = nullptr;
  return nullptr;
}

template <typename V>
V* Hash_IterBegin(const Hash<V>& hash, HashIterator<V>& it) {
  it.hash = &hash;
  it.bucket = 0;
  return Hash_IterNext(it);
}

template <typename V>
V* Hash_IterStep(HashIterator<V>& it) {
  if (!it.element) return nullptr;
  if (it.element->next) {
    it.element = it.element->next;
    return it.element->value;
  }
  ++it.bucket;
  if (it.bucket <= it.hash->mask) return Hash_IterNext(it);
  it.bucket = -1;
  it.element = nullptr;
  return nullptr;
}
