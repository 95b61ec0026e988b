// The debugger link on the real runner: a test debugger connects to the port
// the game printed, sends requests built field by field and reads the
// replies back, while the game's logs show what the game did.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "io/net_wire.h"
#include "platform/sockets.h"
#include "support/audio_game.h"
#include "support/bytecode_text.h"
#include "support/debug_client.h"
#include "support/http_server.h"
#include "support/js_game.h"
#include "support/run_process.h"
#include "support/x_keys.h"
#include "support/x_server.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;

const std::string kRunner = QZ_RUNNER_PATH;

std::string Message(const std::string& text) { return Text(text) + Call("show_debug_message", 1) + "popz.v\n"; }

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}


// A game that runs (its Step event prints "tick") until the test writes
// "stop" into stop.txt; the runner goes in the background.
class DebuggedRun {
 public:
  // addressSpaceLimit: bytes, 0 for none.
  DebuggedRun(AudioGame& game, std::vector<std::string> extraArgs,
              std::vector<std::string> env = {"DISPLAY=", "WAYLAND_DISPLAY="}, long addressSpaceLimit = 0) {
    game.steps = 1000000;
    EXPECT_TRUE(mkgame::WriteFile(run_ / "game.win", game.Build()));
    Start(std::move(extraArgs), std::move(env), addressSpaceLimit);
  }
  // A game made by mkgame from its recipe (a JavaScript-mode one,
  // jsgame::JsGame); it runs until stopped.
  DebuggedRun(const std::string& recipe, std::vector<std::string> extraArgs) {
    EXPECT_TRUE(WriteFileBytes(run_ / "recipe.json", recipe));
    const RunResult made = run_.Run(QZ_MKGAME_PATH, {.args = {"recipe.json", "game.win"}});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    Start(std::move(extraArgs), {"DISPLAY=", "WAYLAND_DISPLAY="}, 0);
  }
  ~DebuggedRun() { Stop(); }
  void Stop() {
    if (!thread_.joinable()) return;
    WriteFileBytes(run_ / "stop.txt", "stop");
    thread_.join();
  }
  int Port() { return Debug_WaitForListeningPort(run_ / "debug.txt"); }
  std::string Out() const { return ReadFileText(run_ / "out.txt"); }
  std::string Debug() const { return ReadFileText(run_ / "debug.txt"); }
  std::string Log() const { return Out() + Debug(); }
  // Whether either log holds the text within half a minute.
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 1500; ++i) {
      if (Log().find(text) != std::string::npos) return true;
      Sleep(20);
    }
    return false;
  }
  // Whether the log holds more than `count` ticks within half a minute.
  bool TicksPass(size_t count) const {
    for (int i = 0; i < 1500; ++i) {
      if (Count(Log(), "tick\n") > count) return true;
      Sleep(20);
    }
    return false;
  }
  std::string OutPath() const { return run_ / "out.txt"; }
  std::string Path(const std::string& name) const { return run_ / name; }
  std::string DebugPath() const { return run_ / "debug.txt"; }
  const RunResult& result() const { return result_; }

 private:
  void Start(std::vector<std::string> extraArgs, std::vector<std::string> env, long addressSpaceLimit) {
    RunOptions options;
    options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
    options.args.insert(options.args.end(), extraArgs.begin(), extraArgs.end());
    options.env = std::move(env);
    options.terminateWhenFile = "stop.txt";
    options.terminateText = "stop";
    options.timeout = std::chrono::milliseconds(120000);
    options.addressSpaceLimit = addressSpaceLimit;
    thread_ = std::thread([this, options] { result_ = run_.Run(kRunner, options); });
  }

  RunFolder run_;
  RunResult result_;
  std::thread thread_;
};

// The reply's header: magic, the length word equal to the bytes, the command.
void ExpectHeader(DebugReplyReader& r, uint32_t command) {
  EXPECT_EQ(r.U32(), kNetDebuggerMagic);
  EXPECT_EQ(r.U32(), r.size());
  EXPECT_EQ(r.U32(), command);
}

// The frame-information reply's fields up to the mirror text: paused, echo,
// fps, memory, reserved, text.
struct FrameInfo {
  uint32_t paused = 0;
  uint32_t echo = 0;
  std::string mirror;
};

FrameInfo ReadFrameInfo(DebugReplyReader& r) {
  FrameInfo f;
  f.paused = r.U32();
  f.echo = r.U32();
  r.S32();
  r.U32();
  EXPECT_EQ(r.U64(), 0u);
  f.mirror = r.Text();
  return f;
}

FrameInfo AskFrameInfo(DebugClient& c, uint32_t echo, int32_t flags = 0) {
  DebugReplyReader r(c.Ask(DebugRequest(1).U32(echo).S32(flags)));
  ExpectHeader(r, 1);
  FrameInfo f = ReadFrameInfo(r);
  EXPECT_EQ(f.echo, echo);
  EXPECT_FALSE(r.overrun());
  return f;
}

bool WaitForPaused(DebugClient& c, uint32_t wanted) {
  for (int i = 0; i < 300; ++i) {
    if (AskFrameInfo(c, 5).paused == wanted) return true;
    Sleep(20);
  }
  return false;
}

// The bytecode address of an object's event from the game-structure packet.
struct Structure {
  std::vector<std::string> codeNames;
  std::vector<std::pair<std::string, uint64_t>> events;  // code name and address
  std::vector<std::string> scripts;
  std::vector<std::string> functions;
  std::vector<std::string> roomNames;
  std::map<int32_t, std::string> globals;  // the globals' names by id
};

