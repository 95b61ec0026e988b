#include "io/keyboard.h"

#include "io/io_startup.h"

namespace {

constexpr int kNoKey = 0;
constexpr int kAnyKey = 1;

bool AnyKeyHeld() {
  // A flag counts only when it is exactly 1, as the input layer writes it.
  for (int key = 0; key < kKeyCodeCount; ++key) {
    if (KeyTables.held[key] == 1) return true;
  }
  return false;
}

}  // namespace

bool Keyboard_Check(int key) {
  if (key == kNoKey) return !AnyKeyHeld();
  if (key == kAnyKey) return AnyKeyHeld();
  if (key < 0 || key >= kKeyCodeCount) return false;
  return KeyTables.held[key] != 0;
}
