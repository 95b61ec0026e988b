/*
 * Checks the table that gives named constants their values. Built-in constants are added first,
 * then the platform's, and then those from the game options through Code_Constant_Prepare. A
 * lookup goes by exact name or ignoring case, and finds the newest entry when a name occurs more
 * than once. Entries added as a group reserve their places at once but are written when found or
 * when Constant_Table() is called. The table, settings and options are global, so the fixture
 * resets them around each test.
 */
#include "vm/constants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vm/vm_startup.h"
#include "world/game_options.h"
#include "core/memory_manager.h"
#include "core/startup_settings.h"

namespace {

// Constants added before the platform's and the number of platform ones, 506 together. The family
// counts in FamilySizes add up to the same two figures: 414 from the keywords to timezone_, and 92
// from os_ to fb_login_.
constexpr int kBuiltIns = 414;
constexpr int kPlatform = 92;

// Each test starts with an empty table and must call Constant_InitBuiltIns itself if it needs the
// built-ins. This lets the tests of single definitions count from 0.
class ConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Constant_FreeAll();
    g_startupSettings = StartupSettings{};
    g_startupSettings.headless = true;
  }
  void TearDown() override {
    Constant_FreeAll();
    Option_InitDefaults();
    g_startupSettings = StartupSettings{};
  }

  // The options chunk's definitions as the reader leaves them.
  static void SetOptionConstants(const std::vector<const char*>& names) {
    Option_InitDefaults();
    GameOptions& o = g_gameOptions;
    o.constantCount = static_cast<int32_t>(names.size());
    // The extra byte keeps the request above zero for an empty list. The value strings stay null,
    // and constants defined this way read as 0.
    o.constantNames = static_cast<char**>(QZ_ALLOC_ZERO(names.size() * sizeof(char*) + 1));
    o.constantValues = static_cast<char**>(QZ_ALLOC_ZERO(names.size() * sizeof(char*) + 1));
    // The names are duplicated with the memory manager's own allocator because the options own
    // them and they are released through it, not with delete or free.
    for (size_t i = 0; i < names.size(); ++i) o.constantNames[i] = QZ_STRDUP(names[i]);
  }

  // Uses the exact lookup and also checks that the value is a real, so it does not suit string
  // constants.
  static double Value(const char* name) {
    RValue v;
    RValue_MarkEmpty(&v);
    EXPECT_TRUE(Constant_FindValue(name, &v)) << name;
    EXPECT_EQ(v.Kind(), VALUE_REAL) << name;
    return v.real;
  }

  static bool Has(const char* name) {
    for (int32_t i = 0; i < g_constants.count; ++i) {
      // Goes through Constant_Table() and not g_constants.names, since group entries that no
      // lookup has found are not written there yet. The call writes them, so a test that checks
      // Constant_EntryWritten must not use this helper first.
      if (std::strcmp(Constant_Table().names[i], name) == 0) return true;
    }
    return false;
  }

  // Runs a definition and answers whether it was added, with the message it showed.
  static bool Define(const char* text, std::string* shown) {
    // Only one capture of stderr can be active at a time in the test library, so it is closed here
    // before the result is returned.
    testing::internal::CaptureStderr();
    const bool added = Constant_AddDefinition(text);
    *shown = testing::internal::GetCapturedStderr();
    return added;
  }
};

// Checks both ends of each part: index 413 is the last built-in, 414 the first platform constant
// and 505 the last entry.
TEST_F(ConstantsTest, BuiltInsComeFirstThenThePlatformConstants) {
  Constant_InitBuiltIns();
  const ConstantTable& t = Constant_Table();
  ASSERT_EQ(t.count, kBuiltIns + kPlatform);
  EXPECT_STREQ(t.names[0], "self");
  EXPECT_EQ(t.values[0].real, -1.0);
  EXPECT_STREQ(t.names[kBuiltIns - 1], "timezone_utc");
  EXPECT_EQ(t.values[kBuiltIns - 1].real, 1.0);
  EXPECT_STREQ(t.names[kBuiltIns], "os_unknown");
  EXPECT_STREQ(t.names[t.count - 1], "fb_login_forcing_safari");
  EXPECT_EQ(t.values[t.count - 1].real, 5.0);
  for (int32_t i = 0; i < t.count; ++i) EXPECT_EQ(t.values[i].Kind(), VALUE_REAL) << t.names[i];
}

