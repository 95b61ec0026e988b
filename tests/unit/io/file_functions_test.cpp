// The "File.." group called by name, on a game in a folder of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "ds/ds_startup.h"
#include "vm/function_lookup.h"
#include "io/file_slots.h"
#include "io/file_system.h"
#include "io/io_startup.h"
#include "platform/files.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/game_folder.h"

namespace {

// Calls the file functions by name through the function table, as a game would. Paths built with
// Save lie in the save area, those built with game_ in the program folder, so a test can tell
// which side a call touched. The table, the open files and the find list are process-wide, so
// SetUp and TearDown bracket them.
class FileGroupTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    mkdir(Save("").c_str(), 0700);
    // Emptied first so that the table holds this group alone, which the count of 72 below depends
    // on.
    Function_FreeTable();
    InitFileFunctions();
  }
  void TearDown() override {
    // Slots count from 1, so the loop skips 0. Files that a test left open are closed before the
    // base fixture goes, because closing a written file is what puts it on disk.
    for (int slot = 1; slot < kFileSlotCount; ++slot) FileText_Close(slot);
    File_CloseAllBinary();
    FileLegacy_Close();
    File_FindClose();
    capture_.Take();
    Function_FreeTable();
    GameFolderTest::TearDown();
  }
  // For open functions that take just a name. Gives the slot number, 1 or more, or -1 when the
  // open is refused.
  double Open(const char* function, const char* name) { return CallReal(function, {name}); }

  // As a member it catches errors from SetUp to the end of TearDown, so whatever the closes there
  // report ends up in it as well.
  ErrorCapture capture_;
};

TEST_F(FileGroupTest, RegistersTheWholeGroupWithItsArgumentCounts) {
  EXPECT_EQ(Function_Count(), 72);
  struct Case {
    const char* name;
    int count;
  } cases[] = {{"file_bin_open", 2}, {"file_text_write_real", 2}, {"file_close", 0}, {"file_attributes", 2},
               {"execute_program", 3}, {"ini_read_string", 3}, {"http_request", 4}, {"zip_unzip", 2}};
  for (const Case& c : cases) {
    int id = -1;
    // Asserted, not just expected: the id indexes the table on the next line, and a miss would
    // leave it at -1.
    ASSERT_TRUE(Function_Find(c.name, &id)) << c.name;
    EXPECT_EQ(Function_Table()[id].argumentCount, c.count) << c.name;
  }
}

TEST_F(FileGroupTest, TextFilesWriteCrLfAndNumbersWithATrailingSpace) {
  const double f = Open("file_text_open_write", "sub\\notes.txt");
  ASSERT_GE(f, 1);
  CallFunction("file_text_write_string", {f, "a\nb"});
  CallFunction("file_text_writeln", {f});
  CallFunction("file_text_write_string", {f, "c\r\nd"});
  CallFunction("file_text_write_real", {f, 1.5});
  // Nothing reaches the disk before the close.
  EXPECT_FALSE(PathExists(Save("sub/notes.txt")));
  CallFunction("file_text_close", {f});
  // The lone \n of the first string becomes \r\n, the \r\n in the second is not doubled,
  // file_text_writeln adds one of its own, and the real gets a space after it.
  EXPECT_EQ(ReadFileText(Save("sub/notes.txt")), "a\r\nb\r\nc\r\nd1.5 ");
}

