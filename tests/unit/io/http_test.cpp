// The HTTP transport in the test process: header texts, the thread table and
// its queue, the states of a running request, long responses and the game
// end's stop, against a server of the test's own on 127.0.0.1.
#include "io/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ds/ds_api.h"
#include "ds/ds_map.h"
#include "ds/ds_tables.h"
#include "io/io_startup.h"
#include "platform/http_client.h"
#include "support/http_server.h"

namespace {

// A request made over https may be redirected only to https: a redirect
// would otherwise carry it on in the clear.
TEST(HttpRedirects, ARequestOverHttpsMayBeRedirectedOnlyToHttps) {
  const struct {
    const char* url;
    const char* protocols;
  } cases[] = {{"https://127.0.0.1/a", "https"},
               {"HTTPS://127.0.0.1/a", "https"},
               {"http://127.0.0.1/a", "http,https"}};
  for (const auto& c : cases) EXPECT_STREQ(PlatformHttp_RedirectProtocols(c.url), c.protocols) << c.url;
}

// A result of -1 means that no usable length was found: the header is absent, empty, signed, not a
// number, followed by more text or too big for 64 bits. The name matches in any case but only as a
// whole, so X-Content-Length does not count. Blanks around the digits are allowed, and the first
// of two headers wins.
TEST(HttpHeaders, ContentLengthIsReadOnlyFromPlainDecimalDigits) {
  const struct {
    const char* text;
    int64_t length;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 42\r\n", 42},
      {"content-length:7\r\n", 7},
      {"CONTENT-LENGTH:   5000000000  \r\n", 5000000000LL},  // beyond 32 bits
      {"Content-Length: -5\r\n", -1},
      {"Content-Length: abc\r\n", -1},
      {"Content-Length: 12 34\r\n", -1},
      {"Content-Length:\r\n", -1},
      {"Content-Length: 99999999999999999999\r\n", -1},  // past 64 bits
      {"X-Content-Length: 3\r\nServer: x\r\n", -1},
      {"Content-Length: 3\r\nContent-Length: 4\r\n", 3},
      {"", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HTTP_ParseContentLength(c.text, std::strlen(c.text)), c.length) << c.text;
  }
}

class HttpMapTest : public ::testing::Test {
 protected:
  // Maps registered through Keep are destroyed here, so they go even when an ASSERT leaves the
  // test early.
  void TearDown() override {
    for (int32_t map : maps_) DsMap_Destroy(map);
  }
  int32_t Keep(int32_t map) {
    maps_.push_back(map);
    return map;
  }
  // Each way of failing has its own text, so a failed comparison shows whether the map, the key or
  // a string value was absent.
  static std::string Value(int32_t map, const char* key) {
    CDS_Map* m = DsMap_Lookup(map);
    if (!m) return "<no map>";
    RValue k;
    RValue_MarkEmpty(&k);
    RValue_SetString(&k, key);
    const MapPair* pair = m->Find(&k);
    // The lookup key is cleared before the early return, so both paths release it. The pair
    // belongs to the map and stays valid afterwards.
    RValue_Clear(&k);
    if (!pair) return "<none>";
    const char* text = RValue_GetString(&pair->value);
    return text ? text : "<not text>";
  }
  std::vector<int32_t> maps_;
};

TEST_F(HttpMapTest, ResponseHeaderLinesBecomeEntriesAndTheFirstOfARepeatedNameWins) {
  HTTP_REQ_CONTEXT record(nullptr, 0, nullptr, nullptr, nullptr, false);
  // The record lives on the stack, so it must be off the shared request list before the test ends,
  // or the list would point at a dead object.
  Async_Unlink(&record);
  // The text mixes CRLF, lone LF and lone CR as line ends, with a blank line between. A name ends
  // at the first colon followed by a blank, so "Server: x: y" gives "x: y". The status line and
  // "NoBlank:z" have no such colon and give no entry, which leaves three.
  HTTP_ParseResponseHeaders(&record, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\nSet-Cookie: b=2\nServer: x: y\r"
                                     "NoBlank:z\r\nEmpty: \r\n");
  const int32_t map = record.responseHeaders;
  ASSERT_GE(map, 0);
  const CDS_Map* m = DsMap_Lookup(map);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Size(), 3);
  EXPECT_EQ(Value(map, "Set-Cookie"), "a=1");
  EXPECT_EQ(Value(map, "Server"), "x: y");
  EXPECT_EQ(Value(map, "Empty"), "");
  EXPECT_EQ(Value(map, "NoBlank"), "<none>");
  // A null text changes nothing; the record's destructor takes the map.
  HTTP_ParseResponseHeaders(&record, nullptr);
  EXPECT_EQ(record.responseHeaders, map);
}

