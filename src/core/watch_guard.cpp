/*
 * Keeps a per-thread budget of bytes and steps while a scope is open, with one failed flag that,
 * once set, makes later charges in that scope refuse.
 */
#include "core/watch_guard.h"

constinit thread_local WatchGuardState t_watchGuard;

WatchGuardScope::WatchGuardScope(const void* ownCode, uint64_t bytes, uint64_t steps)
    : saved_(t_watchGuard), steps_(steps) {
  t_watchGuard = WatchGuardState{true, false, ownCode, bytes, steps};
}

// Restoring the whole saved state also drops this scope's failure and charges, so an enclosing
// scope resumes with its own budget.
WatchGuardScope::~WatchGuardScope() { t_watchGuard = saved_; }

// With 100 steps given and 90 spent, a refused charge of 20 zeroes stepsLeft, so this returns 100.
uint64_t WatchGuardScope::StepsUsed() const { return steps_ - t_watchGuard.stepsLeft; }

bool WatchGuard_MayEnter(const void* code) {
  if (!t_watchGuard.active || code == t_watchGuard.ownCode) return true;
  t_watchGuard.failed = true;
  return false;
}

void WatchGuard_Refuse() {
  if (t_watchGuard.active) t_watchGuard.failed = true;
}

bool WatchGuard_ChargeBytesNow(uint64_t bytes) {
  WatchGuardState& g = t_watchGuard;
  if (g.failed || bytes > g.bytesLeft) {
    g.failed = true;
    return false;
  }
  g.bytesLeft -= bytes;
  return true;
}

// Deducts nothing, yet a refusal still marks the scope failed.
bool WatchGuard_AffordsNow(uint64_t bytes) {
  WatchGuardState& g = t_watchGuard;
  if (g.failed || bytes > g.bytesLeft) {
    g.failed = true;
    return false;
  }
  return true;
}

bool WatchGuard_ChargeStepsNow(uint64_t steps) {
  WatchGuardState& g = t_watchGuard;
  if (g.failed || steps > g.stepsLeft) {
    // Work refused past the budget ends what the request may still do.
    if (steps > g.stepsLeft) g.stepsLeft = 0;
    g.failed = true;
    return false;
  }
  g.stepsLeft -= steps;
  return true;
}
