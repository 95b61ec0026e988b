/*
 * Decodes, encodes, measures, compares and searches UTF-8 texts through a cursor that moves one
 * character at a time. The length, comparison, search and position functions all step with the one
 * decoder, so they agree on where characters begin, even in malformed text. The decoder stays on
 * the terminator once it gets there, which lets the loops decode at the end of a text without
 * running past it.
 */
#include "core/utf8.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF.
inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Folds only A to Z: the ini and file code compare keys this way.
inline uint32_t FoldAscii(uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

}  // namespace

uint32_t UTF8_DecodeChar(const char** cursor) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
  const unsigned char lead = *p;
  if (lead < 0x80) {
    // The cursor does not move at the terminator, so repeated calls there keep returning 0.
    if (lead != 0) ++p;
    *cursor = reinterpret_cast<const char*>(p);
    return lead;
  }
  int extra;
  uint32_t c;
  if (lead >= 0xC0 && lead < 0xE0) {
    extra = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    extra = 2;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    extra = 3;
    c = lead & 0x07;
  } else {
    // A stray continuation byte or a byte that never leads: one character, so
    // that the bytes after it are not swallowed.
    *cursor = reinterpret_cast<const char*>(p + 1);
    return kReplacement;
  }
  ++p;
  // E2 82 AC starts as 2, becomes 0x82 and then 0x20AC. If the text ends after E2 82, the last
  // step only shifts and gives 0x2080, with the cursor left on the terminator.
  for (int i = 0; i < extra; ++i) {
    // Missing continuation bits count as 0; the byte that cut the sequence
    // short starts the next character.
    if (IsContinuation(*p)) {
      c = (c << 6) | (*p & 0x3F);
      ++p;
    } else {
      c <<= 6;
    }
  }
  *cursor = reinterpret_cast<const char*>(p);
  return c;
}

// The limits must match the branches of UTF8_EncodeChar, or a buffer sized by this would not fit
// what is written.
int UTF8_EncodedSize(uint32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  if (c <= 0x10FFFF) return 4;
  return 3;  // written as U+FFFD
}

void UTF8_EncodeChar(char** cursor, uint32_t c) {
  unsigned char* p = reinterpret_cast<unsigned char*>(*cursor);
  // Replaced before the size is chosen, so such a code takes the three-byte branch.
  if (c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    *p++ = static_cast<unsigned char>(c);
  } else if (c < 0x800) {
    *p++ = static_cast<unsigned char>(0xC0 | (c >> 6));
    *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = static_cast<unsigned char>(0xE0 | (c >> 12));
    *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else {
    *p++ = static_cast<unsigned char>(0xF0 | (c >> 18));
    *p++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
  *cursor = reinterpret_cast<char*>(p);
}

int32_t UTF8_Length(const char* text) {
  if (!text) return 0;
  int32_t n = 0;
  while (*text) {
    UTF8_DecodeChar(&text);
    ++n;
  }
  return n;
}

int32_t UTF8_Compare(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  while (*a && *b) {
    const uint32_t ca = UTF8_DecodeChar(&a);
    const uint32_t cb = UTF8_DecodeChar(&b);
    if (FoldAscii(ca) != FoldAscii(cb)) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
  }
  // At least one text has ended here and decodes as 0, so the shorter one sorts first: "ab"
  // against "abc" gives 0 - 99 = -99.
  const uint32_t ca = UTF8_DecodeChar(&a);
  const uint32_t cb = UTF8_DecodeChar(&b);
  return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
}

int32_t UTF8_CompareN(const char* a, const char* b, int32_t n) {
  if (!a) a = "";
  if (!b) b = "";
  for (int32_t i = 0; i < n; ++i) {
    // Noted before decoding, which moves the cursors. An n of 0 or less skips the loop and counts
    // as equal, which is why UTF8_Find matches an empty pattern at once.
    const bool aEnded = *a == 0;
    const bool bEnded = *b == 0;
    const uint32_t ca = UTF8_DecodeChar(&a);
    const uint32_t cb = UTF8_DecodeChar(&b);
    if (ca != cb) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
    if (aEnded || bEnded) return 0;  // both ended together
  }
  return 0;
}

const char* UTF8_Find(const char* text, const char* pattern) {
  if (!text || !*text) return nullptr;
  if (!pattern) pattern = "";
  // Counted once, as the limit for each comparison: the text may go on after the pattern ends and
  // still match.
  const int32_t n = UTF8_Length(pattern);
  while (*text) {
    if (UTF8_CompareN(text, pattern, n) == 0) return text;
    // Steps by whole characters, so a match cannot start inside a well-formed character.
    UTF8_DecodeChar(&text);
  }
  return nullptr;
}

int32_t UTF8_Position(const char* text, const char* at) {
  if (!text || !at) return 0;
  int32_t position = 1;
  // The pointer at must lie in the same text. In "héllo", the first l is at byte offset 3 and two
  // characters are passed to reach it, so the position is 3.
  while (*text && text < at) {
    UTF8_DecodeChar(&text);
    ++position;
  }
  return position;
}
