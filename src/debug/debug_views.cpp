// What the debugger sees of the game: the game-structure packet (code,
// objects, scripts, names, creation codes, time lines), the views of arrays,
// byte buffers and images, the surface list, and the evaluation of the watch
// expressions it compiles itself.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/debug_handles.h"
#include "core/function_table.h"
#include "core/pointer_list.h"
#include "core/runtime_error.h"
#include "core/value.h"
#include "core/console.h"
#include "core/watch_guard.h"
#include "debug/debug_link.h"
#include "debug/debug_link_internal.h"
#include "debug/disassembler.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "gfx/read_back.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/window.h"
#include "core/memory_manager.h"
#include "world/timeline.h"
#include "vm/code_record.h"
#include "debug/debug_values.h"
#include "vm/function_lookup.h"
#include "vm/script.h"
#include "vm/variables.h"
#include "vm/vm.h"
#include "vm/vm_exceptions.h"
#include "vm/vm_exec.h"
#include "vm/vm_pure_builtins.h"
#include "vm/vm_verify.h"
#include "world/event.h"
#include "io/game_data.h"
#include "world/game_options.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/run_state.h"
#include "world/timeline_moments.h"

namespace {

constexpr uint32_t kTagVersion = 0x5645525F;
constexpr uint32_t kTagCode = 0x434F4445;
constexpr uint32_t kTagObjects = 0x4F424A5F;
constexpr uint32_t kTagScripts = 0x53435254;
constexpr uint32_t kTagNames = 0x46554E43;
constexpr uint32_t kTagCreationCode = 0x43434F44;
constexpr uint32_t kTagTimeLines = 0x544D4C4E;
constexpr int kSentEventTypes = 11;
constexpr int32_t kArrayRowsSent = 10;
constexpr int32_t kBufferPage = 1024;
constexpr uint32_t kDebugStringPush = 0xC0070000u;
// The call instruction's slot, and its type code when the operand is a
// function id (any other type calls a value).
constexpr uint32_t kCallSlot = 25;
constexpr uint32_t kCallById = 2;
// The slots of the instructions that name a variable, and the bits of their
// reference word that put the scope in the instruction word (and make it an
// instance id there).
constexpr uint32_t kPushSlot = 0;
constexpr uint32_t kPushLocalSlot = 1;
constexpr uint32_t kPushGlobalSlot = 2;
constexpr uint32_t kPopSlot = 5;
constexpr uint32_t kReferenceScopeInWord = 0x20000000u;
constexpr uint32_t kReferenceRelativeScope = 0x40000000u;

// A count written as 0 now and patched once the records behind it are out.
class PatchedCount {
 public:
  explicit PatchedCount(IBuffer* buffer) : buffer_(buffer), at_(buffer->position) { DebugLink_PutU32(buffer, 0); }
  void Add() { ++count_; }
  void Finish() {
    const int32_t end = buffer_->position;
    buffer_->Seek(0, at_);
    DebugLink_PutU32(buffer_, count_);
    buffer_->Seek(0, end);
  }

 private:
  IBuffer* buffer_;
  int32_t at_;
  uint32_t count_ = 0;
};

int32_t DebugViewsBoundedCount(IBuffer* request, uint32_t sent, int32_t entrySize) {
  const int32_t sentCount = static_cast<int32_t>(sent);
  if (sentCount <= 0) return 0;
  const int32_t fits = DebugLink_Left(request) / entrySize;
  return sentCount < fits ? sentCount : fits;
}

uint64_t CodeAddress(const CCode* code) { return code ? Debug_CodeHandle(code->code) : 0; }

void Debug_WriteBytecode(IBuffer* buffer, const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 0) length = 0;
  DebugLink_PutU32(buffer, static_cast<uint32_t>(length));
  if (length > 0) DebugLink_PutBytes(buffer, bytes, length);
  static const uint8_t kZero[4] = {};
  const int32_t pad = (4 - (length & 3)) & 3;
  if (pad > 0) DebugLink_PutBytes(buffer, kZero, pad);
}

void Debug_WriteCodeRecords(IBuffer* buffer) {
  DebugLink_PutU32(buffer, kTagCode);
  PatchedCount count(buffer);
  for (CCode* code = Code_ListHead(); code; code = code->next) {
    DebugLink_PutU32(buffer, static_cast<uint32_t>(code->codeIndex));
    Debug_WriteString(buffer, code->name);
    const VMBuffer* words = code->code;
    if (words && words->words) {
      Debug_WriteBytecode(buffer, words->words, words->length);
    } else {
      Debug_WriteBytecode(buffer, nullptr, 0);
    }
    count.Add();
  }
  count.Finish();
}

