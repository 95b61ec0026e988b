// Hot loops as native code (vm_jit.h) against the reference loop and the
// plain loop without native code: the same value, errors and branch count,
// also where the native code has to leave (a value changing kind inside the
// loop, a store over a value that owns something, an element outside its
// row, the window pump); and the code's mapping is never writable.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "core/function_table.h"
#include "core/section_marks.h"
#include "debug/profiler.h"
#include "debug/profiler_internal.h"
#include "vm/code_record.h"
#include "vm/script.h"
#include "vm/vm_decode.h"
#include "vm/vm_internal.h"
#include "vm/vm_jit.h"
#include "vm/vm_startup.h"
#include "support/vm_fixture.h"
#include "platform/messages.h"

namespace {

using mkgame::CodeEntry;

using Outcome = VMOutcome;

enum class On { kReference, kPlain, kNative };

class VMJitTest : public VMTest {
 protected:
  void TearDown() override {
    g_vmReferenceLoop = false;
    g_vmJit = true;
    g_vmJitThreshold = kVMJitDefaultThreshold;
    VMTest::TearDown();
  }

  // a (100001) and b (100002) of obj_a, c (100003) of obj_b.
  struct ThreeInstances {
    CInstance* a;
    CInstance* b;
    CInstance* c;
  };
  ThreeInstances AddThreeInstances() {
    AddObject(0, "obj_a");
    AddObject(1, "obj_b");
    return {AddInstance(100001, 0), AddInstance(100002, 0), AddInstance(100003, 1)};
  }
  // b's variable v becomes 6 and c's 9.
  static constexpr char kSetBAndC[] =
      "push.d 6\nconv.d.v\npush.i 100002\npop.v.v $v$ stackscope\n"
      "push.d 9\nconv.d.v\npush.i 100003\npop.v.v $v$ stackscope\n";

  Outcome RunOn(On loop, const std::string& main) {
    LoadGame({{"main", main}});
    Errors();
    return RunLoaded(loop, 0);
  }
  // Runs code entry index of the loaded game on one loop.
  Outcome RunLoaded(On loop, int index, CInstance* self = nullptr, CInstance* other = nullptr) {
    g_vmReferenceLoop = loop == On::kReference;
    g_vmJit = loop == On::kNative;
    g_vmJitThreshold = 1;
    const uint32_t before = g_vmBranchCount;
    const RValue v = Run(index, self, other);
    g_vmReferenceLoop = false;
    return VMOutcome_Of(v, g_vmBranchCount - before, Errors());
  }

  // Runs the program on all three; the native run's outcome.
  Outcome Same(const std::string& main) {
    const Outcome ref = RunOn(On::kReference, main);
    const Outcome plain = RunOn(On::kPlain, main);
    const Outcome native = RunOn(On::kNative, main);
    EXPECT_EQ(plain, ref);
    EXPECT_EQ(native, ref);
    return native;
  }

  void SameOverThreeInstances(const std::vector<struct InstanceCase>& cases);
  // Runs the program on all three loops, each after reset: they must agree
  // on the outcome and on what state tells after the run. The native run's
  // outcome.
  Outcome SameWith(const std::string& main, const std::function<void()>& reset,
                   const std::function<std::string()>& state, CInstance* self = nullptr,
                   CInstance* other = nullptr) {
    Outcome outcomes[3];
    std::string held[3];
    for (On loop : {On::kReference, On::kPlain, On::kNative}) {
      LoadGame({{"main", main}});
      Errors();
      reset();
      outcomes[static_cast<int>(loop)] = RunLoaded(loop, 0, self, other);
      held[static_cast<int>(loop)] = state();
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);
    EXPECT_EQ(held[1], held[0]);
    EXPECT_EQ(held[2], held[0]);
    return outcomes[2];
  }

  // The native code of the main code's loops (null: none).
  const void* AnyNativeCode() {
    VMDecoded* d = codes_.empty() || !codes_[0]->code ? nullptr : codes_[0]->code->decoded;
    if (!d) return nullptr;
    for (int32_t i = 0; i < d->count; ++i) {
      if (const void* code = VM_JitCodeOf(d, i)) return code;
    }
    return nullptr;
  }
};

double VmJitRealOf(const Outcome& o) {
  double r;
  std::memcpy(&r, &o.bits, 8);
  return r;
}

// for (i = 0; i < n; i += 1) { body }; return sum
std::string ForLoop(const std::string& init, int n, const std::string& body) {
  return init + "push.d 0\npop.v.d $i$ scope=local\n"
         "loop:\npush.l.v $i$\npush.i " + std::to_string(n) + "\nset.i.v cmp=lt\nbf done\n" + body +
         "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\n"
         "done:\npush.l.v $sum$\nret.v\n";
}

constexpr const char* kSumInit = "push.d 0\npop.v.d $sum$ scope=local\n";
constexpr const char* kSumAdd = "push.l.v $sum$\npush.l.v $i$\nadd.v.v\npop.v.v $sum$ scope=local\n";

TEST_F(VMJitTest, ACountingLoopRunsAsNativeCodeInAMappingThatIsNeverWritable) {
  const Outcome o = Same(ForLoop(kSumInit, 1000, kSumAdd));
  EXPECT_EQ(VmJitRealOf(o), 1000.0 * 999 / 2);
  EXPECT_EQ(o.errors, "");
  const void* code = AnyNativeCode();
  ASSERT_NE(code, nullptr);
  // The mapping that holds the code: readable and executable, not writable.
  std::ifstream maps("/proc/self/maps");
  std::string line, perms;
  const auto at = reinterpret_cast<uintptr_t>(code);
  while (std::getline(maps, line)) {
    unsigned long from = 0, to = 0;
    char p[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, p) != 3) continue;
    if (at >= from && at < to) perms = p;
  }
  EXPECT_EQ(perms.substr(0, 3), "r-x");
}

TEST_F(VMJitTest, TheSwitchKeepsLoopsOnThePlainLoop) {
  RunOn(On::kPlain, ForLoop(kSumInit, 1000, kSumAdd));
  EXPECT_EQ(AnyNativeCode(), nullptr);
  RunOn(On::kNative, ForLoop(kSumInit, 1000, kSumAdd));
  EXPECT_NE(AnyNativeCode(), nullptr);
}

TEST_F(VMJitTest, ALoopThatCallsAScriptEveryTurnCallsItsNativeCode) {
  // The loop's native code calls the script's own native code, which
  // returns straight into it.
  const std::string main = ForLoop(kSumInit, 300,
                                   "push.l.v $i$\npush.l.v $sum$\ncall.i add argc=2\npop.v.v $sum$ scope=local\n");
  const mkgame::CodeEntry add = {"gml_Script_add", "push.v $argument0$\npush.v $argument1$\nadd.v.v\nret.v\n", 2};
  Outcome outcomes[3];
  for (On loop : {On::kReference, On::kPlain, On::kNative}) {
    LoadGame({{"main", main}, add}, {{true, "add", 1}});
    Errors();
    outcomes[static_cast<int>(loop)] = RunLoaded(loop, 0);
  }
  EXPECT_EQ(VmJitRealOf(outcomes[0]), 300.0 * 299 / 2);
  EXPECT_EQ(outcomes[1], outcomes[0]);
  EXPECT_EQ(outcomes[2], outcomes[0]);
  EXPECT_NE(AnyNativeCode(), nullptr);
  CScript* script = Script_At(0);
  ASSERT_NE(script, nullptr);
  const VMDecoded* callee = script->GetCode()->code->decoded;
  ASSERT_NE(callee, nullptr);
  EXPECT_NE(callee->entry, nullptr);
}

TEST_F(VMJitTest, CodeWhoseCallsLeaveItsNativeCodeLosesIt) {
  // f's native code stops at a built-in it does not run (test_args) on every
  // call: after some calls f runs in the plain loop alone, with the same
  // results.
  const std::string main = ForLoop(kSumInit, 300,
                                   "push.l.v $sum$\npush.l.v $i$\ncall.i f argc=1\nadd.v.v\npop.v.v $sum$ scope=local\n");
  const mkgame::CodeEntry f = {"gml_Script_f",
                               "push.v $argument0$\npush.d 1\nadd.d.v\npop.v.v $k$ scope=local\n"
                               "call.i test_args argc=0\npush.l.v $k$\nadd.v.v\nret.v\n",
                               1};
  Outcome outcomes[2];
  for (On loop : {On::kReference, On::kNative}) {
    LoadGame({{"main", main}, f}, {{true, "f", 1}});
    Errors();
    outcomes[loop == On::kNative ? 1 : 0] = RunLoaded(loop, 0);
  }
  EXPECT_EQ(VmJitRealOf(outcomes[0]), 300.0 * 299 / 2 + 300 * 2);
  EXPECT_EQ(outcomes[1], outcomes[0]);
  const VMDecoded* callee = Script_At(0)->GetCode()->code->decoded;
  ASSERT_NE(callee, nullptr);
  EXPECT_TRUE(callee->entryTried);
  EXPECT_EQ(callee->entry, nullptr);
  EXPECT_GT(callee->entryExits, 16u);
  EXPECT_LT(callee->entryExits, 300u);
}

TEST_F(VMJitTest, ScriptCallsBetweenNativeCodeRunAlikeOnEveryLoop) {
  // A loop of 300 turns calls the script f with i (and i + 1 where it takes
  // two arguments) and adds what it returns to sum; each case on the
  // reference loop, the plain loop and native code must give the same
  // value, errors and branch count. The loop's native code calls f's own
  // where the loop compiles whole; the plain loop calls it otherwise.
  struct Case {
    const char* name;
    std::string f;
    int arguments;
    std::string after;  // in the loop, after the call's result is added
  };
  const std::string down =
      "push.v $argument0$\npush.d 0\nset.d.v cmp=le\nbf deeper\npush.d 0\nconv.d.v\nret.v\n"
      "deeper:\npush.v $argument0$\npush.d 1\nsub.d.v\ncall.i f argc=1\npush.v $argument0$\nadd.v.v\nret.v\n";
  const Case cases[] = {
      // what the callee sees of its call: the argument count, the pc its
      // frame returns to, its argument
      {"the call's frame",
       "push.v $argument0$\npush.d 1\nadd.d.v\npop.v.v $k$ scope=local\n"
       "call.i test_args argc=0\npush.d 1000\nmul.d.v\ncall.i test_return_pc argc=0\nadd.v.v\n"
       "push.v $argument0$\nadd.v.v\nret.v\n",
       1, ""},
      {"two arguments into declared locals",
       "push.v $argument0$\npop.v.v $a$ scope=local\npush.v $argument1$\npop.v.v $b$ scope=local\n"
       "push.l.v $a$\npush.l.v $b$\nmul.v.v\nret.v\n",
       2, ""},
      {"recursion deeper than calls run on the C stack", down, 1, ""},
      {"an exit without a value", "push.v $argument0$\npopz.v\nexit.i\n", 1, ""},
      {"an error in the callee on the 150th call",
       "push.v $argument0$\npush.d 150\nset.d.v cmp=eq\nbf fine\npush.v $nowhere$ scope=global\nret.v\n"
       "fine:\npush.v $argument0$\nret.v\n",
       1, ""},
      {"a string made and returned",
       "push.v $argument0$\nconv.v.s\npush.s \"x\"\nadd.s.s\nconv.s.v\npop.v.v $t$ scope=local\n"
       "push.d 1\nconv.d.v\nret.v\n",
       1, ""},
      {"an array returned",
       "push.v $argument0$\npush.i 2\npop.v.v $a$ scope=local array\npush.l.v $a$\nret.v\n", 1,
       "push.l.v $sum$\npop.v.v $sum$ scope=local\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string call = "push.l.v $sum$\n";
    if (c.arguments == 2) call += "push.l.v $i$\npush.i 1\nadd.i.v\n";
    call += "push.l.v $i$\ncall.i f argc=" + std::to_string(c.arguments) + "\n";
    // an array result is kept in a local rather than added
    const bool array = std::string(c.name) == "an array returned";
    if (array) {
      call += "pop.v.v $r$ scope=local\npopz.v\npush.l.v $sum$\npush.i 2\npush.v $r$ scope=local array\nadd.v.v\n";
    } else {
      call += "add.v.v\n";
    }
    call += "pop.v.v $sum$ scope=local\n" + c.after;
    // After the loop, the caller's own argument count (none) counts too.
    std::string main = ForLoop(kSumInit, 300, call);
    main.replace(main.rfind("ret.v\n"), 6,
                 "call.i test_args argc=0\npush.d 1000000\nmul.d.v\nadd.v.v\nret.v\n");
    Outcome outcomes[3];
    for (On loop : {On::kReference, On::kPlain, On::kNative}) {
      LoadGame({{"main", main}, {"gml_Script_f", c.f, static_cast<uint16_t>(c.arguments)}}, {{true, "f", 1}});
      Errors();
      outcomes[static_cast<int>(loop)] = RunLoaded(loop, 0);
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);
    if (std::string(c.name).find("error") != std::string::npos) {
      EXPECT_NE(outcomes[0].errors, "");
    } else {
      EXPECT_EQ(outcomes[0].errors, "");
    }
  }
}

TEST_F(VMJitTest, CallsTwoDeepLayTheirFramesWhenCodeOutsideNativeCodeNeedsThem) {
  // The loop calls f(i), which calls g(i, i + 1) and adds 1. A native call
  // lays no frame record until a variable's handler, a record native code
  // does not run or an error needs the context: then g's frame and f's
  // below it are laid, oldest first, and both return through them.
  struct Case {
    const char* name;
    std::string g;
    double sum;        // NaN: an error ends the run
    std::string init;  // before the loop
  };
  std::string manyLocals;  // more declared locals than native code takes inline
  for (int k = 0; k < 20; ++k) manyLocals += "push.v $argument1$\npop.v.v $l" + std::to_string(k) + "$ scope=local\n";
  const double plain = 300.0 * 299 + 300 + 300;  // sum of (i + i + 1 + 1)
  const Case cases[] = {
      {"g reads its argument count through the variable's handler",
       "push.v $argument_count$ scope=builtin\npush.d 1000\nmul.d.v\npush.v $argument0$\nadd.v.v\n"
       "push.v $argument1$\nadd.v.v\nret.v\n",
       plain + 300 * 2000.0},
      {"g leaves its native code at a built-in it does not run, then counts down a loop",
       "call.i test_args argc=0\npush.d 1000\nmul.d.v\npush.v $argument0$\nadd.v.v\npush.v $argument1$\nadd.v.v\n"
       "push.d 5\npop.v.d $k$ scope=local\nturn:\npush.l.v $k$\npush.d 1\nsub.d.v\npop.v.v $k$ scope=local\n"
       "push.l.v $k$\npush.d 0\nset.d.v cmp=gt\nbt turn\nret.v\n",
       plain + 300 * 2000.0},
      {"g fails on the 150th call",
       "push.v $argument0$\npush.d 150\nset.d.v cmp=eq\nbf fine\npush.v $nowhere$ scope=global\nret.v\n"
       "fine:\npush.v $argument0$\npush.v $argument1$\nadd.v.v\nret.v\n",
       std::nan("")},
      {"g's locals, one left holding a string",
       "push.v $argument0$\npop.v.v $a$ scope=local\npush.s \"s\"\nconv.s.v\npop.v.v $t$ scope=local\n"
       "push.l.v $a$\npush.v $argument1$\nadd.v.v\nret.v\n",
       plain},
      {"g's twenty locals", manyLocals + "push.v $argument0$\npush.l.v $l19$\nadd.v.v\nret.v\n", plain},
      // the locals given back unset: the 150th call reads t before it is set
      {"g reads a local its earlier calls set, before setting it",
       "push.v $argument0$\npush.d 150\nset.d.v cmp=eq\nbf set\npush.l.v $t$\nret.v\n"
       "set:\npush.v $argument0$\npop.v.v $t$ scope=local\npush.l.v $t$\npush.v $argument1$\nadd.v.v\nret.v\n",
       std::nan("")},
      // a local of g's own, set before its frame is laid, set again after
      // by native code and read by the plain loop
      {"g keeps a local across the handler that lays its frame",
       "push.v $argument0$\npush.v $argument1$\nadd.v.v\npop.v.v $a$ scope=local\n"
       "push.v $id$ scope=builtin\npopz.v\npush.l.v $a$\npush.d 2\nmul.d.v\n"
       "pop.v.v $a$ scope=local\ncall.i test_args argc=0\npopz.v\npush.l.v $a$\nret.v\n",
       plain + 300.0 * 299 + 300},
      // f names neither: its way in copies them on for g all the same
      {"g reads a variable of self and a global",
       "push.v $sv$\npush.v $gv$ scope=global\nadd.v.v\npush.v $argument0$\nadd.v.v\npush.v $argument1$\nadd.v.v\n"
       "ret.v\n",
       plain + 300 * 12.0, "push.d 5\npop.v.d $sv$\npush.d 7\npop.v.d $gv$ scope=global\n"},
  };
  // f as above, and f keeping its argument in a local across the call
  // (var k = argument0; return g(k + 1, k) + 1 + k - argument0), whose
  // value g's laying moves with f's frame.
  const std::string fs[] = {
      "push.v $argument0$\npush.d 1\nadd.d.v\npush.v $argument0$\ncall.i g argc=2\npush.d 1\nadd.d.v\nret.v\n",
      "push.v $argument0$\npop.v.v $k$ scope=local\npush.l.v $k$\npush.d 1\nadd.d.v\npush.l.v $k$\n"
      "call.i g argc=2\npush.d 1\nadd.d.v\npush.l.v $k$\nadd.v.v\npush.v $argument0$\nsub.v.v\nret.v\n"};
  for (const std::string& f : fs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(f);
      const std::string main = c.init + ForLoop(kSumInit, 300,
                                                "push.l.v $sum$\npush.l.v $i$\ncall.i f argc=1\nadd.v.v\n"
                                                "pop.v.v $sum$ scope=local\n");
      Outcome outcomes[3];
      for (On loop : {On::kReference, On::kPlain, On::kNative}) {
        LoadGame({{"main", main}, {"gml_Script_f", f, 1}, {"gml_Script_g", c.g, 2}}, {{true, "f", 1}, {true, "g", 2}});
        Errors();
        // The window pump falls due inside the run (every 4096 branches).
        g_vmBranchCount = (g_vmBranchCount | 0xFFF) - 40;
        outcomes[static_cast<int>(loop)] = RunLoaded(loop, 0, AddInstance(100001 + static_cast<int>(loop), 0));
      }
      EXPECT_EQ(outcomes[1], outcomes[0]);
      EXPECT_EQ(outcomes[2], outcomes[0]);
      if (std::isnan(c.sum)) {
        EXPECT_NE(outcomes[0].errors, "");
      } else {
        EXPECT_EQ(outcomes[0].errors, "");
        EXPECT_EQ(VmJitRealOf(outcomes[2]), c.sum);
      }
      const VMDecoded* g = Script_At(1)->GetCode()->code->decoded;
      ASSERT_NE(g, nullptr);
      EXPECT_TRUE(g->entryTried);
    }
  }
}

