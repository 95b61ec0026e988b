// The plain loop's decoded fast paths against the reference loop, which runs
// every instruction through its handler: the same programs must give the same
// value, the same errors and the same branch count either way, on the fast
// paths and on every way off them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "vm/function_lookup.h"
#include "vm/vm_decode.h"
#include "vm/vm_internal.h"
#include "vm/vm_jit.h"
#include "vm/vm_startup.h"
#include "support/vm_fixture.h"

namespace {

using mkgame::CodeEntry;
using mkgame::ScriptEntry;

using Outcome = VMOutcome;

class VMFastTest : public VMTest {
 protected:
  void TearDown() override {
    g_vmReferenceLoop = false;
    g_vmJit = true;
    g_vmJitThreshold = kVMJitDefaultThreshold;
    VMTest::TearDown();
  }

  Outcome RunIn(bool reference, const std::vector<CodeEntry>& codes, const std::vector<ScriptEntry>& scripts,
                const std::function<void()>& prepare) {
    LoadGame(codes, scripts);
    Errors();  // the loader's own messages
    if (prepare) prepare();
    g_vmReferenceLoop = reference;
    const uint32_t before = g_vmBranchCount;
    const RValue v = Run(0);
    g_vmReferenceLoop = false;
    return VMOutcome_Of(v, g_vmBranchCount - before, Errors());
  }

  // Runs the program on both loops; the fast loop's outcome.
  Outcome Same(const std::vector<CodeEntry>& codes, const std::vector<ScriptEntry>& scripts = {},
               const std::function<void()>& prepare = {}) {
    const Outcome ref = RunIn(true, codes, scripts, prepare);
    const Outcome fast = RunIn(false, codes, scripts, prepare);
    EXPECT_EQ(fast.kind, ref.kind);
    EXPECT_EQ(fast.flags, ref.flags);
    EXPECT_EQ(fast.bits, ref.bits);
    EXPECT_EQ(fast.text, ref.text);
    EXPECT_EQ(fast.errors, ref.errors);
    EXPECT_EQ(fast.branches, ref.branches);
    return fast;
  }
  Outcome Same(const std::string& main) { return Same({{"main", main}}); }

  // The kinds of record the first code's decoded form holds (sequences by
  // their family).
  std::vector<int> DecodedKinds() {
    std::vector<int> kinds;
    VMDecoded* d = codes_.empty() || !codes_[0]->code ? nullptr : codes_[0]->code->decoded;
    if (!d) return kinds;
    for (int32_t i = 0; i < d->count; ++i) kinds.push_back(VMOp_Family(d->ops[i].kind));
    return kinds;
  }
};

double RealOf(const Outcome& o) {
  double r;
  std::memcpy(&r, &o.bits, 8);
  return r;
}

// sum and i count up to n in locals: compare-and-branch, operators into locals.
std::string CountingLoop(const std::string& init, int n) {
  return init +
         "loop:\npush.l.v $i$\npush.i " + std::to_string(n) + "\nset.i.v cmp=lt\nbf done\n"
         "push.l.v $sum$\npush.l.v $i$\nadd.v.v\npop.v.v $sum$ scope=local\n"
         "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\n"
         "done:\npush.l.v $sum$\nret.v\n";
}

TEST_F(VMFastTest, ACountingLoopRunsAsSequences) {
  const Outcome o = Same(CountingLoop("push.d 0\npop.v.d $sum$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n", 100));
  EXPECT_EQ(o.kind, VALUE_REAL);
  EXPECT_EQ(RealOf(o), 4950.0);
  EXPECT_EQ(o.errors, "");
  EXPECT_EQ(o.branches, 201u);
  const std::vector<int> kinds = DecodedKinds();
  for (int k : {kOpMove, kOpCompareBranch, kOpArithToLocal, kOpBranch}) {
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), k), kinds.end()) << k;
  }
}

TEST_F(VMFastTest, LocalsOfOtherKindsLeaveTheSequences) {
  const char* cases[] = {
      // A bool local: the operators keep the bool kind.
      "push.b true\nconv.b.v\npop.v.v $sum$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n",
      // 32-bit and 64-bit integer locals.
      ("push.d 2\nconv.d.v\ncall.i test_int32 argc=1\npop.v.v $sum$ scope=local\n"
       "push.d 0\nconv.d.v\ncall.i test_int32 argc=1\npop.v.v $i$ scope=local\n"),
      "push.d 2\nconv.d.v\ncall.i test_int64 argc=1\npop.v.v $sum$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n",
      // A string sum: the first addition is an error.
      "push.s \"a\"\npop.v.s $sum$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n",
      // Never set: the read is an error.
      "push.d 0\npop.v.d $i$ scope=local\n",
      "push.d 0\npop.v.d $sum$ scope=local\n",
  };
  for (const char* init : cases) {
    SCOPED_TRACE(init);
    Same(CountingLoop(init, 5));
  }
}

TEST_F(VMFastTest, StoresOverValuesThatOwnSomethingTakeTheHandler) {
  // The string in x is released by the store; an array in y too.
  const Outcome o = Same(
      "push.s \"text\"\npop.v.s $x$ scope=local\n"
      "push.d 1\nconv.d.v\npush.i 0\npop.v.v $y$ scope=local array\n"
      "push.d 1\npop.v.d $a$ scope=local\n"
      "push.l.v $a$\npush.i 2\nadd.i.v\npop.v.v $x$ scope=local\n"
      "push.l.v $a$\npush.l.v $x$\nmul.v.v\npop.v.v $y$ scope=local\n"
      "push.l.v $x$\npop.v.v $a$ scope=local nodelete\n"
      "push.l.v $y$\npush.l.v $a$\nsub.v.v\nret.v\n");
  EXPECT_EQ(RealOf(o), 0.0);
  EXPECT_EQ(o.errors, "");
}

TEST_F(VMFastTest, MovesOfEveryKind) {
  const char* cases[] = {
      "push.d 2.5\npop.v.d $a$ scope=local\npush.l.v $a$\npop.v.v $b$ scope=local\npush.l.v $b$\nret.v\n",
      "push.i -7\npop.v.i $a$ scope=local\npush.l.v $a$\nret.v\n",
      "push.s \"s\"\npop.v.s $a$ scope=local\npush.l.v $a$\npop.v.v $b$ scope=local\npush.l.v $b$\nret.v\n",
      "push.b true\nconv.b.v\npop.v.v $a$ scope=local\npush.l.v $a$\npop.v.v $b$ scope=local\npush.l.v $b$\nret.v\n",
      "push.l.v $unset$\npop.v.v $b$ scope=local\npush.l.v $b$\nret.v\n",
      "push.v $a$ scope=local\npop.v.v $b$ scope=local\nexit.i\n",
      ("push.d 3\npop.v.d $a$ scope=local\npush.v $a$ scope=local\npop.v.v $b$ scope=local nodelete\n"
       "push.v $b$ scope=local\nret.v\n"),
  };
  for (const char* program : cases) {
    SCOPED_TRACE(program);
    Same(program);
  }
}

