// The small hash table of variables and properties that an object keeps
// outside its value slots: keyed by variable id, by name or by any value.
// Nodes come from one pool shared by every list; a list also keeps its nodes
// in the order they were added.
#pragma once

#include <cstdint>

#include "core/value.h"

class SaveReader;
class SaveWriter;

constexpr int kVariableListBuckets = 64;
constexpr uint32_t kVariableListBucketMask = kVariableListBuckets - 1;
// The most nodes a list keeps without buckets.
constexpr int32_t kVariableListSmall = 8;
// What reading a never-set variable gives when that is an error.
constexpr double kUnsetVariableReadValue = 12345678.9;

struct VariableNode {
  VariableNode* next;  // next node of the same bucket
  union {
    VariableNode* link;  // next free node while pooled
    // While in a list: the list's count of nodes added when this one was.
    // A bucket is newest first, so its serials fall from first to last.
    uint64_t serial;
  };
  RValue key;
  RValue value;
  uint32_t hash;
  // While in a list: the nodes added just before and just after this one.
  VariableNode* before;
  VariableNode* after;
};

class CVariableList {
 public:
  CVariableList();
  virtual ~CVariableList();
  CVariableList(const CVariableList&) = delete;
  CVariableList& operator=(const CVariableList&) = delete;

  void Add(VariableNode* node);
  // Adds a node keyed by the string (its hash known; one more reference of
  // it) holding a copy of the value, its flags as given.
  VariableNode* AddNamed(RefString* text, uint32_t hash, const RValue* value, uint32_t flags);
  VariableNode* FindById(int32_t id) const;
  bool HasId(int32_t id) const;
  VariableNode* FindByName(const char* name) const;
  // FindByName with the name's CRC32_HashString already known.
  VariableNode* FindByNameHash(const char* name, uint32_t hash) const;
  VariableNode* FindByKey(const RValue* key) const;
  bool GetValue(int32_t id, int32_t index, RValue* out) const;
  void SetValue(int32_t id, int32_t index, const RValue* value);
  void Remove(VariableNode* node);
  // Pools every node; buckets and count stay as they were until Reset.
  void Clear();
  void Reset();
  void CopyFrom(const CVariableList& other);
  // The list's record in a saved game (world/save_records.h): each variable by
  // its name; a name the game does not have is skipped on loading.
  void Save(SaveWriter& out) const;
  bool Load(SaveReader& in);

  // The first node to look at for a hash: the head of its bucket's chain (by
  // next links) while the list has buckets, else the first node of the order
  // (by after links), a small list being searched in the order it was added.
  VariableNode* Chain(uint32_t hash) const { return buckets ? buckets[hash & kVariableListBucketMask] : first; }
  static VariableNode* ChainNext(const CVariableList& list, const VariableNode* node) {
    return list.buckets ? node->next : node->after;
  }

  // The buckets, kVariableListBuckets chain heads, made only when the list
  // grows past kVariableListSmall nodes (kept from then on): a script object
  // most often has a handful of properties, which a walk of the order finds
  // sooner than a hash, and a list without buckets takes a few words.
  VariableNode** buckets = nullptr;
  int32_t count;
  // A bit for each bucket that holds a node (0 while there are no buckets):
  // clearing, copying and walking a list visit only those.
  uint64_t used = 0;
  // Nodes ever added, and removals ever made (clears included): a walk that
  // outlives changes to the list (a for-in whose body deletes or adds
  // properties) finds its place again by them.
  uint64_t added = 0;
  uint64_t removals = 0;
  // Drawn anew, from a count that every list shares, whenever a node joins
  // or leaves the list (and when it is made): two lists never have the same
  // stamp, and while a list keeps its stamp a node found in it by a key
  // stays the one found (the caches of property instructions lean on it).
  uint64_t stamp;
  // The nodes in the order they were added (by their after links): what
  // for-in and JSON.stringify list, in that order.
  VariableNode* first = nullptr;
  VariableNode* last = nullptr;

 private:
  void MakeBuckets();
};

VariableNode* VariableNode_Alloc(int32_t id);
VariableNode* VariableNode_AllocNamed(const char* name);
VariableNode* VariableNode_AllocKey(const RValue* key);
VariableNode* VariableNode_InitKeyValue(const RValue* key, const RValue* value);
// Releases a node's key and value and pools it.
void VariableNode_Release(VariableNode* node);
// Nodes waiting in the pool.
int VariableNode_PoolSize();

// Walks every node of a list in the order they were added.
struct VariableListIterator {
  VariableNode* node;
};
VariableListIterator VariableListIterator_Begin(const CVariableList& list);
VariableListIterator VariableListIterator_Next(VariableListIterator it);
