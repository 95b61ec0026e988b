/*
 * Parses ini text held in string literals and checks which entries can be looked up afterwards.
 * Parse passes the byte length without the terminator and returns the IniFile by value, so each
 * test owns its object and touches no disk.
 */
#include "io/ini_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

IniFile Parse(const char* text) {
  IniFile ini;
  ini.Parse(text, std::strlen(text));
  return ini;
}

TEST(IniFile, SectionsKeysAndValues) {
  IniFile ini = Parse(
      "\xEF\xBB\xBF"
      "ignored=before any section\n"
      "[Windows]\n"
      "  SleepMargin = 4   \r\n"
      "; a comment\n"
      "Quoted=\"a ; b\" trailing\n"
      "Single='x'\n"
      "Inline=7 # note\n"
      "Empty=\n"
      "Next=1\n"
      "[DEFAULT]\n"
      "Debug=1\n");
  EXPECT_EQ(ini.Find("", "ignored"), nullptr);
  ASSERT_NE(ini.Find("Windows", "SleepMargin"), nullptr);
  EXPECT_STREQ(ini.Find("Windows", "SleepMargin"), "4");
  // The closing quote ends this value, so the ; inside it stays and the word after it is dropped.
  EXPECT_STREQ(ini.Find("Windows", "Quoted"), "a ; b");
  EXPECT_STREQ(ini.Find("Windows", "Single"), "x");
  EXPECT_STREQ(ini.Find("Windows", "Inline"), "7");
  EXPECT_EQ(ini.Find("Windows", "Empty"), nullptr);  // an empty value drops the entry
  EXPECT_STREQ(ini.Find("Windows", "Next"), "1");
  EXPECT_STREQ(ini.Find("DEFAULT", "Debug"), "1");
  EXPECT_EQ(ini.Find("windows", "SleepMargin"), nullptr);  // case-sensitive
}

TEST(IniFile, MalformedTextKeepsWhatWasRead) {
  IniFile a = Parse("[A]\nx=1\n[B\ny=2\n");
  EXPECT_STREQ(a.Find("A", "x"), "1");
  // The unclosed [B opens no section, while x, read before it, is kept.
  EXPECT_EQ(a.FindSection("B"), nullptr);
  IniFile b = Parse("no sections at all");
  EXPECT_TRUE(b.sections.empty());
  IniFile c = Parse("[A]\nkey without equals");
  EXPECT_NE(c.FindSection("A"), nullptr);
}

TEST(IniFile, LaterDuplicatesWin) {
  IniFile ini = Parse("[A]\nk=1\nk=2\n[A]\nj=3\n");
  EXPECT_STREQ(ini.Find("A", "j"), "3");
}

}  // namespace
