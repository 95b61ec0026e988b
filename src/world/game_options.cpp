/*
 * Turns the body of the options chunk into the shared record g_gameOptions and sets that record's
 * defaults. Option_Load picks one of two layouts by the sign of the first word, gathers the flags,
 * checks the definition count and texts, and only then writes the record and copies the constants.
 * Option_InitDefaults replaces the record but carries a few fields over, and a file-local flag
 * lets the command line's choice outlast that. The game data must be in place before Option_Load,
 * which needs its texts and bytecode version.
 */
#include "world/game_options.h"

#include <cstring>
#include <iterator>

#include "vm/vm_startup.h"
#include "core/memory_manager.h"
#include "core/console.h"
#include "core/startup_settings.h"
#include "io/game_data.h"

GameOptions g_gameOptions;

namespace {

constexpr const char* kSource = "Files/Option/Option_Main";

// -noerrors outlasts the defaults that loading the game data puts back.
bool g_noErrorsFromCommandLine = false;

// Newer layout: the fixed part, then {name, value} offset pairs.
constexpr uint32_t kNewHeaderSize = 64;
constexpr uint32_t kNewVersion = 2;
// Older layout: 36 words, the last one the definition count.
constexpr uint32_t kOldWordCount = 36;
constexpr uint32_t kOldHeaderSize = kOldWordCount * 4;

// The word of the older layout that holds each flag bit (-1: none).
constexpr int kOldFlagWord[26] = {0,  1,  2,  3,  4,  6,  7,  9,  13, 15, 16, 17, 18,
                                  19, 20, 22, 23, 27, 29, -1, 31, 32, 33, 34, -1, -1};

// Copied bytewise because a word in the chunk need not be aligned for a direct read.
int32_t ReadS32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Leaves a zero count and null arrays, so a second call finds no entries and a later resize starts
// from nothing.
void FreeConstants(GameOptions& o) {
  for (int32_t i = 0; i < o.constantCount; ++i) {
    MemoryManager_Free(o.constantNames[i]);
    MemoryManager_Free(o.constantValues[i]);
  }
  MemoryManager_Free(o.constantNames);
  MemoryManager_Free(o.constantValues);
  o.constantCount = 0;
  o.constantNames = nullptr;
  o.constantValues = nullptr;
}

// The text at a container offset; false when a nonzero offset names no text.
bool ResolveText(uint32_t offset, const char** text) {
  *text = nullptr;
  // Offset 0 stands for an absent text: it succeeds with null, so callers must still test the
  // pointer.
  if (offset == 0) return true;
  *text = GameData_GetString(offset);
  return *text != nullptr;
}

bool Damaged(const char* what) {
  DebugConsole->Output("The game data is damaged: the options chunk %s\n", what);
  return false;
}

// The version numbers read like the C library's atoi: blanks, a sign, digits.
int ReadVersionNumber(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  return Text_LeadingInt(text);
}

}  // namespace

void Option_InitDefaults() {
  GameOptions& o = g_gameOptions;
  // Must come before the assignment below, which overwrites the only pointers to the constants.
  FreeConstants(o);
  GameOptions defaults;
  defaults.newAudio = o.newAudio;
  defaults.versionMajor = o.versionMajor;
  defaults.versionMinor = o.versionMinor;
  if (g_noErrorsFromCommandLine) defaults.showErrors = false;
  o = defaults;
}

void Options_ClearShowErrors() {
  // Setting both the flag and the live field makes the call work before or after
  // Option_InitDefaults.
  g_noErrorsFromCommandLine = true;
  g_gameOptions.showErrors = false;
}

// The current showErrors stays as it is until the next Option_InitDefaults.
void Options_ResetCommandLine() { g_noErrorsFromCommandLine = false; }