TEST_F(HttpMapTest, RequestHeaderTextTakesTheStringEntriesAndTheirContentLength) {
  const int32_t map = Keep(DsApi_MapCreate());
  DsApi_MapPutString(map, "Content-Length", "12");
  DsApi_MapPutString(map, "X-Text", "yes");
  DsApi_MapPutNumber(map, "X-Number", 3);
  int64_t length = 0;
  const std::string text = HTTP_BuildHeaderText(map, &length);
  EXPECT_EQ(length, 12);
  // The map's own order decides the order of the lines.
  std::string expected;
  // Walking the map the same way gives the expected lines in the map's own order. X-Number is left
  // out because its value is a number and not a string.
  DsMap_Lookup(map)->ForEach([&](const MapPair* pair) {
    const char* key = RValue_GetString(&pair->key);
    if (std::string(key) != "X-Number") expected += std::string(key) + ": " + RValue_GetString(&pair->value) + "\r\n";
  });
  EXPECT_EQ(text, expected);
  EXPECT_NE(text.find("X-Text: yes\r\n"), std::string::npos);

  const int32_t odd = Keep(DsApi_MapCreate());
  DsApi_MapPutString(odd, "content-length", "4");  // case matters
  DsApi_MapPutString(odd, "Content-Length", "lots");
  // The order of the two lines is not fixed, so only the total length is compared.
  EXPECT_EQ(HTTP_BuildHeaderText(odd, &length).size(), std::string("content-length: 4\r\nContent-Length: lots\r\n").size());
  // "lots" is no number, hence -1. A result of 4 would mean that the lower-case key had been taken
  // for the length.
  EXPECT_EQ(length, -1);
  // A map id that names nothing gives an empty text, and so does an empty map; the length pointer
  // may be null.
  EXPECT_EQ(HTTP_BuildHeaderText(-1, &length), "");
  EXPECT_EQ(HTTP_BuildHeaderText(Keep(DsApi_MapCreate()), nullptr), "");
}

// Records made by the transport, polled the way the walker polls them.
class HttpTransportTest : public ::testing::Test {
 protected:
  // These variables could send the requests through a proxy; without them the requests go straight
  // to the server on 127.0.0.1. They are removed for the whole process and not put back.
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
      unsetenv(name);
    }
  }
  // The transfers must stop before the records are freed, because a running transfer changes its
  // record from its own thread.
  void TearDown() override {
    HTTP_Shutdown();
    Async_FreeAll();
  }
  static int32_t NoEvent(HTTP_REQ_CONTEXT*, void*, int32_t*) { return -1; }
  // The records on the list, oldest first.
  static std::vector<HTTP_REQ_CONTEXT_WIN32*> Records() {
    std::vector<HTTP_REQ_CONTEXT_WIN32*> records;
    for (HTTP_REQ_CONTEXT* r = g_asyncRequests; r; r = r->next) {
      // The list runs from newest to oldest, so inserting at the front turns it round and r[0] is
      // the first request made. The cast is unchecked and holds because this fixture's records
      // come from the HTTP transport.
      records.insert(records.begin(), static_cast<HTTP_REQ_CONTEXT_WIN32*>(r));
    }
    return records;
  }
  // Polls until the record is done (false after 10 s).
  static bool PollUntilDone(const HTTP_REQ_CONTEXT* r) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      HTTP_PollThreads();
      // Returns right after the poll that finished the record, with no further poll, so a caller
      // can check what else that same poll did.
      if (r->state == kAsyncStateDone) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Only watches the condition and never calls HTTP_PollThreads, so it suits changes made by the
  // transfer threads or the server, not those that need a poll.
  static bool WaitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