TEST_F(VMFastTest, ConversionsAndComparisons) {
  const char* cases[] = {
      "push.d 2.7\nconv.d.i\nconv.i.v\nret.v\n",
      "push.d 0.6\nconv.d.b\nconv.b.v\nret.v\n",
      "push.d -3.5\nconv.d.v\nconv.v.i\nconv.i.d\nconv.d.v\nret.v\n",
      "push.b true\nconv.b.v\nconv.v.b\nconv.b.i\nconv.i.v\nret.v\n",
      "push.i 7\nconv.i.b\nconv.b.d\nconv.d.v\nret.v\n",
      "push.d 0\npush.d 0\ndiv.d.d\nconv.d.i\nconv.i.v\nret.v\n",
      "push.s \"12\"\nconv.s.i\nconv.i.v\nret.v\n",
      "push.s \"x\"\nconv.s.v\nconv.v.i\nconv.i.v\nret.v\n",
      "push.d 0.1\npush.d 0.2\nadd.d.d\nconv.d.v\npop.v.v $a$ scope=local\n"
      "push.l.v $a$\npush.d 0.3\nset.d.v cmp=eq\nconv.b.v\nret.v\n",
      "push.d 1\npop.v.d $a$ scope=local\npush.l.v $a$\npush.s \"1\"\nset.s.v cmp=ne\nconv.b.v\nret.v\n",
      "push.d 0\npush.d 0\ndiv.d.d\nconv.d.v\npop.v.v $a$ scope=local\n"
      "push.l.v $a$\npush.i 1\nset.i.v cmp=ne\nbt yes\npush.d 5\nconv.d.v\nret.v\nyes:\npush.d 6\nconv.d.v\nret.v\n",
  };
  for (const char* program : cases) {
    SCOPED_TRACE(program);
    Same(program);
  }
  // Every relation, both ways round, with the operands equal, apart, and
  // apart by less than the epsilon.
  const char* relations[] = {"lt", "le", "eq", "ne", "ge", "gt"};
  const char* pairs[] = {"push.d 2\n", "push.d 3\n", "push.d 2.00000000001\n"};
  for (const char* r : relations) {
    for (const char* p : pairs) {
      const std::string program = std::string("push.d 2\npop.v.d $a$ scope=local\npush.l.v $a$\n") + p +
                                  "set.d.v cmp=" + r + "\nbf no\npush.d 1\nconv.d.v\nret.v\nno:\n" +
                                  "push.d 3\npop.v.d $b$ scope=local\n" + p + "conv.d.v\npush.l.v $b$\nset.v.v cmp=" +
                                  r + "\nconv.b.v\nret.v\n";
      SCOPED_TRACE(program);
      Same(program);
    }
  }
}

TEST_F(VMFastTest, DiscardsAndGlobals) {
  const char* cases[] = {
      "push.s \"a\"\npop.v.s $s$ scope=local\npush.l.v $s$\npopz.v\npush.d 1\nconv.d.v\npopz.v\npush.i 3\npopz.i\n"
      "push.s \"b\"\npopz.s\npush.l.v $s$\nret.v\n",
      "push.g.v $never$\nret.v\n",
  };
  for (const char* program : cases) {
    SCOPED_TRACE(program);
    Same(program);
  }
  // Globals that the code reads by slot: a real, then a string.
  for (bool text : {false, true}) {
    const Outcome o = Same({{"main", "push.g.v $g$\npush.g.v $g$\nadd.v.v\nret.v\n"}}, {}, [text] {
      ASSERT_TRUE(g_globalObject && g_globalObject->slotCount > 0);
      if (text) {
        RValue_SetString(&g_globalObject->slots[0], "ab");
      } else {
        RValue_SetReal(&g_globalObject->slots[0], 4.0);
      }
    });
    EXPECT_EQ(o.errors, "");
    if (text) {
      EXPECT_EQ(o.text, "abab");
    } else {
      EXPECT_EQ(RealOf(o), 8.0);
    }
  }
}

TEST_F(VMFastTest, ScriptsWithArguments) {
  const std::vector<ScriptEntry> scripts = {{true, "fib", 1}, {true, "add", 2}};
  const CodeEntry fib = {"gml_Script_fib",
                         "push.v $argument0$\npush.i 2\nset.i.v cmp=lt\nbf recurse\npush.v $argument0$\nret.v\n"
                         "recurse:\npush.v $argument0$\npush.i 1\nsub.i.v\ncall.i fib argc=1\n"
                         "push.v $argument0$\npush.i 2\nsub.i.v\ncall.i fib argc=1\nadd.v.v\nret.v\n",
                         1};
  const CodeEntry add = {"gml_Script_add", "push.v $argument0$\npush.v $argument1$\nadd.v.v\nret.v\n", 2};
  const char* mains[] = {
      "push.d 12\nconv.d.v\ncall.i fib argc=1\nret.v\n",
      // Missing arguments read as undefined; strings and bools take the handlers.
      "call.i fib argc=0\nret.v\n",
      "push.s \"b\"\nconv.s.v\npush.s \"a\"\nconv.s.v\ncall.i add argc=2\nret.v\n",
      "push.b true\nconv.b.v\npush.d 2\nconv.d.v\ncall.i add argc=2\nret.v\n",
      "push.d 1\nconv.d.v\ncall.i add argc=1\nret.v\n",
      ("push.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall.i add argc=2\npop.v.v $x$ scope=local\n"
       "push.v $argument0$ scope=other\nret.v\n"),
  };
  for (const char* main : mains) {
    SCOPED_TRACE(main);
    Same({{"main", main}, fib, add}, scripts);
  }
}

TEST_F(VMFastTest, DeclaredLocalsBelongToTheirOwnCall) {
  // sum(n): var kept = n; var s = string(n); the inner calls' locals must
  // not touch the caller's, whether a call gets fresh locals or those a
  // returned call gave back (the recursion goes past the ones kept).
  const CodeEntry sum = {
      "gml_Script_sum",
      "push.v $argument0$\npop.v.v $kept$ scope=local\n"
      "push.v $argument0$\ncall.i string argc=1\npop.v.v $s$ scope=local\n"
      "push.l.v $kept$\npush.d 0\nset.d.v cmp=le\nbf deeper\npush.d 0\nconv.d.v\nret.v\n"
      "deeper:\npush.l.v $kept$\npush.d 1\nsub.d.v\ncall.i sum argc=1\n"
      "push.l.v $s$\ncall.i real argc=1\nadd.v.v\npush.l.v $kept$\nadd.v.v\nret.v\n",
      1};
  // setter() sets its local; peek() reads one that it never sets.
  const CodeEntry setter = {"gml_Script_setter", "push.d 7\npop.v.d $fresh$ scope=local\npush.l.v $fresh$\nret.v\n", 0};
  const CodeEntry peek = {"gml_Script_peek", "push.l.v $fresh$\nret.v\n", 0};
  // wide(): more locals than the others, strings in them.
  const CodeEntry wide = {"gml_Script_wide",
                          "push.s \"x\"\nconv.s.v\npop.v.v $w0$ scope=local\n"
                          "push.s \"y\"\nconv.s.v\npop.v.v $w1$ scope=local\n"
                          "push.d 3\npop.v.d $w2$ scope=local\npush.d 4\npop.v.d $w3$ scope=local\n"
                          "push.l.v $w2$\npush.l.v $w3$\nmul.v.v\nret.v\n",
                          0};
  const std::vector<ScriptEntry> scripts = {{true, "sum", 1}, {true, "setter", 2}, {true, "peek", 3}, {true, "wide", 4}};
  {
    // Twice 2 * (1 + ... + 100), the second time with the locals the first
    // gave back; wide's four locals twice.
    const Outcome o = Same({{"main",
                             "push.d 100\nconv.d.v\ncall.i sum argc=1\npush.d 100\nconv.d.v\ncall.i sum argc=1\n"
                             "add.v.v\ncall.i wide argc=0\nadd.v.v\ncall.i wide argc=0\nadd.v.v\nret.v\n"},
                            sum, setter, peek, wide},
                           scripts);
    EXPECT_EQ(o.errors, "");
    EXPECT_EQ(RealOf(o), 4 * 5050.0 + 24.0);
  }
  {
    // peek's local is unset, whatever the call before it left in its own.
    const Outcome o =
        Same({{"main", "call.i setter argc=0\npopz.v\ncall.i peek argc=0\nret.v\n"}, sum, setter, peek, wide}, scripts);
    EXPECT_NE(o.errors.find("not set before reading"), std::string::npos) << o.errors;
  }
}