void Debug_WriteObjectTypes(IBuffer* buffer) {
  DebugLink_PutU32(buffer, kTagObjects);
  PatchedCount count(buffer);
  HashIterator<CObject> it;
  for (CObject* object = Hash_IterBegin(g_objectHash, it); object; object = Hash_IterStep(it)) {
    DebugLink_PutU32(buffer, static_cast<uint32_t>(object->index));
    DebugLink_PutU32(buffer, object->flags & 7u);
    DebugLink_PutU32(buffer, static_cast<uint32_t>(object->sprite));
    DebugLink_PutU32(buffer, static_cast<uint32_t>(object->mask));
    DebugLink_PutU32(buffer, static_cast<uint32_t>(object->depth));
    DebugLink_PutU32(buffer, static_cast<uint32_t>(object->parentIndex));
    Debug_WriteString(buffer, object->name);
    for (int type = 0; type < kSentEventTypes; ++type) {
      const ObjectEventList& list = object->eventLists[type];
      PatchedCount events(buffer);
      for (int32_t subtype = 0; list.events && subtype < list.count; ++subtype) {
        const CEvent* event = list.events[subtype];
        if (!event) continue;
        DebugLink_PutU32(buffer, static_cast<uint32_t>(subtype));
        DebugLink_PutU32(buffer, static_cast<uint32_t>(event->code ? event->code->codeIndex : -1));
        DebugLink_PutU64(buffer, CodeAddress(event->code));
        Debug_WriteString(buffer, event->code ? event->code->name : nullptr);
        events.Add();
      }
      events.Finish();
    }
    count.Add();
  }
  count.Finish();
}

void Debug_WriteScripts(IBuffer* buffer) {
  DebugLink_PutU32(buffer, kTagScripts);
  PatchedCount count(buffer);
  const int n = Script_Count();
  for (int i = 0; i < n; ++i) {
    const CScript* script = Script_Get(i);
    if (!script) continue;
    const CCode* code = script->code;
    const int32_t codeIndex = code ? code->codeIndex : -1;
    DebugLink_PutU32(buffer, static_cast<uint32_t>(codeIndex));
    if (codeIndex >= 0) DebugLink_PutU64(buffer, CodeAddress(code));
    Debug_WriteString(buffer, script->name);
    count.Add();
  }
  count.Finish();
}

void Debug_WriteFunctionNames(IBuffer* buffer) {
  DebugLink_PutU32(buffer, kTagNames);
  const int functions = Function_Count();
  const FunctionEntry* table = Function_Table();
  DebugLink_PutU32(buffer, static_cast<uint32_t>(functions));
  for (int i = 0; i < functions; ++i) Debug_WriteString(buffer, table[i].name);
  DebugLink_PutU32(buffer, static_cast<uint32_t>(g_builtinVariableCount));
  for (int i = 0; i < g_builtinVariableCount; ++i) Debug_WriteString(buffer, g_builtinVariables[i].name);
  const int globals = Variable_GlobalNameCount();
  DebugLink_PutU32(buffer, static_cast<uint32_t>(globals));
  for (int i = 0; i < globals; ++i) {
    DebugLink_PutU32(buffer, static_cast<uint32_t>(i));
    Debug_WriteString(buffer, CodeVariable_GetName(nullptr, kScopeGlobal, kVariableIdBase + i));
  }
  DebugLink_PutU32(buffer, static_cast<uint32_t>(g_instanceVariableCount));
  for (int i = 0; i < g_instanceVariableCount; ++i) {
    DebugLink_PutU32(buffer, static_cast<uint32_t>(kVariableIdBase + i));
    Debug_WriteString(buffer, CodeVariable_GetName(nullptr, kScopeSelf, kVariableIdBase + i));
  }
  DebugLink_PutU32(buffer, 0);
  const uint32_t strings = g_gameData.stringTable ? g_gameData.stringCount : 0;
  DebugLink_PutU64(buffer, strings ? DebugHandle_ForPointer(g_gameData.stringTable) : 0);
  DebugLink_PutU32(buffer, strings);
  for (uint32_t i = 0; i < strings; ++i) Debug_WriteString(buffer, GameData_GetStringByIndex(i));
}

