// The debug menu of the overlay: opened by a sequence of taps on a 10 x 10
// grid over the window, its toggles unlocked by a second sequence; CLOSE
// shuts it and locks them again.
#pragma once

#include <cstdint>

// One tap of a sequence: the target cell and how many cells off it may land.
struct DebugTap {
  int column;
  int row;
  int tolerance;
};

constexpr int kDebugMenuOpenTaps = 7;
constexpr int kDebugMenuUnlockTaps = 8;
extern const DebugTap kDebugMenuOpenSequence[kDebugMenuOpenTaps];
extern const DebugTap kDebugMenuUnlockSequence[kDebugMenuUnlockTaps];

// Feeds the tap at (mx, my) of a width x height window to a sequence: a tap
// outside the window leaves the progress alone, one on the next target
// advances it, any other starts it again. True when the sequence completes
// (the progress is then 0 again).
bool DebugMenu_MatchGesture(int* progress, const DebugTap* sequence, int length, int mx, int my, int width,
                            int height);
// Whether the overlay mouse lies strictly inside the rectangle.
bool DebugMenu_HitRect(int x, int y, int width, int height);
// Once a frame: acts on a release of the left button of mouse device 0.
void DebugMenu_HandleInput();
void DebugMenu_Draw();
// The shared progress through the tap sequences (tests start from 0).
void DebugMenu_ResetProgress();
