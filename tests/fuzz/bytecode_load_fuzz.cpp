// Feeds arbitrary game data to the bytecode loaders: the header pass reads the
// strings, the header, the code table and the variables (VARI), the second
// pass the scripts (SCPT), the old-layout renumbering (CODE) and the functions
// (FUNC), whose reference chains are patched into the code. Every code entry
// is then disassembled, which reads the patched ids back. Load errors return
// instead of ending the process, as they do for a game launched by another.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vm/code_record.h"
#include "vm/vm_startup.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "vm/script.h"
#include "vm/variables.h"
#include "core/console.h"
#include "debug/disassembler.h"
#include "platform/messages.h"
#include "core/startup_settings.h"
#include "world/error_report.h"
#include "app/game_loading.h"
#include "world/object_base.h"
#include "world/run_state.h"
#include "world/world_startup.h"

namespace {

// The disassembly goes nowhere; only its reads matter.
struct NullConsole : tagIConsole {
  void Output(const char*, ...) override {}
};

// Enough entries to reach every kind of damage without a slow run.
constexpr uint32_t kMostCodesDisassembled = 256;

void SecondPass(void*, uint32_t tag, uint8_t* data, uint32_t length) {
  const uint8_t* base = g_gameData.bytes;
  if (tag == ChunkTag("SCPT")) Script_Load(data, length, base);
  if (tag == ChunkTag("CODE")) Code_LoadChunk(data, length, base);
  if (tag == ChunkTag("FUNC")) FUNC_Load(data, length, base);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 8 || size > (1u << 20)) return 0;
  StartupSettings& s = g_startupSettings;
  s.headless = true;
  s.headlessNoDialogs = true;
  s.returnToLauncher = true;
  const uint32_t blocks = MemoryManager_BlockCount();

  GameDataState& g = g_gameData;
  g.bytes = static_cast<uint8_t*>(QZ_ALLOC(size));
  std::memcpy(g.bytes, bytes, size);
  g.size = static_cast<uint32_t>(size);
  if (GameData_ReadHeader(g.bytes, g.size)) {
    g.bytecodeVersion = g_gameHeader.version;
    Script_Init();
    Variable_SetSlotCounts(0, 0);
    if (GameData_WalkChunks(g.bytes, g.size, SecondPass, nullptr)) {
      Variable_InitFlags();
      Script_Prepare();
      NullConsole console;
      const uint32_t n = g.codeCount < kMostCodesDisassembled ? g.codeCount : kMostCodesDisassembled;
      for (uint32_t i = 0; i < n; ++i) {
        CCode code(static_cast<int>(i), 0);
        if (code.code) Bytecode_Disassemble(&code, code.code, &console);
        delete code.code;
        code.code = nullptr;
        delete code.lineTable;
        code.lineTable = nullptr;
      }
    }
  }

  Script_FreeAll();
  Variable_FreeGlobalObject();
  Variable_FreeFlags();
  QZObjectBase::DrainPool();
  ObjectBaseTable_Free();
  CodeVariable_Shutdown();
  GameData_Free();
  Function_FreeTable();
  g_gameHeader = GameHeader{};
  Error_ClearAbort();
  Error_SetOccurred(false);
  Error_SetLast(nullptr);
  Platform_ClearMessages();
  g_runState.pendingRoomCode = kRoomCodeNone;
  // Everything the loaders made is released again.
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
