// Loading bytecode: the VARI and FUNC chains patched in both layouts, the old
// opcodes renumbered, and damaged chains refused.
#include "core/function_table.h"
#include "app/game_loading.h"
#include "vm/function_lookup.h"
#include "debug/debug_startup.h"
#include "debug/disassembler.h"
#include "support/vm_fixture.h"
#include "world/world_startup.h"

namespace {

// Reads single words of the loaded code, so that tests can compare what the loader left in place
// of the file's chains and old opcodes.
class BytecodeLoaderTest : public VMTest {
 protected:
  // The offset is that of the instruction in bytes; its operand is the next word, hence the 4
  // added.
  uint32_t OperandOf(int code, int32_t offset) {
    uint32_t v;
    std::memcpy(&v, codes_.at(code)->code->words + offset + 4, 4);
    return v;
  }
  uint32_t WordOf(int code, int32_t offset) {
    uint32_t v;
    std::memcpy(&v, codes_.at(code)->code->words + offset, 4);
    return v;
  }
};

// Offsets follow from instruction sizes: in code b push.d takes 12 bytes and conv 4, so the pop
// lies at 16, the push of x at 24 and the call at 32. Both versions must end with the same
// operands.
TEST_F(BytecodeLoaderTest, ChainsAreReplacedByIdsInBothLayouts) {
  for (int version : {15, 14}) {
    SCOPED_TRACE(version);
    LoadGame({{"a", "push.v $hp$\npush.v $hp$\nadd.v.v\ncall.i test_record argc=1\nret.v\n"},
              {"b", "push.d 3\nconv.d.v\npop.v.v $hp$\npush.v $x$\ncall.i test_record argc=1\nret.v\n"}},
             {}, version);
    // The low 28 bits of a variable operand hold the id and the top 4 the flags, so the id is
    // masked out before it is compared.
    const int32_t hp = static_cast<int32_t>(OperandOf(0, 0) & 0x0FFFFFFF);
    EXPECT_GE(hp, kVariableIdBase);
    EXPECT_EQ(OperandOf(0, 8) & 0x0FFFFFFF, static_cast<uint32_t>(hp));
    EXPECT_EQ(OperandOf(1, 16) & 0x0FFFFFFF, static_cast<uint32_t>(hp));  // across codes
    EXPECT_EQ(OperandOf(0, 0) >> 28, 0xAu);                                // the flags stay
    EXPECT_EQ(static_cast<int32_t>(OperandOf(1, 24) & 0x0FFFFFFF), BuiltinVariable_Find("x"));
    int record = -1;
    ASSERT_TRUE(Function_Find("test_record", &record));
    // A function operand is the bare id, compared without a mask.
    EXPECT_EQ(static_cast<int32_t>(OperandOf(0, 20)), record);
    EXPECT_EQ(static_cast<int32_t>(OperandOf(1, 32)), record);
    // And the code runs.
    AddObject(0, "obj");
    CInstance* inst = AddInstance(100001, 0);
    // Code 1 must run first, as it sets hp to 3. Code 0 then passes 3 + 3 = 6 to test_record,
    // whose own result is the 1.0 returned.
    Run(1, inst);
    EXPECT_EQ(Run(0, inst).real, 1.0);
    ExpectNoErrors();
    ASSERT_FALSE(g_recorded.args.empty());
    EXPECT_EQ(g_recorded.args.back().real, 6.0);
  }
}

TEST_F(BytecodeLoaderTest, OldOpcodesAreRenumbered) {
  // Old numbering: 0x13 is a comparison of kind 3, 0x08 is add, 0x9D return.
  struct Case {
    // The slot is the low five bits of the top byte: 0x9D holds 29 and becomes 0x9C with 28, while
    // the bits above and the lower bytes stay.
    uint32_t old;
    uint32_t renumbered;
  } cases[] = {
      {0x13220000u, 0x15220300u},  // set, kind 3 in bits 8-15
      {0x08000000u, 0x0C000000u},  // add
      {0x01550000u, 0x05550000u},  // pop
      {0x9D020000u, 0x9C020000u},  // slot 29 -> 28
      {0x1F000000u, 0x1F000000u},  // 31 stays
  };
  for (const Case& c : cases) {
    char text[64];
    std::snprintf(text, sizeof text, "%08x : %02x%02x%02x%02x x\n", 0u, c.old & 0xFF, (c.old >> 8) & 0xFF,
                  (c.old >> 16) & 0xFF, c.old >> 24);
    // Raw words go in through the bytes column (the mnemonic is the new one's).
    (void)text;
    mkgame::GameWriter game;
    mkgame::HeaderFields h;
    h.version = 13;
    mkgame::WriteHeader(game, h);
    mkgame::ChunkWriter& code = game.Chunk("CODE");
    code.U32(1);
    // The entry begins after the count and this reference, 4 + 4 = 8 bytes into the chunk.
    code.Ref(mkgame::Label{code.Here().chunk, 8});
    code.StringRef("old");
    code.U32(4);
    code.U32(c.old);
    Unload();
    const std::vector<uint8_t> bytes = game.Build();
    // The image is copied because bytes ends with this pass of the loop, while g_gameData keeps
    // its pointer.
    g_gameData.bytes = static_cast<uint8_t*>(QZ_ALLOC(bytes.size()));
    std::memcpy(g_gameData.bytes, bytes.data(), bytes.size());
    g_gameData.size = static_cast<uint32_t>(bytes.size());
    ASSERT_TRUE(GameData_ReadHeader(g_gameData.bytes, g_gameData.size));
    g_gameData.bytecodeVersion = 13;
    Code_LoadChunk(g_gameData.codeTable, 12, g_gameData.bytes);
    // WordOf looks codes up in codes_, which LoadGame is not here to fill.
    codes_.push_back(new CCode(0, 0));
    EXPECT_EQ(WordOf(0, 0), c.renumbered) << std::hex << c.old;
  }
}

TEST_F(BytecodeLoaderTest, AVariableWithoutReferencesIsRegistered) {
  LoadGame({{"main", "exit.i\n"}});
  EXPECT_EQ(g_instanceVariableCount, 2);  // a count of 0 stands for 2
  EXPECT_EQ(g_vmMostLocals, 0);
}

TEST_F(BytecodeLoaderTest, LineTableHelpers) {
  const char* source = "a = 1;\nb = 2;\nc = 3;\n";
  // Pairs of a code offset and a source offset, in rising order. A lookup takes the last pair at
  // or before the address: 7 gives the first pair, 8 the second and 100 the last.
  uint32_t pairs[] = {0, 0, 8, 9, 16, 16};
  VMBuffer table;
  table.words = reinterpret_cast<uint8_t*>(pairs);
  table.length = sizeof pairs;
  EXPECT_EQ(Code_FindLineEntry(&table, 7), pairs);
  EXPECT_EQ(Code_FindLineEntry(&table, 8), pairs + 2);
  EXPECT_EQ(Code_FindLineEntry(&table, 100), pairs + 4);
  EXPECT_EQ(Code_FindLineEntry(nullptr, 0), nullptr);
  EXPECT_EQ(Code_GetLineNumber(pairs, source, nullptr), 1);
  EXPECT_EQ(Code_GetLineNumber(pairs + 4, source, nullptr), 3);
  // Source offset 9 is the "=" in the middle of the second line, yet the whole line comes back,
  // without its newline.
  EXPECT_STREQ(Code_GetSourceLine(pairs + 2, source), "b = 2;");
  EXPECT_EQ(Code_GetLineNumber(nullptr, source, nullptr), -1);
  EXPECT_STREQ(Code_GetSourceLine(nullptr, source), "<unknown source line>");

  const char* directive = "x\n#line scr_a 100\na\nb\n";
  // The second word points at the start of "b". The line after the directive counts as 100, so "b"
  // is 101, and the name comes from the directive.
  uint32_t below[] = {0, static_cast<uint32_t>(std::strlen("x\n#line scr_a 100\na\n"))};
  const char* name = nullptr;
  EXPECT_EQ(Code_GetLineNumber(below, directive, &name), 101);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "scr_a");

  std::string longLine(300, 'q');
  uint32_t first[] = {0, 0};
  // A line of 300 characters is cut to 255.
  EXPECT_EQ(std::strlen(Code_GetSourceLine(first, longLine.c_str())), 255u);
}

}  // namespace