TEST_F(VMJitTest, ArgumentsThatHoldSomethingAreReleasedOnceWhenTheCallReturns) {
  // A loop of 300 turns passes the global g (a text, or an array) to f along
  // with i (the last pushed is argument0), and the run ends by returning g.
  // A call that native code makes to native code is released by the
  // callee's return: the arguments that it does not keep as reals, among
  // those it names and beyond them. Then g is held by the global and the
  // result alone, on every loop: once more for each call whose argument was
  // not released, and freed early by one released twice. (A callee that
  // reads a text argument as a whole value, and a call of an array, which
  // native code does not push, run through the plain loop, which releases
  // them too.)
  struct Case {
    const char* name;
    std::string g;     // makes the global g
    std::string args;  // f's arguments
    int argc;
    std::string f;
    bool native;  // f runs as native code
  };
  const std::string text = "push.d 12345\nconv.d.v\ncall.i string argc=1\npop.v.v $g$ scope=global\n";
  const std::string array = "push.d 7\nconv.d.v\npush.i 0\npop.v.v $g$ scope=global array\n";
  const std::string g = "push.v $g$ scope=global\n", i = "push.l.v $i$\n";
  const std::string realOfFirst = "push.v $argument0$\npush.d 1\nadd.d.v\nret.v\n";
  const Case cases[] = {
      {"a text beyond the arguments the callee names", text, g + i, 2, realOfFirst, true},
      {"a text between arguments kept as reals", text, i + g + i, 3,
       "push.v $argument0$\npush.v $argument2$\nadd.v.v\nret.v\n", true},
      {"an array beyond the arguments the callee names", array, g + i, 2, realOfFirst, false},
      {"a text the callee reads", text, g + i, 2,
       "push.v $argument1$\ncall.i string_length argc=1\npush.v $argument0$\nadd.v.v\nret.v\n", false},
      {"a text in an argument and in a declared local", text, g + i, 2,
       "push.v $argument1$\npop.v.v $t$ scope=local\npush.v $argument0$\nret.v\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = "push.l.v $sum$\n" + c.args + "call.i f argc=" + std::to_string(c.argc) +
                             "\nadd.v.v\npop.v.v $sum$ scope=local\n";
    std::string main = c.g + ForLoop(kSumInit, 300, body);
    main.replace(main.rfind("push.l.v $sum$\nret.v\n"), 21, g + "ret.v\n");
    int32_t held[3] = {};
    for (On loop : {On::kReference, On::kPlain, On::kNative}) {
      LoadGame({{"main", main}, {"gml_Script_f", c.f, static_cast<uint16_t>(c.argc)}}, {{true, "f", 1}});
      Errors();
      g_vmReferenceLoop = loop == On::kReference;
      g_vmJit = loop == On::kNative;
      g_vmJitThreshold = 1;
      const RValue v = Run(0);
      g_vmReferenceLoop = false;
      EXPECT_EQ(Errors(), "");
      ASSERT_EQ(v.Kind(), c.g == text ? VALUE_STRING : VALUE_ARRAY);
      held[static_cast<int>(loop)] = c.g == text ? v.str->refCount : v.arr->refCount;
      if (loop == On::kNative && c.native) {
        const VMDecoded* callee = Script_At(0)->GetCode()->code->decoded;
        ASSERT_NE(callee, nullptr);
        EXPECT_NE(callee->entry, nullptr);
        EXPECT_TRUE(callee->entryBackToNative);
        EXPECT_EQ(callee->entryExits, 0u);
      }
    }
    EXPECT_EQ(held[0], 2);
    EXPECT_EQ(held[1], held[0]);
    EXPECT_EQ(held[2], held[0]);
  }
}

TEST_F(VMJitTest, CallsPassingFewerArgumentsThanTheScriptNamesGoThroughThePlainLoop) {
  // Native code calls a script's native code only where the call passes
  // every argument the script names (its way in from native code counts
  // none): f names argument2 on a way that the calls take when argument0
  // is at, and they pass two arguments, or three only on every other turn.
  // The three loops agree: with no error where the way is never taken,
  // else with the same error on turn 151 (not a value read from the
  // caller's stack).
  const auto f = [](int at) {
    return "push.v $argument0$\npush.d " + std::to_string(at) + "\nset.d.v cmp=eq\nbf small\n"
           "push.v $argument2$\nret.v\nsmall:\npush.v $argument0$\npush.v $argument1$\nadd.v.v\nret.v\n";
  };
  const std::string three = "push.l.v $i$\npush.l.v $i$\npush.l.v $i$\ncall.i f argc=3\n";
  const std::string two = "push.l.v $i$\npush.l.v $i$\ncall.i f argc=2\n";
  const std::string alternate = "push.l.v $i$\npush.d 2\nmod.d.v\npush.d 1\nset.d.v cmp=eq\nbf full\n" + two +
                                "b called\nfull:\n" + three + "called:\n";
  const struct {
    const char* name;
    std::string body;
    int at;  // the turn that takes the way to argument2 (-1: none)
  } cases[] = {
      {"always", two, -1},
      {"on every other turn", alternate, -1},
      {"always, one turn reading the argument missing", two, 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string main =
        ForLoop(kSumInit, 300, "push.l.v $sum$\n" + c.body + "add.v.v\npop.v.v $sum$ scope=local\n");
    Outcome outcomes[3];
    for (On loop : {On::kReference, On::kPlain, On::kNative}) {
      LoadGame({{"main", main}, {"gml_Script_f", f(c.at), 3}}, {{true, "f", 1}});
      Errors();
      outcomes[static_cast<int>(loop)] = RunLoaded(loop, 0);
    }
    if (c.at < 0) {
      EXPECT_EQ(VmJitRealOf(outcomes[0]), 300.0 * 299);
      EXPECT_EQ(outcomes[0].errors, "");
    } else {
      EXPECT_NE(outcomes[0].errors, "");
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);
  }
}

TEST_F(VMJitTest, UncheckedCodeTakingMoreItemsThanItsStackHoldsStopsAsThePlainLoopDoes) {
  // Code checked when the game is loaded never takes more items than its
  // stack holds, and its native code leaves that out; code loaded without
  // the check keeps it. Every turn the loop calls f with two arguments, or
  // pops a number into a local; on turn 250 it jumps past the push of the
  // second argument, or of the number, straight to the same call or pop,
  // which then takes more items than the stack holds. The call and the pop
  // run on every turn before, so that native code has them (a record the
  // plain loop never ran is a way out of native code, and the plain loop
  // would find the fault itself): the three loops stop on the same error,
  // rather than native code taking the frame record below as an argument
  // or a number.
  verifyCode_ = false;
  const std::string f = "push.v $argument0$\npush.d 1\nadd.d.v\nret.v\n";
  const std::string turn250 = "push.l.v $i$\npush.d 250\nset.d.v cmp=eq\nbt short\n";
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"a call", "push.l.v $i$\n" + turn250 + "push.l.v $i$\nb short\nshort:\ncall.i f argc=2\n" +
                     "push.l.v $sum$\nadd.v.v\npop.v.v $sum$ scope=local\n"},
      {"a store", turn250 + "push.d 1\nb short\nshort:\npop.v.d $one$ scope=local\n" + kSumAdd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string main = ForLoop(kSumInit, 300, c.body);
    Outcome outcomes[3];
    for (On loop : {On::kReference, On::kPlain, On::kNative}) {
      LoadGame({{"main", main}, {"gml_Script_f", f, 1}}, {{true, "f", 1}});
      Errors();
      outcomes[static_cast<int>(loop)] = RunLoaded(loop, 0);
      if (loop == On::kNative) {
        EXPECT_NE(AnyNativeCode(), nullptr);
        EXPECT_FALSE(codes_[0]->code->decoded->verified);
      }
    }
    EXPECT_NE(outcomes[0].errors, "");
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);
  }
  // The same game's code checked: its decoded form is marked.
  verifyCode_ = true;
  LoadGame({{"main", ForLoop(kSumInit, 300, kSumAdd)}, {"gml_Script_f", f, 1}}, {{true, "f", 1}});
  Errors();
  RunLoaded(On::kNative, 0);
  EXPECT_TRUE(codes_[0]->code->decoded->verified);
}

TEST_F(VMJitTest, ACallsResultStoredStraightAfterIt) {
  // x = f(i) in a loop of 300 turns, then sum += x (or only the last x):
  // the return of a call whose frame was never laid stores a plain value
  // into a slot that holds nothing itself; any other value or slot goes
  // through the store's own record.
  struct Case {
    const char* name;
    std::string init;  // before the loop
    std::string f;
    std::string dest;  // x's scope
    bool adds;         // sum += x; else the result is the last x
  };
  const std::string twice = "push.v $argument0$\npush.d 2\nmul.d.v\nret.v\n";
  const Case cases[] = {
      {"into a local", "", twice, "scope=local", true},
      {"into a variable of self", "", twice, "", true},
      {"into a local that holds a string at first", "push.s \"s\"\nconv.s.v\npop.v.v $x$ scope=local\n", twice,
       "scope=local", true},
      // then every other store lands on a string
      {"a string on every other call", "",
       "push.v $argument0$\npush.d 2\nmod.d.v\npush.d 1\nset.d.v cmp=eq\nbf even\npush.s \"s\"\nconv.s.v\nret.v\n"
       "even:\npush.v $argument0$\nret.v\n",
       "scope=local", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string x = "$x$ " + c.dest;
    std::string body = "push.l.v $i$\ncall.i f argc=1\npop.v.v " + x + "\n";
    if (c.adds) body += "push.l.v $sum$\npush.v " + x + "\nadd.v.v\npop.v.v $sum$ scope=local\n";
    std::string main = c.init + ForLoop(kSumInit, 300, body);
    if (!c.adds) main.replace(main.rfind("push.l.v $sum$\nret.v\n"), 21, "push.v " + x + "\nret.v\n");
    Outcome outcomes[3];
    for (On loop : {On::kReference, On::kPlain, On::kNative}) {
      LoadGame({{"main", main}, {"gml_Script_f", c.f, 1}}, {{true, "f", 1}});
      Errors();
      outcomes[static_cast<int>(loop)] = RunLoaded(loop, 0, AddInstance(100001 + static_cast<int>(loop), 0));
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);
    EXPECT_EQ(outcomes[0].errors, "");
    if (c.adds) {
      EXPECT_EQ(VmJitRealOf(outcomes[2]), 299.0 * 300);
    } else {
      EXPECT_EQ(outcomes[2].text, "s");
    }
  }
}

TEST_F(VMJitTest, RealsPassedOnTheStackFromRecordToRecord) {
  // Native code keeps the real a record pushes in a register for the next
  // records that take it, where nothing came between: each case runs 300
  // turns on every loop, which must agree on value, errors and branch
  // count. self is instance 100001, whose x the loops change.
  struct Case {
    const char* name;
    std::string init;  // before the loop
    std::string body;
    std::string result;  // pushes what the run returns
  };
  const Case cases[] = {
      {"x += 0.25 through the id in the word", "",
       "push.v $x$ scope=1 relative\npush.d 0.25\nadd.d.v\npop.v.v $x$ scope=1 relative\n",
       "push.v $x$ scope=1 relative\n"},
      {"x += 1 through the id in a local, converted on the stack",
       "push.i 100001\nconv.i.v\npop.v.v $inst$ scope=local\n",
       "push.l.v $inst$\nconv.v.i\npush.v $x$ stackscope\npush.i.e 1\nadd.i.v\npush.l.v $inst$\nconv.v.i\n"
       "pop.v.v $x$ stackscope\n",
       "push.v $x$\n"},
      {"a sum of reals pushed on two ways into a join",
       "",
       "push.l.v $i$\npush.d 150\nset.d.v cmp=lt\nbf big\npush.l.v $i$\npush.d 2\nmul.d.v\nb joined\n"
       "big:\npush.l.v $i$\npush.d 3\nsub.d.v\njoined:\npush.l.v $sum$\nadd.v.v\npop.v.v $sum$ scope=local\n",
       "push.l.v $sum$\n"},
      {"a built-in call between the push and the add",
       "",
       "push.v $x$\npush.l.v $i$\ncall.i sqrt argc=1\nadd.v.v\npop.v.v $x$\n", "push.v $x$\n"},
      {"a real converted to an integer and back",
       "",
       "push.l.v $i$\npush.d 0.5\nadd.d.v\nconv.v.i\nconv.i.v\npush.l.v $sum$\nadd.v.v\npop.v.v $sum$ scope=local\n",
       "push.l.v $sum$\n"},
      // the store of a string calls out of native code, which may change
      // the registers that hold the reals below it
      {"a string stored over the real below it",
       "push.s \"s\"\nconv.s.v\npop.v.v $t$ scope=local\n",
       "push.l.v $i$\npush.d 0.5\nadd.d.v\npush.l.v $t$\npop.v.v $u$ scope=local\npush.l.v $sum$\nadd.v.v\n"
       "pop.v.v $sum$ scope=local\n",
       "push.l.v $sum$\n"},
      // the value pushed before the loop's head on the first turn, by the
      // turn's end on the others
      {"a loop whose head takes what the last turn pushed",
       "push.d 0\nconv.d.v\n",
       "pop.v.v $k$ scope=local\npush.l.v $sum$\npush.l.v $k$\nadd.v.v\npop.v.v $sum$ scope=local\n"
       "push.l.v $k$\npush.d 1\nadd.d.v\n",
       "popz.v\npush.l.v $sum$\n"},
  };
  CInstance* self = AddInstance(100001, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string main = c.init + ForLoop(kSumInit, 300, c.body);
    main.replace(main.rfind("push.l.v $sum$\nret.v\n"), 21, c.result + "ret.v\n");
    Outcome outcomes[3];
    for (On loop : {On::kReference, On::kPlain, On::kNative}) {
      LoadGame({{"main", main}});
      Errors();
      self->x = 0.0f;
      outcomes[static_cast<int>(loop)] = RunLoaded(loop, 0, self);
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);
    EXPECT_EQ(outcomes[0].errors, "");
    EXPECT_NE(AnyNativeCode(), nullptr);
  }
}

// alarm[k] is read and stored in place by the plain loop and native code:
// the value rounded to single precision, then to the nearest whole number
// (ties to even; NaN and reals past 32 bits to INT32_MIN), and an index out
// of range naming alarm 0. Each loop stores a real of its own kind at
// indexes in and out of range and sums what the same indexes read back, of
// self and of other; the loops must agree on the sum and on every alarm and
// the instance's bytes past the alarms.
TEST_F(VMJitTest, AlarmElementsStoredAndReadAtEveryIndex) {
  struct Case {
    const char* name;
    std::string value;  // pushes the stored value from i
    const char* type;   // the stored item's
  };
  const Case cases[] = {
      {"halves, ties to even", "push.l.v $i$\npush.d 0.5\nmul.d.v\n", "v"},
      {"quarters past halves", "push.l.v $i$\npush.d 0.5\nmul.d.v\npush.d 0.25\nadd.d.v\n", "v"},
      {"negative", "push.d -2.5\npush.l.v $i$\nsub.v.d\n", "v"},
      {"past single precision", "push.l.v $i$\npush.d 16777217\nadd.d.v\n", "v"},
      {"past 32 bits", "push.l.v $i$\npush.d 3e9\nmul.d.v\n", "v"},
      {"NaN", "push.l.v $i$\npush.d nan\nadd.d.v\n", "v"},
      {"a whole number item", "push.l.v $i$\nconv.v.i\n", "i"},
      {"a real item", "push.d 2.5\n", "d"},
  };
  const char* const indexes[] = {"0", "11", "12", "-1", "2147483647", "5"};
  CInstance* self = AddInstance(100001, 0);
  CInstance* other = AddInstance(100002, 0);
  for (const char* scope : {"", " scope=other"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + scope);
      std::string body;
      for (const char* k : indexes) {
        body += c.value + "push.i " + std::string(k) + "\npop.v." + c.type + " $alarm$" + scope + " array\n";
        body += "push.l.v $sum$\npush.i " + std::string(k) + "\npush.v $alarm$" + scope +
                " array\nadd.v.v\npop.v.v $sum$ scope=local\n";
      }
      LoadGame({{"main", ForLoop(kSumInit, 300, body)}});
      Errors();
      std::string state[3];
      Outcome outcomes[3];
      for (On loop : {On::kReference, On::kPlain, On::kNative}) {
        std::string& text = state[static_cast<int>(loop)];
        for (CInstance* inst : {self, other}) std::fill(std::begin(inst->alarm), std::end(inst->alarm), -1);
        outcomes[static_cast<int>(loop)] = RunLoaded(loop, 0, self, other);
        for (CInstance* inst : {self, other}) {
          for (int32_t a : inst->alarm) text += std::to_string(a) + " ";
          // What lies past the alarms is left as it was.
          const unsigned char* past = reinterpret_cast<const unsigned char*>(std::end(inst->alarm));
          text += "|";
          for (int b = 0; b < 16; ++b) text += " " + std::to_string(past[b]);
          text += "\n";
        }
      }
      EXPECT_NE(AnyNativeCode(), nullptr);
      EXPECT_EQ(outcomes[1], outcomes[0]);
      EXPECT_EQ(outcomes[2], outcomes[0]);
      EXPECT_EQ(state[1], state[0]);
      EXPECT_EQ(state[2], state[0]);
      EXPECT_EQ(outcomes[0].errors, "");
    }
  }
}