TEST_F(VMFastTest, EachRunStartsWithItsOwnUnsetLocals) {
  // Two runs, as two events are: the first leaves a string and a number in
  // its locals; the second (code that only reads them) finds them unset on
  // both loops, and the first one's string is not kept alive by its locals.
  LoadGame({{"first", "push.d 12345\nconv.d.v\ncall.i string argc=1\npop.v.v $a$ scope=local\npush.d 5\npop.v.d $b$ scope=local\n"
                      "push.l.v $a$\nret.v\n"},
            {"second", "push.l.v $b$\nret.v\n"}},
           {});
  Errors();
  for (bool reference : {true, false}) {
    g_vmReferenceLoop = reference;
    const RValue first = Run(0);
    ASSERT_EQ(first.Kind(), VALUE_STRING);
    EXPECT_EQ(first.str->refCount, 1) << "only the result holds the string";
    EXPECT_EQ(Errors(), "");
    Run(1);
    EXPECT_NE(Errors().find("not set before reading"), std::string::npos) << (reference ? "reference" : "fast");
  }
  g_vmReferenceLoop = false;
}

TEST_F(VMFastTest, CallsThatGoWrongGoWrongAlike) {
  const std::vector<ScriptEntry> scripts = {{true, "forever", 1}, {true, "fails", 2}, {true, "deep", 3},
                                            {true, "elsewhere", 4}};
  // Runaway recursion: the stack's limit and its message.
  const CodeEntry forever = {"gml_Script_forever",
                             "push.v $argument0$\npush.d 1\nadd.d.v\ncall.i forever argc=1\nret.v\n", 1};
  // An error three calls down ends every call.
  const CodeEntry fails = {"gml_Script_fails", "push.v $argument0$\npush.s \"x\"\nconv.s.v\nsub.v.v\nret.v\n", 1};
  const CodeEntry deep = {"gml_Script_deep",
                          "push.v $argument0$\npush.d 0\nset.d.v cmp=le\nbf deeper\npush.v $argument0$\n"
                          "call.i fails argc=1\nret.v\ndeeper:\npush.v $argument0$\npush.d 1\nsub.d.v\n"
                          "call.i deep argc=1\npush.d 1\nadd.d.v\nret.v\n",
                          1};
  // with (other) s = 5 inside the script; back in the caller self is self.
  const CodeEntry elsewhere = {"gml_Script_elsewhere",
                               "push.i.e -2\npushenv wd\nwb:\npush.d 5\npop.v.d $s$\nwd:\npopenv wb\n"
                               "push.v $argument0$\nret.v\n",
                               1};
  const char* runaway = "push.d 0\nconv.d.v\ncall.i forever argc=1\nret.v\n";
  const char* mains[] = {
      "push.d 3\nconv.d.v\ncall.i deep argc=1\npop.v.v $r$ scope=local\npush.d 9\nconv.d.v\nret.v\n",
      // Built-ins given too few or too many arguments, or the wrong kinds.
      "call.i sqrt argc=0\nret.v\n",
      "push.d 4\nconv.d.v\npush.d 9\nconv.d.v\ncall.i sqrt argc=2\nret.v\n",
      "push.s \"a\"\nconv.s.v\ncall.i sqrt argc=1\nret.v\n",
      "push.d 1\nconv.d.v\ncall.i point_distance argc=1\nret.v\n",
      "push.d -4\nconv.d.v\ncall.i sqrt argc=1\npush.d 2\nconv.d.v\nadd.v.v\nret.v\n",
      // Scripts given fewer arguments than they read.
      "call.i deep argc=0\nret.v\n",
      "push.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall.i elsewhere argc=2\npopz.v\npush.v $s$\nret.v\n",
  };
  for (const char* main : mains) {
    SCOPED_TRACE(main);
    Same({{"main", main}, forever, fails, deep, elsewhere}, scripts, [] { Math_Register(); });
  }
  // The runaway recursion reports the stack's limit on the fast loop too.
  const Outcome o = Same({{"main", runaway}, forever, fails, deep, elsewhere}, scripts);
  EXPECT_NE(o.errors.find("Stack overflow...\ngml_Script_forever: the value stack passed"), std::string::npos)
      << o.errors;
  EXPECT_EQ(VM_CurrentContext, nullptr);
  EXPECT_EQ(g_currentArgumentCount, 0);
  // The error three calls down: the caller's code after the call never runs.
  const Outcome failed = Same({{"main", mains[0]}, forever, fails, deep, elsewhere}, scripts);
  EXPECT_NE(failed.errors.find("DoSub"), std::string::npos) << failed.errors;
  EXPECT_NE(RealOf(failed), 9.0);
}

TEST_F(VMFastTest, ACallReturnsRightAfterItself) {
  // where() reports the pc its caller goes on at: the word after the call's
  // operand, wherever the call lies, on both loops; nested calls alike.
  const std::vector<ScriptEntry> scripts = {{true, "where", 1}, {true, "twice", 2}};
  const CodeEntry where = {"gml_Script_where", "call.i test_return_pc argc=0\nret.v\n", 0};
  const CodeEntry twice = {"gml_Script_twice",
                           "push.d 1\nconv.d.v\npopz.v\ncall.i where argc=0\ncall.i test_return_pc argc=0\n"
                           "push.d 1000\nmul.d.v\nadd.v.v\nret.v\n",
                           0};
  // push.d with its operand is 12 bytes, conv and popz 4 each.
  const struct {
    const char* main;
    double expected;
  } cases[] = {
      {"call.i where argc=0\nret.v\n", 8},
      {"push.d 1\nconv.d.v\npopz.v\ncall.i where argc=0\nret.v\n", 28},
      {"push.d 1\nconv.d.v\npopz.v\npush.d 1\nconv.d.v\npopz.v\ncall.i where argc=0\nret.v\n", 48},
      // In twice, where returns to 28 and twice itself to 8.
      {"call.i twice argc=0\nret.v\n", 28 + 8 * 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.main);
    const Outcome o = Same({{"main", c.main}, where, twice}, scripts);
    EXPECT_EQ(o.errors, "");
    EXPECT_EQ(RealOf(o), c.expected);
  }
}

