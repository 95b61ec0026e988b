// Code records made from arbitrary bytes, checked as the loader checks a
// game's code, and run whenever the check takes them: on the reference loop,
// on the plain loop, and on the plain loop with every loop made native code
// at once. The input is up to four records (the first runs as a room's
// creation code, the others are scripts 0 to 2 that it and they may call);
// a mutator that knows the instruction format inserts, drops and rewrites
// whole instructions besides the byte-level changes, so that most of what it
// makes is code the check takes. The world is small and the same for every
// input: two objects, three instances, a few strings, and built-in functions
// and variables that compute and store but reach nothing outside the
// process. A run ends after 4 pumps of the window messages (a loop that
// never ends is no finding), or on the first error, which the machine
// collects; whatever a run leaves must be released (the sanitizers' leak
// check), and nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "core/memory_manager.h"
#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "vm/script.h"
#include "vm/variables.h"
#include "vm/vm.h"
#include "vm/vm_errors.h"
#include "vm/vm_exceptions.h"
#include "vm/vm_exec.h"
#include "vm/vm_jit.h"
#include "vm/vm_internal.h"
#include "core/startup_settings.h"
#include "world/error_report.h"
#include "app/game_loading.h"
#include "world/global_tables.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/object_base.h"
#include "world/room.h"
#include "world/run_state.h"
#include "app/runner.h"
#include "world/world_startup.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr int kMostRecords = 4;
constexpr size_t kMostRecordBytes = 4096;
constexpr int kPumpsPerRun = 4;  // about 16,000 branches
constexpr int kLocals = 4;
constexpr int kSlots = 8;  // of the global object and of each instance

const char* const kStrings[] = {"", "a", "bc", "12", "3.5", "true", "x y", "\xc3\xa9t\xc3\xa9"};

// Built-in functions that compute on what they are given and touch nothing
// outside the process.
const char* const kFunctions[] = {
    "sqrt",          "abs",         "sign",           "floor",         "ceil",         "round",
    "frac",          "sin",         "power",          "min",           "max",          "clamp",
    "lerp",          "point_distance", "point_direction", "lengthdir_x", "string_length", "string_copy",
    "string_char_at", "string_pos", "chr",            "ord",           "string",       "real",
    "string_upper",  "string_repeat", "is_string",    "is_real",       "is_array",     "array_create",
    "array_length_1d", "string_format", "choose",     "ds_exists",
};

// Built-in variables of an instance and of the game that store a number.
const char* const kVariables[] = {
    "x",           "y",           "xprevious",    "yprevious",   "xstart",      "ystart",   "hspeed",
    "vspeed",      "speed",       "direction",    "gravity",     "friction",    "image_index", "image_speed",
    "image_xscale", "image_yscale", "image_angle", "image_alpha", "depth",       "visible",  "solid",
    "alarm",       "id",          "object_index", "argument",    "argument0",   "argument1", "argument_count",
    "score",       "lives",       "health",
};

struct Record {
  std::vector<uint8_t> words;
};

// --- the input's records ---

std::vector<Record> Parse(const uint8_t* data, size_t size) {
  std::vector<Record> records;
  if (size == 0) return records;
  const int count = 1 + (data[0] & 3);
  size_t at = 1;
  for (int i = 0; i < count && at + 2 <= size; ++i) {
    size_t length = data[at] | static_cast<size_t>(data[at + 1]) << 8;
    at += 2;
    if (length > size - at) length = size - at;
    if (length > kMostRecordBytes) length = kMostRecordBytes;
    Record r;
    r.words.assign(data + at, data + at + length);
    r.words.resize(r.words.size() & ~static_cast<size_t>(3));
    records.push_back(std::move(r));
    at += length;
  }
  return records;
}

size_t Serialize(const std::vector<Record>& records, uint8_t* out, size_t maxSize) {
  std::vector<uint8_t> bytes;
  bytes.push_back(static_cast<uint8_t>(records.empty() ? 0 : records.size() - 1));
  for (const Record& r : records) {
    bytes.push_back(static_cast<uint8_t>(r.words.size()));
    bytes.push_back(static_cast<uint8_t>(r.words.size() >> 8));
    bytes.insert(bytes.end(), r.words.begin(), r.words.end());
  }
  if (bytes.size() > maxSize) return 0;
  std::memcpy(out, bytes.data(), bytes.size());
  return bytes.size();
}

