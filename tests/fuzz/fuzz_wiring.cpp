// Every fuzz target starts as every program that links the run-time does: its
// routes wired before the first input.
#include "app/wiring.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  App_Wire();
  return 0;
}