// The two withheld names leave no gap. They come before timezone_utc, which moves from index 413
// to 411, and the total falls from 506 to 504.
TEST_F(ConstantsTest, SteamFlagWithholdsTheCallingConventions) {
  g_startupSettings.steam = true;
  Constant_InitBuiltIns();
  EXPECT_EQ(g_constants.count, kBuiltIns - 2 + kPlatform);
  EXPECT_FALSE(Has("dll_cdecl"));
  EXPECT_FALSE(Has("dll_stdcall"));
  EXPECT_STREQ(Constant_Table().names[kBuiltIns - 3], "timezone_utc");
  EXPECT_TRUE(Has("ty_string"));
  EXPECT_TRUE(Has("fa_readonly"));
}

// Sorts the names into families by prefix and compares the whole map, so a missing constant, an
// extra one or an unknown prefix all show up.
TEST_F(ConstantsTest, FamilySizes) {
  Constant_InitBuiltIns();
  // Longest prefix first so that e.g. "of_challenge_" is not counted as another.
  const char* const prefixes[] = {
      "pr_",  "c_",      "bm_",    "se_",   "fa_",      "mb_",  "vk_",  "gp_",    "ev_",       "ty_",
      "dll_", "cr_",     "pt_",    "ps_",   "ef_",      "display_",     "phy_", "audio_",    "ov_",
      "lb_",  "ugc_",    "timezone_", "os_", "device_", "browser_", "of_challenge_", "leaderboard_type_",
      "achievement_", "asset_", "ds_type_", "fb_login_"};
  const std::map<std::string, int> expected = {
      {"keywords", 9}, {"pr_", 6},    {"c_", 19},      {"bm_", 18},       {"se_", 8},
      {"fa_", 12},     {"mb_", 5},    {"vk_", 56},     {"gp_", 20},       {"ev_", 91},
      {"ty_", 2},      {"dll_", 2},   {"cr_", 22},     {"pt_", 14},       {"ps_", 15},
      {"ef_", 12},     {"display_", 4}, {"phy_", 26},  {"audio_", 12},    {"ov_", 6},
      {"lb_", 7},      {"ugc_", 46},  {"timezone_", 2}, {"os_", 30},      {"device_", 8},
      {"browser_", 12}, {"of_challenge_", 3}, {"leaderboard_type_", 2}, {"achievement_", 15},
      {"asset_", 10},  {"ds_type_", 6}, {"fb_login_", 6}};
  std::map<std::string, int> counted;
  for (int32_t i = 0; i < g_constants.count; ++i) {
    const std::string name = Constant_Table().names[i];
    std::string family = "keywords";
    for (const char* p : prefixes) {
      // The longest matching prefix wins whatever the order of the list. The fallback name counts
      // as length 0; with its real length of 8 it would beat short prefixes such as "c_", and
      // c_red would be filed under keywords.
      if (name.rfind(p, 0) == 0 && std::strlen(p) > (family == "keywords" ? 0 : family.size())) family = p;
    }
    ++counted[family];
  }
  EXPECT_EQ(counted, expected);
  // The two fa_ families: six alignments, then six file attributes.
  EXPECT_EQ(Value("fa_bottom"), 2.0);
  EXPECT_EQ(Value("fa_archive"), 32.0);
}

