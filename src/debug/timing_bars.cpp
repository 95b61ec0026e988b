#include "debug/timing_bars.h"

#include <climits>

#include "debug/console.h"
#include "gfx/frame.h"
#include "world/frame_tick.h"

namespace {

TimingMarker g_markers[kTimingMarkerMax];
int g_markerCount = 0;
int g_open[kTimingOpenMax];
int g_openDepth = 0;
bool g_resetThisFrame = false;
int64_t g_frameStart = 0;
float g_lastRate = 0.0f;
int g_overlayFlags = 0;
FrameRateStats g_stats = {INT_MAX, INT_MIN, 30, 0};

uint64_t Now() { return static_cast<uint64_t>(Timing_Time()); }

}  // namespace

void TimingBars_Reset() {
  g_openDepth = 0;
  g_resetThisFrame = true;
  g_frameStart = Timing_Time();
  g_markerCount = 0;
  TimingBar_Begin(0xFF000080, "Total");
}

void TimingBar_Begin(uint32_t colour, const char* name) {
  if (!g_resetThisFrame) TimingBars_Reset();
  if (g_markerCount >= kTimingMarkerMax || g_openDepth >= kTimingOpenMax) return;
  TimingMarker& m = g_markers[g_markerCount];
  m.start = Now();
  m.end = m.start;
  m.colour = colour;
  m.name = name;
  g_open[g_openDepth++] = g_markerCount++;
}

void TimingBar_End() {
  if (g_openDepth == 0) return;
  g_markers[g_open[--g_openDepth]].end = Now();
}

int TimingBars_Count() { return g_markerCount; }
const TimingMarker* TimingBars_Markers() { return g_markers; }

void DebugOverlay_Draw() {
  if (!g_resetThisFrame) TimingBars_Reset();
  TimingBar_End();
  g_openDepth = 0;
  const int64_t frameTime = static_cast<int64_t>(g_markers[0].end - g_markers[0].start) + Display_PresentTime();
  const float rate = frameTime > 0 ? 1000000.0f / static_cast<float>(frameTime) : 1000000.0f;
  const int32_t whole = static_cast<int32_t>(rate);
  if (g_stats.frames > 100) {
    if (whole < g_stats.minimum) g_stats.minimum = whole;
    if (whole > g_stats.maximum) g_stats.maximum = whole;
    g_stats.average = static_cast<int32_t>((static_cast<int64_t>(g_stats.average) + whole) / 2);
  }
  ++g_stats.frames;
  g_lastRate = rate;
  // The next frame's markers start afresh when its scene begins.
  g_resetThisFrame = false;
}

int DebugOverlay_Flags() { return g_overlayFlags; }

void DebugOverlay_SetFlag(int flag, bool on) {
  if (on) {
    g_overlayFlags |= flag;
  } else {
    g_overlayFlags &= ~flag;
  }
}

float DebugOverlay_LastFrameRate() { return g_lastRate; }

const FrameRateStats& Timing_GetFrameRateStats() { return g_stats; }

void Timing_LogFPSSummary() {
  const char* rule = "---------------------------------------------------------------\n";
  DebugConsole->Output("%s", rule);
  DebugConsole->Output("minFPS, maxFPS, avgFPS\n");
  DebugConsole->Output("%d, %d, %d\n", g_stats.minimum, g_stats.maximum, g_stats.average);
  DebugConsole->Output("%s", rule);
}
