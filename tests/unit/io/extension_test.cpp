/*
 * Checks how extension packages are read from a game's EXTN chunk, prepared and called, and how
 * native libraries are resolved, defined and called. The chunk tests build a game in memory, load
 * it, then go through Extension_Load, Extension_Prepare and the call or run functions in that
 * order. Some patch the loaded bytes first, to show that a refused chunk leaves no package behind.
 * The library tests copy a real shared library into a game folder and follow it from name to
 * module to call. Both halves work on process-wide tables, which the fixtures empty after a test.
 */
#include "io/extension.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/value.h"
#include "io/external_call.h"
#include "mkgame/extension_writer.h"
#include "mkgame/recipe.h"
#include "support/error_capture.h"
#include "support/game_folder.h"
#include "support/room_fixture.h"
#include "io/program_paths.h"

namespace {

using mkgame::ExtensionFileFields;
using mkgame::ExtensionFunctionFields;
using mkgame::ExtensionPackageFields;

ExtensionFunctionFields Fn(const std::string& name, int32_t id, std::vector<int32_t> types = {}) {
  return {name, name, id, 12, 2, std::move(types)};
}

class ExtensionChunkTest : public RoomFixture {
 protected:
  void TearDown() override {
    // The packages live outside the fixture, behind free functions, so without this the next test
    // would still see them.
    Extension_FreeAll();
    RoomFixture::TearDown();
  }
  // Builds a game of a header and an EXTN chunk, loads it and remembers where the chunk's body
  // starts. Reading is a separate step so that a test can patch words in between.
  void Write(const std::vector<ExtensionPackageFields>& packages) {
    mkgame::GameWriter game;
    mkgame::WriteHeader(game, mkgame::HeaderFields{});
    mkgame::WriteExtensions(game, packages);
    Load(game.Build());
    body_ = ChunkBody("EXTN");
  }
  bool Read() { return Extension_Load(g_gameData.bytes + body_, Word(body_ - 4), g_gameData.bytes); }
  // Offset of the chunk body in the loaded game, whose length word lies 4 bytes before it. It has
  // to be set, by Write or by hand after Load, before Read: at 0 the subtraction there would wrap
  // around.
  uint32_t body_ = 0;
};

TEST_F(ExtensionChunkTest, ReadsPackagesFilesAndFunctions) {
  std::vector<int32_t> many(20, 1);
  // Index 17 lies past the types that are kept. Its 7 differs from the 1 of its neighbours and
  // from the 2 expected below, so a type kept by mistake would show.
  many[17] = 7;
  Write({{.name = "first",
          .files = {{.fileName = "a.so", .kind = 1, .initFunction = "a_init", .finalFunction = "",
                     .functions = {Fn("shared", 3, {1, 2}), Fn("wide", 5, many)}},
                    {.present = false}}},
         {.present = false},
         {.name = "second", .files = {{.fileName = "b.dat", .kind = 3, .functions = {Fn("shared", 9)}}}}});
  ASSERT_TRUE(Read());
  // An absent package still takes up its slot: it counts towards the 3 and answers null at index
  // 1, so indexes match positions in the chunk.
  ASSERT_EQ(Extension_PackageCount(), 3);
  EXPECT_EQ(Extension_GetPackage(1), nullptr);
  const CExtensionPackage* first = Extension_GetPackage(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "first");
  ASSERT_EQ(first->files.size(), 2u);
  EXPECT_EQ(first->files[0]->fileName, "a.so");
  EXPECT_EQ(first->files[0]->initFunction, "a_init");
  EXPECT_EQ(first->files[0]->finalFunction, "");
  EXPECT_TRUE(first->files[1]->functions.empty()) << "a zero offset leaves an empty file";
  const CExtensionFunction& wide = *first->files[0]->functions[1];
  EXPECT_EQ(wide.argumentCount, 20);
  EXPECT_EQ(wide.GetArgumentType(15), 1);
  EXPECT_EQ(wide.GetArgumentType(17), 2) << "only the first 16 types are kept";
  // The earlier package's function of a name wins.
  EXPECT_EQ(Extension_FindFunction("shared"), 3);
  EXPECT_EQ(Extension_FindFunction("Shared"), -1);
  EXPECT_EQ(Extension_FindFunction("nothing"), -1);
}

TEST_F(ExtensionChunkTest, PreparedIdsCallWhatTheirFilesAllow) {
  // No library file is in the program folder, so kind 1 functions define
  // nothing and answer 0 like the rest.
  Write({{.name = "OmbuGames", .files = {{.fileName = "x.so", .functions = {Fn("dropped", 1)}}}},
         {.name = "ombugames", .files = {{.fileName = "x.so", .functions = {Fn("kept", 2)}}}},
         {.name = "p", .files = {{.fileName = "d.dat", .kind = 3, .functions = {Fn("data_fn", 4)}},
                                 {.fileName = "n.js", .kind = 4, .functions = {Fn("web_fn", 6)}}}}});
  ASSERT_TRUE(Read());
  ASSERT_TRUE(Extension_Prepare());
  // The comparison is by exact spelling: the second package differs in case alone, and its
  // function stays.
  EXPECT_EQ(Extension_FindFunction("dropped"), -1) << "that package name is dropped";
  EXPECT_EQ(Extension_FindFunction("kept"), 2);
  // Ids 2, 4 and 6 remain, which makes 7 below the first id refused as too large.
  EXPECT_EQ(Extension_HighestId(), 6);

  RValue result = {};
  // 99 is a marker: a call that sets the result turns it to 0, one that leaves it alone keeps 99.
  RValue_SetReal(&result, 99.0);
  EXPECT_TRUE(Extension_CallFunction(4, 0, nullptr, &result));
  EXPECT_EQ(result.Kind(), VALUE_REAL);
  EXPECT_EQ(result.real, 0.0);
  RValue_SetReal(&result, 99.0);
  EXPECT_TRUE(Extension_CallFunction(6, 0, nullptr, &result));
  EXPECT_EQ(result.real, 99.0) << "a function not callable here leaves the result";
  EXPECT_TRUE(Extension_CallFunction(2, 0, nullptr, &result));
  EXPECT_EQ(result.real, 0.0);
  EXPECT_FALSE(Extension_CallFunction(7, 0, nullptr, &result));
  EXPECT_FALSE(Extension_CallFunction(-1, 0, nullptr, &result));
}

TEST_F(ExtensionChunkTest, AnEmptyChunkPreparesOneIdAndRunsNothing) {
  Write({});
  ASSERT_TRUE(Read());
  ASSERT_TRUE(Extension_Prepare());
  EXPECT_EQ(Extension_HighestId(), 0);
  EXPECT_TRUE(Extension_RunInitFunctions());
  EXPECT_TRUE(Extension_RunFinalFunctions());
}

TEST_F(ExtensionChunkTest, InitAndFinalFunctionsThatAreNowhereStopTheGame) {
  Write({{.name = "p",
          .files = {{.fileName = "d.dat", .kind = 3, .initFunction = "data_fn", .finalFunction = "gone_final",
                     .functions = {Fn("data_fn", 0)}},
                    {.fileName = "e.dat", .kind = 3, .initFunction = "gone_init"}}}});
  ASSERT_TRUE(Read());
  ASSERT_TRUE(Extension_Prepare());
  ErrorCapture errors;
  // The first file names data_fn, which is among its own functions, so the run gets past it and
  // stops at gone_init of the second file.
  EXPECT_FALSE(Extension_RunInitFunctions());
  EXPECT_NE(errors.Take().find("Could not locate initialization function gone_init"), std::string::npos);
  EXPECT_FALSE(Extension_RunFinalFunctions());
  EXPECT_NE(errors.Take().find("Could not locate finalization function gone_final"), std::string::npos);
}

TEST_F(ExtensionChunkTest, ADamagedChunkKeepsNothing) {
  // Each case overwrites one word of a good chunk. The sums are record start plus field: 8 + 12 =
  // 20 is the package's file count, 28 + 20 = 48 the offset of its function and 52 + 20 = 72 the
  // argument count, where 0xFFFFFFFF reads as -1.
  const struct {
    const char* what;
    uint32_t offset;  // from the chunk body
    uint32_t value;
  } cases[] = {
      // The package record lies at 8 (20 bytes), its file at 28 (24 bytes),
      // the function at 52.
      {"more packages than the chunk holds", 0, 1000},
      {"a package outside the chunk", 4, 0xFFFFFF00u},
      {"a package name that is no text", 8, 0x12345},
      {"more files than the package holds", 8 + 12, 0x10000000u},
      {"a function record of offset 0", 28 + 20, 0},
      {"a negative argument count", 52 + 20, 0xFFFFFFFFu},
      {"more argument types than the record holds", 52 + 20, 1000},
      {"an id above the bound", 52 + 4, kExtensionFunctionIdMax + 1},
  };
  for (const auto& c : cases) {
    // Written afresh for each case, since SetWord changes the loaded bytes and the damage would
    // otherwise pile up.
    Write({{.name = "p", .files = {{.fileName = "a.so", .functions = {Fn("f", 0, {2})}}}}});
    SetWord(body_ + c.offset, c.value);
    EXPECT_FALSE(Read()) << c.what;
    EXPECT_EQ(Extension_PackageCount(), 0) << c.what;
  }
  // The bound itself is an ordinary id.
  Write({{.name = "p", .files = {{.fileName = "a.so", .functions = {Fn("f", kExtensionFunctionIdMax)}}}}});
  EXPECT_TRUE(Read());
}

TEST_F(ExtensionChunkTest, RecordsReferredToOverAndOverAreRefused) {
  // Forty slots that all name one package of one file of one function would
  // read forty packages out of a chunk that holds room for far fewer.
  std::vector<ExtensionPackageFields> packages(40, ExtensionPackageFields{.present = false});
  packages.push_back({.name = "p", .files = {{.fileName = "a.so", .functions = {Fn("f", 0)}}}});
  Write(packages);
  // Slots follow the count word, 4 bytes apiece, so the 41st is at 4 + 4 * 40 = 164. It holds the
  // one real offset, which the loop copies over the 40 empty slots.
  const uint32_t shared = Word(body_ + 4 + 4 * 40);
  for (uint32_t i = 0; i < 40; ++i) SetWord(body_ + 4 + 4 * i, shared);
  EXPECT_FALSE(Read());
  EXPECT_EQ(Extension_PackageCount(), 0);
}

TEST_F(ExtensionChunkTest, ARecipeWritesTheSameChunk) {
  std::vector<uint8_t> bytes;
  std::string error;
  // The nulls stand for absent entries, so tools is package 1 and t.so its file 1. The recipe
  // names no kind for the file or the function; the 1 and 12 expected below are filled in by the
  // recipe builder.
  ASSERT_TRUE(mkgame::BuildFromRecipe(R"({"chunks": [{"tag": "GEN8"}, {"tag": "EXTN", "packages": [null,
      {"name": "tools", "files": [null, {"file": "t.so", "init": "t_init",
        "functions": [{"name": "t_add", "external": "add", "id": 4, "arguments": [2, 1], "return": 1}]}]}]}]})",
                                      bytes, error))
      << error;
  Load(bytes);
  body_ = ChunkBody("EXTN");
  ASSERT_TRUE(Read());
  const CExtensionPackage* tools = Extension_GetPackage(1);
  ASSERT_NE(tools, nullptr);
  ASSERT_EQ(tools->files.size(), 2u);
  const CExtensionFile& file = *tools->files[1];
  EXPECT_EQ(file.fileName, "t.so");
  EXPECT_EQ(file.kind, 1);
  EXPECT_EQ(file.initFunction, "t_init");
  const CExtensionFunction& f = *file.functions.at(0);
  EXPECT_EQ(f.externalName, "add");
  EXPECT_EQ(f.kind, 12);
  EXPECT_EQ(f.returnType, 1);
  EXPECT_EQ(f.argumentCount, 2);
  EXPECT_EQ(f.GetArgumentType(1), 1);
  EXPECT_EQ(Extension_FindFunction("t_add"), 4);
}

