// The HTTP functions as a bytecode game uses them on the real runner, against
// servers the test runs on 127.0.0.1: what the server sees, and what the
// asynchronous HTTP events hand the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/audio_game.h"
#include "support/bytecode_text.h"
#include "support/http_server.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;

// Plays games that send HTTP requests to servers inside the test, then compares what the game
// logged with what it should have received. The create event's code sends the requests; the code
// in other[62] runs for the asynchronous events and prints finished requests as lines with a fixed
// prefix. Play builds and runs the game and joins its two logs, from which Lines and EventOf pick
// those lines by prefix and id. The global done ties the two events together: it must be 0 before
// the first request finishes, and game_end is called when it reaches the expected count.
const std::string kRunner = QZ_RUNNER_PATH;

// Call only emits the call here, so the arguments are written out before it, last one first: the
// key, then the map async_load on top.
std::string Field(const std::string& key) { return Text(key) + Read("async_load") + Call("ds_map_find_value", 2); }

// show_debug_message of the prefix and the values' texts, separated by blanks.
std::string Line(const std::string& prefix, const std::vector<std::string>& values) {
  // The text so far stays on the stack while each value is pushed and joined to it, so a value's
  // code must leave exactly one value. Values 0 and 1 under the prefix ids give the line "ids 0
  // 1".
  std::string code = Text(prefix);
  for (const std::string& v : values) code += Text(" ") + "add.v.v\n" + v + Call("string", 1) + "add.v.v\n";
  return code + Call("show_debug_message", 1) + "popz.v\n";
}

std::string Global(const std::string& name, const std::string& value) { return WriteGlobal(name, value); }

// Counts the finished requests (progress events are skipped) and ends the
// game when `expected` have come.
std::string CountAndEnd(int expected) {
  // done must have been set before. With expected 9, the event that raises it from 8 to 9 calls
  // game_end; earlier ones jump to notyet. That label is fixed, so an event's code can hold this
  // piece only once.
  return Global("done", ReadGlobal("done") + Real("1") + "add.v.v\n") + ReadGlobal("done") +
         Real(std::to_string(expected)) + "set.v.v cmp=eq\nbf notyet\ncall.i game_end argc=0\npopz.v\nnotyet:\n";
}

// Status 1 marks a progress report. The jump goes to a label named progress, which the caller must
// place behind its own code.
std::string SkipProgress() { return Field("status") + Real("1") + "set.v.v cmp=eq\nbt progress\n"; }

struct Played {
  RunResult run;
  std::string log;
};

Played Play(const RunFolder& run, AudioGame& game, std::vector<std::string> env = {},
            std::vector<std::string> args = {}) {
  Played p;
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "http_proxy=", "https_proxy=", "HTTP_PROXY=", "HTTPS_PROXY=",
                 "ALL_PROXY=", "all_proxy="};
  options.env.insert(options.env.end(), env.begin(), env.end());
  p.run = run.Run(kRunner, options);
  EXPECT_FALSE(p.run.timedOut);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  p.log = ReadFileText(run / "out.txt") + ReadFileText(run / "debug.txt");
  return p;
}

// The lines that begin with the prefix, without it.
std::vector<std::string> Lines(const std::string& log, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    // rfind from position 0 can match only at the start of the line. A prefix is given with its
    // blank, as in "ids ".
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  }
  return lines;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The event line of a request id ("<id> <http_status> <status> <result>").
std::string EventOf(const std::vector<std::string>& events, const std::string& id) {
  std::string found;
  for (const std::string& e : events) {
    // The blank keeps id 1 from matching the line of id 10.
    if (e.rfind(id + " ", 0) == 0) {
      EXPECT_TRUE(found.empty()) << "two events for request " << id;
      found = e;
    }
  }
  return found;
}

