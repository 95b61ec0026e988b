// The start-up settings that the command line and "options.ini" set, read by
// every subsystem, and the parameter list that parameter_count and
// parameter_string answer. The parser that fills them stands above
// (app/command_line.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kParameterListMax = 100;       // further tokens act but are not listed

struct StartupSettings {
  std::string gameFileName;       // empty: none known
  std::string returnGameFile;     // -exit
  bool returnToLauncher = false;
  bool debug = false;
  uint32_t debugOverlayFlags = 2;
  bool trace = false;
  bool extension = false;
  bool newExecution = true;
  bool noAudio = false;
  bool inAWindow = false;
  bool record = false;
  bool playback = false;
  std::string recordFile;         // shared by -record and -playback
  bool steam = false;
  bool softwareVertex = false;
  bool manualClears[2] = {false, false};
  bool plainGraphics = false;
  bool networkDebug = false;
  bool outputFileSet = false;
  std::string outputFile;
  bool debugOutputFileSet = false;
  std::string debugOutputFile;
  // -headless: no splash, no standard output, no dialogs, exit after the first
  // room creation code.
  bool headless = false;
  bool headlessNoDialogs = false;
  bool headlessNoSplash = false;
  bool headlessExitAfterCreate = false;
  // The debugger link: off unless -debugport gives a port (0: the system
  // picks one); it listens on 127.0.0.1 unless -debugaddr names another.
  int32_t debugPort = -1;
  std::string debugAddress = "127.0.0.1";
  bool debugWait = false;
  std::string debugPingAddress;  // empty: no ping
  int32_t debugPingPort = 0;
  bool debugMirror = false;
  std::string profileDumpFile;
  int profileFrames = 0;
  std::string launchArgs;         // "twplayer:" tokens
  int sleepMargin = 10;
  bool sleepMarginFromCommandLine = false;
  bool singleVertexBuffer = true;
  bool noVertexBuffer = false;
  bool vertexBufferFromCommandLine = false;
  bool compressTextures = false;
  bool alternateSync = false;
  bool createTexturesOnDemand = false;
  // "options.ini" [DEFAULT] orientation permissions.
  bool orientLandscape = true;
  bool orientPortrait = true;
  bool orientLandscapeFlipped = true;
  bool orientPortraitFlipped = true;
};

extern StartupSettings g_startupSettings;

// The parameter list: emptied for each command line, added to per token.
void Parameter_Clear();
void Parameter_Add(const std::string& token);
int Parameter_Count();
// The token at index, or false outside the list.
bool Parameter_Get(int index, std::string& out);

// The leading decimal integer of a text (optional sign, then digits); 0 when none.
int Text_LeadingInt(const char* text);