// The name of the n-th instance code from the debug companion file's
// instance-name table; null without one, past its end or for a bad entry.
const char* InstanceCodeName(uint32_t n) {
  const GameDataState& g = g_gameData;
  const uint8_t* table = g.debugInstanceTable;
  if (!table || !g.debugBytes || n >= g.debugInstanceCount) return nullptr;
  const uint32_t offset = GameData_U32(table + 4 + n * 4);
  if (offset > g.debugSize || g.debugSize - offset < 4) return nullptr;
  const uint32_t text = GameData_U32(g.debugBytes + offset);
  if (text >= g.debugSize) return nullptr;
  for (uint32_t i = text; i < g.debugSize; ++i) {
    if (g.debugBytes[i] == 0) {
      return i == text ? nullptr : reinterpret_cast<const char*>(g.debugBytes + text);
    }
  }
  return nullptr;
}

void Debug_WriteCreationCode(IBuffer* buffer) {
  DebugLink_PutU32(buffer, kTagCreationCode);
  const int32_t rooms = Room_Count();
  DebugLink_PutU32(buffer, static_cast<uint32_t>(rooms < 0 ? 0 : rooms));
  uint32_t named = 0;
  for (int32_t r = 0; r < rooms; ++r) {
    Debug_WriteString(buffer, Room_GetName(r));
    const CRoom* room = Room_Get(r);
    const CCode* creation = room ? room->creationCode : nullptr;
    if (creation) {
      DebugLink_PutU32(buffer, static_cast<uint32_t>(creation->codeIndex));
      DebugLink_PutU64(buffer, CodeAddress(creation));
    } else {
      DebugLink_PutU32(buffer, 0xFFFFFFFFu);
    }
    PatchedCount count(buffer);
    for (int32_t i = 0; room && room->instanceEntries && i < room->instanceEntryCount; ++i) {
      const RoomInstanceEntry& entry = room->instanceEntries[i];
      if (entry.objectIndex < 0) continue;
      const CCode* code = Code_Get(entry.creationCode);
      if (!code || code->codeIndex == -1) continue;
      DebugLink_PutU32(buffer, static_cast<uint32_t>(code->codeIndex));
      DebugLink_PutU64(buffer, CodeAddress(code));
      Debug_WriteString(buffer, InstanceCodeName(named++));
      DebugLink_PutU32(buffer, static_cast<uint32_t>(entry.objectIndex));
      count.Add();
    }
    count.Finish();
  }
}

void Debug_WriteTimeLines(IBuffer* buffer) {
  DebugLink_PutU32(buffer, kTagTimeLines);
  const int lines = TimeLine_Count();
  DebugLink_PutU32(buffer, static_cast<uint32_t>(lines < 0 ? 0 : lines));
  for (int i = 0; i < lines; ++i) {
    Debug_WriteString(buffer, TimeLine_GetName(i));
    const CTimeLine* line = TimeLine_Get(i);
    const int32_t moments = line ? line->GetCount() : 0;
    DebugLink_PutU32(buffer, static_cast<uint32_t>(moments));
    for (int32_t m = 0; m < moments; ++m) {
      const CTimeLine::Entry entry = line->GetEvent(m);
      const CCode* code = nullptr;
      if (CTimeLine::IsScript(entry)) {
        const CScript* script = Script_Get(CTimeLine::ScriptOf(entry));
        code = script ? script->code : nullptr;
      } else if (const CEvent* event = CTimeLine::EventOf(entry)) {
        code = event->code;
      }
      DebugLink_PutU32(buffer, static_cast<uint32_t>(line->GetTime(m)));
      DebugLink_PutU32(buffer, static_cast<uint32_t>(code ? code->codeIndex : -1));
      DebugLink_PutU64(buffer, CodeAddress(code));
    }
  }
}

CInstance* g_watchInstance = nullptr;

// One watch record read from the request: its code patched by its fix-ups,
// or marked bad when a fix-up or string index lies outside it.
struct WatchRecord {
  uint32_t id = 0;
  std::unique_ptr<char[]> name;
  std::vector<uint8_t> code;
  std::vector<std::unique_ptr<char[]>> strings;
  bool bad = false;
};

uint32_t CodeWord(const std::vector<uint8_t>& code, uint32_t at) {
  uint32_t word = 0;
  std::memcpy(&word, code.data() + at, 4);
  return word;
}