TEST(ExternalNames, DecoratedNamesCountEightBytesForARealAndFourForAText) {
  // In this list 0 is a real and 1 a text: two reals give 8 + 8 = 16, and the text after them
  // makes 20.
  const int32_t types[3] = {0, 0, 1};
  EXPECT_EQ(External_DecoratedName("add", 2, types), "_add@16");
  EXPECT_EQ(External_DecoratedName("mix", 3, types), "_mix@20");
  EXPECT_EQ(External_DecoratedName("none", 0, nullptr), "_none@0");
}

class ExternalLibraryTest : public GameFolderTest {
 protected:
  void TearDown() override {
    External_DeleteAll();
    GameFolderTest::TearDown();
  }
  void Copy(const std::string& to) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(QZ_TEST_EXTENSION_PATH, to, std::filesystem::copy_options::overwrite_existing);
  }
};

TEST_F(ExternalLibraryTest, OnlyFilesOfTheProgramFolderOutsideTheSaveAreaResolve) {
  Copy(game_ / "ext.so");
  Copy(game_ / "saves/own.so");
  EXPECT_EQ(External_ResolveLibrary("ext.so"), game_ / "ext.so");
  // Backslashes count as separators. This same file is refused below once saves/ becomes the save
  // area.
  EXPECT_EQ(External_ResolveLibrary("saves\\own.so"), game_ / "saves/own.so");
  // A save area inside the program folder: what the game wrote never loads.
  SavePrePend_Set(game_ / "saves/");
  // saves/../ext.so is refused although it would come out at ext.so, which resolves by its plain
  // name.
  const char* refused[] = {"saves/own.so", "saves/../ext.so", "..", "", "/lib/x86_64-linux-gnu/libc.so.6",
                           "libc.so.6", "missing.so"};
  for (const char* name : refused) EXPECT_EQ(External_ResolveLibrary(name), "") << name;
  const std::string absolute = game_ / "ext.so";
  EXPECT_EQ(External_ResolveLibrary(absolute.c_str()), "");
}