Structure ParseStructure(const std::vector<uint8_t>& bytes) {
  Structure s;
  DebugReplyReader r(bytes);
  ExpectHeader(r, 2);
  EXPECT_EQ(r.U32(), 0x5645525Fu);
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0x434F4445u);
  const uint32_t codes = r.U32();
  for (uint32_t i = 0; i < codes && !r.overrun(); ++i) {
    r.U32();
    s.codeNames.push_back(r.Text());
    const uint32_t n = r.U32();
    r.Bytes((n + 3) & ~3u);
  }
  EXPECT_EQ(r.U32(), 0x4F424A5Fu);
  const uint32_t objects = r.U32();
  for (uint32_t i = 0; i < objects && !r.overrun(); ++i) {
    for (int k = 0; k < 6; ++k) r.U32();
    r.Text();
    for (int type = 0; type < 11; ++type) {
      const uint32_t n = r.U32();
      for (uint32_t e = 0; e < n && !r.overrun(); ++e) {
        r.U32();
        r.U32();
        const uint64_t address = r.U64();
        s.events.emplace_back(r.Text(), address);
      }
    }
  }
  EXPECT_EQ(r.U32(), 0x53435254u);
  const uint32_t scripts = r.U32();
  for (uint32_t i = 0; i < scripts && !r.overrun(); ++i) {
    if (r.S32() >= 0) r.U64();
    s.scripts.push_back(r.Text());
  }
  EXPECT_EQ(r.U32(), 0x46554E43u);
  const uint32_t functions = r.U32();
  for (uint32_t i = 0; i < functions && !r.overrun(); ++i) s.functions.push_back(r.Text());
  const uint32_t builtins = r.U32();
  for (uint32_t i = 0; i < builtins && !r.overrun(); ++i) r.Text();
  const uint32_t globals = r.U32();
  for (uint32_t i = 0; i < globals && !r.overrun(); ++i) {
    EXPECT_EQ(r.S32(), static_cast<int32_t>(i));
    s.globals[static_cast<int32_t>(i)] = r.Text();
  }
  const uint32_t instanceVariables = r.U32();
  for (uint32_t i = 0; i < instanceVariables && !r.overrun(); ++i) {
    EXPECT_EQ(r.S32(), static_cast<int32_t>(100000 + i));
    r.Text();
  }
  EXPECT_EQ(r.U32(), 0u);
  r.U64();
  const uint32_t strings = r.U32();
  for (uint32_t i = 0; i < strings && !r.overrun(); ++i) r.Text();
  EXPECT_EQ(r.U32(), 0x43434F44u);
  const uint32_t rooms = r.U32();
  for (uint32_t i = 0; i < rooms && !r.overrun(); ++i) {
    s.roomNames.push_back(r.Text());
    if (r.S32() >= 0) r.U64();
    const uint32_t codesOfRoom = r.U32();
    for (uint32_t k = 0; k < codesOfRoom && !r.overrun(); ++k) {
      r.U32();
      r.U64();
      r.Text();
      r.U32();
    }
  }
  EXPECT_EQ(r.U32(), 0x544D4C4Eu);
  const uint32_t lines = r.U32();
  for (uint32_t i = 0; i < lines && !r.overrun(); ++i) {
    r.Text();
    const uint32_t moments = r.U32();
    for (uint32_t k = 0; k < moments && !r.overrun(); ++k) {
      r.U32();
      r.U32();
      r.U64();
    }
  }
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.overrun());
  return s;
}

TEST(DebuggerGame, AConnectedDebuggerGetsRepliesOfTheRightLengthAndUnknownCommandsAreReported) {
  AudioGame game;
  game.newAudio = false;
  game.create = Message("created");
  game.step = Message("tick");
  DebuggedRun run(game, {"-debugport", "0"});
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  DebugClient c;
  ASSERT_TRUE(c.Connect(port));
  ASSERT_TRUE(Debug_WaitForText(run.OutPath(), "Debugger connected\n")) << run.Out();

  // A batch of nothing: the header and a count of 0.
  const std::vector<uint8_t> empty = c.Ask(DebugRequest(19).S32(0));
  ASSERT_EQ(empty.size(), 16u);
  DebugReplyReader e(empty);
  ExpectHeader(e, 19);
  EXPECT_EQ(e.U32(), 0u);

  // Command 5 is unknown: reported, nothing sent.
  c.Send(DebugRequest(5));
  EXPECT_FALSE(c.AnythingWithin(500));
  EXPECT_TRUE(Debug_WaitForText(run.OutPath(), "ProcessDebugPacket called with unknown command 5\n")) << run.Out();

  // An unknown sub-command inside a batch is reported and the batch goes on.
  DebugReplyReader b(c.Ask(DebugRequest(19).S32(2).S32(2).S32(1).U32(77).S32(0)));
  ExpectHeader(b, 19);
  EXPECT_EQ(b.U32(), 2u);
  EXPECT_EQ(b.U32(), 2u);
  EXPECT_EQ(b.U32(), 1u);
  const FrameInfo f = ReadFrameInfo(b);
  EXPECT_EQ(f.paused, 0u);
  EXPECT_EQ(f.echo, 77u);
  EXPECT_FALSE(b.overrun());
  EXPECT_TRUE(Debug_WaitForText(run.DebugPath(), "Debug_ReadCommand: unknown command 2\n")) << run.Debug();

  // The status request is its header alone; nothing is picked.
  DebugReplyReader st(c.Ask(DebugRequest(15)));
  ASSERT_EQ(st.size(), 16u);
  ExpectHeader(st, 15);
  EXPECT_EQ(st.S32(), -1);

  // The game structure: version, then the code records, ... every section
  // read to the end.
  const std::vector<uint8_t> structure = c.Ask(DebugRequest(2));
  ASSERT_GT(structure.size(), 40u);
  EXPECT_EQ(std::vector<uint8_t>(structure.begin() + 12, structure.begin() + 16),
            (std::vector<uint8_t>{0x5F, 0x52, 0x45, 0x56}));
  EXPECT_EQ(std::vector<uint8_t>(structure.begin() + 24, structure.begin() + 28),
            (std::vector<uint8_t>{0x45, 0x44, 0x4F, 0x43}));
  const Structure s = ParseStructure(structure);
  EXPECT_NE(std::find(s.codeNames.begin(), s.codeNames.end(), "gml_Object_obj_audio_Step_0"), s.codeNames.end());
  EXPECT_NE(std::find(s.functions.begin(), s.functions.end(), "show_debug_message"), s.functions.end());
  EXPECT_EQ(s.roomNames, std::vector<std::string>{"rm_audio"});
  EXPECT_TRUE(Debug_WaitForText(run.DebugPath(),
                                "Debug_SendGameStructure: packet size " + std::to_string(structure.size()) + "\n"));

  c.Close();
  EXPECT_TRUE(Debug_WaitForText(run.OutPath(), "Debugger disconnected\n")) << run.Out();
  run.Stop();
  EXPECT_EQ(run.result().exitCode, 0) << run.result().err;
}

