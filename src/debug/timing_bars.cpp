/*
 * Records nested time markers during a frame, draws them as coloured bars at the top of the window
 * and turns the frame's length into a frame rate. The begin and end functions go out through
 * TimingBars_Recorder; the first begin of a frame, or an explicit reset, clears the table and
 * opens marker 0, "Total". DebugOverlay_Draw ends the cycle: it closes Total, updates the rate
 * statistics, draws the overlays the flags ask for and lowers g_resetThisFrame, so the next marker
 * starts a fresh table.
 */
#include "debug/timing_bars.h"

#include "core/console.h"
#include "debug/audio_debug_view.h"
#include "debug/debug_draw.h"
#include "debug/debug_menu.h"
#include "gfx/frame.h"
#include "gfx/matrix.h"
#include "gfx/texture_manager.h"
#include "gfx/vertex_batch.h"
#include "gfx/window.h"
#include "platform/gl_device.h"
#include "core/section_marks.h"
#include "core/debug_overlay_state.h"
#include "core/game_clock.h"

namespace {

constexpr uint32_t kTimingBarsFormatTexColour = 24;
constexpr float kBarTop = 10.0f;
constexpr float kBarBottom = 20.0f;
constexpr float kBarDepth = 0.5f;
constexpr float kTickTop = 8.0f;
constexpr float kTickBottom = 20.0f;
constexpr float kTickDepth = 0.4f;

TimingMarker g_markers[kTimingMarkerMax];
int g_markerCount = 0;
// Stack of indices into g_markers for the markers still open, innermost last; nesting is kept here
// and not in the markers themselves.
int g_open[kTimingOpenMax];
int g_openDepth = 0;
// True from the frame's reset until DebugOverlay_Draw lowers it; this is how a begin knows whether
// the table still holds the previous frame.
bool g_resetThisFrame = false;
int64_t g_frameStart = 0;

uint64_t TimingBarsNow() { return static_cast<uint64_t>(Timing_Time()); }

// 0xAABBGGRR to the device's 0xAARRGGBB.
uint32_t TimingBarsToDevice(uint32_t colour) {
  // Alpha and green keep their places while red and blue swap: the "Total" colour 0xFF000080
  // becomes 0xFF800000, a dark red.
  return (colour & 0xFF00FF00u) | (colour & 0xFFu) << 16 | (colour >> 16 & 0xFFu);
}

// The unsigned difference is read back as signed, so a time before the frame start gives a small
// negative x instead of a huge one. In a window 1280 wide, 16,667 microseconds lands near x 320.
// Nothing is clamped: past 66,667 microseconds x exceeds the width.
float BarX(uint64_t at, float width) {
  const double offset = static_cast<double>(static_cast<int64_t>(at - static_cast<uint64_t>(g_frameStart)));
  return static_cast<float>(offset / kTimingBarsSpanMicros * width);
}

// Declared ahead because the reset and the begin call each other.
void TimingBar_RecordBegin(uint32_t colour, const char* name);

}  // namespace

void TimingBars_Reset() {
  g_openDepth = 0;
  // Must be set before the "Total" marker is recorded, or RecordBegin would call back into this
  // reset without end.
  g_resetThisFrame = true;
  g_frameStart = Timing_Time();
  g_markerCount = 0;
  Graphics_DrawCallCount = 0;
  TexturesM_TextureChanges = 0;
  TimingBar_RecordBegin(0xFF000080, "Total");
}

namespace {

void TimingBar_RecordBegin(uint32_t colour, const char* name) {
  // Opens "Total" first when this is the frame's first marker, which keeps it at index 0, where
  // DebugOverlay_Draw reads it.
  if (!g_resetThisFrame) TimingBars_Reset();
  if (g_markerCount >= kTimingMarkerMax || g_openDepth >= kTimingOpenMax) return;
  TimingMarker& m = g_markers[g_markerCount];
  m.start = TimingBarsNow();
  // A marker that is not closed keeps its end equal to its start and draws as a bar of no width.
  m.end = m.start;
  m.colour = colour;
  // Only the pointer is kept, so the string must outlive the marker; a literal does.
  m.name = name;
  g_open[g_openDepth++] = g_markerCount++;
}

void TimingBar_RecordEnd() {
  if (g_openDepth == 0) return;
  g_markers[g_open[--g_openDepth]].end = TimingBarsNow();
}

}  // namespace

TimingBarRecorder TimingBars_Recorder() { return {&TimingBar_RecordBegin, &TimingBar_RecordEnd}; }

int TimingBars_Count() { return g_markerCount; }
// Entries from TimingBars_Count() onwards are unused or left from earlier frames.
const TimingMarker* TimingBars_Markers() { return g_markers; }