// Colours have red in the lowest byte: c_orange is 64 * 65536 + 160 * 256 + 255 = 4235519. Several
// names may share a value, as c_silver and c_ltgray do, so a value does not lead back to one name.
TEST_F(ConstantsTest, SampleOfBuiltInValues) {
  Constant_InitBuiltIns();
  const struct {
    const char* name;
    double value;
  } cases[] = {
      {"local", -7},
      {"pi", 3.1415927410125732},
      {"pr_trianglefan", 6},
      {"c_silver", 12632256},
      {"c_ltgray", 12632256},
      {"c_orange", 4235519},
      {"c_aqua", 16776960},
      {"bm_inv_dest_colour", 10},
      {"bm_src_alpha_sat", 11},
      {"se_equalizer", 64},
      {"mb_any", -1},
      {"vk_return", 13},
      {"vk_printscreen", 44},
      {"vk_pagedown", 34},
      {"vk_ralt", 165},
      {"gp_face1", 32769},
      {"gp_axisrv", 32788},
      {"ev_step", 3},
      {"ev_alarm", 2},
      {"ev_joystick2_button8", 43},
      {"ev_mouse_wheel_down", 61},
      {"ev_close_button", 30},
      {"ev_gui", 64},
      {"cr_beam", -4},
      {"cr_size_nesw", -6},
      {"cr_size_all", -22},
      {"pt_shape_snow", 13},
      {"ps_shape_line", 3},
      {"ps_change_motion", 2},
      {"ef_snow", 11},
      {"display_portrait_flipped", 3},
      {"phy_joint_angle", 8},
      {"phy_joint_motor_speed", 7},
      {"phy_joint_frequency", 18},
      {"phy_debug_render_collision_pairs", 64},
      {"audio_falloff_exponent_distance_clamped", 6},
      {"audio_new_system", 1},
      {"audio_3d", 2},
      {"ov_achievements", 5},
      {"lb_disp_time_ms", 3},
      {"ugc_result_success", 1},
      {"ugc_query_RankedByTextSearch", 11},
      {"ugc_list_Followed", 8},
      {"ugc_match_ControllerBindings", 11},
      {"dll_stdcall", 1},
      {"timezone_utc", 1},
      {"os_windows", 0},
      {"os_llvm_winphone", 65543},
      {"device_tablet", 2},
      {"device_emulator", 256},
      {"browser_ie_mobile", 10},
      {"achievement_challenge_launched", 1011},
      {"achievement_type_achievement_score", 1},
      {"asset_unknown", -1},
      {"asset_timeline", 8},
      {"ds_type_priority", 6},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.name), c.value) << c.name;
  // pi is the nearest float, 3.14159274..., and not the nearest double. A more exact constant
  // would change what scripts compute.
  EXPECT_NE(Value("pi"), 3.141592653589793);
  EXPECT_FALSE(Has("bm_inv_dest_color"));
}

// A failed exact lookup sets the value to -1, which is also the real value of constants such as
// self and mb_any, so the returned bool is what tells a miss from a hit.
TEST_F(ConstantsTest, ExactLookupIsCaseSensitiveAndNoCaseLookupIsNot) {
  Constant_InitBuiltIns();
  RValue v;
  RValue_MarkEmpty(&v);
  EXPECT_FALSE(Constant_FindValue("VK_LEFT", &v));
  EXPECT_EQ(v.Kind(), VALUE_REAL);
  EXPECT_EQ(v.real, -1.0);
  EXPECT_FALSE(Constant_FindValue("no_such_name", &v));
  EXPECT_EQ(v.real, -1.0);
  EXPECT_FALSE(Constant_FindValue(nullptr, &v));
  EXPECT_EQ(Value("vk_left"), 37.0);

  const struct {
    const char* asked;
    double value;
  } cases[] = {{"VK_LEFT", 37}, {"vk_left", 37}, {"Vk_Left", 37}, {"MB_LEFT", 1}, {"mb_Left", 1}};
  for (const auto& c : cases) {
    RValue* found = Constant_FindNoCase(c.asked);
    ASSERT_NE(found, nullptr) << c.asked;
    EXPECT_EQ(found->real, c.value) << c.asked;
  }
  // The whole name has to match; vk_left being a prefix of the asked name is not enough.
  EXPECT_EQ(Constant_FindNoCase("VK_LEFTX"), nullptr);
  EXPECT_EQ(Constant_FindNoCase(nullptr), nullptr);
}

