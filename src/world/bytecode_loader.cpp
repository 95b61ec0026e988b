// Loading bytecode: the variables (VARI) and functions (FUNC) that the code
// names are resolved to the run-time's ids and written into the operands of
// every reference (each reference holds the distance to the next one until
// then), and code of versions before 15 has its opcodes renumbered (CODE).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/function_table.h"
#include "vm/function_lookup.h"
#include "vm/variables.h"
#include "vm/vm.h"
#include "vm/code.h"
#include "vm/code_record.h"
#include "vm/vm_exceptions.h"
#include "vm/vm_verify.h"
#include "core/console.h"
#include "core/startup_settings.h"
#include "world/error_report.h"
#include "world/game_commands.h"
#include "io/game_data.h"
#include "world/world_startup.h"

namespace {

constexpr int kNewLayoutVersion = 15;
constexpr uint32_t kVariableEntrySize = 20;
constexpr uint32_t kOldEntrySize = 12;
constexpr int32_t kBuiltinIndexMark = -6;
constexpr int32_t kMaxVariableIndex = 0x0FFFFFFF - kVariableIdBase;

// The slot of each old opcode (AND 0x1F) in the current numbering.
constexpr uint8_t kOldOpcodeSlot[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                        20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

bool NewLayout() { return g_gameHeader.version >= kNewLayoutVersion; }

// The header's flag of JavaScript mode (read in the first pass, before the
// machine's mode is set).
constexpr uint32_t kHeaderJavaScriptMode = 0x8000;

// The bytes of the CODE chunk's body within the container: references may
// only point there.
struct CodeRange {
  uint32_t start = 0;
  uint32_t end = 0;
};

CodeRange FindCodeChunk() {
  const GameDataState& g = g_gameData;
  CodeRange range;
  if (!g.bytes || g.size < 8) return range;
  uint32_t offset = 8;
  while (offset < g.size && g.size - offset >= 8) {
    const uint32_t tag = GameData_U32(g.bytes + offset);
    const uint32_t length = GameData_U32(g.bytes + offset + 4);
    if (length > g.size - offset - 8) break;
    if (tag == ChunkTag("CODE")) {
      range.start = offset + 8;
      range.end = offset + 8 + length;
      return range;
    }
    offset += 8 + length;
  }
  return range;
}

// A fatal load error. A game launched by another one ends and the load goes
// on; otherwise the process exits with code 1.
void LoadError(const char* format, const char* name) {
  char message[1024];
  std::snprintf(message, sizeof message, format, name ? name : "");
  Error_Show(message, true);
  if (g_startupSettings.returnToLauncher) {
    Game_End();
    return;
  }
  std::exit(1);
}

enum class Chain { kVariableNew, kVariableOld, kFunction };

// Writes the id into every reference of a chain; false (reported) when a link
// leaves the code.
bool PatchChain(const CodeRange& code, uint32_t first, uint32_t occurrences, int32_t id, Chain kind,
                const char* name) {
  uint8_t* bytes = g_gameData.bytes;
  // Every reference is an instruction word with an operand: no more of them
  // fit in the code than this.
  const uint32_t most = (code.end - code.start) / 8;
  if (occurrences > most) {
    LoadError(kind == Chain::kFunction ? "Error on load\nThe references to function %s do not fit the code\n"
                                       : "Error on load\nThe references to variable %s do not fit the code\n",
              name);
    return false;
  }
  int64_t offset = first;
  for (uint32_t n = 0; n < occurrences; ++n) {
    if (offset < code.start || offset + 8 > code.end) {
      LoadError(kind == Chain::kFunction ? "Error on load\nA reference to function %s lies outside the code\n"
                                         : "Error on load\nA reference to variable %s lies outside the code\n",
                name);
      return false;
    }
    uint8_t* operand = bytes + offset + 4;
    uint32_t word;
    std::memcpy(&word, operand, 4);
    int32_t distance;
    uint32_t patched;
    switch (kind) {
      case Chain::kVariableNew:
        distance = static_cast<int32_t>(word << 4) >> 4;
        patched = (word & 0xF0000000u) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu);
        break;
      case Chain::kVariableOld:
        distance = static_cast<int32_t>(word << 3) >> 3;
        patched = (word & 0xF0000000u) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu);
        break;
      default:
        distance = static_cast<int32_t>(word);
        patched = static_cast<uint32_t>(id);
        break;
    }
    std::memcpy(operand, &patched, 4);
    offset += distance;
  }
  return true;
}