void TimingBars_Draw() {
  const float width = static_cast<float>(Window_GetGameWidth());
  if (g_markerCount > 0) {
    // Six vertices a marker: two triangles sharing the diagonal from top left to bottom right.
    // Without a buffer the bars are skipped and the ticks are still tried.
    auto* v = static_cast<SVertexTexColour*>(
        Graphics_AllocVerts(DEVPT_TRIANGLELIST, nullptr, kTimingBarsFormatTexColour, g_markerCount * 6));
    if (v) {
      for (int i = 0; i < g_markerCount; ++i) {
        const TimingMarker& m = g_markers[i];
        const float x1 = BarX(m.start, width), x2 = BarX(m.end, width);
        const uint32_t c = TimingBarsToDevice(m.colour);
        SVertexTexColour* q = v + i * 6;
        q[0] = {x1, kBarTop, kBarDepth, c, 0.0f, 0.0f};
        q[1] = {x2, kBarTop, kBarDepth, c, 0.0f, 0.0f};
        q[2] = {x2, kBarBottom, kBarDepth, c, 0.0f, 0.0f};
        q[3] = {x2, kBarBottom, kBarDepth, c, 0.0f, 0.0f};
        q[4] = {x1, kBarBottom, kBarDepth, c, 0.0f, 0.0f};
        q[5] = {x1, kBarTop, kBarDepth, c, 0.0f, 0.0f};
      }
    }
  }
  auto* t = static_cast<SVertexTexColour*>(Graphics_AllocVerts(DEVPT_LINELIST, nullptr, kTimingBarsFormatTexColour, 10));
  if (!t) return;
  // Whole-pixel division: a width of 1366 gives 341, so the five ticks stand at 0, 341, 682, 1023
  // and 1364, before the offset. One quarter stands for a sixtieth of a second.
  const int quarter = static_cast<int>(width) / 4;
  // Lines land on the pixel they name only past the device's half-pixel
  // shift, as the drawing functions' lines do.
  const float offset = Graphics_GetHalfPixelShift() ? 1.0f : 0.0f;
  for (int i = 0; i < 5; ++i) {
    const float x = static_cast<float>(quarter * i) + offset;
    t[i * 2] = {x, kTickTop, kTickDepth, 0xFFFFFFFFu, 0.0f, 0.0f};
    t[i * 2 + 1] = {x, kTickBottom, kTickDepth, 0xFFFFFFFFu, 0.0f, 0.0f};
  }
}

void DebugOverlay_Draw() {
  // A frame without markers still gets a "Total", so marker 0 below belongs to this frame.
  if (!g_resetThisFrame) TimingBars_Reset();
  // Closes the innermost open marker, which is "Total" once the sections inside it have ended.
  TimingBar_RecordEnd();
  g_openDepth = 0;
  const int64_t frameTime = static_cast<int64_t>(g_markers[0].end - g_markers[0].start) + Display_PresentTime();
  // Microseconds to frames a second; a length of zero or less counts as one microsecond. The whole
  // number is cut, not rounded: 16,667 gives 59.99 and then 59.
  const float rate = frameTime > 0 ? 1000000.0f / static_cast<float>(frameTime) : 1000000.0f;
  const int32_t whole = static_cast<int32_t>(rate);
  FrameRateStats& stats = Timing_FrameRateStatsToCount();
  // The first frames are counted but kept out of the figures until the count passes 100. The
  // average halves the distance to the newest rate, so recent frames weigh most: 60 followed by a
  // frame at 30 becomes 45.
  if (stats.frames > 100) {
    if (whole < stats.minimum) stats.minimum = whole;
    if (whole > stats.maximum) stats.maximum = whole;
    stats.average = static_cast<int32_t>((static_cast<int64_t>(stats.average) + whole) / 2);
  }
  ++stats.frames;
  DebugMenu_HandleInput();
  DebugOverlay_SetLastFrameRate(rate);
  // Nothing shown, nothing touched: the frame's states and transforms stay.
  if (!(DebugOverlay_Flags() & (kDebugOverlayFrameTiming | kDebugOverlayMenu | kDebugOverlayAudio | kDebugOverlayAudioSync))) {
    // Needed on this early way out too, or the next frame would add to this frame's markers.
    g_resetThisFrame = false;
    return;
  }
  DebugOverlay_BeginDraw();
  if (DebugOverlay_Flags() & kDebugOverlayFrameTiming) {
    TimingBars_Draw();
    Debug_DrawTextShadowed(0.0f, 0.0f, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", whole,
                           TexturesM_TextureChanges, Graphics_DrawCallCount);
  }
  if (DebugOverlay_Flags() & kDebugOverlayMenu) DebugMenu_Draw();
  if (DebugOverlay_Flags() & kDebugOverlayAudio) Audio_DrawDebug();
  if (DebugOverlay_Flags() & kDebugOverlayAudioSync) Audio_DrawSyncDebug();
  DebugOverlay_EndDraw();
  // The next frame's markers start afresh when its scene begins.
  g_resetThisFrame = false;
}

void DebugOverlay_Free() { DebugFont_Free(); }

void Timing_LogFPSSummary() {
  const FrameRateStats& stats = Timing_GetFrameRateStats();
  const char* rule = "---------------------------------------------------------------\n";
  DebugConsole->Output("%s", rule);
  DebugConsole->Output("minFPS, maxFPS, avgFPS\n");
  DebugConsole->Output("%d, %d, %d\n", stats.minimum, stats.maximum, stats.average);
  DebugConsole->Output("%s", rule);
}
