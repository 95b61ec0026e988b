// Modal and asynchronous dialogs through their script functions, answered by
// the scripted dialog provider (or by nobody, as without a display): the
// dialog queue, the event maps, the file dialogs' paths and permissions.
#include "io/input_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ds/ds_map.h"
#include "ds/ds_tables.h"
#include "gameplay/gameplay_startup.h"
#include "io/load_save.h"
#include "platform/dialogs.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/game_folder.h"
#include "support/run_process.h"

namespace {

// One delivered event: its subtype and the map's entries as texts.
struct Event {
  int32_t subtype = -1;
  std::vector<std::pair<std::string, std::string>> entries;
  std::string Get(const std::string& key) const {
    for (const auto& [k, v] : entries) {
      if (k == key) return v;
    }
    return "<none>";
  }
};

// Numbers are printed with %g, so 1 becomes "1" and 12.5 becomes "12.5", and a map's entries can
// be compared as texts whatever their kind.
std::string TextOf(const RValue& v) {
  if (v.Kind() == VALUE_STRING) return RValue_GetString(&v);
  char text[64];
  std::snprintf(text, sizeof text, "%g", v.real);
  return text;
}

PlatformDialogAnswer Answer(bool ok, const std::string& text = "", const std::string& password = "") {
  PlatformDialogAnswer a;
  a.ok = ok;
  a.text = text;
  a.password = password;
  return a;
}

class DialogTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    Function_FreeTable();
    InitInteractionFunctions();
    Platform_SetDialogProvider(&scripted_);
  }
  // The requests are freed while the provider is still set. The provider must then be reset,
  // because it points at scripted_, a member that dies with the fixture.
  void TearDown() override {
    Async_FreeAll();
    Platform_SetDialogProvider(nullptr);
    Function_FreeTable();
    GameFolderTest::TearDown();
  }

  // One walk of the request list, as the step's walker makes it.
  static std::vector<Event> Walk() {
    std::vector<Event> events;
    // Trails the walk at the last request that stayed in the list, so that the walk can go on
    // after a finished one is deleted.
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* r = g_asyncRequests; r;) {
      // Runs before the state is tested, so a request that finishes in this call is delivered in
      // the same walk.
      if (r->perFrame) r->perFrame(r);
      if (r->state != kAsyncStateDone) {
        previous = r;
        r = r->next;
        continue;
      }
      Async_Unlink(r);
      int32_t map = -1;
      Event e;
      e.subtype = r->completion(r, r->userData, &map);
      // The entries are copied as texts because the map is destroyed a few lines below. The index
      // stays -1 if the completion makes no map.
      if (const CDS_Map* m = DsMap_Lookup(map)) {
        m->ForEach([&](const MapPair* p) { e.entries.emplace_back(TextOf(p->key), TextOf(p->value)); });
      }
      events.push_back(e);
      DsMap_Destroy(map);
      delete r;
      // r is gone by now, so the next request is read from the list itself: after the last one
      // kept, or from the head if none was.
      r = previous ? previous->next : g_asyncRequests;
    }
    return events;
  }

  PlatformScriptedDialogs scripted_;
};

TEST_F(DialogTest, QueuedDialogsOpenOneAtATimeAndAnswerInTheOrderAsked) {
  // The provider hands these out in order, one for each dialog shown.
  scripted_.answers = {Answer(true, "first"), Answer(true, "second"), Answer(false, "ignored")};
  const double a = CallReal("get_string_async", {"one?", "x"});
  const double b = CallReal("get_string_async", {"two?", ""});
  const double c = CallReal("get_string_async", {"three?", ""});
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, b + 1);
  // Only the first request has its dialog open; the other two wait in the queue.
  EXPECT_EQ(Dialog_OpenRequestId(), a);
  std::vector<std::string> seen;
  for (int walk = 0; walk < 3; ++walk) {
    const std::vector<Event> events = Walk();
    // Each walk delivers a single event although more requests are listed, since the next dialog
    // is not answered until a later walk.
    ASSERT_EQ(events.size(), 1u) << walk;
    EXPECT_EQ(events[0].subtype, 63);
    seen.push_back(events[0].Get("id") + " " + events[0].Get("status") + " [" + events[0].Get("result") + "]");
  }
  const auto id = [](double v) { return std::to_string(static_cast<int>(v)); };
  // The cancelled third dialog reports an empty result, not the text "ignored" that its answer
  // carried.
  EXPECT_EQ(seen, (std::vector<std::string>{id(a) + " 1 [first]", id(b) + " 1 [second]", id(c) + " 0 []"}));
  EXPECT_TRUE(Walk().empty());
  ASSERT_EQ(scripted_.asked.size(), 3u);
  EXPECT_EQ(scripted_.asked[0].prompt, "one?");
  EXPECT_EQ(scripted_.asked[0].text, "x");
  EXPECT_EQ(Dialog_OpenRequestId(), -1);
}

