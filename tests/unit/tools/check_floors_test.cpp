// The floor check of the source tree, run on small trees of its own: the
// includes it lets through and the ones it refuses.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/run_process.h"

namespace {

// One small source tree and the verdict it must get. The text in shown need only occur somewhere
// in the output, so a piece of a longer line is enough.
struct FloorCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path under src/, text
  int exitCode;
  const char* shown;  // a line the check prints
};

// googletest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of a dump of the struct's bytes.
void PrintTo(const FloorCase& c, std::ostream* os) { *os << c.name; }

// Writes the case's files under src/ of a fresh temporary folder, copies the script into scripts/
// beside it and runs that copy with bash. Its path is the one argument, so nothing on the command
// line names the tree to check.
RunResult CheckTree(const FloorCase& c) {
  namespace fs = std::filesystem;
  const TempFolder tree;
  fs::create_directories(tree / "scripts");
  fs::copy_file(QZ_FLOOR_CHECK_SCRIPT, tree / "scripts/check-floors");
  for (const auto& [path, text] : c.files) {
    const fs::path file = fs::path(tree / "src") / path;
    // The folder must exist before the file is written; for "world/a.cpp" this makes src/world,
    // and a folder that is already there is no error.
    fs::create_directories(file.parent_path());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns a RunResult.
    EXPECT_TRUE(WriteFileBytes(file.string(), text));
  }
  RunFolder run;
  RunOptions options;
  options.args = {tree / "scripts/check-floors"};
  return run.Run("/bin/bash", options);
}

const FloorCase kCases[] = {
    {"downwards", {{"world/a.cpp", "#include \"core/b.h\"\n#include <vector>\n"}, {"core/b.h", ""}}, 0,
     "check-floors: every include runs downwards"},
    {"upwards", {{"core/a.cpp", "#include \"world/b.h\"\n"}, {"world/b.h", ""}}, 1,
     "src/core/a.cpp:1: core (floor 0) includes world/b.h (floor 4)"},
    {"sideways", {{"ds/a.cpp", "#include \"skeleton/b.h\"\n"}, {"skeleton/b.h", ""}}, 1,
     "src/ds/a.cpp:1: ds (floor 2) includes skeleton/b.h (floor 2), beside it"},
    {"machine and world together",
     {{"world/a.h", "#include \"vm/b.h\"\n"}, {"vm/b.h", "#pragma once\n#include \"world/a.h\"\n"}}, 0,
     "check-floors: every include runs downwards"},
    {"relative path", {{"world/a.cpp", "#include \"../draw/b.h\"\n"}, {"draw/b.h", ""}}, 1,
     "src/world/a.cpp:1: world (floor 4) includes ../draw/b.h (floor 7)"},
    {"angle brackets", {{"world/a.cpp", "  #  include <physics/b.h>\n"}, {"physics/b.h", ""}}, 1,
     "src/world/a.cpp:1: world (floor 4) includes physics/b.h (floor 9)"},
    {"circle across floors", {{"draw/a.h", "#include \"world/b.h\"\n"}, {"world/b.h", "#include \"draw/a.h\"\n"}},
     1, "a circle of includes spans floors or folders:"},
    {"folder on no floor", {{"extra/a.h", ""}}, 1,
     "check-floors: src/extra stands on no floor; add it to scripts/check-floors"},
};

class CheckFloors : public ::testing::TestWithParam<FloorCase> {};

TEST_P(CheckFloors, PassesOrRefusesTheTree) {
  const FloorCase& c = GetParam();
  const RunResult r = CheckTree(c);
  // The text may come on either stream, so both are searched, and both are printed when a check
  // fails.
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Trees, CheckFloors, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FloorCase>& info) {
                           // Test names may not hold spaces, so only letters and digits stay:
                           // "relative path" becomes "relativepath". Two cases must still differ
                           // after this.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

}  // namespace
