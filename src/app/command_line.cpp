/*
 * Turns the program's arguments and the options.ini beside the game into start-up settings. The
 * parser first resets part of the shared settings record, then takes the tokens from left to
 * right, with options that need a value pulling the next token themselves. The ini file is read
 * later, while the game is being loaded, so marks set by the parser keep it from replacing the
 * vertex buffer and sleep margin choices made on the line. For debug and trace the file has the
 * last word.
 */
#include "app/command_line.h"

#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"
#include "world/game_options.h"
#include "io/game_data.h"
#include "io/http.h"
#include "io/ini_file.h"
#include "physics/physics_startup.h"
#include "platform/dialogs.h"
#include "services/platform_services.h"
#include "audio/audio_startup.h"

namespace {

// Both flags describe the latest parse only; Runner_ParseCommandLine lowers them before it looks
// at the line.
bool g_namedGame = false;
bool g_helpAsked = false;

// A TCP or UDP port as the line gives it: decimal digits only, at most 65535.
bool PortNumber(const std::string& text, int32_t* port) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  int32_t value = 0;
  for (const char c : text) {
    value = value * 10 + (c - '0');
    // Checked after every digit, so the sum stays far below overflow however long the text is:
    // "70000" is refused at its fifth digit. The caller's port is written only on success.
    if (value > 65535) return false;
  }
  *port = value;
  return true;
}

// Shared by -debug and the ini file's Debug key, so that both ways switch on the same overlay and
// assert handler.
void SetDebug() {
  g_startupSettings.debug = true;
  g_startupSettings.debugOverlayFlags = 2;
  Physics_InstallAssertHandler();
}

}  // namespace

bool CommandLine_NamedGame() { return g_namedGame; }
bool CommandLine_HelpAsked() { return g_helpAsked; }

namespace {

struct CommandLineOption {
  const char* option;
  const char* effect;
};

// Only the help text is made from this table. The parser compares the tokens itself, so a new
// option needs a row here and a branch there.
const CommandLineOption kCommandLineOptions[] = {
    {"-game <file>", "play this game data file"},
    {"-headless",
     "no standard output, no splash, no dialogs; exit after the first room's creation code; a crash prints one "
     "line and exits 1"},
    {"-output <file>",
     "append the game's messages (and error reports) to the file; one that cannot be opened is named once on the "
     "standard error, with the reason"},
    {"-debugoutput <file>",
     "append the run-time's own messages to the file; one that cannot be opened is named once on the standard "
     "error, with the reason"},
    {"-debug", "debug overlay on (only before a game is known)"},
    {"-trace", "log every script call and code run"},
    {"-noaudio", "no sound"},
    {"-noerrors", "do not show error dialogs"},
    {"-inawindow", "never full screen"},
    {"-exit <file>", "the game to return to when this one ends"},
    {"-record <file>, -playback <file>", "record input to a file, or play it back"},
    {"-profiledump <file> <seconds>",
     "profile every frame; write the report to the file (a bare name lies in the save area) every that many "
     "seconds (0: only at exit) and at exit"},
    {"-debugport <port>",
     "open the debugger link on this TCP port, 1 to 65535 (0: the system picks one; the port is printed as "
     "\"Debugger listening on <address>:<port>\" on the run-time's console); the link is off without it, and "
     "with any other value, which is refused with a line on the standard error"},
    {"-debugaddr <address>",
     "the address the debugger link listens on (default 127.0.0.1); the link has no login, so on any other "
     "address a warning is printed: anyone who can reach the port controls the game"},
    {"-debugwait", "with the link on, hold the game before its first room until a debugger resumes it"},
    {"-debugping <address> <port>",
     "with the link on, announce the waiting game by UDP datagrams to this address and port (1 to 65535) until a "
     "debugger connects"},
    {"-debugmirror", "with the link on, send the console text to the debugger"},
    {"-httptimeout <seconds>",
     "an HTTP request fails when its connection is not made in this time, or when its transfer stalls (under 256 "
     "bytes a second) this long (default 30 and 60)"},
    {"-httpmaxbody <bytes>",
     "the largest HTTP response held in memory (default 64 MiB); a larger one fails the request (http_get_file "
     "writes to its file as the bytes come and is not held to it)"},
    {"-sleepmargin <ms>", "how early the frame wait stops sleeping and starts spinning (default 10)"},
    {"-software, -intel, -vanillaGFX, -multivb, -novb, -compresstextures, -manualvsync", "graphics device settings"},
    {"-ext, -oldexec, -steam, -audiodebug, -networkdebug, -dir <folder>", "further switches"},
    {"twplayer:<args>", "launch arguments answered by qzg_player_launch_args"},
    {"-help, --help, -h", "print these options and exit"},
};

}  // namespace

void CommandLine_PrintHelp(std::FILE* out, const std::string& program) {
  // A program name without a slash is used whole. An empty one, or a path that ends in a slash,
  // leaves nothing to show and falls back to "runner".
  const size_t slash = program.find_last_of('/');
  const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
  std::fprintf(out, "Usage: %s [options]\nOptions (matched exactly; other arguments are left to the game):\n",
               name.empty() ? "runner" : name.c_str());
  for (const CommandLineOption& o : kCommandLineOptions) std::fprintf(out, "  %-32s  %s\n", o.option, o.effect);
  std::fflush(out);
}

