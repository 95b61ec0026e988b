// ds_map: key/value pairs in a chained hash of a fixed bucket count. The
// bucket order decides the order in which a game walks the keys, so the
// chains are kept exactly; a second index by the full key hash makes lookups
// independent of chain length.
#pragma once

#include <cstdint>

#include "ds/ds_value.h"

struct MapPair {
  RValue key;
  RValue value;
};

constexpr int32_t kDsMapDefaultBuckets = 4096;
// Bucket counts asked for by a game are kept below this (64 MiB of buckets).
constexpr int32_t kDsMapMaxBuckets = 1 << 22;

class CDS_Map {
 public:
  CDS_Map() : CDS_Map(kDsMapDefaultBuckets) {}
  // A count below 1 gets the default; one above kDsMapMaxBuckets is cut to it.
  explicit CDS_Map(int32_t bucketCount);
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  MapPair* Find(const RValue* key) const;
  bool Exists(const RValue* key) const { return Find(key) != nullptr; }
  bool Add(const RValue* key, const RValue* value);
  bool AddNamed(const char* key, double number, const char* text);
  void Set(const RValue* key, const RValue* value, RValue* out = nullptr);
  bool Replace(const RValue* key, const RValue* value);
  bool Delete(const RValue* key);
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  int32_t BucketCount() const { return m_bucketCount; }

  MapPair* FindFirst() const;
  MapPair* FindLast() const;
  MapPair* FindNext(const RValue* key) const;
  MapPair* FindPrevious(const RValue* key) const;

  // Empties the map, destroying the lists and maps its marked values name.
  void Clear();
  // Makes this map a copy of the source; structures marked in this map's
  // old values are left alive.
  void Assign(const CDS_Map* source);
  bool IsClearing() const { return m_clearing; }

  // Links a copy of the pair at the end of its chain without looking for the
  // key (the text reader: a key named twice gives two entries).
  void AddUnchecked(const RValue* key, const RValue* value);

  // Entry text form ("D:K:V,..."); the text is a memory-manager block.
  char* WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);

  // Walks the entries in iteration order (bucket, then insertion order).
  template <typename F>
  void ForEach(F&& f) const {
    for (int32_t b = 0; b <= m_mask; ++b) {
      for (Element* e = m_buckets[b].first; e; e = e->next) f(&e->pair);
    }
  }

 private:
  struct Element {
    Element* prev;
    Element* next;
    Element* sameHashNext;  // next element of the same full hash, chain order
    uint32_t hash;
    MapPair pair;
  };
  struct Bucket {
    Element* first;
    Element* last;
  };

  static uint32_t KeyHash(const RValue* key);
  Element* FindElement(const RValue* key, uint32_t hash) const;
  Element* FindExact(const RValue* key) const;
  Element* NextInOrder(const Element* e) const;
  Element* PreviousInOrder(const Element* e) const;
  Element* Link(const RValue* key, const RValue* value, uint32_t hash);
  void Unlink(Element* e);
  void FreeElements();

  // Index by full hash: open addressing of the first element of each hash.
  uint32_t IndexSlot(uint32_t hash) const;
  Element* IndexHead(uint32_t hash) const;
  void IndexInsert(Element* e);
  void IndexRemove(Element* e);
  void IndexGrow();

  Bucket* m_buckets = nullptr;
  int32_t m_bucketCount = 0;
  int32_t m_mask = 0;
  int32_t m_count = 0;
  Element** m_index = nullptr;
  uint32_t m_indexMask = 0;
  int32_t m_indexUsed = 0;
  // String keys stored with marks are hashed by their payload, not their
  // text; while any exist the exact-key walk cannot use the index.
  int32_t m_markedStringKeys = 0;
  bool m_clearing = false;
};

// The map of an id, or null (negative, beyond the table, or a free slot).
CDS_Map* DsMap_Lookup(int32_t id);
