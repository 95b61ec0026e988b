#include "support/vm_fixture.h"

#include "app/game_loading.h"
#include "core/stack_trace.h"
#include "world/object_base.h"
#include "world/world_startup.h"
#include "vm/function_lookup.h"
#include "vm/vm_internal.h"

RecordedCall g_recorded;

namespace {

void ForgetRecorded() {
  for (RValue& v : g_recorded.args) RValue_Free(&v);
  g_recorded = RecordedCall{};
}

// test_record(...): keeps copies of its arguments; returns the count.
void TestRecord(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  ++g_recorded.count;
  g_recorded.selves.push_back(self);
  for (int i = 0; i < argc; ++i) {
    RValue copy;
    RValue_Copy(&copy, &args[i]);
    g_recorded.args.push_back(copy);
  }
  result->kind = VALUE_REAL;
  result->real = argc;
}

// test_join(a, b): a new string holding both texts.
void TestJoin(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  std::string text;
  for (int i = 0; i < argc; ++i) text += RValue_GetString(&args[i]) ? RValue_GetString(&args[i]) : "";
  RValue_SetString(result, text.c_str());
}

// test_nested(code index): runs another code entry from inside a built-in.
std::vector<CCode*>* g_codes = nullptr;
void TestNested(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const int index = argc > 0 ? static_cast<int>(args[0].real) : 0;
  if (g_codes && index >= 0 && index < static_cast<int>(g_codes->size())) {
    RValue inner;
    RValue_MarkEmpty(&inner);
    Code_Execute(self, other, (*g_codes)[index], &inner, 0);
    RValue_Assign(result, &inner);
    RValue_Free(&inner);
  }
}

// test_int32(x), test_int64(x): x as an int32 or int64 value.
void TestInt32(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetInt32(result, argc > 0 ? static_cast<int32_t>(args[0].real) : 0);
}
void TestInt64(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetInt64(result, argc > 0 ? static_cast<int64_t>(args[0].real) : 0);
}

// test_destroy_all(): marks every instance of the room for destruction.
void TestDestroyAll(RValue*, CInstance*, CInstance*, int, RValue*) {
  if (!g_runState.currentRoom) return;
  for (CInstance* inst = g_runState.currentRoom->activeList.first; inst; inst = inst->next) {
    inst->markedForDestruction = 1;
  }
}

// test_swap_ids(a, b): the instances of ids a and b trade ids, in the id
// table too.
void TestSwapIds(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) return;
  const int32_t a = static_cast<int32_t>(args[0].real), b = static_cast<int32_t>(args[1].real);
  CInstance* first = g_instanceIdHash.Remove(a);
  CInstance* second = g_instanceIdHash.Remove(b);
  if (first) {
    first->id = b;
    g_instanceIdHash.Insert(b, first);
  }
  if (second) {
    second->id = a;
    g_instanceIdHash.Insert(a, second);
  }
}

// test_args(): the current argument count, as the argument variables see it.
void TestArgs(RValue* result, CInstance*, CInstance*, int, RValue*) {
  result->kind = VALUE_REAL;
  result->real = g_currentArgumentCount;
}

// test_return_pc(): where the innermost script call returns to in its
// caller's code, -1 outside every call.
void TestReturnPc(RValue* result, CInstance*, CInstance*, int, RValue*) {
  VMExec* ctx = VM_CurrentContext;
  result->kind = VALUE_REAL;
  result->real = ctx && ctx->callDepth > 0 ? VM_Frame(ctx)->returnPc : -1;
}

// test_text(): the text "ab", one value that the process keeps for good, so
// that a reference a failed run leaves on the value stack (which nothing
// releases: the stack's items carry no type) loses no memory.
void TestText(RValue* result, CInstance*, CInstance*, int, RValue*) {
  static RefString* const kept = RefString_New("ab");
  RValue_Free(result);
  kept->refCount += 1;
  result->str = kept;
  result->flags = 0;
  result->kind = VALUE_STRING;
}

