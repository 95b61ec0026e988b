// The debugger link in-process: requests handed to ProcessDebugPacket with
// the reply read from the other end of a socket pair (paging of buffers and
// arrays, short and lying requests, watches with their fix-ups), and the
// link's own server for the hold inside running code, the poll thread under
// a modal dialog and the console mirror's bound.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/debug_handles.h"
#include "core/value.h"
#include "core/console.h"
#include "debug/debug_link.h"
#include "debug/debug_link_internal.h"
#include "debug/debug_startup.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_api.h"
#include "ds/ds_tables.h"
#include "io/net_socket.h"
#include "io/net_wire.h"
#include "support/debug_client.h"
#include "support/vm_fixture.h"
#include "vm/vm_verify.h"
#include "core/startup_settings.h"
#include "world/run_state.h"
#include "io/message_pump.h"
#include "world/world_startup.h"

namespace {

// A connection whose far end the test reads: what the link sends arrives
// there as it would at a debugger.
class PacketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    connection_ = new qzSocket(fds[0], 0, false);
    far_ = fds[1];
  }
  void TearDown() override {
    delete connection_;
    close(far_);
    Buffer_FreeAll();
    DebugHandles_Reset();
  }

  // Processes the request and reads back the one reply it sent (empty when
  // none came).
  DebugReplyReader Exchange(const DebugRequest& request) { return ExchangeBytes(request.Bytes()); }
  DebugReplyReader ExchangeBytes(const std::vector<uint8_t>& bytes) {
    IBuffer reply;
    ProcessDebugPacket(connection_, &reply, bytes.data(), static_cast<int32_t>(bytes.size()));
    std::vector<uint8_t> got;
    uint8_t chunk[4096];
    for (;;) {
      const ssize_t n = recv(far_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n <= 0) break;
      got.insert(got.end(), chunk, chunk + n);
    }
    DebugReplyReader r(got);
    if (!got.empty()) {
      EXPECT_EQ(r.U32(), kNetDebuggerMagic);
      EXPECT_EQ(r.U32(), got.size());
      r.U32();
    }
    return r;
  }

  qzSocket* connection_ = nullptr;
  int far_ = -1;
};

TEST_F(PacketTest, ABufferIsSentOnePageAtATimeAndTheLastPageStandsInForOnesPastTheEnd) {
  const int32_t id = Buffer_New(2500, kBufferFixed, 1);
  IBuffer* b = Buffer_Get(id);
  for (int32_t i = 0; i < 2500; ++i) b->data[i] = static_cast<uint8_t>(i * 7);
  struct Case {
    uint32_t page, start, count;
  };
  for (const Case c : {Case{7, 2048, 452}, Case{1, 1024, 1024}, Case{0, 0, 1024}, Case{0xFFFFFFFF, 2048, 452}}) {
    DebugReplyReader r = Exchange(DebugRequest(16).S32(2).S32(id).U32(c.page).S32(id + 1).U32(0));
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.S32(), id);
    EXPECT_EQ(r.U32(), 2500u);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(kBufferFixed));
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), c.start) << c.page;
    ASSERT_EQ(r.U32(), c.count) << c.page;
    const std::vector<uint8_t> bytes = r.Bytes(c.count);
    EXPECT_EQ(bytes.front(), static_cast<uint8_t>(c.start * 7));
    EXPECT_EQ(bytes.back(), static_cast<uint8_t>((c.start + c.count - 1) * 7));
    // A missing buffer.
    EXPECT_EQ(r.S32(), id + 1);
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
    EXPECT_TRUE(r.AtEnd());
  }
}

