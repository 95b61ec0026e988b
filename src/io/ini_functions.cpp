// Script handlers of the ini files: one current ini at a time, written back
// to the save area when it is closed or replaced after a change.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/args.h"
#include "core/memory_manager.h"
#include "io/file_functions.h"
#include "io/ini_file.h"
#include "core/runtime_error.h"

namespace {

// The handlers share this one ini. It is owned here and is null while none is open, so it is
// destroyed before the pointer is cleared or replaced.
IniFile* g_currentIni = nullptr;

constexpr const char* kUndefinedRead = "Trying to read from undefined INI file";
constexpr const char* kUndefinedChange = "Trying to change undefined INI file";

// Writes the current ini when it changed, then forgets it.
void CloseCurrent() {
  if (!g_currentIni) return;
  // Called only for its side effect of saving; the returned text is dropped. An ini made from a
  // text has no file name, so it is not written.
  if (g_currentIni->dirty) IniFile_GetText(g_currentIni);
  IniFile_Destroy(g_currentIni);
  g_currentIni = nullptr;
}

IniFile* Current(const char* message) {
  if (!g_currentIni) Error_Report(message, false);
  return g_currentIni;
}

}  // namespace

// Unlike CloseCurrent, this drops unsaved changes.
void Ini_DiscardCurrent() {
  IniFile_Destroy(g_currentIni);
  g_currentIni = nullptr;
}

QZ_HANDLER(F_IniOpen) {
  const HandlerArgs<1> a(argc, args);
  const char* name = File_TextArgument(a, 0);
  // Checked before CloseCurrent, so a missing name leaves the current ini open.
  if (!name) return;
  CloseCurrent();
  g_currentIni = IniFile_Create(name, false);
}

QZ_HANDLER(F_IniOpenFromString) {
  const HandlerArgs<1> a(argc, args);
  const char* text = File_TextArgument(a, 0);
  CloseCurrent();
  g_currentIni = new IniFile;
  // A null text still replaces the current ini, with one parsed from an empty text.
  IniFile_CreateFromText(g_currentIni, text ? text : "");
}

QZ_HANDLER(F_IniClose) {
  std::string text;
  if (g_currentIni) {
    // The text is taken before the ini is destroyed, and a changed ini is saved on the way. With
    // no ini open the result is an empty string and no error is reported.
    text = IniFile_GetText(g_currentIni);
    IniFile_Destroy(g_currentIni);
    g_currentIni = nullptr;
  }
  RValue_SetString(result, text.c_str());
}

QZ_HANDLER(F_IniReadString) {
  const HandlerArgs<3> a(argc, args);
  IniFile* ini = Current(kUndefinedRead);
  if (!ini) return;
  const char* value = ini->Find(Arg_GetString(a, 0), Arg_GetString(a, 1));
  if (value) {
    RValue_SetString(result, value);
    return;
  }
  // The default can be any value, so it is returned in its text form; that buffer has to be
  // released here.
  char* text = Value_ToString(&a[2]);
  RValue_SetString(result, text);
  MemoryManager_Free(text);
}

QZ_HANDLER(F_IniReadReal) {
  const HandlerArgs<3> a(argc, args);
  const double def = Arg_GetReal(a, 2);
  IniFile* ini = Current(kUndefinedRead);
  const char* value = ini ? ini->Find(Arg_GetString(a, 0), Arg_GetString(a, 1)) : nullptr;
  // The default also answers when no ini is open. A stored value that starts with no number reads
  // as 0, not as the default; "12abc" reads as 12.
  RValue_SetReal(result, value ? std::atof(value) : def);
}

QZ_HANDLER(F_IniWriteString) {
  const HandlerArgs<3> a(argc, args);
  IniFile* ini = Current(kUndefinedRead);
  if (ini) IniFile_SetValue(ini, Arg_GetString(a, 0), Arg_GetString(a, 1), Arg_GetString(a, 2));
}

QZ_HANDLER(F_IniWriteReal) {
  const HandlerArgs<3> a(argc, args);
  IniFile* ini = Current(kUndefinedRead);
  if (!ini) return;
  char text[400];
  // Six decimals are kept, so 0.1234567 is stored as 0.123457. The largest double needs 309
  // digits, a sign, a point and six decimals, 317 characters, which fits the buffer.
  std::snprintf(text, sizeof text, "%f", Arg_GetReal(a, 2));
  IniFile_SetValue(ini, Arg_GetString(a, 0), Arg_GetString(a, 1), text);
}

QZ_HANDLER(F_IniKeyExists) {
  const HandlerArgs<2> a(argc, args);
  IniFile* ini = Current(kUndefinedRead);
  if (ini) RValue_SetReal(result, ini->FindKey(Arg_GetString(a, 0), Arg_GetString(a, 1)) ? 1 : 0);
}

QZ_HANDLER(F_IniSectionExists) {
  const HandlerArgs<1> a(argc, args);
  IniFile* ini = Current(kUndefinedRead);
  if (ini) RValue_SetReal(result, ini->FindSection(Arg_GetString(a, 0)) ? 1 : 0);
}

QZ_HANDLER(F_IniKeyDelete) {
  const HandlerArgs<2> a(argc, args);
  IniFile* ini = Current(kUndefinedChange);
  if (ini) IniFile_DeleteKey(ini, Arg_GetString(a, 0), Arg_GetString(a, 1));
}

QZ_HANDLER(F_IniSectionDelete) {
  const HandlerArgs<1> a(argc, args);
  IniFile* ini = Current(kUndefinedChange);
  if (ini) IniFile_DeleteSection(ini, Arg_GetString(a, 0));
}
