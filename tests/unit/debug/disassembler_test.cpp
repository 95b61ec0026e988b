// The disassembler's lines, and the assembler round trip: assembling the
// disassembly of loaded code gives the same words for every instruction form.
#include "debug/disassembler.h"

#include <sstream>

#include "asm/assembler.h"
#include "vm/vm_errors.h"
#include "support/vm_fixture.h"
#include "vm/function_lookup.h"

namespace {

// Names and texts as the loaded game has them.
class GameResolver : public qzasm::Resolver {
 public:
  // The pointer is kept, not copied, so the name must outlive the resolver. Tests pass the loaded
  // code's own name, or null when they only assemble lines that are refused.
  explicit GameResolver(const char* codeName) : codeName_(codeName) {}
  bool Function(const std::string& name, int32_t* id) override {
    int found = -1;
    // The lookup writes to a local first, so the caller's id stays untouched when the name isn't
    // found and false comes back.
    if (!Function_Find(name.c_str(), &found)) return false;
    *id = found;
    return true;
  }
  std::string FunctionName(int32_t id) override {
    // The range check comes before the table is indexed, so a negative id or one past the end
    // gives an empty name instead of a read outside the table.
    return id >= 0 && id < Function_Count() ? Function_Table()[id].name : "";
  }
  std::string VariableName(int32_t kind, int32_t id) override {
    const char* name = Variable_GetNameById(codeName_, kind, id);
    return name ? name : "";
  }
  uint32_t String(const std::string& text) override {
    // Equal texts resolve to the lowest index, and null entries are passed over. A text that
    // matches no entry gives 0, which is also the index of the first string.
    for (uint32_t i = 0; i < g_gameData.stringCount; ++i) {
      const char* s = GameData_GetStringByIndex(i);
      if (s && text == s) return i;
    }
    return 0;
  }
  std::string StringText(uint32_t index) override {
    const char* s = GameData_GetStringByIndex(index);
    return s ? s : "";
  }