TEST_F(PacketTest, ArraysSendAtMostTenRowsFromTheStartAndNothingForAStaleReference) {
  RValue big{};
  RValue small{};
  RValue value{};
  for (int32_t row = 0; row < 25; ++row) {
    RValue_SetReal(&value, row);
    Array_SetElementAt(&big, &value, row * kArrayRowStride + 1);
  }
  for (int32_t row = 0; row < 8; ++row) Array_SetElementAt(&small, &value, row * kArrayRowStride);
  const uint64_t bigRef = DebugHandle_ForArray(big.arr);
  const uint64_t smallRef = DebugHandle_ForArray(small.arr);
  struct Case {
    uint64_t reference;
    int32_t start;
    uint32_t rows, first, sent;
  };
  for (const Case c : {Case{bigRef, 20, 25, 20, 5}, Case{bigRef, 30, 25, 30, 0}, Case{bigRef, -1, 25, 0, 0},
                       Case{bigRef, 3, 25, 3, 10}, Case{smallRef, -1, 8, 0, 8}, Case{bigRef ^ 0x40, 0, 0, 0, 0}}) {
    DebugReplyReader r = Exchange(DebugRequest(12).U32(1).U64(c.reference).S32(c.start));
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U64(), c.reference);
    EXPECT_EQ(r.U32(), c.rows);
    EXPECT_EQ(r.U32(), c.first);
    ASSERT_EQ(r.U32(), c.sent) << c.start;
    for (uint32_t i = 0; i < c.sent; ++i) {
      const uint32_t length = r.U32();
      for (uint32_t k = 0; k < length; ++k) {
        // Each element in the value encoding: its kind word and payload;
        // the second element of a big-array row is its row number.
        const uint32_t kind = r.U32();
        const double real = r.F64();
        if (c.reference == bigRef && k == 1) {
          EXPECT_EQ(kind, static_cast<uint32_t>(VALUE_REAL));
          EXPECT_EQ(real, c.first + i);
        }
      }
    }
    EXPECT_TRUE(r.AtEnd()) << c.start;
    EXPECT_FALSE(r.overrun());
  }
  RValue_Free(&big);
  RValue_Free(&small);
  // Freed arrays are not found.
  DebugReplyReader r = Exchange(DebugRequest(12).U32(1).U64(bigRef).S32(0));
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U64(), bigRef);
  EXPECT_EQ(r.U32(), 0u);
}

TEST_F(PacketTest, CountsAndTextsStopAtThePacketsEnd) {
  // A batch announcing a million sub-commands with none sent.
  DebugReplyReader batch = Exchange(DebugRequest(19).S32(1000000));
  EXPECT_EQ(batch.U32(), 0u);
  EXPECT_TRUE(batch.AtEnd());
  // Two buffer entries announced, one and a half sent: one answered.
  const int32_t id = Buffer_New(4, kBufferGrow, 1);
  DebugReplyReader buffers = Exchange(DebugRequest(16).S32(2).S32(id).U32(0).S32(id));
  EXPECT_EQ(buffers.U32(), 1u);
  EXPECT_EQ(buffers.S32(), id);
  // A text longer than the packet: the value set is what the packet holds.
  DebugReplyReader edit = Exchange(DebugRequest(17).U32(0).U32(12345).U32(0).U32(0).U32(1).U32(0x7FFFFFFF).U8('a'));
  EXPECT_EQ(edit.U32(), 0u);
  EXPECT_TRUE(edit.AtEnd());
  // A request of its header alone still answers.
  DebugReplyReader frame = Exchange(DebugRequest(1));
  EXPECT_EQ(frame.U32(), 0u);
  EXPECT_EQ(frame.U32(), 0u);
  // Packets below the 16-byte floor do nothing.
  std::vector<uint8_t> shortPacket = DebugRequest(19).Bytes();
  shortPacket.resize(15);
  EXPECT_EQ(ExchangeBytes(shortPacket).size(), 0u);
}

TEST_F(PacketTest, DataStructureViewsEchoANegativeStartAsZeroAndPageTheList) {
  const int32_t list = DsApi_ListCreate();
  for (int i = 0; i < 60; ++i) DsApi_ListAddInt64(list, i);
  struct Case {
    int32_t start;
    uint32_t echoed, count;
  };
  for (const Case c : {Case{-1, 0, 0}, Case{5, 5, 50}, Case{20, 20, 40}}) {
    DebugReplyReader r = Exchange(DebugRequest(13).U32(2).U32(0).U32(list).S32(c.start).U32(99).U32(1).U32(0));
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.S32(), list);
    EXPECT_EQ(r.U32(), c.echoed);
    EXPECT_EQ(r.U32(), 60u);
    ASSERT_EQ(r.U32(), c.count) << c.start;
    for (uint32_t i = 0; i < c.count; ++i) {
      r.U32();
      r.U64();
    }
    // An unknown kind: its echo and nothing more.
    EXPECT_EQ(r.U32(), 99u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_TRUE(r.AtEnd()) << c.start;
  }
  // An element set through the edit request is seen by the game's list.
  DebugReplyReader edit = Exchange(DebugRequest(17).U32(0).U32(list).U32(3).U32(0).U32(0).F64(2.5));
  EXPECT_EQ(edit.U32(), 1u);
  DebugReplyReader missing = Exchange(DebugRequest(17).U32(0).U32(list + 7).U32(3).U32(0).U32(0).F64(2.5));
  EXPECT_EQ(missing.U32(), 0u);
  DsTables_FreeAll();
}