HttpTestResponse Respond(const HttpTestRequest& request) {
  HttpTestResponse r;
  if (request.path == "/x") {
    r.headers = {"X-Test: first", "X-Test: second"};
    r.body = "hello";
  } else if (request.path == "/missing") {
    r.status = 404;
    r.reason = "Not Found";
    r.body = "nothing here";
  } else if (request.path == "/redirect") {
    r.status = 302;
    r.reason = "Found";
    r.headers = {"Location: file:///etc/hostname"};
  } else if (request.path == "/form") {
    r.body = "form " + request.body;
  } else if (request.path == "/sized") {
    r.body = "sent " + request.body;
  } else if (request.path == "/fill") {
    r.body = "FILLED";
  } else if (request.path == "/file") {
    r.body = "file contents";
  } else {
    r.status = 500;
  }
  return r;
}

TEST(HttpGame, RequestsReachTheServerAndTheirResultsComeBackAsEvents) {
  LoopbackHttpServer server(Respond);
  ASSERT_TRUE(server.ok());
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/x";
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  std::string& c = game.create;
  c += Global("done", Real("0"));
  c += Global("a", Text(server.Url("/x")) + Call("http_get", 1));
  c += Global("b", Text(server.Url("/x")) + Call("http_get", 1));
  c += Line("ids", {ReadGlobal("a"), ReadGlobal("b")});
  c += Line("upper", {Text("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/x") + Call("http_get", 1)});
  // This call still returns an id; the failure comes later, as an event.
  c += Line("refused", {Text(refused) + Call("http_get", 1)});
  c += Line("missing", {Text(server.Url("/missing")) + Call("http_get", 1)});
  c += Line("redirect", {Text(server.Url("/redirect")) + Call("http_get", 1)});
  c += Line("form", {Text("a=1&b=two words") + Text(server.Url("/form")) + Call("http_post_string", 2)});
  // A buffer at position 10 with a header map that says 5 bytes.
  c += Global("m", Call("ds_map_create", 0));
  c += Discard(Text("5") + Text("Content-Length") + ReadGlobal("m") + Call("ds_map_add", 3));
  c += Discard(Text("yes") + Text("X-Game") + ReadGlobal("m") + Call("ds_map_add", 3));
  c += Discard(Real("7") + Text("X-Number") + ReadGlobal("m") + Call("ds_map_add", 3));
  c += Global("sent", Real("1") + Real("1") + Real("16") + Call("buffer_create", 3));
  c += Discard(Text("0123456789") + Real("13") + ReadGlobal("sent") + Call("buffer_write", 3));
  // The header's 5 wins over the 10 written bytes, and the body is taken from the buffer's start,
  // not its position: 01234.
  c += Line("sized", {ReadGlobal("sent") + ReadGlobal("m") + Text("PUT") + Text(server.Url("/sized")) +
                      Call("http_request", 4)});
  // An empty buffer is filled with the response.
  c += Global("fill", Real("1") + Real("1") + Real("4") + Call("buffer_create", 3));
  c += Line("fill", {ReadGlobal("fill") + Real("-1") + Text("GET") + Text(server.Url("/fill")) +
                     Call("http_request", 4)});
  // Buffer 999 doesn't exist: the call gives -1, no request starts and no event comes, so the
  // count below leaves it out.
  c += Line("nobuffer", {Real("999") + Real("-1") + Text("GET") + Text(server.Url("/fill")) + Call("http_request", 4)});
  c += Line("file", {Text("dl/got.txt") + Text(server.Url("/file")) + Call("http_get_file", 2)});

  std::string& e = game.other[62];
  e += SkipProgress();
  e += Line("event", {Field("id"), Field("http_status"), Field("status"), Field("result")});
  e += Line("url", {Field("id"), Field("url")});
  // A request without a response has a negative number here in place of a map; looking it up would
  // log an error about a missing data structure, which the test forbids further down.
  e += Field("response_headers") + Real("0") + "set.v.v cmp=lt\nbt noheaders\n";
  e += Line("headers", {Field("id"), Text("X-Test") + Field("response_headers") + Call("ds_map_find_value", 2)});
  e += "noheaders:\n";
  // Printed for each finished request, but only the line of the fill request is checked, as the
  // buffer may still be empty before it.
  e += Line("peek", {Field("id"), Real("1") + Real("0") + ReadGlobal("fill") + Call("buffer_peek", 3)});
  // Nine: two plain gets, refused, missing, redirect, form, sized, fill and file. upper and
  // nobuffer never become requests.
  e += CountAndEnd(9);
  e += "progress:\n";
  game.steps = 600;
  const Played p = Play(run, game);
  if (std::getenv("QZ_SHOW_LOG")) std::fprintf(stderr, "%s\n", p.log.c_str());

  // Two calls in one step: consecutive ids; no request for a capitalised
  // scheme or a missing buffer.
  const std::vector<std::string> ids = Lines(p.log, "ids ");
  ASSERT_EQ(ids.size(), 1u) << p.log;
  const int a = std::stoi(ids[0]);
  EXPECT_EQ(ids[0], std::to_string(a) + " " + std::to_string(a + 1));
  EXPECT_EQ(Lines(p.log, "upper "), std::vector<std::string>{"-1"});
  EXPECT_EQ(Lines(p.log, "nobuffer "), std::vector<std::string>{"-1"});
  // Gives "?" unless exactly one line was printed, so that a missing id can't match an event by
  // chance.
  auto idOf = [&](const std::string& name) {
    const std::vector<std::string> l = Lines(p.log, name + " ");
    return l.size() == 1 ? l[0] : std::string("?");
  };
  const std::vector<std::string> events = Lines(p.log, "event ");
  EXPECT_EQ(events.size(), 9u) << p.log;

  EXPECT_EQ(EventOf(events, std::to_string(a)), std::to_string(a) + " 200 0 hello");
  EXPECT_EQ(EventOf(events, std::to_string(a + 1)), std::to_string(a + 1) + " 200 0 hello");
  // The first of a repeated header wins.
  const std::vector<std::string> headers = Lines(p.log, "headers ");
  EXPECT_TRUE(Has(headers, std::to_string(a) + " first")) << p.log;
  EXPECT_TRUE(Has(headers, idOf("missing") + " undefined")) << p.log;
  EXPECT_EQ(p.log.find("Data structure with index does not exist"), std::string::npos) << p.log;
  EXPECT_TRUE(Has(Lines(p.log, "url "), std::to_string(a) + " " + server.Url("/x"))) << p.log;
  EXPECT_EQ(EventOf(events, idOf("missing")), idOf("missing") + " 404 0 nothing here");
  // No connection: nothing received, the status as it was, and the error on
  // the console.
  EXPECT_EQ(EventOf(events, idOf("refused")), idOf("refused") + " 200 -1 ");
  EXPECT_FALSE(Has(headers, idOf("refused") + " undefined")) << "a response-header map without a response";
  EXPECT_NE(p.log.find("HttpError:HttpSendRequest: "), std::string::npos) << p.log;
  // A redirect to a local file is not followed.
  EXPECT_EQ(EventOf(events, idOf("redirect")), idOf("redirect") + " 200 -1 ");
  EXPECT_EQ(EventOf(events, idOf("form")), idOf("form") + " 200 0 form a=1&b=two words");
  EXPECT_EQ(EventOf(events, idOf("sized")), idOf("sized") + " 200 0 sent 01234");
  // The buffer holds the response and "result" is its position after it.
  EXPECT_EQ(EventOf(events, idOf("fill")), idOf("fill") + " 200 0 6");
  EXPECT_TRUE(Has(Lines(p.log, "peek "), idOf("fill") + " 70")) << p.log;
  const std::string savedFile = run.dataHome() + "/" + game.header.gameName + "/dl/got.txt";
  EXPECT_EQ(EventOf(events, idOf("file")), idOf("file") + " 200 0 " + savedFile);
  EXPECT_EQ(ReadFileText(savedFile), "file contents");

  // What the server saw.
  std::map<std::string, HttpTestRequest> seen;
  // One entry for each path; the second /x replaces the first, which is why its count is 1 after
  // two requests.
  for (const HttpTestRequest& r : server.Requests()) seen[r.path] = r;
  ASSERT_EQ(seen.count("/x"), 1u);
  EXPECT_EQ(seen["/x"].method, "GET");
  EXPECT_EQ(seen["/x"].Header("User-Agent"), "Tarnwick HTTP");
  EXPECT_EQ(seen["/form"].method, "POST");
  EXPECT_EQ(seen["/form"].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen["/form"].body, "a=1&b=two words");
  EXPECT_EQ(seen["/sized"].method, "PUT");
  EXPECT_EQ(seen["/sized"].body, "01234");
  EXPECT_EQ(seen["/sized"].Header("Content-Length"), "5");
  EXPECT_EQ(seen["/sized"].Header("X-Game"), "yes");
  EXPECT_FALSE(seen["/sized"].HasHeader("X-Number"));  // not a string: skipped
  EXPECT_EQ(seen["/fill"].body, "");
  EXPECT_EQ(seen.count("/redirect"), 1u);
}

}  // namespace

