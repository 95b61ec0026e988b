/*
 * Builds code records from the container or the native link record, and runs them. The constructor
 * resolves an index to a native entry or to bytecode with its source and line table, then puts the
 * record at the head of a global list that its destructor takes it off again. Room and instance
 * creation code also gets a slot in a growable table, which is freed as a whole. Bytecode and
 * debug words are not copied, so the loaded data must outlive the records.
 */
#include "vm/code_record.h"

#include <cstring>

#include "vm/code.h"
#include "core/memory_manager.h"
#include "vm/vm.h"
#include "vm/vm_decode.h"
#include "vm/vm_errors.h"
#include "core/section_marks.h"
#include "core/startup_settings.h"
#include "core/watch_guard.h"
#include "io/game_data.h"
#include "vm/breakpoints.h"

namespace {

CCode* g_codeHead = nullptr;
int g_codeCount = 0;

CCode** g_roomCode = nullptr;
int g_roomCodeCount = 0;
int g_roomCodeCapacity = 0;

// The bytes of CODE entry index, or null when the entry does not lie wholly in
// the container.
const uint8_t* CodeEntry(uint32_t index) {
  const GameDataState& g = g_gameData;
  if (!g.codeTable || index >= g.codeCount) return nullptr;
  const uint32_t offset = GameData_U32(g.codeTable + 4 + index * 4);
  const uint32_t need = g.bytecodeVersion >= 15 ? 20 : 8;
  // The offset is compared with the size before the subtraction, which is unsigned and would wrap
  // to a huge remainder.
  if (offset < 8 || offset > g.size || g.size - offset < need) return nullptr;
  return g.bytes + offset;
}

// The words of a debug table entry: u32 count then count words.
const uint8_t* DebugTableEntry(const uint8_t* table, uint32_t index, uint32_t* count) {
  const GameDataState& g = g_gameData;
  if (!table || index >= GameData_U32(table)) return nullptr;
  const uint32_t offset = GameData_U32(table + 4 + index * 4);
  if (offset > g.debugSize || g.debugSize - offset < 4) return nullptr;
  const uint32_t n = GameData_U32(g.debugBytes + offset);
  // Dividing the space left, rather than multiplying n by four, keeps a huge count from
  // overflowing and passing the check.
  if (n > (g.debugSize - offset - 4) / 4) return nullptr;
  *count = n;
  return g.debugBytes + offset + 4;
}

const char* DebugSource(uint32_t index) {
  const GameDataState& g = g_gameData;
  const uint8_t* table = g.debugSourceTable;
  if (!table || index >= GameData_U32(table)) return nullptr;
  const uint32_t offset = GameData_U32(table + 4 + index * 4);
  if (offset > g.debugSize || g.debugSize - offset < 4) return nullptr;
  // The entry holds another offset, not the text itself; both are measured from the start of the
  // debug bytes.
  const uint32_t text = GameData_U32(g.debugBytes + offset);
  if (text >= g.debugSize) return nullptr;
  // The text must end inside the file.
  for (uint32_t i = text; i < g.debugSize; ++i) {
    if (g.debugBytes[i] == 0) return reinterpret_cast<const char*>(g.debugBytes + text);
  }
  return nullptr;
}

}  // namespace

bool Code_EntryWords(uint32_t index, CodeEntryWords* out) {
  const uint8_t* entry = CodeEntry(index);
  if (!entry) return false;
  const GameDataState& g = g_gameData;
  *out = CodeEntryWords{};
  out->name = GameData_GetString(GameData_U32(entry));
  const uint32_t length = GameData_U32(entry + 4);
  const uint32_t entryOffset = static_cast<uint32_t>(entry - g.bytes);
  if (g.bytecodeVersion >= 15) {
    uint16_t l, a;
    std::memcpy(&l, entry + 8, 2);
    std::memcpy(&a, entry + 10, 2);
    int32_t relative;
    std::memcpy(&relative, entry + 12, 4);
    // The relative offset counts from its own field, 12 bytes into the entry, and may be negative:
    // an entry at 1000 with -500 has its words at 512. The sum is 64-bit so that a negative result
    // stays negative and fails the range check below.
    const int64_t words = static_cast<int64_t>(entryOffset) + 12 + relative;
    out->start = GameData_U32(entry + 16);
    out->locals = l;
    out->arguments = a;
    // Words that would lie outside the container give code that runs as nothing.
    if (words >= 8 && words <= g.size && length <= g.size - words && length <= 0x7FFFFFFFu) {
      out->words = g.bytes + words;
      out->length = static_cast<int32_t>(length);
    }
  } else if (length <= g.size - entryOffset - 8 && length <= 0x7FFFFFFFu) {
    out->words = entry + 8;
    out->length = static_cast<int32_t>(length);
  }
  return true;
}

VMBuffer::~VMBuffer() {
  VM_ForgetCode(this);
  VM_FreeDecoded(decoded);
  // Buffers made by CCode point into the loaded data and leave ownsWords false; deleting their
  // words would free memory they never allocated.
  if (ownsWords) delete[] words;
}

