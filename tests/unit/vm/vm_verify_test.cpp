// The check of code before it runs: what it takes (every spelling that
// compiled code uses) and what it refuses, with the offset and the reason,
// by the kinds of the stack items each instruction finds on every path.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "support/vm_fixture.h"
#include "vm/code_record.h"
#include "vm/function_lookup.h"
#include "vm/vm_exceptions.h"
#include "vm/vm_exec.h"
#include "vm/vm_verify.h"

namespace {

void DoNothing(RValue*, CInstance*, CInstance*, int, RValue*) {}

// The ids of the compiler's internal built-ins that these tests call (the
// script object runtime registers them with a game; here stand-ins of the
// same names).
int InternalFunction(const char* name, int argc) {
  int id = -1;
  if (!Function_Find(name, &id)) {
    Function_Add(name, DoNothing, argc);
    Function_Find(name, &id);
  }
  return id;
}

class VerifyTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    // The tests give the check code that it refuses.
    verifyCode_ = false;
  }
  std::vector<uint8_t> Assemble(const std::string& text) {
    LoadGame({{"code", text, 0}});
    const VMBuffer* b = codes_.at(0)->code;
    return std::vector<uint8_t>(b->words, b->words + b->length);
  }
  // "" when the code is taken, else "0xOFFSET: reason".
  static std::string Check(const std::vector<uint8_t>& code, const VMVerifyRules& rules, int32_t start = 0) {
    VMVerifyFailure failure;
    if (VM_VerifyCode(code.data(), static_cast<int32_t>(code.size()), start, rules, &failure)) return "";
    char offset[16];
    std::snprintf(offset, sizeof offset, "0x%x: ", static_cast<unsigned>(failure.offset));
    return offset + std::string(failure.reason);
  }
  std::string Game(const std::string& text) { return Check(Assemble(text), VM_GameVerifyRules()); }
  std::string Watch(const std::string& text, int32_t stackBytes = 16384) {
    const std::vector<uint8_t> code = Assemble(text);
    const char* why = nullptr;
    const bool ok = VM_VerifyUntrustedCode(code.data(), static_cast<int32_t>(code.size()), stackBytes, &why);
    EXPECT_EQ(ok, why == nullptr);
    return ok ? "" : why;
  }
  static std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.begin(), bytes.size());
    return bytes;
  }
};