TEST_F(FileGroupTest, ReadingLinesLeavesTheLineEndForReadln) {
  // The byte-order mark is a literal of its own because a hex escape takes in as many hex digits
  // as follow: \xBF12 would be read as one escape.
  WriteFileBytes(game_ / "lines.txt", "\xEF\xBB\xBF" "12 ab\r\nnext\r\n  -1.5e2xyz");
  const double f = Open("file_text_open_read", "lines.txt");
  ASSERT_GE(f, 1);
  // The text functions start behind the byte-order mark and stop before the line end, so
  // file_text_readln then yields just the \r\n.
  EXPECT_EQ(CallText("file_text_read_string", {f}), "12 ab");
  EXPECT_EQ(CallReal("file_text_eoln", {f}), 1);
  EXPECT_EQ(CallText("file_text_readln", {f}), "\r\n");
  EXPECT_EQ(CallText("file_text_read_string", {f}), "next");
  EXPECT_EQ(CallText("file_text_readln", {f}), "\r\n");
  // Leading spaces are skipped and the number ends where it stops making sense: -1.5e2 is -150,
  // and xyz stays for the next read.
  EXPECT_EQ(CallReal("file_text_read_real", {f}), -150);
  EXPECT_EQ(CallText("file_text_read_string", {f}), "xyz");
  EXPECT_EQ(CallReal("file_text_eof", {f}), 1);
  EXPECT_EQ(CallText("file_text_readln", {f}), "");
  CallFunction("file_text_close", {f});
  // The binary functions see the byte-order mark.
  const double b = CallReal("file_bin_open", {"lines.txt", 0});
  EXPECT_EQ(CallReal("file_bin_read_byte", {b}), 0xEF);
  EXPECT_EQ(CallReal("file_bin_size", {b}), 27);
}

TEST_F(FileGroupTest, RefusedNamesOpenNothingAndSayWhy) {
  EXPECT_EQ(Open("file_text_open_write", "../../x.txt"), -1);
  // The refused text write reports the resolved full path, while the binary open and the read
  // below report the name as it was given.
  const std::string full = Platform_GetFullPath("../../x.txt");
  EXPECT_NE(capture_.Take().find("Error! not allowing save with filename '" + full + "'\n"), std::string::npos);
  EXPECT_FALSE(PathExists(full));
  EXPECT_EQ(CallReal("file_bin_open", {"../../x.bin", 1}), -1);
  EXPECT_NE(capture_.Take().find("Error opening binary file ../../x.bin\n"), std::string::npos);
  EXPECT_EQ(Open("file_text_open_read", "../../x.txt"), -1);
  EXPECT_NE(capture_.Take().find("ERROR!!! :: Failed to open file: ../../x.txt\n"), std::string::npos);
}

TEST_F(FileGroupTest, BothSeparatorsLandInTheSameFolderOfTheSaveArea) {
  for (const char* name : {"sub\\data.bin", "sub/data.bin"}) {
    const double b = CallReal("file_bin_open", {name, 1});
    ASSERT_GE(b, 1) << name;
    // The low 8 bits are stored: 0x141 becomes 0x41, the letter A.
    CallFunction("file_bin_write_byte", {b, 0x141});
    CallFunction("file_bin_close", {b});
    // Both spellings are checked against one path, so a file whose name really contained a
    // backslash would fail here.
    EXPECT_EQ(ReadFileText(Save("sub/data.bin")), "A") << name;
  }
}

TEST_F(FileGroupTest, TheThirtySecondBinaryFileIsRefused) {
  for (int i = 1; i <= 31; ++i) {
    // Slots are handed out from 1 upwards, so the result equals i. The files stay open, which is
    // what uses up the 31.
    EXPECT_EQ(CallReal("file_bin_open", {("f" + std::to_string(i)).c_str(), 1}), i);
  }
  EXPECT_EQ(CallReal("file_bin_open", {"f32", 1}), -1);
  EXPECT_NE(capture_.Take().find("Cannot open another file (maximum exceeded)."), std::string::npos);
  // Binary files still open are written when the game ends.
  File_CloseAllBinary();
  EXPECT_TRUE(PathExists(Save("f31")));
  EXPECT_FALSE(PathExists(Save("f32")));
}

