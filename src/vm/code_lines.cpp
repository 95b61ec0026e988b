/*
 * Turns a bytecode offset into a place in the source text. A line table is a run of eight-byte
 * entries, a bytecode offset and then a source position; the lookup picks one, and the other two
 * functions derive the line's number or its text from that entry's position. Texts come back in
 * static buffers, so copy what must outlast the next call.
 */
#include "vm/code_lines.h"

#include <cstddef>
#include <cstring>

#include "vm/code_record.h"

namespace {

constexpr size_t kSourceLineMax = 255;

// The texts handed back last; each call overwrites its own.
char g_directiveName[256];
char g_sourceLine[kSourceLineMax + 1];

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

const uint32_t* Code_FindLineEntry(const VMBuffer* lineTable, int32_t offset) {
  if (!lineTable || !lineTable->words) return nullptr;
  const int32_t entries = lineTable->length / 8;
  const uint32_t* found = nullptr;
  for (int32_t i = 0; i < entries; ++i) {
    const uint32_t* entry = reinterpret_cast<const uint32_t*>(lineTable->words + 8 * i);
    int32_t at;
    std::memcpy(&at, entry, 4);
    // Stopping here relies on entries in ascending offset order. With entries at 0, 8 and 20,
    // offset 12 gives the one at 8.
    if (at > offset) break;
    found = entry;
  }
  return found;
}

int Code_GetLineNumber(const uint32_t* entry, const char* source, const char** directiveName) {
  if (directiveName) *directiveName = nullptr;
  if (!entry || !source) return -1;
  int32_t position;
  std::memcpy(&position, reinterpret_cast<const uint8_t*>(entry) + 4, 4);
  const int64_t length = static_cast<int64_t>(std::strlen(source));
  int64_t p = position;
  // A position past the end is taken as the last byte; an empty source gives -1 and so has no
  // line.
  if (p >= length) p = length - 1;
  if (p < 0) return -1;
  if (p == 0) return 1;
  int count = 0;
  for (int64_t q = p - 1; q >= 0; --q) {
    if (source[q] != '\n') continue;
    const char* after = source + q + 1;
    if (std::strncmp(after, "#line ", 6) != 0) {
      ++count;
      continue;
    }
    const char* name = after + 6;
    size_t n = 0;
    while (name[n] && name[n] != ' ' && name[n] != '\t' && name[n] != '\r' && name[n] != '\n') ++n;
    if (directiveName) {
      const size_t kept = n < sizeof g_directiveName - 1 ? n : sizeof g_directiveName - 1;
      std::memcpy(g_directiveName, name, kept);
      g_directiveName[kept] = '\0';
      *directiveName = g_directiveName;
    }
    const char* number = name + n;
    while (*number == ' ' || *number == '\t') ++number;
    long value = 0;
    bool negative = false;
    if (*number == '-' || *number == '+') negative = *number++ == '-';
    for (; *number >= '0' && *number <= '9' && value < 100000000; ++number) value = value * 10 + (*number - '0');
    return static_cast<int>((negative ? -value : value) + count - 1);
  }
  return count + 1;
}

const char* Code_GetSourceLine(const uint32_t* entry, const char* source) {
  if (!entry || !source) return "<unknown source line>";
  int32_t position;
  std::memcpy(&position, reinterpret_cast<const uint8_t*>(entry) + 4, 4);
  int64_t characters = 0;
  for (const char* p = source; *p; ++p) {
    if (!IsContinuation(static_cast<unsigned char>(*p))) ++characters;
  }
  int64_t n = position;
  if (n >= characters) n = characters - 1;
  if (n < 0) n = 0;
  const char* lineStart = source;
  const char* p = source;
  // Steps by whole UTF-8 characters, not bytes. A position on a newline still belongs to the line
  // it ends, because lineStart moves only once the newline is passed.
  for (int64_t walked = 0; *p && walked < n;) {
    if (*p == '\n') lineStart = p + 1;
    ++p;
    while (IsContinuation(static_cast<unsigned char>(*p))) ++p;
    ++walked;
  }
  size_t k = 0;
  // A line ends at its carriage return or line feed.
  while (k < kSourceLineMax && lineStart[k] && lineStart[k] != '\r' && lineStart[k] != '\n') {
    g_sourceLine[k] = lineStart[k];
    ++k;
  }
  g_sourceLine[k] = '\0';
  return g_sourceLine;
}