const char* NameAt(uint32_t offset) { return GameData_GetString(offset); }

void ResolveVariable(const CodeRange& code, const uint8_t* entry, int32_t id, const char* name, Chain chain) {
  const uint32_t occurrences = GameData_U32(entry + (chain == Chain::kVariableNew ? 12 : 4));
  const uint32_t first = GameData_U32(entry + (chain == Chain::kVariableNew ? 16 : 8));
  if (id < 0) {
    LoadError("Error on load\nUnable to find variable %s\n", name);
    return;
  }
  PatchChain(code, first, occurrences, id, chain, name);
}

}  // namespace

void VARI_Load(const uint8_t* data, uint32_t length, const uint8_t*) {
  g_globalVariableCount = 0;
  g_instanceVariableCount = 0;
  g_vmMostLocals = 0;
  const CodeRange code = FindCodeChunk();
  if (!NewLayout()) {
    for (uint32_t at = 0; length - at >= kOldEntrySize; at += kOldEntrySize) {
      const uint8_t* entry = data + at;
      const char* name = NameAt(GameData_U32(entry));
      if (!name) {
        LoadError("Error on load\nThe name of variable %s lies outside the game data\n", "");
        continue;
      }
      ResolveVariable(code, entry, CodeVariable_GetId(name), name, Chain::kVariableOld);
    }
    // One numbering for every game variable: the globals, the instances and
    // the locals all have a slot for each name.
    const int names = CodeVariable_GameNameCount();
    g_globalVariableCount = names;
    g_instanceVariableCount = names;
    g_vmMostLocals = names;
    return;
  }
  if (length < 12) return;
  const uint32_t entries = (length - 12) / kVariableEntrySize;
  // Counts beyond what the chunk names would only size empty slots.
  const uint32_t most = entries > 2 ? entries : 2;
  uint32_t counts[3] = {GameData_U32(data), GameData_U32(data + 4), GameData_U32(data + 8)};
  if (counts[1] == 0) counts[1] = 2;
  for (uint32_t& c : counts) {
    if (c > most) {
      DebugConsole->Output("The game data is damaged: the variable counts pass the variables named\n");
      c = most;
    }
  }
  g_globalVariableCount = static_cast<int>(counts[0]);
  g_instanceVariableCount = static_cast<int>(counts[1]);
  g_vmMostLocals = static_cast<int>(counts[2]);
  CodeVariable_Init(g_globalVariableCount, g_instanceVariableCount);
  DebugConsole->Output("got %d global variables\n", g_globalVariableCount);
  DebugConsole->Output("got %d instance variables\n", g_instanceVariableCount);
  DebugConsole->Output("got %d local variables\n", g_vmMostLocals);
  // In JavaScript mode a global takes the slot of the instance variable of
  // its name (the global object is a script object like any other), so the
  // globals come after every instance variable is named.
  const bool javaScriptMode = g_gameHeader.version >= 8 && (g_gameHeader.flags & kHeaderJavaScriptMode);
  for (int pass = 0; pass < (javaScriptMode ? 2 : 1); ++pass) {
    for (uint32_t e = 0; e < entries; ++e) {
      const uint8_t* entry = data + 12 + e * kVariableEntrySize;
      const char* name = NameAt(GameData_U32(entry));
      int32_t kind, index;
      std::memcpy(&kind, entry + 4, 4);
      std::memcpy(&index, entry + 8, 4);
      const bool scriptGlobal = javaScriptMode && kind == kScopeGlobal && index != kBuiltinIndexMark;
      if (javaScriptMode && (pass == 1) != scriptGlobal) continue;
      if (!name || (index != kBuiltinIndexMark && (index < 0 || index > kMaxVariableIndex))) {
        LoadError("Error on load\nVariable %s is damaged\n", name ? name : "");
        continue;
      }
      if (index == kBuiltinIndexMark) kind = kScopeBuiltin;
      const int32_t id =
          scriptGlobal ? CodeVariable_SetScriptGlobalName(name, index) : CodeVariable_SetName(name, kind, index);
      ResolveVariable(code, entry, id, name, Chain::kVariableNew);
    }
  }
}

