/*
 * Stores values under an id, a name or any other key, to be found by hash or walked in the order
 * added. The VariableNode functions take a node from the shared pool and set its key and hash; Add
 * then links it into the order and, once the list has buckets, into one of them. Searches start at
 * Chain and step with ChainNext, so they work with or without buckets. Removed nodes return to the
 * pool through VariableNode_Release, ready for another list.
 */
#include "vm/variable_list.h"

#include <cstring>

#include "world/game_options.h"
#include "core/memory_manager.h"
#include "vm/variables.h"
#include "core/crc32.h"

namespace {

VariableNode* g_nodePool = nullptr;

VariableNode* TakeNode() {
  VariableNode* node = g_nodePool;
  if (node) {
    g_nodePool = node->link;
  } else {
    node = static_cast<VariableNode*>(QZ_ALLOC_ZERO(sizeof(VariableNode)));
  }
  node->next = nullptr;
  node->link = nullptr;
  RValue_MarkEmpty(&node->key);
  node->value.real = 0.0;
  node->value.flags = 0;
  node->value.kind = VALUE_REAL;
  node->hash = 0;
  return node;
}

}  // namespace

// Only the low six bits of the id serve as its hash: id 70 gives 70 & 63 = 6, the bucket that
// Chain(70) picks in FindById.
VariableNode* VariableNode_Alloc(int32_t id) {
  VariableNode* node = TakeNode();
  node->key.v64 = 0;
  node->key.v32 = id;
  node->key.kind = VALUE_INT32;
  node->hash = static_cast<uint32_t>(id) & kVariableListBucketMask;
  return node;
}

VariableNode* VariableNode_AllocNamed(const char* name) {
  VariableNode* node = TakeNode();
  RValue_SetString(&node->key, name);
  node->hash = CRC32_HashString(name);
  return node;
}

VariableNode* VariableNode_AllocKey(const RValue* key) {
  VariableNode* node = TakeNode();
  RValue_Copy(&node->key, key);
  node->hash = RValue_Hash(key);
  return node;
}

VariableNode* VariableNode_InitKeyValue(const RValue* key, const RValue* value) {
  VariableNode* node = VariableNode_AllocKey(key);
  RValue_MarkEmpty(&node->value);
  RValue_Copy(&node->value, value);
  return node;
}

void VariableNode_Release(VariableNode* node) {
  RValue_Clear(&node->key);
  RValue_Clear(&node->value);
  node->next = nullptr;
  node->link = g_nodePool;
  g_nodePool = node;
}

int VariableNode_PoolSize() {
  int n = 0;
  for (VariableNode* node = g_nodePool; node; node = node->link) ++n;
  return n;
}

namespace {
uint64_t g_variableListStamps = 0;
}  // namespace

CVariableList::CVariableList() : count(0), stamp(++g_variableListStamps) {}

CVariableList::~CVariableList() {
  Reset();
  MemoryManager_Free(buckets);
  buckets = nullptr;
}

void CVariableList::MakeBuckets() {
  buckets = static_cast<VariableNode**>(QZ_ALLOC_ZERO(sizeof(VariableNode*) * kVariableListBuckets));
  // Oldest last in each chain, as adding them one by one leaves them.
  for (VariableNode* node = first; node; node = node->after) {
    VariableNode*& head = buckets[node->hash & kVariableListBucketMask];
    node->next = head;
    head = node;
    used |= uint64_t{1} << (node->hash & kVariableListBucketMask);
  }
}

void CVariableList::Add(VariableNode* node) {
  stamp = ++g_variableListStamps;
  node->serial = ++added;
  ++count;
  node->before = last;
  node->after = nullptr;
  (last ? last->after : first) = node;
  last = node;
  if (buckets) {
    VariableNode*& head = buckets[node->hash & kVariableListBucketMask];
    node->next = head;
    head = node;
    used |= uint64_t{1} << (node->hash & kVariableListBucketMask);
  } else {
    node->next = nullptr;
    // The ninth node gets here already linked into the order, so MakeBuckets chains it together
    // with the eight before it.
    if (count > kVariableListSmall) MakeBuckets();
  }
}

// Skips TakeNode's resets, since each field is written here or by Add. The hash must be the text's
// CRC32_HashString, or FindByNameHash will miss the node.
VariableNode* CVariableList::AddNamed(RefString* text, uint32_t hash, const RValue* value, uint32_t flags) {
  VariableNode* node = g_nodePool;
  if (node) [[likely]] {
    g_nodePool = node->link;
  } else {
    node = static_cast<VariableNode*>(QZ_ALLOC_ZERO(sizeof(VariableNode)));
  }
  node->key.v64 = 0;
  node->key.str = text;
  node->key.flags = 0;
  node->key.kind = VALUE_STRING;
  text->refCount++;
  node->hash = hash;
  const uint32_t kind = value->Kind();
  // These kinds are copied as plain bits; no old value needs releasing, because
  // VariableNode_Release cleared it before pooling the node.
  if (kind == VALUE_REAL || kind == VALUE_INT64 || kind == VALUE_BOOL) {
    node->value.v64 = value->v64;
    node->value.kind = value->kind;
  } else {
    RValue_MarkEmpty(&node->value);
    RValue_Copy(&node->value, value);
  }
  node->value.flags = flags;
  Add(node);
  return node;
}