TEST_F(ExternalLibraryTest, DefiningTheSameLibraryTwiceSharesItUntilFreed) {
  Copy(game_ / "ext.so");
  const int32_t reals[2] = {0, 0};
  const int32_t a = External_Define("ext.so", "add", 0, 2, reals, false);
  const int32_t b = External_Define("ext.so", "add", 1, 2, reals, false);
  ASSERT_GE(a, 0);
  ASSERT_EQ(b, a + 1);
  EXPECT_EQ(External_Get(a)->module, External_Get(b)->module);
  EXPECT_FALSE(External_Get(a)->stdcall);
  RValue args[2] = {};
  RValue_SetReal(&args[0], 1.5);
  RValue_SetReal(&args[1], 2.0);
  RValue result = {};
  RValue_MarkEmpty(&result);
  External_Call(b, 2, args, &result);
  EXPECT_EQ(result.real, 3.5);
  External_Free("ext.so");
  // Freeing goes by library name and clears the module of both definitions but leaves their
  // entries in place, so a call through an old id still gets an answer, 0 instead of the earlier
  // 3.5.
  EXPECT_EQ(External_Get(a)->module, nullptr);
  EXPECT_EQ(External_Get(b)->module, nullptr);
  External_Call(a, 2, args, &result);
  EXPECT_EQ(result.real, 0.0);
  // More than 4 arguments take reals only; more than 16 none.
  const int32_t mixed[5] = {0, 1, 0, 0, 0};
  // The 1 at index 1 makes the second argument a text, which five arguments do not allow. The next
  // call passes 17 with no type list, so the count has to be refused before types are read.
  EXPECT_EQ(External_Define("ext.so", "add", 0, 5, mixed, false), -1);
  EXPECT_EQ(External_Define("ext.so", "add", 0, 17, nullptr, false), -1);
}

}  // namespace
