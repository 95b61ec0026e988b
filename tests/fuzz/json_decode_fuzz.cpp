// json_decode and the strict map decoder on any text. A text that decodes to
// a map must encode to JSON that decodes again and encodes to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ds/ds_tables.h"
#include "io/json.h"

namespace {

void CheckRoundTrip(int32_t id) {
  if (id < 0) return;
  std::string first;
  if (!Json_EncodeMap(id, &first)) std::abort();
  const int32_t again = Json_DecodeToMap(first.c_str());
  if (again < 0) std::abort();
  std::string second;
  if (!Json_EncodeMap(again, &second) || second != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Script texts end at their first NUL.
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip(Json_DecodeText(text.c_str()));
  CheckRoundTrip(Json_DecodeToMap(text.c_str()));
  DsTables_FreeAll();
  return 0;
}