TEST(DebuggerGame, AGameWaitingForItsDebuggerPingsAndStartsItsFirstRoomOnResume) {
  // The test's UDP socket on a free port of this machine.
  const int probe = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(probe, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  socklen_t length = sizeof a;
  getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
  const int udpPort = ntohs(a.sin_port);
  timeval wait{30, 0};
  setsockopt(probe, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

  AudioGame game;
  game.newAudio = false;
  game.create = Message("created");
  DebuggedRun run(game, {"-debugport", "0", "-debugwait", "-debugping", "127.0.0.1", std::to_string(udpPort)});
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  uint8_t ping[64] = {};
  const ssize_t got = recv(probe, ping, sizeof ping, 0);
  close(probe);
  ASSERT_EQ(got, 20);
  const uint8_t expected[16] = {0x0C, 0, 0, 0, 8, 0, 0, 0, 'T', 'W', 'S', ':', 'P', 'i', 'n', 'g'};
  EXPECT_EQ(std::memcmp(ping + 4, expected, sizeof expected), 0);
  EXPECT_TRUE(Debug_WaitForText(run.OutPath(), "PingIP 127.0.0.1 Port:" + std::to_string(udpPort) + "\n"));
  EXPECT_TRUE(Debug_WaitForText(run.DebugPath(), "---sent= 20\n"));
  EXPECT_TRUE(Debug_WaitForText(run.OutPath(), "...Waiting for debugger to connect...\n")) << run.Out();

  DebugClient c;
  ASSERT_TRUE(c.Connect(port));
  ASSERT_TRUE(Debug_WaitForText(run.OutPath(), "Debugger connected\n"));
  EXPECT_TRUE(Debug_WaitForText(run.OutPath(), "DebuggerDestroyIPSocket "));
  // Connected but not resumed: the game holds before its first room.
  EXPECT_EQ(AskFrameInfo(c, 1).paused, 1u);
  Sleep(300);
  EXPECT_EQ(run.Log().find("created"), std::string::npos) << run.Log();
  c.Send(DebugRequest(4));
  EXPECT_TRUE(run.WaitFor("created\n")) << run.Log();
  EXPECT_TRUE(WaitForPaused(c, 0));
  c.Close();
  run.Stop();
  EXPECT_EQ(run.result().exitCode, 0) << run.result().err;
}

TEST(DebuggerGame, ABreakpointHoldsTheGameBeforeItsInstructionUntilResumed) {
  AudioGame game;
  game.newAudio = false;
  game.step = Message("tick");
  DebuggedRun run(game, {"-debugport", "0"});
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  DebugClient c;
  ASSERT_TRUE(c.Connect(port));
  ASSERT_TRUE(run.WaitFor("tick\n"));
  const Structure s = ParseStructure(c.Ask(DebugRequest(2)));
  uint64_t step = 0;
  for (const auto& [name, address] : s.events) {
    if (name == "gml_Object_obj_audio_Step_0") step = address;
  }
  ASSERT_NE(step, 0u);

  // The operand word of the first instruction (a string push) is no
  // instruction: the game runs on.
  c.Send(DebugRequest(9).U32(1).U64(step + 4).U32(1));
  Sleep(300);
  EXPECT_EQ(AskFrameInfo(c, 2).paused, 0u);
  EXPECT_TRUE(run.TicksPass(Count(run.Log(), "tick\n")));

  // On the first instruction: the game stops before it.
  c.Send(DebugRequest(9).U32(1).U64(step).U32(1));
  ASSERT_TRUE(WaitForPaused(c, 1));
  const size_t held = Count(run.Log(), "tick\n");
  Sleep(400);
  EXPECT_EQ(Count(run.Log(), "tick\n"), held);
  // While held inside the code the full state is there (it starts with the
  // paused flag).
  DebugReplyReader state(c.Ask(DebugRequest(11).U32(0)));
  ExpectHeader(state, 11);
  EXPECT_EQ(state.U32(), 1u);

  // Cleared and resumed: the covered instruction runs and the game goes on.
  c.Send(DebugRequest(9).U32(1).U64(step).U32(0));
  c.Send(DebugRequest(4));
  ASSERT_TRUE(WaitForPaused(c, 0));
  EXPECT_TRUE(run.TicksPass(held));

  // A pause between frames holds the game at its next frame; the link still
  // answers.
  c.Send(DebugRequest(3));
  ASSERT_TRUE(WaitForPaused(c, 1));
  const size_t paused = Count(run.Log(), "tick\n");
  Sleep(300);
  EXPECT_EQ(Count(run.Log(), "tick\n"), paused);
  // Leaving while paused lets the game run on.
  c.Close();
  ASSERT_TRUE(Debug_WaitForText(run.OutPath(), "Debugger disconnected\n"));
  EXPECT_TRUE(run.TicksPass(paused));
  run.Stop();
  EXPECT_EQ(run.result().exitCode, 0) << run.result().err;
}

TEST(DebuggerGame, AGameHeldAtABreakpointStillEndsWhenClosed) {
  AudioGame game;
  game.newAudio = false;
  game.step = Message("tick");
  DebuggedRun run(game, {"-debugport", "0"});
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  DebugClient c;
  ASSERT_TRUE(c.Connect(port));
  uint64_t step = 0;
  for (const auto& [name, address] : ParseStructure(c.Ask(DebugRequest(2))).events) {
    if (name == "gml_Object_obj_audio_Step_0") step = address;
  }
  c.Send(DebugRequest(9).U32(1).U64(step).U32(1));
  ASSERT_TRUE(WaitForPaused(c, 1));
  run.Stop();
  EXPECT_FALSE(run.result().timedOut);
  EXPECT_EQ(run.result().exitCode, 0) << run.result().err;
}

TEST(DebuggerGame, AnErrorWhileConnectedHoldsTheGameAndTravelsInTheStateReply) {
  AudioGame game;
  game.newAudio = false;
  game.step = Message("tick");
  // Two seconds in, once the debugger is there.
  game.timed = {{60, CallWith("show_error", {Text("boom at step sixty"), Real("0")}) + "popz.v\n"}};
  DebuggedRun run(game, {"-debugport", "0"});
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  DebugClient c;
  ASSERT_TRUE(c.Connect(port));
  // The first error after the connection holds the game instead of a dialog.
  ASSERT_TRUE(WaitForPaused(c, 1)) << run.Log();
  const std::vector<uint8_t> state = c.Ask(DebugRequest(11).U32(0));
  DebugReplyReader r(state);
  ExpectHeader(r, 11);
  EXPECT_EQ(r.U32(), 1u);
  const std::string bytes(state.begin(), state.end());
  EXPECT_NE(bytes.find("boom at step sixty"), std::string::npos);
  // Taken once: the next state reply no longer carries it.
  const std::vector<uint8_t> again = c.Ask(DebugRequest(11).U32(0));
  EXPECT_EQ(std::string(again.begin(), again.end()).find("boom at step sixty"), std::string::npos);
  // Resumed: the error counts as ignored and the game goes on.
  const size_t ticks = Count(run.Log(), "tick\n");
  c.Send(DebugRequest(4));
  for (int i = 0; i < 500 && Count(run.Log(), "tick\n") <= ticks; ++i) Sleep(20);
  EXPECT_GT(Count(run.Log(), "tick\n"), ticks);
  c.Close();
  run.Stop();
  EXPECT_FALSE(run.result().timedOut);
}

TEST(DebuggerGame, FrameInformationFlagsProfileTheFramesAndLiftTheRoomSpeedWait) {
  AudioGame game;
  game.newAudio = false;
  // Two frames a second: a paced game cannot run many steps however fast the
  // machine is, an unpaced one runs them as fast as the machine lets it.
  game.roomSpeed = 2;
  game.step = Message("tick");
  DebuggedRun run(game, {"-debugport", "0"});
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  DebugClient c;
  ASSERT_TRUE(c.Connect(port));
  ASSERT_TRUE(run.WaitFor("tick\n"));
  // Whether the log holds `wanted` more ticks than `from` within `ms`.
  const auto ticksWithin = [&](size_t from, size_t wanted, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (Count(run.Log(), "tick\n") >= from + wanted) return true;
      Sleep(20);
    }
    return Count(run.Log(), "tick\n") >= from + wanted;
  };

  // Bit 0: the frames are profiled and the next reply carries their nodes.
  AskFrameInfo(c, 1, 1);
  ASSERT_TRUE(ticksWithin(Count(run.Log(), "tick\n"), 2, 30000)) << run.Log();
  DebugReplyReader r(c.Ask(DebugRequest(1).U32(2).S32(1)));
  ExpectHeader(r, 1);
  ReadFrameInfo(r);
  EXPECT_GT(r.S32(), 0);  // frames counted
  r.F32();
  r.F32();
  r.F32();
  EXPECT_GT(r.U32(), 0u);  // nodes
  EXPECT_FALSE(r.overrun());

  // Paced, two seconds hold at most five steps (a late frame is not made up).
  AskFrameInfo(c, 3, 0);
  size_t before = Count(run.Log(), "tick\n");
  Sleep(2000);
  EXPECT_LE(Count(run.Log(), "tick\n") - before, 6u);
  // Bit 1 lifts the wait: 80 steps come long before the 40 seconds they
  // would take paced.
  AskFrameInfo(c, 4, 2);
  before = Count(run.Log(), "tick\n");
  EXPECT_TRUE(ticksWithin(before, 80, 30000)) << Count(run.Log(), "tick\n") - before;
  c.Close();
  run.Stop();
  EXPECT_EQ(run.result().exitCode, 0) << run.result().err;
}

TEST(DebuggerGame, TheMirrorCarriesConsoleTextToTheFrameInformation) {
  AudioGame game;
  game.newAudio = false;
  game.step = Message("tick");
  DebuggedRun run(game, {"-debugport", "0", "-debugmirror"});
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  DebugClient c;
  ASSERT_TRUE(c.Connect(port));
  ASSERT_TRUE(run.WaitFor("tick\n"));
  std::string mirrored;
  for (int i = 0; i < 100 && mirrored.find("tick\n") == std::string::npos; ++i) {
    mirrored += AskFrameInfo(c, 3).mirror;
    Sleep(20);
  }
  EXPECT_NE(mirrored.find("tick\n"), std::string::npos);
  // Taken once: what was sent is not sent again.
  const std::string next = AskFrameInfo(c, 4).mirror;
  EXPECT_LT(Count(next, "tick\n"), 30u);
  c.Close();
  run.Stop();
  EXPECT_EQ(run.result().exitCode, 0) << run.result().err;
}

TEST(DebuggerGame, AWatchMayCallOnlyReadersAndAnyOtherCallIsAnsweredUnrun) {
  AudioGame game;
  game.newAudio = false;
  game.step = Message("tick");
  DebuggedRun run(game, {"-debugport", "0"});
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  DebugClient c;
  ASSERT_TRUE(c.Connect(port));
  ASSERT_TRUE(run.WaitFor("tick\n"));
  // The program would be waited for: had it run, its file would be there
  // when the reply comes.
  DebugReplyReader r(c.Ask(
      DebugRequest(10)
          .U32(3)
          .Watch(1, "run",
                 CallWith("execute_program", {Text("/bin/sh"), Text("-c 'echo ran > ran.txt'"), Real("1")}) + "ret.v\n")
          .Watch(2, "length", CallWith("string_length", {Text("abcd")}) + "ret.v\n")
          .Watch(3, "exists", CallWith("ds_exists", {Real("12345"), Real("2")}) + "ret.v\n")));
  ExpectHeader(r, 10);
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 1u);  // a string
  EXPECT_EQ(r.Text(), "Unable to evaluate");
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 0u);  // a real
  EXPECT_EQ(r.F64(), 4.0);
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_NE(r.U32(), 1u);  // a reader's answer, not the refusal
  EXPECT_FALSE(r.overrun());
  EXPECT_FALSE(std::filesystem::exists(run.Path("ran.txt")));
  EXPECT_TRUE(Debug_WaitForText(run.DebugPath(), "Debugger: a watch may not call execute_program")) << run.Debug();
  c.Close();
  run.Stop();
  EXPECT_EQ(run.result().exitCode, 0) << run.result().err;
}

