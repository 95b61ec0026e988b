// The plain loop's decoded fast paths against the reference loop, which runs
// every instruction through its handler: the same programs must give the same
// value, the same errors and the same branch count either way, on the fast
// paths and on every way off them.
#include <algorithm>
#include <cstring>
#include <functional>

#include "vm/vm_decode.h"
#include "vm/vm_internal.h"
#include "support/vm_fixture.h"

namespace {

using mkgame::CodeEntry;
using mkgame::ScriptEntry;

struct Outcome {
  uint32_t kind = 0;
  uint32_t flags = 0;
  uint64_t bits = 0;
  std::string text;
  std::string errors;
  uint32_t branches = 0;
};

class VMFastTest : public VMTest {
 protected:
  void TearDown() override {
    g_vmReferenceLoop = false;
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
    Outcome o;
    o.branches = g_vmBranchCount - before;
    o.kind = v.kind;
    o.flags = v.flags;
    std::memcpy(&o.bits, &v, 8);
    if (v.Kind() == VALUE_STRING) {
      o.text = TextOf(v);
      o.bits = 0;
    }
    o.errors = Errors();
    return o;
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
      "push.d 2\nconv.d.v\ncall.i test_int32 argc=1\npop.v.v $sum$ scope=local\n"
      "push.d 0\nconv.d.v\ncall.i test_int32 argc=1\npop.v.v $i$ scope=local\n",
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
      "push.d 3\npop.v.d $a$ scope=local\npush.v $a$ scope=local\npop.v.v $b$ scope=local nodelete\n"
      "push.v $b$ scope=local\nret.v\n",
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
      "push.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall.i add argc=2\npop.v.v $x$ scope=local\n"
      "push.v $argument0$ scope=other\nret.v\n",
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

TEST_F(VMFastTest, SequencesNearTheLowWaterMarkGrowTheStackAsTheHandlersDo) {
  // Each level leaves its argument and a frame on the stack, so the
  // sequences of the deeper levels run with the stack pointer everywhere
  // around the mark.
  const std::vector<ScriptEntry> scripts = {{true, "down", 1}};
  const CodeEntry down = {"gml_Script_down",
                          "push.v $argument0$\npush.d 0\nset.d.v cmp=le\nbf deeper\npush.d 0\nconv.d.v\nret.v\n"
                          "deeper:\npush.v $argument0$\npush.d 1\nsub.d.v\ncall.i down argc=1\n"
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
  const Outcome o = Same({{"main", "push.d 7\npop.v.d $x$\npush.v $x$\npush.d 1\npush.v $x$\nadd.d.v\nret.v\n"}},
                         {}, farSlots);
  const VMDecoded* d = codes_.at(0)->code->decoded;
  ASSERT_NE(d, nullptr);
  for (int p = 0; p < kPlaceCount; ++p) EXPECT_LE(d->highest[p], 0xFFFF) << p;
  // Without an instance the store fails in both loops alike.
  EXPECT_NE(o.errors.find("Variable set failed"), std::string::npos) << o.errors;
}

}  // namespace
