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
  int32_t slot = -1;          // the game variable's slot number of the name, -1 for none
  uint64_t names = 0;         // the stamp of the game's names it was resolved under
  // Native code that names the property by a string constant of the code
  // resolves the cache from the constant itself: its entry in the string
  // table (-1: the cache took its text from a string on the stack) and the
  // table's stamp (g_gameDataStringsStamp) it was read under.
  int32_t constant = -1;
  uint32_t strings = 0;
};

// Lets go of the cached string and empties the cache.
inline void VM_ReleaseNameCache(JSNameCache* cache) {
  if (cache->text) RefString_Release(cache->text);
  *cache = JSNameCache{};
}

// The cache of a call site that makes an object literal ({a: x, b: y}, the
// compiler's call of its internal object maker with key/value pairs): the
// keys it saw last, each resolved as a name cache is, found distinct and none
// of them a name of the runtime's own. A call whose keys are those very
// strings, under the game's names they were resolved under, makes the object
// without looking a key up. The script object runtime fills it.
struct VMLiteralCache {
  static constexpr int kMostKeys = 8;
  int32_t count = 0;  // keys cached (0: none)
  JSNameCache keys[kMostKeys];
};

inline void VM_ReleaseLiteralCache(VMLiteralCache* cache) {
  for (JSNameCache& key : cache->keys) VM_ReleaseNameCache(&key);
  cache->count = 0;
}
