/*
 * Builds the game's script table from a chunk of game data and runs its entries by index.
 * Script_Load reads a count and a list of offsets, creates a record for each usable one and copies
 * its name. Script_Prepare then binds the records to their code, and Script_Run passes a call to a
 * native function or the virtual machine. Records and names lie in parallel arrays under one
 * count, so an index must mean the same script in both. Loading has to come before preparing,
 * because a record has nothing to run until Compile has bound it.
 */
#include "vm/script.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vm/builtin_variables.h"
#include "vm/code.h"
#include "vm/code_record.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "vm/variables.h"
#include "vm/vm.h"
#include "vm/vm_errors.h"
#include "vm/vm_internal.h"
#include "vm/vm_jit.h"
#include "core/section_marks.h"
#include "core/startup_settings.h"
#include "core/watch_guard.h"
#include "core/console.h"
#include "world/error_report.h"
#include "io/game_data.h"
#include "world/object_base.h"

RefString* g_scriptLastError = nullptr;
int32_t g_scriptCount = 0;
CScript** g_scriptRecords = nullptr;

namespace {

int32_t& g_count = g_scriptCount;
CScript**& g_records = g_scriptRecords;
char** g_names = nullptr;

// The zero-terminated text at an offset of the container, or null when it does
// not end inside it.
const char* ContainerText(uint32_t offset) {
  const GameDataState& g = g_gameData;
  if (!g.bytes || offset >= g.size) return nullptr;
  if (!std::memchr(g.bytes + offset, 0, g.size - offset)) return nullptr;
  return reinterpret_cast<const char*>(g.bytes + offset);
}

// Leaves g_count unchanged, because FreeNames still needs it to walk the names; callers reset or
// replace it afterwards.
void DeleteRecords() {
  VM_JitScriptsChanged();
  for (int32_t i = 0; i < g_count; ++i) {
    CScript::Delete(g_records ? g_records[i] : nullptr);
    if (g_records) g_records[i] = nullptr;
  }
  MemoryManager_Free(g_records);
  g_records = nullptr;
}

void FreeNames() {
  for (int32_t i = 0; g_names && i < g_count; ++i) MemoryManager_Free(g_names[i]);
  MemoryManager_Free(g_names);
  g_names = nullptr;
}

// Scripts become global functions of the object runtime in JavaScript mode.
void PublishScripts() {
  if (!g_globalObject) return;
  for (int32_t i = 0; i < g_count; ++i) {
    CScript* script = g_records[i];
    // Names containing '@' are not published, so "a@b" stays reachable by index but gets no global
    // function.
    if (!script || !g_names[i] || std::strchr(g_names[i], '@')) continue;
    RValue function;
    RValue_MarkEmpty(&function);
    if (!g_vmObjectMode.makeScriptFunction(&function, i)) continue;
    g_globalObject->AddObject(g_names[i], function.obj, 0);
  }
}

}  // namespace

CScript::~CScript() {
  Code_Delete(code);
  code = nullptr;
  // The native entry belongs to the link record's table, so it is dropped without being freed,
  // unlike the code and the source text.
  nativeEntry = nullptr;
  MemoryManager_Free(sourceText);
  sourceText = nullptr;
}

void CScript::Delete(CScript* script) { delete script; }

bool CScript::Load(const uint8_t* entry, const uint8_t*) {
  const uint32_t nameOffset = GameData_U32(entry);
  const uint32_t codeWord = GameData_U32(entry + 4);
  name = nameOffset ? GameData_GetString(nameOffset) : nullptr;
  Code_Delete(code);
  code = nullptr;
  nativeEntry = nullptr;
  codeIndex = 0;
  MemoryManager_Free(sourceText);
  sourceText = nullptr;
  // The entry's second word has two meanings: an index into the code when native or compiled code
  // is present, otherwise the container offset of the source text.
  if (g_nativeCodeMode || g_gameData.codePresent) {
    codeIndex = codeWord;
  } else if (const char* text = ContainerText(codeWord)) {
    sourceText = QZ_STRDUP(text);
  }
  return true;
}

// Binds the record to code that already exists and does not translate source text. It fails only
// outside native mode when the game data holds no code entries. In native mode an index past the
// table still succeeds and leaves nativeEntry unset.
bool CScript::Compile() {
  if (g_nativeCodeMode) {
    const GameLinkRecord* link = g_gameData.link;
    if (link && link->code && codeIndex < static_cast<uint32_t>(link->codeEntryCount)) {
      nativeEntry = &link->code[codeIndex];
    }
    return true;
  }
  if (g_gameData.codeCount > 0) {
    Code_Delete(code);
    // CCode takes a signed index, so a value above 0x7FFFFFFF gets no code object.
    code = codeIndex <= 0x7FFFFFFFu ? new CCode(static_cast<int>(codeIndex), 0) : nullptr;
    return true;
  }
  return false;
}

const char* CScript::GetText() const { return sourceText ? sourceText : ""; }

void Script_Init() {
  DeleteRecords();
  MemoryManager_Free(g_names);
  g_names = nullptr;
  g_count = 0;
}

void Script_FreeAll() {
  DeleteRecords();
  FreeNames();
  g_count = 0;
}

void Script_Shutdown() {
  Script_FreeAll();
  g_scriptLastError = RefString_ReleaseNullable(g_scriptLastError);
}

int Script_Count() { return g_count; }

bool Script_Exists(int index) { return index >= 0 && index < g_count && g_records && g_records[index]; }