void SetCodeWord(std::vector<uint8_t>& code, uint32_t at, uint32_t word) { std::memcpy(code.data() + at, &word, 4); }

// A fix-up at offset patches the word at offset + 4: it must lie inside the code.
bool FixupFits(const std::vector<uint8_t>& code, uint32_t offset) {
  return static_cast<uint64_t>(offset) + 8 <= code.size();
}

// The scope in which the instruction at offset names its variable, which
// decides the table its name is looked up in: the globals for pushglb and
// for push and pop of the global scope, the locals for pushloc and the scopes
// of locals, else an instance's variables (self, other, a target given on the
// stack, a property).
int32_t FixupScope(const std::vector<uint8_t>& code, uint32_t offset) {
  const uint32_t word = CodeWord(code, offset);
  const uint32_t reference = CodeWord(code, offset + 4);
  switch ((word >> 24) & 0x1F) {
    case kPushLocalSlot:
      return kScopeLocal;
    case kPushGlobalSlot:
      return kScopeGlobal;
    case kPushSlot:
    case kPopSlot:
      if ((reference & kReferenceScopeInWord) && !(reference & kReferenceRelativeScope)) {
        return static_cast<int16_t>(word & 0xFFFF);
      }
      return kScopeSelf;
    default:
      return kScopeSelf;
  }
}

void ReadWatch(IBuffer* request, WatchRecord* w) {
  w->id = DebugLink_GetU32(request);
  w->name.reset(Debug_ReadString(request));
  const uint32_t sentLength = DebugLink_GetU32(request);
  const uint32_t left = static_cast<uint32_t>(DebugLink_Left(request));
  const uint32_t length = sentLength < left ? sentLength : left;
  w->code.assign(length, 0);
  if (length > 0) request->ReadBytes(w->code.data(), 1, static_cast<int32_t>(length));
  if (length < sentLength) w->bad = true;

  // A watch shares the locals of the code that the game is held in.
  const char* codeName = VM_CurrentContext ? VM_CodeName(VM_CurrentContext) : nullptr;
  const int32_t variableFixups = DebugViewsBoundedCount(request, DebugLink_GetU32(request), 8);
  for (int32_t i = 0; i < variableFixups; ++i) {
    std::unique_ptr<char[]> name(Debug_ReadString(request));
    const int32_t offsets = DebugViewsBoundedCount(request, DebugLink_GetU32(request), 4);
    for (int32_t k = 0; k < offsets; ++k) {
      const uint32_t offset = DebugLink_GetU32(request);
      if (!FixupFits(w->code, offset)) {
        w->bad = true;
        continue;
      }
      const int32_t id = CodeVariable_GetIdOfScope(name.get(), FixupScope(w->code, offset), codeName);
      const uint32_t word = CodeWord(w->code, offset + 4);
      SetCodeWord(w->code, offset + 4, (word & 0xF0000000u) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu));
    }
  }
  const int32_t functionFixups = DebugViewsBoundedCount(request, DebugLink_GetU32(request), 8);
  for (int32_t i = 0; i < functionFixups; ++i) {
    std::unique_ptr<char[]> name(Debug_ReadString(request));
    int id = -1;
    Function_Find(name.get(), &id);
    const int32_t offsets = DebugViewsBoundedCount(request, DebugLink_GetU32(request), 4);
    for (int32_t k = 0; k < offsets; ++k) {
      const uint32_t offset = DebugLink_GetU32(request);
      if (!FixupFits(w->code, offset)) {
        w->bad = true;
        continue;
      }
      SetCodeWord(w->code, offset + 4, static_cast<uint32_t>(id));
    }
  }
  const int32_t strings = DebugViewsBoundedCount(request, DebugLink_GetU32(request), 4);
  for (int32_t i = 0; i < strings; ++i) w->strings.emplace_back(Debug_ReadString(request));
  const int32_t stringFixups = DebugViewsBoundedCount(request, DebugLink_GetU32(request), 4);
  for (int32_t i = 0; i < stringFixups; ++i) {
    const uint32_t offset = DebugLink_GetU32(request);
    if (offset < 4 || static_cast<uint64_t>(offset) + 4 > w->code.size() ||
        CodeWord(w->code, offset) >= w->strings.size()) {
      w->bad = true;
      continue;
    }
    SetCodeWord(w->code, offset - 4, kDebugStringPush);
  }
}