// A JavaScript-mode game whose objects would show and convert through the
// game's scripts: scr_ts says that it ran and returns a text, scr_throw
// throws. The run-time array in the global arr holds o3 = {toString:
// scr_ts}, o5 = {valueOf: scr_ts}, the Array object [o3] and o6 = {toString:
// scr_throw}. One instance's Step event shows "tick" inside a try block
// whose handler would show "caught".
std::string ObjectsThatRunGameCode() {
  namespace js = jsgame;
  const auto function = [](int script) {
    return "push.i " + std::to_string(100000 + script) + "\nconv.i.v\n" + js::Call("@@script_ref@@", 1);
  };
  const auto object = [](const std::string& key, const std::string& value) {
    return value + js::Text(key) + js::Call("@@NewObject@@", 2);
  };
  std::string create = WriteGlobalElement("arr", 0, object("toString", function(0)));
  create += WriteGlobalElement("arr", 1, object("valueOf", function(0)));
  create += WriteGlobalElement("arr", 2, js::ArrayOf({ReadGlobalElement("arr", 0)}));
  create += WriteGlobalElement("arr", 3, object("toString", function(1)));
  create += Message("ready");
  js::JsGame game;
  game.code = {{"gml_RoomCC_rm_0_Create", create},
               {"gml_Script_scr_ts", Message("game code ran") + js::Text("shown") + "ret.v\n"},
               {"gml_Script_scr_throw", js::Throw(js::Text("thrown")) + js::Text("x") + "ret.v\n"},
               {"gml_Object_obj_a_Step_0", js::TryCatch("s", Message("tick"), Message("caught"))}};
  game.scripts = R"([{"name": "scr_ts", "code": 1}, {"name": "scr_throw", "code": 2}])";
  game.extraChunks = R"(,
{"tag": "OBJT", "objects": [{"name": "obj_a", "events": {"step": 3}}]})";
  game.oneInstance = true;
  std::string recipe = game.Recipe();
  return recipe;
}