TEST_F(VerifyTest, CompiledFormsAreTaken) {
  const char* const kTaken[] = {
      "",
      // expressions and stores in every scope, elements by one and two indices
      "push.v $x$\npush.d 1\nadd.d.v\npop.v.v $y$\n",
      "push.i.e 2\npush.v $k$ scope=local\nconv.v.i\npush.i 32000\nmul.i.i\npush.i.e 1\nadd.i.i\n"
      "pop.v.i $a$ scope=global array\n",
      "push.i 100003\npush.v $x$ stackscope\npush.i.e -1\npush.i.e 0\npop.v.v $a$ array stackscope\n",
      "push.s \"a\"\npush.s \"b\"\nadd.s.s\npop.v.s $t$ scope=local\n",
      "push.i 3\npush.s \"ab\"\nmul.s.i\nconv.s.v\npopz.v\n",
      "push.l 5\npush.d 2.5\nset.d.l cmp=lt\nbf no\nno:\n",
      "push.b true\nconv.b.v\npop.v.v $f$\npush.v $k$ scope=local\npush.e 1\nadd.i.v\npopz.v\n",
      "push.g.v $g$\npush.l.v $l$\npush.b.v $x$\ncall.i test_record argc=3\npopz.v\n",
      // if-else with one value where the ways meet
      "push.i 1\nbf no\npush.i 2\nb join\nno:\npush.i 0\njoin:\nconv.i.v\nret.v\n",
      // a repeat loop: its count stays on the stack
      "push.i.e 4\ndup.i 0\npush.i.e 0\nset.i.i cmp=le\nbt done\nloop:\npush.v $n$\npush.e 1\nadd.i.v\n"
      "pop.v.v $n$\npush.i.e 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt loop\ndone:\npopz.i\n",
      // a while loop and a with-block left early from inside its body
      "loop:\npush.v $n$\npush.d 10\nset.d.v cmp=lt\nbf end\npush.i.e -3\npushenv wend\nwbody:\npush.v $n$\n"
      "push.d 5\nset.d.v cmp=gt\nbf wnext\npopenv wbody leave\nb end\nwnext:\nwend:\npopenv wbody\npush.v $n$\n"
      "push.d 1\nadd.d.v\npop.v.v $n$\nb loop\nend:\n",
      // a switch keeps its value on the stack over the cases
      "push.v $k$\ndup.v 0\npush.d 1\nset.d.v cmp=eq\nbt one\ndup.v 0\npush.d 2\nset.d.v cmp=eq\nbt two\n"
      "b out\none:\nb out\ntwo:\nb out\nout:\npopz.v\n",
      // calls, returns, the array-index check, exit from a loop
      "push.d 2\nconv.d.v\ncall.i sqrt argc=1\nneg.v\nret.v\n",
      "push.v $argument0$\npush.d 0\nset.d.v cmp=le\nbf more\npush.d 0\nconv.d.v\nret.v\nmore:\n"
      "push.v $argument0$\nret.v\n",
      "loop:\npush.v $n$\nconv.v.b\nbf out\nexit.i\nout:\nb loop\n",
  };
  for (const char* text : kTaken) EXPECT_EQ(Game(text), "") << text;
  // Forms the assembler does not spell: the array-index check on an index,
  // and whole values that change places (a swap of one under one, the top
  // one rotated under the next).
  const VMVerifyRules rules = VM_GameVerifyRules();
  std::vector<uint8_t> code = Assemble("push.i.e 5\n");
  const std::vector<uint8_t> check = Words({0xFF0FFFFFu, 0x9E020000u});
  code.insert(code.end(), check.begin(), check.end());
  EXPECT_EQ(Check(code, rules), "");
  code = Assemble("push.v $a$\npush.v $b$\n");
  const std::vector<uint8_t> moves = Words({0x86050111u, 0x455F0004u, 0x9E050000u, 0x9E050000u});
  code.insert(code.end(), moves.begin(), moves.end());
  EXPECT_EQ(Check(code, rules), "");
}

TEST_F(VerifyTest, ItemsReadAsAnotherKindAreRefusedWithTheOffsetAndReason) {
  const struct {
    const char* text;
    const char* why;
  } kRefused[] = {
      // a forged record for a with-block, a forged text, an operator on the
      // wrong kinds
      {"push.l 4096\npopenv 0x0\n", "0xc: pops a with-block record where an int64 lies"},
      {"push.l 4096\npopz.s\n", "0xc: pops a text where an int64 lies"},
      {"push.i 1\npush.i 2\nadd.s.s\npopz.s\n", "0x10: pops a text where an int32 lies"},
      {"push.d 1\nconv.d.v\npop.v.s $x$\n", "0x10: pops a text where a value lies"},
      {"push.s \"a\"\nbt no\nno:\n", "0x8: pops an int32 where a text lies"},
      {"push.d 1\ncall.i test_record argc=1\npopz.v\n", "0xc: passes a real as argument 0"},
      {"push.i 1\npushenv 0x10\npopz.v\n", "0xc: pops a value where a with-block record lies"},
      // the stack runs empty; a call takes more than it holds
      {"popz.v\n", "0x0: pops a value from an empty stack"},
      {"push.v $x$\npush.v $y$ array\npopz.v\n", "0x8: pops an int32 where a value lies"},
      {"push.d 1\nconv.d.v\ncall.i test_record argc=2\npopz.v\n",
       "0x10: calls with 2 arguments where the stack holds 1"},
      // where ways meet the stacks must agree
      {"push.i 1\nbt skip\npush.i 2\nskip:\n", "0xc: leads to 0x14 with 1 item where another way brings none"},
      {"push.i 1\nbt t\npush.i 2\nb join\nt:\npush.s \"a\"\njoin:\npopz.i\n",
       "0x18: leads to 0x20 with a text where another way brings an int32"},
      {"top:\npush.i 1\nb top\n", "0x8: leads to 0x0 with 1 item where another way brings none"},
      // popenv takes the record of its own pushenv
      {"push.i.e -1\npushenv e1\nb1:\npush.i.e -1\npushenv e2\nb2:\npopenv b1\ne2:\npopenv b2\ne1:\n",
       "0x10: ends the with-block that starts at 0xc but goes back to 0x8"},
      // a return leaves nothing behind that would be lost
      {"push.s \"a\"\npush.d 1\nconv.d.v\nret.v\n", "0x18: returns with a text left on the stack"},
      {"push.v $x$\nexit.i\n", "0x8: exits with a value left on the stack"},
      {"push.v $x$\n", "0x8: ends with a value left on the stack"},
      // forms of the object mode, in a game without it
      {"push.v $x$\npush.v $y$\ncall.v argc=0\npopz.v\n", "0x10: calls a value, which only games in object mode have"},
      {"push.v $o$\npush.v $p$ scope=-9\npopz.v\n",
       "0x8: names a script object's scope, which only games in object mode have"},
  };
  for (const auto& c : kRefused) EXPECT_EQ(Game(c.text), c.why) << c.text;
}

