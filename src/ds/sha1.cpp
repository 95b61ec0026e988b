/*
 * Computes a SHA-1 digest from input given in pieces. SHA1_Reset comes first, then the SHA1_Input
 * calls, then SHA1_Result, and SHA1_DigestText only once that has returned true. Input gathers in
 * a 64-byte block that is mixed into the five hash words when it fills, so the context needs no
 * copy of the whole message.
 */
#include "ds/sha1.h"

#include <cstdio>
#include <cstring>

namespace {

inline uint32_t Sha1Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void SHA1_ProcessBlock(SHA1Context* context) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    // The cast keeps a top byte of 128 or more from being shifted into the sign bit of an int.
    w[t] = (static_cast<uint32_t>(context->block[t * 4]) << 24) | (context->block[t * 4 + 1] << 16) |
           (context->block[t * 4 + 2] << 8) | context->block[t * 4 + 3];
  }
  for (int t = 16; t < 80; ++t) w[t] = Sha1Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = context->hash[0], b = context->hash[1], c = context->hash[2],
           d = context->hash[3], e = context->hash[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t temp = Sha1Rotl(a, 5) + f + e + w[t] + k;
    e = d;
    d = c;
    c = Sha1Rotl(b, 30);
    b = a;
    a = temp;
  }
  context->hash[0] += a;
  context->hash[1] += b;
  context->hash[2] += c;
  context->hash[3] += d;
  context->hash[4] += e;
  context->blockIndex = 0;
}

void SHA1_PadMessage(SHA1Context* context) {
  // There is room for this byte, since SHA1_Input processes a full block at once. After 55 message
  // bytes the index becomes 56 and the length still fits; after 56 it becomes 57, so a second
  // block carries the length.
  context->block[context->blockIndex++] = 0x80;
  if (context->blockIndex > 56) {
    while (context->blockIndex < 64) context->block[context->blockIndex++] = 0;
    SHA1_ProcessBlock(context);
  }
  while (context->blockIndex < 56) context->block[context->blockIndex++] = 0;
  for (int i = 0; i < 4; ++i) {
    context->block[56 + i] = static_cast<uint8_t>(context->lengthHigh >> (24 - 8 * i));
    context->block[60 + i] = static_cast<uint8_t>(context->lengthLow >> (24 - 8 * i));
  }
  SHA1_ProcessBlock(context);
}

}  // namespace

void SHA1_Reset(SHA1Context* context) {
  std::memset(context, 0, sizeof *context);
  context->hash[0] = 0x67452301;
  context->hash[1] = 0xEFCDAB89;
  context->hash[2] = 0x98BADCFE;
  context->hash[3] = 0x10325476;
  context->hash[4] = 0xC3D2E1F0;
}

void SHA1_Input(SHA1Context* context, const void* bytes, size_t length) {
  if (length == 0) return;
  if (context->computed || context->corrupted) {
    context->corrupted = true;
    return;
  }
  const auto* in = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length; ++i) {
    context->block[context->blockIndex++] = in[i];
    context->lengthLow += 8;
    // The low word wraps to 0 after 2^29 bytes and carries into the high word.
    if (context->lengthLow == 0 && ++context->lengthHigh == 0) {
      context->corrupted = true;  // longer than 2^64 bits
      return;
    }
    if (context->blockIndex == 64) SHA1_ProcessBlock(context);
  }
}

bool SHA1_Result(SHA1Context* context) {
  if (context->corrupted) return false;
  // Padding happens once, so a repeated call returns true with the same digest.
  if (!context->computed) {
    SHA1_PadMessage(context);
    std::memset(context->block, 0, sizeof context->block);
    context->lengthLow = 0;
    context->lengthHigh = 0;
    context->computed = true;
  }
  return true;
}

void SHA1_DigestText(const SHA1Context* context, char out[41]) {
  // Each NUL but the last is overwritten by the next word's first digit; the last lands at
  // out[40].
  for (int i = 0; i < 5; ++i) std::snprintf(out + 8 * i, 9, "%08x", context->hash[i]);
}