// Both lookups must cope with a count of 0, when the table has no arrays at all.
TEST_F(ConstantsTest, NoCaseLookupOnAnEmptyTableFindsNothing) {
  EXPECT_EQ(Constant_FindNoCase("vk_left"), nullptr);
  RValue v;
  RValue_MarkEmpty(&v);
  EXPECT_FALSE(Constant_FindValue("vk_left", &v));
}

// Game constants are appended at indexes 506 and 507 and the built-in c_red stays where it is.
// Both lookups return the later entry, so the count grows by two although one name was already
// there.
TEST_F(ConstantsTest, AGameConstantShadowsTheBuiltInOfItsName) {
  Constant_InitBuiltIns();
  SetOptionConstants({"c_red", "my_flag"});
  ASSERT_TRUE(Code_Constant_Prepare());
  EXPECT_EQ(g_constants.count, kBuiltIns + kPlatform + 2);
  EXPECT_EQ(Value("c_red"), 0.0);
  EXPECT_EQ(Value("my_flag"), 0.0);
  EXPECT_STREQ(Constant_Table().names[g_constants.count - 1], "my_flag");
  EXPECT_EQ(Constant_FindNoCase("C_RED")->real, 0.0);
}

// Bytes that are not visible ASCII are trimmed from both ends, which covers \xa0 and \xff as well
// as blanks. Inside a name they stay and make it invalid, as the final x in the accented case
// shows. The name is put between two spaces in the message, so an empty or null one leaves three
// in a row.
TEST_F(ConstantsTest, Definitions) {
  const struct {
    const char* text;
    bool added;
    const char* stored;   // the name added
    const char* message;  // shown when refused
  } cases[] = {
      {"score_max", true, "score_max", nullptr},
      {" \t _Under9 \r\n", true, "_Under9", nullptr},
      {"\xa0trimmed\xff", true, "trimmed", nullptr},
      {"9lives", false, nullptr, "Constant name 9lives  is not valid."},
      {"a-b", false, nullptr, "Constant name a-b  is not valid."},
      {"caf\xc3\xa9x", false, nullptr, "Constant name caf\xc3\xa9x  is not valid."},
      {"two words", false, nullptr, "Constant name two words  is not valid."},
      {"", false, nullptr, "Constant name   is not valid."},
      {"   \t", false, nullptr, "Constant name   is not valid."},
      {nullptr, false, nullptr, "Constant name   is not valid."},
  };
  for (const auto& c : cases) {
    // The old count is also the index where an accepted name must appear; after a refusal the
    // count must be the same as before.
    const int32_t before = g_constants.count;
    std::string shown;
    EXPECT_EQ(Define(c.text, &shown), c.added) << (c.text ? c.text : "(null)");
    if (c.added) {
      ASSERT_EQ(g_constants.count, before + 1);
      EXPECT_STREQ(Constant_Table().names[before], c.stored);
      EXPECT_EQ(Constant_Table().values[before].Kind(), VALUE_REAL);
      EXPECT_EQ(Constant_Table().values[before].real, 0.0);
      EXPECT_EQ(shown, "");
    } else {
      EXPECT_EQ(g_constants.count, before);
      EXPECT_EQ(shown, std::string(c.message) + "\n");
    }
  }
}

// The check itself does no trimming: letters, digits and underscores are accepted, a digit may not
// come first, and an empty or null name is invalid.
TEST_F(ConstantsTest, ValidNames) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"a", true},   {"_", true},     {"Z9_z", true},   {"", false},   {nullptr, false},
               {"9a", false}, {"a b", false},  {"a.b", false},   {"\xc3\xa9", false}, {"a\x7f", false}};
  for (const auto& c : cases) EXPECT_EQ(Constant_IsValidName(c.text), c.valid) << (c.text ? c.text : "(null)");
}

