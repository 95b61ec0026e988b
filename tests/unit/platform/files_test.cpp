#include "platform/files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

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
  } cases[] = {
      {b, r},
      {b + "/real/", r + "/real"},
      {b + "/real/a/b", r + "/real/a/b"},
      {b + "/link", r + "/real"},
      {b + "/link/a/b.txt", r + "/real/a/b.txt"},
      {b + "/relative/a", r + "/real/a"},
      {b + "/link/../real/./a", r + "/real/a"},  // steps taken as written first
      {b + "/missing/deeper", r + "/missing/deeper"},
      {b + "/file", r + "/file"},
      {b + "/file/a", r + "/file/a"},
      {b + "/dangling", ""},
      {b + "/dangling/a", ""},
      {b + "/loop", ""},
      {b + "/loop/a", ""},
      {"/", "/"},
      {"/no-such-folder-here/a", "/no-such-folder-here/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Platform_ResolveLinks(c.path), c.resolved) << c.path;
}

}  // namespace