TEST_F(PacketTest, AStateRequestWhilePausedOutsideCodeStartsWithNoCodeAndWhileRunningIsShort) {
  Debug_SetPaused(true);
  DebugReplyReader paused = Exchange(DebugRequest(11).U32(0));
  EXPECT_EQ(paused.U32(), 1u);
  paused.U32();
  EXPECT_EQ(paused.U64(), 0u);
  EXPECT_EQ(paused.U64(), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_FALSE(paused.overrun());
  Debug_SetPaused(false);
  DebugReplyReader running = Exchange(DebugRequest(11).U32(0));
  EXPECT_EQ(running.U32(), 0u);
  EXPECT_FALSE(running.overrun());
  EXPECT_LT(running.size(), paused.size());
}

TEST_F(PacketTest, ANullTextGoesAsTheNullMarker) {
  IBuffer buffer;
  Debug_WriteString(&buffer, nullptr);
  Debug_WriteString(&buffer, "");
  DebugReplyReader r(std::vector<uint8_t>(buffer.data, buffer.data + buffer.position));
  EXPECT_EQ(r.U32(), 7u);
  r = DebugReplyReader(std::vector<uint8_t>(buffer.data, buffer.data + buffer.position));
  EXPECT_EQ(r.Text(), "<null>");
  EXPECT_EQ(r.Text(), "");
  EXPECT_TRUE(r.AtEnd());
}

// Watches compiled by the test: the code of a loaded entry, its variable
// word cleared for the fix-up to put back.
class WatchTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    connection_ = new qzSocket(fds[0], 0, false);
    far_ = fds[1];
  }
  void TearDown() override {
    delete connection_;
    close(far_);
    VMTest::TearDown();
  }

  std::vector<uint8_t> CodeOf(int index) {
    const VMBuffer* b = codes_.at(index)->code;
    return std::vector<uint8_t>(b->words, b->words + b->length);
  }

  DebugReplyReader Evaluate(const DebugRequest& request) {
    IBuffer reply;
    const std::vector<uint8_t> bytes = request.Bytes();
    ProcessDebugPacket(connection_, &reply, bytes.data(), static_cast<int32_t>(bytes.size()));
    std::vector<uint8_t> got(1 << 16);
    const ssize_t n = recv(far_, got.data(), got.size(), MSG_DONTWAIT);
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    DebugReplyReader r(got);
    r.U32();
    EXPECT_EQ(r.U32(), got.size());
    EXPECT_EQ(r.U32(), 10u);
    return r;
  }

  qzSocket* connection_ = nullptr;
  int far_ = -1;
};

TEST_F(WatchTest, AVariableFixupPutsTheIdBackAndKeepsTheWordsTopBits) {
  LoadGame({{"watch_source", "push.v $x$\npush.d 1\nadd.d.v\nret.v\n", 0}});
  std::vector<uint8_t> code = CodeOf(0);
  uint32_t word = 0;
  std::memcpy(&word, code.data() + 4, 4);
  const uint32_t top = word & 0xF0000000u;
  const uint32_t cleared = top;  // the id's bits zeroed: a different variable
  std::memcpy(code.data() + 4, &cleared, 4);
  DebugReplyReader r = Evaluate(DebugRequest(10)
                               .U32(2)
                               // x + 1 of the scratch instance at (0, 0)
                               .U32(41)
                               .Text("x + 1")
                               .U32(static_cast<uint32_t>(code.size()))
                               .Raw(code)
                               .U32(1).Text("x").U32(1).U32(0)
                               .U32(0)
                               .U32(0)
                               .U32(0)
                               // the same with its fix-up past the code
                               .U32(42)
                               .Text("bad")
                               .U32(static_cast<uint32_t>(code.size()))
                               .Raw(code)
                               .U32(1).Text("x").U32(1).U32(static_cast<uint32_t>(code.size()) - 4)
                               .U32(0)
                               .U32(0)
                               .U32(0));
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 41u);
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(r.F64(), 1.0);
  EXPECT_EQ(r.U32(), 42u);
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(r.Text(), "Unable to evaluate");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.overrun());
}