TEST_F(VMFastTest, BuiltinCallsOnTheFastLoop) {
  // Built-ins between sequences, a built-in that runs other code, one that
  // destroys instances, and one that reads the argument variables inside a
  // script: the loop goes on after each as the handler does.
  const std::vector<ScriptEntry> scripts = {{true, "inner", 2}};
  const CodeEntry nested = {"gml_nested", "push.d 41\nconv.d.v\nret.v\n"};
  const CodeEntry inner = {"gml_Script_inner",
                           "call.i test_args argc=0\npush.v $argument1$\nadd.v.v\n"
                           "push.d 1\nconv.d.v\ncall.i test_nested argc=1\nadd.v.v\nret.v\n",
                           2};
  const std::string loop =
      "push.d 0\npop.v.d $sum$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n"
      "loop:\npush.l.v $i$\npush.i 50\nset.i.v cmp=lt\nbf done\n"
      "push.l.v $sum$\npush.l.v $i$\ncall.i sqrt argc=1\nadd.v.v\n"
      "push.l.v $i$\npush.l.v $i$\npush.d 0\nconv.d.v\npush.d 0\nconv.d.v\ncall.i point_distance argc=4\nadd.v.v\n"
      "push.s \"abc\"\nconv.s.v\ncall.i string_length argc=1\nadd.v.v\npop.v.v $sum$ scope=local\n"
      "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\n"
      "done:\npush.l.v $sum$\npush.d 3\nconv.d.v\npush.d 2\nconv.d.v\ncall.i inner argc=2\nadd.v.v\n"
      "call.i test_destroy_all argc=0\npopz.v\nret.v\n";
  const Outcome o = Same({{"main", loop}, nested, inner}, scripts, [] { Math_Register(); });
  EXPECT_EQ(o.errors, "");
  double expected = 0;
  for (int i = 0; i < 50; ++i) expected += std::sqrt(static_cast<double>(i)) + i * std::sqrt(2.0) + 3;
  EXPECT_NEAR(RealOf(o), expected + 2 + 3 + 41, 0.05);
  const std::vector<int> kinds = DecodedKinds();
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), kOpCallBuiltin), kinds.end());
}

TEST_F(VMFastTest, SequencesNearTheLowWaterMarkGrowTheStackAsTheHandlersDo) {
  // Each level leaves the result of its call (as a number) and a frame on
  // the stack, so the sequences of the deeper levels run with the stack
  // pointer everywhere around the mark.
  const std::vector<ScriptEntry> scripts = {{true, "down", 1}};
  const CodeEntry down = {"gml_Script_down",
                          "push.v $argument0$\npush.d 0\nset.d.v cmp=le\nbf deeper\npush.d 0\nconv.d.v\nret.v\n"
                          "deeper:\npush.v $argument0$\npush.d 1\nsub.d.v\ncall.i down argc=1\nconv.v.d\n"
                          "push.v $argument0$\npop.v.v $kept$ scope=local\n"
                          "push.l.v $kept$\npush.i 1\nadd.i.v\nret.v\n",
                          1};
  const Outcome o = Same({{"main", "push.d 700\nconv.d.v\ncall.i down argc=1\nret.v\n"}, down}, scripts);
  EXPECT_EQ(RealOf(o), 701.0);
}

// a[i] = i for i below n, then the sum of a[i] over the same range, with
// extra code after the fill (to share, reshape or spoil the array).
std::string ArrayLoops(int n, const std::string& between, const std::string& index = "push.l.v $i$\nconv.v.i\n") {
  const std::string count = std::to_string(n);
  return "push.d 0\npop.v.d $i$ scope=local\n"
         "fill:\npush.l.v $i$\npush.i " + count + "\nset.i.v cmp=lt\nbf filled\n"
         "push.l.v $i$\n" + index + "pop.v.v $a$ scope=local array\n"
         "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb fill\n"
         "filled:\n" + between +
         "push.d 0\npop.v.d $sum$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n"
         "next:\npush.l.v $i$\npush.i " + count + "\nset.i.v cmp=lt\nbf done\n"
         "push.l.v $sum$\n" + index + "push.v $a$ scope=local array\nadd.v.v\npop.v.v $sum$ scope=local\n"
         "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb next\n"
         "done:\npush.l.v $sum$\nret.v\n";
}

TEST_F(VMFastTest, ArrayElementsOfLocals) {
  const Outcome o = Same(ArrayLoops(40000, ""));
  EXPECT_EQ(RealOf(o), 40000.0 * 39999 / 2);
  EXPECT_EQ(o.errors, "");
  const std::vector<int> kinds = DecodedKinds();
  for (int k : {kOpStoreElement, kOpArithToLocal}) {
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), k), kinds.end()) << k;
  }
  const char* between[] = {
      // Shared with another local: the store copies the array first.
      "push.l.v $a$\npop.v.v $b$ scope=local\npush.d 7\nconv.d.v\npush.i 3\npop.v.v $a$ scope=local array\n"
      "push.i 3\npush.v $b$ scope=local array\npop.v.v $sum$ scope=local\n",
      // Elements holding a bool, an int32 value and, last, a string.
      "push.b true\nconv.b.v\npush.i 3\npop.v.v $a$ scope=local array\n"
      "push.d 4\nconv.d.v\ncall.i test_int32 argc=1\npush.i 4\npop.v.v $a$ scope=local array\n"
      "push.s \"x\"\nconv.s.v\npush.i 299\npop.v.v $a$ scope=local array\n",
      // A second row; an element outside the array.
      "push.d 1\nconv.d.v\npush.i 32005\npop.v.v $a$ scope=local array\n"
      "push.i 32005\npush.v $a$ scope=local array\npop.v.v $sum$ scope=local\n",
      "push.i 32100\npush.v $a$ scope=local array\npopz.v\n",
      // A negative index.
      "push.d 1\nconv.d.v\npush.i -1\npop.v.v $a$ scope=local array\n",
      // The array replaced by a real.
      "push.d 3\npop.v.d $a$ scope=local\n",
  };
  for (const char* b : between) {
    SCOPED_TRACE(b);
    Same(ArrayLoops(300, b));
  }
  // Indexes that are not reals: a bool, a string, an int64.
  const char* indexes[] = {
      "push.l.v $i$\npush.i 1\nset.i.v cmp=ge\nconv.b.v\npop.v.v $j$ scope=local\npush.l.v $j$\nconv.v.i\n",
      "push.s \"2\"\nconv.s.v\npop.v.v $j$ scope=local\npush.l.v $j$\nconv.v.i\n",
      "push.l.v $i$\ncall.i test_int64 argc=1\npop.v.v $j$ scope=local\npush.l.v $j$\nconv.v.i\n",
  };
  for (const char* index : indexes) {
    SCOPED_TRACE(index);
    Same(ArrayLoops(50, "", index));
  }
  // Copies of elements into locals, and a store of a constant.
  Same("push.d 5\nconv.d.v\npush.i 1\npop.v.v $a$ scope=local array\npush.d 1\npop.v.d $i$ scope=local\n"
       "push.l.v $i$\nconv.v.i\npush.v $a$ scope=local array\npop.v.v $x$ scope=local\n"
       "push.d 2.5\npush.l.v $i$\nconv.v.i\npop.v.d $a$ scope=local array\n"
       "push.l.v $i$\nconv.v.i\npush.v $a$ scope=local array\npush.l.v $x$\nadd.v.v\nret.v\n");
}

TEST_F(VMFastTest, TheBranchCountPumpsEvery4096Branches) {
  const Outcome o = Same(CountingLoop("push.d 0\npop.v.d $sum$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n", 5000));
  EXPECT_EQ(o.branches, 10001u);
}

TEST_F(VMFastTest, ANestedRunOfTheSameCodeDecodesMoreWords) {
  // The inner run (through a built-in) decodes words that the outer one has
  // not reached yet, while the outer run holds its records.
  const std::string nested =
      "push.v $depth$ scope=global\npush.i 0\nset.i.v cmp=eq\nbf inner\n"
      "push.d 1\nconv.d.v\npop.v.v $depth$ scope=global\n"
      "push.d 1\nconv.d.v\ncall.i test_nested argc=1\npop.v.v $r$ scope=local\n"
      "push.l.v $r$\npush.i 1\nadd.i.v\nret.v\n"
      "inner:\npush.d 0\npop.v.d $i$ scope=local\nloop:\npush.l.v $i$\npush.i 3\nset.i.v cmp=lt\nbf out\n"
      "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\nout:\npush.l.v $i$\nret.v\n";
  const Outcome o = Same({{"main",
                           "push.d 0\nconv.d.v\npop.v.v $depth$ scope=global\n"
                           "push.d 1\nconv.d.v\ncall.i test_nested argc=1\nret.v\n"},
                          {"gml_nested", nested}});
  EXPECT_EQ(RealOf(o), 4.0) << o.errors;
}

