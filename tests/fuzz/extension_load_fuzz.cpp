// Feeds arbitrary containers to the EXTN chunk reader, then prepares what it
// read (against a program folder that holds no library), looks every
// function up by name and calls every id, and frees everything.
#include <cstddef>
#include <cstdint>

#include "core/value.h"
#include "fuzz_container.h"
#include "io/extension.h"
#include "io/external_call.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "world/global_tables.h"
#include "io/program_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool started = [] {
    g_startupSettings.headless = true;
    // A program folder that does not exist: no name in the chunk can load a
    // library.
    g_startupSettings.gameFileName = "/nonexistent/qz-extension-fuzz/data.win";
    Program_ForgetDirectory();
    GlobalTables_Startup();
    return true;
  }();
  (void)started;
  if (size < 16 || size > (1u << 16)) return 0;

  uint8_t* container = FuzzContainer_Hold(bytes, size);
  FuzzChunk found;
  if (FuzzContainer_Find(ChunkTag("EXTN"), &found) && Extension_Load(found.data, found.length, container)) {
    Extension_Prepare();
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
      const CExtensionPackage* package = Extension_GetPackage(p);
      if (!package) continue;
      for (const auto& file : package->files) {
        for (const auto& f : file->functions) {
          if (Extension_FindFunction(f->name.c_str()) > kExtensionFunctionIdMax) __builtin_trap();
        }
      }
    }
    RValue result;
    RValue_MarkEmpty(&result);
    for (int32_t id = -1; id <= Extension_HighestId() + 1; ++id) {
      Extension_CallFunction(id, 0, nullptr, &result);
      RValue_Clear(&result);
    }
  }
  Extension_FreeAll();
  External_DeleteAll();
  FuzzContainer_Release(container);
  return 0;
}
