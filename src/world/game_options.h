// The game options: the settings of the container's options chunk ("OPTN"),
// read by the start sequence, the window, the error reporter, the variable
// lists and the audio layers.
#pragma once

#include <cstdint>

// Flag bits in the numbering of the chunk's newer layout; the older layout's
// flag words are mapped onto the same bits.
enum OptionFlag : uint32_t {
  kOptionFullScreen = 1u << 0,
  kOptionNewAudio = 1u << 2,
  kOptionShowCursor = 1u << 4,
  kOptionChangeDisplayMode = 1u << 7,
  kOptionAltEnterFullScreen = 1u << 9,
  kOptionFreezeWhenInactive = 1u << 15,
  kOptionEveryErrorFatal = 1u << 21,
  kOptionUnsetVariableIsError = 1u << 22,
  // Read only from containers of format version 5 or later.
  kOptionFormat5Flag = 1u << 23,
};
// The bits the newer layout carries; 19 and 26..63 are never read.
constexpr uint32_t kOptionReadFlags = 0x03F7FFFFu;

struct GameOptions {
  // Kept by "-inawindow" at false whatever the chunk says; nothing else reads it.
  bool fullScreen = false;
  // Chooses the audio layer that reads the sound chunks. Not reset by the
  // defaults: it keeps what the last game loaded in this process set.
  bool newAudio = false;
  bool showCursor = true;
  // 0xBBGGRR; handed to the window when the chunk is read.
  uint32_t windowColour = 0xFFFFFF;
  // Display mode change at start: colour depth 1 = 16 bits, 2 = 32; resolution
  // 1..6; frequency 1..5 (other values leave that field alone).
  bool changeDisplayMode = false;
  int colourDepth = 0;
  int resolution = 0;
  int frequency = 0;
  bool altEnterFullScreen = true;
  bool freezeWhenInactive = false;
  bool everyErrorFatal = false;
  // When set, reading a variable that was never set is an error.
  bool unsetVariableIsError = false;
  // Not in the chunk: "-noerrors" clears it.
  bool showErrors = true;
  int scale = 0;
  // Every flag the chunk carried (OptionFlag numbering), also those nothing
  // acts on.
  uint32_t flags = 0;
  // From the definitions named "VersionMajor" and "VersionMinor"; like the
  // new-audio flag they outlast the defaults.
  int versionMajor = 0;
  int versionMinor = 0;
  // The chunk's constant definitions: names and value texts, manager-owned;
  // an entry is null where the chunk gave no text.
  int32_t constantCount = 0;
  char** constantNames = nullptr;
  char** constantValues = nullptr;
};

extern GameOptions g_gameOptions;

// Reads an options chunk body of length bytes. False for a newer-layout chunk
// of another version than 2 and for a damaged chunk (reported); the options
// are then left as they were.
bool Option_Load(const uint8_t* data, uint32_t length);

// Start-up entries of the boot sequence.
void Option_InitDefaults();
void Options_ClearShowErrors();
// Forgets a "-noerrors" of an earlier pass's command line.
void Options_ResetCommandLine();