TEST_F(VerifyTest, BranchesOperandsAndTheStartStayOnInstructions) {
  const VMVerifyRules rules = VM_GameVerifyRules();
  // A branch into the operand of the push.d after it (b +8 from 0).
  std::vector<uint8_t> code = Assemble("push.d 1\npopz.d\n");
  const std::vector<uint8_t> into = Words({0xB6000002u});
  code.insert(code.begin(), into.begin(), into.end());
  EXPECT_EQ(Check(code, rules), "0x0: branches into the middle of an instruction");
  EXPECT_EQ(Check(Words({0xB6000002u}), rules), "0x0: branches outside the code");
  EXPECT_EQ(Check(Words({0xB67FFFFFu}), rules), "0x0: branches outside the code");
  // The operand of push.d cut short, code that is not whole words, a start
  // inside the operand of the first instruction.
  std::vector<uint8_t> cut = Assemble("push.d 1\npopz.d\n");
  cut.resize(8);
  EXPECT_EQ(Check(cut, rules), "0x0: has an operand that runs past the end of the code");
  cut.resize(6);
  EXPECT_EQ(Check(cut, rules), "0x0: the code is not whole words");
  EXPECT_EQ(Check(Assemble("push.d 1\npopz.d\n"), rules, 4), "0x4: starts in the middle of an instruction");
  EXPECT_EQ(Check(Assemble("push.d 1\npopz.d\n"), rules, 12), "0xc: pops a real from an empty stack");
  // A push of a number without its operand would read the next word.
  EXPECT_EQ(Check(Words({0x80000000u, 0x9D0F0000u}), rules), "0x0: has no operand");
  // A breakpoint the game's code holds goes on one word further: an operand
  // after it would run as instructions.
  EXPECT_EQ(Check(Words({0xFF0F0000u, 0x9D0F0000u}), rules), "");
  EXPECT_EQ(Check(Words({0xFF000000u, 0, 0, 0x9D0F0000u}), rules), "0x0: is a breakpoint with an operand");
}

TEST_F(VerifyTest, LoopsSettleOnTheKindsOfEveryWayIn) {
  // The count of a repeat loop, the record of a with-block and a switch
  // value stay put while the loops go round; the kinds at the loop's head
  // are those of the way in.
  EXPECT_EQ(Game("push.i.e 3\nloop:\npush.i.e 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt loop\npopz.i\n"), "");
  EXPECT_EQ(Game("push.i.e -3\npushenv end\nbody:\npush.v $n$\nconv.v.b\nbf next\nnext:\nend:\npopenv body\n"), "");
  // A loop that leaves a real behind where it found an int32.
  EXPECT_EQ(Game("push.i.e 3\nloop:\nconv.i.d\npush.v $n$\nconv.v.b\nbt loop\npopz.d\n"),
            "0x14: leads to 0x4 with a real where another way brings an int32");
  EXPECT_EQ(Game("push.i.e 3\nloop:\nconv.i.d\nconv.d.i\nconv.d.i\npush.v $n$\nconv.v.b\nbt loop\npopz.i\n"),
            "0xc: pops a real where an int32 lies");
}

