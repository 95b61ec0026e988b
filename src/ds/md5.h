// MD5 digest (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5Context {
  uint32_t bits[2];  // message length in bits, low word first
  uint32_t state[4];
  uint8_t block[64];
  uint8_t digest[16];  // valid after MD5_Final
};

void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* bytes, size_t length);
void MD5_Final(MD5Context* context);
// The digest as 32 lower-case hex digits and a NUL.
void MD5_DigestText(const MD5Context* context, char out[33]);
