#include "platform/files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/run_process.h"

namespace {

std::string Real(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string out = real ? real : "";
  std::free(real);
  return out;
}

// The real path of the existing part, then the steps that do not exist; empty
// where the existing part ends in a link that leads nowhere.
TEST(PlatformFiles, FullPathsAreNormalisedLexically) {
  const struct {
    const char* path;
    const char* full;
  } cases[] = {
      {"", "/here/now"},           {"a\\b", "/here/now/a/b"},     {"../x", "/here/x"},
      {"/a/./b//c/", "/a/b/c/"},   {"/a/b/../c", "/a/c"},        {"/a/b/..", "/a"},
      {"/a/b/../", "/a/"},         {"/../..", "/"},              {"/../a", "/a"},
      {"/a/.b/.../c.", "/a/.b/.../c."}, {"/a/b/.", "/a/b"},      {"/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(Platform_GetFullPathFrom(c.path, "/here/now"), c.full) << c.path;
}

TEST(PlatformFiles, ResolvingLinksFollowsTheExistingPartAndKeepsTheRest) {
  TempFolder base;
  const std::string b = base.path();
  const std::string r = Real(b);
  ASSERT_FALSE(r.empty());
  ASSERT_EQ(mkdir((b + "/real").c_str(), 0777), 0);
  ASSERT_EQ(symlink((b + "/real").c_str(), (b + "/link").c_str()), 0);
  ASSERT_EQ(symlink((b + "/nowhere").c_str(), (b + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink((b + "/loop").c_str(), (b + "/loop").c_str()), 0);
  ASSERT_EQ(symlink("real", (b + "/relative").c_str()), 0);
  WriteFileBytes(base / "file", "x");
  const struct {
    std::string path;
    std::string resolved;
    bool whole;  // every step there
  } cases[] = {
      {b, r, true},
      {b + "/real/", r + "/real", true},
      {b + "/real/a/b", r + "/real/a/b", false},
      {b + "/link", r + "/real", true},
      {b + "/link/a/b.txt", r + "/real/a/b.txt", false},
      {b + "/relative/a", r + "/real/a", false},
      {b + "/link/../real/./a", r + "/real/a", false},  // steps taken as written first
      {b + "/missing/deeper", r + "/missing/deeper", false},
      {b + "/file", r + "/file", true},
      {b + "/file/a", r + "/file/a", false},
      {b + "/dangling", "", true},
      {b + "/dangling/a", "", false},
      {b + "/loop", "", true},
      {b + "/loop/a", "", false},
      {"/", "/", true},
      {"/no-such-folder-here/a", "/no-such-folder-here/a", false},
  };
  for (const auto& c : cases) {
    bool whole = !c.whole;
    EXPECT_EQ(Platform_ResolveLinks(c.path, &whole), c.resolved) << c.path;
    EXPECT_EQ(whole, c.whole) << c.path;
    // The same steps below the folder's real path, given as found.
    if (c.path.rfind(b + "/", 0) == 0 && c.path.find("/.") == std::string::npos) {
      EXPECT_EQ(Platform_ResolveLinksBelow(r, c.path.substr(b.size() + 1)), c.resolved) << c.path;
    }
  }
  EXPECT_EQ(Platform_ResolveLinksBelow(r, ""), r);
  EXPECT_EQ(Platform_ResolveLinksBelow("/", "no-such-folder-here/a"), "/no-such-folder-here/a");
}

// A tree goes depth first with what it holds; a link in it goes as a link
// (what it leads to stays); a path that is not there counts as removed; a
// file alone is removed.
TEST(PlatformFiles, RemovingATreeTakesLinksAsLinks) {
  TempFolder base;
  const std::string b = base.path();
  ASSERT_EQ(mkdir((b + "/outside").c_str(), 0777), 0);
  WriteFileBytes(base / "outside/kept", "k");
  ASSERT_EQ(mkdir((b + "/tree").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((b + "/tree/a").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((b + "/tree/a/b").c_str(), 0777), 0);
  WriteFileBytes(base / "tree/a/b/deep", "d");
  WriteFileBytes(base / "tree/top", "t");
  ASSERT_EQ(symlink((b + "/outside").c_str(), (b + "/tree/a/to-outside").c_str()), 0);
  ASSERT_EQ(symlink((b + "/nowhere").c_str(), (b + "/tree/dangling").c_str()), 0);
  EXPECT_TRUE(Platform_RemoveTree(b + "/tree"));
  struct stat st{};
  EXPECT_NE(lstat((b + "/tree").c_str(), &st), 0);
  EXPECT_EQ(stat((b + "/outside/kept").c_str(), &st), 0);
  EXPECT_TRUE(Platform_RemoveTree(b + "/tree"));
  EXPECT_FALSE(Platform_RemoveTree(""));
  EXPECT_TRUE(Platform_RemoveTree(b + "/outside/kept"));
  EXPECT_NE(stat((b + "/outside/kept").c_str(), &st), 0);
  EXPECT_EQ(stat((b + "/outside").c_str(), &st), 0);
}

// A folder larger than one read of its entries (hundreds of long names),
// listed whole and once each; what keep refuses is left out, and a path that
// is no folder lists nothing.
TEST(PlatformFiles, ListingAFolderReadsEveryEntryOnce) {
  TempFolder base;
  std::set<std::string> written;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "entry-" + std::to_string(i) + std::string(40, i % 2 ? 'a' : 'b') + ".txt";
    WriteFileBytes(base / name, "x");
    written.insert(name);
  }
  ASSERT_EQ(mkdir((base / "sub").c_str(), 0777), 0);
  std::set<std::string> listed;
  for (const DirectoryEntry& e : Platform_ListDirectory(base.path())) {
    EXPECT_TRUE(listed.insert(e.name).second) << e.name;
    EXPECT_EQ(e.directory, e.name == "sub") << e.name;
  }
  std::set<std::string> expected = written;
  expected.insert("sub");
  EXPECT_EQ(listed, expected);

  const auto odd = [](const std::string& name) { return name.find('a') != std::string::npos; };
  const std::vector<DirectoryEntry> kept = Platform_ListDirectory(base.path(), odd);
  EXPECT_EQ(kept.size(), 150u);
  for (const DirectoryEntry& e : kept) EXPECT_TRUE(odd(e.name)) << e.name;

  EXPECT_TRUE(Platform_ListDirectory(base / "missing").empty());
  EXPECT_TRUE(Platform_ListDirectory(base / "entry-0" + std::string(40, 'b') + ".txt").empty());
}

// The current folder and the program's own path, whatever their length.
TEST(PlatformFiles, TheCurrentFolderAndTheProgramsPathAreTheSystems) {
  EXPECT_EQ(Platform_GetExecutablePath(), Real("/proc/self/exe"));
  TempFolder base;
  std::string deep = base.path();
  const std::string step(100, 'd');
  for (int i = 0; i < 6; ++i) {
    deep += "/" + step;
    ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
  }
  char* before = getcwd(nullptr, 0);
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  const std::string here = Platform_GetCurrentDirectory();
  EXPECT_EQ(chdir(before), 0);
  std::free(before);
  EXPECT_GT(here.size(), 600u);
  EXPECT_EQ(here, Real(deep));
}

}  // namespace
