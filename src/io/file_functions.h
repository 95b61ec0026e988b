// Script handlers of the "File.." group: file slots, whole files and folders,
// file names, programs and the environment, ini files, JSON and zip; the
// secure map files of the ds_map functions; and the group's
// registration (InitFileFunctions, io_startup.h).
#pragma once

#include "core/value.h"

class CInstance;

#define QZ_FILE_HANDLER(name)                                                                  \
  void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                  \
            [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// The text of a string argument; null, without a report, for any other kind.
const char* File_TextArgument(const RValue* args, int index);

// ini_functions.cpp
QZ_FILE_HANDLER(F_IniOpenFromString);
QZ_FILE_HANDLER(F_IniOpen);
QZ_FILE_HANDLER(F_IniClose);
QZ_FILE_HANDLER(F_IniReadString);
QZ_FILE_HANDLER(F_IniReadReal);
QZ_FILE_HANDLER(F_IniWriteString);
QZ_FILE_HANDLER(F_IniWriteReal);
QZ_FILE_HANDLER(F_IniKeyExists);
QZ_FILE_HANDLER(F_IniSectionExists);
QZ_FILE_HANDLER(F_IniKeyDelete);
QZ_FILE_HANDLER(F_IniSectionDelete);
// json_functions.cpp
QZ_FILE_HANDLER(F_JsonEncode);
QZ_FILE_HANDLER(F_JsonDecode);
QZ_FILE_HANDLER(F_ZipUnzip);

// http_functions.cpp
QZ_FILE_HANDLER(F_HttpGet);
QZ_FILE_HANDLER(F_HttpGetFile);
QZ_FILE_HANDLER(F_HttpPostString);
QZ_FILE_HANDLER(F_HttpRequest);

// secure_map_functions.cpp: F_DsMapSecureSave and F_DsMapSecureLoad, named
// in the "DS.." group's table (ds/ds_functions.h).

// Closes the current ini of the script functions without writing it.
void Ini_DiscardCurrent();