TEST_F(VMJitTest, ScriptsKnowTheirLocalsOnlyWhereNothingJumps) {
  // A script's native code knows its declared locals are unset on the way
  // in, and that a local just set from an argument holds that argument's
  // real; where ways join, only what every way to there knows. The loop
  // calls f(i, i + 1000). In the first two cases loops jump back to records
  // after they were compiled: what was known there must not be taken for
  // true on the next turn. In the last two, the ways into a record set a
  // local from different arguments.
  struct Case {
    const char* name;
    std::string f;
    double sum;
    bool keepsNativeCode;
  };
  const Case cases[] = {
      // r = a + (a + 1) + (a + 2), a set from the argument before the loop
      {"a loop jumps back over a local known from an argument",
       "push.v $argument0$\npop.v.v $a$ scope=local\npush.v $argument0$\npush.d 3\nadd.d.v\n"
       "pop.v.v $lim$ scope=local\npush.d 0\npop.v.d $r$ scope=local\n"
       "turn:\npush.l.v $r$\npush.l.v $a$\nadd.v.v\npop.v.v $r$ scope=local\n"
       "push.l.v $a$\npush.d 1\nadd.d.v\npop.v.v $a$ scope=local\n"
       "push.l.v $a$\npush.l.v $lim$\nset.v.v cmp=lt\nbt turn\npush.l.v $r$\nret.v\n",
       3.0 * 299 * 300 / 2 + 900, true},
      // t holds a string when the loop (twice round on every call) jumps
      // back to the script's start, where t = 1 must release it: native
      // code leaves to the plain loop there (it would leak the string if it
      // took t for unset), and soon loses its native code
      {"a script that starts with a loop over a local holding a string",
       "turn:\npush.d 1\npop.v.d $t$ scope=local\npush.l.v $t$\npush.v $argument0$\nadd.v.v\n"
       "pop.v.v $u$ scope=local\npush.s \"s\"\nconv.s.v\npop.v.v $t$ scope=local\n"
       "push.v $n$ scope=global\npush.d 1\nadd.d.v\npop.v.v $n$ scope=global\n"
       "push.v $n$ scope=global\npush.v $m$ scope=global\nset.v.v cmp=lt\nbt turn\n"
       "push.v $m$ scope=global\npush.d 2\nadd.d.v\npop.v.v $m$ scope=global\npush.l.v $u$\nret.v\n",
       299.0 * 300 / 2 + 300, false},
      // a = argument1 when i < 150, else argument0: the join is reached by
      // a jump and by falling into it
      {"a jump and the record before a join set a local from different arguments",
       "push.v $argument0$\npop.v.v $a$ scope=local\npush.v $argument0$\npush.d 150\nset.d.v cmp=lt\nbf join\n"
       "push.v $argument1$\npop.v.v $a$ scope=local\njoin:\npush.l.v $a$\nret.v\n",
       299.0 * 300 / 2 + 150 * 1000, true},
      // t = argument0 + argument1 stays in a register, which three reals
      // pushed after it need: t is read from its slot again
      {"a local's register taken by the reals pushed after it",
       "push.v $argument0$\npush.v $argument1$\nadd.v.v\npop.v.v $t$ scope=local\n"
       "push.v $argument0$\npush.d 1\nadd.d.v\npush.v $argument0$\npush.d 2\nadd.d.v\n"
       "push.v $argument0$\npush.d 3\nadd.d.v\npush.l.v $t$\npush.d 0\nadd.d.v\nadd.v.v\nadd.v.v\nadd.v.v\nret.v\n",
       5.0 * 299 * 300 / 2 + 300 * 1006, true},
      // the same by two jumps to the join
      {"two jumps to a join set a local from different arguments",
       "push.v $argument0$\npop.v.v $a$ scope=local\npush.v $argument0$\npush.d 150\nset.d.v cmp=lt\nbf join\n"
       "push.v $argument1$\npop.v.v $a$ scope=local\nb join\njoin:\npush.l.v $a$\nret.v\n",
       299.0 * 300 / 2 + 150 * 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string main =
        "push.d 0\npop.v.d $n$ scope=global\npush.d 2\npop.v.d $m$ scope=global\n" +
        ForLoop(kSumInit, 300,
                "push.l.v $sum$\npush.l.v $i$\npush.d 1000\nadd.d.v\npush.l.v $i$\ncall.i f argc=2\n"
                "add.v.v\npop.v.v $sum$ scope=local\n");
    Outcome outcomes[3];
    for (On loop : {On::kReference, On::kPlain, On::kNative}) {
      LoadGame({{"main", main}, {"gml_Script_f", c.f, 2}}, {{true, "f", 1}});
      Errors();
      outcomes[static_cast<int>(loop)] = RunLoaded(loop, 0);
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);
    EXPECT_EQ(outcomes[0].errors, "");
    EXPECT_EQ(VmJitRealOf(outcomes[2]), c.sum);
    const VMDecoded* f = Script_At(0)->GetCode()->code->decoded;
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->entryTried);
    EXPECT_EQ(f->entry != nullptr, c.keepsNativeCode);
  }
}

TEST_F(VMJitTest, ValuesChangingKindInsideTheLoopLeaveTheNativeCode) {
  // At i == 50 the loop's operands change kind: the native code leaves at
  // the record whose conditions no longer hold, every later turn too.
  const std::string at50 = "push.l.v $i$\npush.i 50\nset.i.v cmp=eq\nbf keep\n";
  const struct {
    const char* name;
    std::string main;
  } cases[] = {
      {"sum becomes a 64-bit integer",
       ForLoop(kSumInit, 200, at50 + "push.l.v $sum$\ncall.i test_int64 argc=1\npop.v.v $sum$ scope=local\nkeep:\n" + kSumAdd)},
      {"sum becomes a bool",
       ForLoop(kSumInit, 200, at50 + "push.b true\nconv.b.v\npop.v.v $sum$ scope=local\nkeep:\n" + kSumAdd)},
      {"sum becomes a string: the addition is an error",
       ForLoop(kSumInit, 200, at50 + "push.s \"a\"\nconv.s.v\npop.v.v $sum$ scope=local\nkeep:\n" + kSumAdd)},
      {"the counter becomes a 32-bit integer",
       ForLoop(kSumInit, 200, at50 + "push.l.v $i$\ncall.i test_int32 argc=1\npop.v.v $i$ scope=local\nkeep:\n" + kSumAdd)},
      {"a global read and written in the loop is unset until the tenth turn",
       ForLoop(kSumInit, 100,
            "push.l.v $i$\npush.i 10\nset.i.v cmp=lt\nbt skip\npush.v $g$ scope=global\npush.d 1\nadd.d.v\n"
            "pop.v.v $g$ scope=global\nskip:\npush.l.v $i$\npush.i 9\nset.i.v cmp=eq\nbf keep\n"
            "push.d 0\npop.v.d $g$ scope=global\nkeep:\n" + std::string(kSumAdd))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Same(c.main);
  }
}

TEST_F(VMJitTest, AnObjectsVariableIsReadFromItsFirstLiveInstanceEveryTurn) {
  // a and b of obj_a hold 4 and 6, c of obj_b holds 9; the loop adds
  // obj_a.v (or the variable of whatever the case names) 200 times. Which
  // instance is read depends on which are being destroyed or deactivated,
  // also when that changes halfway through the loop.
  auto [a, b, c3] = AddThreeInstances();
  const std::string init =
      "push.i -3\npushenv e\nb:\npush.d 4\nconv.d.v\npop.v.v $v$\ne:\npopenv b\n"
      + std::string(kSetBAndC) + kSumInit;
  const std::string add = "push.l.v $sum$\nadd.v.v\npop.v.v $sum$ scope=local\n";
  const std::string at100 = "push.l.v $i$\npush.i 100\nset.i.v cmp=eq\nbf keep\n";
  struct Case {
    const char* name;
    std::string body;
    bool aMarked, aDeactivated, bMarked;
    double sum;  // 0: the read fails (an error ends the run)
  };
  const Case cases[] = {
      {"the first instance", "push.v $v$ scope=0\n" + add, false, false, false, 800},
      {"the first is being destroyed", "push.v $v$ scope=0\n" + add, true, false, false, 1200},
      {"the first is deactivated", "push.v $v$ scope=0\n" + add, false, true, false, 1200},
      {"none is live", "push.v $v$ scope=0\n" + add, true, false, true, 0},
      {"the object's index on the stack", "push.i 1\npush.v $v$ stackscope\n" + add, false, false, false, 1800},
      {"an index on the stack that names no object", "push.i 7\npush.v $v$ stackscope\n" + add, false, false,
       false, 0},
      {"noone on the stack", "push.i -4\npush.v $v$ stackscope\n" + add, false, false, false, 0},
      {"an object with no instances", "push.v $v$ scope=2\n" + add, false, false, false, 0},
      {"every instance destroyed halfway",
       at100 + "call.i test_destroy_all argc=0\npopz.v\nkeep:\npush.v $v$ scope=0\n" + add, false, false, false,
       0},
      {"the first's variable becomes a string halfway",
       at100 + "push.s \"s\"\nconv.s.v\npush.i 100001\npop.v.v $v$ stackscope\nkeep:\npush.v $v$ scope=0\n" + add,
       false, false, false, 0},
  };
  AddObject(2, "obj_c");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string main = ForLoop(init, 200, c.body);
    Outcome outcomes[3];
    for (On loop : {On::kReference, On::kPlain, On::kNative}) {
      LoadGame({{"main", main}});
      Errors();
      for (CInstance* inst : {a, b, c3}) inst->markedForDestruction = inst->deactivated = 0;
      a->markedForDestruction = c.aMarked;
      a->deactivated = c.aDeactivated;
      b->markedForDestruction = c.bMarked;
      outcomes[static_cast<int>(loop)] = RunLoaded(loop, 0);
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);
    if (c.sum != 0) {
      EXPECT_EQ(VmJitRealOf(outcomes[2]), c.sum);
      EXPECT_EQ(outcomes[2].errors, "");
    } else {
      EXPECT_NE(outcomes[2].errors, "");
    }
  }
}

// The two instances trade ids, in the id table too.
void TestSwapInstances(CInstance* a, CInstance* b) {
  g_instanceIdHash.Remove(a->id);
  g_instanceIdHash.Remove(b->id);
  std::swap(a->id, b->id);
  g_instanceIdHash.Insert(a->id, a);
  g_instanceIdHash.Insert(b->id, b);
}

TEST_F(VMJitTest, InstancesFoundByIdAreFoundAgainWhenTheIdTableChanges) {
  // Instance 100001 holds v 4 and x 1, 100002 holds v 6 and x 2; at i == 100
  // the two trade ids, so that every later read or store by 100001 reaches
  // the other instance.
  CInstance* a = AddInstance(100001, 0);
  CInstance* b = AddInstance(100002, 0);
  const std::string init =
      "push.d 4\nconv.d.v\npush.i 100001\npop.v.v $v$ stackscope\n"
      "push.d 6\nconv.d.v\npush.i 100002\npop.v.v $v$ stackscope\n"
      "push.i 100001\nconv.i.v\npop.v.v $inst$ scope=local\n" + std::string(kSumInit);
  const std::string swap =
      "push.l.v $i$\npush.i 100\nset.i.v cmp=eq\nbf keep\n"
      "push.i 100002\nconv.i.v\npush.i 100001\nconv.i.v\ncall.i test_swap_ids argc=2\npopz.v\nkeep:\n";
  const std::string add = "push.l.v $sum$\nadd.v.v\npop.v.v $sum$ scope=local\n";
  const struct {
    const char* name;
    std::string body;
    std::string result;
    double expected;
  } cases[] = {
      {"v by the id in a local", swap + "push.l.v $inst$\nconv.v.i\npush.v $v$ stackscope\n" + add,
       "push.l.v $sum$\n", 1000},
      {"v by the id in the word", swap + "push.v $v$ scope=1 relative\n" + add, "push.l.v $sum$\n", 1000},
      {"x, a field, by the id in the word", swap + "push.v $x$ scope=1 relative\n" + add, "push.l.v $sum$\n", 300},
      {"stores by the id in the word", swap + "push.l.v $i$\npop.v.v $w$ scope=1 relative\n",
       "push.v $w$ scope=1 relative\npush.d 1000\nmul.d.v\npush.v $w$ scope=2 relative\nadd.v.v\n", 199099},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string main = ForLoop(init, 200, c.body);
    main.replace(main.rfind("push.l.v $sum$\nret.v\n"), 21, c.result + "ret.v\n");
    Outcome outcomes[3];
    for (On loop : {On::kReference, On::kPlain, On::kNative}) {
      LoadGame({{"main", main}});
      Errors();
      // Each run starts with the ids as they were made.
      if (a->id != 100001) TestSwapInstances(a, b);
      a->x = 1.0f;
      b->x = 2.0f;
      outcomes[static_cast<int>(loop)] = RunLoaded(loop, 0);
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);
    EXPECT_EQ(outcomes[2].errors, "");
    EXPECT_EQ(VmJitRealOf(outcomes[2]), c.expected);
    EXPECT_NE(AnyNativeCode(), nullptr);
  }
}

