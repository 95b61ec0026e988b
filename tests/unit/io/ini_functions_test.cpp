// The ini script functions on files of a game's save area and program folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/function_table.h"
#include "io/file_functions.h"
#include "io/ini_file.h"
#include "io/io_startup.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/game_folder.h"

namespace {

class IniGroupTest : public GameFolderTest {
 protected:
  // The function table is global, so it is emptied before the file functions are registered, and
  // emptied again in TearDown.
  void SetUp() override {
    GameFolderTest::SetUp();
    Function_FreeTable();
    InitFileFunctions();
  }
  void TearDown() override {
    // An ini that a test leaves open is dropped first, while the table and the game folder still
    // exist.
    Ini_DiscardCurrent();
    capture_.Take();
    Function_FreeTable();
    GameFolderTest::TearDown();
  }
  ErrorCapture capture_;
};

TEST_F(IniGroupTest, WritingIntoAShippedFileReversesItsOrder) {
  WriteFileBytes(game_ / "settings.ini", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
  CallFunction("ini_open", {"settings.ini"});
  CallFunction("ini_write_string", {"a", "z", "new"});
  // Sections and keys come out newest first: [b] was read after [a], and z was added after x. Each
  // value is written in quotes, even those the shipped file had without.
  EXPECT_EQ(CallText("ini_close", {}), "[b]\r\ny=\"2\"\r\n[a]\r\nz=\"new\"\r\nx=\"1\"\r\n");
  EXPECT_EQ(ReadFileText(Save("settings.ini")), "[b]\r\ny=\"2\"\r\n[a]\r\nz=\"new\"\r\nx=\"1\"\r\n");
  // The change goes to the save area only; the file in the program folder keeps its bytes.
  EXPECT_EQ(ReadFileText(game_ / "settings.ini"), "[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
}

TEST_F(IniGroupTest, ReadsFallBackToTheDefault) {
  CallFunction("ini_open_from_string", {"[s]\nn=2.5\nt=\"  a b  \" ; note\nu=a b ; note\nv=;gone\nw=\";kept\"\n"});
  EXPECT_EQ(CallReal("ini_read_real", {"s", "n", 0}), 2.5);
  // Quotes protect the leading blanks, but the trailing ones are trimmed: "  a b  " reads as "  a
  // b".
  EXPECT_EQ(CallText("ini_read_string", {"s", "t", ""}), "  a b");
  EXPECT_EQ(CallText("ini_read_string", {"s", "u", ""}), "a b");
  // The ; starts a comment right after the equals sign, which leaves v empty, and an empty value
  // makes no key.
  EXPECT_EQ(CallReal("ini_key_exists", {"s", "v"}), 0);
  EXPECT_EQ(CallText("ini_read_string", {"s", "w", ""}), ";kept");
  EXPECT_EQ(CallText("ini_read_string", {"s", "missing", 12}), "12");
  // A numeric default is returned as text: 12 gives "12", and 2.5 gives two decimals.
  // ini_write_real below stores six decimals instead, so 1.5 reads back as "1.500000".
  EXPECT_EQ(CallText("ini_read_string", {"s", "missing", 2.5}), "2.50");
  EXPECT_EQ(CallReal("ini_read_real", {"s", "missing", 7}), 7);
  EXPECT_EQ(CallReal("ini_section_exists", {"S"}), 0);  // names are case-sensitive
  CallFunction("ini_write_real", {"s", "r", 1.5});
  EXPECT_EQ(CallText("ini_read_string", {"s", "r", ""}), "1.500000");
  CallFunction("ini_key_delete", {"s", "n"});
  CallFunction("ini_section_delete", {"nothing"});
  EXPECT_EQ(CallReal("ini_key_exists", {"s", "n"}), 0);
  // A text ini is never written to a file.
  EXPECT_EQ(CallText("ini_close", {}).substr(0, 5), "[s]\r\n");
  // The first close left no current ini, so a second one has no text to return.
  EXPECT_EQ(CallText("ini_close", {}), "");
}

TEST_F(IniGroupTest, FlushCommandWritesAtOnceAndStoresNothing) {
  CallFunction("ini_open", {"sub/flush.ini"});
  CallFunction("ini_write_string", {"k", "v", "1"});
  CallFunction("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
  // The file is read before any ini_close, so its content can only come from the flush command.
  EXPECT_EQ(ReadFileText(Save("sub/flush.ini")), "[k]\r\nv=\"1\"\r\n");
  EXPECT_EQ(CallReal("ini_section_exists", {"SYSTEM_COMMAND"}), 0);
}

TEST_F(IniGroupTest, OpeningAnotherWritesTheChangedOne) {
  CallFunction("ini_open", {"one.ini"});
  CallFunction("ini_write_string", {"a", "b", "c"});
  CallFunction("ini_open", {"two.ini"});
  EXPECT_EQ(ReadFileText(Save("one.ini")), "[a]\r\nb=\"c\"\r\n");
  // Unchanged: not written.
  CallFunction("ini_close", {});
  EXPECT_FALSE(PathExists(Save("two.ini")));
}

TEST_F(IniGroupTest, WithoutAnIniTheFunctionsReport) {
  struct Case {
    const char* function;
    std::vector<TestValue> args;
    const char* message;
  } cases[] = {
      {"ini_read_string", {"a", "b", "c"}, "Trying to read from undefined INI file"},
      {"ini_write_real", {"a", "b", 1}, "Trying to read from undefined INI file"},
      {"ini_section_exists", {"a"}, "Trying to read from undefined INI file"},
      {"ini_key_delete", {"a", "b"}, "Trying to change undefined INI file"},
      {"ini_section_delete", {"a"}, "Trying to change undefined INI file"},
  };
  for (const Case& c : cases) {
    // The messages are taken after each call, so a message is matched to the function that caused
    // it.
    CallFunction(c.function, c.args);
    EXPECT_NE(capture_.Take().find(c.message), std::string::npos) << c.function;
  }
  // Without an ini the caller still gets its own default back.
  EXPECT_EQ(CallReal("ini_read_real", {"a", "b", 4}), 4);
}

TEST(IniFileOperations, SetDeleteAndText) {
  IniFile ini;
  EXPECT_FALSE(IniFile_SetValue(&ini, nullptr, "k", "v"));
  EXPECT_TRUE(IniFile_SetValue(&ini, "s", "k", nullptr));
  // A null value is stored as empty text and the key exists, as the successful delete below shows;
  // a null section is refused.
  EXPECT_STREQ(IniFile_ReadString(&ini, "s", "k", "d"), "");
  EXPECT_TRUE(IniFile_SetValue(&ini, "s", "n", "42x"));
  // The number ends at the first character that does not belong to it, so "42x" reads as 42 while
  // the stored text stays whole.
  EXPECT_EQ(IniFile_ReadInt(&ini, "s", "n", 0), 42);
  EXPECT_EQ(IniFile_ReadInt(&ini, "s", "none", -3), -3);
  EXPECT_TRUE(IniFile_DeleteKey(&ini, "s", "k"));
  EXPECT_FALSE(IniFile_DeleteKey(&ini, "s", "k"));
  EXPECT_EQ(IniFile_GetText(&ini), "[s]\r\nn=\"42x\"\r\n");
  EXPECT_TRUE(IniFile_DeleteSection(&ini, "s"));
  EXPECT_EQ(IniFile_GetText(&ini), "");
}

}  // namespace
