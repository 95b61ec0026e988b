// Timing markers of the phases of a frame, the frame-rate statistics and the
// debug overlay that shows them at the end of every drawn frame.
#pragma once

#include <cstdint>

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

// Clears the markers and the frame's texture-swap and batch counters, and
// opens the frame's "Total" marker.
void TimingBars_Reset();
// Opens a marker (dropped beyond 1024 a frame or 20 open); End closes the
// innermost open one.
void TimingBar_Begin(uint32_t colour, const char* name);
void TimingBar_End();
int TimingBars_Count();
const TimingMarker* TimingBars_Markers();
// The bars of the frame's markers and the ticks at each quarter of the span.
void TimingBars_Draw();

// The debug-overlay word: 1 the debug menu, 2 the frame-timing bars and rate,
// 8 the menu's toggles unlocked, 16 the audio view, 32 the audio sync view.
constexpr int kDebugOverlayMenu = 1;
constexpr int kDebugOverlayFrameTiming = 2;
constexpr int kDebugOverlayUnlocked = 8;
constexpr int kDebugOverlayAudio = 16;
constexpr int kDebugOverlayAudioSync = 32;
int DebugOverlay_Flags();
void DebugOverlay_SetFlags(int flags);
void DebugOverlay_SetFlag(int flag, bool on);

// The audio views the overlay draws while their bits are set; the audio
// layer hands them in (null: none).
using DebugOverlayView = void (*)();
void DebugOverlay_SetAudioViews(DebugOverlayView audio, DebugOverlayView sync);

// Once a frame at the end of drawing: measures the frame and draws the overlay.
void DebugOverlay_Draw();
// The last frame's rate (fps_real).
float DebugOverlay_LastFrameRate();
// Frees what the overlay made (the debug font's texture).
void DebugOverlay_Free();

struct FrameRateStats {
  int32_t minimum;
  int32_t maximum;
  int32_t average;
  int32_t frames;
};
const FrameRateStats& Timing_GetFrameRateStats();
void Timing_ResetFrameRateStats();
// At shutdown: the minimum, maximum and average rates between rules.
void Timing_LogFPSSummary();
