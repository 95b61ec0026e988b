/*
 * Stores key/value pairs in doubly linked bucket chains, which fix the order of iteration, and
 * finds them through a separate open-addressed index keyed by the full hash. The index holds the
 * first entry of each hash, and further entries with that hash hang from it through sameHashNext.
 * Link and Unlink add and remove single entries and must keep chains, index and counters in step;
 * FreeElements resets all of them at once. Stepping from a key goes through FindExact, which
 * compares more strictly than the ordinary lookup.
 */
#include "ds/ds_map.h"

#include <cmath>
#include <cstring>

#include "core/crc32.h"
#include "core/watch_guard.h"
#include "ds/ds_tables.h"

namespace {

// Must be a power of two: the slot number is taken with a mask of slots - 1, and IndexGrow only
// ever doubles it.
constexpr uint32_t kIndexInitialSlots = 16;

// Kind() compares the type alone while the raw word also carries marks, so the two differ exactly
// for a string with a mark set.
inline bool IsMarkedStringKey(const RValue* key) { return key->Kind() == VALUE_STRING && key->kind != VALUE_STRING; }

// Gives raw memory a valid plain number first, since assigning to a value may release what it held
// before.
inline void ZeroValue(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

}  // namespace

CDS_Map::CDS_Map(int32_t bucketCount) {
  if (bucketCount < 1) bucketCount = kDsMapDefaultBuckets;
  if (bucketCount > kDsMapMaxBuckets) bucketCount = kDsMapMaxBuckets;
  m_bucketCount = bucketCount;
  // Used both to pick a bucket from a hash and as the number of the last bucket in every walk.
  // With 4096 buckets it is 4095.
  m_mask = bucketCount - 1;
  m_buckets = static_cast<Bucket*>(QZ_ALLOC_ZERO(sizeof(Bucket) * static_cast<size_t>(bucketCount)));
  m_indexMask = kIndexInitialSlots - 1;
  m_index = static_cast<Element**>(QZ_ALLOC_ZERO(sizeof(Element*) * kIndexInitialSlots));
}

CDS_Map::~CDS_Map() {
  // Must come before the frees, as it walks the buckets and resets the index.
  Clear();
  MemoryManager_Free(m_buckets);
  MemoryManager_Free(m_index);
}

uint32_t CDS_Map::KeyHash(const RValue* key) {
  // The raw kind is tested, so a string key with a mark falls through and is hashed by its 8
  // payload bytes. The kind itself is not hashed; telling equal bit patterns of different types
  // apart is left to the key comparison.
  if (key->kind == VALUE_STRING) return CRC32_HashString(key->str ? key->str->text : nullptr);
  return CRC32_HashBytes(&key->v64, 8);
}

// --- the index by full hash ---

uint32_t CDS_Map::IndexSlot(uint32_t hash) const {
  // Folds the high bits down before masking, because a table of 16 slots looks at only the lowest
  // 4 bits.
  uint32_t h = hash ^ (hash >> 16);
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  return h & m_indexMask;
}

CDS_Map::Element* CDS_Map::IndexHead(uint32_t hash) const {
  // The probe ends at the hash or at an empty slot. There must always be an empty slot, which the
  // half-full limit in IndexInsert ensures.
  for (uint32_t i = IndexSlot(hash);; i = (i + 1) & m_indexMask) {
    Element* e = m_index[i];
    if (!e || e->hash == hash) return e;
  }
}

void CDS_Map::IndexGrow() {
  Element** old = m_index;
  const uint32_t oldSlots = m_indexMask + 1;
  const uint32_t slots = oldSlots * 2;
  m_index = static_cast<Element**>(QZ_ALLOC_ZERO(sizeof(Element*) * slots));
  // Set before the loop, since IndexSlot reads the new mask. Only the heads move; their same-hash
  // lists come along unchanged, so m_indexUsed stays as it is.
  m_indexMask = slots - 1;
  for (uint32_t s = 0; s < oldSlots; ++s) {
    if (!old[s]) continue;
    uint32_t i = IndexSlot(old[s]->hash);
    while (m_index[i]) i = (i + 1) & m_indexMask;
    m_index[i] = old[s];
  }
  MemoryManager_Free(old);
}

void CDS_Map::IndexInsert(Element* e) {
  // Keeps the table at most half full: with 16 slots the eighth hash fits (16 > 16 is false), and
  // the ninth (18 > 16) doubles the table to 32 first.
  if (static_cast<uint32_t>(m_indexUsed + 1) * 2 > m_indexMask + 1) IndexGrow();
  uint32_t i = IndexSlot(e->hash);
  while (m_index[i]) i = (i + 1) & m_indexMask;
  m_index[i] = e;
  ++m_indexUsed;
}

// Removes a hash from the index (backward-shift deletion keeps every probe
// sequence unbroken).
void CDS_Map::IndexRemove(Element* e) {
  // The element must be a head held in the index, because the search below has no other way to
  // stop.
  uint32_t i = IndexSlot(e->hash);
  while (m_index[i] != e) i = (i + 1) & m_indexMask;
  for (uint32_t j = (i + 1) & m_indexMask; m_index[j]; j = (j + 1) & m_indexMask) {
    const uint32_t k = IndexSlot(m_index[j]->hash);
    // The entry at j may fill the hole at i unless its home slot k lies after i and up to j, going
    // round the end. With i = 3 and j = 5, home 4 stays and home 3 moves. With i = 14 and j = 1,
    // home 15 stays and home 14 moves.
    const bool movable = (j > i) ? (k <= i || k > j) : (k <= i && k > j);
    if (movable) {
      m_index[i] = m_index[j];
      i = j;
    }
  }
  m_index[i] = nullptr;
  --m_indexUsed;
}

// --- chains ---

CDS_Map::Element* CDS_Map::FindElement(const RValue* key, uint32_t hash) const {
  // Only entries with the same full hash are compared, and the first match in insertion order wins
  // when a key was linked twice.
  for (Element* e = IndexHead(hash); e; e = e->sameHashNext) {
    if (RValue_Equals(&e->pair.key, key)) return e;
  }
  return nullptr;
}

// Does not check whether the key is present; callers that need unique keys look first. The hash
// must be the one KeyHash gives for the key.
CDS_Map::Element* CDS_Map::Link(const RValue* key, const RValue* value, uint32_t hash) {
  auto* e = new Element;
  e->prev = nullptr;
  e->next = nullptr;
  e->sameHashNext = nullptr;
  e->hash = hash;
  ZeroValue(&e->pair.key);
  ZeroValue(&e->pair.value);
  Value_Assign(&e->pair.key, key);
  Value_Assign(&e->pair.value, value);

  Bucket& b = m_buckets[hash & static_cast<uint32_t>(m_mask)];
  // Appended at the tail, which makes insertion order the order within a bucket.
  e->prev = b.last;
  if (b.last) b.last->next = e; else b.first = e;
  b.last = e;

  // A hash already indexed gets the new entry at the end of its list, so the index slot keeps
  // pointing at the oldest one.
  if (Element* head = IndexHead(hash)) {
    while (head->sameHashNext) head = head->sameHashNext;
    head->sameHashNext = e;
  } else {
    IndexInsert(e);
  }
  if (IsMarkedStringKey(&e->pair.key)) ++m_markedStringKeys;
  ++m_count;
  return e;
}

void CDS_Map::Unlink(Element* e) {
  // The stored hash leads back to the bucket, so the key need not be hashed again.
  Bucket& b = m_buckets[e->hash & static_cast<uint32_t>(m_mask)];
  if (e->prev) e->prev->next = e->next; else b.first = e->next;
  if (e->next) e->next->prev = e->prev; else b.last = e->prev;

  Element* head = IndexHead(e->hash);
  if (head == e) {
    if (e->sameHashNext) {
      uint32_t i = IndexSlot(e->hash);
      while (m_index[i] != e) i = (i + 1) & m_indexMask;
      // The successor has the same hash and thus the same probe path, so it takes over the slot in
      // place and the count of used slots does not change.
      m_index[i] = e->sameHashNext;
    } else {
      IndexRemove(e);
    }
  } else {
    while (head->sameHashNext != e) head = head->sameHashNext;
    head->sameHashNext = e->sameHashNext;
  }
  // Has to be read before the key is cleared, or the mark would be gone and the counter would stay
  // too high.
  if (IsMarkedStringKey(&e->pair.key)) --m_markedStringKeys;
  RValue_Clear(&e->pair.key);
  RValue_Clear(&e->pair.value);
  delete e;
  --m_count;
}

void CDS_Map::FreeElements() {
  for (int32_t b = m_mask; b >= 0; --b) {
    Element* e = m_buckets[b].first;
    m_buckets[b].first = nullptr;
    m_buckets[b].last = nullptr;
    while (e) {
      // Saved first, because the element is deleted before the loop moves on.
      Element* next = e->next;
      RValue_Clear(&e->pair.key);
      RValue_Clear(&e->pair.value);
      delete e;
      e = next;
    }
  }
  m_count = 0;
  m_markedStringKeys = 0;
  // An index that has grown is replaced by one of the initial size, so an emptied map does not
  // hold on to it; otherwise the slots are just zeroed.
  if (m_indexMask + 1 > kIndexInitialSlots) {
    MemoryManager_Free(m_index);
    m_index = static_cast<Element**>(QZ_ALLOC_ZERO(sizeof(Element*) * kIndexInitialSlots));
    m_indexMask = kIndexInitialSlots - 1;
  } else {
    std::memset(static_cast<void*>(m_index), 0, sizeof(Element*) * (m_indexMask + 1));
  }
  m_indexUsed = 0;
}

// --- operations ---

MapPair* CDS_Map::Find(const RValue* key) const {
  Element* e = FindElement(key, KeyHash(key));
  return e ? &e->pair : nullptr;
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
  const uint32_t hash = KeyHash(key);
  if (FindElement(key, hash)) return false;
  Link(key, value, hash);
  return true;
}

void CDS_Map::AddUnchecked(const RValue* key, const RValue* value) { Link(key, value, KeyHash(key)); }

bool CDS_Map::AddNamed(const char* key, double number, const char* text) {
  RValue k;
  RValue v;
  ZeroValue(&k);
  ZeroValue(&v);
  RValue_SetString(&k, key);
  // A non-null text wins and the number is then ignored.
  if (text) RValue_SetString(&v, text); else RValue_SetReal(&v, number);
  const bool added = Add(&k, &v);
  RValue_Clear(&k);
  RValue_Clear(&v);
  return added;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out) {
  const uint32_t hash = KeyHash(key);
  if (Element* e = FindElement(key, hash)) {
    // Copied out before the overwrite. If the key holds 1 and is set to 2, out receives 1; for a
    // key not yet present it receives the new value, 2.
    if (out) Value_Assign(out, &e->pair.value);
    // The stored key is replaced too and may gain or lose a mark, so the counter is lowered for
    // the old key and raised again for the new one. The entry keeps its place in chain and index,
    // as both keys share the hash.
    if (IsMarkedStringKey(&e->pair.key)) --m_markedStringKeys;
    Value_Assign(&e->pair.key, key);
    if (IsMarkedStringKey(&e->pair.key)) ++m_markedStringKeys;
    Value_Assign(&e->pair.value, value);
    return;
  }
  if (out) Value_Assign(out, value);
  Link(key, value, hash);
}

// Unlike Set, this leaves the stored key alone. It returns true only when the key existed; a
// missing key is added and gives false.
bool CDS_Map::Replace(const RValue* key, const RValue* value) {
  const uint32_t hash = KeyHash(key);
  if (Element* e = FindElement(key, hash)) {
    Value_Assign(&e->pair.value, value);
    return true;
  }
  Link(key, value, hash);
  return false;
}

bool CDS_Map::Delete(const RValue* key) {
  Element* e = FindElement(key, KeyHash(key));
  if (!e) return false;
  Unlink(e);
  return true;
}

// A watch pays for each walk of the buckets (a map may keep many empty ones).
MapPair* CDS_Map::FindFirst() const {
  // Charged up front for the whole bucket array, 4096 steps by default. A refusal returns null,
  // which a caller cannot tell from an empty map.
  if (!WatchGuard_ChargeSteps(static_cast<uint64_t>(m_mask) + 1)) return nullptr;
  for (int32_t b = 0; b <= m_mask; ++b) {
    if (m_buckets[b].first) return &m_buckets[b].first->pair;
  }
  return nullptr;
}

MapPair* CDS_Map::FindLast() const {
  if (!WatchGuard_ChargeSteps(static_cast<uint64_t>(m_mask) + 1)) return nullptr;
  for (int32_t b = m_mask; b >= 0; --b) {
    if (m_buckets[b].last) return &m_buckets[b].last->pair;
  }
  return nullptr;
}

CDS_Map::Element* CDS_Map::NextInOrder(const Element* e) const {
  if (e->next) return e->next;
  if (!WatchGuard_ChargeSteps(static_cast<uint64_t>(m_mask) + 1)) return nullptr;
  // The scan starts just after the element's own bucket: with 4096 buckets, hash 0x1005 lies in
  // bucket 5, so it begins at 6. Steps within one chain return earlier and are not charged.
  for (int32_t b = static_cast<int32_t>(e->hash & static_cast<uint32_t>(m_mask)) + 1; b <= m_mask; ++b) {
    if (m_buckets[b].first) return m_buckets[b].first;
  }
  return nullptr;
}

CDS_Map::Element* CDS_Map::PreviousInOrder(const Element* e) const {
  if (e->prev) return e->prev;
  if (!WatchGuard_ChargeSteps(static_cast<uint64_t>(m_mask) + 1)) return nullptr;
  for (int32_t b = static_cast<int32_t>(e->hash & static_cast<uint32_t>(m_mask)) - 1; b >= 0; --b) {
    if (m_buckets[b].last) return m_buckets[b].last;
  }
  return nullptr;
}

// The first entry in iteration order whose key equals the given one exactly:
// same kind (a marked given key never matches), reals by number, 64-bit
// integers by their bits, strings byte for byte; other kinds never match.
CDS_Map::Element* CDS_Map::FindExact(const RValue* key) const {
  const uint32_t kind = key->kind;
  if (kind != VALUE_REAL && kind != VALUE_INT64 && kind != VALUE_STRING) return nullptr;
  // A NaN equals nothing, itself included, so the search would be in vain.
  if (kind == VALUE_REAL && std::isnan(key->real)) return nullptr;
  if (kind == VALUE_STRING && !key->str) return nullptr;
  auto matches = [&](const RValue* stored) {
    // Marks on the stored key are ignored here, while the given key was taken with its raw kind
    // above.
    if (stored->Kind() != kind) return false;
    if (kind == VALUE_REAL) return stored->real == key->real;
    if (kind == VALUE_INT64) return stored->v64 == key->v64;
    if (!stored->str) return false;
    return std::strcmp(stored->str->text ? stored->str->text : "", key->str->text ? key->str->text : "") == 0;
  };
  // Exactly equal keys share their full hash, except 0 and -0 and string keys
  // stored with marks (hashed by payload): those need the walk of every entry.
  const bool indexed = (kind == VALUE_INT64) || (kind == VALUE_REAL && key->real != 0.0) ||
                       (kind == VALUE_STRING && m_markedStringKeys == 0);
  if (indexed) {
    for (Element* e = IndexHead(KeyHash(key)); e; e = e->sameHashNext) {
      if (matches(&e->pair.key)) return e;
    }
    return nullptr;
  }
  // Covers every bucket and every entry, the worst case of the walk: 4096 buckets with 3 entries
  // cost 4099.
  if (!WatchGuard_ChargeSteps(static_cast<uint64_t>(m_mask) + 1 + static_cast<uint64_t>(m_count))) return nullptr;
  for (int32_t b = 0; b <= m_mask; ++b) {
    for (Element* e = m_buckets[b].first; e; e = e->next) {
      if (matches(&e->pair.key)) return e;
    }
  }
  return nullptr;
}

MapPair* CDS_Map::FindNext(const RValue* key) const {
  const Element* e = FindExact(key);
  // Null means either that the key was not found or, further down, that no entry follows it.
  if (!e) return nullptr;
  Element* next = NextInOrder(e);
  return next ? &next->pair : nullptr;
}

MapPair* CDS_Map::FindPrevious(const RValue* key) const {
  const Element* e = FindExact(key);
  if (!e) return nullptr;
  Element* previous = PreviousInOrder(e);
  return previous ? &previous->pair : nullptr;
}

void CDS_Map::Clear() {
  // If destroying a marked value leads back to this map, the inner call returns here and does not
  // free the entries being walked.
  if (m_clearing) return;
  m_clearing = true;
  DsNested_Begin();
  // Runs before FreeElements, as the marked values are needed to know what to destroy.
  ForEach([](MapPair* pair) { DsNested_DestroyMarked(&pair->value); });
  FreeElements();
  DsNested_End();
  m_clearing = false;
}

void CDS_Map::Assign(const CDS_Map* source) {
  // Copying a map onto itself would free the entries before they could be read.
  if (!source || source == this) return;
  FreeElements();
  for (int32_t b = 0; b <= source->m_mask; ++b) {
    // The stored hash is reused, and Link places each entry by this map's own mask. With different
    // bucket counts the copy may therefore be walked in another order than the source.
    for (Element* e = source->m_buckets[b].first; e; e = e->next) Link(&e->pair.key, &e->pair.value, e->hash);
  }
}
