// A run that ends on an error (or that the host ends) lets go of what its
// calls leave on the value stack: the texts and values under the failing
// instruction, in its callers' frames, inside with-blocks and loops running
// as native code, on every loop alike. The kinds of those items come from
// the check of the code.
#include <cstring>
#include <string>
#include <vector>

#include "support/vm_fixture.h"
#include "vm/vm_exceptions.h"
#include "vm/vm_internal.h"
#include "vm/vm_jit.h"

namespace {

using mkgame::CodeEntry;
using mkgame::ScriptEntry;

enum class VmUnwindOn { kReference, kPlain, kNative };

class VMUnwindTest : public VMTest {
 protected:
  void TearDown() override {
    g_vmReferenceLoop = false;
    g_vmJit = true;
    g_vmJitThreshold = kVMJitDefaultThreshold;
    g_vmPumpHook = nullptr;
    VMTest::TearDown();
  }

  // References to the string table's text that are held besides the one
  // the machine keeps for the entry.
  static int32_t Held(const char* text) {
    for (uint32_t i = 0; i < g_gameData.stringCount; ++i) {
      const char* entry = GameData_GetStringByIndex(i);
      if (!entry || std::strcmp(entry, text) != 0) continue;
      RefString* s = VM_StringConstant(i);
      const int32_t held = s->refCount - 2;
      VM_ReleaseString(s);
      return held;
    }
    return -1;
  }

  // Runs entry 0 on each loop; the errors of each run.
  std::vector<std::string> RunOnEveryLoop(const std::vector<CodeEntry>& codes,
                                          const std::vector<ScriptEntry>& scripts = {}) {
    std::vector<std::string> errors;
    for (VmUnwindOn loop : {VmUnwindOn::kReference, VmUnwindOn::kPlain, VmUnwindOn::kNative}) {
      LoadGame(codes, scripts);
      Errors();
      g_vmReferenceLoop = loop == VmUnwindOn::kReference;
      g_vmJit = loop == VmUnwindOn::kNative;
      g_vmJitThreshold = 1;
      Run(0);
      errors.push_back(Errors());
      EXPECT_EQ(Held("keep"), 0) << "loop " << static_cast<int>(loop);
    }
    return errors;
  }
};

// The kept text, as a text item and inside a whole value.
constexpr const char* kTwoHeld = "push.s \"keep\"\npush.s \"keep\"\nconv.s.v\n";

TEST_F(VMUnwindTest, AnErrorReleasesTheItemsUnderTheFailingInstruction) {
  for (const std::string& fail : {std::string("push.i 1\npush.i 0\ndiv.i.i\npopz.i\n"),
                                  std::string("push.v $never_set$\npopz.v\n"),
                                  std::string("push.s \"keep\"\npush.i 3\nmod.i.s\npopz.i\n")}) {
    SCOPED_TRACE(fail);
    for (const std::string& errors : RunOnEveryLoop({{"main", kTwoHeld + fail + "popz.v\npopz.s\n"}})) {
      EXPECT_NE(errors.find("ERROR"), std::string::npos) << errors;
    }
  }
}

TEST_F(VMUnwindTest, AnErrorInACalledScriptReleasesWhatEveryCallerHolds) {
  // main holds a text under the argument it passes; the script holds its
  // own, and fails two calls down.
  const std::vector<CodeEntry> codes = {
      {"main", std::string(kTwoHeld) + "call.i outer argc=1\npopz.v\npopz.s\n"},
      {"gml_Script_outer", std::string(kTwoHeld) + "call.i inner argc=1\npopz.v\npopz.s\npush.v $argument0$\nret.v\n",
       1},
      {"gml_Script_inner", "push.s \"keep\"\npush.d 1\nconv.d.v\npush.i 0\nmod.i.v\npopz.v\npopz.s\nexit.i\n", 1}};
  for (const std::string& errors : RunOnEveryLoop(codes, {{true, "outer", 1}, {true, "inner", 2}})) {
    EXPECT_NE(errors.find("DoMod :: Divide by zero"), std::string::npos) << errors;
  }
}

TEST_F(VMUnwindTest, AnErrorInALoopInsideAWithBlockReleasesWhatTheBlockHolds) {
  // with (self) { v = "keep"; n = 5; while (true) { 10 mod n; n -= 1 } }:
  // the loop runs as native code until n is 0.
  const std::string main =
      "push.s \"keep\"\npush.i.e -1\npushenv e\nb:\npush.s \"keep\"\nconv.s.v\npush.d 5\npop.v.d $n$ scope=local\n"
      "loop:\npush.i 10\npush.l.v $n$\nmod.v.i\npopz.v\npush.l.v $n$\npush.d 1\nsub.d.v\npop.v.v $n$ scope=local\n"
      "b loop\ne:\npopenv b\npopz.s\n";
  for (const std::string& errors : RunOnEveryLoop({{"main", main}})) {
    EXPECT_NE(errors.find("DoMod :: Divide by zero"), std::string::npos) << errors;
  }
}

TEST_F(VMUnwindTest, ARunThatTheHostEndsReleasesItsItems) {
  // A loop that never ends, ended at its tenth pump of the window messages.
  static int pumps;
  g_vmPumpHook = [](VMExec* ctx) {
    if (++pumps % 10 == 0) VM_EndRun(ctx);
  };
  const std::vector<CodeEntry> codes = {{"main", std::string(kTwoHeld) + "call.i spin argc=1\npopz.v\npopz.s\n"},
                                        {"gml_Script_spin", std::string(kTwoHeld) + "loop:\nb loop\n", 1}};
  const uint32_t before = g_vmBranchCount;
  pumps = 0;
  for (const std::string& errors : RunOnEveryLoop(codes, {{true, "spin", 1}})) EXPECT_EQ(errors, "");
  EXPECT_EQ(pumps, 30);
  EXPECT_LT(g_vmBranchCount - before, 3u * 10 * 4096 + 3 * 4096);
}

}  // namespace