TEST_F(FileGroupTest, BinaryModesReadWriteAndRewrite) {
  // Mode 0 of a missing file fails; mode 2 creates it on close.
  EXPECT_EQ(CallReal("file_bin_open", {"missing.bin", 0}), -1);
  EXPECT_NE(capture_.Take().find("Error opening binary file missing.bin\n"), std::string::npos);
  double b = CallReal("file_bin_open", {"rw.bin", 2});
  for (int v : {1, 2, 3}) CallFunction("file_bin_write_byte", {b, v});
  CallFunction("file_bin_seek", {b, 1});
  // Reading and writing share one position: after the seek to 1 the byte there is 2, and the
  // position moves on to 2.
  EXPECT_EQ(CallReal("file_bin_read_byte", {b}), 2);
  EXPECT_EQ(CallReal("file_bin_position", {b}), 2);
  EXPECT_EQ(CallReal("file_bin_size", {b}), 3);
  CallFunction("file_bin_read_byte", {b});
  // The read before took the third and last byte, so this one is past the end: it gives 0 and
  // reports an error.
  EXPECT_EQ(CallReal("file_bin_read_byte", {b}), 0);
  EXPECT_NE(capture_.Take().find("Error reading byte."), std::string::npos);
  CallFunction("file_bin_close", {b});
  EXPECT_EQ(ReadFileText(Save("rw.bin")), std::string("\x01\x02\x03"));
  // A read-only slot ignores writes; rewrite empties the file.
  b = CallReal("file_bin_open", {"rw.bin", 0});
  CallFunction("file_bin_write_byte", {b, 9});
  // Rewriting also makes the read-only slot writable: the 9 before it is dropped, the 7 after it
  // is stored.
  CallFunction("file_bin_rewrite", {b});
  CallFunction("file_bin_write_byte", {b, 7});
  CallFunction("file_bin_close", {b});
  EXPECT_EQ(ReadFileText(Save("rw.bin")), "\x07");
  // A second close of a binary slot is an error, whereas a text slot takes it quietly, as
  // TextSlotsCheckTheirState shows.
  CallFunction("file_bin_close", {b});
  EXPECT_NE(capture_.Take().find("Trying to close unopened file."), std::string::npos);
  CallFunction("file_bin_size", {0});
  EXPECT_NE(capture_.Take().find("File is not opened."), std::string::npos);
}

TEST_F(FileGroupTest, WritingAShippedFileLeavesItUntouched) {
  WriteFileBytes(game_ / "shipped.txt", "old");
  // Appending starts from the shipped text, so the save area gets the whole old+new and not just
  // the new part.
  const double f = Open("file_text_open_append", "shipped.txt");
  CallFunction("file_text_write_string", {f, "+new"});
  CallFunction("file_text_close", {f});
  EXPECT_EQ(ReadFileText(game_ / "shipped.txt"), "old");
  EXPECT_EQ(ReadFileText(Save("shipped.txt")), "old+new");
  const double b = CallReal("file_bin_open", {"made.bin", 1});
  CallFunction("file_bin_close", {b});
  EXPECT_EQ(ReadFileText(Save("made.bin")), "");
  EXPECT_TRUE(PathExists(Save("made.bin")));
  WriteFileBytes(game_ / "data.bin", "xyz");
  const double d = CallReal("file_bin_open", {"data.bin", 2});
  // Mode 2 begins with the 3 shipped bytes. Position 3 is just past them, so the write extends the
  // file to four.
  CallFunction("file_bin_seek", {d, 3});
  CallFunction("file_bin_write_byte", {d, '!'});
  CallFunction("file_bin_close", {d});
  EXPECT_EQ(ReadFileText(game_ / "data.bin"), "xyz");
  EXPECT_EQ(ReadFileText(Save("data.bin")), "xyz!");
}

