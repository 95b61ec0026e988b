/*
 * Answers key queries from the step tables, and waits for a key or button by pumping messages
 * until the live input shows one or a quit arrives.
 */
#include "io/keyboard.h"

#include "io/input_state.h"
#include "platform/clock.h"
#include "io/message_pump.h"

namespace {

constexpr int kNoKey = 0;
constexpr int kAnyKey = 1;
constexpr int64_t kWaitPoll = 50000;

// Keys 0 and 1 scan the table for flags that are exactly 1, as the input
// layer writes them.
bool Check(const uint8_t* table, int key) {
  if (key == kNoKey || key == kAnyKey) {
    bool any = false;
    for (int k = 0; k < kKeyCodeCount; ++k) {
      if (table[k] == 1) any = true;
    }
    return key == kAnyKey ? any : !any;
  }
  if (key < 0 || key >= kKeyCodeCount) return false;
  return table[key] != 0;
}

template <typename Done>
void PumpUntil(Done done) {
  // Pumps before the first test, so input already queued ends the wait without a sleep. Later
  // rounds are 50000 microseconds apart.
  Window_ProcessMessages();
  while (!done() && !Window_QuitReceived()) {
    Platform_SleepMicros(kWaitPoll);
    Window_ProcessMessages();
  }
}

}  // namespace

bool Keyboard_Check(int key) { return Check(g_stepInput.keyDown, key); }
bool Keyboard_CheckPressed(int key) { return Check(g_stepInput.keyPressed, key); }
bool Keyboard_CheckReleased(int key) { return Check(g_stepInput.keyReleased, key); }

void Keyboard_Wait() {
  IO_SetLastKey(0);
  PumpUntil([] { return g_liveInput.lastKey != 0; });
}

void Mouse_Wait() {
  g_stepInput.lastButton[0] = 0;
  // The wait tests this field, so a button left from before the call would end it at once.
  g_liveInput.lastButton = 0;
  PumpUntil([] { return g_liveInput.lastButton != 0; });
}