// A case over the three instances: a (100001) holds v 4, b (100002) v 6,
// c (100003, of obj_b) v 9; init runs first, then 200 turns of body, on
// every loop, which must agree on value, errors and branch count, and on
// what the instances hold after.
struct InstanceCase {
  const char* name;
  std::string init;
  std::string body;
  double sum;  // what the run returns; NaN: whatever the reference loop makes of it
};

void VMJitTest::SameOverThreeInstances(const std::vector<InstanceCase>& cases) {
  // (Named, not bound: the lambdas below capture them.)
  const ThreeInstances three = AddThreeInstances();
  CInstance* const a = three.a;
  CInstance* const b = three.b;
  CInstance* const c3 = three.c;
  const std::string init =
      "push.d 4\nconv.d.v\npush.i 100001\npop.v.v $v$ stackscope\n"
      + std::string(kSetBAndC) + kSumInit;
  for (const InstanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reset = [&] {
      for (CInstance* inst : {a, b, c3}) {
        inst->markedForDestruction = 0;
        inst->x = 0.0f;
      }
    };
    const auto state = [&] {
      std::string held;
      for (CInstance* inst : {a, b, c3}) {
        RValue v;
        v.v64 = 0;
        v.flags = 0;
        v.kind = VALUE_UNSET;
        Variable_GetValue(inst, CodeVariable_FindInstance("v") + kVariableIdBase, kArrayNoIndex, &v);
        std::string text = std::to_string(v.Kind()) + " ";
        if (v.Kind() == VALUE_REAL) text += std::to_string(v.real);
        if (v.Kind() == VALUE_STRING && v.str) text += v.str->text;
        held += text + " " + std::to_string(inst->x) + "\n";
        RValue_Free(&v);
      }
      return held;
    };
    const Outcome native = SameWith(c.init + ForLoop(init, 200, c.body), reset, state);
    if (!std::isnan(c.sum)) {
      EXPECT_EQ(VmJitRealOf(native), c.sum);
      EXPECT_EQ(native.errors, "");
    }
  }
}

// inst.v and inst.x where the local inst holds the id: native code takes
// the id from the local's register without pushing it, and where its inline
// form does not take the variable, pushes the id and goes on as the record
// would.
TEST_F(VMJitTest, VariablesOfAnInstanceWhoseIdALocalHolds) {
  const auto id = [](const std::string& value) { return value + "pop.v.v $inst$ scope=local\n"; };
  const std::string read = "push.l.v $inst$\nconv.v.i\npush.v $v$ stackscope\n";
  const std::string add = "push.l.v $sum$\nadd.v.v\npop.v.v $sum$ scope=local\n";
  // inst.v = inst.v + i
  const std::string bump = read + "push.l.v $i$\nadd.v.v\npush.l.v $inst$\nconv.v.i\npop.v.v $v$ stackscope\n";
  const std::string at100 = "push.l.v $i$\npush.i 100\nset.i.v cmp=eq\nbf keep\n";
  const double any = std::nan("");
  SameOverThreeInstances({
      {"a read", id("push.i 100001\nconv.i.v\n"), read + add, 800},
      {"a read and a store", id("push.i 100002\nconv.i.v\n"), bump + read + add, 1334500},
      {"the id changes halfway",
       id("push.i 100001\nconv.i.v\n"), at100 + id("push.i 100002\nconv.i.v\n") + "keep:\n" + bump + read + add,
       any},
      {"a read of an object's first instance", id("push.i 1\nconv.i.v\n"), read + add, 1800},
      {"a store through an object's index", id("push.i 0\nconv.i.v\n"), bump + read + add, any},
      {"an id of none", id("push.i 100009\nconv.i.v\n"), read + add, any},
      {"noone", id("push.i -4\nconv.i.v\n"), read + add, any},
      {"NaN", id("push.d nan\nconv.d.v\n"), read + add, any},
      {"a fraction", id("push.d 100002.75\nconv.d.v\n"), bump + read + add, any},
      {"the instance is destroyed halfway", id("push.i 100001\nconv.i.v\n"),
       at100 + "call.i test_destroy_all argc=0\npopz.v\nkeep:\n" + read + add, any},
      {"the variable becomes a string halfway", id("push.i 100001\nconv.i.v\n"),
       at100 + "push.s \"s\"\nconv.s.v\npush.i 100001\npop.v.v $v$ stackscope\nkeep:\n" + read + "popz.v\n",
       any},
      {"a store over a string", id("push.i 100002\nconv.i.v\n") +
                                    "push.s \"s\"\nconv.s.v\npush.i 100002\npop.v.v $v$ stackscope\n",
       "push.l.v $i$\npush.l.v $inst$\nconv.v.i\npop.v.v $v$ stackscope\n" + read + add, 19900},
      {"a variable the instance has no slot for", id("push.i 100001\nconv.i.v\n"),
       "push.l.v $inst$\nconv.v.i\npush.v $far$ stackscope\n" + add, any},
      {"x, a field, read and stored", id("push.i 100003\nconv.i.v\n"),
       "push.l.v $inst$\nconv.v.i\npush.v $x$ stackscope\npush.d 0.5\nadd.d.v\npush.l.v $inst$\nconv.v.i\n"
       "pop.v.v $x$ stackscope\npush.l.v $inst$\nconv.v.i\npush.v $x$ stackscope\n" + add,
       any},
  });
}

// (100002).v and the like: an id pushed as a constant right before the read
// or store by the id on the stack. Native code finds the instance by the
// constant without pushing it; where its inline form does not take the
// variable, it pushes the id and goes on as the record would.
TEST_F(VMJitTest, VariablesOfAnInstanceWhoseIdIsAConstant) {
  const auto read = [](const char* id, const char* name = "v") {
    return std::string("push.i ") + id + "\npush.v $" + name + "$ stackscope\n";
  };
  const auto store = [](const char* id, const char* name = "v") {
    return std::string("push.i ") + id + "\npop.v.v $" + name + "$ stackscope\n";
  };
  const std::string add = "push.l.v $sum$\nadd.v.v\npop.v.v $sum$ scope=local\n";
  const std::string at100 = "push.l.v $i$\npush.i 100\nset.i.v cmp=eq\nbf keep\n";
  // (100002).v = (100002).v + i, then summed
  const std::string bump = read("100002") + "push.l.v $i$\nadd.v.v\n" + store("100002") + read("100002") + add;
  const double any = std::nan("");
  SameOverThreeInstances({
      {"a read", "", read("100001") + add, 800},
      {"a read and a store", "", bump, 1334500},
      {"an object's variable read, stored by the id", "",
       "push.v $v$ scope=0\npush.l.v $i$\nadd.v.v\n" + store("100001") + read("100001") + add, 1334100},
      {"an id of none", "", read("100009") + add, any},
      {"a store by an id of none", "", "push.l.v $i$\n" + store("100009") + read("100001") + add, any},
      // What changes at the end of the hundredth turn, the next finds in
      // native code.
      {"the instance is destroyed halfway", "",
       read("100001") + add + at100 + "call.i test_destroy_all argc=0\npopz.v\nkeep:\n", any},
      {"the variable becomes a string halfway", "",
       read("100001") + add + at100 + "push.s \"s\"\nconv.s.v\n" + store("100001") + "keep:\n", any},
      {"a store over a string halfway", "",
       "push.l.v $i$\n" + store("100002") + read("100002") + add + at100 + "push.s \"s\"\nconv.s.v\n" +
           store("100002") + "keep:\n",
       19900},
      {"a variable the instance has no slot for", "", read("100001", "far") + add, any},
      // (v + 3: the operator takes the constant, a real only)
      {"v becomes a 64-bit integer halfway", "",
       read("100001") + "push.i 3\nadd.i.v\n" + add + at100 + "push.l.v $i$\ncall.i test_int64 argc=1\n" +
           store("100001") + "keep:\n",
       any},
      {"x, a field, read and stored", "",
       read("100003", "x") + "push.d 0.5\nadd.d.v\n" + store("100003", "x") + read("100003", "x") + add, 10050},
  });
}

// x += c and the like on a built-in field of self, other or an instance by
// the id in the word: for a constant that is a single exactly, native code
// works the operator on the field in single precision. Every loop must
// leave the same in each field and in the bounding box's mark, and return
// the same.
TEST_F(VMJitTest, AFieldStepsByAConstantAsTheRecordsWouldStepIt) {
  // (Named, not bound: the lambdas below capture them.)
  const ThreeInstances three = AddThreeInstances();
  CInstance* const a = three.a;
  CInstance* const b = three.b;
  CInstance* const c3 = three.c;
  const auto step = [](const std::string& field, const std::string& scope, const std::string& constant,
                       const std::string& op) {
    return "push.v $" + field + "$" + scope + "\n" + constant + "\n" + op + "\npop.v.v $" + field + "$" + scope + "\n";
  };
  const std::string self = "", other = " scope=other", byId = " scope=2 relative";
  struct Case {
    const char* name;
    std::string init;  // (run by self a)
    std::string body;
  };
  const Case cases[] = {
      {"x plus a whole number", "", step("x", self, "push.i.e 1", "add.i.v")},
      {"y less a half", "", step("y", self, "push.d 0.5", "sub.d.v")},
      {"x times three, on to infinity", "push.d 1\npop.v.d $x$\n", step("x", self, "push.i.e 3", "mul.i.v")},
      {"x plus a tenth (no single)", "", step("x", self, "push.d 0.1", "add.d.v")},
      // (2^-24 + 2^-50: a single's sum from 1 would tie and stay at 1; the real's does not)
      {"x from 1 plus a hair over half its step (no single)", "push.d 1\npop.v.d $x$\n",
       step("x", self, "push.d 5.960464566356904e-08", "add.d.v")},
      {"x plus 2^24 + 1 (no single)", "", step("x", self, "push.i 16777217", "add.i.v")},
      {"x plus nothing: unchanged, the box not marked", "push.d 3\npop.v.d $x$\n",
       step("x", self, "push.i.e 0", "add.i.v")},
      {"x not a number", "push.d nan\npop.v.d $x$\n", step("x", self, "push.i.e 1", "add.i.v")},
      {"x plus nothing with y not a number", "push.d nan\npop.v.d $y$\n", step("x", self, "push.i.e 0", "add.i.v")},
      {"image_angle, no position", "", step("image_angle", self, "push.d 2.5", "add.d.v")},
      {"other's x", "", step("x", other, "push.i.e 2", "add.i.v")},
      {"x of 100002 by the id", "", step("x", byId, "push.d -0.75", "add.d.v")},
      {"read one field, store another", "", "push.v $x$\npush.i.e 1\nadd.i.v\npop.v.v $y$\n"},
      {"read 100002's x, store 100003's", "",
       "push.v $x$ scope=2 relative\npush.i.e 1\nadd.i.v\npop.v.v $x$ scope=3 relative\n"},
      {"x of the instance a local names", "push.i 100002\nconv.i.v\npop.v.v $inst$ scope=local\n",
       "push.l.v $inst$\nconv.v.i\npush.v $x$ stackscope\npush.i.e 1\nadd.i.v\npush.l.v $inst$\nconv.v.i\n"
       "pop.v.v $x$ stackscope\n"},
      {"x of the instance one local names into another's",
       "push.i 100002\nconv.i.v\npop.v.v $inst$ scope=local\npush.i 100003\nconv.i.v\npop.v.v $to$ scope=local\n",
       "push.l.v $inst$\nconv.v.i\npush.v $x$ stackscope\npush.i.e 1\nadd.i.v\npush.l.v $to$\nconv.v.i\n"
       "pop.v.v $x$ stackscope\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // (Each turn also sums self's bbox_left, which a change of position
    // makes the box work out again.)
    const std::string main = c.init + ForLoop(kSumInit, 200, c.body + "push.l.v $sum$\npush.v $bbox_left$\n"
                                                                     "add.v.v\npop.v.v $sum$ scope=local\n");
    const auto reset = [&] {
      for (CInstance* inst : {a, b, c3}) {
        inst->x = inst->y = inst->imageAngle = 0.0f;
        inst->bboxDirty = 0;
      }
    };
    const auto state = [&] {
      std::string held;
      for (CInstance* inst : {a, b, c3}) {
        char text[128];
        std::snprintf(text, sizeof text, "%a %a %a %d\n", inst->x, inst->y, inst->imageAngle, inst->bboxDirty);
        held += text;
      }
      return held;
    };
    EXPECT_EQ(SameWith(main, reset, state, a, b).errors, "");
    EXPECT_NE(AnyNativeCode(), nullptr);
  }
}

TEST_F(VMJitTest, WithBlocksOverManyInstancesStepThroughThemAsNativeCode) {
  // 40 instances of obj_a, and 3 of obj_b with fewer slots (one with none),
  // made in turns; each case runs a with-block body over them (a loop whose
  // native code steps to the next instance itself) five times, then returns
  // the sum of v over every instance.
  AddObject(0, "obj_a");
  AddObject(1, "obj_b");
  const int slots = g_instanceVariableCount;
  for (int i = 0; i < 43; ++i) {
    const bool b = i % 14 == 13;
    g_instanceVariableCount = b ? (i == 13 ? 0 : 1) : slots;
    AddInstance(100001 + i, b ? 1 : 0);
  }
  g_instanceVariableCount = slots;
  // And two of obj_c: a block over two keeps its second in the record itself.
  AddObject(2, "obj_c");
  AddInstance(100051, 2);
  AddInstance(100052, 2);
  const std::string zero = "push.i -3\npushenv ze\nzb:\npush.d 0\nconv.d.v\npop.v.v $v$\nze:\npopenv zb\n";
  const std::string sum =
      "push.d 0\npop.v.d $t$ scope=global\npush.i -3\npushenv se\nsb:\npush.v $t$ scope=global\npush.v $v$\n"
      "add.v.v\npop.v.v $t$ scope=global\nse:\npopenv sb\npush.v $t$ scope=global\nret.v\n";
  auto with = [](const std::string& target, const std::string& body, const std::string& l = "w") {
    return "push.i " + target + "\npushenv " + l + "e\n" + l + "b:\n" + body + l + "e:\npopenv " + l + "b\n";
  };
  const std::string add = "push.v $v$\npush.i.e 1\nadd.i.v\npop.v.v $v$\n";
  const struct {
    const char* name;
    std::string block;
  } cases[] = {
      {"v += 1 over an object's instances", with("0", add)},
      {"v += 1 over all, some with fewer slots", with("-3", add)},
      {"a branch in the body, and other's variable",
       with("0", "push.v $v$\npush.i 2\nset.i.v cmp=gt\nbt big\n" + add + "b done\nbig:\n"
                 "push.v $v$\npush.v $v$ scope=other\nadd.v.v\npop.v.v $v$\ndone:\n")},
      // (The sum then finds none live.)
      {"every instance destroyed by the first", with("0", "call.i test_destroy_all argc=0\npopz.v\n" + add)},
      {"a with-block inside the body", with("0", add + with("1", add, "i"))},
      // The body's first record is also the head of a loop of its own: over
      // two instances (a block of two keeps its second in the record), and
      // over many.
      {"a loop at the body's head, two instances",
       with("2", "push.v $v$\npush.i 7\nset.i.v cmp=lt\nbf wnext\n" + add + "b wb\nwnext:\n")},
      {"a loop at the body's head, many instances",
       with("0", "push.v $v$\npush.i 7\nset.i.v cmp=lt\nbf wnext\n" + add + "b wb\nwnext:\n")},
      {"left early at the 20th",
       "push.d 0\npop.v.d $n$ scope=global\n" +
           with("-3", add + "push.v $n$ scope=global\npush.i.e 1\nadd.i.v\npop.v.v $n$ scope=global\n"
                            "push.v $n$ scope=global\npush.i 20\nset.i.v cmp=eq\nbf stay\npopenv wb leave\n"
                            "b after\nstay:\n") +
           "after:\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Five times round: the block's code gets hot, then runs native.
    std::string main = zero + "push.i 5\npop.v.i $r$ scope=local\nouter:\npush.v $r$ scope=local\npush.i.e 0\n"
                              "set.i.v cmp=gt\nbf outerdone\n" +
                       c.block +
                       "push.v $r$ scope=local\npush.i.e 1\nsub.i.v\npop.v.v $r$ scope=local\nb outer\nouterdone:\n" +
                       sum;
    Outcome outcomes[3];
    for (On loop : {On::kReference, On::kPlain, On::kNative}) {
      LoadGame({{"main", main}});
      Errors();
      for (CInstance* inst = room.activeList.first; inst; inst = inst->next) inst->markedForDestruction = 0;
      outcomes[static_cast<int>(loop)] = RunLoaded(loop, 0, g_instanceIdHash.Find(100001));
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);
    EXPECT_EQ(outcomes[2].errors, "");
    if (std::string(c.name).find("destroyed") == std::string::npos) {
      EXPECT_GT(VmJitRealOf(outcomes[2]), 10.0);
    }
  }
}

TEST_F(VMJitTest, StoresOverValuesThatOwnSomethingLeaveTheNativeCode) {
  // x holds a string, then an array, when the loop's stores reach it: the
  // handler releases them (a leak or a double free shows in the sanitizer
  // build).
  const char* inits[] = {
      "push.s \"abc\"\nconv.s.v\npop.v.v $x$ scope=local\n",
      "push.d 1\nconv.d.v\npush.i 2\npop.v.v $x$ scope=local array\n",
  };
  for (const char* init : inits) {
    SCOPED_TRACE(init);
    const std::string body = "push.l.v $i$\npop.v.v $x$ scope=local\npush.l.v $sum$\npush.l.v $x$\nadd.v.v\n"
                             "pop.v.v $sum$ scope=local\n"
                             "push.l.v $i$\npush.i 20\nset.i.v cmp=eq\nbf keep\n"
                             "push.s \"again\"\nconv.s.v\npop.v.v $x$ scope=local\nkeep:\n";
    const Outcome o = Same(ForLoop(std::string(kSumInit) + init, 100, body));
    EXPECT_EQ(VmJitRealOf(o), 100.0 * 99 / 2);
  }
}

TEST_F(VMJitTest, ElementsOutsideTheRowAndIndexesOfOtherKindsLeaveTheNativeCode) {
  // a[i] = i over a row that grows, a second row, then a read past the end;
  // a 2D index (i * 32000 + j) built on the stack.
  const std::string fill = "push.l.v $i$\npush.l.v $i$\nconv.v.i\npop.v.v $a$ scope=local array\n";
  const std::string read = "push.l.v $sum$\npush.l.v $i$\npush.i 1\nadd.i.v\nconv.v.i\npush.v $a$ scope=local array\n"
                           "add.v.v\npop.v.v $sum$ scope=local\n";
  Same(ForLoop(kSumInit, 50, fill + read));
  const std::string twoD = "push.l.v $i$\nconv.v.i\npush.i 32000\nmul.i.i\npush.l.v $i$\nconv.v.i\nadd.i.i\n";
  Same(ForLoop(kSumInit, 30, "push.l.v $i$\n" + twoD + "pop.v.v $a$ scope=local array\n"));
  Same(ForLoop(kSumInit, 30,
            "push.d 1\nconv.d.v\npush.i 0\npop.v.v $a$ scope=local array\npush.l.v $sum$\n" + twoD +
                "push.v $a$ scope=local array\nadd.v.v\npop.v.v $sum$ scope=local\n"));
  // The index a string part of the way.
  Same(ForLoop(kSumInit, 40,
            "push.l.v $i$\npop.v.v $k$ scope=local\npush.l.v $i$\npush.i 30\nset.i.v cmp=eq\nbf keep\n"
            "push.s \"2\"\nconv.s.v\npop.v.v $k$ scope=local\nkeep:\n"
            "push.l.v $i$\npush.l.v $k$\nconv.v.i\npop.v.v $a$ scope=local array\n"));
}

// a[i, j] = i * 100 + j over rows i < 5 and columns j < 70, then the sum
// of a[i, j] * (j + 1) (each element read where it lies), with the index
// i * 32000 + j built on the stack as the compiler builds it.
std::string TwoIndexLoops() {
  const std::string index =
      "push.v $i$ scope=local\nconv.v.i\npush.i 32000\nmul.i.i\npush.v $j$ scope=local\nconv.v.i\nadd.i.i\n";
  auto loops = [&](const std::string& body, const std::string& tag) {
    return "push.i.e 0\npop.v.i $i$ scope=local\nouter" + tag + ":\npush.v $i$ scope=local\npush.i 5\n"
           "set.i.v cmp=lt\nbf outerdone" + tag + "\npush.i.e 0\npop.v.i $j$ scope=local\ninner" + tag +
           ":\npush.v $j$ scope=local\npush.i 70\nset.i.v cmp=lt\nbf innerdone" + tag + "\n" + body +
           "push.v $j$ scope=local\npush.i.e 1\nadd.i.v\npop.v.v $j$ scope=local\nb inner" + tag + "\ninnerdone" +
           tag + ":\npush.v $i$ scope=local\npush.i.e 1\nadd.i.v\npop.v.v $i$ scope=local\nb outer" + tag +
           "\nouterdone" + tag + ":\n";
  };
  const std::string fill = "push.v $i$ scope=local\npush.i 100\nmul.i.v\npush.v $j$ scope=local\nadd.v.v\n" + index +
                           "pop.v.v $a$ array scope=local\n";
  const std::string sum = "push.v $sum$ scope=local\n" + index +
                          "push.v $a$ array scope=local\npush.v $j$ scope=local\npush.i 1\nadd.i.v\nmul.v.v\n"
                          "add.v.v\npop.v.v $sum$ scope=local\n";
  return loops(fill, "f") + "push.i.e 0\npop.v.i $sum$ scope=local\n" + loops(sum, "s") +
         "push.v $sum$ scope=local\nret.v\n";
}

TEST_F(VMJitTest, TwoIndexArraysFilledAndSummed) {
  double expected = 0;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 70; ++j) expected += (i * 100 + j) * (j + 1);
  }
  const Outcome o = Same(TwoIndexLoops());
  EXPECT_EQ(VmJitRealOf(o), expected);
  EXPECT_EQ(o.errors, "");
}

