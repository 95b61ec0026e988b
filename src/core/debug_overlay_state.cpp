/*
 * Holds the overlay's flags, the last frame rate and the rate statistics in plain variables
 * without a lock, and passes frame events to installed hooks. Readers and the counting side get
 * references to the same statistics record, so a count or a reset shows at once through a
 * reference taken earlier.
 */
#include "core/debug_overlay_state.h"

#include <climits>

namespace {

int g_overlayFlags = 0;
float g_lastRate = 0.0f;
// The extremes start reversed: a first rate of 60 is below the minimum and above the maximum.
constexpr FrameRateStats kFreshStats = {INT_MAX, INT_MIN, 30, 0};
FrameRateStats g_stats = kFreshStats;
DebugOverlayFrameHooks g_frameHooks = {nullptr, nullptr, nullptr};

}  // namespace

int DebugOverlay_Flags() { return g_overlayFlags; }

void DebugOverlay_SetFlags(int flags) { g_overlayFlags = flags; }

void DebugOverlay_SetFlag(int flag, bool on) {
  if (on) {
    g_overlayFlags |= flag;
  } else {
    g_overlayFlags &= ~flag;
  }
}

float DebugOverlay_LastFrameRate() { return g_lastRate; }

void DebugOverlay_SetLastFrameRate(float rate) { g_lastRate = rate; }

const FrameRateStats& Timing_GetFrameRateStats() { return g_stats; }

FrameRateStats& Timing_FrameRateStatsToCount() { return g_stats; }

void Timing_ResetFrameRateStats() { g_stats = kFreshStats; }

void DebugOverlay_SetFrameHooks(DebugOverlayFrameHooks hooks) { g_frameHooks = hooks; }

void DebugOverlay_FrameBegin() {
  if (g_frameHooks.frameBegin) g_frameHooks.frameBegin();
}

void DebugOverlay_FrameEnd() {
  if (g_frameHooks.frameEnd) g_frameHooks.frameEnd();
}

void DebugOverlay_FreeResources() {
  if (g_frameHooks.free) g_frameHooks.free();
}
