/*
 * Works out the folders the program reads from and saves to, and moves files with '@' in their
 * names into the subfolders those names spell out. The program and working folders both come from
 * the game file's name in the startup settings, and each is cached until its own reset call. The
 * save folder joins the platform's data home with a cleaned game name. Moving the '@' files needs
 * the game's strings loaded, as they decide which files qualify.
 */
#include "io/program_paths.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/console.h"
#include "platform/files.h"
#include "core/startup_settings.h"
#include "io/game_data.h"

namespace {

std::string g_programDirectory;
bool g_programDirectoryKnown = false;
std::string g_executablePath;
std::string g_workingDirectory;
bool g_workingDirectorySet = false;
std::string g_savePrefix;

}  // namespace

const std::string& Program_GetDirectory() {
  if (!g_programDirectoryKnown) {
    const std::string& game = g_startupSettings.gameFileName;
    const size_t slash = game.find_last_of('/');
    // A backslash counts only when the name has no '/'. "C:\games\data.win" gives "C:\games/", and
    // "/data.win" gives "/".
    const size_t cut = slash != std::string::npos ? slash : game.find_last_of('\\');
    if (cut != std::string::npos) {
      g_programDirectory = game.substr(0, cut) + "/";
      g_programDirectoryKnown = true;
    } else {
      // No game file yet: the folder it would be looked for in, not kept.
      std::string exe = Program_GetExecutablePath();
      const size_t e = exe.find_last_of('/');
      g_programDirectory = e != std::string::npos ? exe.substr(0, e + 1) : std::string("/");
    }
  }
  return g_programDirectory;
}

// Needed after the game file name changes, as a folder taken from the old name would otherwise be
// returned. The executable path stays cached.
void Program_ForgetDirectory() {
  g_programDirectory.clear();
  g_programDirectoryKnown = false;
}

const std::string& Program_GetExecutablePath() {
  if (g_executablePath.empty()) g_executablePath = Platform_GetExecutablePath();
  return g_executablePath;
}

bool Environment_GetVariable(const char* name, std::string& value) {
  return Platform_GetEnvironment(name, value);
}

void WorkingDirectory_Init() {
  if (g_workingDirectorySet) return;
  const std::string& game = g_startupSettings.gameFileName;
  size_t cut = game.find_last_of('/');
  if (cut == std::string::npos) cut = game.find_last_of('\\');
  // The flag is set even when no folder is found, so later calls do nothing until
  // WorkingDirectory_Free.
  g_workingDirectorySet = true;
  // A name without a folder, or one directly under the root such as "/data.win", leaves the
  // working folder empty.
  if (cut == std::string::npos || cut == 0) {
    g_workingDirectory.clear();
    return;
  }
  g_workingDirectory = game.substr(0, cut + 1);
  DebugConsole->Output("#########################################################################\n");
  DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", g_workingDirectory.c_str());
  DebugConsole->Output("#########################################################################\n");
}

const std::string& WorkingDirectory_Get() { return g_workingDirectory; }

void WorkingDirectory_Free() {
  g_workingDirectory.clear();
  g_workingDirectorySet = false;
}

std::string SavePrePend_FolderName(const std::string& gameName) {
  std::string out;
  for (char c : gameName) {
    // One folder, never a path: separators and control bytes become '_'.
    out += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) ? '_' : c;
  }
  // These names would mean no folder, the same folder or the parent, so they get a prefix: ".."
  // becomes "_..". A name such as "a/b" has already become "a_b" by now.
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out;
}

void SavePrePend_Init() {
  // A prefix already computed or set by SavePrePend_Set is kept. The early returns below store
  // nothing, so a call made before the game name is known can be repeated later.
  if (!g_savePrefix.empty()) return;
  const std::string& name = GameHeader_GetGameName();
  if (name.empty()) return;
  const std::string base = Platform_GetDataHome();
  if (base.empty()) return;
  g_savePrefix = base + "/" + SavePrePend_FolderName(name) + "/";
  DebugConsole->Output("SavePrePend = %s\n", g_savePrefix.c_str());
}

const std::string& SavePrePend_Get() { return g_savePrefix; }
void SavePrePend_Set(const std::string& prefix) { g_savePrefix = prefix; }

namespace {

// The place an '@' name spells out ("gfx@ui@icon.png" is "gfx/ui/icon.png"),
// split into its parts; false for a name that is not one: every part must be
// a plain name, so the file can only go further down.
bool AtParts(const std::string& name, std::vector<std::string>* parts) {
  // Parts are appended, so the caller passes an empty vector and ignores its contents on false. A
  // name that passes has at least two parts, while "a@@b" fails on its empty middle part.
  if (name.find('@') == std::string::npos) return false;
  size_t i = 0;
  for (;;) {
    const size_t j = name.find('@', i);
    parts->push_back(name.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  for (const std::string& p : *parts) {
    if (p.empty() || p == "." || p == ".." || p.find('/') != std::string::npos) return false;
  }
  return true;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& p : parts) path += (path.empty() ? "" : "/") + p;
  return path;
}

}  // namespace

std::string Program_AtFileTarget(const std::string& name) {
  std::vector<std::string> parts;
  return AtParts(name, &parts) ? Joined(parts) : std::string();
}

bool Program_MoveAtFile(const std::string& folder, const std::string& name) {
  std::vector<std::string> parts;
  if (!AtParts(name, &parts)) return false;
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::string path = base;
  for (size_t k = 0; k + 1 < parts.size(); ++k) {
    path += parts[k];
    Platform_CreateDirectory(path);
    // A link where a folder should be could lead outside the game's folder.
    if (!Platform_DirectoryExists(path)) return false;
    path += "/";
  }
  return Platform_MoveFileNoReplace(base + name, path + parts.back());
}

int Program_MoveAtFiles(const std::string& folder, const std::function<bool(const std::string&)>& named) {
  const auto at = [](const std::string& name) { return name.find('@') != std::string::npos; };
  int moved = 0;
  // An empty folder is listed as "." but passed on as empty, so the moves use plain relative
  // paths.
  for (const DirectoryEntry& e : Platform_ListDirectory(folder.empty() ? "." : folder, at)) {
    if (e.readOnly || e.hidden || e.system || e.directory) continue;
    const std::string target = Program_AtFileTarget(e.name);
    if (target.empty() || !named(target)) continue;
    // A move that fails is not counted, and the walk goes on with the next file.
    if (Program_MoveAtFile(folder, e.name)) ++moved;
  }
  return moved;
}

void Program_MoveGameAtFiles() {
  const std::string& folder = Program_GetDirectory();
  // The game names a moved file by its place, with either separator; the
  // table is made only when the folder holds a candidate.
  std::unordered_set<std::string> places;
  bool placesMade = false;
  const auto named = [&](const std::string& target) {
    if (!placesMade) {
      placesMade = true;
      for (uint32_t i = 0; i < g_gameData.stringCount; ++i) {
        const char* text = GameData_GetStringByIndex(i);
        // Strings without a separator are left out, since a target always contains at least one
        // '/'.
        if (!text || (!std::strchr(text, '/') && !std::strchr(text, '\\'))) continue;
        std::string place(text);
        // Targets are joined with '/', so the game's backslashes are converted for the lookup to
        // match: "gfx\icon.png" is stored as "gfx/icon.png".
        std::replace(place.begin(), place.end(), '\\', '/');
        places.insert(std::move(place));
      }
    }
    return places.count(target) != 0;
  };
  const int moved = Program_MoveAtFiles(folder, named);
  if (moved > 0) DebugConsole->Output("Moved %d '@' files of the game's folder into their folders\n", moved);
}