TEST_F(FileGroupTest, TextSlotsCheckTheirState) {
  const double s = CallReal("file_text_open_from_string", {"1 2\n3"});
  EXPECT_EQ(CallReal("file_text_read_real", {s}), 1);
  EXPECT_EQ(CallReal("file_text_read_real", {s}), 2);
  CallFunction("file_text_write_string", {s, "x"});
  EXPECT_NE(capture_.Take().find("File not opened for writing."), std::string::npos);
  CallFunction("file_text_close", {s});
  CallFunction("file_text_read_string", {s});
  EXPECT_NE(capture_.Take().find("File is not opened for reading."), std::string::npos);
  CallFunction("file_text_close", {s});  // already closed: quiet
  EXPECT_EQ(capture_.Take().find("Trying"), std::string::npos);
  CallFunction("file_text_close", {40});
  EXPECT_NE(capture_.Take().find("Trying to close text file that has not been opened."), std::string::npos);
  EXPECT_EQ(CallReal("file_text_open_from_string", {5}), -1);
  EXPECT_NE(capture_.Take().find("ERROR!!! :: wrong type for filename\n"), std::string::npos);
  // A text file opened for writing and never closed is never written.
  Open("file_text_open_write", "never.txt");
  // Clearing the slots drops the pending text. Binary files differ: File_CloseAllBinary writes out
  // those still open.
  FileSlots_Clear();
  EXPECT_FALSE(PathExists(Save("never.txt")));
}

TEST_F(FileGroupTest, TheOlderFunctionsUseOneResolvedFile) {
  // These functions take no slot number. One current file stands behind them, so the order of
  // open, use and close alone decides what a call touches.
  CallFunction("file_open_write", {"old/one.txt"});
  CallFunction("file_write_string", {"a\nb"});
  CallFunction("file_writeln", {});
  CallFunction("file_write_real", {2.5});
  CallFunction("file_close", {});
  // Here a real is written 10 characters wide with 4 decimals, so 2.5 gets four blanks before it
  // and none after, unlike file_text_write_real.
  EXPECT_EQ(ReadFileText(Save("old/one.txt")), "a\r\nb\r\n    2.5000");
  CallFunction("file_open_append", {"old/one.txt"});
  CallFunction("file_writeln", {});
  CallFunction("file_write_string", {"last"});
  CallFunction("file_close", {});
  CallFunction("file_open_read", {"old/one.txt"});
  EXPECT_EQ(CallText("file_read_string", {}), "a");
  // Unlike file_text_read_string, file_read_string has moved past its line end, so this reads the
  // whole next line. The \r\n in the file comes back as \n.
  EXPECT_EQ(CallText("file_readln", {}), "b\n");
  EXPECT_EQ(CallReal("file_read_real", {}), 2.5);
  EXPECT_EQ(CallReal("file_eof", {}), 0);
  EXPECT_EQ(CallText("file_readln", {}), "\n");
  EXPECT_EQ(CallText("file_read_string", {}), "last");
  EXPECT_EQ(CallReal("file_eof", {}), 1);
  CallFunction("file_write_string", {"x"});
  EXPECT_NE(capture_.Take().find("File not opened for writing."), std::string::npos);
  CallFunction("file_close", {});
  // Names outside the permitted folders are refused here too.
  CallFunction("file_open_write", {"../../old.txt"});
  EXPECT_NE(capture_.Take().find("Error! not allowing save"), std::string::npos);
  // The refused open leaves no file to write to, so the write reports an error too.
  CallFunction("file_write_string", {"x"});
  EXPECT_NE(capture_.Take().find("File not opened for writing."), std::string::npos);
  CallFunction("file_open_write", {3});
  EXPECT_NE(capture_.Take().find("Error opening file for writing."), std::string::npos);
}

