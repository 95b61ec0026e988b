// Asynchronous buffer saves and loads through their script functions: the
// files of a request, written or read at the walk of the request list, the
// event map of each request, groups and their usage errors.
#include "io/buffer_async.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_map.h"
#include "ds/ds_startup.h"
#include "ds/ds_tables.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/game_folder.h"

namespace {

// Queues buffer saves and loads by calling the script functions, runs them with Walk, and compares
// the resulting events, files and buffer contents. Walk goes through g_asyncRequests, lets each
// request do its work and complete, and copies three numbers out of its event map into an Event.
// Nothing reaches disk or a buffer until that walk, so tests can change or free a buffer between
// the call and its effect. Requests, group state, the function table and buffers are all global,
// so TearDown empties them before the base fixture goes.
struct Event {
  int32_t subtype;
  double id;
  double status;
  double error;
};

class BufferAsyncTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    Function_FreeTable();
    InitBufferFunctions();
    InitBufferAsyncFunctions();
    BufferAsync_Reset();
  }
  void TearDown() override {
    Async_FreeAll();
    BufferAsync_Reset();
    Function_FreeTable();
    Buffer_FreeAll();
    GameFolderTest::TearDown();
  }

  // One walk of the request list, the way the step's walker does it.
  static std::vector<Event> Walk() {
    std::vector<Event> events;
    for (HTTP_REQ_CONTEXT* r = g_asyncRequests; r;) {
      // Taken before the request runs, because r is removed from the list below and must not be
      // read after that.
      HTTP_REQ_CONTEXT* next = r->next;
      if (r->perFrame) r->perFrame(r);
      // A request that isn't done stays in the list for a later walk and adds no event, so the
      // size of the result counts completions only.
      if (r->state == kAsyncStateDone) {
        int32_t map = -1;
        const int32_t subtype = r->completion(r, r->userData, &map);
        // The numbers are copied out here because the map is destroyed on the next line.
        events.push_back({subtype, Number(map, "id"), Number(map, "status"), Number(map, "error")});
        DsMap_Destroy(map);
        Async_RemoveRequest(r);
      }
      r = next;
    }
    return events;
  }
  static double Number(int32_t map, const char* key) {
    const CDS_Map* m = DsMap_Lookup(map);
    // -99 stands for a missing map or key. It differs from the statuses 0 and 1 and the error 0
    // that tests expect, so an absent entry can't pass for a real value.
    if (!m) return -99;
    RValue k;
    RValue_MarkEmpty(&k);
    RValue_SetString(&k, key);
    const MapPair* pair = m->Find(&k);
    RValue_Clear(&k);
    return pair ? pair->value.real : -99;
  }
  // A grow buffer holding the bytes.
  static int32_t BufferOf(const std::string& bytes) {
    // The starting size is exactly the length of the text, so Contents, which returns everything
    // up to b->size, shows any growth caused by a load.
    const int32_t id = Buffer_New(static_cast<int32_t>(bytes.size()), kBufferGrow, 1);
    IBuffer* b = Buffer_Get(id);
    b->WriteBytes(bytes.data(), 1, static_cast<int32_t>(bytes.size()));
    return id;
  }
  static std::string Contents(int32_t id) {
    const IBuffer* b = Buffer_Get(id);
    return std::string(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->size));
  }
  void WriteFile(const std::string& path, const std::string& bytes) {
    // An ofstream doesn't create missing folders; without this the write would fail silently and
    // the test would look for a file that was never made.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // load reads it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

TEST_F(BufferAsyncTest, ASaveWritesItsBytesIntoTheDefaultFolderAtTheNextWalk) {
  const int32_t b = BufferOf("abcdef");
  // Offset 1 and size 3 pick "bcd" out of "abcdef".
  const double id = CallReal("buffer_save_async", {b, "a.bin", 1, 3});
  EXPECT_EQ(id, Async_RequestCounter - 1);
  // The bytes are those of the call: a later change is not saved.
  Buffer_Get(b)->data[1] = 'X';
  EXPECT_FALSE(std::filesystem::exists(Save("default/a.bin")));
  const std::vector<Event> events = Walk();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subtype, 72);
  EXPECT_EQ(events[0].id, id);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(events[0].error, 0);
  EXPECT_EQ(ReadFileText(Save("default/a.bin")), "bcd");
  EXPECT_EQ(g_asyncRequests, nullptr);
}

