/*
 * Converts between UTF-8 and UTF-16 units, matches literal text and builds C strings in growing or
 * fixed blocks. Everything that reads UTF-8 by character goes through one decoder, so unit counts,
 * unit positions and code points agree with each other. Blocks come from the memory manager and
 * must go back to it. Lengths and positions are UTF-16 units in C_UTF16String and bytes in the
 * matcher and builders.
 */
#include "script/js_text.h"

#include <cstring>
#include <vector>

#include "core/memory_manager.h"

namespace {

// Decodes one code point of standard UTF-8 by its lead byte; 0 at the end.
uint32_t Decode(const char** cursor) {
  // At the terminator the cursor stays put, so further calls keep returning 0.
  const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
  const unsigned char lead = *p;
  if (lead == 0) return 0;
  int extra;
  uint32_t c;
  if (lead < 0x80) {
    extra = 0;
    c = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    *cursor += 1;
    // A stray continuation byte or an invalid lead uses up one byte, so loops over the text still
    // move forward.
    return 0xFFFD;
  }
  ++p;
  for (int i = 0; i < extra; ++i) {
    // A sequence cut short ends here, and since the terminator is no continuation byte, the read
    // stops at the end of the text. A complete one, E2 82 AC, goes from 2 to 0x82 to 0x20AC.
    if ((*p & 0xC0) != 0x80) break;
    c = (c << 6) | (*p & 0x3F);
    ++p;
  }
  *cursor = reinterpret_cast<const char*>(p);
  return c;
}

void Encode(std::vector<char>& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

C_UTF16String::C_UTF16String(const char* utf8) {
  const char* p = utf8 ? utf8 : "";
  int32_t n = 0;
  // Counts first and fills afterwards; both passes use Decode, so the units written match the
  // block's size.
  for (const char* q = p; *q;) n += Decode(&q) >= 0x10000 ? 2 : 1;
  length = n;
  // An empty text still gets one unit, so units has a block to point to. Otherwise there is no
  // closing 0 and length is the only bound.
  units = static_cast<uint16_t*>(QZ_ALLOC_ZERO(sizeof(uint16_t) * (n > 0 ? n : 1)));
  int32_t i = 0;
  while (*p) {
    const uint32_t c = Decode(&p);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, which splits into 0xD83D and 0xDE00.
      units[i++] = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
      units[i++] = static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units[i++] = static_cast<uint16_t>(c);
    }
  }
}

C_UTF16String::~C_UTF16String() { MemoryManager_Free(units); }

void C_UTF16String::SubstringToUTF8(RValue* out, int32_t start, int32_t count) const {
  if (start < 0) start = 0;
  if (count < 0) count = 0;
  if (start > length) start = length;
  // Comparing with length - start avoids the overflow that start + count could have; start must
  // already be within range.
  if (count > length - start) count = length - start;
  std::vector<char> text;
  // A single unit takes at most 3 bytes and a pair takes 4 for two units, so this covers the text
  // and its terminator.
  text.reserve(static_cast<size_t>(count) * 3 + 1);
  const int32_t end = start + count;
  for (int32_t i = start; i < end; ++i) {
    const uint16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      // The range's end counts, not the text's: a cut through a pair writes its high half alone.
      if (i + 1 >= end) {
        Encode(text, u);
      } else if (units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        Encode(text, ((u - 0xD800u) << 10) + (units[i + 1] - 0xDC00u) + 0x10000u);
        ++i;
      }
      // A high surrogate before anything but a low one is dropped.
      continue;
    }
    Encode(text, u);
  }
  text.push_back(0);
  RValue_MarkEmpty(out);
  RValue_CreateString(out, text.data());
}

int32_t C_UTF16String::IndexOf(const C_UTF16String& other, int32_t from) const {
  if (from < 0) from = 0;
  // Comes before the range test, so that an empty text is found at the very end instead of giving
  // -1.
  if (other.length == 0) return from > length ? length : from;
  if (from >= length) return -1;
  for (int32_t p = from; p + other.length <= length; ++p) {
    if (std::memcmp(units + p, other.units, sizeof(uint16_t) * other.length) == 0) return p;
  }
  return -1;
}