// --- the container ---

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Append32(std::vector<uint8_t>& b, uint32_t v) {
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, v);
}

// A game of the version 15 layout without a header: its strings, the records
// as code entries (record i named "r<i>"), records 1 to 3 as scripts 0 to 2.
std::vector<uint8_t> Container(const std::vector<Record>& records) {
  std::vector<uint8_t> b = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
  auto chunk = [&](const char* tag) {
    b.insert(b.end(), tag, tag + 4);
    Append32(b, 0);
    return b.size();
  };
  auto close = [&](size_t body) { Put32(b, body - 4, static_cast<uint32_t>(b.size() - body)); };

  // The texts: u32 byte count, the bytes, a zero; names of the records first.
  std::vector<std::string> texts(std::begin(kStrings), std::end(kStrings));
  for (size_t i = 0; i < records.size(); ++i) texts.push_back("r" + std::to_string(i));
  size_t body = chunk("STRG");
  Append32(b, static_cast<uint32_t>(texts.size()));
  const size_t table = b.size();
  b.resize(b.size() + 4 * texts.size());
  std::vector<uint32_t> textAt;
  for (size_t i = 0; i < texts.size(); ++i) {
    Put32(b, table + 4 * i, static_cast<uint32_t>(b.size()));
    Append32(b, static_cast<uint32_t>(texts[i].size()));
    textAt.push_back(static_cast<uint32_t>(b.size()));
    b.insert(b.end(), texts[i].begin(), texts[i].end());
    b.push_back(0);
    while (b.size() % 4) b.push_back(0);
  }
  close(body);

  body = chunk("CODE");
  Append32(b, static_cast<uint32_t>(records.size()));
  const size_t entries = b.size();
  b.resize(b.size() + 4 * records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    Put32(b, entries + 4 * i, static_cast<uint32_t>(b.size()));
    const size_t entry = b.size();
    Append32(b, textAt[std::size(kStrings) + i]);
    Append32(b, static_cast<uint32_t>(records[i].words.size()));
    Append32(b, kLocals | 1u << 16);          // locals, arguments
    Append32(b, 8);                           // the words follow the entry
    Append32(b, 0);                           // start
    (void)entry;
    b.insert(b.end(), records[i].words.begin(), records[i].words.end());
  }
  close(body);

  body = chunk("SCPT");
  const size_t scripts = records.size() > 1 ? records.size() - 1 : 0;
  Append32(b, static_cast<uint32_t>(scripts));
  const size_t scriptTable = b.size();
  b.resize(b.size() + 4 * scripts);
  for (size_t i = 0; i < scripts; ++i) {
    Put32(b, scriptTable + 4 * i, static_cast<uint32_t>(b.size()));
    Append32(b, textAt[std::size(kStrings) + i + 1]);
    Append32(b, static_cast<uint32_t>(i + 1));
  }
  close(body);
  Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
  return b;
}

// --- the world ---

CRoom* g_room = nullptr;
int g_pumps = 0;

void EndRunawayRuns(VMExec* ctx) {
  if (++g_pumps > kPumpsPerRun) VM_EndRun(ctx);
}

// Only the functions above, at indexes 0 to n - 1.
void KeepSafeFunctions() {
  std::vector<FunctionEntry> kept;
  for (const char* name : kFunctions) {
    int index = -1;
    if (Function_FindBuiltin(name, &index)) kept.push_back(Function_Table()[index]);
  }
  Function_FreeTable();
  for (const FunctionEntry& f : kept) Function_Add(f.name, f.handler, f.argumentCount);
}

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  StartupSettings& s = g_startupSettings;
  s.headless = true;
  s.headlessNoDialogs = true;
  s.returnToLauncher = true;
  GlobalTables_Startup();
  BuiltinVariable_Init();
  // Only the built-in variables above can be read or stored.
  for (int i = 0; i < g_builtinVariableCount; ++i) {
    BuiltinVariableEntry& v = g_builtinVariables[i];
    bool kept = false;
    for (const char* name : kVariables) kept = kept || (v.name && std::strcmp(v.name, name) == 0);
    if (!kept) {
      v.getter = nullptr;
      v.setter = nullptr;
      v.writable = 0;
    }
  }
  InitTWLFunctions();
  KeepSafeFunctions();
  g_room = new CRoom();
  g_vmPumpHook = EndRunawayRuns;
  // A runaway recursion ends at 256 KiB of stack, not at the game's 64 MiB:
  // the locals of that many frames would pass the fuzzer's memory limit, and
  // growing the stack to it would take most of the fuzzer's time.
  g_vmMostStackBytes = 256 << 10;
  g_vmCollectingErrors = true;
  g_vmJitThreshold = 2;
}

