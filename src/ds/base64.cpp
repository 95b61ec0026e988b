/*
 * Turns bytes into base64 text and back through a 24-bit group: three bytes on one side, four
 * 6-bit characters on the other. Encoding looks its characters up in kAlphabet. Decoding inverts
 * that table by arithmetic in Sextet, so the two have to change together.
 */
#include "ds/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void Base64_Encode(const void* source, size_t length, char* out) {
  const auto* in = static_cast<const uint8_t*>(source);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = kAlphabet[(group >> 6) & 63];
    *out++ = kAlphabet[group & 63];
  }
  const size_t rest = length - i;
  if (rest == 0) return;
  // One leftover byte gives two characters and "=="; two leftover bytes give three characters and
  // "=". The missing low bits are zero.
  const uint32_t group = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
  *out++ = kAlphabet[(group >> 18) & 63];
  *out++ = kAlphabet[(group >> 12) & 63];
  *out++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
  *out++ = '=';
  *out = '\0';
}

size_t Base64_Decode(const char* text, size_t capacity, uint8_t* out, bool addTerminator) {
  if (!text || !out || capacity == 0) return 0;
  const size_t room = capacity - 1;
  size_t written = 0;
  uint32_t group = 0;
  int have = 0;
  // Bytes past the room are dropped, so the result counts stored bytes.
  auto put = [&](uint8_t byte) {
    if (written < room) out[written++] = byte;
  };
  for (const char* p = text; *p; ++p) {
    const int v = Sextet(*p);
    if (v < 0) break;  // "=", a line break or anything else ends the text
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++have == 4) {
      put(static_cast<uint8_t>(group >> 16));
      put(static_cast<uint8_t>(group >> 8));
      put(static_cast<uint8_t>(group));
      group = 0;
      have = 0;
    }
  }
  // Two leftover characters hold 12 bits, shifted by 12 to yield one byte; three hold 18, shifted
  // by 6 to yield two. A single one holds too few bits for a byte and is dropped.
  if (have > 1) {
    group <<= 6 * (4 - have);
    put(static_cast<uint8_t>(group >> 16));
    if (have == 3) put(static_cast<uint8_t>(group >> 8));
  }
  if (addTerminator && written < room) out[written] = 0;
  return written;
}
