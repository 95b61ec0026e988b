// The main of the test binaries: the run-time's routes wired as every program
// that links it wires them, then the tests.
#include <gtest/gtest.h>

#include "app/wiring.h"

int main(int argc, char** argv) {
  App_Wire();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