// With-blocks, two-index elements and instances named by id or object, on
// both loops: three instances (a and b of obj_a, c of obj_b with fewer
// slots) made afresh for each run under the same ids.
class VMFastScopeTest : public VMFastTest {
 protected:
  struct Result {
    Outcome outcome;
    std::string variables;  // v of a, b and c afterwards
  };

  void SetUp() override {
    VMFastTest::SetUp();
    AddObject(0, "obj_a");
    AddObject(1, "obj_b");
  }

  Result RunWith(bool reference, int entry, const std::function<void()>& prepare) {
    CInstance* made[3] = {AddInstance(100001, 0), AddInstance(100002, 0), nullptr};
    const int slots = g_instanceVariableCount;
    g_instanceVariableCount = 1;
    made[2] = AddInstance(100003, 1);
    g_instanceVariableCount = slots;
    self_ = made[0];
    other_ = made[1];
    if (prepare) prepare();
    g_vmReferenceLoop = reference;
    const uint32_t before = g_vmBranchCount;
    const RValue v = Run(entry, self_, other_);
    g_vmReferenceLoop = false;
    Result r;
    r.outcome.branches = g_vmBranchCount - before;
    r.outcome.kind = v.kind;
    std::memcpy(&r.outcome.bits, &v, 8);
    if (v.Kind() == VALUE_STRING) {
      r.outcome.text = TextOf(v);
      r.outcome.bits = 0;
    }
    r.outcome.errors = Errors();
    for (CInstance* inst : made) {
      RValue value;
      value.v64 = 0;
      value.flags = 0;
      value.kind = VALUE_UNSET;
      const int32_t id = CodeVariable_FindInstance("v");
      if (id >= 0) Variable_GetValue(inst, id + kVariableIdBase, kArrayNoIndex, &value);
      r.variables += std::to_string(value.kind) + ":" + std::to_string(value.real) + " ";
      RValue_Free(&value);
      InstanceList_Remove(&room.activeList, inst);
      Hash_Remove(g_instanceIdHash, inst->id);
      delete inst;
    }
    return r;
  }

  // Runs each program on both loops (loaded together); the fast loop's
  // results.
  std::vector<Result> SameScopes(const std::vector<std::string>& mains, const std::function<void()>& prepare = {}) {
    std::vector<CodeEntry> codes;
    for (const std::string& main : mains) codes.push_back({"gml_main_" + std::to_string(codes.size()), main});
    LoadGame(codes);
    Errors();
    std::vector<Result> results;
    for (size_t i = 0; i < mains.size(); ++i) {
      SCOPED_TRACE(mains[i]);
      const Result ref = RunWith(true, static_cast<int>(i), prepare);
      const Result fast = RunWith(false, static_cast<int>(i), prepare);
      EXPECT_EQ(fast.outcome.bits, ref.outcome.bits);
      EXPECT_EQ(fast.outcome.kind, ref.outcome.kind);
      EXPECT_EQ(fast.outcome.errors, ref.outcome.errors);
      EXPECT_EQ(fast.outcome.text, ref.outcome.text);
      EXPECT_EQ(fast.outcome.branches, ref.outcome.branches);
      EXPECT_EQ(fast.variables, ref.variables);
      results.push_back(fast);
    }
    return results;
  }
  Result SameScopes(const std::string& main, const std::function<void()>& prepare = {}) {
    return SameScopes(std::vector<std::string>{main}, prepare)[0];
  }

  CInstance* self_ = nullptr;
  CInstance* other_ = nullptr;
};

// with (target) v += 1 over instances whose v is 10, then the sum of v over all.
std::string WithAdd(const std::string& target, const std::string& body = "") {
  return "push.i -3\npushenv i_end\ni_body:\npush.d 10\nconv.d.v\npop.v.v $v$\ni_end:\npopenv i_body\n"
         "push.i " + target + "\npushenv w_end\nw_body:\n" + body +
         "push.v $v$\npush.i.e 1\nadd.i.v\npop.v.v $v$\nw_end:\npopenv w_body\n"
         "push.d 0\npop.v.d $t$ scope=global\n"
         "push.i -3\npushenv t_end\nt_body:\npush.v $t$ scope=global\npush.v $v$\nadd.v.v\n"
         "pop.v.v $t$ scope=global\nt_end:\npopenv t_body\npush.v $t$ scope=global\nret.v\n";
}

TEST_F(VMFastScopeTest, WithBlocksOverEveryKindOfTarget) {
  struct Case {
    const char* target;
    double total;  // 30 and one for each instance visited
  };
  const Case cases[] = {{"-1", 31}, {"-2", 31}, {"-3", 33}, {"0", 32}, {"1", 31}, {"100002", 31},
                        {"100003", 31}, {"-4", 30}, {"7", 30}, {"100009", 30}};
  std::vector<std::string> programs;
  for (const Case& c : cases) programs.push_back(WithAdd(c.target));
  const std::vector<Result> results = SameScopes(programs);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].target);
    EXPECT_EQ(RealOf(results[i].outcome), cases[i].total) << results[i].outcome.errors;
    EXPECT_EQ(results[i].outcome.errors, "");
  }
  // A missing object and noone skip the block; global is an error.
  const Result global = SameScopes(WithAdd("-5"));
  EXPECT_NE(global.outcome.errors.find("Cannot use global in with statement"), std::string::npos);
}

TEST_F(VMFastScopeTest, WithBlocksWhoseBodyChangesTheInstances) {
  // Destroyed inside the block: the gathered instances are all still visited.
  const Result destroyed = SameScopes(WithAdd("-3", "call.i test_destroy_all argc=0\npopz.v\n"));
  EXPECT_NE(destroyed.variables.find("11"), std::string::npos);
  // Deactivated before: not gathered, and not found by id.
  SameScopes({WithAdd("0"), WithAdd("100002"), WithAdd("-3")}, [this] { other_->deactivated = 1; });
  // Left early on the second instance; a with-block inside a with-block
  // (other is the outer block's instance).
  SameScopes("push.d 0\npop.v.d $n$ scope=global\npush.i -3\npushenv end\nbody:\n"
             "push.v $n$ scope=global\npush.i.e 1\nadd.i.v\npop.v.v $n$ scope=global\n"
             "push.v $n$ scope=global\npush.i.e 2\nset.i.v cmp=eq\nbf stay\npopenv body leave\nb after\n"
             "stay:\nend:\npopenv body\nafter:\npush.v $n$ scope=global\nret.v\n");
  const Result nested = SameScopes(
      "push.i -3\npushenv z_end\nz_body:\npush.d 0\nconv.d.v\npop.v.v $v$\nz_end:\npopenv z_body\n"
      "push.i -3\npushenv o_end\no_body:\npush.d 1\nconv.d.v\npop.v.v $v$\npush.i 0\npushenv i_end\ni_body:\n"
      "push.v $v$ scope=other\npush.v $v$\nadd.v.v\npop.v.v $v$ scope=other\ni_end:\npopenv i_body\n"
      "o_end:\npopenv o_body\npush.v $v$ scope=0\nret.v\n");
  EXPECT_EQ(nested.outcome.errors, "");
}