TEST_F(FileGroupTest, WholeFilesChangeOnlyInTheSaveArea) {
  WriteFileBytes(game_ / "shipped.txt", "s");
  EXPECT_EQ(CallReal("file_exists", {"shipped.txt"}), 1);
  EXPECT_EQ(CallReal("file_exists", {"nowhere.txt"}), 0);
  // Delete and rename leave the result alone for a file only shipped.
  EXPECT_EQ(CallFunction("file_delete", {"shipped.txt"}).Real(), 0);
  EXPECT_EQ(CallFunction("file_rename", {"shipped.txt", "moved.txt"}).Real(), 0);
  EXPECT_TRUE(PathExists(game_ / "shipped.txt"));
  EXPECT_FALSE(PathExists(Save("moved.txt")));
  // file_copy answers 0 for success and -1 for failure, where rename and delete answer 1 for
  // success. The folder copies is made on the way.
  EXPECT_EQ(CallReal("file_copy", {"shipped.txt", "copies/a.txt"}), 0);
  EXPECT_EQ(ReadFileText(Save("copies/a.txt")), "s");
  // Opening the target for writing first would empty the source before it was read.
  EXPECT_EQ(CallReal("file_copy", {"copies/a.txt", "copies/a.txt"}), 0);  // onto itself
  EXPECT_EQ(ReadFileText(Save("copies/a.txt")), "s");
  EXPECT_EQ(CallReal("file_copy", {"nowhere.txt", "b.txt"}), -1);
  EXPECT_NE(capture_.Take().find("Unable to open source file nowhere.txt\n"), std::string::npos);
  // The calls that left shipped.txt alone work on this copy, because it lies in the save area.
  EXPECT_EQ(CallReal("file_rename", {"copies/a.txt", "b.txt"}), 1);
  EXPECT_EQ(CallReal("file_delete", {"b.txt"}), 1);
  EXPECT_FALSE(PathExists(Save("b.txt")));
}

TEST_F(FileGroupTest, FoldersAreMadeAndDestroyedInTheSaveArea) {
  EXPECT_EQ(CallReal("directory_create", {"a\\b/c"}), 1);
  EXPECT_TRUE(Platform_DirectoryExists(Save("a/b/c")));
  EXPECT_EQ(CallReal("directory_exists", {"a/b"}), 1);
  // A file at the bottom makes the tree non-empty, so destroying a has to work its way down.
  WriteFileBytes(Save("a/b/c/f.txt"), "f");
  // A refused name deletes nothing, not even the save area.
  TempFolder outside;
  // An absolute path elsewhere, then one that climbs out of the save area by dots.
  CallFunction("directory_destroy", {outside.path().c_str()});
  CallFunction("directory_destroy", {"../../"});
  EXPECT_TRUE(Platform_DirectoryExists(outside.path()));
  EXPECT_TRUE(PathExists(Save("a/b/c/f.txt")));
  CallFunction("directory_destroy", {"a"});
  EXPECT_FALSE(Platform_DirectoryExists(Save("a")));
  EXPECT_EQ(CallReal("directory_create", {"../../nope"}), 0);
}

// Names that resolve to a folder the run stands on (the save area, the
// program folder, the temporary folder) delete, move and replace nothing.
TEST_F(FileGroupTest, NamesOfTheFoldersTheRunStandsOnChangeNothing) {
  WriteFileBytes(Save("keep.txt"), "k");
  // sub has to exist for the names that go into it and back out again, and its loss would show
  // that a refused call had deleted something.
  ASSERT_TRUE(File_CreateDirectoryTree(Save("sub")));
  File_SetupTempDirectory();
  const std::string temp = File_GetTempDirectory();
  ASSERT_FALSE(temp.empty());
  WriteFileBytes(temp + "t.txt", "t");
  // Three folders spelled several ways: empty or dotted, through a subfolder and back, with either
  // separator, with a slash at the end and without. The last entry cuts off the slash that temp
  // ends in.
  const std::string names[] = {"", ".", "./", "sub/..", "sub\\..", Save(""), Save("sub/.."),
                               game_.path(), game_.path() + "/", temp, temp + "x/..", temp.substr(0, temp.size() - 1)};
  for (const std::string& name : names) {
    CallFunction("directory_destroy", {name.c_str()});
    CallFunction("file_delete", {name.c_str()});
    // Here the name is the target, and replacing it would cost the whole folder. The answers are
    // the failing ones, 0 for rename and -1 for copy.
    EXPECT_EQ(CallReal("file_rename", {"keep.txt", name.c_str()}), 0) << name;
    EXPECT_EQ(CallReal("file_copy", {"keep.txt", name.c_str()}), -1) << name;
    EXPECT_EQ(ReadFileText(Save("keep.txt")), "k") << name;
    EXPECT_TRUE(Platform_DirectoryExists(Save("sub"))) << name;
    EXPECT_EQ(ReadFileText(temp + "t.txt"), "t") << name;
    EXPECT_EQ(CallReal("file_exists", {"keep.txt"}), 1) << name;
  }
  // An ini file named like the save area has nowhere to be written.
  CallFunction("ini_open", {""});
  CallFunction("ini_write_string", {"a", "b", "c"});
  CallFunction("ini_close", {});
  EXPECT_TRUE(Platform_DirectoryExists(Save("")));
  // A folder inside them is the game's to delete.
  CallFunction("directory_destroy", {"sub/"});
  EXPECT_FALSE(Platform_DirectoryExists(Save("sub")));
  ASSERT_TRUE(File_CreateDirectoryTree(temp + "inner"));
  CallFunction("directory_destroy", {(temp + "inner").c_str()});
  EXPECT_FALSE(Platform_DirectoryExists(temp + "inner"));
  File_DeleteTempDirectory();
}

