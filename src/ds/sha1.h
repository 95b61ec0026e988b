// SHA-1 digest (FIPS 180-1) with the reset/input/result interface.
#pragma once

#include <cstddef>
#include <cstdint>

struct SHA1Context {
  uint32_t hash[5];  // the digest once computed
  uint32_t lengthLow;  // message length in bits
  uint32_t lengthHigh;
  uint8_t block[64];
  int blockIndex;
  bool computed;
  bool corrupted;
};

void SHA1_Reset(SHA1Context* context);
void SHA1_Input(SHA1Context* context, const void* bytes, size_t length);
// false when the context is corrupted (fed after its result, or overlong).
bool SHA1_Result(SHA1Context* context);
// The digest as 40 lower-case hex digits and a NUL.
void SHA1_DigestText(const SHA1Context* context, char out[41]);
