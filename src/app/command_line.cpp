#include "app/command_line.h"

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

bool g_namedGame = false;

void SetDebug() {
  g_startupSettings.debug = true;
  g_startupSettings.debugOverlayFlags = 2;
  Physics_InstallAssertHandler();
}

}  // namespace

bool CommandLine_NamedGame() { return g_namedGame; }

size_t CommandLine_Tokenize(size_t position, const CommandLine& line, std::string& token) {
  token.clear();
  if (position >= line.args.size()) return position;
  token = line.args[position];
  if (token.size() > kCommandLineTokenMax) token.resize(kCommandLineTokenMax);
  Parameter_Add(token);
  return position + 1;
}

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
  if (!line) return;
  Parameter_Clear();

  std::string token, value;
  size_t pos = 0;
  auto next = [&]() -> std::string {
    pos = CommandLine_Tokenize(pos, *line, value);
    return value;
  };
  while (pos < line->args.size()) {
    pos = CommandLine_Tokenize(pos, *line, token);
    if (token == "-debug") {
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
      s.debugOverlayFlags |= 16;
    } else if (token == "-networkdebug") {
      s.networkDebug = true;
    } else if (token == "-vanillaGFX") {
      s.plainGraphics = true;
    } else if (token == "-playback") {
      s.playback = true;
      s.recordFile = next();
    } else if (token == "-output") {
      s.outputFileSet = true;
      s.outputFile = next();
    } else if (token == "-debugoutput") {
      s.debugOutputFileSet = true;
      s.debugOutputFile = next();
    } else if (token == "-headless") {
      s.headless = s.headlessNoDialogs = s.headlessNoSplash = s.headlessExitAfterCreate = true;
      Memory_SetHeadless(true);
      Platform_SetDialogsHeadless(true);
    } else if (token == "-debugport") {
      s.debugPort = Text_LeadingInt(next().c_str());
    } else if (token == "-debugaddr") {
      s.debugAddress = next();
    } else if (token == "-debugwait") {
      s.debugWait = true;
    } else if (token == "-debugping") {
      s.debugPingAddress = next();
      s.debugPingPort = Text_LeadingInt(next().c_str());
    } else if (token == "-debugmirror") {
      s.debugMirror = true;
    } else if (token == "-httptimeout") {
      const int seconds = Text_LeadingInt(next().c_str());
      if (seconds > 0) g_httpLimits.connectTimeoutSeconds = g_httpLimits.stallSeconds = seconds;
    } else if (token == "-httpmaxbody") {
      const int bytes = Text_LeadingInt(next().c_str());
      if (bytes > 0) g_httpLimits.maxHeldResponse = bytes;
    } else if (token == "-profiledump") {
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
      switch (Text_LeadingInt(v)) {
        case 0: s.singleVertexBuffer = true; s.noVertexBuffer = false; break;
        case 1: s.singleVertexBuffer = false; s.noVertexBuffer = false; break;
        case 2: s.singleVertexBuffer = false; s.noVertexBuffer = true; break;
        default: break;
      }
    }
  }
  if (!s.alternateSync) {
    if (const char* v = IniValue(ini, "Windows", "AlternateSyncMethod")) {
      s.alternateSync = Text_LeadingInt(v) != 0;
    }
  }
  if (!s.sleepMarginFromCommandLine) {
    if (const char* v = IniValue(ini, "Windows", "SleepMargin")) {
      const int margin = Text_LeadingInt(v);
      s.sleepMargin = margin < 0 ? 0 : margin;
    }
  }
}

void Options_ReadIni(IniFile& ini) {
  StartupSettings& s = g_startupSettings;
  Options_ReadWindowsSection(ini);
  auto allowed = [&](const char* key) {
    const char* v = ini.Find("DEFAULT", key);
    return !(v && Text_LeadingInt(v) == 0);
  };
  s.orientLandscape = allowed("OrientLandscape");
  s.orientLandscapeFlipped = allowed("OrientLandscapeFlipped");
  s.orientPortrait = allowed("OrientPortrait");
  s.orientPortraitFlipped = allowed("OrientPortraitFlipped");
  Platform_LockOrientation(s.orientLandscape, s.orientPortrait, s.orientLandscapeFlipped,
                           s.orientPortraitFlipped);
  if (const char* v = ini.Find("DEFAULT", "Debug")) {
    s.debug = Text_LeadingInt(v) != 0;
    if (s.debug) SetDebug();
  }
  if (const char* v = ini.Find("DEFAULT", "Trace")) s.trace = Text_LeadingInt(v) != 0;
}