// The element of the game's global arr, in a watch.
std::string Held(int index) {
  return CallWith("array_get", {CallWith("variable_global_get", {Text("arr")}), Real(std::to_string(index))});
}

// One watch's answer: a text, a real as std::to_string shows it, or the kind.
std::string WatchAnswer(DebugReplyReader& r) {
  r.U32();  // the watch's id
  const uint32_t kind = r.U32();
  if (kind == 1) return r.Text();
  if (kind == 0) return std::to_string(r.F64());
  return "kind " + std::to_string(kind);
}

// Objects reach a watch's texts and numbers only in the run-time's own form:
// no toString or valueOf of the game's runs, whichever built-in reads them.
TEST(DebuggerGame, AWatchShowsAndConvertsObjectsWithoutRunningTheirMethods) {
  DebuggedRun run(ObjectsThatRunGameCode(), {"-debugport", "0"});
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  DebugClient c;
  ASSERT_TRUE(c.Connect(port)) << run.Log();
  ASSERT_TRUE(run.WaitFor("tick\n")) << run.Log();
  struct Case {
    std::string code;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {Held(0) + Call("string", 1), "[object Object]"},
      {Held(2) + Call("string", 1), "[object Array]"},
      {CallWith("variable_global_get", {Text("arr")}) + Call("string", 1),
       "{ { [object Object],[object Object],[object Array],[object Object] },  }"},
      // A position read as a number: not a number, so the first character.
      {CallWith("string_char_at", {Text("abc"), Held(1)}), "a"},
  };
  DebugRequest request(10);
  request.U32(static_cast<uint32_t>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) request.Watch(static_cast<uint32_t>(i), "w", cases[i].code + "ret.v\n");
  DebugReplyReader r(c.Ask(request));
  ExpectHeader(r, 10);
  ASSERT_EQ(r.U32(), cases.size());
  for (const Case& k : cases) EXPECT_EQ(WatchAnswer(r), k.answer) << k.code;
  EXPECT_FALSE(r.overrun());
  // The link answered after the watches: had the script run, its line would
  // be in the log by now.
  AskFrameInfo(c, 2);
  EXPECT_EQ(run.Out().find("game code ran"), std::string::npos) << run.Out();
  c.Close();
  run.Stop();
  EXPECT_EQ(run.result().exitCode, 0) << run.result().err;
}