TEST_F(VerifyTest, WatchesAreExpressionsThatLeaveOnlyTheirValue) {
  const char* const kTaken[] = {
      "push.v $x$\npush.d 1\nadd.d.v\nret.v\n",
      "push.s \"a\"\npush.s \"b\"\nadd.s.s\nconv.s.v\nret.v\n",
      "push.i 1\nbf no\npush.i 2\nb join\nno:\npush.i 0\njoin:\nconv.i.v\nret.v\n",
      "push.i -1\npush.i 0\npush.v $x$ array stackscope\nret.v\n",
      // numbers may be read as numbers of another width
      "push.l 5\npush.d 2.5\nset.i.i cmp=lt\nconv.b.v\nret.v\n",
      "push.d 1\npopz.d\nexit.i\n",
      "",
  };
  for (const char* text : kTaken) EXPECT_EQ(Watch(text), "") << text;
  const struct {
    const char* text;
    const char* why;
  } kRefused[] = {
      {"top:\npush.i 1\nbt top\nexit.i\n", "branches back"},
      {"push.d 1\npop.v.d $x$\n", "stores into a variable"},
      {"push.i.e -1\npushenv e\nb:\ne:\npopenv b\n", "starts a with-block"},
      {"push.d 1\nconv.d.v\npush.d 2\nconv.d.v\nret.v\n", "returns with 1 item left on the stack"},
      {"push.i 1\n", "ends with 1 item left on the stack"},
      {"push.v $x$\nadd.v.v mode=1\nret.v\n", "works on script objects"},
      {"push.i 5\npopz.v\n", "pops a value where an int32 lies"},
  };
  for (const auto& c : kRefused) EXPECT_EQ(Watch(c.text), c.why) << c.text;
  // 2,049 numbers of 8 bytes pass a stack of 16,384 bytes.
  std::string deep;
  for (int i = 0; i < 2049; ++i) deep += "push.i 1\n";
  for (int i = 0; i < 2049; ++i) deep += "popz.i\n";
  EXPECT_EQ(Watch(deep + "exit.i\n"), "grows the stack past 16384 bytes");
  EXPECT_EQ(Watch(deep + "exit.i\n", 2049 * 8), "");
}

// The compiler's internal built-ins serve the code shapes of object mode: a
// plain game, or a debugger's watch, that calls one is refused.
TEST_F(VerifyTest, OnlyObjectModeCodeCallsTheInternalBuiltins) {
  InternalFunction("@@throw@@", 1);
  InternalFunction("@@This@@", 0);
  const struct {
    const char* text;
    const char* at;
    const char* why;
  } kCalls[] = {
      {"push.d 1\nconv.d.v\ncall.i @@throw@@ argc=1\nret.v\n", "0x10: ",
       "calls @@throw@@, which only games in object mode have"},
      {"call.i @@This@@ argc=0\nret.v\n", "0x0: ", "calls @@This@@, which only games in object mode have"},
  };
  VMVerifyRules objects = VM_GameVerifyRules();
  objects.objectMode = true;
  for (const auto& c : kCalls) {
    EXPECT_EQ(Game(c.text), std::string(c.at) + c.why);
    EXPECT_EQ(Watch(c.text), c.why);
    EXPECT_EQ(Check(Assemble(c.text), objects), "") << c.text;
  }
}

