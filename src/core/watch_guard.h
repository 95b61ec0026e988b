// The debugger's watch runs inside the game, often while the game is held in
// the middle of an event, and comes from whoever reaches the link's port: its
// evaluation must leave the game as it was and stay small. While a watch is
// evaluated on this thread:
// - no code of the game runs: the machine enters no code but the watch's own,
//   no script, event, extension or function object of the game is called, and
//   objects show and convert in the run-time's own form, never through a
//   method or a getter (an attempt fails the watch);
// - what it makes and does is charged to a budget of bytes (every block the
//   memory manager or a string hands out, however short-lived) and of steps
//   (each instruction, and the work of built-ins in proportion to the bytes
//   and elements they read). Past either the watch has failed: what would
//   take more is not made (a result that can be sized first is checked before
//   it is built) and the run stops before its next instruction.
// A failed watch answers that it could not be evaluated. Outside a watch
// every charge is free and nothing is refused.
#pragma once

#include <cstdint>

struct WatchGuardState {
  bool active = false;
  bool failed = false;
  const void* ownCode = nullptr;  // the code the watch runs: the only code entered
  uint64_t bytesLeft = 0;
  uint64_t stepsLeft = 0;
};
extern constinit thread_local WatchGuardState t_watchGuard;

// Opens the guard for a watch that runs ownCode with this budget, and closes
// it (the guard of any watch it was opened inside comes back).
class WatchGuardScope {
 public:
  WatchGuardScope(const void* ownCode, uint64_t bytes, uint64_t steps);
  ~WatchGuardScope();
  WatchGuardScope(const WatchGuardScope&) = delete;
  WatchGuardScope& operator=(const WatchGuardScope&) = delete;
  // The steps the watch has taken (all it had when it was refused work).
  uint64_t StepsUsed() const;

 private:
  WatchGuardState saved_;
  uint64_t steps_;
};

inline bool WatchGuard_Active() { return t_watchGuard.active; }
// Whether the watch being evaluated has failed (false outside a watch).
inline bool WatchGuard_Failed() { return t_watchGuard.active && t_watchGuard.failed; }
// Whether code may be entered: outside a watch any, inside only the watch's
// own; anything else fails the watch.
bool WatchGuard_MayEnter(const void* code);
// An attempt to run the game's code (or anything else a watch may not do):
// the watch fails.
void WatchGuard_Refuse();

bool WatchGuard_ChargeBytesNow(uint64_t bytes);
bool WatchGuard_AffordsNow(uint64_t bytes);
bool WatchGuard_ChargeStepsNow(uint64_t steps);
// Charges bytes made; false, the watch failed, past its budget.
inline bool WatchGuard_ChargeBytes(uint64_t bytes) {
  return !t_watchGuard.active || WatchGuard_ChargeBytesNow(bytes);
}
// Whether a result of this many bytes may still be made, asked before it is
// built (the making charges it); false, the watch failed, when not.
inline bool WatchGuard_Affords(uint64_t bytes) { return !t_watchGuard.active || WatchGuard_AffordsNow(bytes); }
// Charges steps of work; false, the watch failed, past its budget.
inline bool WatchGuard_ChargeSteps(uint64_t steps) {
  return !t_watchGuard.active || WatchGuard_ChargeStepsNow(steps);
}
// The steps of reading a text of this many bytes.
constexpr uint64_t kWatchBytesPerStep = 16;
inline bool WatchGuard_ChargeText(uint64_t bytes) {
  return !t_watchGuard.active || WatchGuard_ChargeStepsNow(bytes / kWatchBytesPerStep);
}