// The index row * 32000 + column of two locals, as the compiler lays it out.
std::string TwoIndex(const std::string& row, const std::string& column) {
  return "push.l.v $" + row + "$\nconv.v.i\npush.i 32000\nmul.i.i\npush.l.v $" + column + "$\nconv.v.i\nadd.i.i\n";
}

TEST_F(VMJitTest, TwoIndexRowsMadeByAWritePastTheEndAndSharedArraysWrittenInALoop) {
  // k = i * 2; a[k, i] = i; sum += a[k, i] + a[k, 0]: every write makes a
  // row (past the last, the rows between left empty) and writes past the
  // end of it; a[k, 0] is the element cleared on the way.
  const Outcome rows = Same(ForLoop(kSumInit, 40,
                                    "push.l.v $i$\npush.i 2\nmul.i.v\npop.v.v $k$ scope=local\n"
                                    "push.l.v $i$\n" + TwoIndex("k", "i") + "pop.v.v $a$ scope=local array\n"
                                    "push.l.v $sum$\n" + TwoIndex("k", "i") + "push.v $a$ scope=local array\n"
                                    "add.v.v\npush.d 0\npop.v.d $z$ scope=local\n" + TwoIndex("k", "z") +
                                    "push.v $a$ scope=local array\nadd.v.v\npop.v.v $sum$ scope=local\n"));
  EXPECT_EQ(VmJitRealOf(rows), 40.0 * 39 / 2);
  EXPECT_EQ(rows.errors, "");

  // a[0, 0] = 5 before the loop; each turn b = a, b[0, i] = i and
  // sum += b[0, i] + a[0, 0]: every write to b copies the shared array
  // first, and a keeps its one element.
  const std::string shared =
      "push.d 0\npop.v.d $zero$ scope=local\npush.d 5\nconv.d.v\n" + TwoIndex("zero", "zero") +
      "pop.v.v $a$ scope=local array\n";
  const Outcome copies = Same(ForLoop(
      std::string(kSumInit) + shared, 40,
      "push.l.v $a$\npop.v.v $b$ scope=local\npush.l.v $i$\n" + TwoIndex("zero", "i") +
          "pop.v.v $b$ scope=local array\npush.l.v $sum$\n" + TwoIndex("zero", "i") +
          "push.v $b$ scope=local array\nadd.v.v\n" + TwoIndex("zero", "zero") +
          "push.v $a$ scope=local array\nadd.v.v\npop.v.v $sum$ scope=local\n"));
  EXPECT_EQ(VmJitRealOf(copies), 40.0 * 39 / 2 + 40 * 5);
  EXPECT_EQ(copies.errors, "");

  // c = a once before the loop, then a[0, i] = i each turn and
  // sum += c[0, 0]: a write through the array's owner while another holds it.
  const Outcome owner = Same(ForLoop(
      std::string(kSumInit) + shared + "push.l.v $a$\npop.v.v $c$ scope=local\n", 40,
      "push.l.v $i$\npush.i 1\nadd.i.v\n" + TwoIndex("zero", "i") + "pop.v.v $a$ scope=local array\n"
          "push.l.v $sum$\n" + TwoIndex("zero", "zero") + "push.v $c$ scope=local array\nadd.v.v\n" +
          TwoIndex("zero", "i") + "push.v $a$ scope=local array\nadd.v.v\npop.v.v $sum$ scope=local\n"));
  EXPECT_EQ(owner.errors, "");
}

// Rows of numbers given something else in the middle of a loop: a[i],
// a[1, i] and a[2, i] (an integer item) are filled and read back each turn,
// and at the 20th a[3] and a[1, 3] take the case's value, which widens
// their rows; the native run must read and write both forms as the plain
// loops do, whether the row was widened by a handler or not.
TEST_F(VMJitTest, RowsOfNumbersWidenedInTheMiddleOfALoop) {
  const std::string init = std::string(kSumInit) +
                           "push.d 1\npop.v.d $one$ scope=local\npush.d 2\npop.v.d $two$ scope=local\n"
                           "push.d 3\npop.v.d $three$ scope=local\npush.d 7\nconv.d.v\npush.i 0\n"
                           "pop.v.v $b$ scope=local array\n";
  const struct {
    const char* name;
    std::string value;  // pushes the value stored at the 20th turn
    std::string give;   // returns the value read (an array's element 0)
    const char* text;   // what that gives: a text, or else a real
    double real;
  } cases[] = {
      {"a string", "push.s \"s\"\nconv.s.v\n", "ret.v\n", "s", 0},
      {"an array", "push.l.v $b$\n", "pop.v.v $t$ scope=local\npush.i 0\npush.v $t$ scope=local array\nret.v\n",
       "", 7},
      {"a real", "push.d 0.5\nconv.d.v\n", "ret.v\n", "", 0.5},
  };
  const std::string body =
      "push.l.v $i$\npush.l.v $i$\nconv.v.i\npop.v.v $a$ scope=local array\n"
      "push.l.v $i$\npush.l.v $i$\nadd.v.v\n" + TwoIndex("one", "i") + "pop.v.v $a$ scope=local array\n"
      "push.i 7\n" + TwoIndex("two", "i") + "pop.v.i $a$ scope=local array\n";
  const std::string readBack =
      "push.l.v $sum$\npush.l.v $i$\nconv.v.i\npush.v $a$ scope=local array\nadd.v.v\n" + TwoIndex("one", "i") +
      "push.v $a$ scope=local array\nadd.v.v\n" + TwoIndex("two", "i") +
      "push.v $a$ scope=local array\nadd.v.v\npop.v.v $sum$ scope=local\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string at20 = "push.l.v $i$\npush.i 20\nset.i.v cmp=eq\nbf keep\n" + c.value +
                             "push.i 3\npop.v.v $a$ scope=local array\n" + c.value + TwoIndex("one", "three") +
                             "pop.v.v $a$ scope=local array\nkeep:\n";
    auto program = [&](const std::string& result) {
      return init + "push.d 0\npop.v.d $i$ scope=local\nloop:\npush.l.v $i$\npush.i 60\nset.i.v cmp=lt\n"
             "bf done\n" + body + at20 + "push.l.v $i$\npush.i 3\nset.i.v cmp=eq\nbt skip\n" + readBack +
             "skip:\npush.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\ndone:\n" + result;
    };
    const Outcome sum = Same(program("push.l.v $sum$\nret.v\n"));
    EXPECT_EQ(VmJitRealOf(sum), 3 * (60.0 * 59 / 2 - 3) + 7 * 59);
    EXPECT_EQ(sum.errors, "");
    // The element each row was given, and one after it.
    const struct {
      std::string index;
      bool given;
    } reads[] = {{"push.i 3\n", true}, {TwoIndex("one", "three"), true}, {"push.i 4\n", false}};
    for (const auto& r : reads) {
      const Outcome element =
          Same(program(r.index + "push.v $a$ scope=local array\n" + (r.given ? c.give : "ret.v\n")));
      EXPECT_EQ(element.errors, "");
      if (r.given && *c.text) {
        EXPECT_EQ(element.text, c.text);
      } else {
        EXPECT_EQ(VmJitRealOf(element), r.given ? c.real : 4);
      }
    }
  }
}

TEST_F(VMJitTest, TwoIndexElementsAtNegativeIndexesReportAsTheHandlersDo) {
  // a[r, c] over a 3 x 3 array, a[0, 2] until the 20th turn, then with the
  // row or the column -1 (the index -31998 or -1).
  std::string fill = "push.d 0\npop.v.d $r$ scope=local\n";
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      fill += "push.d " + std::to_string(r * 10 + c) + "\nconv.d.v\npush.i " + std::to_string(r * 32000 + c) +
              "\npop.v.v $a$ scope=local array\n";
    }
  }
  const std::string pick = "push.d 0\npop.v.d $r$ scope=local\npush.d 2\npop.v.d $c$ scope=local\n"
                           "push.l.v $i$\npush.i 20\nset.i.v cmp=lt\nbt ok\n";
  const struct {
    const char* name;
    std::string negative;  // what turns negative from the 20th turn on
    bool write;
  } cases[] = {
      {"row read", "push.d -1\npop.v.d $r$ scope=local\n", false},
      {"column read", "push.d -1\npop.v.d $c$ scope=local\n", false},
      {"both read", "push.d -1\npop.v.d $r$ scope=local\npush.d -1\npop.v.d $c$ scope=local\n", false},
      {"row write", "push.d -1\npop.v.d $r$ scope=local\n", true},
      {"column write", "push.d -1\npop.v.d $c$ scope=local\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string access =
        c.write ? "push.l.v $i$\n" + TwoIndex("r", "c") + "pop.v.v $a$ scope=local array\n"
                  "push.l.v $sum$\npush.l.v $i$\nadd.v.v\npop.v.v $sum$ scope=local\n"
                : "push.l.v $sum$\n" + TwoIndex("r", "c") +
                      "push.v $a$ scope=local array\nadd.v.v\npop.v.v $sum$ scope=local\n";
    const Outcome o = Same(ForLoop(std::string(kSumInit) + fill, 30, pick + c.negative + "ok:\n" + access));
    EXPECT_NE(o.errors.find(c.write ? "Pop :: " : "Push :: "), std::string::npos);
    EXPECT_NE(o.errors.find("out of range"), std::string::npos);
  }
}