// Only id keys match: a name's text pointer is never taken for an id.
VariableNode* CVariableList::FindById(int32_t id) const {
  for (VariableNode* node = Chain(static_cast<uint32_t>(id)); node; node = ChainNext(*this, node)) {
    if (node->key.Kind() == VALUE_INT32 && node->key.v32 == id) return node;
  }
  return nullptr;
}

bool CVariableList::HasId(int32_t id) const { return FindById(id) != nullptr; }

VariableNode* CVariableList::FindByName(const char* name) const {
  if (!name) return nullptr;
  return FindByNameHash(name, CRC32_HashString(name));
}

VariableNode* CVariableList::FindByNameHash(const char* name, uint32_t h) const {
  if (!name) return nullptr;
  for (VariableNode* node = Chain(h); node; node = ChainNext(*this, node)) {
    // Different hashes can share a bucket, and a small list is walked whole, so the full hash and
    // the key's kind are checked before str is read.
    if (node->hash != h || node->key.Kind() != VALUE_STRING) continue;
    const RefString* s = node->key.str;
    if (s && s->text && std::strcmp(s->text, name) == 0) return node;
  }
  return nullptr;
}

VariableNode* CVariableList::FindByKey(const RValue* key) const {
  const uint32_t h = RValue_Hash(key);
  for (VariableNode* node = Chain(h); node; node = ChainNext(*this, node)) {
    if (node->hash == h && RValue_Equals(&node->key, key)) return node;
  }
  return nullptr;
}

// For a variable that was never set, index is ignored and no node is added: out becomes 0.0 with
// true, or 12345678.9 with false when unsetVariableIsError is on.
bool CVariableList::GetValue(int32_t id, int32_t index, RValue* out) const {
  ArrayIndexError.set = false;
  InstanceNotFound = 0;
  if (VariableNode* node = FindById(id)) return Array_GetElement(out, &node->value, index);
  out->flags = 0;
  out->kind = VALUE_REAL;
  if (!g_gameOptions.unsetVariableIsError) {
    out->real = 0.0;
    return true;
  }
  out->real = kUnsetVariableReadValue;
  return false;
}

void CVariableList::SetValue(int32_t id, int32_t index, const RValue* value) {
  ArrayIndexError.set = false;
  VariableNode* node = FindById(id);
  if (!node) {
    node = VariableNode_Alloc(id);
    Add(node);
  }
  // A fresh node starts as real 0.0 from TakeNode. Writing to an existing one leaves the stamp
  // alone, since the id still leads to the same node.
  Array_SetElement(&node->value, value, index);
}

// A node that is not in this list is neither unlinked nor released.
void CVariableList::Remove(VariableNode* node) {
  if (buckets) {
    // place is the link that leads to the node, either the bucket head or a predecessor's next, so
    // one write unlinks it in both cases.
    VariableNode** place = &buckets[node->hash & kVariableListBucketMask];
    while (*place && *place != node) place = &(*place)->next;
    if (!*place) return;
    *place = node->next;
    const uint32_t bucket = node->hash & kVariableListBucketMask;
    if (!buckets[bucket]) used &= ~(uint64_t{1} << bucket);
  } else {
    const VariableNode* n = first;
    while (n && n != node) n = n->after;
    if (!n) return;
  }
  (node->before ? node->before->after : first) = node->after;
  (node->after ? node->after->before : last) = node->before;
  --count;
  ++removals;
  stamp = ++g_variableListStamps;
  VariableNode_Release(node);
}

// Afterwards first, last and the bucket heads still point at pooled nodes, so Reset must finish
// the job before the list is used again.
void CVariableList::Clear() {
  ++removals;
  stamp = ++g_variableListStamps;
  for (VariableNode* node = first; node;) {
    VariableNode* next = node->after;
    VariableNode_Release(node);
    node = next;
  }
}

void CVariableList::Reset() {
  Clear();
  // rest &= rest - 1 drops the lowest set bit: used = 10 (binary 1010) empties bucket 1, then
  // bucket 3. Without buckets used is 0 and the loop never runs.
  for (uint64_t rest = used; rest; rest &= rest - 1) buckets[__builtin_ctzll(rest)] = nullptr;
  used = 0;
  count = 0;
  first = nullptr;
  last = nullptr;
}

void CVariableList::CopyFrom(const CVariableList& other) {
  // A self-copy would lose its source to the Reset below.
  if (&other == this) return;
  Reset();
  for (const VariableNode* source = other.first; source; source = source->after) {
    VariableNode* node = TakeNode();
    RValue_Copy(&node->key, &source->key);
    RValue_MarkEmpty(&node->value);
    RValue_Copy(&node->value, &source->value);
    node->hash = source->hash;
    Add(node);
  }
}

VariableListIterator VariableListIterator_Begin(const CVariableList& list) { return VariableListIterator{list.first}; }

// Reads the current node's after link, so take the next position before removing that node.
VariableListIterator VariableListIterator_Next(VariableListIterator it) {
  return VariableListIterator{it.node ? it.node->after : nullptr};
}