TEST_F(FileGroupTest, FindListsTheSaveAreaFirstThenTheProgramFolder) {
  WriteFileBytes(Save("b.txt"), "");
  WriteFileBytes(Save("both.txt"), "");
  WriteFileBytes(game_ / "both.txt", "");
  WriteFileBytes(game_ / "a.txt", "");
  WriteFileBytes(game_ / "a.dat", "");
  mkdir(Save("folder.txt").c_str(), 0700);
  std::vector<std::string> names{CallText("file_find_first", {"*.txt", 0})};
  for (std::string n = CallText("file_find_next", {}); !n.empty(); n = CallText("file_find_next", {})) {
    names.push_back(n);
  }
  // Just the two save area entries are sorted. a.txt stays where it was listed, so its third
  // place, against the alphabet, shows that the program folder comes second. both.txt appears once
  // though both folders hold it.
  std::sort(names.begin(), names.begin() + 2);  // a folder lists in its own order
  EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "both.txt", "a.txt"}));
  // Folders come only when asked for, files with them.
  names = {CallText("file_find_first", {"*.txt", 16})};
  for (std::string n = CallText("file_find_next", {}); !n.empty(); n = CallText("file_find_next", {})) {
    names.push_back(n);
  }
  std::sort(names.begin(), names.begin() + 3);
  EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "both.txt", "folder.txt", "a.txt"}));
  CallFunction("file_find_close", {});
  EXPECT_EQ(CallText("file_find_next", {}), "");
  EXPECT_EQ(CallText("file_find_first", {"*.none", 0}), "");
  EXPECT_EQ(CallReal("file_attributes", {"a.dat", 0}), kFileAttrArchive);
  EXPECT_EQ(CallReal("file_attributes", {"nowhere", 0}), 0);
}