// The check lists where object-mode code sets exception handlers, with the
// addresses their constants name; the machine takes a handler only from the
// instruction of a listed call, with its own addresses.
TEST_F(VerifyTest, ExceptionHandlersAreTakenOnlyFromTheirOwnCallWithTheirAddresses) {
  VMVerifyRules rules = VM_GameVerifyRules();
  rules.objectMode = true;
  rules.tryHook = InternalFunction("@@try_hook@@", 2);
  // push.i (0), conv (8), push.i (12), conv (20), call (24), popz (32),
  // b (36), the handler (40), the end (44)
  const std::vector<uint8_t> code = Assemble(
      "push.i -1\nconv.i.v\npush.i handler\nconv.i.v\ncall.i @@try_hook@@ argc=2\npopz.v\nb end\nhandler:\n"
      "popz.v\nend:\n");
  std::vector<VMTryHandlerSite> sites;
  ASSERT_TRUE(VM_VerifyCode(code.data(), static_cast<int32_t>(code.size()), 0, rules, nullptr, &sites));
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(sites[0].callPc, 24);
  EXPECT_EQ(sites[0].catchAddress, 40);
  EXPECT_EQ(sites[0].finallyAddress, -1);

  VM_ClearTryHandlerSites();
  VM_AddTryHandlerSite(code.data() + 24, 40, -1);
  VMExec ctx;
  ctx.codeBase = code.data();
  ctx.codeEnd = static_cast<int32_t>(code.size());
  VMExec* const running = VM_CurrentContext;
  VM_CurrentContext = &ctx;
  const struct {
    int32_t pc, catchAddress, finallyAddress;
    bool proven;
  } kCases[] = {
      {24, 40, -1, true},
      {24, 44, -1, false},  // another catch address
      {24, 40, 44, false},  // a finally address besides
      {24, -1, 40, false},  // the address as the finally block's
      {0, 40, -1, false},   // from another instruction (a call through a value, native code)
  };
  for (const auto& c : kCases) {
    ctx.instructionPc = c.pc;
    EXPECT_EQ(VM_IsProvenTryHandler(c.catchAddress, c.finallyAddress), c.proven)
        << c.pc << " " << c.catchAddress << " " << c.finallyAddress;
  }
  // Another game's code: nothing of the last one is taken.
  VM_ClearTryHandlerSites();
  ctx.instructionPc = 24;
  EXPECT_FALSE(VM_IsProvenTryHandler(40, -1));
  VM_CurrentContext = running;
}

TEST_F(VerifyTest, TheItemsAtAnInstructionAreThoseOfEveryWayThere) {
  // push.s (0), push.i.e -1 (8), pushenv (12), push.v (16), push.d (24),
  // add (36), popz (40), popenv (44)
  const std::vector<uint8_t> code =
      Assemble("push.s \"a\"\npush.i.e -1\npushenv e\nb:\npush.v $x$\npush.d 1\nadd.d.v\npopz.v\ne:\npopenv b\n"
               "popz.s\n");
  std::vector<VMItemKind> items;
  int32_t taken = -1;
  const VMVerifyRules rules = VM_GameVerifyRules();
  ASSERT_TRUE(VM_VerifiedItemsAt(code.data(), static_cast<int32_t>(code.size()), 0, rules, 36, &items, &taken));
  EXPECT_EQ(items, (std::vector<VMItemKind>{VMItemKind::kText, VMItemKind::kWith, VMItemKind::kValue,
                                            VMItemKind::kReal}));
  EXPECT_EQ(taken, 2);
  ASSERT_TRUE(VM_VerifiedItemsAt(code.data(), static_cast<int32_t>(code.size()), 0, rules, 44, &items, &taken));
  EXPECT_EQ(items, (std::vector<VMItemKind>{VMItemKind::kText, VMItemKind::kWith}));
  EXPECT_EQ(taken, 1);
  // Not the start of an instruction.
  EXPECT_FALSE(VM_VerifiedItemsAt(code.data(), static_cast<int32_t>(code.size()), 0, rules, 4, &items, &taken));
}

}  // namespace

namespace {

// The corpus of compiled forms: the code records of the machine's tests,
// benchmarks and bytecode games (their every spelling), kept as the inputs
// of the fuzz target that runs what the check takes: a byte of the record
// count less one, then each record as a 16-bit length and its words. The
// check takes every one of them.
TEST(VerifyCorpus, TheCheckTakesEveryCompiledFormOfTheCorpus) {
  VMVerifyRules rules;
  int records = 0;
  for (const auto& file : std::filesystem::directory_iterator(QZ_CODE_CORPUS_DIR)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << file.path();
    size_t at = 1;
    for (int i = 0; i <= (bytes[0] & 3); ++i) {
      ASSERT_LE(at + 2, bytes.size()) << file.path();
      const size_t length = bytes[at] | static_cast<size_t>(bytes[at + 1]) << 8;
      at += 2;
      ASSERT_LE(at + length, bytes.size()) << file.path();
      VMVerifyFailure failure;
      EXPECT_TRUE(VM_VerifyCode(bytes.data() + at, static_cast<int32_t>(length), 0, rules, &failure))
          << file.path() << " record " << i << " at 0x" << std::hex << failure.offset << ": " << failure.reason;
      at += length;
      ++records;
    }
  }
  EXPECT_GT(records, 500);
}

}  // namespace