size_t CommandLine_Tokenize(size_t position, const CommandLine& line, std::string& token) {
  token.clear();
  // At the end of the line nothing is added to the parameter list, and an option that lacks its
  // value receives an empty text.
  if (position >= line.args.size()) return position;
  token = line.args[position];
  if (token.size() > kCommandLineTokenMax) token.resize(kCommandLineTokenMax);
  Parameter_Add(token);
  return position + 1;
}

// The listed settings return to their defaults even when there is no line, but the parameter list
// is then left alone. Settings not reset here, such as trace or the game's file name, keep what
// they held before the call.
void Runner_ParseCommandLine(const CommandLine* line) {
  StartupSettings& s = g_startupSettings;
  s.debug = false;
  s.extension = false;
  s.record = false;
  s.playback = false;
  s.noAudio = false;
  s.inAWindow = false;
  s.newExecution = true;
  s.debugOverlayFlags = 0;
  Options_ResetCommandLine();
  g_httpLimits = HttpLimits{};
  g_namedGame = false;
  g_helpAsked = false;
  if (!line) return;
  Parameter_Clear();

  std::string token, value;
  size_t pos = 0;
  // Takes the following token as a value whatever it looks like: in "-game -debug" the file is
  // called "-debug" and debugging stays off. It reads into value, so the option being handled
  // stays in token.
  auto next = [&]() -> std::string {
    pos = CommandLine_Tokenize(pos, *line, value);
    return value;
  };
  while (pos < line->args.size()) {
    pos = CommandLine_Tokenize(pos, *line, token);
    if (token == "-debug") {
      // The order on the line counts. With no game beside the program, "-debug -game x" switches
      // debugging on because no name is known yet, while "-game x -debug" does not. Once -game has
      // been seen, the folder is not searched.
      if (s.gameFileName.empty() && (g_namedGame || GameData_GameBesideProgram().empty())) SetDebug();
    } else if (token == "-trace") {
      s.trace = true;
    } else if (token == "-ext") {
      s.extension = true;
    } else if (token == "-noerrors") {
      Options_ClearShowErrors();
    } else if (token == "-oldexec") {
      s.newExecution = false;
    } else if (token == "-noaudio") {
      s.noAudio = true;
    } else if (token == "-inawindow") {
      s.inAWindow = true;
    } else if (token == "-game") {
      s.gameFileName = next();
      g_namedGame = true;
    } else if (token == "-exit") {
      s.returnGameFile = next();
    } else if (token == "-dir") {
      // The folder is read and dropped; left in place, it would be taken for the next option.
      next();
    } else if (token == "-record") {
      s.record = true;
      s.recordFile = next();
    } else if (token == "-steam") {
      s.steam = true;
    } else if (token == "-software") {
      s.softwareVertex = true;
    } else if (token == "-intel") {
      s.manualClears[0] = s.manualClears[1] = true;
    } else if (token == "-audiodebug") {
      // Added to the flags already there: "-debug -audiodebug" gives 2 | 16 = 18.
      s.debugOverlayFlags |= 16;
    } else if (token == "-networkdebug") {
      s.networkDebug = true;
    } else if (token == "-vanillaGFX") {
      s.plainGraphics = true;
    } else if (token == "-playback") {
      s.playback = true;
      // Recording and playback share one file name, so the later option on the line decides it.
      s.recordFile = next();
    } else if (token == "-output") {
      s.outputFileSet = true;
      s.outputFile = next();
    } else if (token == "-debugoutput") {
      s.debugOutputFileSet = true;
      s.debugOutputFile = next();
    } else if (token == "-headless") {
      s.headless = s.headlessNoDialogs = s.headlessNoSplash = s.headlessExitAfterCreate = true;
      // The memory and dialog code keep switches of their own and must be told separately from the
      // settings record.
      Memory_SetHeadless(true);
      Platform_SetDialogsHeadless(true);
    } else if (token == "-debugport") {
      const std::string port = next();
      if (!PortNumber(port, &s.debugPort)) {
        // Set outright because PortNumber leaves the old number in place when it fails: a bad
        // second -debugport also cancels a good first one.
        s.debugPort = -1;
        std::fprintf(stderr, "-debugport %s: not a port (1 to 65535, or 0 for one the system picks); the debugger "
                     "stays off\n", port.c_str());
      }
    } else if (token == "-debugaddr") {
      s.debugAddress = next();
    } else if (token == "-debugwait") {
      s.debugWait = true;
    } else if (token == "-debugping") {
      s.debugPingAddress = next();
      const std::string port = next();
      // Port 0 is refused here although -debugport takes it: datagrams need a real destination,
      // while a listening port can be picked by the system. Clearing the address drops the
      // announcement.
      if (!PortNumber(port, &s.debugPingPort) || s.debugPingPort == 0) {
        s.debugPingAddress.clear();
        std::fprintf(stderr, "-debugping %s: not a port (1 to 65535); the game is not announced\n", port.c_str());
      }
    } else if (token == "-debugmirror") {
      s.debugMirror = true;
    } else if (token == "-httptimeout") {
      const int seconds = Text_LeadingInt(next().c_str());
      // One number sets both the connection and the stall limit. Zero or less keeps the values
      // already in force.
      if (seconds > 0) g_httpLimits.connectTimeoutSeconds = g_httpLimits.stallSeconds = seconds;
    } else if (token == "-httpmaxbody") {
      const int bytes = Text_LeadingInt(next().c_str());
      if (bytes > 0) g_httpLimits.maxHeldResponse = bytes;
    } else if (token == "-profiledump") {
      // Two values follow, the file first and then the seconds; both are consumed even if the
      // second is no number.
      s.profileDumpFile = next();
      s.profileFrames = Text_LeadingInt(next().c_str());
    } else if (token.compare(0, 9, "twplayer:") == 0) {
      std::string args = token;
      if (!args.empty() && args.back() == '/') args.pop_back();
      if (args.compare(0, 11, "twplayer://") == 0) {
        s.launchArgs = args.substr(11);
      } else {
        s.launchArgs = args.substr(9);
      }
    } else if (token == "-sleepmargin") {
      s.sleepMargin = Text_LeadingInt(next().c_str());
      // Tells Options_ReadWindowsSection to leave the margin alone when it reads the ini file.
      s.sleepMarginFromCommandLine = true;
    } else if (token == "-multivb") {
      s.singleVertexBuffer = false;
      s.vertexBufferFromCommandLine = true;
    } else if (token == "-novb") {
      s.noVertexBuffer = true;
      s.vertexBufferFromCommandLine = true;
    } else if (token == "-compresstextures") {
      s.compressTextures = true;
    } else if (token == "-manualvsync") {
      s.alternateSync = true;
    } else if (token == "-help" || token == "--help" || token == "-h") {
      g_helpAsked = true;
    }
  }
}