void AddWorld() {
  Object_Init();
  for (int32_t index = 0; index < 2; ++index) {
    auto* object = new CObject(index);
    object->SetName(index == 0 ? "obj_a" : "obj_b");
    ObjectHash_Insert(object);
  }
  g_runState.currentRoom = g_room;
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t id = kInstanceIdBase + 1 + i;
    auto* inst = new CInstance(static_cast<float>(i), 0.0f, id, i == 1 ? 1 : 0, true);
    g_instanceIdHash.Insert(id, inst);
    InstanceList_InsertByDepth(&g_room->activeList, inst);
  }
}

void Run(CCode* code) {
  CInstance* self = Instance_FindById(kInstanceIdBase + 1);
  CInstance* other = Instance_FindById(kInstanceIdBase + 2);
  RValue result;
  RValue_MarkEmpty(&result);
  g_pumps = 0;
  VM_Execute(code, self, other, &result, nullptr, 0, nullptr, 0, nullptr);
  RValue_Free(&result);
  g_vmErrorCollected = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMostRecords * (kMostRecordBytes + 2) + 1) return 0;
  SetUpOnce();
  const std::vector<Record> records = Parse(data, size);
  if (records.empty()) return 0;
  const std::vector<uint8_t> bytes = Container(records);

  GameDataState& g = g_gameData;
  g.bytes = static_cast<uint8_t*>(QZ_ALLOC(bytes.size()));
  std::memcpy(g.bytes, bytes.data(), bytes.size());
  g.size = static_cast<uint32_t>(bytes.size());
  VM_Init();
  if (GameData_ReadHeader(g.bytes, g.size)) {
    g.bytecodeVersion = 15;
    Script_Init();
    GameData_WalkChunks(
        g.bytes, g.size,
        [](void*, uint32_t tag, uint8_t* chunk, uint32_t length) {
          if (tag == ChunkTag("SCPT")) Script_Load(chunk, length, g_gameData.bytes);
        },
        nullptr);
    g_vmMostLocals = kLocals;
    Variable_SetSlotCounts(kSlots, kSlots);
    Variable_InitFlags();
    std::string why;
    // The check decides: only code it takes runs.
    if (CODE_Verify(&why) && Script_Prepare()) {
      AddWorld();
      std::vector<CCode*> codes;
      for (size_t i = 0; i < records.size(); ++i) codes.push_back(new CCode(static_cast<int>(i), 0));
      for (int loop = 0; loop < 3; ++loop) {
        g_vmReferenceLoop = loop == 0;
        g_vmJit = loop == 2;
        for (CCode* code : codes) Run(code);
      }
      for (CCode* code : codes) Code_Delete(code);
      Instance_DeleteAll();
      Object_FreeAll();
      g_runState.currentRoom = nullptr;
    }
  }
  g_vmReferenceLoop = false;
  g_vmJit = true;
  Script_FreeAll();
  Variable_FreeGlobalObject();
  Variable_FreeFlags();
  VM_Shutdown();
  QZObjectBase::DrainPool();
  ObjectBaseTable_Free();
  CodeVariable_Shutdown();
  GameData_Free();
  g_gameHeader = GameHeader{};
  Error_ClearAbort();
  Error_SetOccurred(false);
  Error_SetLast(nullptr);
  g_vmErrorCollected = false;
  g_runState.pendingRoomCode = kRoomCodeNone;
  return 0;
}

// --- the mutator ---

namespace {

class Rng {
 public:
  explicit Rng(unsigned seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }

 private:
  uint32_t state_;
};

// The instruction starts of a record.
std::vector<uint32_t> Starts(const std::vector<uint8_t>& w) {
  std::vector<uint32_t> starts;
  for (uint32_t pc = 0; pc + 4 <= w.size();) {
    starts.push_back(pc);
    uint32_t word;
    std::memcpy(&word, w.data() + pc, 4);
    pc += 4 + (VM_HasOperand(word) ? kVMOperandSize[VM_Type1(word)] : 0);
  }
  return starts;
}

// One instruction of some shape compiled code has, its operands small and
// its branch aimed at an instruction start near by.
std::vector<uint8_t> Instruction(Rng& rng, int32_t branch) {
  static const uint8_t kTypes[] = {kTypeReal, kTypeInt32, kTypeInt64, kTypeBool, kTypeVariable, kTypeString};
  const uint32_t t1 = kTypes[rng.Below(6)], t2 = kTypes[rng.Below(6)];
  static const int16_t kScopes[] = {-1, -2, -3, -5, -6, -7, 0, 1};
  const uint32_t scope = static_cast<uint16_t>(kScopes[rng.Below(8)]);
  uint32_t word = 0;
  std::vector<uint32_t> operand;
  const uint32_t branchBits = static_cast<uint32_t>(branch / 4) & 0x7FFFFFu;
  switch (rng.Below(18)) {
    case 0: {  // push of a constant
      word = 0xC0000000u | t1 << 16;
      if (t1 == kTypeVariable) {
        word = (word & 0xFFFF0000u) | scope;
        operand = {static_cast<uint32_t>(kVariableIdBase + rng.Below(kSlots)) | 0xA0000000u};
      } else if (t1 == kTypeReal || t1 == kTypeInt64) {
        operand = {rng.Below(5), t1 == kTypeReal ? 0x40000000u * rng.Below(2) : 0u};
      } else {
        operand = {rng.Below(t1 == kTypeString ? std::size(kStrings) : 5)};
      }
      break;
    }
    case 1:  // push.i.e
      word = 0x840F0000u | static_cast<uint16_t>(static_cast<int16_t>(rng.Below(7)) - 3);
      break;
    case 2:  // a variable, maybe an element, maybe its scope on the stack
      word = 0xC0050000u | scope;
      operand = {static_cast<uint32_t>(kVariableIdBase + rng.Below(kSlots)) |
                 (rng.Below(3) ? 0x80000000u : 0u) | (rng.Below(4) ? 0x20000000u : 0u)};
      break;
    case 3:  // push.l, push.g, push.b
      word = (0xC1000000u + (rng.Below(3) << 24)) | 0x00050000u;
      operand = {static_cast<uint32_t>(rng.Below(2) ? kVariableIdBase + rng.Below(kSlots) : rng.Below(30))};
      break;
    case 4:  // a store
      word = 0x45000000u | (rng.Below(4) ? kTypeVariable : kTypeInt32) << 16 | t2 << 20 | scope;
      operand = {static_cast<uint32_t>(kVariableIdBase + rng.Below(kSlots)) |
                 (rng.Below(3) ? 0x80000000u : 0u) | (rng.Below(4) ? 0x20000000u : 0u)};
      break;
    case 5:  // an operator
      word = static_cast<uint32_t>(0x08 + rng.Below(9)) << 24 | t1 << 16 | t2 << 20;
      break;
    case 6:
      word = static_cast<uint32_t>(0x11 + rng.Below(4)) << 24 | t1 << 16 | t2 << 20;
      break;
    case 7:  // a conversion, a comparison
      word = (rng.Below(2) ? 0x07000000u : 0x15000000u | (1 + rng.Below(6)) << 8) | t1 << 16 | t2 << 20;
      break;
    case 8:  // dup, popz
      word = rng.Below(2) ? (0x86000000u | t1 << 16 | rng.Below(2)) : (0x9E000000u | t1 << 16);
      break;
    case 9:  // branches
    case 10:
      word = static_cast<uint32_t>(0xB6 + rng.Below(3)) << 24 | branchBits;
      break;
    case 11: {  // a call: a function, a script or script_execute
      const uint32_t kind = rng.Below(3);
      word = 0xD9020000u | rng.Below(4);
      operand = {kind == 0 ? rng.Below(std::size(kFunctions))
                           : kind == 1 ? kScriptFunctionIdBase + rng.Below(3) : kScriptExecuteFunctionId};
      break;
    }
    case 12:  // with-blocks
      word = (rng.Below(2) ? 0xBA000000u : 0xBB000000u | (rng.Below(4) ? 0u : 0x00F00000u)) | branchBits;
      break;
    case 13:  // return and exit
      word = rng.Below(2) ? (0x9C000000u | (rng.Below(2) ? kTypeVariable : t1) << 16) : 0x9D000000u;
      break;
    case 14:  // the array-index check
      word = 0xFF0FFFFFu;
      break;
    case 15:  // swap and rotate
      word = rng.Below(2) ? (0x86050000u | (1 + rng.Below(2)) << 8 | 1 << 4 | rng.Below(2))
                          : (0x455F0000u | (rng.Below(2) ? 4u : 8u));
      break;
    default: {  // a value of a constant, the way compiled code makes one
      std::vector<uint8_t> out(12);
      const uint32_t push = 0xC0020000u, value = rng.Below(7) - 3, conv = 0x07520000u;
      std::memcpy(out.data(), &push, 4);
      std::memcpy(out.data() + 4, &value, 4);
      std::memcpy(out.data() + 8, &conv, 4);
      return out;
    }
  }
  std::vector<uint8_t> out(4 + 4 * operand.size());
  std::memcpy(out.data(), &word, 4);
  if (!operand.empty()) std::memcpy(out.data() + 4, operand.data(), 4 * operand.size());
  // A word whose operand bit and type disagree is cut to what it says.
  out.resize(4 + (VM_HasOperand(word) ? kVMOperandSize[VM_Type1(word)] : 0), 0);
  return out;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  Rng rng(seed);
  if (rng.Below(4) == 0) return LLVMFuzzerMutate(data, size, maxSize);
  std::vector<Record> records = Parse(data, size);
  if (records.empty() || rng.Below(16) == 0) {
    if (static_cast<int>(records.size()) < kMostRecords) records.push_back(Record{});
  }
  Record& r = records[rng.Below(static_cast<uint32_t>(records.size()))];
  const std::vector<uint32_t> starts = Starts(r.words);
  const uint32_t at = starts.empty() ? 0 : starts[rng.Below(static_cast<uint32_t>(starts.size()))];
  const uint32_t to = starts.empty() ? 0 : starts[rng.Below(static_cast<uint32_t>(starts.size()))];
  const int32_t branch = static_cast<int32_t>(to) - static_cast<int32_t>(at);
  switch (rng.Below(3)) {
    case 0: {  // insert
      const std::vector<uint8_t> ins = Instruction(rng, branch);
      if (r.words.size() + ins.size() <= kMostRecordBytes) r.words.insert(r.words.begin() + at, ins.begin(), ins.end());
      break;
    }
    case 1: {  // drop
      if (starts.empty()) break;
      uint32_t word;
      std::memcpy(&word, r.words.data() + at, 4);
      const size_t n = 4 + (VM_HasOperand(word) ? kVMOperandSize[VM_Type1(word)] : 0);
      r.words.erase(r.words.begin() + at, r.words.begin() + at + std::min(n, r.words.size() - at));
      break;
    }
    default: {  // rewrite a field of one instruction
      if (starts.empty()) break;
      uint32_t word;
      std::memcpy(&word, r.words.data() + at, 4);
      switch (rng.Below(4)) {
        case 0: word = (word & ~0x000F0000u) | (rng.Below(16) << 16); break;
        case 1: word = (word & ~0x00F00000u) | (rng.Below(16) << 20); break;
        case 2: word = (word & ~0xFFu) | rng.Below(256); break;
        default: word = (word & ~0x7FFFFFu) | (static_cast<uint32_t>(branch / 4) & 0x7FFFFFu); break;
      }
      // The operand's size must stay what it was.
      uint32_t old;
      std::memcpy(&old, r.words.data() + at, 4);
      if ((VM_HasOperand(old) ? kVMOperandSize[VM_Type1(old)] : 0) ==
          (VM_HasOperand(word) ? kVMOperandSize[VM_Type1(word)] : 0)) {
        std::memcpy(r.words.data() + at, &word, 4);
      }
      break;
    }
  }
  const size_t n = Serialize(records, data, maxSize);
  return n ? n : size;
}