// A watch of an object whose toString throws, evaluated while the game is
// held inside a try block: the game's handler never takes anything from the
// watch, and the game goes on as if no watch had been asked.
TEST(DebuggerGame, AWatchNeverReachesTheHandlerOfTheHeldGame) {
  DebuggedRun run(ObjectsThatRunGameCode(), {"-debugport", "0"});
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  DebugClient c;
  ASSERT_TRUE(c.Connect(port)) << run.Log();
  ASSERT_TRUE(run.WaitFor("tick\n")) << run.Log();
  const Structure s = ParseStructure(c.Ask(DebugRequest(2)));
  uint64_t step = 0;
  for (const auto& [name, address] : s.events) {
    if (name == "gml_Object_obj_a_Step_0") step = address;
  }
  ASSERT_NE(step, 0u);
  // The first instruction inside the try block, after the handler's record
  // is pushed (push.i, conv, push.i, conv, call, popz).
  const uint64_t inside = step + 36;
  c.Send(DebugRequest(9).U32(1).U64(inside).U32(1));
  ASSERT_TRUE(WaitForPaused(c, 1));
  DebugReplyReader r(c.Ask(DebugRequest(10).U32(1).Watch(
      1, "o6", CallWith("string", {Held(3)}) + "ret.v\n")));
  ExpectHeader(r, 10);
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(WatchAnswer(r), "[object Object]");
  c.Send(DebugRequest(9).U32(1).U64(inside).U32(0));
  c.Send(DebugRequest(4));
  ASSERT_TRUE(WaitForPaused(c, 0));
  EXPECT_TRUE(run.TicksPass(Count(run.Log(), "tick\n") + 2));
  EXPECT_EQ(run.Out().find("caught"), std::string::npos) << run.Out();
  c.Close();
  run.Stop();
  EXPECT_EQ(run.result().exitCode, 0) << run.result().err;
}

