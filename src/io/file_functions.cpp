/*
 * Adapts script calls to the file, path, process and environment routines, and registers them
 * together with the ini, HTTP, JSON and zip handlers in one table. A typical handler reads its
 * arguments, calls one routine and stores what comes back with Real or Text. When the routine
 * answers that it had nothing to give, as for a slot that is not open, the handler leaves the
 * result as it was on entry. Open files live behind the slot numbers that the open functions
 * return, and InitFileFunctions empties those slots before it registers the names.
 */
#include "io/file_functions.h"

#include <cmath>
#include <string>

#include "core/args.h"
#include "core/function_table.h"
#include "core/console.h"
#include "io/file_slots.h"
#include "io/file_system.h"
#include "io/io_startup.h"
#include "core/startup_settings.h"
#include "core/runtime_error.h"
#include "io/program_paths.h"

// A string value without a text object counts as no text too. The pointer belongs to the value, so
// it must not be freed and is good only as long as the value keeps its string.
const char* File_TextArgument(const RValue* args, int index) {
  const RValue& v = args[index];
  return v.Kind() == VALUE_STRING && v.str ? v.str->text : nullptr;
}

namespace {

void Real(RValue* result, double v) { RValue_SetReal(result, v); }
// Handed over as a C string, so the result ends at the first zero byte even when the std::string
// goes on behind it.
void Text(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }
// Slot functions take the slot number as their first argument.
int32_t Slot(const RValue* args) { return Arg_GetInt32(args, 0); }

// --- binary slots ---

QZ_HANDLER(F_FileBinOpen) {
  const HandlerArgs<2> a(argc, args);
  // C++ does not fix the order in which call arguments are evaluated; a line of its own makes sure
  // the name is read before the mode.
  const char* name = Arg_GetString(a, 0);
  Real(result, FileBin_Open(name, Arg_GetInt32(a, 1)));
}

QZ_HANDLER(F_FileBinRewrite) {
  const HandlerArgs<1> a(argc, args);
  FileBin_Rewrite(Slot(a));
}

QZ_HANDLER(F_FileBinClose) {
  const HandlerArgs<1> a(argc, args);
  FileBin_Close(Slot(a));
}

QZ_HANDLER(F_FileBinPosition) {
  const HandlerArgs<1> a(argc, args);
  int32_t position = 0;
  // False means the slot was not open and FileBin_Position has already reported it, so no number
  // is stored that could be taken for a position.
  if (FileBin_Position(Slot(a), &position)) Real(result, position);
}

QZ_HANDLER(F_FileBinSize) {
  const HandlerArgs<1> a(argc, args);
  int32_t size = 0;
  if (FileBin_Size(Slot(a), &size)) Real(result, size);
}

QZ_HANDLER(F_FileBinSeek) {
  const HandlerArgs<2> a(argc, args);
  FileBin_Seek(Slot(a), Arg_GetInt32(a, 1));
}

QZ_HANDLER(F_FileBinReadByte) {
  const HandlerArgs<1> a(argc, args);
  // Stored in either case: a failed read gives 0 after its report, the same number a zero byte
  // gives.
  Real(result, FileBin_ReadByte(Slot(a)));
}

QZ_HANDLER(F_FileBinWriteByte) {
  const HandlerArgs<2> a(argc, args);
  FileBin_WriteByte(Slot(a), Arg_GetInt32(a, 1));
}

// --- text slots ---

QZ_HANDLER(F_FileTextOpenFromString) {
  const HandlerArgs<1> a(argc, args);
  // The argument is the content to be read, not a file name; one that is no string arrives as null
  // and ends in -1.
  Real(result, FileText_OpenFromString(File_TextArgument(a, 0)));
}

QZ_HANDLER(F_FileTextOpenRead) {
  const HandlerArgs<1> a(argc, args);
  Real(result, FileText_OpenRead(Arg_GetString(a, 0)));
}

QZ_HANDLER(F_FileTextOpenWrite) {
  const HandlerArgs<1> a(argc, args);
  Real(result, FileText_OpenWrite(Arg_GetString(a, 0)));
}

QZ_HANDLER(F_FileTextOpenAppend) {
  const HandlerArgs<1> a(argc, args);
  Real(result, FileText_OpenAppend(Arg_GetString(a, 0)));
}

QZ_HANDLER(F_FileTextClose) {
  const HandlerArgs<1> a(argc, args);
  FileText_Close(Slot(a));
}

QZ_HANDLER(F_FileTextReadString) {
  const HandlerArgs<1> a(argc, args);
  std::string text;
  // A readable slot at its end still succeeds, with an empty text; a slot that is not open for
  // reading leaves the result alone.
  if (FileText_ReadString(Slot(a), &text)) Text(result, text);
}

QZ_HANDLER(F_FileTextReadReal) {
  const HandlerArgs<1> a(argc, args);
  double value = 0;
  if (FileText_ReadReal(Slot(a), &value)) Real(result, value);
}

QZ_HANDLER(F_FileTextReadLn) {
  const HandlerArgs<1> a(argc, args);
  std::string text;
  if (FileText_ReadLn(Slot(a), &text)) Text(result, text);
}

QZ_HANDLER(F_FileTextEof) {
  const HandlerArgs<1> a(argc, args);
  bool eof = false;
  if (FileText_Eof(Slot(a), &eof)) Real(result, eof ? 1 : 0);
}

QZ_HANDLER(F_FileTextEoln) {
  const HandlerArgs<1> a(argc, args);
  bool eoln = false;
  if (FileText_Eoln(Slot(a), &eoln)) Real(result, eoln ? 1 : 0);
}

QZ_HANDLER(F_FileTextWriteString) {
  const HandlerArgs<2> a(argc, args);
  // A number is not turned into text here: it comes through as null and nothing is written.
  FileText_WriteString(Slot(a), File_TextArgument(a, 1));
}

QZ_HANDLER(F_FileTextWriteReal) {
  const HandlerArgs<2> a(argc, args);
  const int32_t slot = Slot(a);
  FileText_WriteReal(slot, Arg_GetReal(a, 1));
}

QZ_HANDLER(F_FileTextWriteLn) {
  const HandlerArgs<1> a(argc, args);
  FileText_WriteLn(Slot(a));
}

// --- the older file functions ---

QZ_HANDLER(F_FileOpenRead) {
  const HandlerArgs<1> a(argc, args);
  // A null name still closes the file that was open and then opens nothing, without a report.
  FileLegacy_OpenRead(File_TextArgument(a, 0));
}

QZ_HANDLER(F_FileOpenWrite) {
  const HandlerArgs<1> a(argc, args);
  const char* name = File_TextArgument(a, 0);
  // Returns before FileLegacy_OpenWrite, which would close the current file first; a name that is
  // no string thus leaves that file open.
  if (!name) {
    Error_Report("Error opening file for writing.", false);
    return;
  }
  FileLegacy_OpenWrite(name, false);
}

QZ_HANDLER(F_FileOpenAppend) {
  const HandlerArgs<1> a(argc, args);
  const char* name = File_TextArgument(a, 0);
  if (!name) {
    Error_Report("Error opening file for appending.", false);
    return;
  }
  FileLegacy_OpenWrite(name, true);
}

QZ_HANDLER(F_FileClose) { FileLegacy_Close(); }

QZ_HANDLER(F_FileReadString) {
  std::string text;
  if (FileLegacy_ReadString(&text)) Text(result, text);
}

QZ_HANDLER(F_FileReadReal) {
  double value = 0;
  bool got = false;
  // Two answers are needed: the return value tells whether a file is open for reading, got whether
  // a number was found there. The result is stored only with both.
  if (FileLegacy_ReadReal(&value, &got) && got) Real(result, value);
}

QZ_HANDLER(F_FileReadLn) {
  std::string text;
  if (FileLegacy_ReadLn(&text)) Text(result, text);
}

QZ_HANDLER(F_FileEof) {
  bool eof = false;
  if (FileLegacy_Eof(&eof)) Real(result, eof ? 1 : 0);
}

QZ_HANDLER(F_FileWriteString) {
  const HandlerArgs<1> a(argc, args);
  FileLegacy_WriteString(File_TextArgument(a, 0));
}

QZ_HANDLER(F_FileWriteReal) {
  const HandlerArgs<1> a(argc, args);
  FileLegacy_WriteReal(Arg_GetReal(a, 0));
}

QZ_HANDLER(F_FileWriteLn) { FileLegacy_WriteLn(); }

// --- whole files and folders ---

QZ_HANDLER(F_FileExists) {
  const HandlerArgs<1> a(argc, args);
  Real(result, File_ExistsForGame(Arg_GetString(a, 0)) ? 1 : 0);
}

QZ_HANDLER(F_FileDelete) {
  const HandlerArgs<1> a(argc, args);
  const int r = File_DeleteForGame(Arg_GetString(a, 0));
  // A negative answer stores nothing; 0 and above go to the script as they are.
  if (r >= 0) Real(result, r);
}

QZ_HANDLER(F_FileRename) {
  const HandlerArgs<2> a(argc, args);
  const char* from = Arg_GetString(a, 0);
  const int r = File_RenameForGame(from, Arg_GetString(a, 1));
  if (r >= 0) Real(result, r);
}

QZ_HANDLER(F_FileCopy) {
  const HandlerArgs<2> a(argc, args);
  const char* from = Arg_GetString(a, 0);
  Real(result, File_CopyForGame(from, Arg_GetString(a, 1)));
}

QZ_HANDLER(F_DirectoryExists) {
  const HandlerArgs<1> a(argc, args);
  Real(result, Directory_ExistsForGame(Arg_GetString(a, 0)) ? 1 : 0);
}

QZ_HANDLER(F_DirectoryCreate) {
  const HandlerArgs<1> a(argc, args);
  Real(result, Directory_CreateForGame(Arg_GetString(a, 0)) ? 1 : 0);
}

QZ_HANDLER(F_DirectoryDestroy) {
  const HandlerArgs<1> a(argc, args);
  Directory_DestroyForGame(File_TextArgument(a, 0));
}

QZ_HANDLER(F_FileFindFirst) {
  const HandlerArgs<2> a(argc, args);
  const char* mask = Arg_GetString(a, 0);
  const double attributes = Arg_GetReal(a, 1);
  // Converting a double outside the int range is undefined in C++, so NaN, infinity and sizes from
  // 2147483648 up become 0. Other values lose their fraction: 16.9 gives 16.
  const int bits = std::isfinite(attributes) && std::fabs(attributes) < 2147483648.0 ? static_cast<int>(attributes) : 0;
  Text(result, File_FindFirst(mask, bits));
}

// No handle is passed, so this and file_find_close can only mean the search that file_find_first
// began.
QZ_HANDLER(F_FileFindNext) { Text(result, File_FindNext()); }

QZ_HANDLER(F_FileFindClose) { File_FindClose(); }

QZ_HANDLER(F_FileAttributes) {
  const HandlerArgs<1> a(argc, args);
  Real(result, File_GetAttributes(Arg_GetString(a, 0)));
}

// --- file names ---

QZ_HANDLER(F_FilenameName) {
  const HandlerArgs<1> a(argc, args);
  const char* path = File_TextArgument(a, 0);
  // An argument that is no string gives an empty name without a report, unlike filename_path and
  // filename_dir, which report it and store nothing.
  Text(result, path ? File_GetName(path) : std::string());
}

QZ_HANDLER(F_FilenamePath) {
  const HandlerArgs<1> a(argc, args);
  const char* path = File_TextArgument(a, 0);
  if (!path) {
    Error_Report("null string passed to filename_path", true);
    return;
  }
  Text(result, Filename_Path(path, true));
}

QZ_HANDLER(F_FilenameDir) {
  const HandlerArgs<1> a(argc, args);
  const char* path = File_TextArgument(a, 0);
  if (!path) {
    Error_Report("null string passed to filename_dir", true);
    return;
  }
  Text(result, Filename_Path(path, false));
}

QZ_HANDLER(F_FilenameDrive) {
  const HandlerArgs<1> a(argc, args);
  const char* path = File_TextArgument(a, 0);
  Text(result, path ? File_GetDrive(path) : std::string());
}

QZ_HANDLER(F_FilenameExt) {
  const HandlerArgs<1> a(argc, args);
  const char* path = File_TextArgument(a, 0);
  Text(result, path ? File_GetExtension(path) : std::string());
}

QZ_HANDLER(F_FilenameChangeExt) {
  const HandlerArgs<2> a(argc, args);
  Text(result, Filename_ChangeExt(File_TextArgument(a, 0), File_TextArgument(a, 1)));
}

// --- programs and the environment ---

QZ_HANDLER(F_ExecuteProgram) {
  const HandlerArgs<3> a(argc, args);
  const char* program = Arg_GetString(a, 0);
  const char* arguments = Arg_GetString(a, 1);
  const bool wait = Arg_GetBool(a, 2);
  // The answer is turned round for scripts: success is 0 and failure is -1, so a 0 here must not
  // be read as false.
  if (File_RunProgram(program, arguments, File_GetCurrentDirectory(), wait)) {
    Real(result, 0);
  } else {
    // An empty text stands in for null, which %s cannot print.
    DebugConsole->Output("Cannot execute %s\n", program ? program : "");
    Real(result, -1);
  }
}

QZ_HANDLER(F_ExecuteShell) {
  const HandlerArgs<2> a(argc, args);
  const char* file = File_TextArgument(a, 0);
  // A file argument that is no string does nothing at all: no console line and no result. The
  // second argument may be null and is passed on that way.
  if (!file) return;
  if (File_ShellExecute(file, File_TextArgument(a, 1), File_GetCurrentDirectory())) {
    Real(result, 0);
  } else {
    DebugConsole->Output("Cannot execute %s\n", file);
    Real(result, -1);
  }
}

QZ_HANDLER(F_EnvironmentGetVariable) {
  const HandlerArgs<1> a(argc, args);
  const char* name = File_TextArgument(a, 0);
  std::string value;
  // Cleared on failure, so a variable that is not found gives an empty text. A variable set to an
  // empty text looks the same to the script.
  if (!name || !Environment_GetVariable(name, value)) value.clear();
  Text(result, value);
}

QZ_HANDLER(F_ParameterCount) { Real(result, Parameter_Count()); }

QZ_HANDLER(F_ParameterString) {
  const HandlerArgs<1> a(argc, args);
  std::string token;
  if (!Parameter_Get(Arg_GetInt32(a, 0), token)) token.clear();
  Text(result, token);
}

// HTTP requests are registered in this group; their handlers take these
// places as they land.
// In registration order.
constexpr FunctionRegistration kFileFunctions[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadLn, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteLn, 1},
    {"file_open_read", F_FileOpenRead, 1},
    {"file_open_write", F_FileOpenWrite, 1},
    {"file_open_append", F_FileOpenAppend, 1},
    {"file_close", F_FileClose, 0},
    {"file_read_string", F_FileReadString, 0},
    {"file_read_real", F_FileReadReal, 0},
    {"file_readln", F_FileReadLn, 0},
    {"file_eof", F_FileEof, 0},
    {"file_write_string", F_FileWriteString, 1},
    {"file_write_real", F_FileWriteReal, 1},
    {"file_writeln", F_FileWriteLn, 0},
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"execute_program", F_ExecuteProgram, 3},
    {"execute_shell", F_ExecuteShell, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
    {"http_post_string", F_HttpPostString, 2},
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_request", F_HttpRequest, 4},
    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},
    {"zip_unzip", F_ZipUnzip, 2},
};
// The build stops when a row is added or lost without changing the count. The rows are 8 binary,
// 13 text, 11 older, 11 whole-file and folder, 6 name, 2 program, 3 parameter and environment, 11
// ini, 4 HTTP, 2 JSON and 1 zip, which makes 72.
static_assert(sizeof kFileFunctions / sizeof kFileFunctions[0] == 72, "the File.. group registers 72 names");

}  // namespace

// Slots are emptied first, so a repeated start does not find slots still taken from an earlier
// run.
void InitFileFunctions() {
  FileSlots_Clear();
  Function_AddAll<kFileFunctions>();
}