TEST_F(BufferAsyncTest, ARangeReachingPastTheBufferSavesZerosThere) {
  const int32_t b = BufferOf("abc");
  // Offset 1 and size 4 cover bytes 1 to 4 of "abc": b and c exist, 3 and 4 are zeros. Offset -2
  // and size 3 cover -2 to 0: two zeros, then a.
  CallReal("buffer_save_async", {b, "part.bin", 1, 4});
  CallReal("buffer_save_async", {b, "before.bin", -2, 3});
  const std::vector<Event> events = Walk();
  ASSERT_EQ(events.size(), 2u);
  // The explicit length keeps the trailing zeros; built from the literal alone, the string would
  // stop at the first one.
  EXPECT_EQ(ReadFileText(Save("default/part.bin")), std::string("bc\0\0", 4));
  EXPECT_EQ(ReadFileText(Save("default/before.bin")), std::string("\0\0a", 3));
}

TEST_F(BufferAsyncTest, SavesThatCannotBeMadeWriteNothingAndReportStatusZero) {
  const int32_t b = BufferOf("abc");
  const struct {
    double buffer;
    const char* name;
    double size;
  } cases[] = {
      {999, "nobuffer.bin", 2},           // no such buffer
      {static_cast<double>(b), "negative.bin", -1},
      {static_cast<double>(b), "../../../../escape.bin", 2},  // out of the save area
  };
  for (const auto& c : cases) {
    CallReal("buffer_save_async", {c.buffer, c.name, 0, c.size});
    const std::vector<Event> events = Walk();
    // A save that can't be made still completes with one event, so a script waiting for its id
    // gets an answer.
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].status, 0) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(Save("default/nobuffer.bin")));
  EXPECT_FALSE(std::filesystem::exists(Save("default/negative.bin")));
  EXPECT_FALSE(std::filesystem::exists(game_ / "escape.bin"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(data_.path()).parent_path() / "escape.bin"));
}

TEST_F(BufferAsyncTest, AGroupOfLoadsIsOneEventAndLooksInTheGroupFolderFirst) {
  WriteFile(Save("g/one.bin"), "ONE");
  // A decoy with the same name directly in the save area: the load must prefer the one in folder
  // g.
  WriteFile(Save("one.bin"), "not this");
  WriteFile(game_ / "two.bin", "TWO");  // the program folder, by the name alone
  const int32_t first = BufferOf("........");
  const int32_t second = BufferOf("..");
  CallFunction("buffer_async_group_begin", {"g"});
  // Inside a group each call returns -1 and queues nothing; the one id for the whole group comes
  // from buffer_async_group_end.
  EXPECT_EQ(CallReal("buffer_load_async", {first, "one.bin", 2, -1}), -1);
  EXPECT_EQ(CallReal("buffer_load_async", {second, "two.bin", 1, 2}), -1);
  EXPECT_EQ(g_asyncRequests, nullptr);
  const double id = CallReal("buffer_async_group_end", {});
  const std::vector<Event> events = Walk();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, id);
  EXPECT_EQ(events[0].status, 1);
  // Size -1 loads the whole file, so ONE lands at offset 2 of the eight dots and the three after
  // it stay.
  EXPECT_EQ(Contents(first), "..ONE...");
  // A load grows the buffer when the bytes do not fit.
  EXPECT_EQ(Contents(second), ".TW");
}

