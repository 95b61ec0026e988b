#include "core/crc32.h"

namespace {

uint32_t g_crcTable[256];
bool g_crcTableReady = false;

// Unit tests and tools hash before (or without) the boot sequence; filling the
// table at load keeps their hashes equal to the running game's.
const bool g_crcTableAtLoad = (CRC32_InitTable(), true);

inline uint32_t Step(uint32_t reg, uint8_t byte) {
  return g_crcTable[(reg ^ byte) & 0xFF] ^ (reg >> 8);
}

}  // namespace

void CRC32_InitTable() {
  if (g_crcTableReady) return;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    g_crcTable[i] = r;
  }
  g_crcTableReady = true;
}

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
