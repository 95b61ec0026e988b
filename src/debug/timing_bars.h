// Timing markers of the phases of a frame, the frame-rate statistics and the
// debug overlay that shows them at the end of every drawn frame.
#pragma once

#include <cstdint>

#include "core/debug_overlay_state.h"
#include "core/section_marks.h"

constexpr int kTimingMarkerMax = 1024;
constexpr int kTimingOpenMax = 20;
// The full width of the timing bars stands for four frames at 60 a second.
constexpr float kTimingBarsSpanMicros = 66666.664f;

struct TimingMarker {
  uint64_t start;
  uint64_t end;
  uint32_t colour;  // 0xAABBGGRR
  const char* name;
};

// What the section marks' timing-bar recorder answers with.
TimingBarRecorder TimingBars_Recorder();
// Clears the markers and the frame's texture-swap and batch counters, and
// opens the frame's "Total" marker.
void TimingBars_Reset();
// The markers opened by TimingBar_Begin (dropped beyond 1024 a frame or 20
// open) and closed by TimingBar_End (core/section_marks.h).
int TimingBars_Count();
const TimingMarker* TimingBars_Markers();
// The bars of the frame's markers and the ticks at each quarter of the span.
void TimingBars_Draw();

// Once a frame at the end of drawing: measures the frame and draws the overlay.
void DebugOverlay_Draw();
// Frees what the overlay made (the debug font's texture).
void DebugOverlay_Free();

// At shutdown: the minimum, maximum and average rates between rules.
void Timing_LogFPSSummary();