TEST_F(BufferAsyncTest, AMissingFileOrADeletedBufferLeavesEveryBufferAsItWas) {
  WriteFile(Save("default/here.bin"), "DATA");
  const int32_t kept = BufferOf("....");
  CallReal("buffer_load_async", {kept, "missing.bin", 0, -1});
  EXPECT_EQ(Walk().at(0).status, 0);
  EXPECT_EQ(Contents(kept), "....");

  const int32_t gone = BufferOf("....");
  CallReal("buffer_load_async", {gone, "here.bin", 0, -1});
  // Freed while the load is still waiting. The next buffer gets the same id, so the id alone can't
  // tell the walk whether its target still exists; the load must fail and not write into the
  // newcomer.
  Buffer_Free(gone);
  const int32_t reused = BufferOf("....");  // takes the deleted buffer's id
  ASSERT_EQ(reused, gone);
  EXPECT_EQ(Walk().at(0).status, 0);
  EXPECT_EQ(Contents(reused), "....");
}

TEST_F(BufferAsyncTest, UsageErrorsAreFatalAndTheGroupEndsEitherWay) {
  ErrorCapture capture;
  const int32_t b = BufferOf("abc");
  const struct {
    const char* begin;
    const char* message;
  } names[] = {{"a b", "Group name should not contain whitespace or slash characters."},
               {"a/b", "Group name should not contain whitespace or slash characters."},
               {"a\\b", "Group name should not contain whitespace or slash characters."},
               {"a\tb", "Group name should not contain whitespace or slash characters."}};
  for (const auto& n : names) {
    CallFunction("buffer_async_group_begin", {n.begin});
    EXPECT_NE(capture.Take().find(n.message), std::string::npos) << n.begin;
  }
  // A refused name opens no group, so the end finds nothing to close.
  EXPECT_EQ(CallReal("buffer_async_group_end", {}), -1);
  EXPECT_NE(capture.Take().find("no matching buffer_group_begin"), std::string::npos);

  CallFunction("buffer_async_group_begin", {"g"});
  CallFunction("buffer_async_group_begin", {"h"});
  EXPECT_NE(capture.Take().find("only one buffer group at a time"), std::string::npos);
  // The refused second begin leaves group g open but empty, which is why the message here differs
  // from the one for a missing begin.
  EXPECT_EQ(CallReal("buffer_async_group_end", {}), -1);
  EXPECT_NE(capture.Take().find("no content in group to save"), std::string::npos);
  // That closed the group: a new one can begin.
  CallFunction("buffer_async_group_begin", {"g"});
  // Take also empties the capture; otherwise the "only one" message found earlier would turn up
  // again here.
  EXPECT_EQ(capture.Take().find("only one"), std::string::npos);
  CallReal("buffer_save_async", {b, "s.bin", 0, 1});
  EXPECT_EQ(CallReal("buffer_load_async", {b, "l.bin", 0, 1}), -1);
  EXPECT_NE(capture.Take().find("mixing async save and loads in the same group"), std::string::npos);
  // Refusing the load doesn't spoil the group: the save queued before it still goes out as one
  // request and writes the first byte, "a", into folder g.
  EXPECT_GE(CallReal("buffer_async_group_end", {}), 0);
  const std::vector<Event> events = Walk();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(ReadFileText(Save("g/s.bin")), "a");
}

TEST_F(BufferAsyncTest, GroupOptions) {
  ErrorCapture capture;
  const struct {
    TestValue option;
    double result;
  } cases[] = {{"subtitle", 1},    {"slottitle", 1},    {"showdialog", 1}, {"temprloc", 0},
               {"savepadindex", 0}, {"saveslotsize", 0}, {"zz", 0},         {5, 0}};
  // The result doesn't tell a known option from an unknown one, since temprloc and zz both give 0.
  // Only the printed message does, so the output of all the cases is gathered and searched
  // afterwards.
  for (const auto& c : cases) EXPECT_EQ(CallReal("buffer_async_group_option", {c.option, 1}), c.result);
  const std::string printed = capture.Take();
  EXPECT_NE(printed.find("unknown option zz passed to F_BUFFER_Async_Group_Option\n"), std::string::npos);
  EXPECT_EQ(printed.find("unknown option temprloc"), std::string::npos);
  EXPECT_EQ(printed.find("unknown option subtitle"), std::string::npos);
}

}  // namespace