TEST_F(DialogTest, EachKindMakesItsOwnMap) {
  ErrorCapture capture;
  // Each row is one call, its scripted answer and the whole map expected. A login reports status 4
  // only when it is confirmed with a user name: "abc" gives 4, an empty name gives 0 even on OK. A
  // message reports 1 even if the answer is a cancel, and get_integer_async keeps the fraction of
  // 12.5.
  const struct {
    const char* function;
    std::vector<TestValue> args;
    PlatformDialogAnswer answer;
    std::vector<std::pair<std::string, std::string>> entries;  // in the map's keys' order
  } cases[] = {
      {"get_integer_async", {"n?", 0}, Answer(true, "12.5"), {{"result", "12.5"}, {"value", "12.5"}, {"status", "1"}}},
      {"get_string_async", {"s?", "d"}, Answer(false), {{"result", ""}, {"value", "0"}, {"status", "0"}}},
      {"show_question_async", {"q?"}, Answer(true), {{"result", "1"}, {"value", "1"}, {"status", "1"}}},
      {"show_question_async", {"q?"}, Answer(false), {{"result", ""}, {"value", "0"}, {"status", "0"}}},
      {"show_message_async", {"hello"}, Answer(false), {{"status", "1"}}},
      {"get_login_async", {"me", "pw"}, Answer(true, "abc", "secret"),
       {{"username", "abc"}, {"password", "secret"}, {"status", "4"}}},
      {"get_login_async", {"", ""}, Answer(true, "", "secret"),
       {{"username", ""}, {"password", "secret"}, {"status", "0"}}},
      {"get_login_async", {"me", "pw"}, Answer(false, "abc", "secret"),
       {{"username", ""}, {"password", ""}, {"status", "0"}}},
  };
  for (const auto& c : cases) {
    scripted_.answers = {c.answer};
    const double id = CallReal(c.function, c.args);
    const std::vector<Event> events = Walk();
    ASSERT_EQ(events.size(), 1u) << c.function;
    EXPECT_EQ(events[0].Get("id"), std::to_string(static_cast<int>(id))) << c.function;
    // The extra entry is "id", checked above, so the size test also catches keys that the row does
    // not name.
    EXPECT_EQ(events[0].entries.size(), c.entries.size() + 1) << c.function;
    for (const auto& [key, value] : c.entries) EXPECT_EQ(events[0].Get(key), value) << c.function << " " << key;
  }
  const std::string printed = capture.Take();
  EXPECT_TRUE(InOrder(printed, {"Finished dialog - IDOK\n", "Finished dialog - IDCANCEL\n"})) << printed;
  // The login dialog starts with its defaults.
  EXPECT_EQ(scripted_.asked[5].kind, PlatformDialogKind::kLogin);
  // The provider's record grows over all rows, one entry per call, so index 5 is the sixth row,
  // the first login.
  EXPECT_EQ(scripted_.asked[5].text, "me");
  EXPECT_EQ(scripted_.asked[5].password, "pw");
}

TEST_F(DialogTest, AModalQueryWhileAnAsynchronousOneIsOpenLeavesThatOneWaiting) {
  // The modal query takes "42" although it was asked second: the asynchronous dialog does not
  // fetch its answer until Walk runs, and gets what is left.
  scripted_.answers = {Answer(true, "42"), Answer(true, "later")};
  const double id = CallReal("get_string_async", {"async?", ""});
  EXPECT_EQ(CallReal("get_integer", {"modal?", 0}), 42);
  EXPECT_EQ(Dialog_OpenRequestId(), id);
  const std::vector<Event> events = Walk();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Get("result"), "later");
}

TEST_F(DialogTest, ModalQueriesAnswerWithTheirTextsOrKeepTheResultOnCancel) {
  // Six answers for the six calls that follow, in the same order.
  scripted_.answers = {Answer(true, "typed"), Answer(false), Answer(true, "7 dwarfs"), Answer(false), Answer(true),
                       Answer(false)};
  EXPECT_EQ(CallText("get_string", {"name?", "def"}), "typed");
  // Cancel gives empty text, not the default "def" that the dialog started with.
  EXPECT_EQ(CallText("get_string", {"name?", "def"}), "");
  // Only the leading number of the typed text counts, so "7 dwarfs" gives 7.
  EXPECT_EQ(CallReal("get_integer", {"n?", 5}), 7);
  // Cancel stores nothing: the caller's value stays.
  EXPECT_EQ(CallFunction("get_integer", {"n?", 5}, nullptr, nullptr, -123.0).Real(), -123.0);
  EXPECT_EQ(CallReal("show_question", {"sure?"}), 1);
  EXPECT_EQ(CallReal("show_question", {"sure?"}), 0);
  // The default is the argument's text form, '#' a line break.
  ASSERT_GE(scripted_.asked.size(), 3u);
  EXPECT_EQ(scripted_.asked[0].text, "def");
  EXPECT_EQ(scripted_.asked[2].text, "5");
  scripted_.answers = {Answer(true)};
  CallReal("show_question", {"a#b\\#c"});
  // The C++ literal holds a#b\#c: the bare # becomes a carriage return, and the escaped one loses
  // its backslash and stays a #.
  EXPECT_EQ(scripted_.asked.back().prompt, "a\rb#c");
  scripted_.answers = {Answer(true)};
  CallReal("show_question", {2.5});
  EXPECT_EQ(scripted_.asked.back().prompt, "2.50");
}

