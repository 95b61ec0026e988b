// The check of code from outside the game: what it takes and what it
// refuses, by the kinds of the stack items each instruction finds.
#include <cstring>
#include <string>
#include <vector>

#include "support/vm_fixture.h"
#include "vm/code_record.h"
#include "vm/vm_verify.h"

namespace {

class VerifyTest : public VMTest {
 protected:
  std::vector<uint8_t> Assemble(const std::string& text) {
    LoadGame({{"code", text, 0}});
    const VMBuffer* b = codes_.at(0)->code;
    return std::vector<uint8_t>(b->words, b->words + b->length);
  }
  // The reason the code is refused, or "" when it is taken.
  std::string Check(const std::vector<uint8_t>& code, int32_t stackBytes = 16384) {
    const char* why = nullptr;
    const bool ok = VM_VerifyUntrustedCode(code.data(), static_cast<int32_t>(code.size()), stackBytes, &why);
    EXPECT_EQ(ok, why == nullptr);
    return ok ? "" : why;
  }
};

TEST_F(VerifyTest, WellTypedExpressionsAreTaken) {
  const char* const kTaken[] = {
      "push.v $x$\npush.d 1\nadd.d.v\nret.v\n",
      "push.s \"a\"\npush.s \"b\"\nadd.s.s\nconv.s.v\nret.v\n",
      "push.i 3\npush.s \"ab\"\nmul.s.i\nconv.s.v\nret.v\n",
      "push.i 3\ndup.i 0\nadd.i.i\nconv.i.v\nret.v\n",
      "push.d 2\nconv.d.v\ncall.i test_int32 argc=1\nneg.v\nret.v\n",
      "push.l 5\npush.d 2.5\nset.d.l cmp=lt\nconv.b.v\nret.v\n",
      // a and b as the compiler writes it: the paths meet with one value
      "push.i 1\nbf no\npush.i 2\nb join\nno:\npush.i 0\njoin:\nconv.i.v\nret.v\n",
      "push.i -1\npush.v $x$ stackscope\nret.v\n",
      "push.i -1\npush.i 0\npush.v $x$ array stackscope\nret.v\n",
      "push.d 1\npopz.d\nexit.i\n",
      "",
  };
  for (const char* text : kTaken) EXPECT_EQ(Check(Assemble(text)), "") << text;
}

TEST_F(VerifyTest, ItemsReadAsAnotherKindAreRefused) {
  const struct {
    const char* text;
    const char* why;
  } kRefused[] = {
      {"push.i 5\npopz.v\n", "an item is read as another kind"},
      {"push.i 5\nconv.s.v\nret.v\n", "an item is read as another kind"},
      {"push.d 1\nret.v\n", "an item is read as another kind"},
      {"push.s \"a\"\nbt no\nno:\nexit.i\n", "an item is read as another kind"},
      {"push.i 1\npush.s \"a\"\nadd.s.s\nconv.s.v\nret.v\n", "an item is read as another kind"},
      // a scope that takes two whole values off an empty stack
      {"push.i -10\npush.v $x$ stackscope\nret.v\n", "the stack runs empty"},
      {"popz.i\n", "the stack runs empty"},
      {"push.d 1\nconv.d.v\npush.d 2\nconv.d.v\nret.v\n", "values are left on the stack at the end"},
      {"push.i 1\n", "values are left on the stack at the end"},
      {"push.i 1\nbt skip\npush.i 2\nskip:\nexit.i\n", "paths meet with stacks of different depths"},
      {"push.i 1\nbt skip\npush.i 2\nb join\nskip:\npush.s \"a\"\njoin:\npopz.i\nexit.i\n",
       "paths meet with items of different kinds"},
      {"push.d 1\npop.v.d $x$\n", "an instruction that untrusted code may not run"},
      {"push.i 1\nconv.i.v\ncall.v argc=0\nret.v\n", "a call of a value"},
  };
  for (const auto& c : kRefused) EXPECT_EQ(Check(Assemble(c.text)), c.why) << c.text;
}

TEST_F(VerifyTest, BranchesOperandsAndTheStackStayInsideTheirBounds) {
  // A branch into the operand of the push.d that follows it.
  std::vector<uint8_t> code = Assemble("push.d 1\npopz.d\nexit.i\n");
  const uint32_t into = 0xB6000002u;  // from 0 to 8
  code.insert(code.begin(), {0, 0, 0, 0});
  std::memcpy(code.data(), &into, 4);
  EXPECT_EQ(Check(code), "a branch lands outside the instructions");
  // A loop never ends: no branch goes back, not even to itself.
  EXPECT_EQ(Check(Assemble("top:\npush.i 1\nbt top\nexit.i\n")), "a branch goes back");
  EXPECT_EQ(Check(Assemble("top:\nb top\n")), "a branch goes back");
  // A branch past the end.
  std::vector<uint8_t> jump(4);
  const uint32_t past = 0xB6000002u;
  std::memcpy(jump.data(), &past, 4);
  EXPECT_EQ(Check(jump), "a branch lands outside the instructions");
  // The operand of push.d cut short.
  std::vector<uint8_t> cut = Assemble("push.d 1\npopz.d\nexit.i\n");
  cut.resize(8);
  EXPECT_EQ(Check(cut), "an operand runs past the end of the code");
  // 2,049 numbers of 8 bytes pass a stack of 16,384 bytes.
  std::string deep;
  for (int i = 0; i < 2049; ++i) deep += "push.i 1\n";
  for (int i = 0; i < 2049; ++i) deep += "popz.i\n";
  const std::vector<uint8_t> tall = Assemble(deep + "exit.i\n");
  EXPECT_EQ(Check(tall), "the stack grows past its limit");
  EXPECT_EQ(Check(tall, 2049 * 8), "");
}

}  // namespace
