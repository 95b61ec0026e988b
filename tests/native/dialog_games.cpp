// Games that ask the player things: with a scripted dialog provider, and with
// the dialog windows of a display answered by keys sent to their windows.
// Each writes what it got to the output console.
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "ds/ds_map.h"
#include "platform/dialogs.h"
#include "support/native_game.h"
#include "vm/builtin_variables.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::CallText;
using native_game::Game;

namespace {

int g_events = 0;

// The asynchronous dialog event: every entry of async_load, in the map's
// order; the game ends after `expected` events.
void ReportDialog(int expected) {
  std::string line = "event";
  if (const CDS_Map* map = DsMap_Lookup(g_heldVariables.asyncLoad)) {
    map->ForEach([&](const MapPair* p) {
      const char* key = RValue_GetString(&p->key);
      line += std::string(" ") + (key ? key : "?") + "=";
      if (p->value.Kind() == VALUE_STRING) {
        line += RValue_GetString(&p->value);
      } else {
        char number[32];
        std::snprintf(number, sizeof number, "%g", p->value.real);
        line += number;
      }
    });
  }
  OutputConsole->Output("%s\n", line.c_str());
  if (++g_events == expected) Game_End();
}

PlatformScriptedDialogs& Scripted() {
  static PlatformScriptedDialogs scripted;
  return scripted;
}

PlatformDialogAnswer Answer(const char* text, const char* password = "") {
  PlatformDialogAnswer a;
  a.ok = true;
  a.text = text;
  a.password = password;
  return a;
}

void AskScripted(CInstance* self, CInstance* other) {
  Scripted().answers = {Answer("abc", "pw"), Answer("12.5")};
  Platform_SetDialogProvider(&Scripted());
  OutputConsole->Output("login %s\n", CallText("get_login_async", self, other, {"me", "secret"}).c_str());
  OutputConsole->Output("integer %s\n", CallText("get_integer_async", self, other, {"How many?", 3}).c_str());
}

void ScriptedEvent(CInstance*, CInstance*) { ReportDialog(2); }

}  // namespace

// Two asynchronous dialogs answered by the scripted provider.
NATIVE_GAME(scripted_dialogs) {
  Game g;
  g.objects = {{.name = "asker", .events = {{EVENT_OTHER, 63, ScriptedEvent}}}};
  g.rooms = {{.name = "only", .speed = 60, .creationCode = AskScripted, .instances = {{.object = 0}}}};
  g.functions = {"get_login_async", "get_integer_async"};
  return g;
}

namespace {

// The test answers each dialog with keys sent to its window: a text typed
// after the default, then Return; Return; Escape; the login's fields.
void AskOnTheDisplay(CInstance* self, CInstance* other) {
  OutputConsole->Output("string %s\n", CallText("get_string", self, other, {"Name?", "x"}).c_str());
  OutputConsole->Output("integer %s\n", CallText("get_integer", self, other, {"How many?", ""}).c_str());
  OutputConsole->Output("cancelled %s\n", CallText("get_string", self, other, {"Name?", "kept"}).c_str());
  OutputConsole->Output("login %s\n", CallText("get_login_async", self, other, {"me", ""}).c_str());
}

void DisplayEvent(CInstance*, CInstance*) { ReportDialog(1); }

}  // namespace

// Modal and modeless dialog windows of a display; needs one.
NATIVE_GAME(display_dialogs) {
  Game g;
  g.name = "Dialogs";
  g.objects = {{.name = "asker", .events = {{EVENT_OTHER, 63, DisplayEvent}}}};
  g.rooms = {{.name = "only", .speed = 30, .creationCode = AskOnTheDisplay, .instances = {{.object = 0}}}};
  g.functions = {"get_string", "get_integer", "get_login_async"};
  return g;
}

namespace {

// The player picks docs/Report.txt in the folder the test names (GRANT_FOLDER);
// the game then writes that name and the same name in other letter cases.
void WriteGranted(CInstance* self, CInstance* other) {
  const char* folder = std::getenv("GRANT_FOLDER");
  const std::string picked = std::string(folder ? folder : "/nonexistent") + "/docs/Report.txt";
  Scripted().paths = {picked};
  Platform_SetDialogProvider(&Scripted());
  OutputConsole->Output("picked %s\n", CallText("get_save_filename", self, other, {"Text|*.txt", "Report"}).c_str());
  const std::string docs = std::string(folder ? folder : "/nonexistent") + "/docs/";
  for (const char* name : {"Report.txt", "report.txt", "REPORT.TXT"}) {
    const std::string path = docs + name;
    const double file = std::stod(CallText("file_text_open_write", self, other, {path.c_str()}));
    if (file >= 0) {
      CallText("file_text_write_string", self, other, {file, "written"});
      CallText("file_text_close", self, other, {file});
    }
    OutputConsole->Output("%s %s\n", name, file >= 0 ? "opened" : "refused");
  }
  Game_End();
}

}  // namespace

// A save dialog's grant covers the name picked, exactly.
NATIVE_GAME(save_grant) {
  Game g;
  g.rooms = {{.name = "only", .speed = 60, .creationCode = WriteGranted}};
  g.functions = {"get_save_filename", "file_text_open_write", "file_text_write_string", "file_text_close"};
  return g;
}

}  // namespace QZ_UNITY_ID