TEST_F(DialogTest, WithoutADisplayNothingBlocksAndEveryAnswerIsLogged) {
  ErrorCapture capture;  // also headless: no dialogs
  // A null provider replaces the scripted one set in SetUp, so each call below must answer by
  // itself.
  Platform_SetDialogProvider(nullptr);
  EXPECT_EQ(CallText("get_string", {"name?", "def"}), "");
  EXPECT_EQ(CallReal("show_question", {"sure?"}), 0);
  EXPECT_EQ(CallReal("show_message_ext", {"a", "b", "c", "d"}), 1);
  const double id = CallReal("get_string_async", {"later?", ""});
  const std::vector<Event> events = Walk();
  // The asynchronous request still delivers its event, with status 0, so a game waiting for this
  // id is not left without an answer.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Get("id"), std::to_string(static_cast<int>(id)));
  EXPECT_EQ(events[0].Get("status"), "0");
  EXPECT_EQ(CallText("get_open_filename", {"Text|*.txt", ""}), "");
  const std::string printed = capture.Take();
  EXPECT_TRUE(InOrder(printed, {"Dialog \"name?\" shown without a display: answered Cancel\n",
                                "Dialog \"sure?\" shown without a display: answered No\n",
                                "show_message_ext(str,but1,but2,but3) not impleneted\n",
                                "Dialog \"later?\" shown without a display: answered Cancel\n",
                                "File dialog shown without a display: cancelled\n"}))
      << printed;
}

TEST_F(DialogTest, FileDialogsAddTheirPathsToThePermissionsAndTheSaveExtension) {
  // One path for each of the four file dialogs below; the empty one stands for a cancel.
  scripted_.paths = {"/elsewhere/picked.txt", "/elsewhere/notes", "/elsewhere/data.bin", ""};
  const std::string opened = CallText("get_open_filename", {"Text|*.txt", "a.txt"});
  EXPECT_EQ(opened, "/elsewhere/picked.txt");
  // The picked file lies outside the game's folders, yet its path comes back unchanged, because
  // choosing it in the dialog permitted it. The save path below is checked the same way.
  EXPECT_EQ(LoadSave_GetBundlePath("/elsewhere/picked.txt"), "/elsewhere/picked.txt");
  // The name picked has no extension, so the filter's .txt is added; data.bin below keeps its own.
  EXPECT_EQ(CallText("get_save_filename", {"Text|*.txt", "notes"}), "/elsewhere/notes.txt");
  EXPECT_EQ(CallText("get_save_filename_ext", {"Any|*.*", "", "/start", "Pick"}), "/elsewhere/data.bin");
  EXPECT_EQ(LoadSave_GetSavePath("/elsewhere/data.bin"), "/elsewhere/data.bin");
  EXPECT_EQ(CallText("get_open_filename", {"", ""}), "");
  ASSERT_EQ(scripted_.fileDialogs.size(), 4u);
  EXPECT_FALSE(scripted_.fileDialogs[0].save);
  EXPECT_TRUE(scripted_.fileDialogs[1].save);
  EXPECT_EQ(scripted_.fileDialogs[2].folder, "/start");
  EXPECT_EQ(scripted_.fileDialogs[2].title, "Pick");
}

TEST_F(DialogTest, TheGameEndTakesQueuedDialogsWithItsList) {
  CallReal("get_string_async", {"a", ""});
  CallReal("get_string_async", {"b", ""});
  // Drops the open dialog and the queued one together. If either were remembered, the request
  // below would wait behind a dialog that no longer exists instead of opening at once.
  Async_FreeAll();
  EXPECT_EQ(Dialog_OpenRequestId(), -1);
  scripted_.answers = {Answer(true, "fresh")};
  const double id = CallReal("get_string_async", {"c", ""});
  EXPECT_EQ(Dialog_OpenRequestId(), id);
  const std::vector<Event> events = Walk();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Get("result"), "fresh");
}

TEST(DialogNumbers, TheLeadingDecimalNumber) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"12.5", 12.5}, {"42 apples", 42}, {"-3", -3}, {"+.5x", 0.5}, {"1e3", 1000}, {"2e", 2},
               {"  7", 7},     {"abc", 0},      {"", 0},    {"0x10", 0},    {"inf", 0},   {".", 0}};
  // The parser takes plain decimals only: "0x10" stops after the 0 and "inf" gives 0, where strtod
  // would read 16 and infinity. An exponent without digits is left out, so "2e" is 2.
  for (const auto& c : cases) EXPECT_EQ(Dialog_LeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
