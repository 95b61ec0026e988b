// Opening URLs through the desktop's opener, and the user's language and
// region read from the locale.
#include "platform/platform_os.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/fake_opener.h"

namespace {

TEST(PlatformURL, CleaningKeepsTheSchemeSlashesAndQuotesTheQuotes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://x//y", "http://x/y"},
      {"http:\\\\x\\y\\\\z", "http://x/y/z"},
      {"http:///x", "http://x"},
      {"//x///y", "/x/y"},
      {"a\"b", "a%22b"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Platform_CleanURL(c.in), c.out) << c.in;
}

TEST(PlatformURL, TheOpenerGetsTheCleanedURLAsItsOneArgument) {
  FakeOpener opener;
  opener.Install();
  const char* why = nullptr;
  EXPECT_TRUE(Platform_LaunchURL("http://x//y\\z?q=\"a b\"", &why));
  // The record is the argument count, then the argument: the space stays unescaped, yet the count
  // is still 1.
  EXPECT_EQ(opener.WaitForRecord(), "1\nhttp://x/y/z?q=%22a b%22\n");
}

TEST(PlatformURL, AURLThatWouldBeAnOptionIsRefused) {
  FakeOpener opener;
  opener.Install();
  for (const char* url : {"-x:y", "", "--help"}) {
    const char* why = nullptr;
    EXPECT_FALSE(Platform_LaunchURL(url, &why)) << url;
    EXPECT_NE(why, nullptr);
  }
  // A launch that was refused never started the opener; one that follows does.
  const char* why = nullptr;
  EXPECT_TRUE(Platform_LaunchURL("http://after", &why));
  EXPECT_EQ(opener.WaitForRecord(), "1\nhttp://after\n");
}

// The encoding and modifier are dropped. An unknown language gives "--" but keeps its region, as
// xx_YY shows, and nb is reported as no.
TEST(PlatformLocale, LanguageAndRegionOfLocaleNames) {
  const struct {
    const char* locale;
    const char* language;
    const char* region;
  } cases[] = {
      {"da_DK.UTF-8", "da", "DK"}, {"en_GB", "en", "GB"},       {"pt_BR.utf8@euro", "pt", "BR"},
      {"de", "de", ""},            {"C", "--", ""},             {"POSIX", "--", ""},
      {"nb_NO.UTF-8", "no", "NO"}, {"xx_YY", "--", "YY"},       {"", "--", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Platform_LanguageOfLocale(c.locale), c.language) << c.locale;
    EXPECT_EQ(Platform_RegionOfLocale(c.locale), c.region) << c.locale;
  }
}

// The first of LC_ALL, LC_MESSAGES and LANG that is set names the locale.
TEST(PlatformLocale, TheFirstSetVariableWins) {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // Copies, since a later setenv or unsetenv may invalidate what getenv returned.
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    // Tells an unset variable from an empty one, so that the loop at the end can restore either
    // state.
    had[i] = v != nullptr;
    saved[i] = v ? v : "";
  }
  // Set but empty, LC_ALL is passed over, so LC_MESSAGES answers with fi ahead of LANG's da.
  setenv("LC_ALL", "", 1);
  setenv("LC_MESSAGES", "fi_FI.UTF-8", 1);
  setenv("LANG", "da_DK.UTF-8", 1);
  EXPECT_STREQ(Platform_GetLanguage(), "fi");
  EXPECT_EQ(Platform_GetRegion(), "FI");
  setenv("LC_ALL", "sv_SE", 1);
  EXPECT_STREQ(Platform_GetLanguage(), "sv");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  EXPECT_STREQ(Platform_GetLanguage(), "da");
  unsetenv("LANG");
  EXPECT_STREQ(Platform_GetLanguage(), "--");
  // The environment is shared by the whole process, so later tests would see these values. The
  // checks above are EXPECTs, which don't return on failure, so this still runs.
  for (int i = 0; i < 3; ++i) {
    if (had[i]) {
      setenv(names[i], saved[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

}  // namespace