TEST_F(WatchTest, WatchStringsArePushedByIndexAndAnIndexPastThemFailsTheWatch) {
  LoadGame({{"watch_source", "push.s \"placeholder\"\nconv.s.v\nret.v\n", 0}});
  const std::vector<uint8_t> code = CodeOf(0);
  auto request = [&](uint32_t index) {
    std::vector<uint8_t> patched = code;
    std::memcpy(patched.data() + 4, &index, 4);
    return DebugRequest(10)
        .U32(1)
        .U32(7)
        .Text("s")
        .U32(static_cast<uint32_t>(patched.size()))
        .Raw(patched)
        .U32(0)
        .U32(0)
        .U32(2).Text("first").Text("second")
        .U32(1).U32(4);
  };
  DebugReplyReader good = Evaluate(request(1));
  EXPECT_EQ(good.U32(), 1u);
  EXPECT_EQ(good.U32(), 7u);
  EXPECT_EQ(good.U32(), static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(good.Text(), "second");
  DebugReplyReader bad = Evaluate(request(2));
  EXPECT_EQ(bad.U32(), 1u);
  EXPECT_EQ(bad.U32(), 7u);
  EXPECT_EQ(bad.U32(), static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(bad.Text(), "Unable to evaluate");
  // The error of a failing watch is not reported as the game's own.
  LoadGame({{"watch_fail", "push.v $undefined_thing$\nret.v\n", 0}});
  const std::vector<uint8_t> failing = CodeOf(0);
  DebugReplyReader failed = Evaluate(DebugRequest(10).U32(1).U32(8).Text("f").U32(static_cast<uint32_t>(failing.size()))
                                    .Raw(failing).U32(0).U32(0).U32(0).U32(0));
  EXPECT_EQ(failed.U32(), 1u);
  EXPECT_EQ(failed.U32(), 8u);
  EXPECT_EQ(failed.U32(), static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(failed.Text(), "Unable to evaluate");
  EXPECT_EQ(Errors().find("ERROR"), std::string::npos);
  EXPECT_EQ(DebugStringTable, nullptr);
}

// A watch that fails lets go of what lay on its stack: here the text of a
// global variable that it read before dividing by zero.
TEST_F(WatchTest, AWatchThatFailsReleasesWhatItsStackHeld) {
  LoadGame({{"watch_leak", "push.v $held$ scope=global\npush.i 1\npush.i 0\ndiv.i.i\npopz.i\nret.v\n", 0}});
  const std::vector<uint8_t> code = CodeOf(0);
  RValue text;
  RValue_SetString(&text, "boom");
  ASSERT_TRUE(Variable_SetGlobal(CodeVariable_GetId("held"), kArrayNoIndex, &text));
  const int32_t before = text.str->refCount;
  DebugReplyReader r = Evaluate(
      DebugRequest(10).U32(1).U32(9).Text("w").U32(static_cast<uint32_t>(code.size())).Raw(code).U32(0).U32(0).U32(0).U32(0));
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 9u);
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(r.Text(), "Unable to evaluate");
  EXPECT_EQ(text.str->refCount, before);
  RValue_Free(&text);
}

TEST_F(WatchTest, CodeThatReadsAnItemAsAnotherKindIsNeverRun) {
  // The game's own check would refuse the code as well.
  verifyCode_ = false;
  const auto evaluate = [&](const std::string& text) {
    LoadGame({{"watch", text, 0}});
    const std::vector<uint8_t> code = CodeOf(0);
    DebugReplyReader r = Evaluate(
        DebugRequest(10).U32(1).U32(3).Text("w").U32(static_cast<uint32_t>(code.size())).Raw(code).U32(0).U32(0).U32(0).U32(0));
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_STRING)) << text;
    return r.Text();
  };
  // A number released as a whole value, or read as a text.
  EXPECT_EQ(evaluate("push.i 5\npopz.v\npush.i 0\nconv.i.v\nret.v\n"), "Unable to evaluate");
  EXPECT_EQ(evaluate("push.i 77\nconv.s.v\nret.v\n"), "Unable to evaluate");
  // A scope worked out at run time that would take a whole value off a stack
  // holding numbers there (here the bits of a text at address 16) stops the
  // watch.
  EXPECT_EQ(evaluate("push.l 4294967296\npush.l 16\npush.d -9\nconv.d.v\ncall.i test_int32 argc=1\nconv.v.i\n"
                     "push.v $x$ stackscope\npopz.v\npopz.l\npopz.l\npush.i 0\nconv.i.v\nret.v\n"),
            "Unable to evaluate");
  EXPECT_EQ(g_vmUntrustedWords, nullptr);
  // The same kinds of code, well typed, run.
  EXPECT_EQ(evaluate("push.s \"a\"\npush.s \"b\"\nadd.s.s\nconv.s.v\nret.v\n"), "ab");
  EXPECT_EQ(Errors().find("ERROR"), std::string::npos);
}