 private:
  const char* codeName_;
};

class DisassemblerTest : public VMTest {
 protected:
  // Every form, whether the check of code would let it run or not.
  void SetUp() override {
    VMTest::SetUp();
    verifyCode_ = false;
  }
  // Collects the output of the code with this index in a console that keeps its text in memory, so
  // a test can search it or assemble it again. An index that isn't loaded throws from at().
  std::string Disassemble(int code) {
    TErrStreamConsole console;
    Bytecode_Disassemble(codes_.at(code), codes_.at(code)->code, &console);
    return console.text;
  }
};

// Labels stand both before and after their branches, so backward and forward offsets are both
// covered. Each instruction begins its line, because OldForms picks out lines by their prefix. The
// scr_one call needs a script of that name in the loaded game.
const char* const kEveryForm =
    "push.d 2.25\npush.f 1.5\npush.i -7\npush.l 123456789012\npush.b true\npush.b false\npush.s \"text here\"\n"
    "push.v $hp$\npush.v $g$ scope=global\npush.v $x$\npush.v $arr$ array stackscope\npush.e 12\n"
    "push.l.v $loc$\npush.g.v $g$\npush.b.v $room$\npush.i.e -3\npushv 5\n"
    "pop.v.v $hp$\npop.i.v $hp$ stackscope\npopv 7\npop.e.v 4\ndup.v 1\ndup.i 0\ndup.v low=0x0111\n"
    "conv.i.d\nconv.d.v\nconv.s.b\nmul.d.i\ndiv.v.v\nrem.i.i\nmod.l.l\nadd.s.s\nsub.d.d mode=1\n"
    "and.b.b\nor.i.l\nxor.v.d\nneg.v\nnot.b\nshl.i.i\nshr.i.l unsigned\nset.s.s cmp=ne\nset.d.i cmp=le\n"
    "start:\nb start\nbt later\nbf start\ncall.i test_record argc=2\ncall.i scr_one argc=0\ncall.i script_execute argc=1\n"
    "pushenv later\npopenv start leave\nlater:\npopenv start\nret.v\nexit.i\npopz.v\npopz.s\nbreak\n";

// Old code has no forms for the local, global, built-in and immediate pushes
// nor for popz.
std::string OldForms() {
  std::string out, line;
  std::istringstream in(kEveryForm);
  while (std::getline(in, line)) {
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // "push.b.v" therefore drops the built-in push but keeps "push.b true", and "popz" drops both
    // popz lines. Label lines stay, so the remaining branches still find their targets.
    if (line.rfind("push.l.v", 0) == 0 || line.rfind("push.g.v", 0) == 0 || line.rfind("push.b.v", 0) == 0 ||
        line.rfind("push.i.e", 0) == 0 || line.rfind("popz", 0) == 0) {
      continue;
    }
    out += line + "\n";
  }
  return out;
}

TEST_F(DisassemblerTest, AssemblingTheDisassemblyGivesTheSameWords) {
  for (int version : {15, 14}) {
    SCOPED_TRACE(version);
    LoadGame({{"gml_Object_everything", version >= 15 ? kEveryForm : OldForms()}, {"gml_Script_scr_one", "exit.i\n"}}, {{true, "scr_one", 1}},
             version);
    const std::string text = Disassemble(0);
    GameResolver resolver(codes_[0]->name);
    qzasm::Program program;
    std::string error;
    ASSERT_TRUE(qzasm::Assemble(text, resolver, &program, &error)) << error << "\n" << text;
    const VMBuffer* code = codes_[0]->code;
    // The sizes must agree before memcmp runs, since it reads that many bytes from both buffers.
    ASSERT_EQ(program.bytes.size(), static_cast<size_t>(code->length)) << text;
    EXPECT_EQ(0, std::memcmp(program.bytes.data(), code->words, program.bytes.size())) << text;
    // Both lists must stay empty: reassembling loaded code may not introduce variable or function
    // entries beside the words.
    EXPECT_TRUE(program.variables.empty());
    EXPECT_TRUE(program.functions.empty());
  }
}

TEST_F(DisassemblerTest, LineLayout) {
  LoadGame({{"main", "push.b true\npush.s \"hi\"\ncall.i test_record argc=1\nb main_end\nmain_end:\nexit.i\n"}});
  const std::string text = Disassemble(0);
  EXPECT_NE(text.find("00000000 : 000004c001000000 "), std::string::npos) << text;
  EXPECT_NE(text.find("push.b    true\n"), std::string::npos) << text;
  EXPECT_NE(text.find("push.s    \"hi\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("call.i    test_record\n"), std::string::npos) << text;
  // The branch target is the offset of main_end. The two pushes and the call take 8 bytes each and
  // the branch takes 4, so the label lies at 3 * 8 + 4 = 28, which is 0x1c.
  EXPECT_NE(text.find("0x0000001c\n"), std::string::npos) << text;
  // Each line: offset (8), " : ", bytes, the name at column 36.
  const size_t lineStart = text.find("00000008");
  // Stops the test when the second line is missing; otherwise npos + 36 would wrap round to 35 and
  // the compare would look at the wrong line.
  ASSERT_NE(lineStart, std::string::npos);
  EXPECT_EQ(text.compare(lineStart + 36, 6, "push.s"), 0) << text;
}

TEST_F(DisassemblerTest, NamesSuffixesAndTargets) {
  EXPECT_STREQ(Bytecode_OpcodeName(0x99), "call");
  // Unknown values still give a printable string, never null: "unknown" for an opcode and an empty
  // suffix for a type.
  EXPECT_STREQ(Bytecode_OpcodeName(0x42), "unknown");
  EXPECT_STREQ(Bytecode_TypeSuffix(7), ".ds");
  EXPECT_STREQ(Bytecode_TypeSuffix(9), "");
  EXPECT_EQ(Bytecode_OperandSize(0x30), 8);
  EXPECT_EQ(Bytecode_OperandSize(7), 0);
  EXPECT_EQ(Bytecode_OperandSize(0x25), 4);

  // A word of opcode 0x99 prints its operand as a number; a branch whose 23
  // bits are all set at offset 16 goes to 12.
  uint32_t words[] = {0, 0, 0, 0, 0xB67FFFFFu, 0x99020001u};
  VMBuffer buffer;
  buffer.words = reinterpret_cast<uint8_t*>(words);
  buffer.length = sizeof words;
  TErrStreamConsole console;
  // The low 23 bits, all set, are -1 as a signed number, so the target is one word back: 16 - 4 =
  // 12. The result is the offset of the next instruction, 16 + 4 = 20.
  EXPECT_EQ(Bytecode_DisassembleInstruction(nullptr, &buffer, 16, &console), 20);
  EXPECT_NE(std::string(console.text).find("0x0000000c"), std::string::npos) << console.text;
}

TEST_F(DisassemblerTest, AssemblerReportsBadLines) {
  struct Case {
    const char* text;
    // A part of the expected message, looked for with find. Some cases include the line number,
    // and "exit.i" before the bad branch proves that the count moves on.
    const char* error;
  } cases[] = {
      {"jump 1\n", "line 1: unknown instruction \"jump\""},
      {"exit.i\nb nowhere\n", "line 2: unknown label \"nowhere\""},
      {"push.d abc\n", "is no real"},
      {"push.s \"open\n", "line 1: a string is not closed"},
      {"push.v $x$ scope=over\n", "is no scope"},
      {"a:\na:\n", "defined twice"},
  };
  for (const Case& c : cases) {
    GameResolver resolver(nullptr);
    qzasm::Program program;
    std::string error;
    EXPECT_FALSE(qzasm::Assemble(c.text, resolver, &program, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
