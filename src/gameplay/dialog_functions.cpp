/*
 * Implements the script functions for messages, questions, text input, file choosers and splash
 * settings. The blocking message and input handlers turn their arguments into text, hold a
 * DialogBlockScope while the dialog is open, then call IO_Clear and store the answer. The
 * asynchronous ones return the number given by the dialog call instead of an answer. File choosers
 * end in FileResult, which registers the chosen path before handing it to the script. Several
 * other functions only write a notice to the debug console, while the splash setters keep their
 * values in g_splashSettings. Interaction_RegisterDialogFunctions must run before scripts can use
 * these names.
 */
#include "gameplay/dialog_functions.h"

#include <cstring>

#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "core/console.h"
#include "gfx/window.h"
#include "io/dialog_window.h"
#include "io/input_query.h"
#include "io/input_state.h"
#include "io/load_save.h"
#include "world/error_report.h"
#include "world/game_commands.h"
#include "io/game_data.h"

// Holds its values from call to call. Besides the splash setters, show_image, show_video and
// show_text also write to it.
SplashSettings g_splashSettings;

namespace {

// Fallback title for dialogs, empty until registration fills it and used only while the window has
// no caption.
std::string g_caption;

// The text of an argument of any kind, with '#' as a line break.
std::string ArgumentText(const RValue* args, int index) {
  TextBuffer buffer;
  TextBuffer_Init(&buffer, 64);
  RValue_AppendText(&buffer, &args[index]);
  // Copied into a string before the buffer is freed; a buffer without storage gives empty text.
  std::string text = buffer.base ? buffer.base : "";
  TextBuffer_Free(&buffer);
  // Edits the characters in place, which the string's own length does not follow. The resize below
  // cuts the length back to the terminator in case the text became shorter.
  const int written = String_HashToNewline(text.data());
  (void)written;
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The fixed "%s" keeps a percent sign in the notice from being read as a format directive.
void Notice(const char* text) { DebugConsole->Output("%s", text); }

// --- dialogs and messages ---

QZ_HANDLER(F_ShowMessage) {
  const HandlerArgs<1> a(argc, args);
  {
    // The inner block ends the scope object's life as soon as the dialog returns, before IO_Clear
    // runs. Keep the dialog call inside the braces.
    const DialogBlockScope debugger;
    Common_ShowMessage(ArgumentText(a, 0).c_str());
  }
  IO_Clear();
}

QZ_HANDLER(F_ShowQuestion) {
  const HandlerArgs<1> a(argc, args);
  // Starts as no.
  bool yes = false;
  {
    const DialogBlockScope debugger;
    yes = Dialog_Question(Interaction_DialogCaption().c_str(), ArgumentText(a, 0).c_str());
  }
  IO_Clear();
  RValue_SetReal(result, yes ? 1 : 0);
}

QZ_HANDLER(F_ShowMessageAsync) {
  const HandlerArgs<1> a(argc, args);
  // No DialogBlockScope is held here, and the script receives an id rather than the user's choice.
  const int32_t id = Dialog_ShowMessageAsync(Interaction_DialogCaption().c_str(), ArgumentText(a, 0).c_str());
  IO_Clear();
  RValue_SetReal(result, id);
}

QZ_HANDLER(F_ShowQuestionAsync) {
  const HandlerArgs<1> a(argc, args);
  const int32_t id = Dialog_ShowQuestionAsync(Interaction_DialogCaption().c_str(), ArgumentText(a, 0).c_str());
  IO_Clear();
  RValue_SetReal(result, id);
}

QZ_HANDLER(F_GetString) {
  const HandlerArgs<2> a(argc, args);
  std::string answer;
  {
    const DialogBlockScope debugger;
    // The prompt is passed as a plain string, while the default goes through ArgumentText, so it
    // may be of any kind and its '#' becomes a line break. The return value is not used: the
    // result is whatever the call left in answer, which starts out empty.
    Dialog_InputQuery(Interaction_DialogCaption().c_str(), Arg_GetString(a, 0), ArgumentText(a, 1).c_str(), &answer);
  }
  IO_Clear();
  RValue_SetString(result, answer.c_str());
}

QZ_HANDLER(F_GetInteger) {
  const HandlerArgs<2> a(argc, args);
  std::string answer;
  bool ok = false;
  {
    const DialogBlockScope debugger;
    // Unlike get_string, this keeps the return value, since a cancelled dialog must not be turned
    // into a number.
    ok = Dialog_InputQuery(Interaction_DialogCaption().c_str(), Arg_GetString(a, 0), ArgumentText(a, 1).c_str(),
                           &answer);
  }
  IO_Clear();
  // Cancel leaves the result as the caller gave it.
  if (ok) RValue_SetReal(result, Dialog_LeadingNumber(answer.c_str()));
}

QZ_HANDLER(F_GetStringAsync) {
  const HandlerArgs<2> a(argc, args);
  // Also registered as get_integer_async, so both names open the same text query. The number
  // returned identifies the request and is not the answer.
  RValue_SetReal(result, Dialog_GetStringAsync(Interaction_DialogCaption().c_str(), Arg_GetString(a, 0),
                                               ArgumentText(a, 1).c_str()));
}

QZ_HANDLER(F_GetLoginAsync) {
  const HandlerArgs<2> a(argc, args);
  // Both arguments go through as plain strings, without '#' conversion and without the dialog
  // caption.
  RValue_SetReal(result, Dialog_GetLoginAsync(Arg_GetString(a, 0), Arg_GetString(a, 1)));
}

QZ_HANDLER(F_ShowError) {
  const HandlerArgs<2> a(argc, args);
  const char* text = Arg_GetString(a, 0);
  // A null message is replaced by empty text; the second argument is passed on as a flag.
  Error_ShowAction(text ? text : "", Arg_GetBool(a, 1));
}

QZ_HANDLER(F_ShowMessageExt) {
  Notice("show_message_ext(str,but1,but2,but3) not impleneted\n");
  IO_Clear();
  // A fixed answer, given without reading the arguments, so scripts that branch on the button
  // always take the path for 1.
  RValue_SetReal(result, 1);
}

QZ_HANDLER(F_ShowMenu) {
  Notice("show_menu(str,default) not implemented.\n");
  IO_Clear();
  // Scripts always get 0, not the default they passed in.
  RValue_SetReal(result, 0);
}

QZ_HANDLER(F_ShowMenuPos) {
  Notice("show_menu_pos(X,Y,str,default) not implemented.\n");
  IO_Clear();
  RValue_SetReal(result, 0);
}

QZ_HANDLER(F_GetColor) {
  Notice("get_color(def) is not implemented\n");
  IO_Clear();
  RValue_SetReal(result, 0);
}

QZ_HANDLER(F_ShowInfo) {
  Notice("show_info(str) not supported\n");
  // Sets no result, unlike load_info below, which returns 0.
  IO_Clear();
}

QZ_HANDLER(F_LoadInfo) {
  Notice("load_info(str) not supported\n");
  RValue_SetReal(result, 0);
}

// --- legacy message-box settings ---

#define LEGACY_NOTICE(name, text) \
  QZ_HANDLER(name) { Notice(text); }

// These handlers only print their notice: they read no arguments, store nothing and leave the
// result alone.
LEGACY_NOTICE(F_MessageBackground, "message_background(back) not impleneted\n")
LEGACY_NOTICE(F_MessageButton, "message_button(spr) not impleneted\n")
LEGACY_NOTICE(F_MessageAlpha, "message_alpha(alpha) not impleneted\n")
LEGACY_NOTICE(F_MessageTextFont, "message_text_font(name,size,color,style) not impleneted\n")
LEGACY_NOTICE(F_MessageButtonFont, "message_button_font(name,size,color,style) not impleneted\n")
LEGACY_NOTICE(F_MessageInputFont, "message_input_font(name,size,color,style) not impleneted\n")
LEGACY_NOTICE(F_MessageMouseColor, "message_mouse_color(col) not impleneted\n")
LEGACY_NOTICE(F_MessageInputColor, "message_input_color(col) not impleneted\n")
LEGACY_NOTICE(F_MessagePosition, "message_position(x,y) not impleneted\n")
LEGACY_NOTICE(F_MessageSize, "message_size(w,h)not impleneted\n")
LEGACY_NOTICE(F_MessageCaption, "message_caption(show,str) not impleneted\n")

// --- file dialogs ---

// A chosen path may then be read (or written) where it is.
void FileResult(RValue* result, bool save, bool chosen, const std::string& path) {
  // Runs whether or not a file was chosen, so both outcomes leave the dialog in the same way.
  IO_Clear();
  if (!chosen) {
    // An empty string tells the script that nothing was chosen, and no path is registered.
    RValue_SetString(result, "");
    return;
  }
  if (save) {
    // Saving adds the path to the write list and opening to the read list, so the save flag must
    // match the kind of dialog that produced the path.
    PathList_AddWrite(path, false);
  } else {
    PathList_AddRead(path);
  }
  RValue_SetString(result, path.c_str());
}

QZ_HANDLER(F_GetOpenFilename) {
  const HandlerArgs<2> a(argc, args);
  std::string path;
  // The two null pointers stand in for the extra arguments that only the _ext form takes.
  const bool chosen = Dialog_GetOpenFileName(Arg_GetString(a, 0), Arg_GetString(a, 1), nullptr, nullptr, &path);
  FileResult(result, false, chosen, path);
}

QZ_HANDLER(F_GetSaveFilename) {
  const HandlerArgs<2> a(argc, args);
  std::string path;
  // Same call shape as for opening; the true passed to FileResult below is what makes the path
  // writable.
  const bool chosen = Dialog_GetSaveFileName(Arg_GetString(a, 0), Arg_GetString(a, 1), nullptr, nullptr, &path);
  FileResult(result, true, chosen, path);
}

QZ_HANDLER(F_GetOpenFilenameExt) {
  const HandlerArgs<4> a(argc, args);
  std::string path;
  // The third and fourth script arguments fill the places that the short form leaves null.
  const bool chosen = Dialog_GetOpenFileName(Arg_GetString(a, 0), Arg_GetString(a, 1), Arg_GetString(a, 2),
                                             Arg_GetString(a, 3), &path);
  FileResult(result, false, chosen, path);
}

QZ_HANDLER(F_GetSaveFilenameExt) {
  const HandlerArgs<4> a(argc, args);
  std::string path;
  const bool chosen = Dialog_GetSaveFileName(Arg_GetString(a, 0), Arg_GetString(a, 1), Arg_GetString(a, 2),
                                             Arg_GetString(a, 3), &path);
  FileResult(result, true, chosen, path);
}

QZ_HANDLER(F_GetDirectory) {
  Notice("get_directory(dname) not implemented.\n");
  // Looks to the script like a cancelled dialog, since FileResult also returns an empty string
  // then.
  RValue_SetString(result, "");
}

QZ_HANDLER(F_GetDirectoryAlt) {
  Notice("get_directory_alt(capt,root) not implemented.\n");
  RValue_SetString(result, "");
}

// --- splash and show functions: nothing is shown on this system ---

void ShowFlags(bool full) {
  // Keeps the two flags opposite to each other. The separate setters splash_set_fullscreen and
  // splash_set_main each change only their own flag, so the pair can differ after those.
  g_splashSettings.fullscreen = full;
  g_splashSettings.mainWindow = !full;
}

QZ_HANDLER(F_SplashShowVideo) {
  const HandlerArgs<2> a(argc, args);
  // The arguments are read and the values dropped; no splash setting changes here.
  Arg_GetString(a, 0);
  Arg_GetBool(a, 1);
  IO_Clear();
}

QZ_HANDLER(F_SplashShowImage) {
  const HandlerArgs<2> a(argc, args);
  Arg_GetString(a, 0);
  Arg_GetInt32(a, 1);
  IO_Clear();
}

QZ_HANDLER(F_SplashShowText) {
  const HandlerArgs<2> a(argc, args);
  Arg_GetString(a, 0);
  Arg_GetInt32(a, 1);
  IO_Clear();
}

QZ_HANDLER(F_ShowImage) {
  const HandlerArgs<3> a(argc, args);
  Arg_GetString(a, 0);
  // The flag outlives this call although no image is shown, and it replaces whatever the splash
  // setters stored before.
  ShowFlags(Arg_GetBool(a, 1));
  Arg_GetInt32(a, 2);
  IO_Clear();
}

QZ_HANDLER(F_ShowVideo) {
  const HandlerArgs<3> a(argc, args);
  Arg_GetString(a, 0);
  ShowFlags(Arg_GetBool(a, 1));
  Arg_GetBool(a, 2);
  IO_Clear();
}

QZ_HANDLER(F_ShowText) {
  const HandlerArgs<4> a(argc, args);
  Arg_GetString(a, 0);
  ShowFlags(Arg_GetBool(a, 1));
  // Shares its field with splash_set_color, so the last of the two calls wins.
  g_splashSettings.colour = Arg_GetInt32(a, 2);
  Arg_GetInt32(a, 3);
  IO_Clear();
}

QZ_HANDLER(F_SplashSetCaption) {
  const HandlerArgs<1> a(argc, args);
  const char* text = Arg_GetString(a, 0);
  // Null becomes empty text before the assignment.
  g_splashSettings.caption = text ? text : "";
}

// The second macro argument is pasted in as a member name, so it must be a SplashSettings field
// that accepts a bool.
#define SPLASH_FLAG(name, field) \
  QZ_HANDLER(name) {        \
    const HandlerArgs<1> a(argc, args); \
    g_splashSettings.field = Arg_GetBool(a, 0); \
  }

// Each of these changes a single flag and sets no result. Here fullscreen and mainWindow are
// independent, unlike in ShowFlags.
SPLASH_FLAG(F_SplashSetFullscreen, fullscreen)
SPLASH_FLAG(F_SplashSetAdapt, adapt)
SPLASH_FLAG(F_SplashSetBorder, border)
SPLASH_FLAG(F_SplashSetTop, top)
SPLASH_FLAG(F_SplashSetMain, mainWindow)
SPLASH_FLAG(F_SplashSetCursor, cursor)
SPLASH_FLAG(F_SplashSetInterrupt, interrupt)
SPLASH_FLAG(F_SplashSetStopKey, stopOnKey)
SPLASH_FLAG(F_SplashSetStopMouse, stopOnMouse)

QZ_HANDLER(F_SplashSetSize) {
  const HandlerArgs<2> a(argc, args);
  // Width and height are stored as given, with no check for zero or negative sizes.
  g_splashSettings.width = Arg_GetInt32(a, 0);
  g_splashSettings.height = Arg_GetInt32(a, 1);
}

QZ_HANDLER(F_SplashSetColor) {
  const HandlerArgs<1> a(argc, args);
  g_splashSettings.colour = Arg_GetInt32(a, 0);
}

QZ_HANDLER(F_SplashSetScale) {
  const HandlerArgs<1> a(argc, args);
  // Read as a real, so fractional scales are kept.
  g_splashSettings.scale = Arg_GetReal(a, 0);
}

// Each row gives the script name, its handler and its argument count, which must agree with the
// HandlerArgs size where the handler reads arguments.
constexpr FunctionRegistration kDialogFunctions[] = {
    {"show_message", F_ShowMessage, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"get_integer", F_GetInteger, 2},
    {"get_string", F_GetString, 2},
    {"get_integer_async", F_GetStringAsync, 2},
    {"get_string_async", F_GetStringAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"show_message_ext", F_ShowMessageExt, 4},
    {"show_menu", F_ShowMenu, 2},
    {"show_menu_pos", F_ShowMenuPos, 4},
    {"get_color", F_GetColor, 1},
    {"get_open_filename", F_GetOpenFilename, 2},
    {"get_save_filename", F_GetSaveFilename, 2},
    {"get_open_filename_ext", F_GetOpenFilenameExt, 4},
    {"get_save_filename_ext", F_GetSaveFilenameExt, 4},
    {"get_directory", F_GetDirectory, 1},
    {"get_directory_alt", F_GetDirectoryAlt, 2},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
    {"splash_show_video", F_SplashShowVideo, 2},
    {"splash_show_image", F_SplashShowImage, 2},
    {"splash_show_text", F_SplashShowText, 2},
    {"splash_set_caption", F_SplashSetCaption, 1},
    {"splash_set_fullscreen", F_SplashSetFullscreen, 1},
    {"splash_set_size", F_SplashSetSize, 2},
    {"splash_set_adapt", F_SplashSetAdapt, 1},
    {"splash_set_border", F_SplashSetBorder, 1},
    {"splash_set_top", F_SplashSetTop, 1},
    {"splash_set_color", F_SplashSetColor, 1},
    {"splash_set_main", F_SplashSetMain, 1},
    {"splash_set_scale", F_SplashSetScale, 1},
    {"splash_set_cursor", F_SplashSetCursor, 1},
    {"splash_set_interrupt", F_SplashSetInterrupt, 1},
    {"splash_set_stop_key", F_SplashSetStopKey, 1},
    {"splash_set_stop_mouse", F_SplashSetStopMouse, 1},
    {"show_image", F_ShowImage, 3},
    {"show_video", F_ShowVideo, 3},
    {"show_text", F_ShowText, 4},
    {"message_background", F_MessageBackground, 1},
    {"message_button", F_MessageButton, 1},
    {"message_alpha", F_MessageAlpha, 1},
    {"message_text_font", F_MessageTextFont, 4},
    {"message_button_font", F_MessageButtonFont, 4},
    {"message_input_font", F_MessageInputFont, 4},
    {"message_mouse_color", F_MessageMouseColor, 1},
    {"message_input_color", F_MessageInputColor, 1},
    {"message_position", F_MessagePosition, 2},
    {"message_size", F_MessageSize, 2},
    {"message_caption", F_MessageCaption, 2},
};
// Stops the build when a row is added or removed without updating the number.
static_assert(sizeof kDialogFunctions / sizeof kDialogFunctions[0] == 52, "the dialog functions are 52 names");

}  // namespace

// Asks the window on every call, so a caption changed during the game shows up in the next dialog.
// A missing or empty one falls back to the text stored at registration.
std::string Interaction_DialogCaption() {
  const char* window = Window_GetCaption();
  if (window && *window) return window;
  return g_caption;
}

void Interaction_RegisterDialogFunctions() {
  // The name is copied once, so g_gameHeader has to be filled before this runs; later changes to
  // it do not reach the dialogs.
  g_caption = g_gameHeader.displayName.empty() ? "Made with Tarnwick: Studio" : g_gameHeader.displayName;
  Function_AddAll<kDialogFunctions>();
}
