// The scrambling of the skeleton texts that game data carries: each byte is
// xored with a running key, so the same call scrambles and unscrambles. The
// sprite loader and the tool that writes game data share it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skel {

inline void Descramble(uint8_t* bytes, size_t length) {
  uint8_t key = 0x5A;
  for (size_t i = 0; i < length; ++i) {
    bytes[i] ^= key;
    key = static_cast<uint8_t>(key * 31u + 7u);
  }
}

}  // namespace skel