// Whatever function id the watch's code holds (fixed up by name or written
// in), only the built-ins that read run: any other call, a script's
// included, answers "Unable to evaluate" and nothing of it happens.
TEST_F(WatchTest, AWatchRunsOnlyCallsOfBuiltInsThatRead) {
  const auto evaluate = [&](const std::string& text) {
    LoadGame({{"watch", text, 0}, {"script_body", "push.s \"script ran\"\nconv.s.v\ncall.i show_debug_message argc=1\n"
                                                  "popz.v\npush.i 7\nconv.i.v\nret.v\n", 0}},
             {{true, "scr_effect", 1}});
    const std::vector<uint8_t> code = CodeOf(0);
    DebugReplyReader r = Evaluate(
        DebugRequest(10).U32(1).U32(5).Text("w").U32(static_cast<uint32_t>(code.size())).Raw(code).U32(0).U32(0).U32(0).U32(0));
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 5u);
    const uint32_t kind = r.U32();
    return kind == VALUE_STRING ? r.Text() : std::to_string(r.F64());
  };
  const auto liveLists = [] {
    int n = 0;
    for (int32_t id = 0; id < g_dsLists.Count(); ++id) n += g_dsLists.Get(id) != nullptr;
    return n;
  };
  const int lists = liveLists();
  EXPECT_EQ(evaluate("call.i ds_list_create argc=0\nret.v\n"), "Unable to evaluate");
  EXPECT_EQ(liveLists(), lists);
  EXPECT_EQ(evaluate("call.i scr_effect argc=0\nret.v\n"), "Unable to evaluate");
  EXPECT_EQ(evaluate("push.i 0\nconv.i.v\ncall.i script_execute argc=1\nret.v\n"), "Unable to evaluate");
  EXPECT_EQ(evaluate("call.i 999999 argc=0\nret.v\n"), "Unable to evaluate");
  EXPECT_EQ(Errors().find("script ran"), std::string::npos);
  // Readers and the pure computations answer.
  EXPECT_EQ(evaluate("push.s \"abcd\"\nconv.s.v\ncall.i string_length argc=1\nret.v\n"), std::to_string(4.0));
  EXPECT_EQ(evaluate("push.i 2\nconv.i.v\npush.i 12345\nconv.i.v\ncall.i ds_exists argc=2\nret.v\n"),
            std::to_string(0.0));
}