// The built-ins a watch may call besides the machine's pure computations:
// readers of values, data structures, buffers and instances. A watch comes
// from whoever reaches the link's port, so nothing that acts outside the
// value it returns (files, programs, the network, the game's own scripts,
// the random generator, any change to the game) is on it.
//
// Kept as characters, not pointers: a table of pointers is relocated at start.
constexpr char kWatchReaders[][28] = {
    "ansi_char", "array_get", "array_height_2d", "array_length_1d", "array_length_2d",
    "buffer_get_size", "buffer_peek", "buffer_sizeof", "buffer_tell",
    "dot_product", "dot_product_3d", "ds_exists",
    "ds_grid_get", "ds_grid_get_disk_max", "ds_grid_get_disk_mean", "ds_grid_get_disk_min", "ds_grid_get_disk_sum",
    "ds_grid_get_max", "ds_grid_get_mean", "ds_grid_get_min", "ds_grid_get_sum", "ds_grid_height",
    "ds_grid_value_disk_exists", "ds_grid_value_disk_x", "ds_grid_value_disk_y", "ds_grid_value_exists",
    "ds_grid_value_x", "ds_grid_value_y", "ds_grid_width",
    "ds_list_empty", "ds_list_find_index", "ds_list_find_value", "ds_list_size",
    "ds_map_empty", "ds_map_exists", "ds_map_find_first", "ds_map_find_last", "ds_map_find_next",
    "ds_map_find_previous", "ds_map_find_value", "ds_map_size",
    "ds_priority_empty", "ds_priority_find_max", "ds_priority_find_min", "ds_priority_find_priority",
    "ds_priority_size", "ds_queue_empty", "ds_queue_head", "ds_queue_size", "ds_queue_tail",
    "ds_stack_empty", "ds_stack_size", "ds_stack_top",
    "instance_exists", "instance_find", "instance_number", "int64",
    "is_array", "is_bool", "is_int32", "is_int64", "is_matrix", "is_ptr", "is_real", "is_string", "is_undefined",
    "is_vec3", "is_vec4", "mean", "median", "point_distance_3d", "ptr", "real", "script_exists", "script_get_name",
    "string_format", "variable_global_array2_get", "variable_global_array_get", "variable_global_exists",
    "variable_global_get", "variable_local_array2_get", "variable_local_array_get", "variable_local_exists",
    "variable_local_get",
};

bool WatchMayCall(int32_t id, int argc) {
  if (id < 0 || id >= kScriptFunctionIdBase || id >= Function_Count()) return false;
  const FunctionEntry& entry = *Function_Entry(id);
  if (VM_PureBuiltinOf(entry.handler, argc) != kPureNone) return true;
  for (const char* name : kWatchReaders) {
    if (std::strcmp(entry.name, name) == 0) return true;
  }
  return false;
}

// Every call of a watch names a built-in it may call. The instructions lie end
// to end (the check of the code holds every branch to them), so one walk sees
// every call the watch can make. A refused function is logged the first time
// only: a debugger sends its watches again at every stop.
bool WatchCallsOnlyReaders(const std::vector<uint8_t>& code) {
  static std::vector<int32_t> reported;
  for (size_t pc = 0; pc + 4 <= code.size();) {
    const uint32_t word = CodeWord(code, static_cast<uint32_t>(pc));
    const size_t size = 4 + static_cast<size_t>(Bytecode_InstructionOperandSize(word));
    if (((word >> 24) & 0x1F) == kCallSlot) {
      const bool byId = ((word >> 16) & 0xF) == kCallById && (word & 0x40000000u) && pc + 8 <= code.size();
      const int32_t id = byId ? static_cast<int32_t>(CodeWord(code, static_cast<uint32_t>(pc + 4))) : -1;
      if (!WatchMayCall(id, static_cast<int>(word & 0xFFFF))) {
        // Every id that names no built-in shares one report, so the list
        // stays within the table's size whatever a debugger sends.
        const bool named = id >= 0 && id < kScriptFunctionIdBase && id < Function_Count();
        const int32_t key = named ? id : -1;
        if (std::find(reported.begin(), reported.end(), key) == reported.end()) {
          reported.push_back(key);
          if (named) {
            DebugConsole->Output("Debugger: a watch may not call %s; the watch is not run\n", Function_Entry(id)->name);
          } else {
            DebugConsole->Output("Debugger: a watch may call only built-in readers; the watch is not run\n");
          }
        }
        return false;
      }
    }
    pc += size;
  }
  return true;
}

}  // namespace

