// Script handlers of JSON text and zip archives (the "File.." group).
#include <string>

#include "core/args.h"
#include "io/file_functions.h"
#include "io/json.h"
#include "io/load_save.h"
#include "io/zip_archive.h"

QZ_HANDLER(F_JsonEncode) {
  const HandlerArgs<1> a(argc, args);
  std::string text;
  Json_EncodeMap(Arg_GetInt32(a, 0), &text);
  RValue_SetString(result, text.c_str());
}

QZ_HANDLER(F_JsonDecode) {
  const HandlerArgs<1> a(argc, args);
  const RValue* arg = &a[0];
  if (arg->Kind() == VALUE_STRING) {
    RValue_SetReal(result, Json_DecodeText(File_TextArgument(a, 0)));
  } else {
    RValue_SetReal(result, Json_DecodeNumber(Arg_GetReal(a, 0)));
  }
}

QZ_HANDLER(F_ZipUnzip) {
  const HandlerArgs<2> a(argc, args);
  const char* archive = Arg_GetString(a, 0);
  const char* folder = Arg_GetString(a, 1);
  RValue_SetReal(result, 0);
  if (!archive || !folder) return;
  // The archive from the save area when it is there, else from the program
  // folder when it is there.
  std::string path = LoadSave_GetSavePath(archive);
  if (!LoadSave_FileExists(path)) {
    const std::string bundled = LoadSave_GetBundlePath(archive);
    if (LoadSave_FileExists(bundled)) path = bundled;
  }
  const std::string destination = LoadSave_GetSavePath(folder);
  // A refused folder has been reported; nothing may be written for it.
  if (destination.empty()) return;
  RValue_SetReal(result, Zip_Unzip(path, destination));
}
