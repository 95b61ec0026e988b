// Script handlers of the "File.." group: file slots, whole files and folders,
// file names, programs and the environment, ini files, JSON and zip; the
// secure map files of the ds_map functions; and the group's
// registration (InitFileFunctions, io_startup.h).
#pragma once

#include "core/function_table.h"
#include "core/value.h"

class CInstance;

// The text of a string argument; null, without a report, for any other kind.
const char* File_TextArgument(const RValue* args, int index);

// ini_functions.cpp
QZ_HANDLER(F_IniOpenFromString);
QZ_HANDLER(F_IniOpen);
QZ_HANDLER(F_IniClose);
QZ_HANDLER(F_IniReadString);
QZ_HANDLER(F_IniReadReal);
QZ_HANDLER(F_IniWriteString);
QZ_HANDLER(F_IniWriteReal);
QZ_HANDLER(F_IniKeyExists);
QZ_HANDLER(F_IniSectionExists);
QZ_HANDLER(F_IniKeyDelete);
QZ_HANDLER(F_IniSectionDelete);
// json_functions.cpp
QZ_HANDLER(F_JsonEncode);
QZ_HANDLER(F_JsonDecode);
QZ_HANDLER(F_ZipUnzip);

// http_functions.cpp
QZ_HANDLER(F_HttpGet);
QZ_HANDLER(F_HttpGetFile);
QZ_HANDLER(F_HttpPostString);
QZ_HANDLER(F_HttpRequest);

// secure_map_functions.cpp: F_DsMapSecureSave and F_DsMapSecureLoad, named
// in the "DS.." group's table (ds/ds_functions.h).

// Closes the current ini of the script functions without writing it.
void Ini_DiscardCurrent();