void Debug_SendGameStructure(qzSocket* connection, IBuffer* reply) {
  reply->Seek(0, 0);
  DebugLink_PutU32(reply, 0xBE11C0DEu);
  DebugLink_PutU32(reply, 0);
  DebugLink_PutU32(reply, 2);
  DebugLink_PutU32(reply, kTagVersion);
  DebugLink_PutU32(reply, 4);
  DebugLink_PutU32(reply, 0);  // the platform code of this system
  Debug_WriteCodeRecords(reply);
  Debug_WriteObjectTypes(reply);
  Debug_WriteScripts(reply);
  Debug_WriteFunctionNames(reply);
  Debug_WriteCreationCode(reply);
  Debug_WriteTimeLines(reply);
  const int32_t length = reply->position;
  reply->Seek(0, 4);
  DebugLink_PutU32(reply, static_cast<uint32_t>(length));
  reply->Seek(0, length);
  DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", length);
  DebugSocket_Send(connection, reply->data, length);
}

// The stack a watch may use, in bytes.
constexpr int32_t kWatchStackBytes = 16384;
// The budget of a watch (core/watch_guard.h): the bytes it may make, and the
// steps that one request's watches may take together, one after another (a
// request may hold many watches). The answers' texts of one request are
// bounded too: past that a watch answers that it could not be evaluated.
constexpr uint64_t kWatchBytes = uint64_t{64} << 20;
constexpr uint64_t kWatchRequestSteps = uint64_t{1} << 24;
constexpr uint64_t kWatchReplyBytes = uint64_t{64} << 20;
// The answer of a watch that was not run, failed or ran past its budget.
constexpr char kWatchFailed[] = "Unable to evaluate";

void Debug_EvaluateWatch(const char* name, VMBuffer* code, RValue* result, uint64_t* stepsLeft) {
  (void)name;
  RValue_Free(result);
  RValue_SetReal(result, 0.0);
  if (!g_watchInstance) g_watchInstance = new CInstance(0.0f, 0.0f, 0, 0, false);

  const bool savedShowErrors = g_gameOptions.showErrors;
  const bool savedCollecting = g_vmCollectingErrors;
  const DebugStepRequestState savedStep = DebugStepRequest;
  const uint8_t savedPause = DebugPauseRequest.exchange(0);
  // The game may be held inside a handler of its exception: whatever the
  // watch throws goes, and the game's comes back.
  const JSThrowState savedThrow = g_jsThrow;
  g_jsThrow = JSThrowState{};
  RValue_MarkEmpty(&g_jsThrow.value);
  g_gameOptions.showErrors = false;
  g_vmCollectingErrors = true;
  g_vmErrorCollected = false;
  // A watch never stops for a step or a pause of the game.
  DebugStepRequest.kind = -1;

  VMExec* running = VM_CurrentContext;
  CInstance* self = running ? running->self : g_watchInstance;
  CInstance* other = running ? running->other : g_watchInstance;
  QZObjectBase* locals = running ? running->locals : nullptr;
  CCode watch(-1, 0);
  watch.name = "watch";
  watch.source = nullptr;
  watch.code = code;
  bool refused = false;
  if (code && code->words && code->length > 0) {
    WatchGuardScope guard(&watch, kWatchBytes, stepsLeft ? *stepsLeft : kWatchRequestSteps);
    VM_Execute(&watch, self, other, result, locals, 0, nullptr, 0, nullptr);
    refused = WatchGuard_Failed();
    if (stepsLeft) *stepsLeft -= guard.StepsUsed();
  }
  watch.code = nullptr;
  VM_CurrentContext = running;
  const bool failed = g_vmErrorCollected || refused;

  g_vmErrorCollected = false;
  g_vmCollectingErrors = savedCollecting;
  g_gameOptions.showErrors = savedShowErrors;
  DebugStepRequest = savedStep;
  DebugPauseRequest = savedPause;
  RValue_Clear(&g_jsThrow.value);
  g_jsThrow = savedThrow;
  if (failed) RValue_SetString(result, kWatchFailed);
}

