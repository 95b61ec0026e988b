// Feeds arbitrary bytes as a server's response-header block to the two readers
// of it: the Content-Length value and the response-header map.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ds/ds_tables.h"
#include "io/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  HTTP_ParseContentLength(text.data(), text.size());
  HTTP_REQ_CONTEXT record(nullptr, 0, nullptr, nullptr, nullptr, false);
  Async_Unlink(&record);
  HTTP_ParseResponseHeaders(&record, text.c_str());
  return 0;
}
