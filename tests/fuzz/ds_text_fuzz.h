// Shared body of the ds text-form fuzz targets. The first input byte picks
// the legacy flag (bit 0) and whether the rest is the text itself (bit 1) or
// bytes of the stream that are written out as hex first, so that the fuzzer
// reaches the records rather than the hex decoder. A text that reads must
// write back a text that reads again to the same text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/memory_manager.h"
#include "ds/ds_tables.h"

inline std::string DsFuzz_Text(const uint8_t* data, size_t size, bool* legacy) {
  *legacy = size > 0 && (data[0] & 1);
  const bool raw = size > 0 && (data[0] & 2);
  std::string text;
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 1; i < size; ++i) {
    if (raw) {
      if (data[i]) text += static_cast<char>(data[i]);
    } else {
      text += kDigits[data[i] >> 4];
      text += kDigits[data[i] & 15];
    }
  }
  return text;
}

inline std::string DsFuzz_Take(char* text) {
  std::string s = text ? text : "";
  MemoryManager_Free(text);
  return s;
}

template <typename T, typename Make>
int DsFuzz_RoundTrip(const uint8_t* data, size_t size, Make make) {
  bool legacy = false;
  const std::string text = DsFuzz_Text(data, size, &legacy);
  T* first = make();
  if (first->ReadFromString(text.c_str(), legacy)) {
    const std::string written = DsFuzz_Take(first->WriteToString());
    T* second = make();
    if (!second->ReadFromString(written.c_str(), false)) std::abort();
    if (DsFuzz_Take(second->WriteToString()) != written) std::abort();
    delete second;
  }
  delete first;
  DsTables_FreeAll();
  return 0;
}