void Debug_EvaluateWatches(IBuffer* request, IBuffer* reply) {
  // A record needs at least its id, two lengths and four counts.
  const int32_t count = DebugViewsBoundedCount(request, DebugLink_GetU32(request), 28);
  DebugLink_PutU32(reply, static_cast<uint32_t>(count));
  uint64_t stepsLeft = kWatchRequestSteps;
  uint64_t replyLeft = kWatchReplyBytes;
  for (int32_t i = 0; i < count; ++i) {
    WatchRecord w;
    ReadWatch(request, &w);
    RValue result{};
    // The machine runs whole words: the code is padded to a word boundary.
    w.code.resize((w.code.size() + 3) & ~static_cast<size_t>(3), 0);
    const auto length = static_cast<int32_t>(w.code.size());
    // The code comes from outside: it runs only if every instruction finds
    // the items its type codes name, within the watch's stack.
    if (w.bad || !VM_VerifyUntrustedCode(w.code.data(), length, kWatchStackBytes) ||
        !WatchCallsOnlyReaders(w.code)) {
      RValue_SetString(&result, kWatchFailed);
    } else {
      std::vector<const char*> table;
      for (const auto& s : w.strings) table.push_back(s.get());
      VMBuffer holder;
      holder.length = length;
      // The last instruction's operand may be cut off by the packet: it reads
      // zeros, never past the block (the machine stops at the length).
      w.code.resize(w.code.size() + 16, 0);
      holder.words = w.code.data();
      holder.ownsWords = false;
      DebugStringTable = table.data();
      DebugStringCount = static_cast<uint32_t>(table.size());
      g_vmUntrustedWords = holder.words;
      Debug_EvaluateWatch(w.name.get(), &holder, &result, &stepsLeft);
      g_vmUntrustedWords = nullptr;
      DebugStringTable = nullptr;
      DebugStringCount = 0;
      holder.words = nullptr;
    }
    // A long text of the game's own, answered by many watches, would fill the
    // reply past any bound.
    if (result.Kind() == VALUE_STRING && result.str) {
      const uint64_t bytes = result.str->size;
      if (bytes > replyLeft) {
        RValue_SetString(&result, kWatchFailed);
      } else {
        replyLeft -= bytes;
      }
    }
    DebugLink_PutU32(reply, w.id);
    Debug_WriteValue(reply, &result);
    RValue_Free(&result);
  }
}

void Debug_SendArrays(IBuffer* request, IBuffer* reply) {
  const int32_t count = DebugViewsBoundedCount(request, DebugLink_GetU32(request), 12);
  DebugLink_PutU32(reply, static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint64_t reference = DebugLink_GetU64(request);
    const int32_t start = static_cast<int32_t>(DebugLink_GetU32(request));
    DebugLink_PutU64(reply, reference);
    const RefArray* array = DebugHandle_Array(reference);
    const int32_t rows = array && array->rows && array->rowCount > 0 ? array->rowCount : 0;
    int32_t first = 0;
    int32_t sent = 0;
    if (start < 0) {
      sent = rows <= kArrayRowsSent ? rows : 0;
    } else {
      first = start;
      sent = start >= rows ? 0 : (rows - start < kArrayRowsSent ? rows - start : kArrayRowsSent);
    }
    DebugLink_PutU32(reply, static_cast<uint32_t>(rows));
    DebugLink_PutU32(reply, static_cast<uint32_t>(first));
    DebugLink_PutU32(reply, static_cast<uint32_t>(sent));
    for (int32_t r = first; r < first + sent; ++r) {
      const RefArrayRow& row = array->rows[r];
      const int32_t length = row.block && row.length > 0 ? row.length : 0;
      DebugLink_PutU32(reply, static_cast<uint32_t>(length));
      RValue scratch;
      for (int32_t k = 0; k < length; ++k) Debug_WriteValue(reply, RefArrayRow_At(row, k, &scratch));
    }
  }
}

void Debug_SendBuffers(IBuffer* request, IBuffer* reply) {
  const int32_t count = DebugViewsBoundedCount(request, DebugLink_GetU32(request), 8);
  DebugLink_PutU32(reply, static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = static_cast<int32_t>(DebugLink_GetU32(request));
    const uint32_t page = DebugLink_GetU32(request);
    DebugLink_PutU32(reply, static_cast<uint32_t>(id));
    IBuffer* buffer = Buffer_Get(id);
    if (!buffer || buffer == request || buffer == reply) {
      DebugLink_PutU32(reply, 0xFFFFFFFFu);
      continue;
    }
    const int32_t size = buffer->size > 0 ? buffer->size : 0;
    int64_t pageStart = static_cast<int64_t>(page) * kBufferPage;
    if (pageStart >= size) pageStart = size > 0 ? ((size - 1) / kBufferPage) * kBufferPage : 0;
    int64_t bytes = size - pageStart;
    if (bytes > kBufferPage) bytes = kBufferPage;
    if (bytes < 0 || !buffer->data) bytes = 0;
    DebugLink_PutU32(reply, static_cast<uint32_t>(size));
    DebugLink_PutU32(reply, static_cast<uint32_t>(buffer->type));
    DebugLink_PutU32(reply, static_cast<uint32_t>(buffer->alignment));
    DebugLink_PutU32(reply, static_cast<uint32_t>(buffer->position));
    DebugLink_PutU32(reply, static_cast<uint32_t>(pageStart));
    DebugLink_PutU32(reply, static_cast<uint32_t>(bytes));
    if (bytes > 0) DebugLink_PutBytes(reply, buffer->data + pageStart, static_cast<int32_t>(bytes));
  }
}