TEST_F(VMJitTest, ALoopThatCallsNumberBuiltinsEveryTurnRunsAsNativeCode) {
  Math_Register();
  // sum += sqrt(i) + point_distance(0, 0, i, i) + floor(i / 3) + max(i, 2, -1)
  const std::string calls =
      "push.l.v $sum$\npush.l.v $i$\ncall.i sqrt argc=1\nadd.v.v\n"
      "push.l.v $i$\npush.l.v $i$\npush.d 0\nconv.d.v\npush.d 0\nconv.d.v\ncall.i point_distance argc=4\nadd.v.v\n"
      "push.l.v $i$\npush.d 3\ndiv.d.v\ncall.i floor argc=1\nadd.v.v\n"
      "push.d -1\nconv.d.v\npush.d 2\nconv.d.v\npush.l.v $i$\ncall.i max argc=3\nadd.v.v\n"
      "pop.v.v $sum$ scope=local\n";
  const Outcome o = Same(ForLoop(kSumInit, 300, calls));
  EXPECT_EQ(o.errors, "");
  double expected = 0;
  for (int i = 0; i < 300; ++i) {
    expected += std::sqrt(static_cast<double>(i));
    expected += static_cast<float>(std::sqrt(2.0 * static_cast<float>(i) * static_cast<float>(i)));
    expected += std::floor(i / 3.0) + std::max(i, 2);
  }
  EXPECT_NEAR(VmJitRealOf(o), expected, 1e-3);
  EXPECT_NE(AnyNativeCode(), nullptr);
}

TEST_F(VMJitTest, NumberBuiltinsGivenOtherValuesLeaveTheNativeCode) {
  Math_Register();
  // Part of the way the argument becomes a string, a negative number, an
  // infinity, a bool or a 32-bit integer: the handler reads (or reports) it.
  const std::string pick =
      "push.l.v $i$\npop.v.v $k$ scope=local\n"
      "push.l.v $i$\npush.i 20\nset.i.v cmp=eq\nbf a\npush.s \"16\"\nconv.s.v\npop.v.v $k$ scope=local\na:\n"
      "push.l.v $i$\npush.i 30\nset.i.v cmp=eq\nbf b\npush.d -4\nconv.d.v\npop.v.v $k$ scope=local\nb:\n"
      "push.l.v $i$\npush.i 40\nset.i.v cmp=eq\nbf c\npush.d 1\npush.d 0\ndiv.d.d\nconv.d.v\n"
      "pop.v.v $k$ scope=local\nc:\n"
      "push.l.v $i$\npush.i 50\nset.i.v cmp=eq\nbf d\npush.b true\nconv.b.v\npop.v.v $k$ scope=local\nd:\n"
      "push.l.v $i$\npush.i 60\nset.i.v cmp=eq\nbf e\npush.i 9\nconv.i.v\npop.v.v $k$ scope=local\ne:\n";
  for (const char* call : {"call.i sqrt argc=1\n", "call.i sin argc=1\n", "call.i abs argc=1\n",
                           "push.d 2\nconv.d.v\ncall.i min argc=2\n", "push.d 1\nconv.d.v\ncall.i lengthdir_x argc=2\n"}) {
    SCOPED_TRACE(call);
    const Outcome o = Same(ForLoop(kSumInit, 70, pick + "push.l.v $sum$\npush.l.v $k$\n" + call +
                                                     "add.v.v\npop.v.v $sum$ scope=local\n"));
    if (std::string(call).find("sqrt") != std::string::npos) {
      EXPECT_NE(o.errors.find("negative"), std::string::npos);
    }
  }
  // A string that is no number: the handler reads it as not-a-number.
  const Outcome bad = Same(ForLoop(kSumInit, 20,
                                   "push.l.v $sum$\npush.l.v $i$\npush.i 7\nset.i.v cmp=eq\nbf n\npush.s \"x\"\n"
                                   "conv.s.v\ncall.i abs argc=1\nadd.v.v\nn:\npop.v.v $sum$ scope=local\n"));
  EXPECT_TRUE(std::isnan(VmJitRealOf(bad)));
  EXPECT_EQ(bad.errors, "");
}

TEST_F(VMJitTest, ALoopOverTextsRunsAsNativeCode) {
  Math_Register();
  // for (i = 0; i < 40; i++) { c = string_char_at(s, i); if (c == " ") sum += 1; out += string_upper(c);
  //   sum += string_pos("o", string_copy(s, i, 3)) + ord(chr(65 + i)); }  return out + string(sum)
  const std::string main =
      "push.s \"the fox\"\nconv.s.v\npop.v.v $s$ scope=local\npush.s \"\"\nconv.s.v\npop.v.v $out$ scope=local\n"
      "push.d 0\npop.v.d $sum$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n"
      "loop:\npush.l.v $i$\npush.i 40\nset.i.v cmp=lt\nbf done\n"
      "push.l.v $i$\npush.l.v $s$\ncall.i string_char_at argc=2\npop.v.v $c$ scope=local\n"
      "push.l.v $c$\npush.s \" \"\nset.s.v cmp=eq\nbf other\n"
      "push.l.v $sum$\npush.i 1\nadd.i.v\npop.v.v $sum$ scope=local\nother:\n"
      "push.l.v $out$\npush.l.v $c$\ncall.i string_upper argc=1\nadd.v.v\npop.v.v $out$ scope=local\n"
      "push.l.v $sum$\npush.i 3\nconv.i.v\npush.l.v $i$\npush.l.v $s$\ncall.i string_copy argc=3\n"
      "push.s \"o\"\nconv.s.v\ncall.i string_pos argc=2\nadd.v.v\n"
      "push.l.v $i$\npush.i 65\nadd.i.v\ncall.i chr argc=1\ncall.i ord argc=1\nadd.v.v\npop.v.v $sum$ scope=local\n"
      "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\n"
      "done:\npush.l.v $out$\npush.l.v $sum$\ncall.i string argc=1\nadd.v.v\nret.v\n";
  const Outcome o = Same(main);
  EXPECT_EQ(o.errors, "");
  const std::string s = "the fox";
  std::string out;
  int sum = 0;
  for (int i = 0; i < 40; ++i) {
    const size_t at = i < 1 ? 0 : static_cast<size_t>(i - 1);
    const std::string c = at < s.size() ? s.substr(at, 1) : "";
    if (c == " ") sum += 1;
    for (const char ch : c) out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const size_t found = s.substr(std::min(at, s.size()), 3).find('o');
    sum += (found == std::string::npos ? 0 : static_cast<int>(found) + 1) + 65 + i;
  }
  EXPECT_EQ(o.text, out + std::to_string(sum));
  EXPECT_NE(AnyNativeCode(), nullptr);
}

TEST_F(VMJitTest, StringsCopiedFromPlaceToPlaceInALoop) {
  Math_Register();
  // for (i = 0; i < 60; i++) { rest = s; rest = string_copy(rest, i, 5); t = rest; global.g = t;
  //   if (i == 30) x = i; else x = t;  y = x;  sum += string_length(global.g) + string_length(string(y));
  //   if (i == 20) t[2] = 1; }  return rest + global.g + string(sum)
  // The copies go into slots that hold a string, a real, nothing yet and
  // (once) an array, from slots that hold a string and (once) a real; every
  // string they leave behind is released once (the sanitizer build shows a
  // leak or a double release).
  const std::string main =
      "push.s \"the quick brown fox jumps over the lazy dog and runs to the hills\"\nconv.s.v\npop.v.v $s$ scope=local\n"
      "push.s \"\"\nconv.s.v\npop.v.v $rest$ scope=local\npush.d 0\npop.v.d $t$ scope=local\n"
      "push.d 0\npop.v.d $sum$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n"
      "loop:\npush.l.v $i$\npush.i 60\nset.i.v cmp=lt\nbf done\n"
      "push.l.v $s$\npop.v.v $rest$ scope=local\n"
      "push.i 5\nconv.i.v\npush.l.v $i$\npush.l.v $rest$\ncall.i string_copy argc=3\npop.v.v $rest$ scope=local\n"
      "push.l.v $rest$\npop.v.v $t$ scope=local\npush.l.v $t$\npop.v.v $g$ scope=global\n"
      "push.l.v $i$\npush.i 30\nset.i.v cmp=eq\nbf text\npush.l.v $i$\npop.v.v $x$ scope=local\nb copied\n"
      "text:\npush.l.v $t$\npop.v.v $x$ scope=local\ncopied:\npush.l.v $x$\npop.v.v $y$ scope=local\n"
      "push.l.v $sum$\npush.v $g$ scope=global\ncall.i string_length argc=1\nadd.v.v\n"
      "push.l.v $y$\ncall.i string argc=1\ncall.i string_length argc=1\nadd.v.v\npop.v.v $sum$ scope=local\n"
      "push.l.v $i$\npush.i 20\nset.i.v cmp=eq\nbf notarray\n"
      "push.d 1\nconv.d.v\npush.i 2\npop.v.v $t$ scope=local array\nnotarray:\n"
      "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\n"
      "done:\npush.l.v $rest$\npush.v $g$ scope=global\nadd.v.v\npush.l.v $sum$\ncall.i string argc=1\nadd.v.v\n"
      "ret.v\n";
  const Outcome o = Same(main);
  EXPECT_EQ(o.errors, "");
  const std::string s = "the quick brown fox jumps over the lazy dog and runs to the hills";
  int sum = 0;
  std::string rest;
  for (int i = 0; i < 60; ++i) {
    const size_t at = std::min(static_cast<size_t>(i < 1 ? 0 : i - 1), s.size());
    rest = s.substr(at, 5);
    sum += static_cast<int>(rest.size()) + (i == 30 ? 2 : static_cast<int>(rest.size()));
  }
  EXPECT_EQ(o.text, rest + rest + std::to_string(sum));
  EXPECT_NE(AnyNativeCode(), nullptr);
}

TEST_F(VMJitTest, CaseMapsOfTextsJustMadeAndOfTextsHeldElsewhere) {
  Math_Register();
  // for (i = 0; i < 30; i++) { out += string_upper(string_copy(s, i, 4)) + string_lower(s + "X")
  //   + string_upper(s) + string_upper(chr(97 + i)) + string_lower(string_copy(m, i, 3)); }
  // return out + s + m + chr(97) + chr(98 + 30)
  // A text only the call's argument holds is mapped where it lies; a text
  // that a variable, a constant or the shared one-byte values hold keeps
  // its case, and so does a multi-byte one.
  const std::string main =
      "push.s \"The Fox\"\nconv.s.v\npop.v.v $s$ scope=local\n"
      "push.s \"H\xC3\xA9LLO World\"\nconv.s.v\npop.v.v $m$ scope=local\n"
      "push.s \"\"\nconv.s.v\npop.v.v $out$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n"
      "loop:\npush.l.v $i$\npush.i 30\nset.i.v cmp=lt\nbf done\n"
      "push.l.v $out$\n"
      "push.i 4\nconv.i.v\npush.l.v $i$\npush.l.v $s$\ncall.i string_copy argc=3\ncall.i string_upper argc=1\nadd.v.v\n"
      "push.l.v $s$\npush.s \"X\"\nadd.s.v\ncall.i string_lower argc=1\nadd.v.v\n"
      "push.l.v $s$\ncall.i string_upper argc=1\nadd.v.v\n"
      "push.l.v $i$\npush.i 97\nadd.i.v\ncall.i chr argc=1\ncall.i string_upper argc=1\nadd.v.v\n"
      "push.i 3\nconv.i.v\npush.l.v $i$\npush.l.v $m$\ncall.i string_copy argc=3\ncall.i string_lower argc=1\nadd.v.v\n"
      "pop.v.v $out$ scope=local\n"
      "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\n"
      "done:\npush.l.v $out$\npush.l.v $s$\nadd.v.v\npush.l.v $m$\nadd.v.v\n"
      "push.i 97\nconv.i.v\ncall.i chr argc=1\nadd.v.v\npush.i 128\nconv.i.v\ncall.i chr argc=1\nadd.v.v\nret.v\n";
  const Outcome o = Same(main);
  EXPECT_EQ(o.errors, "");
  auto upper = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  const std::string s = "The Fox";
  // Characters of m: H, \xC3\xA9 (lower-case e acute), L, L, O, space, W ...
  const std::vector<std::string> m = {"H", "\xC3\xA9", "L", "L", "O", " ", "W", "o", "r", "l", "d"};
  std::string out;
  for (int i = 0; i < 30; ++i) {
    const size_t at = static_cast<size_t>(i < 1 ? 0 : i - 1);
    std::string copied;
    for (size_t k = at; k < at + 3 && k < m.size(); ++k) copied += m[k];
    out += upper(s.substr(std::min(at, s.size()), 4)) + lower(s + "X") + upper(s) +
           upper(std::string(1, static_cast<char>(97 + i))) + lower(copied);
  }
  EXPECT_EQ(o.text, out + s + "H\xC3\xA9LLO World" + "a" + "\xC2\x80");
}

TEST_F(VMJitTest, RepeatLoopsAndTheirCountOnTheStack) {
  const Outcome o = Same(std::string(kSumInit) + "push.d 0\npop.v.d $i$ scope=local\n"
                         "push.i 5000\ndup.i 0\npush.e 0\nset.i.i cmp=le\nbt rdone\nrloop:\n" + kSumAdd +
                         "push.l.v $i$\npush.l 1\nadd.l.v\npop.v.v $i$ scope=local\n"
                         "push.e 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt rloop\nrdone:\npopz.i\npush.l.v $sum$\nret.v\n");
  EXPECT_EQ(VmJitRealOf(o), 5000.0 * 4999 / 2);
}

TEST_F(VMJitTest, RelationsAtTheEdgesOfTheEpsilon) {
  // i runs over 0, 0.5 ... 9.5 against 5: with an epsilon of 0.5 the
  // differences of -0.5, 0 and 0.5 all sit on an edge. Counted: the
  // sequence (compare and branch, either way, to a record ahead) and the
  // compare alone (its bool taken as a number); and a loop whose back edge
  // is the relation, either way (running while it holds, or until it does).
  const double kept = g_compareEpsilon;
  for (double eps : {0.0, kept, 0.5}) {
    for (const char* relation : {"lt", "le", "eq", "ne", "ge", "gt"}) {
      g_compareEpsilon = eps;
      const std::string test = std::string("push.l.v $i$\npush.d 5\nset.d.v cmp=") + relation + "\n";
      for (const char* branch : {"bf", "bt"}) {
        SCOPED_TRACE(std::string(relation) + " " + branch + " eps " + std::to_string(eps));
        const std::string ahead =
            std::string(kSumInit) + "push.d 0\npop.v.d $n$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n"
            "loop:\npush.l.v $i$\npush.i 10\nset.i.v cmp=lt\nbf done\n" + test + branch + " skip\n"
            "push.l.v $sum$\npush.d 1\nadd.d.v\npop.v.v $sum$ scope=local\nskip:\n"
            "push.l.v $n$\n" + test + "conv.b.i\nadd.i.v\npop.v.v $n$ scope=local\n"
            "push.l.v $i$\npush.d 0.5\nadd.d.v\npop.v.v $i$ scope=local\nb loop\n"
            "done:\npush.l.v $sum$\npush.i 100\nmul.i.v\npush.l.v $n$\nadd.v.v\nret.v\n";
        Same(ahead);
        EXPECT_NE(AnyNativeCode(), nullptr);
        const std::string back =
            std::string(kSumInit) + "push.d 0\npop.v.d $i$ scope=local\n"
            "loop:\npush.l.v $sum$\npush.d 1\nadd.d.v\npop.v.v $sum$ scope=local\n"
            "push.l.v $i$\npush.d 0.5\nadd.d.v\npop.v.v $i$ scope=local\n" + test + branch + " loop\n"
            "push.l.v $sum$\nret.v\n";
        Same(back);
      }
    }
  }
  g_compareEpsilon = kept;
}