// An index that resolves to nothing still gives a valid record, with neither native entry nor
// bytecode, which Code_Execute runs as nothing.
CCode::CCode(int index, int flag) : codeIndex(index) {
  const GameDataState& g = g_gameData;
  if (g_nativeCodeMode) {
    const GameLinkRecord* link = g.link;
    if (link && link->code && index >= 0 && index < link->codeEntryCount) {
      nativeEntry = &link->code[index];
      name = nativeEntry->name;
    }
    source = "";
  } else if (CodeEntryWords entry; index >= 0 && Code_EntryWords(static_cast<uint32_t>(index), &entry)) {
    name = entry.name;
    source = DebugSource(static_cast<uint32_t>(index));
    code = new VMBuffer;
    start = entry.start;
    localCount = entry.locals;
    argumentCount = entry.arguments;
    code->locals = static_cast<int32_t>(entry.locals);
    code->arguments = static_cast<int32_t>(entry.arguments);
    code->words = const_cast<uint8_t*>(entry.words);
    code->length = entry.words ? entry.length : 0;
    uint32_t lineCount = 0;
    if (const uint8_t* lines = DebugTableEntry(g.debugInfoTable, static_cast<uint32_t>(index), &lineCount)) {
      lineTable = new VMBuffer;
      lineTable->words = const_cast<uint8_t*>(lines);
      // Counted in bytes, as Code_FindLineEntry expects: 6 words give 24 bytes, which it reads as
      // 3 entries.
      lineTable->length = static_cast<int32_t>(lineCount * 4);
    }
  } else {
    source = "";
  }
  kind = flag == 1 ? 2 : 1;
  // Records with a negative index stay off the list, and listed_ tells the destructor not to look
  // for them.
  if (index >= 0) {
    next = g_codeHead;
    g_codeHead = this;
    ++g_codeCount;
    listed_ = true;
  }
}

CCode::~CCode() {
  if (!listed_) return;
  // p points at the link that leads to a record, so the head and a later record are unlinked the
  // same way.
  for (CCode** p = &g_codeHead; *p; p = &(*p)->next) {
    if (*p == this) {
      *p = next;
      --g_codeCount;
      break;
    }
  }
}

void Code_Delete(CCode* code) {
  if (!code) return;
  delete code->code;
  delete code->lineTable;
  delete code;
}

CCode* Code_ListHead() { return g_codeHead; }
int Code_ListCount() { return g_codeCount; }

int Code_Create(int index, int flag) {
  if (g_roomCodeCount + 1 > g_roomCodeCapacity) {
    // Grows by about half, 10 to 15 for example. An empty table stays at 0 by this formula, so its
    // first size is the container's code count.
    int capacity = (3 * g_roomCodeCapacity + 1) / 2;
    if (capacity == 0) capacity = static_cast<int>(g_gameData.codeCount);
    if (capacity > g_roomCodeCapacity) {
      MemoryManager_Resize(g_roomCode, sizeof(CCode*) * capacity, __FILE__, __LINE__);
      g_roomCodeCapacity = capacity;
    }
  }
  if (!g_roomCode || g_roomCodeCount >= g_roomCodeCapacity) return 0;
  CCode* code = nullptr;
  if (index != -1 && (g_gameData.codePresent || g_nativeCodeMode)) code = new CCode(index, flag);
  // A slot is used up even when no record is made. It then holds null, which Code_Get hands back
  // and Code_Execute accepts as nothing to run.
  g_roomCode[g_roomCodeCount] = code;
  return g_roomCodeCount++;
}

CCode* Code_Get(int slot) {
  if (slot < 0 || slot >= g_roomCodeCount) return nullptr;
  return g_roomCode[slot];
}

// Slot numbers handed out before this call become invalid, as the next Code_Create starts again
// from slot 0.
void Code_FreeRoomTable() {
  for (int i = 0; i < g_roomCodeCount; ++i) Code_Delete(g_roomCode[i]);
  MemoryManager_Free(g_roomCode);
  g_roomCode = nullptr;
  g_roomCodeCount = 0;
  g_roomCodeCapacity = 0;
}

// Returns true on every path, including when nothing ran, so the return value does not tell
// whether code was executed.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags) {
  if (!g_startupSettings.newExecution) return true;
  // A watch runs none of the game's events, native ones included.
  if (WatchGuard_Active()) {
    WatchGuard_Refuse();
    return true;
  }
  // Cleared before the record is checked, so even a call with nothing to run resets it.
  g_vmErrorCollected = false;
  if (!code || code->kind < 1 || code->kind > 2) return true;
  // A native entry takes precedence over bytecode. Its event receives only self and other, so
  // result is left as the caller set it and flags have no effect.
  if (code->nativeEntry) {
    if (code->nativeEntry->event) code->nativeEntry->event(self, other);
  } else if (code->code && code->code->length >= 1) {
    if (ProfilingFlag) Profiler_Begin(PROFILE_CODE, code->codeIndex);
    VM_Execute(code, self, other, result, nullptr, 0, nullptr, flags, nullptr);
    if (ProfilingFlag) Profiler_End();
  }
  return true;
}

bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags) {
  return Code_Execute(self, other, code, result, flags);
}

bool Code_ExecuteForResult(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags) {
  return Code_Execute(self, other, code, result, flags);
}