namespace {

// The value of a key as text, or null when it is missing or empty.
const char* IniValue(IniFile& ini, const char* section, const char* key) {
  const char* v = ini.Find(section, key);
  return (v && *v) ? v : nullptr;
}

}  // namespace

void Options_ReadWindowsSection(IniFile& ini) {
  StartupSettings& s = g_startupSettings;
  if (const char* v = IniValue(ini, "Windows", "CreateTexturesOnDemand")) {
    s.createTexturesOnDemand = Text_LeadingInt(v) != 0;
  }
  if (!s.vertexBufferFromCommandLine) {
    if (const char* v = IniValue(ini, "Windows", "VertexBufferMethod")) {
      // The two flags are set together, since one method is a pair of them. A number other than 0,
      // 1 or 2 changes neither.
      switch (Text_LeadingInt(v)) {
        case 0: s.singleVertexBuffer = true; s.noVertexBuffer = false; break;
        case 1: s.singleVertexBuffer = false; s.noVertexBuffer = false; break;
        case 2: s.singleVertexBuffer = false; s.noVertexBuffer = true; break;
        default: break;
      }
    }
  }
  // -manualvsync can only switch this on, so a value that is already true is kept and needs no
  // separate mark.
  if (!s.alternateSync) {
    if (const char* v = IniValue(ini, "Windows", "AlternateSyncMethod")) {
      s.alternateSync = Text_LeadingInt(v) != 0;
    }
  }
  if (!s.sleepMarginFromCommandLine) {
    if (const char* v = IniValue(ini, "Windows", "SleepMargin")) {
      const int margin = Text_LeadingInt(v);
      // A negative margin from the file counts as 0.
      s.sleepMargin = margin < 0 ? 0 : margin;
    }
  }
}

void Options_ReadIni(IniFile& ini) {
  StartupSettings& s = g_startupSettings;
  Options_ReadWindowsSection(ini);
  // A missing key permits the orientation; only a value that reads as 0 forbids it.
  auto allowed = [&](const char* key) {
    const char* v = ini.Find("DEFAULT", key);
    return !(v && Text_LeadingInt(v) == 0);
  };
  s.orientLandscape = allowed("OrientLandscape");
  s.orientLandscapeFlipped = allowed("OrientLandscapeFlipped");
  s.orientPortrait = allowed("OrientPortrait");
  s.orientPortraitFlipped = allowed("OrientPortraitFlipped");
  // Both upright forms go first and both flipped forms after them, which is not the order in which
  // the fields are filled above.
  Platform_LockOrientation(s.orientLandscape, s.orientPortrait, s.orientLandscapeFlipped,
                           s.orientPortraitFlipped);
  if (const char* v = ini.Find("DEFAULT", "Debug")) {
    s.debug = Text_LeadingInt(v) != 0;
    if (s.debug) SetDebug();
  }
  if (const char* v = ini.Find("DEFAULT", "Trace")) s.trace = Text_LeadingInt(v) != 0;
}
