/*
 * Computes the register one byte at a time through a 256-entry table; both functions start from
 * all ones and differ only in what ends the input, a zero byte or a count.
 */
#include "core/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    // Each turn drops the low bit and mixes in the polynomial if that bit was set: 128 shifts down
    // to 1 in seven turns, so entry 128 is 0xEDB88320 itself.
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    table[i] = r;
  }
  return table;
}

// Made by the compiler: read-only data that nothing builds at start.
constexpr std::array<uint32_t, 256> kCrcTable = MakeTable();
static_assert(kCrcTable[1] == 0x77073096u && kCrcTable[255] == 0x2D02EF8Du, "the reflected CRC-32 table");

inline uint32_t Step(uint32_t reg, uint8_t byte) { return kCrcTable[(reg ^ byte) & 0xFF] ^ (reg >> 8); }

}  // namespace

uint32_t CRC32_HashString(const char* text) {
  uint32_t reg = 0xFFFFFFFFu;
  if (!text) return reg;
  for (auto* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) reg = Step(reg, *p);
  return reg;
}

uint32_t CRC32_HashBytes(const void* bytes, int64_t count) {
  uint32_t reg = 0xFFFFFFFFu;
  if (!bytes || count < 1) return reg;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (int64_t i = 0; i < count; ++i) reg = Step(reg, p[i]);
  return reg;
}