TEST_F(VMFastScopeTest, VariablesOfAnInstanceIdOrObject) {
  const char* reads[] = {
      "push.v $v$ scope=0\n",          "push.v $v$ scope=1\n",          "push.v $v$ scope=2 relative\n",
      "push.v $v$ scope=3 relative\n", "push.v $v$ scope=9 relative\n", "push.v $v$ scope=7\n",
      "push.i 100002\npush.v $v$ stackscope\n", "push.i 1\npush.v $v$ stackscope\n",
      "push.i -1\npush.v $v$ stackscope\n",    "push.i -3\npush.v $v$ stackscope\n",
      "push.i -4\npush.v $v$ stackscope\n",    "push.i 100009\npush.v $v$ stackscope\n",
      "push.i 5\npush.v $v$ stackscope\n",
  };
  std::vector<std::string> set, unset;
  for (const char* read : reads) {
    // Set on every instance: a real, a string on c; and never set, which
    // makes the read an error.
    set.push_back("push.i -3\npushenv e\nb:\npush.d 4\nconv.d.v\npop.v.v $v$\ne:\npopenv b\n"
                  "push.s \"s\"\nconv.s.v\npush.i 100003\npop.v.v $v$ stackscope\n" +
                  std::string(read) + "ret.v\n");
    unset.push_back(std::string(read) + "ret.v\n");
  }
  const std::vector<Result> found = SameScopes(set);
  EXPECT_EQ(RealOf(found[0].outcome), 4.0);
  EXPECT_EQ(found[1].outcome.text, "s");
  EXPECT_EQ(found[3].outcome.text, "s");
  SameScopes(unset);
  // The first instance of obj_a is being destroyed.
  SameScopes(set, [this] { self_->markedForDestruction = 1; });
  // Stores by id: a real over a real, over a string, into a variable beyond
  // c's slots, into a missing instance; the scope on the stack or relative in
  // the word.
  std::vector<std::string> stores;
  for (const char* n : {"1", "2", "3", "9"}) {
    const std::string init =
        "push.i -3\npushenv e\nb:\npush.s \"s\"\nconv.s.v\npop.v.v $v$\ne:\npopenv b\n"
        "push.d 4\nconv.d.v\npush.i 100001\npop.v.v $v$ stackscope\n";
    const std::string read = std::string("push.v $v$ scope=") + n + " relative\nret.v\n";
    stores.push_back(init + "push.d 9\nconv.d.v\npush.i 10000" + n + "\npop.v.v $v$ stackscope\n" + read);
    stores.push_back(init + "push.i 7\npush.i 10000" + n + "\npop.v.i $v$ stackscope\n" + read);
    stores.push_back(init + "push.d 2.5\npop.v.d $v$ scope=" + n + " relative\n" + read);
  }
  const std::vector<Result> stored = SameScopes(stores);
  EXPECT_EQ(RealOf(stored[0].outcome), 9.0);
  EXPECT_EQ(RealOf(stored[1].outcome), 7.0);
  EXPECT_EQ(RealOf(stored[5].outcome), 2.5);
  SameScopes(stores, [this] { self_->markedForDestruction = 1; });
}

TEST_F(VMFastScopeTest, BuiltInVariablesOfSelfAndOther) {
  const std::vector<std::string> programs = {
      "push.d 3\npop.v.d $x$\npush.v $x$\npush.i.e 1\nadd.i.v\npop.v.v $y$\npush.v $y$\nret.v\n",
      "push.i 5\npop.v.i $x$ scope=other\npush.v $x$ scope=other\npush.v $x$ scope=builtin\nsub.v.v\nret.v\n",
      "push.s \"text\"\nconv.s.v\npop.v.v $x$\npush.v $x$\nret.v\n",
      "push.d 2\npop.v.d $speed$ scope=builtin\npush.v $speed$\nret.v\n",
      // A read-only one: the store is an error.
      "push.d 1\npop.v.d $id$\npush.d 2\npop.v.d $x$\npush.v $x$\nret.v\n",
      // Set inside a with-block, read after it.
      "push.i -3\npushenv e\nb:\npush.d 7\npop.v.d $x$\ne:\npopenv b\npush.v $x$ scope=other\nret.v\n",
  };
  const std::vector<Result> results = SameScopes(programs);
  EXPECT_EQ(RealOf(results[0].outcome), 4.0) << results[0].outcome.errors;
  EXPECT_EQ(RealOf(results[1].outcome), 5.0) << results[1].outcome.errors;
  EXPECT_NE(results[4].outcome.errors.find("read only"), std::string::npos);
  const std::vector<int> kinds = DecodedKinds();
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), kOpPushBuiltin), kinds.end());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), kOpPopBuiltin), kinds.end());
  // Without an other: the reads and stores of other's fail.
  SameScopes(programs, [this] { other_ = nullptr; });
}

TEST_F(VMFastScopeTest, ARunThatEndsInsideAWithBlockFreesItsQueue) {
  std::vector<uint32_t> grown;
  // with (all) holds a queue of the three instances; the read of a variable
  // never set ends the run inside the block, on either loop.
  LoadGame({{"main", "push.i -3\npushenv e\nb:\npush.v $never$\npopz.v\ne:\npopenv b\nexit.i\n"}});
  Errors();
  // The first run of each loop makes what later runs reuse (the decoded
  // form, the error console's records); the second is measured.
  for (const bool reference : {true, true, false, false}) {
    CInstance* made[3] = {AddInstance(100001, 0), AddInstance(100002, 0), AddInstance(100003, 1)};
    const uint32_t blocks = MemoryManager_BlockCount();
    g_vmReferenceLoop = reference;
    Run(0, made[0], made[1]);
    g_vmReferenceLoop = false;
    EXPECT_NE(Errors().find("not set before reading it"), std::string::npos);
    grown.push_back(MemoryManager_BlockCount() - blocks);
    for (CInstance* inst : made) {
      InstanceList_Remove(&room.activeList, inst);
      Hash_Remove(g_instanceIdHash, inst->id);
      delete inst;
    }
  }
  EXPECT_EQ(grown[1], 0u);
  EXPECT_EQ(grown[3], 0u);
}

// test_make(): a new instance of obj_a, under the next id from 100101.
int32_t g_nextMadeId = 100101;
void TestMake(RValue*, CInstance*, CInstance*, int, RValue*) {
  auto* inst = new CInstance(0.0f, 0.0f, g_nextMadeId, 0, true);
  g_instanceIdHash.Insert(g_nextMadeId++, inst);
  InstanceList_InsertByDepth(&g_runState.currentRoom->activeList, inst);
}

// with (target) { n += 1; o = (o * 31 + id) mod 1000003 } with the labels
// tagged: n counts the visits, o the order of them.
std::string Visit(const std::string& target, const std::string& tag, const std::string& inside = "") {
  return "push.i " + target + "\npushenv " + tag + "_e\n" + tag + "_b:\n" +
         "push.v $n$ scope=global\npush.i.e 1\nadd.i.v\npop.v.v $n$ scope=global\n"
         "push.v $o$ scope=global\npush.i 31\nmul.i.v\npush.v $id$\nadd.v.v\npush.i 1000003\nmod.i.v\n"
         "pop.v.v $o$ scope=global\n" + inside + tag + "_e:\npopenv " + tag + "_b\n";
}

