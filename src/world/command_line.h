// The command line and the start-up settings that it and "options.ini" set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IniFile;

// The command line of one pass: the program's arguments, the program path first.
// (The shell has already split and unquoted them; a composed line for a game
// change is built the same way, so no value can ever turn into an option.)
struct CommandLine {
  std::vector<std::string> args;
};

constexpr size_t kCommandLineTokenMax = 4095;   // longer tokens are cut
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

// Reads the token at position into token, appends a copy to the parameter list
// and returns the position after it. At the end, token is empty and the
// position comes back unchanged.
size_t CommandLine_Tokenize(size_t position, const CommandLine& line, std::string& token);

void Runner_ParseCommandLine(const CommandLine* line);
void Options_ReadIni(IniFile& ini);

// The parameter list that parameter_count and parameter_string answer.
int Parameter_Count();
// The token at index, or false outside the list.
bool Parameter_Get(int index, std::string& out);

// The leading decimal integer of a text (optional sign, then digits); 0 when none.
int Text_LeadingInt(const char* text);
