// The inline cache of a property instruction that names its property by a
// string on the stack: the last string it saw, resolved once (its hash and
// the value slot the name has on every script object), so that repeated
// reads and writes by the same key skip the name's lookups. The decoded code
// holds one per such instruction; the script object runtime resolves them
// (script/js_name_cache.h).
#pragma once

#include <cstdint>

#include "core/value.h"

struct JSNameCache {
  RefString* text = nullptr;  // held while cached
  uint32_t hash = 0;          // CRC32_HashString of the text
  int32_t slot = -1;          // the name's value slot, -1 for none
  uint64_t names = 0;         // the stamp of the game's names it was resolved under
};

// Lets go of the cached string and empties the cache.
inline void VM_ReleaseNameCache(JSNameCache* cache) {
  if (cache->text) RefString_Release(cache->text);
  *cache = JSNameCache{};
}