TEST_F(VMFastScopeTest, WithBlocksOverManyInstancesRunAlikeOnEveryLoop) {
  const std::string start = "push.i.e 0\npop.v.i $n$ scope=global\npush.i.e 0\npop.v.i $o$ scope=global\n";
  // n * 10^7 + o
  const std::string end =
      "push.v $n$ scope=global\npush.i 10000000\nmul.i.v\npush.v $o$ scope=global\nadd.v.v\nret.v\n";
  // Leaves the block at its third visit.
  const std::string leave =
      "push.v $n$ scope=global\npush.i.e 3\nset.i.v cmp=eq\nbf stay\npopenv in_b leave\nb left\nstay:\n";
  struct Case {
    const char* name;
    std::string code;
    int visits;  // n at the end
  };
  const Case cases[] = {
      {"blocks in a row", Visit("-3", "a") + Visit("0", "b") + Visit("1", "c") + Visit("-3", "d"), 36},
      {"nested over the same target", Visit("-3", "out", Visit("-3", "in")), 12 + 144},
      {"nested over each object", Visit("0", "out", Visit("1", "in") + Visit("0", "in2")), 6 + 72},
      {"left early from the inner block", Visit("-3", "out", "push.i.e 0\npop.v.i $n$ scope=global\n" +
                                                                 Visit("0", "in", leave) + "left:\n"),
       3},
      {"made inside, visited by the next block",
       Visit("0", "a", "call.i test_make argc=0\npopz.v\n") + Visit("-3", "b") + Visit("0", "c"), 6 + 18 + 12},
      {"destroyed inside, still visited, then gone",
       Visit("-3", "a", "call.i test_destroy_all argc=0\npopz.v\n") + Visit("-3", "b") + Visit("1", "c"), 12},
      {"exit inside", Visit("-3", "a", "push.v $n$ scope=global\npush.i.e 5\nset.i.v cmp=eq\nbf on\n" + end +
                                           "on:\n"),
       5},
  };
  std::vector<CodeEntry> codes;
  for (const Case& c : cases) codes.push_back({"gml_main_" + std::to_string(codes.size()), start + c.code + end});
  // Known before the load, which finds the code's functions by name.
  int index;
  if (!Function_Find("test_make", &index)) Function_Add("test_make", TestMake, 0);
  LoadGame(codes);
  Errors();
  // Twelve instances, of obj_a and obj_b by turns; each run finds them anew
  // (and none made by an earlier one).
  auto run = [&](int entry, bool reference, bool native) {
    g_nextMadeId = 100101;
    for (int32_t i = 0; i < 12; ++i) AddInstance(100001 + i, i % 2);
    g_vmJit = native;
    g_vmJitThreshold = 1;
    g_vmReferenceLoop = reference;
    const RValue v = Run(entry, Instance_FindById(100001), Instance_FindById(100002));
    g_vmReferenceLoop = false;
    std::string text = std::to_string(v.kind) + ":" + std::to_string(v.real) + " " + Errors() + "\n";
    while (CInstance* inst = room.activeList.first) {
      text += std::to_string(inst->id) + (inst->markedForDestruction ? "x " : " ");
      InstanceList_Remove(&room.activeList, inst);
      Hash_Remove(g_instanceIdHash, inst->id);
      delete inst;
    }
    return text;
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string reference = run(static_cast<int>(i), true, false);
    EXPECT_EQ(std::floor(std::stod(reference.substr(reference.find(':') + 1)) / 1e7), cases[i].visits) << reference;
    EXPECT_EQ(reference.find("rror"), std::string::npos) << reference;
    // Twice on each: the second run finds the queues of the first kept.
    for (int again = 0; again < 2; ++again) {
      EXPECT_EQ(run(static_cast<int>(i), false, false), reference);
      EXPECT_EQ(run(static_cast<int>(i), false, true), reference);
    }
  }
}

TEST_F(VMFastScopeTest, AReturnFromInsideAWithBlockGivesTheCallerBackItsOwnSelf) {
  // The script returns other's v from inside a with (other) block; the caller
  // then reads its own self's v (5) and other's (7):
  // (inner() - v) + other.v * 10 - inner_self(), inner_self returning the
  // caller's v from inside a with (all) block: (7 - 5) + 70 - 5.
  const std::string main =
      "push.d 5\npop.v.d $v$\npush.d 7\npop.v.d $v$ scope=other\n"
      "call.i inner argc=0\npush.v $v$\nsub.v.v\npush.v $v$ scope=other\npush.d 10\nmul.d.v\nadd.v.v\n"
      "call.i inner_self argc=0\nsub.v.v\nret.v\n";
  const std::vector<CodeEntry> codes = {
      {"main", main},
      {"gml_Script_inner", "push.i -2\npushenv e\nb:\npush.v $v$\nret.v\ne:\npopenv b\npush.d 0\nconv.d.v\nret.v\n"},
      {"gml_Script_inner_self",
       "push.i -3\npushenv f\nc:\npush.v $v$ scope=other\nret.v\nf:\npopenv c\npush.d 0\nconv.d.v\nret.v\n"}};
  LoadGame(codes, {{true, "inner", 1}, {true, "inner_self", 2}});
  Errors();
  const Result ref = RunWith(true, 0, {});
  const Result fast = RunWith(false, 0, {});
  EXPECT_EQ(fast.outcome.errors, ref.outcome.errors);
  EXPECT_EQ(fast.outcome.bits, ref.outcome.bits);
  EXPECT_EQ(fast.variables, ref.variables);
  EXPECT_EQ(RealOf(ref.outcome), 67.0) << ref.outcome.errors;
  EXPECT_EQ(RealOf(fast.outcome), 67.0) << fast.outcome.errors;
}

TEST_F(VMFastTest, StringLengthReleasesOnlyTheReferenceItWasGiven) {
  // The length of a string a local keeps (which lives on after the calls),
  // of new strings, of an empty one and of text of several bytes a letter;
  // then the local's own text, which must still be there.
  const std::string main =
      "push.s \"h\u00e9llo\"\nconv.s.v\npop.v.v $s$ scope=local\npush.d 0\npop.v.d $n$ scope=local\n"
      "push.i 3\ndup.i 0\npush.e 0\nset.i.i cmp=le\nbt rdone\nrloop:\n"
      "push.l.v $n$\npush.l.v $s$\ncall.i string_length argc=1\nadd.v.v\n"
      "push.s \"\"\nconv.s.v\ncall.i string_length argc=1\nadd.v.v\n"
      "push.s \"abc\"\nconv.s.v\ncall.i string_length argc=1\nadd.v.v\npop.v.v $n$ scope=local\n"
      "push.e 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt rloop\nrdone:\npopz.i\n"
      "push.l.v $n$\nconv.v.s\npush.l.v $s$\nconv.v.s\nadd.s.s\nconv.s.v\nret.v\n";
  const Outcome o = Same({{"main", main}}, {}, [] { Math_Register(); });
  EXPECT_EQ(o.errors, "");
  EXPECT_EQ(o.text, "24h\u00e9llo");
}