TEST_F(HttpTransportTest, ANinthRequestWaitsQueuedAndTheOldestQueuedStartsWhenAThreadEnds) {
  // The flags are declared before the server so that they outlive it: its handler reads them
  // through references until it stops.
  std::atomic<bool> releaseFirst{false};
  std::atomic<bool> releaseRest{false};
  LoopbackHttpServer server([&](const HttpTestRequest& request) {
    HttpTestResponse r;
    r.body = request.path;
    // Request /0 has a flag of its own, so one transfer can end while the other seven stay held.
    std::atomic<bool>& release = request.path == "/0" ? releaseFirst : releaseRest;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return r;
  });
  ASSERT_TRUE(server.ok());
  for (int i = 0; i < 10; ++i) HTTP_Get(server.Url("/" + std::to_string(i)).c_str(), 0, NoEvent, nullptr, nullptr);
  const std::vector<HTTP_REQ_CONTEXT_WIN32*> r = Records();
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(HTTP_RunningThreads(), 8);
  EXPECT_EQ(r[8]->state, kHttpStateQueuedGet);
  EXPECT_EQ(r[9]->state, kHttpStateQueuedGet);
  // All eight transfers must have reached the server before /0 is let go, so that the other seven
  // are known to be held there.
  EXPECT_TRUE(WaitFor([&] { return server.Connections() == 8; }));
  releaseFirst = true;
  ASSERT_TRUE(PollUntilDone(r[0]));
  // In the poll that saw it end, the older of the two waiting ones started.
  EXPECT_NE(r[8]->state, kHttpStateQueuedGet);
  EXPECT_EQ(r[9]->state, kHttpStateQueuedGet);
  // One transfer ended and one waiting request took its place: 8 - 1 + 1 = 8.
  EXPECT_EQ(HTTP_RunningThreads(), 8);
  releaseRest = true;
  for (HTTP_REQ_CONTEXT_WIN32* record : r) ASSERT_TRUE(PollUntilDone(record));
  EXPECT_EQ(HTTP_RunningThreads(), 0);
  EXPECT_EQ(server.MostAtOnce(), 8);
  for (int i = 0; i < 10; ++i) {
    // Each body repeats its request's path, so this shows that every response landed in its own
    // record, the two queued ones included.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r[i]->buffer), r[i]->received), "/" + std::to_string(i));
  }
}

// The server holds its answers so that the states can be seen while the requests run: PUT stays at
// kAsyncStateNew, while GET and POST each move to a state of their own.
TEST_F(HttpTransportTest, AGeneralRequestKeepsItsStateUnlessItsMethodIsGetOrPost) {
  std::atomic<bool> release{false};
  LoopbackHttpServer server([&](const HttpTestRequest& request) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    HttpTestResponse r;
    r.body = request.method + " " + request.body;
    return r;
  });
  ASSERT_TRUE(server.ok());
  const struct {
    const char* method;
    int32_t state;
  } cases[] = {{"PUT", kAsyncStateNew}, {"GET", kHttpStateSent}, {"POST", kHttpStateSentPost}};
  for (const auto& c : cases) {
    HTTP_Request(server.Url("/m").c_str(), c.method, "X-A: 1\r\n", "body", NoEvent, nullptr, nullptr, -1);
  }
  const std::vector<HTTP_REQ_CONTEXT_WIN32*> r = Records();
  ASSERT_EQ(r.size(), 3u);
  ASSERT_TRUE(WaitFor([&] { return server.Connections() == 3; }));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r[i]->state, cases[i].state) << cases[i].method;
  release = true;
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(PollUntilDone(r[i]));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r[i]->buffer), r[i]->received), std::string(cases[i].method) + " body");
    // The body is the method followed by " body", which adds 5 characters: "PUT body" makes 8.
    EXPECT_EQ(r[i]->contentLength, static_cast<int64_t>(std::strlen(cases[i].method) + 5));
  }
  for (const HttpTestRequest& seen : server.Requests()) EXPECT_EQ(seen.Header("X-A"), "1");
}

TEST_F(HttpTransportTest, ALongResponseWithoutALengthIsReadToItsEnd) {
  std::string big(1 << 20, '\0');
  // The repeating alphabet lets the final comparison notice bytes that were misplaced or
  // overwritten, which a uniform filling would hide.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  LoopbackHttpServer server([&](const HttpTestRequest&) {
    HttpTestResponse r;
    r.body = big;
    // Without a Content-Length the client can't know the size beforehand, so contentLength stays
    // -1 and the buffer has to take in all 1048576 bytes as they come.
    r.contentLength = false;
    return r;
  });
  ASSERT_TRUE(server.ok());
  HTTP_Get(server.Url("/big").c_str(), 0, NoEvent, nullptr, nullptr);
  HTTP_REQ_CONTEXT_WIN32* r = Records().at(0);
  ASSERT_TRUE(PollUntilDone(r));
  EXPECT_EQ(r->contentLength, -1);
  ASSERT_EQ(r->received, static_cast<int64_t>(big.size()));
  EXPECT_GE(r->bufferSize, r->received);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r->buffer), big.size()), big);
  EXPECT_EQ(r->errorText, nullptr);
  EXPECT_GE(r->responseHeaders, 0);
}