TEST_F(VMJitTest, LoopsNearTheLowWaterMarkGrowTheStackAsThePlainLoopDoes) {
  // Each level of the recursion runs a loop (native from its first turn on)
  // with its argument and frame below the last level's: the loops start
  // with the stack pointer everywhere around the mark, and the ones that
  // push (a repeat count, an index built on the stack) push across it.
  const std::string loops =
      "push.d 0\npop.v.d $sum$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n"
      "loop:\npush.l.v $i$\npush.i 3\nset.i.v cmp=lt\nbf done\n"
      "push.l.v $sum$\npush.l.v $i$\nadd.v.v\npop.v.v $sum$ scope=local\n"
      "push.l.v $i$\npush.l.v $i$\nconv.v.i\npush.i 2\nmul.i.i\npop.v.v $a$ scope=local array\n"
      "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\ndone:\n"
      "push.i 3\ndup.i 0\npush.e 0\nset.i.i cmp=le\nbt rdone\nrloop:\n"
      "push.l.v $sum$\npush.d 1\nadd.d.v\npop.v.v $sum$ scope=local\n"
      "push.e 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt rloop\nrdone:\npopz.i\n";
  LoadGame({{"main", "push.d 700\nconv.d.v\ncall.i down argc=1\nret.v\n"},
            {"gml_Script_down",
             "push.v $argument0$\npush.d 0\nset.d.v cmp=le\nbf deeper\npush.d 0\nconv.d.v\nret.v\n"
             "deeper:\n" + loops +
                 "push.v $argument0$\npush.d 1\nsub.d.v\ncall.i down argc=1\n"
                 "push.l.v $sum$\nadd.v.v\nret.v\n",
             1}},
           {{true, "down", 1}});
  Errors();  // the loader's own messages
  double results[3] = {};
  std::string errors[3];
  for (On loop : {On::kReference, On::kPlain, On::kNative}) {
    g_vmReferenceLoop = loop == On::kReference;
    g_vmJit = loop == On::kNative;
    g_vmJitThreshold = 1;
    const RValue v = Run(0);
    g_vmReferenceLoop = false;
    results[static_cast<int>(loop)] = v.real;
    errors[static_cast<int>(loop)] = Errors();
  }
  EXPECT_EQ(results[0], 700.0 * 6);
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
  EXPECT_EQ(errors[2], errors[0]);
}

int g_pumps = 0;
void CountPump() { ++g_pumps; }

// test_profile_frame(): the profiler begins a frame, its flag on from then.
void TestProfileFrame(RValue*, CInstance*, CInstance*, int, RValue*) { Profiler_BeginFrame(); }

std::vector<int32_t> g_depthsSeen;
// test_native_depth(): notes how many script calls C code sees running on
// the C stack.
void TestNativeDepth(RValue* result, CInstance*, CInstance*, int, RValue*) {
  g_depthsSeen.push_back(g_vmNativeDepth);
  result->kind = VALUE_REAL;
  result->real = 0;
}

TEST_F(VMJitTest, CCodeReachedFromNativeCallsSeesHowManyCallsRunOnTheCStack) {
  // The loop calls f(i), f calls h(i), each with native code from its first
  // calls: the native calls of native code leave the count that C code
  // reads as it is, and set it on the ways into C code. On the 150th call
  // h leaves its native code at a built-in it does not run (the plain loop
  // runs it, with f's and h's calls on the C stack); on the 200th f calls
  // the built-in itself (out of f's native code, one call on the C stack).
  Function_Add("test_native_depth", TestNativeDepth, 0);
  const std::string main = ForLoop(kSumInit, 300,
                                   "push.l.v $sum$\npush.l.v $i$\ncall.i f argc=1\nadd.v.v\npop.v.v $sum$ scope=local\n");
  const mkgame::CodeEntry f = {"gml_Script_f",
                               "push.v $argument0$\npush.d 200\nset.d.v cmp=eq\nbf deeper\n"
                               "call.i test_native_depth argc=0\npopz.v\n"
                               "deeper:\npush.v $argument0$\ncall.i h argc=1\nret.v\n",
                               1};
  const mkgame::CodeEntry h = {"gml_Script_h",
                               "push.v $argument0$\npush.d 150\nset.d.v cmp=eq\nbf plain\n"
                               "call.i test_native_depth argc=0\npopz.v\nplain:\npush.v $argument0$\nret.v\n",
                               1};
  for (On loop : {On::kPlain, On::kNative}) {
    SCOPED_TRACE(loop == On::kNative ? "native" : "plain");
    LoadGame({{"main", main}, f, h}, {{true, "f", 1}, {true, "h", 2}});
    Errors();
    g_depthsSeen.clear();
    const Outcome o = RunLoaded(loop, 0);
    EXPECT_EQ(VmJitRealOf(o), 300.0 * 299 / 2);
    EXPECT_EQ(o.errors, "");
    // (The plain loop alone runs every call on the value stack.)
    const std::vector<int32_t> expected = loop == On::kNative ? std::vector<int32_t>{2, 1} : std::vector<int32_t>{0, 0};
    EXPECT_EQ(g_depthsSeen, expected);
    EXPECT_EQ(g_vmNativeDepth, 0);
  }
}

TEST_F(VMJitTest, TheProfilerSwitchedOnInsideACallSeesEveryLaterCallOfTheLoopsNativeCode) {
  // The loop calls f(i) 300 times; f's 150th call switches the profiler on
  // (leaving f's native code; the loop's native code goes on). Every later
  // call is the profiler's to count, on the plain loop and from native code.
  Function_Add("test_profile_frame", TestProfileFrame, 0);
  const std::string main = ForLoop(kSumInit, 300,
                                   "push.l.v $sum$\npush.l.v $i$\ncall.i f argc=1\nadd.v.v\npop.v.v $sum$ scope=local\n");
  const mkgame::CodeEntry f = {"gml_Script_f",
                               "push.v $argument0$\npush.d 150\nset.d.v cmp=eq\nbf plain\n"
                               "call.i test_profile_frame argc=0\npopz.v\nplain:\npush.v $argument0$\nret.v\n",
                               1};
  uint64_t counted[2] = {};
  for (On loop : {On::kPlain, On::kNative}) {
    SCOPED_TRACE(loop == On::kNative ? "native" : "plain");
    Profiler_Free();
    Profiler_Init(nullptr, 0);
    Profiler_SetDebuggerEnabled(true);
    LoadGame({{"main", main}, f}, {{true, "f", 1}});
    Errors();
    const Outcome o = RunLoaded(loop, 0);
    EXPECT_EQ(VmJitRealOf(o), 300.0 * 299 / 2);
    EXPECT_EQ(o.errors, "");
    const uint32_t key = uint32_t{PROFILE_CODE} << 28 | static_cast<uint32_t>(Script_At(0)->GetCode()->codeIndex);
    for (const ProfilerNode& node : Profiler_Nodes()) {
      if (node.key == key) counted[loop == On::kNative ? 1 : 0] += node.calls;
    }
    Profiler_Free();
  }
  EXPECT_EQ(counted[0], 149u);
  EXPECT_EQ(counted[1], counted[0]);
}

TEST_F(VMJitTest, NativeCodeCompiledBeforeJavaScriptModeCallsNoNativeCodeInIt) {
  // A second run of the same loop with the mode set straight in the flag:
  // the loop's calls go to the plain loop, which runs none of f's native
  // code in that mode.
  const std::string main = ForLoop(kSumInit, 300,
                                   "push.l.v $sum$\npush.l.v $i$\ncall.i f argc=1\nadd.v.v\npop.v.v $sum$ scope=local\n");
  LoadGame({{"main", main}, {"gml_Script_f", "push.v $argument0$\nret.v\n", 1}}, {{true, "f", 1}});
  Errors();
  const Outcome first = RunLoaded(On::kNative, 0);
  EXPECT_EQ(VmJitRealOf(first), 300.0 * 299 / 2);
  const VMDecoded* callee = Script_At(0)->GetCode()->code->decoded;
  ASSERT_NE(callee, nullptr);
  ASSERT_NE(callee->entry, nullptr);
  // (Its returns to native code set a mark; those to the plain loop count.)
  EXPECT_TRUE(callee->entryBackToNative);
  EXPECT_EQ(callee->entryExits, 0u);
  const uint32_t returns = callee->entryReturns;
  const_cast<VMDecoded*>(callee)->entryBackToNative = false;
  const bool saved = g_javaScriptMode;
  g_javaScriptMode = true;
  const Outcome second = RunLoaded(On::kNative, 0);
  g_javaScriptMode = saved;
  EXPECT_EQ(VmJitRealOf(second), 300.0 * 299 / 2);
  EXPECT_EQ(callee->entryReturns, returns);
  EXPECT_FALSE(callee->entryBackToNative);
  // And back out of the mode, native code calls it again.
  RunLoaded(On::kNative, 0);
  EXPECT_TRUE(callee->entryBackToNative);
  EXPECT_EQ(callee->entryExits, 0u);
}

TEST_F(VMJitTest, NativeCodeWhoseScriptTableIsGoneLeavesItsCallsToThePlainLoop) {
  // The loop's native code called f; then the script table is dropped (f
  // itself kept alive, its native code with it). The same loop run again
  // reports the missing script as the plain loop does rather than calling
  // what f was. (The loop skips the call at i == global.skip: the second
  // run's first call comes from native code.)
  const std::string main =
      ForLoop(kSumInit, 300,
              "push.l.v $i$\npush.v $skip$ scope=global\nset.v.v cmp=ne\nbf skip\n"
              "push.l.v $sum$\npush.l.v $i$\ncall.i f argc=1\nadd.v.v\npop.v.v $sum$ scope=local\nskip:\n");
  const auto skipAt = [](int i) {
    return mkgame::CodeEntry{"skip" + std::to_string(i),
                             "push.d " + std::to_string(i) + "\npop.v.d $skip$ scope=global\nexit.i\n"};
  };
  std::string errors[2];
  for (On loop : {On::kPlain, On::kNative}) {
    SCOPED_TRACE(loop == On::kNative ? "native" : "plain");
    LoadGame({{"main", main}, {"gml_Script_f", "push.v $argument0$\nret.v\n", 1}, skipAt(-1), skipAt(0)},
             {{true, "f", 1}});
    Errors();
    Run(2);
    EXPECT_EQ(VmJitRealOf(RunLoaded(loop, 0)), 300.0 * 299 / 2);
    CScript* f = g_scriptRecords[0];
    ASSERT_NE(f, nullptr);
    g_scriptRecords[0] = nullptr;
    Script_FreeAll();
    Run(3);
    errors[loop == On::kNative ? 1 : 0] = RunLoaded(loop, 0).errors;
    CScript::Delete(f);
  }
  EXPECT_NE(errors[0], "");
  EXPECT_EQ(errors[1], errors[0]);
}

TEST_F(VMJitTest, FreeingTheDecodedFormOfAScriptThatNativeCodeCallsSendsItsCallsToThePlainLoop) {
  // Native code's calls of f take f's decoded form as it was found: freeing
  // it (as a buffer that goes or changes frees it) moves the count they
  // check on, and the loop run again calls f's new form, by the plain loop
  // first. Freeing a form that no native code calls moves nothing.
  const std::string main = ForLoop(kSumInit, 300,
                                   "push.l.v $sum$\npush.l.v $i$\ncall.i f argc=1\nadd.v.v\npop.v.v $sum$ scope=local\n");
  LoadGame({{"main", main}, {"gml_Script_f", "push.v $argument0$\nret.v\n", 1}, {"other", "push.d 1\nexit.i\n"}},
           {{true, "f", 1}});
  Errors();
  EXPECT_EQ(VmJitRealOf(RunLoaded(On::kNative, 0)), 300.0 * 299 / 2);
  VMBuffer* other = codes_[2]->code;
  Run(2);
  ASSERT_NE(other->decoded, nullptr);
  const uint64_t count = g_vmNativeCalls & 0x7FFFFFFF;
  VM_FreeDecoded(other->decoded);
  other->decoded = nullptr;
  EXPECT_EQ(g_vmNativeCalls & 0x7FFFFFFF, count);
  VMBuffer* f = Script_At(0)->GetCode()->code;
  ASSERT_NE(f->decoded, nullptr);
  ASSERT_TRUE(f->decoded->nativeCallee);
  VM_FreeDecoded(f->decoded);
  f->decoded = nullptr;
  EXPECT_NE(g_vmNativeCalls & 0x7FFFFFFF, count);
  const Outcome again = RunLoaded(On::kNative, 0);
  EXPECT_EQ(VmJitRealOf(again), 300.0 * 299 / 2);
  EXPECT_EQ(again.errors, "");
  ASSERT_NE(f->decoded, nullptr);
  EXPECT_NE(f->decoded->entry, nullptr);
}

TEST_F(VMJitTest, TheWindowPumpRunsEvery4096BranchesAsOnThePlainLoop) {
  // The platform's event pump runs once for each pump of the window
  // messages: as often from native code as from the plain loop, and the
  // loop goes on where it left.
  Platform_SetEventPump(&CountPump);
  int pumps[2] = {};
  for (On loop : {On::kPlain, On::kNative}) {
    g_pumps = 0;
    g_vmBranchCount = 0;
    const Outcome o = RunOn(loop, ForLoop(kSumInit, 5000, kSumAdd));
    EXPECT_EQ(o.branches, 10001u);
    EXPECT_EQ(VmJitRealOf(o), 5000.0 * 4999 / 2);
    EXPECT_EQ(o.errors, "");
    pumps[loop == On::kNative ? 1 : 0] = g_pumps;
  }
  Platform_SetEventPump(nullptr);
  EXPECT_EQ(pumps[0], 2);
  EXPECT_EQ(pumps[1], pumps[0]);
}

struct DivideCase {
  const char* a;
  const char* b;
};

// The item types a constant may be pushed as: d always, i and l when it is
// a whole number of their width.
std::vector<char> TypesOf(const char* text) {
  const double v = std::strtod(text, nullptr);
  std::vector<char> types = {'d'};
  if (v == std::trunc(v) && std::fabs(v) < 9.2e18 && std::strchr(text, '.') == nullptr &&
      std::strchr(text, 'e') == nullptr && std::strchr(text, 'n') == nullptr) {
    types.push_back('l');
    if (v >= -2147483648.0 && v <= 2147483647.0) types.push_back('i');
  }
  return types;
}

// Every global variable's kind, flags and bits.
std::string GlobalBits() {
  std::ostringstream s;
  const QZObjectBase* g = g_globalObject;
  for (int32_t i = 0; g && g->slots && i < g->slotCount; ++i) {
    s << g->slots[i].kind << "/" << g->slots[i].flags << "/" << g->slots[i].v64 << " ";
  }
  return s.str();
}