uint16_t UTF8_CodeUnitAt(const char* text, int32_t index) {
  // Walks from the start on each call, so the cost grows with the index; nothing is allocated.
  if (!text || index < 0) return 0;
  int32_t at = 0;
  const char* p = text;
  while (*p) {
    const uint32_t c = Decode(&p);
    if (c >= 0x10000) {
      if (at == index) return static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
      if (at + 1 == index) return static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      at += 2;
    } else {
      if (at == index) return static_cast<uint16_t>(c);
      at += 1;
    }
  }
  return 0;
}

void UTF8Cursor::Init(const char* text) {
  // Keeps the pointer without copying, so the text must outlive the cursor.
  start = text ? text : "";
  position = start;
  length = std::strlen(start);
}

uint32_t UTF8Cursor::Next() { return Decode(&position); }

int32_t* JS_MatchLiteralAt(const char* a, int32_t i, const char* b) {
  if (!a || !b || i < 0) return nullptr;
  const size_t na = std::strlen(a), nb = std::strlen(b);
  // Checked before memcmp so that it stays within a. An empty b matches even at the end of a. For
  // "bc" in "abcd" at 1, match[0] is 3.
  if (static_cast<size_t>(i) > na || static_cast<size_t>(i) + nb > na) return nullptr;
  if (std::memcmp(a + i, b, nb) != 0) return nullptr;
  auto* match = static_cast<int32_t*>(QZ_ALLOC_ZERO(sizeof(int32_t) * 2));
  match[0] = i + static_cast<int32_t>(nb);
  match[1] = 0;
  return match;
}

void CStringBuilder::Free() {
  MemoryManager_Free(data);
  data = nullptr;
  capacity = 0;
  length = 0;
}

char* CStringBuilder::Reserve(size_t n) {
  // Makes room for n bytes and a terminator but leaves length alone; Append advances it. The
  // pointer returned holds only until the next growth.
  if (capacity > 0 && n + 1 <= capacity - length) return data + length;
  size_t grown = capacity == 0 ? n + n / 2 : capacity + capacity / 2;
  const size_t needed = (length + n) + (length + n) / 2;
  if (needed > grown) grown = needed;
  // Growth by half rounds down to nothing for tiny sizes: n = 1 on an empty builder gives 1, and
  // this raises it to 2 for the terminator.
  if (grown < length + n + 1) grown = length + n + 1;
  auto* block = static_cast<char*>(QZ_ALLOC_ZERO(grown));
  if (data) std::memcpy(block, data, length + 1);
  MemoryManager_Free(data);
  data = block;
  capacity = grown;
  return data + length;
}

void CStringBuilder::Append(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  // The text must not lie in this builder's own block, which Reserve may free before the copy.
  char* at = Reserve(n);
  if (n) std::memcpy(at, text, n);
  at[n] = 0;
  length += n;
}

CFixedTextBuffer::CFixedTextBuffer() {
  block = static_cast<char*>(MemoryManager_Alloc(kSize, "Javascript_Function", 118, true));
}

CFixedTextBuffer::~CFixedTextBuffer() { MemoryManager_Free(block); }

void CFixedTextBuffer::Append(const char* text) {
  const size_t used = std::strlen(block);
  const size_t n = text ? std::strlen(text) : 0;
  // One byte stays back for the terminator, so at most 32767 bytes are held and the rest of a
  // longer text is left out.
  const size_t room = kSize - 1 - used;
  const size_t take = n < room ? n : room;
  std::memcpy(block + used, text, take);
  block[used + take] = 0;
}

void CFixedTextBuffer::Append(char c) {
  const size_t used = std::strlen(block);
  if (used + 1 >= kSize) return;
  block[used] = c;
  block[used + 1] = 0;
}