// The destination may already hold a string, which is replaced. Text with nothing left after
// trimming gives an empty string, while a null source gives null, so the test ends with nothing to
// release.
TEST_F(ConstantsTest, TrimCopyReplacesTheDestination) {
  char* text = QZ_STRDUP("old");
  String_TrimCopy(&text, "  new \n");
  EXPECT_STREQ(text, "new");
  String_TrimCopy(&text, "\x01\x80");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  String_TrimCopy(&text, nullptr);
  EXPECT_EQ(text, nullptr);
}

// The names are taken in order and nothing is rolled back: first stays in the table, 9lives ends
// the run with false, and third is not reached.
TEST_F(ConstantsTest, OptionsConstantsStopAtTheFirstInvalidName) {
  SetOptionConstants({"first", "9lives", "third"});
  std::string shown;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Code_Constant_Prepare());
  shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown, "Constant name 9lives  is not valid.\n");
  EXPECT_TRUE(Has("first"));
  EXPECT_FALSE(Has("third"));
  EXPECT_EQ(g_constants.count, 1);
}

TEST_F(ConstantsTest, NoOptionsConstantsIsSuccess) {
  Option_InitDefaults();
  EXPECT_TRUE(Code_Constant_Prepare());
  EXPECT_EQ(g_constants.count, 0);
}

// The name is freed through the memory manager that allocated it and then set to null. That makes
// the case under test and keeps the later reset of the options from meeting a freed pointer.
TEST_F(ConstantsTest, AnOptionsConstantWithoutANameIsRefused) {
  SetOptionConstants({"kept"});
  MemoryManager_Free(g_gameOptions.constantNames[0]);
  g_gameOptions.constantNames[0] = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Code_Constant_Prepare());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Constant name   is not valid.\n");
}

TEST_F(ConstantsTest, AStringValueIsSharedAndReleasedWithTheTable) {
  const uint32_t blocksBefore = MemoryManager_BlockCount();
  RValue text;
  RValue_MarkEmpty(&text);
  RValue_SetString(&text, "hello");
  Constant_Add("greeting", &text);
  // One reference belongs to text and one to the table. After text is cleared the table alone
  // keeps the string alive for the lookup.
  EXPECT_EQ(text.str->refCount, 2);
  RValue_Clear(&text);
  RValue found;
  RValue_MarkEmpty(&found);
  ASSERT_TRUE(Constant_FindValue("greeting", &found));
  EXPECT_STREQ(RValue_GetString(&found), "hello");
  RValue_Clear(&found);
  Constant_FreeAll();
  // The count returns to its start only if the table, the found value and the original have all
  // given up what they held.
  EXPECT_EQ(MemoryManager_BlockCount(), blocksBefore);
}

// A definition's name is the table's own trimmed copy: it outlives the text
// it came from, and goes with the table.
TEST_F(ConstantsTest, ADefinitionsNameIsKeptAndFreedWithTheTable) {
  const uint32_t blocksBefore = MemoryManager_BlockCount();
  std::string shown;
  std::string text = "  level_count \t";
  ASSERT_TRUE(Define(text.c_str(), &shown));
  // Overwrites the buffer in place with the same length, so a table that had kept a pointer into
  // text would now see a row of x.
  text.assign(text.size(), 'x');
  EXPECT_TRUE(Has("level_count"));
  EXPECT_EQ(Value("level_count"), 0.0);
  // A refused definition must not leave its trimmed copy behind either; the block count at the end
  // covers this one too.
  EXPECT_FALSE(Define("2bad", &shown));
  Constant_FreeAll();
  EXPECT_EQ(MemoryManager_BlockCount(), blocksBefore);
}

