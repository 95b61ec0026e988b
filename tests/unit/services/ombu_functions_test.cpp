// The "Ombu.." group's script functions as a game calls them: URLs, the pause
// step, virtual keys, analytics, the fixed answers of other platforms and the
// store that answers "unavailable".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ds/ds_api.h"
#include "ds/ds_map.h"
#include "ds/ds_tables.h"
#include "gfx/window.h"
#include "platform/messages.h"
#include "io/virtual_keys.h"
#include "services/achievement_cache.h"
#include "services/iap_store.h"
#include "services/platform_services.h"
#include "support/error_capture.h"
#include "support/fake_opener.h"
#include "support/function_call.h"
#include "support/game_folder.h"
#include "vm/builtin_variables.h"

namespace {

// These tests drive the script functions by name, as a game does, and check both the returned
// value and the message left in the error capture. Registration, virtual keys, the pause state,
// the store, the achievement cache and the ds tables are shared by the whole process, so set-up
// starts from an empty function table and tear-down resets what a test may have left. Where a call
// has an effect outside the table, the test follows it there: to the fake opener's record, the key
// list, the store's products and purchases, or a ds map.
class OmbuFunctions : public GameFolderTest {
 protected:
  // The table and the key list are emptied before the two Init calls, so each test sees fresh
  // registrations and its first key gets handle 1.
  void SetUp() override {
    GameFolderTest::SetUp();
    Function_FreeTable();
    IO_DeleteAllVirtualKeys();
    InitOmbuFunctions();
    InitWin8Functions();
  }
  void TearDown() override {
    // Leave no pause for the next test.
    Ombu_Tick();
    // Two steps are needed: a signal still pending becomes a pause on the first, and the second
    // ends that pause.
    Ombu_Tick();
    IAP_Reset();
    AchievementCache_Reset();
    IO_DeleteAllVirtualKeys();
    Function_FreeTable();
    // The tests leave most of their maps and lists undestroyed, and this call frees them.
    DsTables_FreeAll();
    GameFolderTest::TearDown();
  }
  // Collects the messages. A test first calls Take() and drops the result, so that its next check
  // sees just the text of its own calls.
  ErrorCapture errors_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A refused address returns 0 and a failed launch returns 1. The "file:" check ignores case, and a
// name without a protocol has to be a file that exists. Wrong counts and types of arguments are
// reported before anything is launched.
TEST_F(OmbuFunctions, UrlOpenRefusesFileUrlsAndNamesThatAreNoFile) {
  FakeOpener opener;
  opener.Install();
  errors_.Take();
  EXPECT_EQ(CallReal("url_open", {"file:/x"}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "file URI protocol not support."));
  EXPECT_EQ(CallReal("url_open", {"FiLe:/etc/passwd"}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "file URI protocol not support."));
  EXPECT_EQ(CallReal("url_open", {"nofile"}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(),
                  "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                  "included file."));
  EXPECT_EQ(CallReal("url_open", {}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "Illegal argument count"));
  EXPECT_EQ(CallReal("url_open", {5}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "Illegal argument type"));
  // "-x:y" would be an option of the opener: a failed launch.
  EXPECT_EQ(CallReal("url_open", {"-x:y"}), 1.0);
  EXPECT_TRUE(Has(errors_.Take(), "Could not launch openUrl"));
  // One check at the end covers all the calls above: none of them may have started the opener.
  EXPECT_FALSE(opener.Ran());
}

TEST_F(OmbuFunctions, UrlOpenHandsTheOpenerOneCleanedArgument) {
  FakeOpener opener;
  opener.Install();
  EXPECT_EQ(CallReal("url_open_ext", {"http://x//y", "_blank"}), 0.0);
  // The record is the number of arguments, then each argument on its own line. The double slash in
  // the path becomes one, while the one after "http:" stays.
  EXPECT_EQ(opener.WaitForRecord(), "1\nhttp://x/y\n");
}

// The file has to be there before the call, because a name without a protocol is accepted just
// when it names a file.
TEST_F(OmbuFunctions, AFileOfTheSaveAreaOpensAsFileAndItsAbsolutePath) {
  FakeOpener opener;
  opener.Install();
  std::filesystem::create_directories(Save(""));
  std::ofstream(Save("page.html")) << "<p>";
  EXPECT_EQ(CallReal("url_open", {"page.html"}), 0.0);
  const std::string path = std::filesystem::canonical(Save("page.html")).string();
  const std::string record = opener.WaitForRecord();
  EXPECT_EQ(record.substr(0, 2), "1\n");
  ASSERT_TRUE(Has(record, "file:/")) << record;
  // The record reads "1", a newline, "file:", the path and a newline. Skipping 2 + 5 = 7
  // characters and dropping the last newline leaves size - 8 characters of path. Both sides are
  // made canonical, so symbolic links in the folder's path make no difference.
  EXPECT_EQ(std::filesystem::canonical(record.substr(7, record.size() - 8)).string(), path) << record;
  // The path's own leading slash is the only one after "file:".
  EXPECT_NE(record.substr(2, 7), "file://");
}

// The signal is only noted when it arrives. The next Ombu_Tick turns it into the paused state and
// the tick after that clears it, so a game sees the pause for one whole step wherever in the step
// the focus was lost.
TEST_F(OmbuFunctions, AFocusLossPausesForExactlyOneStep) {
  EXPECT_EQ(CallReal("os_is_paused", {}), 0.0);
  PauseEvent_Signal();
  EXPECT_EQ(CallReal("os_is_paused", {}), 0.0);
  Ombu_Tick();
  EXPECT_EQ(CallReal("os_is_paused", {}), 1.0);
  EXPECT_EQ(CallReal("Ombu_OSPauseEvent", {}), 1.0);
  Ombu_Tick();
  EXPECT_EQ(CallReal("os_is_paused", {}), 0.0);
  Ombu_Tick();
  EXPECT_EQ(CallReal("os_is_paused", {}), 0.0);
  const std::string log = errors_.Take();
  EXPECT_TRUE(Has(log, "Pause event has been registered for this frame"));
  EXPECT_TRUE(Has(log, "Pause event has been unregistered"));
}

// The window's own message: losing the activation to another application
// pauses; losing it to another window of the run-time does not.
TEST_F(OmbuFunctions, TheWindowsDeactivationMessageIsThePauseEvent) {
  // The third field names the window that gains the activation: 1234 stands for one of the
  // run-time's own, 0 for none of them.
  Window_Proc(PlatformMessage{WM_ACTIVATE, WA_INACTIVE, 1234, 0});
  Ombu_Tick();
  EXPECT_EQ(CallReal("os_is_paused", {}), 0.0);
  Window_Proc(PlatformMessage{WM_ACTIVATE, WA_INACTIVE, 0, 0});
  Ombu_Tick();
  EXPECT_EQ(CallReal("os_is_paused", {}), 1.0);
  Ombu_Tick();
  EXPECT_EQ(CallReal("os_is_paused", {}), 0.0);
}

// A handle is the record's index plus one, so handle 1 is element 0 of the list and 0 is no
// handle. Adding takes left, top, width, height and key, while the record holds edges: 10 + 30 =
// 40 for the right and 20 + 40 = 60 for the bottom.
TEST_F(OmbuFunctions, VirtualKeysAreHandedOutFromOneAndChecked) {
  EXPECT_EQ(CallReal("virtual_key_add", {10, 20, 30, 40, 65}), 1.0);
  EXPECT_EQ(CallReal("virtual_key_add", {0, 0, 8, 8, 66}), 2.0);
  const VirtualKey& first = IO_GetVirtualKeys()[0];
  EXPECT_EQ(first.flags, kVirtualKeyInUse);
  EXPECT_EQ(first.right, 40);
  EXPECT_EQ(first.bottom, 60);
  EXPECT_EQ(first.key, 65);
  EXPECT_EQ(CallReal("virtual_key_show", {1}), 0.0);
  // Showing adds a flag to the one marking the record as in use, and hiding takes just that flag
  // away, so a hidden key keeps its record.
  EXPECT_EQ(IO_GetVirtualKeys()[0].flags, kVirtualKeyInUse | kVirtualKeyShown);
  EXPECT_EQ(CallReal("virtual_key_hide", {1}), 0.0);
  EXPECT_EQ(IO_GetVirtualKeys()[0].flags, kVirtualKeyInUse);
  EXPECT_EQ(CallReal("virtual_key_delete", {1}), 0.0);
  // The freed record is the next one handed out.
  EXPECT_EQ(CallReal("virtual_key_add", {1, 1, 1, 1, 67}), 1.0);
  errors_.Take();
  EXPECT_EQ(CallReal("virtual_key_show", {0}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "Illegal virtual key handle"));
  EXPECT_EQ(CallReal("virtual_key_delete", {"one"}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "Illegal argument"));
  EXPECT_EQ(CallReal("virtual_key_add", {1, 1, 1, "1", 67}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "Illegal argument type"));
  // A failed add returns 0, which can't be mistaken for a key because handles start at 1.
  EXPECT_EQ(CallReal("virtual_key_add", {1, 1, 1, 1}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "Illegal argument count"));
}

// The pairs start after the event name. The first three calls are accepted, even the second, whose
// last text has no number after it. The fourth has number and text the wrong way round.
TEST_F(OmbuFunctions, AnalyticsPairsMustBeTextThenNumber) {
  const std::string malformed = "malformed analytics parameter must be string, number pair";
  errors_.Take();
  CallFunction("analytics_event_ext", {"e", "k", 3});
  CallFunction("analytics_event_ext", {"e", "k", 3, "odd"});
  CallFunction("analytics_event_ext", {"e"});
  EXPECT_FALSE(Has(errors_.Take(), malformed));
  CallFunction("analytics_event_ext", {"e", 3, "k"});
  const std::string log = errors_.Take();
  EXPECT_TRUE(Has(log, malformed));
  // First and last position agree only if the message occurs once.
  EXPECT_EQ(log.find(malformed), log.rfind(malformed)) << "shown once";
}

// The functions of other platforms still check their arguments, so achievement_post answers 0 for
// a number quietly, and 0 with an error for the text "50".
TEST_F(OmbuFunctions, OtherPlatformsAnswerTheirFixedValues) {
  EXPECT_EQ(CallReal("xboxone_fire_event", {1, 2, 3}), -1.0);
  EXPECT_EQ(CallReal("psn_tick", {}), -1.0);
  EXPECT_EQ(CallText("facebook_status", {}), "IDLE");
  EXPECT_EQ(CallText("facebook_user_id", {}), "");
  EXPECT_EQ(CallReal("device_ios_get_image", {}), -1.0);
  EXPECT_EQ(CallReal("ads_get_display_width", {3}), 0.0);
  EXPECT_EQ(CallReal("achievement_available", {}), 0.0);
  EXPECT_EQ(CallReal("achievement_login_status", {}), 0.0);
  EXPECT_EQ(CallReal("achievement_post", {"a", 50}), 0.0);
  errors_.Take();
  EXPECT_EQ(CallReal("achievement_post", {"a", "50"}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "Illegal argument type"));
  CallFunction("ads_disable", {5});
  EXPECT_TRUE(Has(errors_.Take(), "Illegal advertising slot number"));
  EXPECT_EQ(CallReal("win8_appbar_enable", {1}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "Windows8 functionality not supported"));
  EXPECT_EQ(CallReal("winphone_tile_title", {5}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "incorrect arguments to winphone_tile_title( title )"));
  EXPECT_EQ(CallReal("winphone_tile_title", {"t"}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "Windows Phone functionality not supported on this platform"));
  EXPECT_EQ(CallReal("winphone_tile_background_colour", {"red"}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "incorrect arguments to winphone_tile_background_color( color )"));
  CallFunction("winphone_tile_cycle_images", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
  // The log is taken once and kept, because both checks below look at the same text: ten names
  // exceed the nine allowed and lead to two messages.
  const std::string cycle = errors_.Take();
  EXPECT_TRUE(Has(cycle, "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to "
                         "filename9 )"));
  EXPECT_TRUE(Has(cycle, "Illegal argument count"));
}

// The status goes from -2 before activation to 0 while the answer is pending, and to -1 once the
// answer's event has been handled.
TEST_F(OmbuFunctions, TheStoreOfThisPlatformIsUnavailable) {
  EXPECT_EQ(CallReal("iap_status", {}), -2.0);
  // An entry is a key, a number and a text, where a null text means the number counts. The price
  // is given as a number here and kept by the store as the text "0.99".
  const int32_t product = DsApi_MapCreateFromEntries({{"id", 0, "gold"}, {"price", 0.99, nullptr}});
  const int32_t list = DsApi_ListCreate();
  // A product is passed as the id of its map, held as an element of the list.
  DsApi_ListAddInt64(list, product);
  CallFunction("iap_activate", {list});
  EXPECT_EQ(CallReal("iap_status", {}), 0.0);
  ASSERT_EQ(IAP_Products().size(), 1u);
  EXPECT_EQ(IAP_Products()[0].price.value_or(""), "0.99");

  // The back end's answer, as the next frame hands it to the game.
  IAP_ProcessEvents();
  EXPECT_EQ(CallReal("iap_status", {}), -1.0);
  // The variable holds a map just while the event runs, so it is back at -1 by now.
  EXPECT_EQ(g_heldVariables.iapData, -1);

  errors_.Take();
  // The 0 is the index of the new purchase, not a failure. The purchase is recorded although the
  // store ignores the request, and its status of -2 can be read under that index. An unknown
  // product gets -1 and no index.
  EXPECT_EQ(CallReal("iap_acquire", {"gold", "payload"}), 0.0);
  EXPECT_TRUE(Has(errors_.Take(), "BILLING: Request ignored; Store is not available"));
  EXPECT_EQ(IAP_Purchases()[0]->status, -2);
  EXPECT_EQ(CallReal("iap_acquire", {"silver", ""}), -1.0);
  EXPECT_TRUE(Has(errors_.Take(), "BILLING(R): Error, product silver does not exist"));

  const int32_t details = DsApi_MapCreate();
  // The caller makes the map and the function fills it, here with 8 entries, returning 1 on
  // success.
  EXPECT_EQ(CallReal("iap_purchase_details", {0, details}), 1.0);
  CDS_Map* map = DsMap_Lookup(details);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Size(), 8);
}

TEST_F(OmbuFunctions, TheStatusEventReachesTheGameAsItsMap) {
  // An event's map is in iap_data while the event runs; checked here through
  // the handling itself.
  const int32_t map = DsApi_MapCreateFromEntries({{"type", 0, nullptr}, {"status", -1, nullptr}});
  // The handler reads the status out of the map and neither changes nor frees it: both entries are
  // still there afterwards, and the test destroys the map itself.
  IAP_HandleEvent(map);
  EXPECT_EQ(IAP_State(), kIAPUnavailable);
  CDS_Map* m = DsMap_Lookup(map);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Size(), 2);
  DsMap_Destroy(map);
}

TEST_F(OmbuFunctions, OsQueriesAnswerForThisPlatform) {
  const std::string language = CallText("os_get_language", {});
  // The answer depends on the machine's locale, so the check is on its form alone.
  EXPECT_TRUE(language == "--" || (language.size() >= 2 && language.size() <= 3)) << language;
  EXPECT_EQ(CallText("url_get_domain", {""}), "localhost");
  EXPECT_EQ(CallReal("code_is_compiled", {}), 1.0);
  EXPECT_EQ(CallReal("Ombu_GetDevice", {}), -1.0);
  // No graphics device: os_get_info is an empty map.
  const double info = CallReal("os_get_info", {});
  // Script functions return ids as reals, so the id is turned back into an integer for the lookup.
  CDS_Map* m = DsMap_Lookup(static_cast<int32_t>(info));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Size(), 0);
  const double a = CallReal("get_timer", {});
  // Two calls may fall on the same reading, so equal values pass and only going back fails.
  EXPECT_GE(CallReal("get_timer", {}), a);
}

}  // namespace