bool Option_Load(const uint8_t* data, uint32_t length) {
  if (!data || length < 8) return Damaged("is too short");
  const bool newLayout = ReadS32(data) < 0;
  uint32_t flags = 0;
  uint32_t definitionsAt;
  int32_t count;
  const uint8_t* numbers;  // scale, colour, depth, resolution, frequency
  if (newLayout) {
    // Another version is refused without a report, unlike damage.
    if (ReadS32(data + 4) != static_cast<int32_t>(kNewVersion)) return false;
    if (length < kNewHeaderSize) return Damaged("is too short");
    flags = ReadU32(data + 8) & kOptionReadFlags;
    numbers = data + 16;
    count = ReadS32(data + 60);
    definitionsAt = kNewHeaderSize;
  } else {
    if (length < kOldHeaderSize) return Damaged("is too short");
    for (uint32_t bit = 0; bit < std::size(kOldFlagWord); ++bit) {
      const int word = kOldFlagWord[bit];
      // Any nonzero word sets its bit: bit 7, for example, comes from word 9, at byte 36.
      if (word >= 0 && ReadS32(data + word * 4) != 0) flags |= 1u << bit;
    }
    count = ReadS32(data + 35 * 4);
    definitionsAt = kOldHeaderSize;
    numbers = nullptr;
  }
  if (g_gameData.bytecodeVersion < 5) flags &= ~kOptionFormat5Flag;
  // The length checks above keep the subtraction from wrapping, and the product is 64 bits wide. A
  // newer chunk of 80 bytes leaves 16 for definitions, so a count of 2 passes and 3 fails.
  if (count < 0 || static_cast<uint64_t>(count) * 8 > length - definitionsAt) {
    return Damaged("holds more constant definitions than it has room for");
  }

  // Every text is checked before anything changes.
  const uint8_t* definitions = data + definitionsAt;
  for (int32_t i = 0; i < count; ++i) {
    const char* text;
    if (!ResolveText(ReadU32(definitions + i * 8), &text) || !ResolveText(ReadU32(definitions + i * 8 + 4), &text)) {
      return Damaged("names a constant text that is not in the game data");
    }
  }

  GameOptions& o = g_gameOptions;
  o.flags = flags;
  // A windowed start overrides the chunk here, while o.flags keeps the bit as read.
  o.fullScreen = (flags & kOptionFullScreen) && !g_startupSettings.inAWindow;
  o.newAudio = flags & kOptionNewAudio;
  o.showCursor = flags & kOptionShowCursor;
  o.changeDisplayMode = flags & kOptionChangeDisplayMode;
  o.altEnterFullScreen = flags & kOptionAltEnterFullScreen;
  o.freezeWhenInactive = flags & kOptionFreezeWhenInactive;
  o.everyErrorFatal = flags & kOptionEveryErrorFatal;
  o.unsetVariableIsError = flags & kOptionUnsetVariableIsError;
  if (newLayout) {
    o.scale = ReadS32(numbers);
    o.windowColour = ReadU32(numbers + 4);
    o.colourDepth = ReadS32(numbers + 8);
    o.resolution = ReadS32(numbers + 12);
    o.frequency = ReadS32(numbers + 16);
  } else {
    o.scale = ReadS32(data + 5 * 4);
    o.windowColour = ReadU32(data + 8 * 4);
    o.colourDepth = ReadS32(data + 10 * 4);
    o.resolution = ReadS32(data + 11 * 4);
    o.frequency = ReadS32(data + 12 * 4);
  }
  FreeConstants(o);
  o.constantCount = count;
  if (count > 0) {
    MemoryManager_Resize(o.constantNames, count * sizeof(char*), kSource, __LINE__);
    MemoryManager_Resize(o.constantValues, count * sizeof(char*), kSource, __LINE__);
  }
  for (int32_t i = 0; i < count; ++i) {
    const char* name;
    const char* value;
    // The results can be ignored because the first pass resolved the same offsets.
    ResolveText(ReadU32(definitions + i * 8), &name);
    ResolveText(ReadU32(definitions + i * 8 + 4), &value);
    o.constantNames[i] = MemoryManager_StrDup(name, kSource, __LINE__);
    o.constantValues[i] = MemoryManager_StrDup(value, kSource, __LINE__);
    // A nameless entry keeps its slot, so names and values stay paired by index, but strcmp must
    // not see null.
    if (!name) continue;
    if (std::strcmp(name, "VersionMajor") == 0) o.versionMajor = ReadVersionNumber(value);
    if (std::strcmp(name, "VersionMinor") == 0) o.versionMinor = ReadVersionNumber(value);
  }
  return true;
}