// Every way a game reads a file of its folder stops at a link that leads out
// of it, and goes through one that leads to another place in it.
TEST_F(FileGroupTest, NoReadFollowsALinkOutOfTheGameFolder) {
  // buffer_load and its companions are not part of the file group, so they are added to the table
  // here.
  InitBufferFunctions();
  TempFolder outside;
  const std::string inside = game_ / "real";
  // Both folders get the same content, so the results can differ only by where the link leads.
  for (const std::string& folder : {outside.path(), inside}) {
    ASSERT_TRUE(File_CreateDirectoryTree(folder + "/sub"));
    WriteFileBytes(folder + "/secret.txt", "secret");
    WriteFileBytes(folder + "/secret.ini", "[a]\r\nb=secret\r\n");
    int error = 0;
    zip_t* archive = zip_open((folder + "/secret.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // The 0 tells libzip not to free the buffer, which is a string literal. The bytes have to stay
    // valid until zip_close writes the archive.
    zip_source_t* source = zip_source_buffer(archive, "secret", 6, 0);
    ASSERT_GE(zip_file_add(archive, "unpacked.txt", source, ZIP_FL_ENC_RAW), 0);
    ASSERT_EQ(zip_close(archive), 0);
  }
  ASSERT_EQ(symlink(outside.path().c_str(), (game_ / "out").c_str()), 0);
  ASSERT_EQ(symlink(inside.c_str(), (game_ / "in").c_str()), 0);
  // Each read of the file named in the folder, true when it reached the file.
  const struct {
    const char* what;
    // Takes the name of a link, out or in. Where content can be read it is compared, so an open
    // that succeeds without the right bytes does not count. Slots and buffers are released again,
    // as the loop runs an entry twice.
    std::function<bool(const std::string&)> reads;
  } reads[] = {
      {"file_exists", [&](const std::string& f) { return CallReal("file_exists", {(f + "/secret.txt").c_str()}) == 1; }},
      {"file_text_open_read",
       [&](const std::string& f) {
         const double slot = Open("file_text_open_read", (f + "/secret.txt").c_str());
         const bool read = slot >= 1 && CallText("file_text_read_string", {slot}) == "secret";
         if (slot >= 1) CallFunction("file_text_close", {slot});
         return read;
       }},
      {"file_bin_open",
       [&](const std::string& f) {
         const double slot = CallReal("file_bin_open", {(f + "/secret.txt").c_str(), 0});
         const bool read = slot >= 0 && CallReal("file_bin_read_byte", {slot}) == 's';
         if (slot >= 0) CallFunction("file_bin_close", {slot});
         return read;
       }},
      {"file_copy",
       [&](const std::string& f) {
         return CallReal("file_copy", {(f + "/secret.txt").c_str(), "copy.txt"}) == 0 &&
                ReadFileText(Save("copy.txt")) == "secret";
       }},
      {"buffer_load",
       [&](const std::string& f) {
         const double buffer = CallReal("buffer_load", {(f + "/secret.txt").c_str()});
         if (buffer < 0) return false;
         const bool read = CallReal("buffer_get_size", {buffer}) == 6;
         CallFunction("buffer_delete", {buffer});
         return read;
       }},
      {"ini_open",
       [&](const std::string& f) {
         CallFunction("ini_open", {(f + "/secret.ini").c_str()});
         // A refused ini file still answers, with the default none, so the value has to be
         // compared.
         const bool read = CallText("ini_read_string", {"a", "b", "none"}) == "secret";
         CallFunction("ini_close", {});
         return read;
       }},
      {"zip_unzip",
       [&](const std::string& f) {
         return CallReal("zip_unzip", {(f + "/secret.zip").c_str(), "unpacked"}) == 1 &&
                ReadFileText(Save("unpacked/unpacked.txt")) == "secret";
       }},
      {"file_find_first",
       [&](const std::string& f) {
         const bool read = CallText("file_find_first", {(f + "/*.txt").c_str(), 0}) == "secret.txt";
         CallFunction("file_find_close", {});
         return read;
       }},
      {"directory_exists",
       [&](const std::string& f) { return CallReal("directory_exists", {(f + "/sub").c_str()}) == 1; }},
  };
  // The link out goes first, while the save area holds neither copy.txt nor unpacked, so finding
  // one would mean the read got through. The link in then shows that the same read does work, and
  // its output is removed for the next entry.
  for (const auto& r : reads) {
    EXPECT_FALSE(r.reads("out")) << r.what;
    EXPECT_FALSE(PathExists(Save("copy.txt"))) << r.what;
    EXPECT_FALSE(PathExists(Save("unpacked"))) << r.what;
    EXPECT_TRUE(r.reads("in")) << r.what;
    std::remove(Save("copy.txt").c_str());
    Platform_RemoveTree(Save("unpacked"));
  }
}

TEST_F(FileGroupTest, FileNamesTakenApart) {
  // Both separators divide a path, and filename_path answers with /. An extension starts at the
  // last dot of the file name, so .tar is left out and the dot in the folder u.d is passed over.
  struct Case {
    const char* function;
    const char* path;
    const char* expected;
  } cases[] = {
      {"filename_name", "C:\\games\\x\\save.dat", "save.dat"},
      {"filename_name", "/home/u/save.dat", "save.dat"},
      {"filename_name", "save.dat", "save.dat"},
      {"filename_path", "/home/u/save.dat", "/home/u/"},
      {"filename_path", "sub\\save.dat", "sub/"},
      {"filename_path", "nowhere.dat", ""},
      {"filename_dir", "/home/u/save.dat", "/home/u"},
      {"filename_dir", "nowhere.dat", ""},
      {"filename_drive", "C:\\games\\x", "C:"},
      {"filename_drive", "/home/u", ""},
      {"filename_ext", "/home/u/save.tar.gz", ".gz"},
      {"filename_ext", "/home/u.d/save", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CallText(c.function, {c.path}), c.expected) << c.function << " " << c.path;
  WriteFileBytes(Save("inside.dat"), "");
  // The file exists in the save area, so a bare name answers with the folder it was found in,
  // where nowhere.dat above gives an empty text.
  EXPECT_EQ(CallText("filename_path", {"inside.dat"}), Save(""));
  EXPECT_EQ(CallText("filename_dir", {"inside.dat"}), Save("").substr(0, Save("").size() - 1));
  EXPECT_EQ(CallText("filename_name", {5}), "");
  CallFunction("filename_path", {5});
  EXPECT_NE(capture_.Take().find("null string passed to filename_path"), std::string::npos);
}

TEST_F(FileGroupTest, ChangingTheExtension) {
  // With an extension present, everything from its dot on is replaced by ext as given, so dat
  // yields savedat. Without one a dot is put in if ext lacks it, and an empty ext adds nothing.
  struct Case {
    const char* path;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"save.txt", ".dat", "save.dat"}, {"save.txt", "dat", "savedat"},  {"save", "dat", "save.dat"},
      {"save", ".dat", "save.dat"},     {"save", "", "save"},            {"my.dir/save", ".dat", "my.dir/save.dat"},
  };
  for (const Case& c : cases) EXPECT_EQ(CallText("filename_change_ext", {c.path, c.ext}), c.expected) << c.path;
}

TEST_F(FileGroupTest, ProgramsRunByArgumentVector) {
  // Quotes group one argument; nothing is expanded as a shell would.
  EXPECT_EQ(CallReal("execute_program", {"touch", "\"a b\" $(x)", 1}), 0);
  EXPECT_TRUE(PathExists(game_ / "a b"));
  EXPECT_TRUE(PathExists(game_ / "$(x)"));
  // The whole text is taken as one program name, and no such program exists. A shell would have
  // run two commands.
  EXPECT_EQ(CallReal("execute_program", {"touch c; touch d", "", 1}), -1);
  EXPECT_NE(capture_.Take().find("Cannot execute touch c; touch d\n"), std::string::npos);
  EXPECT_FALSE(PathExists(game_ / "d"));
}

TEST_F(FileGroupTest, EnvironmentAndParameters) {
  setenv("QZ_FILE_TEST", "value", 1);
  EXPECT_EQ(CallText("environment_get_variable", {"QZ_FILE_TEST"}), "value");
  // Removing the variable tests the unset case and also keeps it from reaching later tests in this
  // process.
  unsetenv("QZ_FILE_TEST");
  EXPECT_EQ(CallText("environment_get_variable", {"QZ_FILE_TEST"}), "");
  EXPECT_EQ(CallText("environment_get_variable", {1}), "");
  // Counted from the real number of parameters, so the index is out of range however the test was
  // started.
  EXPECT_EQ(CallText("parameter_string", {Parameter_Count() + 5}), "");
}

}  // namespace
