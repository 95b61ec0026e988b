// Timing markers of the phases of a frame, the frame-rate statistics and the
// debug overlay that shows them.
#pragma once

#include <cstdint>

constexpr int kTimingMarkerMax = 1024;
constexpr int kTimingOpenMax = 20;

struct TimingMarker {
  uint64_t start;
  uint64_t end;
  uint32_t colour;  // 0xAABBGGRR
  const char* name;
};

void TimingBars_Reset();
void TimingBar_Begin(uint32_t colour, const char* name);
void TimingBar_End();
int TimingBars_Count();
const TimingMarker* TimingBars_Markers();

// Debug-overlay flags: 1 the debug menu, 2 the frame-timing bars and rate,
// 8 the menu's options page, 16 and 32 the audio overlays.
constexpr int kDebugOverlayMenu = 1;
constexpr int kDebugOverlayFrameTiming = 2;
int DebugOverlay_Flags();
void DebugOverlay_SetFlag(int flag, bool on);

// Once a frame at the end of drawing: measures the frame and draws the overlay.
void DebugOverlay_Draw();
// The last frame's rate (fps_real).
float DebugOverlay_LastFrameRate();

struct FrameRateStats {
  int32_t minimum;
  int32_t maximum;
  int32_t average;
  int32_t frames;
};
const FrameRateStats& Timing_GetFrameRateStats();
void Timing_LogFPSSummary();