TEST_F(VMJitTest, DivRemAndModAtTheEdgesOfEveryPair) {
  // g_k = x op y three times round a loop, for every spelling k: the
  // operands as variables, as constants of every width and as items, the
  // result stored or left on the stack. Every value and every error (the
  // run stops at the first) as the handlers make them: fmod's sign of a
  // zero, the wrap of the one quotient that does not fit, truncation of
  // divisors below one, out-of-range operands and not-a-number.
  static const char* const kValues[] = {"7", "-7", "-4", "4", "0", "-0", "2147483647", "-2147483648",
                                        "7.5", "-7.5", "1e300", "9007199254740993", "-9223372036854775808", "nan"};
  static const char* const kDivisors[] = {"2", "-2", "1", "-1", "0", "0.5", "-0.5", "1e-11", "3",
                                          "2147483648", "-2147483648", "2147483647", "1e300", "2.5"};
  static const char* const kOps[] = {"div", "rem", "mod"};
  int clean = 0;
  for (const char* op : kOps) {
    // One game holds every program of the operator, as loading a game per
    // program would take most of the time.
    std::vector<std::string> mains;
    for (const char* a : kValues) {
      for (const char* b : kDivisors) {
        const std::vector<char> as = TypesOf(a), bs = TypesOf(b);
        const std::string o(op);
        auto item = [](char t, const char* v) { return "push." + std::string(1, t) + " " + v + "\n"; };
        std::vector<std::string> bodies;
        for (char t : bs) bodies.push_back("push.l.v $x$\n" + item(t, b) + o + "." + t + ".v\n");
        for (char t : as) bodies.push_back(item(t, a) + "push.l.v $y$\n" + o + ".v." + t + "\n");
        bodies.push_back("push.l.v $x$\npush.l.v $y$\n" + o + ".v.v\n");
        bodies.push_back("push.l.v $x$\npush.l.v $y$\n" + o + ".v.v\npush.i.e 0\nadd.i.v\n");
        bodies.push_back("push.l.v $x$\n" + item('i', "3") + o + ".i.v\npush.i.e 0\nadd.i.v\n");
        for (char t1 : as) {
          for (char t2 : bs) {
            const char result = t1 == 'd' || t2 == 'd' ? 'd' : t1 == 'l' || t2 == 'l' ? 'l' : 'i';
            bodies.push_back(item(t1, a) + item(t2, b) + o + "." + t2 + "." + t1 + "\nconv." + result + ".v\n");
          }
        }
        for (bool reversed : {false, true}) {
          std::string init = "push.d " + std::string(a) + "\npop.v.d $x$ scope=local\npush.d " + b +
                             "\npop.v.d $y$ scope=local\n";
          std::string body;
          for (size_t k = 0; k < bodies.size(); ++k) {
            const size_t at = reversed ? bodies.size() - 1 - k : k;
            const std::string g = "$g" + std::to_string(at) + "$ scope=global\n";
            init += "push.d -1\npop.v.d " + g;
            body += bodies[at] + "pop.v.v " + g;
          }
          const std::string main = init + "push.d 0\npop.v.d $i$ scope=local\n"
                                   "loop:\npush.l.v $i$\npush.i 3\nset.i.v cmp=lt\nbf done\n" + body +
                                   "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\n"
                                   "done:\npush.d 0\nconv.d.v\nret.v\n";
          mains.push_back(main);
        }
      }
    }
    std::vector<mkgame::CodeEntry> codes;
    for (size_t i = 0; i < mains.size(); ++i) codes.push_back({"main" + std::to_string(i), mains[i]});
    LoadGame(codes);
    Errors();
    for (size_t i = 0; i < mains.size(); ++i) {
      std::string globals[3];
      Outcome outcomes[3];
      int n = 0;
      for (On on : {On::kReference, On::kPlain, On::kNative}) {
        outcomes[n] = RunLoaded(on, static_cast<int>(i));
        globals[n++] = GlobalBits();
      }
      EXPECT_EQ(outcomes[1], outcomes[0]);
      EXPECT_EQ(outcomes[2], outcomes[0]);
      EXPECT_EQ(globals[1], globals[0]);
      EXPECT_EQ(globals[2], globals[0]);
      if (outcomes[0].errors.empty()) ++clean;
      if (HasFailure()) {
        ADD_FAILURE() << mains[i];
        return;
      }
    }
  }
  // Most pairs run through; the rest end in the handlers' errors.
  EXPECT_GT(clean, 300);
  EXPECT_LT(clean, 1000);
}

TEST_F(VMJitTest, ModAndRemResultsOfKnownPairs) {
  // The values themselves, on native code: the sign of a zero remainder,
  // the quotient that wraps, truncated divisors.
  const struct {
    const char* x;
    const char* op;
    const char* y;
    double want;
  } kCases[] = {{"-4", "mod", "2", -0.0},  {"4", "mod", "-2", 0.0},   {"-7", "mod", "2", -1.0},
                {"7.5", "mod", "2", 1.5},  {"-7", "rem", "2", -3.0},  {"7", "rem", "-2.5", -3.0},
                {"-9223372036854775808", "rem", "-1", -9223372036854775808.0}, {"1e300", "rem", "3", -3074457345618258602.0}};
  for (const auto& c : kCases) {
    const Outcome o = Same("push.d " + std::string(c.x) + "\npop.v.d $x$ scope=local\npush.d 0\npop.v.d $r$ scope=local\n"
                           "push.d 0\npop.v.d $i$ scope=local\nloop:\npush.l.v $i$\npush.i 3\nset.i.v cmp=lt\nbf done\n"
                           "push.l.v $x$\npush.d " + c.y + "\n" + c.op + ".d.v\npop.v.v $r$ scope=local\n"
                           "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\ndone:\npush.l.v $r$\nret.v\n");
    EXPECT_EQ(o.errors, "") << c.x << " " << c.op << " " << c.y;
    const double got = VmJitRealOf(o);
    EXPECT_EQ(got, c.want) << c.x << " " << c.op << " " << c.y;
    EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.x << " " << c.op << " " << c.y;
  }
  EXPECT_NE(AnyNativeCode(), nullptr);
}

TEST_F(VMJitTest, ResultsLeftOnTheStackStoredIntoElements) {
  // a[i] = 3 + 4 (32-bit items), b[i] = 2.5 + 1 (reals), c[i + 1] = i + 1
  // (a variable, at the index j + n); then each read back into the sum.
  const char* const body =
      "push.i 3\npush.i 4\nadd.i.i\npush.l.v $i$\nconv.v.i\npop.v.i $a$ array scope=local\n"
      "push.d 2.5\npush.d 1\nadd.d.d\npush.l.v $i$\nconv.v.i\npop.v.d $b$ array scope=local\n"
      "push.l.v $i$\npush.i 1\nadd.i.v\npush.l.v $i$\npush.e 1\nadd.i.v\nconv.v.i\npop.v.v $c$ array scope=local\n"
      "push.l.v $sum$\npush.l.v $i$\nconv.v.i\npush.v $a$ array scope=local\nadd.v.v\npop.v.v $sum$ scope=local\n"
      "push.l.v $sum$\npush.l.v $i$\nconv.v.i\npush.v $b$ array scope=local\nadd.v.v\npop.v.v $sum$ scope=local\n"
      "push.l.v $sum$\npush.l.v $i$\npush.e 1\nadd.i.v\nconv.v.i\npush.v $c$ array scope=local\nadd.v.v\n"
      "pop.v.v $sum$ scope=local\n";
  // The arrays filled first: the loop stores over elements that exist.
  const std::string init = std::string(kSumInit) +
                           "push.d 0\npop.v.d $f$ scope=local\nfill:\npush.l.v $f$\npush.i 202\nset.i.v cmp=lt\n"
                           "bf filled\npush.d 0\npush.l.v $f$\nconv.v.i\npop.v.d $a$ array scope=local\n"
                           "push.d 0\npush.l.v $f$\nconv.v.i\npop.v.d $b$ array scope=local\n"
                           "push.d 0\npush.l.v $f$\nconv.v.i\npop.v.d $c$ array scope=local\n"
                           "push.l.v $f$\npush.i 1\nadd.i.v\npop.v.v $f$ scope=local\nb fill\nfilled:\n";
  const Outcome o = Same(ForLoop(init, 200, body));
  EXPECT_EQ(o.errors, "");
  // the sum of 7 + 3.5 + (i + 1) for i below 200
  EXPECT_EQ(VmJitRealOf(o), 200 * 10.5 + 199.0 * 200 / 2 + 200);
  EXPECT_NE(AnyNativeCode(), nullptr);
  // The elements themselves, kind and all.
  const std::string loop = ForLoop(init, 200, body);
  const std::string tail = "done:\npush.l.v $sum$\nret.v\n";
  ASSERT_NE(loop.find(tail), std::string::npos);
  for (const char* array : {"a", "b", "c"}) {
    const Outcome element = Same(loop.substr(0, loop.find(tail)) + "done:\npush.i.e 7\npush.v $" + array +
                                 "$ array scope=local\nret.v\n");
    EXPECT_EQ(element.kind, static_cast<uint32_t>(VALUE_REAL)) << array;
  }
}

void Ninety(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, 90.0); }

// The inline string_length, string_char_at and test of a character against
// a constant, at their edges: multi-byte texts, the empty text, positions
// below 1, past the end and out of 32 bits, a text that only the argument
// holds (a join's), an equal text that is not the shared one-byte value, a
// number given for the text.
TEST_F(VMJitTest, TextFastPathsInNativeCodeAtTheirEdges) {
  Math_Register();
  // Every shared one-byte value made (as a long run makes them): a byte
  // read from the wrong place finds one too.
  for (int c = 0; c < 256; ++c) RefString_Release(RefString_Byte(static_cast<unsigned char>(c)));
  // for (i = 0; i < 12; i++) { t = texts by i; n = string_length(t) + string_length(t + "!");
  //   c = string_char_at(t, position by i); if (c == "a") sum += 1; if (c != "\u00e9") sum += 10;
  //   if (t + "" == "ab") sum += 100; sum += n; out += c; }  return out + string(sum)
  const std::string body =
      // t: "", "a", "ab" (a join: only t holds it), "h\u00e9llo", "\u00e9" in turn
      "push.l.v $k$\npush.i 1\nadd.i.v\npop.v.v $k$ scope=local\npush.l.v $k$\npush.i 5\nset.i.v cmp=eq\nbf k5\n"
      "push.d 0\npop.v.d $k$ scope=local\nk5:\n"
      "push.s \"\"\nconv.s.v\npop.v.v $t$ scope=local\n"
      "push.l.v $k$\npush.i 1\nset.i.v cmp=eq\nbf t2\npush.s \"a\"\nconv.s.v\npop.v.v $t$ scope=local\nt2:\n"
      "push.l.v $k$\npush.i 2\nset.i.v cmp=eq\nbf t3\npush.s \"a\"\nconv.s.v\npush.s \"b\"\nadd.s.v\n"
      "pop.v.v $t$ scope=local\nt3:\n"
      "push.l.v $k$\npush.i 3\nset.i.v cmp=eq\nbf t4\npush.s \"h\xC3\xA9llo\"\nconv.s.v\npop.v.v $t$ scope=local\nt4:\n"
      "push.l.v $k$\npush.i 4\nset.i.v cmp=eq\nbf t5\npush.s \"\xC3\xA9\"\nconv.s.v\npop.v.v $t$ scope=local\nt5:\n"
      // n = string_length(t) + string_length(t + "!")
      "push.l.v $t$\ncall.i string_length argc=1\npush.l.v $t$\npush.s \"!\"\nadd.s.v\n"
      "call.i string_length argc=1\nadd.v.v\npop.v.v $n$ scope=local\n"
      // p: 0, 1, 2, 3000000000, -5, 5 in turn
      "push.l.v $q$\npush.i 1\nadd.i.v\npop.v.v $q$ scope=local\npush.l.v $q$\npush.i 6\nset.i.v cmp=eq\nbf q6\n"
      "push.d 0\npop.v.d $q$ scope=local\nq6:\npush.l.v $q$\npop.v.v $p$ scope=local\n"
      "push.l.v $p$\npush.i 3\nset.i.v cmp=eq\nbf p4\npush.d 3000000000\npop.v.d $p$ scope=local\np4:\n"
      "push.l.v $p$\npush.i 4\nset.i.v cmp=eq\nbf p5\npush.d -5\npop.v.d $p$ scope=local\np5:\n"
      "push.l.v $p$\npush.l.v $t$\ncall.i string_char_at argc=2\npop.v.v $c$ scope=local\n"
      "push.l.v $c$\npush.s \"a\"\nset.s.v cmp=eq\nbf c2\npush.l.v $sum$\npush.i 1\nadd.i.v\npop.v.v $sum$ scope=local\n"
      "c2:\npush.l.v $c$\npush.s \"\xC3\xA9\"\nset.s.v cmp=ne\nbf c3\npush.l.v $sum$\npush.i 10\nadd.i.v\n"
      "pop.v.v $sum$ scope=local\nc3:\n"
      "push.l.v $t$\npush.s \"\"\nadd.s.v\npush.s \"ab\"\nset.s.v cmp=eq\nbf c4\npush.l.v $sum$\npush.i 100\nadd.i.v\n"
      "pop.v.v $sum$ scope=local\nc4:\n"
      "push.l.v $sum$\npush.l.v $n$\nadd.v.v\npop.v.v $sum$ scope=local\n"
      "push.l.v $out$\npush.l.v $c$\nadd.v.v\npop.v.v $out$ scope=local\n";
  const std::string main = "push.s \"\"\nconv.s.v\npop.v.v $out$ scope=local\npush.d -1\npop.v.d $k$ scope=local\n"
                           "push.d -1\npop.v.d $q$ scope=local\n" +
                           ForLoop(kSumInit, 12, body).substr(0, ForLoop(kSumInit, 12, body).rfind("push.l.v $sum$\nret.v")) +
                           "push.l.v $out$\npush.l.v $sum$\ncall.i string argc=1\nadd.v.v\nret.v\n";
  // The plain loop's run decodes every record first, so that the native
  // code runs all of them.
  const Outcome ref = RunOn(On::kReference, main);
  LoadGame({{"main", main}});
  Errors();
  EXPECT_EQ(RunLoaded(On::kPlain, 0), ref);
  const Outcome o = RunLoaded(On::kNative, 0);
  EXPECT_EQ(o, ref);
  EXPECT_EQ(o.errors, "");
  const std::vector<std::string> texts = {"", "a", "ab", "h\xC3\xA9llo", "\xC3\xA9"};
  const std::vector<int> lengths = {0, 1, 2, 5, 1};
  const std::vector<double> positions = {0, 1, 2, 3000000000.0, -5, 5};
  std::string out;
  int sum = 0;
  for (int i = 0; i < 12; ++i) {
    const size_t k = static_cast<size_t>(i % 5);
    const std::string& t = texts[k];
    // positions: 0 and below and out of 32 bits read as the first character
    const double p = positions[static_cast<size_t>(i % 6)];
    const int at = p < 1 || p > 2147483647.0 ? 0 : static_cast<int>(p) - 1;
    std::string c;
    if (k == 3) {
      const std::vector<std::string> chars = {"h", "\xC3\xA9", "l", "l", "o"};
      c = at < 5 ? chars[static_cast<size_t>(at)] : "";
    } else if (k == 4) {
      c = at < 1 ? t : "";
    } else {
      c = static_cast<size_t>(at) < t.size() ? t.substr(static_cast<size_t>(at), 1) : "";
    }
    if (c == "a") sum += 1;
    if (c != "\xC3\xA9") sum += 10;
    if (t == "ab") sum += 100;
    sum += lengths[k] * 2 + 1;
    out += c;
  }
  EXPECT_EQ(o.text, out + std::to_string(sum));
  EXPECT_NE(AnyNativeCode(), nullptr);
}

// Native code that pushes a kept constant by its address, or works out a
// text function inline, goes on doing what the plain loop does when the
// kept values are let go of and when the function's entry changes.
TEST_F(VMJitTest, NativeTextPathsFollowTheKeptConstantsAndTheFunctionTable) {
  Math_Register();
  // out = "xy"; for (i = 0; i < 30; i++) { out = string_copy(out + "xy", 1, 4); if (out == "xyxy") sum += string_length(out); }
  const std::string body =
      "push.i 4\nconv.i.v\npush.i 1\nconv.i.v\npush.l.v $out$\npush.s \"xy\"\nadd.s.v\ncall.i string_copy argc=3\n"
      "pop.v.v $out$ scope=local\npush.l.v $out$\npush.s \"xyxy\"\nset.s.v cmp=eq\nbf no\n"
      "push.l.v $sum$\npush.l.v $out$\ncall.i string_length argc=1\nadd.v.v\npop.v.v $sum$ scope=local\nno:\n";
  const std::string main = "push.s \"xy\"\nconv.s.v\npop.v.v $out$ scope=local\n" + ForLoop(kSumInit, 30, body);
  LoadGame({{"main", main}});
  Errors();
  const Outcome first = RunLoaded(On::kNative, 0);
  EXPECT_EQ(VmJitRealOf(first), 30.0 * 4);
  ASSERT_NE(AnyNativeCode(), nullptr);
  // The kept values go (as at shutdown); texts made now may take their
  // blocks.
  VM_FreeStringConstants();
  std::vector<RefString*> others;
  for (int i = 0; i < 8; ++i) others.push_back(RefString_New(i % 2 ? "ab" : "abcd"));
  EXPECT_EQ(RunLoaded(On::kNative, 0), first);
  for (RefString* s : others) RefString_Release(s);
  // Another handler under the name: the native code calls it.
  Function_Replace("string_length", Ninety);
  EXPECT_EQ(VmJitRealOf(RunLoaded(On::kNative, 0)), 30.0 * 90);
}

}  // namespace