namespace {

// Ends after `expected` finished requests, printing "event <id> <http_status>
// <status> <result>" for each.
void ReportEvents(AudioGame& game, int expected) {
  std::string& e = game.other[62];
  e += SkipProgress();
  e += Line("event", {Field("id"), Field("http_status"), Field("status"), Field("result")});
  e += CountAndEnd(expected);
  e += "progress:\n";
  // Put in front of the code already there, so a test must fill create before it calls
  // ReportEvents; assigning to it afterwards would lose the zero.
  game.create = Global("done", Real("0")) + game.create;
  game.steps = 600;
}

TEST(HttpGame, NineSlowRequestsNeverOpenMoreThanEightConnections) {
  LoopbackHttpServer server([](const HttpTestRequest& request) {
    HttpTestResponse r;
    r.body = "slow" + request.path;
    // Long enough for the first eight to be open together while the ninth waits.
    r.delayMs = 600;
    return r;
  });
  ASSERT_TRUE(server.ok());
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  for (int i = 0; i < 9; ++i) game.create += Discard(Text(server.Url("/" + std::to_string(i))) + Call("http_get", 1));
  ReportEvents(game, 9);
  const Played p = Play(run, game);
  std::vector<std::string> events = Lines(p.log, "event ");
  // Answers may come in any order. Ids 0 to 8 have one digit, so sorting them as text is sorting
  // by number.
  std::sort(events.begin(), events.end());
  std::vector<std::string> expected;
  for (int i = 0; i < 9; ++i) expected.push_back(std::to_string(i) + " 200 0 slow/" + std::to_string(i));
  EXPECT_EQ(events, expected) << p.log;
  EXPECT_EQ(server.Connections(), 9);
  EXPECT_EQ(server.MostAtOnce(), 8);
}

TEST(HttpGame, AnHttpsServerWithASelfSignedCertificateIsRefused) {
  RunFolder run;
  SelfSignedHttpsServer server(run.work());
  if (!server.running()) GTEST_SKIP() << "openssl is needed for the https server";
  AudioGame game;
  game.newAudio = false;
  game.create = Discard(Text("https://127.0.0.1:" + std::to_string(server.port()) + "/") + Call("http_get", 1));
  ReportEvents(game, 1);
  const Played p = Play(run, game);
  // Id 0 is the game's first request. It fails as a refused connection does, with -1 and no
  // result, and the reason goes to the log alone.
  EXPECT_EQ(Lines(p.log, "event "), std::vector<std::string>{"0 200 -1 "}) << p.log;
  EXPECT_NE(p.log.find("HttpError:HttpSendRequest: SSL certificate problem"), std::string::npos) << p.log;
}

}  // namespace