// A group's constants take their places at once and are written when a look
// finds them; a walk of the table sees every one.
TEST_F(ConstantsTest, GroupEntriesAreWrittenWhenFirstFound) {
  // The arrays are static because a template argument that refers to an object needs one with
  // static storage.
  static constexpr NamedConstant kGroup[] = {{"grp_a", 1.5}, {"GRP_B", -2.0}, {"grp_a", 7.0}};
  static constexpr const char* kCounted[] = {"cnt_x", "cnt_y"};
  Constant_FreeAll();
  Constant_AddReal("grp_a", 99.0);
  Constant_AddAll<kGroup>();
  Constant_AddCounting<kCounted, 10>();
  // Index 0 is the single constant, 1 to 3 are the group and 4 and 5 the counted names, whose
  // values run from 10: cnt_x is 10 and cnt_y 11. Only the single one is written on arrival.
  ASSERT_EQ(g_constants.count, 6);
  EXPECT_TRUE(Constant_EntryWritten(0));
  for (int32_t i = 1; i < 6; ++i) EXPECT_FALSE(Constant_EntryWritten(i)) << i;
  // The newest of a name is found, and only it is written.
  EXPECT_EQ(Value("grp_a"), 7.0);
  ASSERT_TRUE(Constant_EntryWritten(3));
  EXPECT_STREQ(g_constants.names[3], "grp_a");
  EXPECT_FALSE(Constant_EntryWritten(1));
  EXPECT_EQ(Value("cnt_y"), 11.0);
  const RValue* b = Constant_FindNoCase("grp_b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->real, -2.0);
  // The lookup returns a pointer into the table's own array, not a copy.
  EXPECT_EQ(b, &g_constants.values[2]);
  // The later cnt_x at index 6 hides the one at index 4, which has not been looked up yet. The
  // walk below must still show the hidden entry with its 10.
  Constant_AddReal("cnt_x", 5.0);
  EXPECT_EQ(Value("cnt_x"), 5.0);
  const ConstantTable& t = Constant_Table();
  const std::vector<std::pair<std::string, double>> expected = {
      {"grp_a", 99.0}, {"grp_a", 1.5}, {"GRP_B", -2.0}, {"grp_a", 7.0}, {"cnt_x", 10.0}, {"cnt_y", 11.0}, {"cnt_x", 5.0}};
  ASSERT_EQ(t.count, static_cast<int32_t>(expected.size()));
  for (int32_t i = 0; i < t.count; ++i) {
    EXPECT_EQ(t.names[i], expected[i].first) << i;
    EXPECT_EQ(t.values[i].Kind(), VALUE_REAL) << i;
    EXPECT_EQ(t.values[i].real, expected[i].second) << i;
  }
  Constant_FreeAll();
  EXPECT_FALSE(Constant_FindNoCase("grp_a"));
}

// Freeing a table that is already empty is allowed. After a full start and a free, a second start
// must produce the same names and values in the same order.
TEST_F(ConstantsTest, FreeAllEmptiesAndANewStartGivesTheSameTable) {
  Constant_FreeAll();
  EXPECT_EQ(g_constants.count, 0);
  EXPECT_EQ(Constant_Table().names, nullptr);

  Constant_InitBuiltIns();
  std::vector<std::pair<std::string, double>> first;
  // Names are copied into std::string because the table's arrays are released before the two lists
  // are compared.
  for (int32_t i = 0; i < g_constants.count; ++i) first.emplace_back(Constant_Table().names[i], Constant_Table().values[i].real);
  const uint32_t blocksBefore = MemoryManager_BlockCount();
  Constant_FreeAll();
  EXPECT_EQ(g_constants.count, 0);
  EXPECT_EQ(Constant_Table().names, nullptr);
  EXPECT_EQ(Constant_Table().values, nullptr);
  // The table's two blocks: the built-ins' names are their own constants.
  EXPECT_EQ(MemoryManager_BlockCount(), blocksBefore - 2);

  Constant_InitBuiltIns();
  std::vector<std::pair<std::string, double>> second;
  for (int32_t i = 0; i < g_constants.count; ++i) second.emplace_back(Constant_Table().names[i], Constant_Table().values[i].real);
  EXPECT_EQ(first, second);
}

}  // namespace
