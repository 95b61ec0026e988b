// ds_map_secure_save and ds_map_secure_load: a map's JSON text in a file that
// loads back only on the machine, and for the game, that wrote it, and only
// unchanged.
#include <string>
#include <vector>

#include "core/args.h"
#include "core/memory_manager.h"
#include "ds/ds_functions.h"
#include "io/file_functions.h"
#include "io/json.h"
#include "io/load_save.h"
#include "io/secure_map.h"
#include "platform/machine_identity.h"

namespace {

int NoGameId() { return 0; }

// Initialised at compile time, so a call made during another file's static initialisation already
// finds a route.
constinit SecureMapGameIdRoute g_gameIdRoute = NoGameId;

uint32_t GameId() { return static_cast<uint32_t>(g_gameIdRoute()); }

std::string MachineIdentity() {
  std::string identity;
  Platform_GetMachineGuid(identity);
  return identity;
}

}  // namespace

// A null route puts the default back, which lets GameId call the pointer without testing it.
void SecureMap_SetGameIdRoute(SecureMapGameIdRoute route) { g_gameIdRoute = route ? route : NoGameId; }

QZ_HANDLER(F_DsMapSecureSave) {
  const HandlerArgs<2> a(argc, args);
  RValue_SetReal(result, 0);
  const int32_t map = Arg_GetInt32(a, 0);
  const char* name = Arg_GetString(a, 1);
  std::string json;
  // A map that cannot be encoded is still saved, as an object without members. The script's result
  // stays 0 in every case.
  if (!Json_EncodeMap(map, &json)) json = "{ }";
  const std::vector<uint8_t> file = SecureMap_Pack(json, MachineIdentity(), GameId());
  if (name) LoadSave_WriteSaveFile(name, file.data(), file.size());
}

QZ_HANDLER(F_DsMapSecureLoad) {
  const HandlerArgs<1> a(argc, args);
  // Set before any work, so that each early return and a refused file answer -1; only an unpacked
  // file replaces it.
  RValue_SetReal(result, -1);
  const char* name = Arg_GetString(a, 0);
  if (!name) return;
  size_t size = 0;
  void* file = LoadSave_ReadFile(LoadSave_GetSavePath(name), &size);
  if (!file) return;
  std::string json;
  const bool unpacked =
      SecureMap_Unpack(static_cast<const uint8_t*>(file), size, MachineIdentity(), GameId(), &json);
  // The JSON text is a copy of its own, so the file's block can go before the outcome is looked
  // at, on both paths.
  MemoryManager_Free(file);
  if (unpacked) RValue_SetReal(result, Json_DecodeToMap(json.c_str()));
}