void Debug_SendImages(IBuffer* request, IBuffer* reply) {
  const int32_t count = DebugViewsBoundedCount(request, DebugLink_GetU32(request), 8);
  DebugLink_PutU32(reply, static_cast<uint32_t>(count));
  // The device answers only the main thread. While a modal dialog holds it,
  // the poll thread answers that no image is there; the debugger asks again
  // once the dialog is gone.
  const bool onDeviceThread = Debug_OnMainThread();
  static bool reportedOffThread = false;
  if (!onDeviceThread && count > 0 && !reportedOffThread) {
    reportedOffThread = true;
    DebugConsole->Output("Debugger: no images are read while a dialog holds the game\n");
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = static_cast<int32_t>(DebugLink_GetU32(request));
    const uint32_t kind = DebugLink_GetU32(request);
    int32_t textureId = -1;
    int32_t surfaceId = -1;
    if (kind == 0) {
      // The application surface shown from the debugger holds the room even
      // when the frame drew it into the window.
      const ApplicationSurfaceState& app = g_runState.applicationSurface;
      if (app.id != kApplicationSurfaceId && static_cast<int32_t>(app.id) == id && app.drawnInWindow &&
          ApplicationSurface_Named) {
        ApplicationSurface_Named();
      }
      if (const Surface* surface = Surface_Find(id)) {
        textureId = surface->texture;
        surfaceId = id;
      }
    } else {
      textureId = id;
    }
    void* pixels = nullptr;
    int width = 0;
    int height = 0;
    const bool surfaceFound = kind != 0 || surfaceId >= 0;
    if (surfaceFound && onDeviceThread && Window_Exists() && textureId >= 0) {
      GraphicsFlush();
      TextureM* texture = Texture_GetTexture(textureId);
      const TextureSlot* slot = Texture_GetSlot(textureId);
      if (texture && slot) {
        width = slot->width;
        height = slot->height;
        if (width > 0 && height > 0) {
          pixels = kind == 0 ? Graphics_ReadTexturePixels(texture, 0, 0, width, height)
                             : Texture_ReadPixels(texture, 0, 0, width, height);
        }
      }
    }
    if (!pixels) {
      DebugLink_PutU32(reply, 0xFFFFFFFFu);
      continue;
    }
    const int64_t byteCount = static_cast<int64_t>(width) * height * 4;
    DebugLink_PutU32(reply, static_cast<uint32_t>(textureId));
    DebugLink_PutU32(reply, static_cast<uint32_t>(surfaceId));
    DebugLink_PutU32(reply, static_cast<uint32_t>(width));
    DebugLink_PutU32(reply, static_cast<uint32_t>(height));
    DebugLink_PutU32(reply, static_cast<uint32_t>(byteCount));
    DebugLink_PutBytes(reply, pixels, static_cast<int32_t>(byteCount));
    MemoryManager_Free(pixels);
  }
}

void Debug_WriteTextureList(IBuffer* buffer, bool wanted) {
  if (!wanted) {
    DebugLink_PutU32(buffer, 0);
    return;
  }
  const int32_t slots = Texture_Count();
  DebugLink_PutU32(buffer, static_cast<uint32_t>(slots));
  if (slots <= 0) return;
  DebugLink_PutU32(buffer, g_runState.applicationSurface.id);
  PatchedCount count(buffer);
  const int last = Surface_NextId();
  for (int id = 0; id < last; ++id) {
    if (!Surface_Exists(id)) continue;
    DebugLink_PutU32(buffer, static_cast<uint32_t>(id));
    count.Add();
  }
  count.Finish();
}