void AddTestFunctions() {
  int id;
  if (Function_Find("test_record", &id)) return;
  Function_Add("test_record", TestRecord, -1);
  Function_Add("test_join", TestJoin, -1);
  Function_Add("test_nested", TestNested, 1);
  Function_Add("test_args", TestArgs, 0);
  Function_Add("test_int32", TestInt32, 1);
  Function_Add("test_int64", TestInt64, 1);
  Function_Add("test_destroy_all", TestDestroyAll, 0);
  Function_Add("test_return_pc", TestReturnPc, 0);
  Function_Add("test_text", TestText, 0);
  Function_Add("test_swap_ids", TestSwapIds, 2);
}

}  // namespace

void VMTest::SetUp() {
  WorldFixture::SetUp();
  capture_ = new ErrorCapture();
  BuiltinVariable_Init();
  VM_Init();
  ForgetRecorded();
  g_codes = &codes_;
}

void VMTest::Unload() {
  for (CCode* c : codes_) {
    delete c->code;
    delete c->lineTable;
    delete c;
  }
  codes_.clear();
  Script_FreeAll();
  Variable_FreeGlobalObject();
  CodeVariable_Shutdown();
  GameData_Free();
  g_gameHeader = GameHeader{};
}

void VMTest::TearDown() {
  for (RValue& v : results_) RValue_Free(&v);
  results_.clear();
  ForgetRecorded();
  g_codes = nullptr;
  Instance_DeleteAll();
  Unload();
  Function_FreeTable();
  BuiltinVariable_FreeAll();
  VM_Shutdown();
  g_vmMostLocals = 0;
  g_globalVariableCount = 0;
  delete capture_;
  capture_ = nullptr;
  WorldFixture::TearDown();
}

void VMTest::LoadGame(const std::vector<mkgame::CodeEntry>& codes, const std::vector<mkgame::ScriptEntry>& scripts,
                      int version) {
  Unload();
  mkgame::GameWriter game;
  mkgame::HeaderFields h;
  h.version = static_cast<uint8_t>(version);
  mkgame::WriteHeader(game, h);
  if (!scripts.empty()) mkgame::WriteScripts(game, scripts);
  mkgame::WriteCode(game, codes, version);
  const std::vector<uint8_t> bytes = game.Build();
  g_gameData.bytes = static_cast<uint8_t*>(QZ_ALLOC(bytes.size()));
  std::memcpy(g_gameData.bytes, bytes.data(), bytes.size());
  g_gameData.size = static_cast<uint32_t>(bytes.size());
  ASSERT_TRUE(GameData_ReadHeader(g_gameData.bytes, g_gameData.size));
  AddTestFunctions();
  // The second pass, for the chunks a bytecode game of no rooms has.
  Script_Init();
  Variable_SetSlotCounts(0, 0);
  g_gameData.bytecodeVersion = version;
  GameData_WalkChunks(
      g_gameData.bytes, g_gameData.size,
      [](void*, uint32_t tag, uint8_t* data, uint32_t length) {
        if (tag == ChunkTag("SCPT")) Script_Load(data, length, g_gameData.bytes);
        if (tag == ChunkTag("CODE")) Code_LoadChunk(data, length, g_gameData.bytes);
        if (tag == ChunkTag("FUNC")) FUNC_Load(data, length, g_gameData.bytes);
      },
      nullptr);
  Variable_InitFlags();
  if (verifyCode_) {
    std::string message;
    EXPECT_TRUE(CODE_Verify(&message)) << message;
  }
  ASSERT_TRUE(Script_Prepare());
  g_runState.currentRoom = &room;
  for (size_t i = 0; i < codes.size(); ++i) codes_.push_back(new CCode(static_cast<int>(i), 0));
}

RValue VMTest::Run(int index, CInstance* self, CInstance* other) {
  RValue result;
  RValue_MarkEmpty(&result);
  Code_Execute(self, other ? other : self, codes_.at(index), &result, 0);
  results_.push_back(result);
  return result;
}

RValue VMTest::RunAsm(const std::string& text, CInstance* self) {
  LoadGame({{"test", text, 0}});
  return Run(0, self);
}
