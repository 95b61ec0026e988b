// Feeds arbitrary containers to the SHDR chunk reader (without compiling what
// it reads: the HLSL compiler is a library's), looks up uniforms of every
// shader it kept, and empties the table.
#include <cstddef>
#include <cstdint>

#include "fuzz_container.h"
#include "gfx/shader.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "world/global_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool started = [] {
    g_startupSettings.headless = true;
    g_shaderCompileOnLoad = false;
    GlobalTables_Startup();
    return true;
  }();
  (void)started;
  if (size < 16 || size > (1u << 14)) return 0;

  uint8_t* container = FuzzContainer_Hold(bytes, size);
  FuzzChunk found;
  if (FuzzContainer_Find(ChunkTag("SHDR"), &found) && Shader_Load(found.data, found.length, container)) {
    for (int32_t i = 0; i < Shader_Count(); ++i) {
      const ShaderRecord* record = Shader_Get(i);
      (void)Shader_GetUniform(record, "tw_Matrices");
      (void)Shader_GetSamplerIndex(record, "tw_BaseTexture");
      (void)Shader_Find(record->name ? record->name : "");
    }
  }
  Shader_DeleteAll();
  FuzzContainer_Release(container);
  return 0;
}