const char* Script_GetName(int index) {
  if (!Script_Exists(index) || !g_names[index]) return "<undefined>";
  return g_names[index];
}

// Compares case-sensitively from index 0, so among duplicate names the lowest index wins.
int Script_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < g_count; ++i) {
    if (g_records[i] && g_names[i] && std::strcmp(g_names[i], name) == 0) return i;
  }
  return -1;
}

CScript* Script_Get(int index) { return Script_Exists(index) ? g_records[index] : nullptr; }

void Script_Load(const uint8_t* data, uint32_t length, const uint8_t* base) {
  const GameDataState& g = g_gameData;
  if (length < 4) return;
  uint32_t count = GameData_U32(data);
  // Dividing the length avoids the overflow that multiplying the count could cause. A 14-byte
  // chunk has room for (14 - 4) / 4 = 2 offsets, so a stated count of 5 is cut to 2.
  if (count > (length - 4) / 4) {
    DebugConsole->Output("The game data is damaged: the script table does not fit its chunk\n");
    count = (length - 4) / 4;
  }
  DeleteRecords();
  FreeNames();
  // Zeroed slots let skipped entries read as null, and an empty table still gets one slot.
  g_records = static_cast<CScript**>(QZ_ALLOC_ZERO(sizeof(CScript*) * (count ? count : 1)));
  g_names = static_cast<char**>(QZ_ALLOC_ZERO(sizeof(char*) * (count ? count : 1)));
  g_count = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = GameData_U32(data + 4 + 4 * i);
    // A zero offset leaves a gap instead of moving later scripts down, which keeps their indices
    // intact.
    if (offset == 0) continue;
    // Load reads two 4-byte words, hence the 8. Testing the offset first keeps the subtraction
    // from wrapping: with a size of 100, offset 92 passes and 93 is refused.
    if (offset > g.size || g.size - offset < 8) {
      DebugConsole->Output("The game data is damaged: script %u lies outside the container\n", i);
      continue;
    }
    auto* script = new CScript();
    script->Load(g.bytes + offset, base);
    g_records[i] = script;
    const char* name = script->name ? script->name : "";
    const size_t n = std::strlen(name);
    g_names[i] = static_cast<char*>(QZ_ALLOC_ZERO(n + 1));
    std::memcpy(g_names[i], name, n);
  }
  if (g_javaScriptMode) PublishScripts();
}

// Stops at the first script that fails, with the ones before it already bound; empty slots are
// passed over.
bool Script_Prepare() {
  for (int32_t i = 0; i < g_count; ++i) {
    CScript* script = g_records[i];
    if (!script || script->Compile()) continue;
    const char* last = g_scriptLastError && g_scriptLastError->text ? g_scriptLastError->text : "";
    std::string text = "COMPILATION ERROR in Script: ";
    text += g_names[i] ? g_names[i] : "";
    text += "\n";
    text += last;
    Error_Show(text.c_str(), true);
    return false;
  }
  return true;
}

bool Script_CallFunctionObject(CInstance* self, RValue* result, const RValue* function, int argumentCount,
                               RValue* arguments) {
  return g_vmObjectMode.callFunction(self, result, function, argumentCount, arguments);
}

// Returns false only when the index has no script; true does not prove that any code ran.
bool Script_Run(int index, CInstance* self, CInstance* other, int argumentCount, RValue* result,
                const ScriptArguments* arguments) {
  CScript* script = Script_Get(index);
  if (!script) return false;
  // A watch runs none of the game's scripts, native ones included.
  if (WatchGuard_Active()) {
    WatchGuard_Refuse();
    return true;
  }
  CCode* code = script->code;
  if (code && (code->nativeEntry || !code->code || code->code->length == 0)) return true;
  if (argumentCount < 0) argumentCount = 0;
  RValue* values = arguments ? arguments->values : nullptr;
  if (!values) argumentCount = 0;

  // Scripts can call one another, so the caller's argument globals are kept here and put back
  // after the run.
  RValue* savedArguments = g_currentArguments;
  const int32_t savedCount = g_currentArgumentCount;
  g_currentArguments = values;
  g_currentArgumentCount = argumentCount;

  bool consumed = false;
  if (!code) {
    if (script->nativeEntry && script->nativeEntry->script) {
      // Native functions take an array of pointers to the arguments, not the values themselves.
      std::vector<RValue*> pointers(static_cast<size_t>(argumentCount));
      for (int i = 0; i < argumentCount; ++i) pointers[i] = &values[i];
      script->nativeEntry->script(self, other, result, argumentCount, pointers.data());
    }
  } else if (g_startupSettings.newExecution) {
    // The run is handed the arguments themselves, so that the script's
    // argument variables read them; it releases them when it ends.
    g_vmErrorCollected = false;
    if (ProfilingFlag) Profiler_Begin(PROFILE_CODE, code->codeIndex);
    VM_Execute(code, self, other, result, nullptr, argumentCount, values, self ? 1 : 0, nullptr);
    if (ProfilingFlag) Profiler_End();
    consumed = true;
  }
  // Arguments the virtual machine did not consume are freed here. All are then marked empty, so
  // the caller's array holds no stale references.
  for (int i = 0; i < argumentCount; ++i) {
    if (!consumed) RValue_Free(&values[i]);
    RValue_MarkEmpty(&values[i]);
  }
  g_currentArguments = savedArguments;
  g_currentArgumentCount = savedCount;
  return true;
}