namespace {

TEST(HttpGame, TheGameEndStopsARequestStillWaitingForItsAnswer) {
  LoopbackHttpServer server([](const HttpTestRequest&) {
    HttpTestResponse r;
    r.body = "late";
    // A minute, three times the 20 seconds allowed below, so a run that waited for the answer
    // would fail.
    r.delayMs = 60000;
    return r;
  });
  ASSERT_TRUE(server.ok());
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  game.create = Discard(Text(server.Url("/late")) + Call("http_get", 1));
  ReportEvents(game, 1);
  // Set after ReportEvents, which puts 600 here. Ten steps end the game with the request still
  // open.
  game.steps = 10;
  const auto start = std::chrono::steady_clock::now();
  const Played p = Play(run, game);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(Lines(p.log, "event ").empty()) << p.log;
  // The request had reached the server, so it was really stopped and not just never sent.
  EXPECT_EQ(server.Connections(), 1);
}

}  // namespace

namespace {

// A server that takes the request and never answers: with a time-out of a
// second the request fails in about that time, and its thread is free.
TEST(HttpGame, AServerThatNeverAnswersFailsTheRequestWithinItsTimeOut) {
  LoopbackHttpServer server([](const HttpTestRequest&) {
    HttpTestResponse r;
    r.body = "never";
    r.delayMs = 120000;
    return r;
  });
  ASSERT_TRUE(server.ok());
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  game.create = Discard(Text(server.Url("/silent")) + Call("http_get", 1));
  ReportEvents(game, 1);
  const Played p = Play(run, game, {}, {"-httptimeout", "1"});
  EXPECT_EQ(Lines(p.log, "event "), std::vector<std::string>{"0 200 -1 "}) << p.log;
  EXPECT_NE(p.log.find("HttpError:HttpSendRequest: Operation too slow"), std::string::npos) << p.log;
}

// Bodies past the limit held in memory: the request fails with status -1 and
// no part of the body as its result, and no more than the limit was ever
// taken in (the progress events tell). A file is written as it comes and is
// not held to that limit.
TEST(HttpGame, AnOverLargeBodyFailsTheRequestAndAFileTakesItWhole) {
  // 8 MiB, eight times the limit of 1048576 bytes given below. The handler holds a reference to
  // it, so it must outlive the server.
  const std::string big(8 << 20, 'b');
  LoopbackHttpServer server([&](const HttpTestRequest& request) {
    HttpTestResponse r;
    r.body = big;
    // Without a Content-Length the size isn't known beforehand, and the limit can only take hold
    // as the bytes come in.
    r.contentLength = request.path != "/unannounced";
    return r;
  });
  ASSERT_TRUE(server.ok());
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  // done is set here because this test writes its own event code and doesn't use ReportEvents. The
  // ids follow the order of the calls: 0 announced, 1 unannounced, 2 the file.
  game.create = Global("done", Real("0")) + Discard(Text(server.Url("/announced")) + Call("http_get", 1)) +
                Discard(Text(server.Url("/unannounced")) + Call("http_get", 1)) +
                Discard(Text("big.bin") + Text(server.Url("/file")) + Call("http_get_file", 2));
  std::string& e = game.other[62];
  e += SkipProgress();
  // Logs the length of the result, not the text: 0 shows that no part of a refused body was handed
  // over, and for the file it is the length of the path.
  e += Line("event", {Field("id"), Field("http_status"), Field("status"), Field("result") + Call("string_length", 1)});
  e += CountAndEnd(3);
  // Keeps a finished request from running on into the progress line below.
  e += "b over\nprogress:\n";
  e += Line("progress", {Field("id"), Field("sizeDownloaded")});
  e += "over:\n";
  game.steps = 900;
  const Played p = Play(run, game, {}, {"-httpmaxbody", "1048576"});

  const std::vector<std::string> events = Lines(p.log, "event ");
  EXPECT_EQ(EventOf(events, "0"), "0 200 -1 0") << p.log;
  EXPECT_EQ(EventOf(events, "1"), "1 200 -1 0") << p.log;
  const std::string savedFile = run.dataHome() + "/" + game.header.gameName + "/big.bin";
  EXPECT_EQ(EventOf(events, "2"), "2 200 0 " + std::to_string(savedFile.size())) << p.log;
  EXPECT_EQ(ReadFileText(savedFile).size(), big.size());
  for (const std::string& line : Lines(p.log, "progress ")) {
    if (line.rfind("2 ", 0) == 0) continue;
    EXPECT_LE(std::stoll(line.substr(2)), 1048576) << line;
  }
  // One message for each of the two bodies held in memory, none for the file.
  EXPECT_EQ(Count(p.log, "HttpError:InternetReadFile: the response is larger than the 1048576 bytes a request may hold"),
            2u)
      << p.log;
}

}  // namespace

}  // namespace QZ_UNITY_ID
