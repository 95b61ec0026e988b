// ds_map_read on any text.
#include "ds/ds_map.h"
#include "ds_text_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    // A zero byte would end the text early at c_str(), so zeros are dropped.
    if (data[i]) text += static_cast<char>(data[i]);
  }
  CDS_Map first;
  first.ReadFromString(text.c_str(), false);
  const std::string written = DsFuzz_Take(first.WriteToString());
  CDS_Map second;
  second.ReadFromString(written.c_str(), false);
  // No read result is tested, so even malformed text must leave a map that survives rewriting.
  if (second.Size() != first.Size()) std::abort();
  if (DsFuzz_Take(second.WriteToString()) != written) std::abort();
  return 0;
}
