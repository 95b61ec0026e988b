// The inline cache of a property instruction that names its property by a
// string on the stack: the last string it saw, resolved once (its hash and
// the value slot the name has on every script object), so that repeated
// reads and writes by the same key skip the name's lookups.
#pragma once

#include <cstdint>

struct RefString;

struct JSNameCache {
  RefString* text = nullptr;  // held while cached
  uint32_t hash = 0;          // CRC32_HashString of the text
  int32_t slot = -1;          // the name's value slot, -1 for none
  uint64_t names = 0;         // the stamp of the game's names it was resolved under
};
