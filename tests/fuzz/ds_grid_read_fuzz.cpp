// ds_grid_read on any text.
#include "ds/ds_grid.h"
#include "ds_text_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both the first and the re-read grid start out as 1 by 1.
  return DsFuzz_RoundTrip<CDS_Grid>(data, size, [] { return new CDS_Grid(1, 1); });
}