// The steps of one request's watches are bounded together: here each call
// of string_pos scans a text of 4 MiB. Within the bound a watch answers;
// the call that would pass it is not made, and that watch, with every one
// after it in the request, answers "Unable to evaluate".
TEST_F(WatchTest, TheWatchesOfOneRequestShareABudgetOfSteps) {
  // Watches of 1, 8, 40 and 80 calls, each adding up the searches for "b"
  // (0 each).
  const int counts[] = {1, 8, 40, 80};
  std::vector<mkgame::CodeEntry> games;
  for (const int calls : counts) {
    const std::string call = "push.v $held$ scope=global\npush.s \"b\"\nconv.s.v\ncall.i string_pos argc=2\n";
    std::string code = call;
    for (int i = 1; i < calls; ++i) code += call + "add.v.v\n";
    games.push_back({"watch_" + std::to_string(calls), code + "ret.v\n", 0});
  }
  LoadGame(games);
  RValue text;
  RValue_SetString(&text, std::string(4 << 20, 'a').c_str());
  ASSERT_TRUE(Variable_SetGlobal(CodeVariable_GetId("held"), kArrayNoIndex, &text));
  struct Case {
    std::vector<int> watches;  // of the request, by their entry in counts
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {{1}, {"0"}},
      {{3}, {"Unable to evaluate"}},
      {{2, 2}, {"0", "Unable to evaluate"}},
      {{3, 0}, {"Unable to evaluate", "Unable to evaluate"}},
  };
  for (const Case& c : cases) {
    DebugRequest request(10);
    request.U32(static_cast<uint32_t>(c.watches.size()));
    for (size_t i = 0; i < c.watches.size(); ++i) {
      const std::vector<uint8_t> code = CodeOf(c.watches[i]);
      request.U32(static_cast<uint32_t>(i)).Text("w").U32(static_cast<uint32_t>(code.size())).Raw(code);
      request.U32(0).U32(0).U32(0).U32(0);
    }
    DebugReplyReader r = Evaluate(request);
    ASSERT_EQ(r.U32(), c.watches.size());
    for (size_t i = 0; i < c.watches.size(); ++i) {
      EXPECT_EQ(r.U32(), i);
      const uint32_t kind = r.U32();
      EXPECT_EQ(kind == VALUE_STRING ? r.Text() : std::to_string(static_cast<int>(r.F64())), c.answers[i])
          << counts[c.watches[i]] << " calls";
    }
  }
  RValue_Free(&text);
}

// The text of an array is made within the watch's bytes: an array of 2,000
// copies of a text of 64 KiB would show as 128 MiB, and its text stops
// growing at the bound; one of 10 copies shows whole. The watch answers the
// text's length.
TEST_F(WatchTest, TheTextOfAnArrayPastTheWatchsBytesIsNotMade) {
  LoadGame({{"watch", "push.v $held$ scope=global\ncall.i string argc=1\ncall.i string_length argc=1\nret.v\n", 0}});
  const std::vector<uint8_t> code = CodeOf(0);
  RValue piece;
  RValue_SetString(&piece, std::string(64 << 10, 'x').c_str());
  // "{ { ", the copies between commas, " },  }".
  const std::string whole = std::to_string(10 * (64 << 10) + 9 + 10);
  const struct {
    int copies;
    std::string answer;
  } cases[] = {{10, whole}, {2000, "Unable to evaluate"}};
  for (const auto& c : cases) {
    RValue array;
    const double zero = 0;
    Array_CreateReals(&array, 1, &zero);
    for (int i = 0; i < c.copies; ++i) Array_SetElement(&array, &piece, i);
    ASSERT_TRUE(Variable_SetGlobal(CodeVariable_GetId("held"), kArrayNoIndex, &array));
    DebugReplyReader r = Evaluate(
        DebugRequest(10).U32(1).U32(2).Text("w").U32(static_cast<uint32_t>(code.size())).Raw(code).U32(0).U32(0).U32(0).U32(0));
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 2u);
    const uint32_t kind = r.U32();
    EXPECT_EQ(kind == VALUE_STRING ? r.Text() : std::to_string(static_cast<int64_t>(r.F64())), c.answer) << c.copies;
    RValue_Free(&array);
  }
  RValue_Free(&piece);
}

// The link's own server on a port of this machine, polled by the test.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal error reported by an earlier test leaves a quit message that
    // would end the hold at once.
    Window_ProcessMessages();
    g_runState.quitReceived = false;
    g_startupSettings = StartupSettings{};
    g_startupSettings.headless = true;
    g_startupSettings.debugPort = 0;
    Debug_InitRemoteInterface();
    ASSERT_GT(Debug_ListeningPort(), 0);
  }
  void TearDown() override {
    Debug_SetModalHook(nullptr);
    Debug_ShutdownRemoteInterface();
    g_startupSettings = StartupSettings{};
  }
  // Connects the test debugger while the main thread polls.
  void Connect() {
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread t([&] {
      ok = client_.Connect(Debug_ListeningPort());
      done = true;
    });
    while (!done || !Debug_IsConnected()) {
      Debug_Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (done && !ok) break;
    }
    t.join();
    ASSERT_TRUE(ok);
    ASSERT_TRUE(Debug_IsConnected());
  }
  DebugClient client_;
};

