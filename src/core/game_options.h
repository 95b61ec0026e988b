// The game options: the settings of the container's options chunk.
#pragma once

struct GameOptions {
  bool showErrors = true;
  // Display mode change at start: colour depth 1 = 16 bits, 2 = 32; resolution
  // 1..6; frequency 1..5 (other values leave that field alone).
  bool changeDisplayMode = false;
  int colourDepth = 0;
  int resolution = 0;
  int frequency = 0;
};

extern GameOptions g_gameOptions;