TEST_F(HttpTransportTest, WhileTheBodyIsReadTheRequestIsReceivingWithItsLengthAndCount) {
  std::atomic<bool> release{false};
  LoopbackHttpServer server([&](const HttpTestRequest&) {
    HttpTestResponse r;
    r.body = "0123";
    r.tail = "456789";
    // The server sends four bytes and then waits, which freezes the transfer halfway: 4 bytes
    // received out of an announced 4 + 6 = 10.
    r.waitBeforeTail = [&] {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    return r;
  });
  ASSERT_TRUE(server.ok());
  HTTP_Get(server.Url("/p").c_str(), 0, NoEvent, nullptr, nullptr);
  HTTP_REQ_CONTEXT_WIN32* r = Records().at(0);
  ASSERT_TRUE(WaitFor([&] { return r->state == kAsyncStateReceiving && r->received == 4; }));
  EXPECT_EQ(r->contentLength, 10);
  // A poll in the middle of a transfer must leave the record receiving, not finish it early.
  HTTP_PollThreads();
  EXPECT_EQ(r->state, kAsyncStateReceiving);
  release = true;
  ASSERT_TRUE(PollUntilDone(r));
  EXPECT_EQ(r->received, 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r->buffer), 10), "0123456789");
}

TEST_F(HttpTransportTest, TheGameEndStopsRunningTransfersAndTheirRecordsGoWithoutEvents) {
  LoopbackHttpServer server([](const HttpTestRequest&) {
    HttpTestResponse r;
    // The answer would take a minute, so a shutdown that waited for the transfers would miss the
    // five-second limit below. Eight of the nine requests run and the ninth is queued.
    r.delayMs = 60000;
    return r;
  });
  ASSERT_TRUE(server.ok());
  for (int i = 0; i < 9; ++i) HTTP_Get(server.Url("/wait").c_str(), 0, NoEvent, nullptr, nullptr);
  ASSERT_TRUE(WaitFor([&] { return server.Connections() == 8; }));
  const auto start = std::chrono::steady_clock::now();
  // TearDown calls HTTP_Shutdown again, so a second call with nothing running has to be harmless.
  HTTP_Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(HTTP_RunningThreads(), 0);
  Async_FreeAll();
  EXPECT_EQ(g_asyncRequests, nullptr);
  // Still eight: the threads that ended in the shutdown did not let the queued ninth request
  // start.
  EXPECT_EQ(server.Connections(), 8);
}

TEST_F(HttpTransportTest, FailuresNameTheStepThatFailed) {
  LoopbackHttpServer server([](const HttpTestRequest&) {
    HttpTestResponse r;
    r.status = 302;
    r.reason = "Found";
    // The redirect points to a file, a scheme outside the http and https that redirects may use,
    // so the request must fail and not deliver the file's content.
    r.headers = {"Location: file:///etc/hostname"};
    return r;
  });
  ASSERT_TRUE(server.ok());
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/";
  HTTP_Get(refused.c_str(), 0, NoEvent, nullptr, nullptr);
  HTTP_Get(server.Url("/r").c_str(), 0, NoEvent, nullptr, nullptr);
  // The bracket of the IPv6 address is never closed, so the URL can't be split into host and port.
  // This fails a step earlier than the other two and reports InternetConnect.
  HTTP_Get("http://[::1", 0, NoEvent, nullptr, nullptr);
  const std::vector<HTTP_REQ_CONTEXT_WIN32*> r = Records();
  ASSERT_EQ(r.size(), 3u);
  for (HTTP_REQ_CONTEXT_WIN32* record : r) ASSERT_TRUE(PollUntilDone(record));
  for (HTTP_REQ_CONTEXT_WIN32* record : r) {
    ASSERT_NE(record->errorText, nullptr);
    EXPECT_EQ(record->received, 0);
    // The status reads 200 even though the request failed, so failure has to be recognised by
    // errorText and not by httpStatus.
    EXPECT_EQ(record->httpStatus, 200);
    EXPECT_EQ(record->responseHeaders, -1);
    EXPECT_EQ(record->errorText[std::strlen(record->errorText) - 1], '\n');
  }
  // Searching backwards from position 0 can match only at the start, so this tests the prefix; the
  // rest of the message is left open.
  EXPECT_EQ(std::string(r[0]->errorText).rfind("HttpSendRequest: ", 0), 0u) << r[0]->errorText;
  EXPECT_EQ(std::string(r[1]->errorText).rfind("HttpSendRequest: ", 0), 0u) << r[1]->errorText;
  EXPECT_EQ(std::string(r[2]->errorText).rfind("InternetConnect: ", 0), 0u) << r[2]->errorText;
}

}  // namespace
