// ds_list_read on any text.
#include "ds/ds_list.h"
#include "ds_text_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Called once per read, so the second list starts without the first's items.
  return DsFuzz_RoundTrip<CDS_List>(data, size, [] { return new CDS_List; });
}
