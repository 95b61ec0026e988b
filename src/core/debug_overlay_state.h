// What the debug overlay shows and what it measured: the overlay word that
// scripts and the debug menu set and the frame-rate figures that fps_real and
// the font cache read. The overlay itself (debug/timing_bars.cpp) stands higher up and reads and writes these.
#pragma once

#include <cstdint>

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

// The last frame's rate (fps_real), set by the overlay once a frame.
float DebugOverlay_LastFrameRate();
void DebugOverlay_SetLastFrameRate(float rate);

struct FrameRateStats {
  int32_t minimum;
  int32_t maximum;
  int32_t average;
  int32_t frames;
};
const FrameRateStats& Timing_GetFrameRateStats();
// The overlay's place to count a frame's rate in.
FrameRateStats& Timing_FrameRateStatsToCount();
void Timing_ResetFrameRateStats();

// What the overlay does at the edges of a drawn frame and when the display
// goes: the overlay's (debug/timing_bars.h), installed by App_Wire
// (app/wiring.cpp); until then they do nothing.
struct DebugOverlayFrameHooks {
  void (*frameBegin)();  // the frame's markers start afresh
  void (*frameEnd)();    // measures the frame and draws the overlay
  void (*free)();        // frees what the overlay made
};
void DebugOverlay_SetFrameHooks(DebugOverlayFrameHooks hooks);
void DebugOverlay_FrameBegin();
void DebugOverlay_FrameEnd();
void DebugOverlay_FreeResources();