TEST_F(LinkTest, TheHoldInsideCodeEndsWithOneForAStepAndZeroForAResume) {
  Connect();
  int result = -1;
  std::thread debugger([&] {
    // Held: the frame information says paused.
    DebugReplyReader r(client_.Ask(DebugRequest(1).U32(9).S32(0)));
    r.U32();
    r.U32();
    r.U32();
    EXPECT_EQ(r.U32(), 1u);
    client_.Send(DebugRequest(6).U32(1));
  });
  result = Debug_WaitWhilePaused();
  debugger.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(DebugStepRequest.kind, 1);
  EXPECT_FALSE(Debug_IsPaused());
  DebugStepRequest.kind = -1;

  std::thread resume([&] { client_.Send(DebugRequest(4)); });
  result = Debug_WaitWhilePaused();
  resume.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(Debug_IsPaused());
}

DebugClient* g_hookClient = nullptr;
std::vector<uint8_t> g_hookReply;

TEST_F(LinkTest, ThePollThreadAnswersWhileAModalDialogBlocksTheMainThread) {
  Connect();
  g_hookClient = &client_;
  g_hookReply.clear();
  // The hook stands in for the dialog: the main thread is inside it while
  // the debugger pauses the game and asks for the frame information.
  Debug_SetModalHook([] {
    g_hookClient->Send(DebugRequest(3));
    g_hookReply = g_hookClient->Ask(DebugRequest(1).U32(31).S32(0));
  });
  { const DebugModalScope dialog; }
  DebugReplyReader r(g_hookReply);
  ASSERT_GE(r.size(), 20u);
  r.U32();
  EXPECT_EQ(r.U32(), r.size());
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 1u);  // paused by the command the thread took
  EXPECT_EQ(r.U32(), 31u);
  // The globals the thread changed are seen once the dialog is gone.
  EXPECT_TRUE(Debug_IsPaused());
  // A debugger that leaves while the game is paused lets it run, with no
  // breakpoints left.
  client_.Close();
  for (int i = 0; i < 2000 && Debug_IsConnected(); ++i) {
    Debug_Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_FALSE(Debug_IsPaused());
}

// The link has no login: listening beyond loopback is warned of, once, on the
// game's console.
TEST(DebugLinkAddress, ListeningBeyondLoopbackIsWarnedOf) {
  const struct {
    const char* address;
    bool warned;
  } cases[] = {{"127.0.0.1", false}, {"localhost", false}, {"0.0.0.0", true}};
  for (const auto& c : cases) {
    g_startupSettings = StartupSettings{};
    g_startupSettings.headless = true;
    g_startupSettings.debugPort = 0;
    g_startupSettings.debugAddress = c.address;
    g_startupSettings.debugMirror = true;  // the link keeps the console's text
    Debug_SetConsoleMirror(true);
    Debug_TakeConsoleText();
    Debug_InitRemoteInterface();
    EXPECT_GT(Debug_ListeningPort(), 0) << c.address;
    const std::string text = Debug_TakeConsoleText();
    Debug_ShutdownRemoteInterface();
    g_startupSettings = StartupSettings{};
    const std::string warning = std::string("Warning: the debugger listens on ") + c.address +
                                ", beyond this machine: anyone who can reach port ";
    EXPECT_EQ(text.find(warning) != std::string::npos, c.warned) << c.address << ": " << text;
    if (c.warned) {
      EXPECT_NE(text.find("controls the game\n"), std::string::npos);
    }
  }
}

TEST(DebugMirror, LinesThatWouldFillTheMirrorAreDroppedWhole) {
  Debug_SetConsoleMirror(true);
  Debug_TakeConsoleText();
  const std::string line(1000, 'a');
  for (int i = 0; i < 32; ++i) Debug_AppendConsoleText((line + "\n").c_str());
  // 32 lines of 1001 bytes fit (32032); a 33rd would pass 32767 and is
  // dropped, while a shorter one still fits.
  Debug_AppendConsoleText((line + "\n").c_str());
  Debug_AppendConsoleText("short\n");
  IBuffer buffer;
  Debug_WriteConsoleText(&buffer);
  DebugReplyReader r(std::vector<uint8_t>(buffer.data, buffer.data + buffer.position));
  const std::string text = r.Text();
  EXPECT_EQ(text.size(), 32u * 1001u + 6u);
  EXPECT_EQ(text.substr(text.size() - 6), "short\n");
  // Written once, then empty.
  IBuffer again;
  Debug_WriteConsoleText(&again);
  EXPECT_EQ(again.position, 5);
  Debug_SetConsoleMirror(false);
}

}  // namespace
