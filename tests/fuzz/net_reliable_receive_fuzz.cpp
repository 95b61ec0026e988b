// Feeds arbitrary bytes as reliable datagrams (cut at each 0xFF 0xFE pair;
// a valid CRC is written over the first word when the datagram's first byte
// is even, so that the type, sequence and acknowledgement paths are reached)
// to the reliable layer, then lets its timers run.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/crc32.h"
#include "io/net_wire.h"
#include "io/rudp.h"

namespace {

void Feed(std::vector<uint8_t> d) {
  if (d.size() >= 4 && (d[0] & 1) == 0) {
    NetWire_PutU32(d.data(), CRC32_HashBytes(d.data() + 4, static_cast<int64_t>(d.size()) - 4));
  }
  const int32_t at = RUDP_Receive(3, d.data(), static_cast<int32_t>(d.size()), "127.0.0.1", 7000);
  if (at > static_cast<int32_t>(d.size())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t start = 0;
  for (size_t i = 0; i + 1 < size; ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0xFE) {
      Feed(std::vector<uint8_t>(data + start, data + i));
      start = i + 2;
    }
  }
  Feed(std::vector<uint8_t>(data + start, data + size));
  RUDP_Tick();
  RUDP_Reset();
  return 0;
}