// A JavaScript-mode game whose room creation code sets global.o3 (a property
// of the global object) and the global o4 (the code's own global), and
// whose instance's Step event sets two locals and shows "tick". The
// debugger's view of the globals and its watches, by every form of a watch
// that names a global or a local, read what the game's code wrote.
TEST(DebuggerGame, TheGlobalsViewAndWatchesReadTheVariablesTheObjectModesCodeWrote) {
  namespace js = jsgame;
  js::JsGame game;
  game.code = {{"gml_RoomCC_rm_0_Create", js::SetProperty(js::Call("@@GlobalScope@@", 0), "o3", js::Real("5")) +
                                              WriteGlobal("o4", js::Real("6")) + Message("ready")},
               {"gml_Object_obj_a_Step_0",
                js::Real("1") + js::SetLocal("first_local") + js::Real("2") + js::SetLocal("second_local") +
                    Message("tick")}};
  game.extraChunks = R"(,
{"tag": "OBJT", "objects": [{"name": "obj_a", "events": {"step": 1}}]})";
  game.oneInstance = true;
  std::string recipe = game.Recipe();
  DebuggedRun run(recipe, {"-debugport", "0"});
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  DebugClient c;
  ASSERT_TRUE(c.Connect(port)) << run.Log();
  ASSERT_TRUE(run.WaitFor("tick\n")) << run.Log();
  const Structure s = ParseStructure(c.Ask(DebugRequest(2)));

  // The globals view while the game runs: the names and values of the set
  // globals.
  DebugReplyReader state(c.Ask(DebugRequest(11).U32(8)));
  ExpectHeader(state, 11);
  EXPECT_EQ(state.U32(), 0u);  // not held
  std::map<std::string, std::string> shown;
  const uint32_t globals = state.U32();
  for (uint32_t i = 0; i < globals && !state.overrun(); ++i) {
    const int32_t id = state.S32();
    const uint32_t kind = state.U32();
    ASSERT_EQ(kind, 0u) << "global " << id;  // every global here is a real
    const auto name = s.globals.find(id);
    shown[name == s.globals.end() ? "id " + std::to_string(id) : name->second] = std::to_string(state.F64());
  }
  EXPECT_FALSE(state.overrun());
  const std::map<std::string, std::string> expectedGlobals = {{"o3", "5.000000"}, {"o4", "6.000000"}};
  EXPECT_EQ(shown, expectedGlobals);

  struct Case {
    std::string code;
    std::string answer;
  };
  const std::vector<Case> globalCases = {
      {"push.v $o3$ scope=global\n", "5.000000"},
      {"push.v $o4$ scope=global\n", "6.000000"},
      {"push.g.v $o3$\n", "5.000000"},
      {CallWith("variable_global_get", {Text("o3")}), "5.000000"},
      {CallWith("variable_global_get", {Text("o4")}), "6.000000"},
      {CallWith("variable_global_exists", {Text("o3")}), "1.000000"},
  };
  // One request of the cases' watches; each answers as the case says.
  auto expectWatches = [&c](const std::vector<Case>& cases) {
    DebugRequest watches(10);
    watches.U32(static_cast<uint32_t>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
      watches.Watch(static_cast<uint32_t>(i), "w", cases[i].code + "ret.v\n");
    }
    DebugReplyReader r(c.Ask(watches));
    ExpectHeader(r, 10);
    ASSERT_EQ(r.U32(), cases.size());
    for (const Case& k : cases) EXPECT_EQ(WatchAnswer(r), k.answer) << k.code;
    EXPECT_FALSE(r.overrun());
  };
  expectWatches(globalCases);

  // Held after the Step event set its locals: a watch reads them.
  uint64_t step = 0;
  for (const auto& [name, address] : s.events) {
    if (name == "gml_Object_obj_a_Step_0") step = address;
  }
  ASSERT_NE(step, 0u);
  const uint64_t afterLocals = step + 2 * (16 + 8);
  c.Send(DebugRequest(9).U32(1).U64(afterLocals).U32(1));
  ASSERT_TRUE(WaitForPaused(c, 1));
  const std::vector<Case> localCases = {
      {"push.v $second_local$ scope=local\n", "2.000000"},
      {"push.l.v $first_local$\n", "1.000000"},
  };
  expectWatches(localCases);
  c.Send(DebugRequest(9).U32(1).U64(afterLocals).U32(0));
  c.Send(DebugRequest(4));
  ASSERT_TRUE(WaitForPaused(c, 0));
  c.Close();
  run.Stop();
  EXPECT_EQ(run.result().exitCode, 0) << run.result().err;
}

// Watches that would make texts of gigabytes out of a text of 50,000 bytes
// answer "Unable to evaluate" within an address space of 1 GiB, and the game
// and its debugger go on.
#ifndef QZ_SANITIZED
TEST(DebuggerGame, AWatchPastItsBudgetOfBytesIsAnsweredUnableToEvaluate) {
  AudioGame game;
  game.newAudio = false;
  game.create = WriteGlobal("s", CallWith("string_repeat", {Text("a"), Real("50000")}));
  game.step = Message("tick");
  // One software-rendering thread and one heap keep the run's own address
  // space small on any machine: its bound is then 1 GiB.
  DebuggedRun run(game, {"-debugport", "0"},
                  {"DISPLAY=", "WAYLAND_DISPLAY=", "MALLOC_ARENA_MAX=1", "LP_NUM_THREADS=1"}, 1L << 30);
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  DebugClient c;
  ASSERT_TRUE(c.Connect(port)) << run.Log();
  ASSERT_TRUE(run.WaitFor("tick\n")) << run.Log();
  const std::string s = CallWith("variable_global_get", {Text("s")});
  std::string doubled = s;
  for (int i = 0; i < 16; ++i) doubled += "dup.v 0\nadd.v.v\n";
  DebugReplyReader r(c.Ask(DebugRequest(10)
                               .U32(3)
                               .Watch(1, "every a replaced by s", CallWith("string_replace_all", {s, Text("a"), s}) + "ret.v\n")
                               .Watch(2, "s doubled 16 times", doubled + "ret.v\n")
                               .Watch(3, "length", CallWith("string_length", {Text("abcd")}) + "ret.v\n"),
                           60000));
  ASSERT_GT(r.size(), 0u) << run.Log();
  ExpectHeader(r, 10);
  ASSERT_EQ(r.U32(), 3u);
  EXPECT_EQ(WatchAnswer(r), "Unable to evaluate");
  EXPECT_EQ(WatchAnswer(r), "Unable to evaluate");
  EXPECT_EQ(WatchAnswer(r), "4.000000");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(run.TicksPass(Count(run.Log(), "tick\n") + 2));
  c.Close();
  run.Stop();
  EXPECT_EQ(run.result().exitCode, 0) << run.result().err;
}
#endif