void Code_LoadChunk(const uint8_t* data, uint32_t length, const uint8_t*) {
  g_vmCodeVerified = false;
  if (NewLayout() || length < 4) return;
  GameDataState& g = g_gameData;
  const uint32_t count = GameData_U32(data);
  if (count > (length - 4) / 4) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = GameData_U32(data + 4 + 4 * i);
    if (offset < 8 || offset > g.size || g.size - offset < 8) continue;
    const uint32_t size = GameData_U32(g.bytes + offset + 4);
    if (size > g.size - offset - 8) continue;
    uint8_t* words = g.bytes + offset + 8;
    for (uint32_t pc = 0; size - pc >= 4;) {
      uint32_t word;
      std::memcpy(&word, words + pc, 4);
      const uint32_t old = word >> 24;
      const uint32_t slot = kOldOpcodeSlot[old & 0x1F];
      uint32_t renumbered = (slot << 24) | (word & 0xE0FFFFFFu);
      if (slot == 21) renumbered = (renumbered & 0xFFFF00FFu) | (((old - 16) & 0xFF) << 8);
      std::memcpy(words + pc, &renumbered, 4);
      pc += 4;
      if (old & 0x40) {
        const uint32_t type = (word >> 16) & 0xF;
        const uint32_t operand = (type == 0 || type == 3) ? 8 : (type == 1 || type == 2 || (type >= 4 && type <= 6)) ? 4 : 0;
        if (size - pc < operand) break;
        pc += operand;
      }
    }
  }
}

void FUNC_Load(const uint8_t* data, uint32_t length, const uint8_t* base) {
  const CodeRange code = FindCodeChunk();
  uint32_t entries;
  uint32_t at = 0;
  const bool newLayout = NewLayout();
  if (newLayout) {
    if (length < 4) return;
    entries = GameData_U32(data);
    at = 4;
    if (entries > (length - 4) / kOldEntrySize) {
      LoadError("Error on load\nThe function table%s does not fit its chunk\n", "");
      entries = (length - 4) / kOldEntrySize;
    }
  } else {
    entries = length / kOldEntrySize;
  }
  for (uint32_t e = 0; e < entries; ++e, at += kOldEntrySize) {
    const uint8_t* entry = data + at;
    const char* name = NameAt(GameData_U32(entry));
    int id = -1;
    if (name) Function_Find(name, &id);
    if (id < 0) {
      LoadError("Error on load\nUnable to find function %s\n", name ? name : "");
      continue;
    }
    PatchChain(code, GameData_U32(entry + 8), GameData_U32(entry + 4), id, Chain::kFunction, name);
  }
  if (newLayout && at < length) {
    if (!CodeVariable_LoadLocals(data + at, length - at, base, g_gameData.size)) {
      DebugConsole->Output("The game data is damaged: the code locals do not fit their chunk\n");
    }
  }
}

bool CODE_Verify(std::string* message) {
  const GameDataState& g = g_gameData;
  g_vmCodeVerified = false;
  VM_ClearTryHandlerSites();
  if (g_nativeCodeMode || !g.codePresent) return true;
  const VMVerifyRules rules = VM_GameVerifyRules();
  std::vector<VMTryHandlerSite> handlers;
  for (uint32_t i = 0; i < g.codeCount; ++i) {
    CodeEntryWords entry;
    if (!Code_EntryWords(i, &entry) || !entry.words || entry.length <= 0) continue;
    VMVerifyFailure failure;
    if (VM_VerifyCode(entry.words, entry.length, static_cast<int32_t>(entry.start), rules, &failure, &handlers)) {
      for (const VMTryHandlerSite& h : handlers) {
        VM_AddTryHandlerSite(entry.words + h.callPc, h.catchAddress, h.finallyAddress);
      }
      continue;
    }
    char text[512];
    std::snprintf(text, sizeof text, "Error on load\nCode entry %s is invalid at 0x%x: %s\n",
                  entry.name ? entry.name : "", static_cast<unsigned>(failure.offset), failure.reason);
    *message = text;
    return false;
  }
  g_vmCodeVerified = true;
  return true;
}