TEST_F(VMFastTest, TwoIndexElements) {
  // a[r, c] = r * 10 + c for rows 0 and 1, columns 0 to 2, in a local and a
  // global array; then reads and stores of elements in range, past a row's
  // end, in a row that does not exist, at a negative row or column. Each
  // program has an array of its own, and all are loaded at once.
  const std::string index =
      "push.v $r$ scope=local\nconv.v.i\npush.i 32000\nmul.i.i\npush.v $c$ scope=local\nconv.v.i\nadd.i.i\n";
  const char* probes[][2] = {{"1", "2"}, {"0", "0"}, {"1", "3"}, {"2", "0"}, {"-1", "0"}, {"0", "5"}, {"1", "-1"}};
  std::vector<CodeEntry> codes;
  for (const char* scope : {"scope=local", "scope=global"}) {
    for (const auto& probe : probes) {
      for (const bool store : {false, true}) {
        const std::string a = "$a" + std::to_string(codes.size()) + "$ array " + scope + "\n";
        const std::string fill =
            "push.d 0\npop.v.d $r$ scope=local\nrows:\npush.v $r$ scope=local\npush.i 2\nset.i.v cmp=lt\n"
            "bf filled\npush.d 0\npop.v.d $c$ scope=local\ncols:\npush.v $c$ scope=local\npush.i 3\n"
            "set.i.v cmp=lt\nbf nextrow\npush.v $r$ scope=local\npush.i.e 10\nmul.i.v\npush.v $c$ scope=local\n"
            "add.v.v\n" + index + "pop.v.v " + a +
            "push.v $c$ scope=local\npush.i.e 1\nadd.i.v\npop.v.v $c$ scope=local\nb cols\n"
            "nextrow:\npush.v $r$ scope=local\npush.i.e 1\nadd.i.v\npop.v.v $r$ scope=local\nb rows\nfilled:\n";
        const std::string at = std::string("push.d ") + probe[0] + "\npop.v.d $r$ scope=local\npush.d " + probe[1] +
                               "\npop.v.d $c$ scope=local\n";
        const std::string tail = store ? "push.d 7\nconv.d.v\n" + index + "pop.v.v " + a + "push.i 32001\npush.v " +
                                             a + "ret.v\n"
                                       : "push.d 0.5\nconv.d.v\n" + index + "push.v " + a + "add.v.v\nret.v\n";
        codes.push_back({"gml_probe_" + std::to_string(codes.size()), fill + at + tail});
      }
    }
  }
  LoadGame(codes);
  Errors();
  int failed = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    SCOPED_TRACE(codes[i].assembly);
    std::string outcomes[2];
    for (const bool reference : {true, false}) {
      g_vmReferenceLoop = reference;
      const uint32_t before = g_vmBranchCount;
      const RValue v = Run(static_cast<int>(i));
      g_vmReferenceLoop = false;
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      outcomes[reference ? 0 : 1] = std::to_string(v.kind) + " " + std::to_string(bits) + " " +
                                    std::to_string(g_vmBranchCount - before) + "\n" + Errors();
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    if (outcomes[0].find("ERROR") != std::string::npos) ++failed;
  }
  // Both the elements found and the index errors.
  EXPECT_GT(failed, 0);
  EXPECT_LT(failed, static_cast<int>(codes.size()));

  // The last read in range, and the records it ran as.
  const std::string program =
      "push.d 3\nconv.d.v\npush.i 32002\npop.v.v $a$ scope=local array\npush.d 1\npop.v.d $r$ scope=local\n"
      "push.d 2\npop.v.d $c$ scope=local\npush.d 0.5\nconv.d.v\n" + index +
      "push.v $a$ scope=local array\nadd.v.v\npop.v.v $x$ scope=local\n" + "push.d 4\nconv.d.v\n" + index +
      "pop.v.v $a$ scope=local array\npush.v $x$ scope=local\npush.i 32002\npush.v $a$ scope=local array\n"
      "add.v.v\nret.v\n";
  const Outcome o = Same(program);
  EXPECT_EQ(RealOf(o), 7.5) << o.errors;
  const std::vector<int> kinds = DecodedKinds();
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), kOpPopElementAt), kinds.end());
}

TEST_F(VMFastTest, ASlotFarBeyondAnyVariableIsLeftToTheHandlers) {
  // The ids of x rewritten to one near the top of the id bits: the fast
  // paths would need values up to that slot to stand in for it.
  const auto farSlots = [&] {
    uint8_t* words = const_cast<uint8_t*>(codes_.at(0)->code->words);
    for (int32_t at : {16, 24, 36}) {
      uint32_t ref;
      std::memcpy(&ref, words + at, 4);
      ref = (ref & 0xF0000000u) | 0x0FFFFF00u;
      std::memcpy(words + at, &ref, 4);
    }
  };
  const Outcome o = Same({{"main", "push.d 7\npop.v.d $x$\npush.v $x$\npush.d 1\npush.v $x$\nadd.v.d\nadd.v.v\nret.v\n"}},
                         {}, farSlots);
  const VMDecoded* d = codes_.at(0)->code->decoded;
  ASSERT_NE(d, nullptr);
  for (int p = 0; p < kPlaceCount; ++p) EXPECT_LE(d->highest[p], 0xFFFF) << p;
  // Without an instance the store fails in both loops alike.
  EXPECT_NE(o.errors.find("Variable set failed"), std::string::npos) << o.errors;
}

TEST_F(VMFastScopeTest, FieldsOfInstancesByIdRunAlikeOnEveryLoop) {
  // for (i = 0; i < 300; i++) { (100002).x += 1.5; t = 100001 + i mod 3 (an
  // object's number at i == 100, an id of none at i == 290);
  //   t.y -= 0.25; t.image_index = i; }  return (100002).x
  const std::string main =
      "push.d 0\npop.v.d $i$ scope=local\n"
      "loop:\npush.l.v $i$\npush.i 300\nset.i.v cmp=lt\nbf done\n"
      "push.v $x$ scope=2 relative\npush.d 1.5\nadd.d.v\npop.v.v $x$ scope=2 relative\n"
      "push.l.v $i$\npush.i 3\nmod.i.v\npush.i 100001\nadd.i.v\npop.v.v $t$ scope=local\n"
      "push.l.v $i$\npush.i 100\nset.i.v cmp=eq\nbf k1\npush.i 0\nconv.i.v\npop.v.v $t$ scope=local\nk1:\n"
      "push.l.v $i$\npush.i 290\nset.i.v cmp=eq\nbf k2\npush.i 100009\nconv.i.v\npop.v.v $t$ scope=local\nk2:\n"
      "push.l.v $t$\nconv.v.i\npush.v $y$ stackscope\npush.d 0.25\nsub.d.v\npush.l.v $t$\nconv.v.i\n"
      "pop.v.v $y$ stackscope\n"
      "push.l.v $i$\npush.l.v $t$\nconv.v.i\npop.v.v $image_index$ stackscope\n"
      "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\n"
      "done:\npush.v $x$ scope=2 relative\nret.v\n";
  LoadGame({{"main", main}});
  Errors();
  auto run = [&](bool reference, bool native) {
    for (int32_t i = 0; i < 3; ++i) AddInstance(100001 + i, i == 2 ? 1 : 0);
    g_vmJit = native;
    g_vmJitThreshold = 1;
    g_vmReferenceLoop = reference;
    const RValue v = Run(0, Instance_FindById(100001), Instance_FindById(100002));
    g_vmReferenceLoop = false;
    std::string text = std::to_string(v.kind) + ":" + std::to_string(v.real) + " " + Errors() + "\n";
    while (CInstance* inst = room.activeList.first) {
      text += std::to_string(inst->id) + " " + std::to_string(inst->x) + " " + std::to_string(inst->y) + " " +
              std::to_string(inst->imageIndex) + "\n";
      InstanceList_Remove(&room.activeList, inst);
      Hash_Remove(g_instanceIdHash, inst->id);
      delete inst;
    }
    return text;
  };
  const std::string reference = run(true, false);
  // The read of the instance that is not there ends the run at i == 290.
  EXPECT_NE(reference.find("Unable to find any instance for object index '100009'"), std::string::npos) << reference;
  EXPECT_NE(reference.find("100002 436.500000 -24.500000 289.000000"), std::string::npos) << reference;
  EXPECT_EQ(run(false, false), reference);
  EXPECT_EQ(run(false, true), reference);
}

}  // namespace