TEST(DebuggerGame, ARequestForFourThousandBufferPagesIsAnsweredWhole) {
  AudioGame game;
  game.newAudio = false;
  // A buffer of 4 KB, every byte 7, whose id the game prints.
  game.create = WriteGlobal("b", CallWith("buffer_create", {Real("4096"), Real("1"), Real("1")})) +
                Discard(CallWith("buffer_fill", {ReadGlobal("b"), Real("0"), Real("1"), Real("7"), Real("4096")})) +
                Show("buffer=", ReadGlobal("b"));
  game.step = Message("tick");
  DebuggedRun run(game, {"-debugport", "0"});
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  DebugClient c;
  ASSERT_TRUE(c.Connect(port));
  ASSERT_TRUE(run.WaitFor("tick\n"));
  const std::string out = run.Out();
  const size_t at = out.find("buffer=");
  ASSERT_NE(at, std::string::npos) << out;
  const int32_t id = std::stoi(out.substr(at + 7));

  constexpr uint32_t kEntries = 4000;
  DebugRequest request(16);
  request.S32(static_cast<int32_t>(kEntries));
  for (uint32_t i = 0; i < kEntries; ++i) request.S32(id).U32(i % 4);
  DebugReplyReader r(c.Ask(request));
  ExpectHeader(r, 16);
  ASSERT_EQ(r.U32(), kEntries);
  for (uint32_t i = 0; i < kEntries && !r.overrun(); ++i) {
    ASSERT_EQ(r.S32(), id);
    EXPECT_EQ(r.U32(), 4096u);  // size
    r.U32();                    // type
    r.U32();                    // alignment
    r.U32();                    // position
    EXPECT_EQ(r.U32(), (i % 4) * 1024);
    ASSERT_EQ(r.U32(), 1024u);
    const std::vector<uint8_t> page = r.Bytes(1024);
    ASSERT_EQ(page, std::vector<uint8_t>(1024, 7)) << i;
  }
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.overrun());
  c.Close();
  run.Stop();
  EXPECT_EQ(run.result().exitCode, 0) << run.result().err;
}

// While a modal dialog holds the main thread, the link's poll thread answers
// the debugger but never uses the graphics device: an image asked for then is
// answered as not there, and the same request answered by the main thread
// once the dialog is gone carries the image.
TEST(DebuggerGame, WhileADialogHoldsTheGameTheImagesAreNotReadFromAnotherThread) {
  XServer server;
  if (!server.running()) GTEST_SKIP() << "no X server";
  AudioGame game;
  game.newAudio = false;
  game.header.gameName = game.header.displayName = "Held";
  game.create = WriteGlobal("s", CallWith("surface_create", {Real("8"), Real("8")})) +
                Show("surface=", ReadGlobal("s")) + Discard(CallWith("show_message", {Text("held")})) +
                Message("dialog closed");
  game.step = Message("tick");
  DebuggedRun run(game, {"-debugport", "0", "-debugwait"},
                  {"DISPLAY=" + server.display(), "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1",
                   "LSAN_OPTIONS=detect_leaks=0"});
  const int port = run.Port();
  ASSERT_GT(port, 0) << run.Debug();
  DebugClient c;
  ASSERT_TRUE(c.Connect(port));
  ASSERT_TRUE(Debug_WaitForText(run.OutPath(), "Debugger connected\n"));
  // Resumed, the first room starts and its creation opens the dialog.
  c.Send(DebugRequest(4));
  ASSERT_TRUE(X11_WaitForWindows(server.display(), "Held", 1, std::chrono::seconds(60))) << run.Log();
  const std::string out = run.Out();
  const size_t at = out.find("surface=");
  ASSERT_NE(at, std::string::npos) << out;
  const int32_t surface = std::stoi(out.substr(at + 8));
  const DebugRequest images = DebugRequest(18).S32(1).U32(static_cast<uint32_t>(surface)).U32(0);

  DebugReplyReader held(c.Ask(images));
  ExpectHeader(held, 18);
  EXPECT_EQ(held.U32(), 1u);
  EXPECT_EQ(held.S32(), -1);
  EXPECT_TRUE(held.AtEnd());
  EXPECT_TRUE(Debug_WaitForText(run.DebugPath(), "Debugger: no images are read while a dialog holds the game\n"));

  ASSERT_TRUE(X11_AnswerDialog(server.display(), "Held", 1, {"Return"}, std::chrono::seconds(30)));
  ASSERT_TRUE(run.WaitFor("dialog closed\n")) << run.Log();
  DebugReplyReader shown(c.Ask(images));
  ASSERT_GT(shown.size(), 0u) << run.Log();
  ExpectHeader(shown, 18);
  EXPECT_EQ(shown.U32(), 1u);
  EXPECT_GE(shown.S32(), 0);  // the texture
  EXPECT_EQ(shown.S32(), surface);
  EXPECT_EQ(shown.U32(), 8u);
  EXPECT_EQ(shown.U32(), 8u);
  ASSERT_EQ(shown.U32(), 256u);
  shown.Bytes(256);
  EXPECT_TRUE(shown.AtEnd());
  EXPECT_FALSE(shown.overrun());
  c.Close();
  run.Stop();
  EXPECT_EQ(run.result().exitCode, 0) << run.result().err;
}

}  // namespace

}  // namespace QZ_UNITY_ID
