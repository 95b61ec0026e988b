// The network functions as a bytecode game uses them on the real runner,
// with peers the test runs on 127.0.0.1: servers and their events, packets
// reassembled from segments, the handshake, reliable datagrams and the
// limits of the functions.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/crc32.h"
#include "io/net_wire.h"
#include "platform/sockets.h"
#include "support/audio_game.h"
#include "support/bytecode_text.h"
#include "support/http_server.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;

// These tests assemble small games as bytecode text, run them in the real runner as child
// processes, and let threads of the test act as network peers over loopback. The game's code
// prints what its functions return and what its network event receives, one line per fact with a
// leading word such as "conn" or "data". Play joins the run's two output files into one log, and
// the tests compare the lines picked from it. A port is chosen before the game is built, the peer
// thread starts before Play blocks on the runner, and it is joined before its results are read.
const std::string kRunner = QZ_RUNNER_PATH;

// Arguments are pushed last first, so the key goes on the stack before the map. The code leaves
// one value there, which is what Line and the comparisons in the events expect.
std::string Field(const std::string& key) { return Text(key) + Read("async_load") + Call("ds_map_find_value", 2); }

// show_debug_message of the prefix and the values' texts, separated by blanks.
std::string Line(const std::string& prefix, const std::vector<std::string>& values) {
  std::string code = Text(prefix);
  // The stack holds one string between turns: the blank is joined to it, then the value's text.
  // The prefix "conn" with the values 1 and 0 grows to "conn 1" and then "conn 1 0". Each v must
  // be code that leaves exactly one value.
  for (const std::string& v : values) code += Text(" ") + "add.v.v\n" + v + Call("string", 1) + "add.v.v\n";
  return code + Call("show_debug_message", 1) + "popz.v\n";
}

// The offset is fixed when the code is built. An offset known only while the game runs, such as
// that of the last byte, has to be computed in bytecode as NetworkEvent does.
std::string Peek(int offset) {
  return CallWith("buffer_peek", {Field("buffer"), Real(std::to_string(offset)), Real("1")});
}

// The network event: "conn <type> <id> <socket> <port> <ip>" for types 1
// and 2, "data <id> <size> <first byte> <last byte> <ip>" for 3, "result
// <socket> <succeeded>" for 4. A disconnect ends the game when endOnDisconnect.
std::string NetworkEvent(bool endOnDisconnect) {
  // The branches share fixed label names, so this code can stand once in an event. It ends at the
  // label "over" instead of leaving the event, so code a test appends afterwards runs for every
  // type and needs labels of its own.
  std::string e;
  e += Field("type") + Real("3") + "set.v.v cmp=eq\nbf notdata\n";
  // The last byte sits at size - 1, computed in the game. A packet of one byte therefore prints
  // that byte twice.
  e += Line("data", {Field("id"), Field("size"), Peek(0), CallWith("buffer_peek", {Field("buffer"), Field("size") + Real("1") + "sub.v.v\n", Real("1")}), Field("ip")});
  e += "b over\nnotdata:\n";
  e += Field("type") + Real("4") + "set.v.v cmp=eq\nbf notresult\n";
  e += Line("result", {Field("socket"), Field("succeeded")});
  e += "b over\nnotresult:\n";
  e += Line("conn", {Field("type"), Field("id"), Field("socket"), Field("port"), Field("ip")});
  // Packets and results have already branched to "over", so this check is reached by connection
  // events alone, and a type 1 event skips the game_end.
  if (endOnDisconnect) e += Field("type") + Real("2") + "set.v.v cmp=eq\nbf over\ncall.i game_end argc=0\npopz.v\n";
  e += "over:\n";
  return e;
}

struct Played {
  RunResult run;
  std::string log;
};

// Blocks until the runner ends. Its checks are EXPECTs, so the log is returned even after a bad
// exit and the caller can print it. The files live in the given run folder, so two calls may run
// at once if their folders differ.
Played Play(const RunFolder& run, AudioGame& game) {
  Played p;
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  p.run = run.Run(kRunner, options);
  EXPECT_FALSE(p.run.timedOut);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  // The whole of out.txt comes before debug.txt, so the order of two lines in the log says
  // something about time only when both come from the same file.
  p.log = ReadFileText(run / "out.txt") + ReadFileText(run / "debug.txt");
  // Setting QZ_SHOW_LOG in the environment prints the log of a passing test too.
  if (std::getenv("QZ_SHOW_LOG")) std::fprintf(stderr, "%s\n", p.log.c_str());
  return p;
}

// Returns the rest of each line that starts with the prefix, in log order. Callers end the prefix
// with a blank, so that "sent " does not also pick up the "sentb" lines.
std::vector<std::string> Lines(const std::string& log, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  }
  return lines;
}

// Matches anywhere in the log. A text that ends in a newline also pins the end of the line.
bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// A TCP peer that connects to the game once its server is up (a loaded
// machine may take many seconds to start the runner).
struct Peer {
  // Stays kNoSocket unless a connect succeeded, which is what ok() tests. A thread whose peer is
  // not ok returns early, and the test then fails on the missing lines.
  SocketHandle h = kNoSocket;
  explicit Peer(int port) {
    uint32_t address = 0;
    Sock_ResolveIPv4("127.0.0.1", &address);
    // 2000 tries with 20 ms between them give the runner at least 40 seconds. A failed try closes
    // its socket and the next one opens a new one, because a socket whose connect failed cannot be
    // relied on for another.
    for (int i = 0; i < 2000 && h == kNoSocket; ++i) {
      h = Sock_OpenTcp();
      if (Sock_Connect(h, address, static_cast<uint16_t>(port)) != 0) {
        Sock_Close(h);
        h = kNoSocket;
        usleep(20000);
      }
    }
  }
  // Going out of scope is how a peer hangs up, so the scope of a Peer decides when the game sees
  // the disconnect.
  ~Peer() { Sock_Close(h); }
  bool ok() const { return h != kNoSocket; }
  void Send(const std::vector<uint8_t>& b) const { Sock_Send(h, b.data(), static_cast<int32_t>(b.size())); }
  // Up to n bytes; fewer when the game closes. The bound (about a minute)
  // only keeps a broken game from holding the test: a slow machine, or one
  // under the sanitizers, takes seconds where a quiet one takes milliseconds.
  std::vector<uint8_t> Read(size_t n) const {
    std::vector<uint8_t> got;
    std::vector<uint8_t> ready;
    for (int i = 0; i < 6000 && got.size() < n; ++i) {
      // A poll that times out or fails uses up one of the 6000 turns of 10 ms and is tried again.
      if (Sock_PollReadable({h}, 10, &ready) <= 0) continue;
      uint8_t b[256];
      // Asks for no more than is still missing, so bytes beyond n stay in the socket for the next
      // call. That lets a test read the greeting first and the answer to its login afterwards.
      const int32_t r = Sock_Recv(h, b, static_cast<int32_t>(std::min<size_t>(sizeof b, n - got.size())));
      if (r <= 0) break;
      got.insert(got.end(), b, b + r);
    }
    return got;
  }
  // Whether the game closed the connection (within the same bound).
  bool Closed() const {
    std::vector<uint8_t> ready;
    for (int i = 0; i < 6000; ++i) {
      if (Sock_PollReadable({h}, 10, &ready) <= 0) continue;
      uint8_t b[64];
      // Data still waiting is read and thrown away, since the end of the stream shows up only
      // behind it. An error such as a reset counts as closed as well.
      if (Sock_Recv(h, b, sizeof b) <= 0) return true;
    }
    return false;
  }
};

// Frames a payload as the wire carries it: the magic word, the header's own length of 12, the
// payload's length, then the payload. {7, 8, 9} becomes 15 bytes.
std::vector<uint8_t> Packet(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> bytes(12 + payload.size());
  NetWire_PutU32(bytes.data(), kNetPacketMagic);
  NetWire_PutU32(bytes.data() + 4, 12);
  NetWire_PutU32(bytes.data() + 8, static_cast<uint32_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), bytes.begin() + 12);
  return bytes;
}

// The client's half of the handshake: two fixed words, the message's own length of 16, and a last
// word left at zero.
std::vector<uint8_t> Login() {
  std::vector<uint8_t> b(16);
  NetWire_PutU32(b.data(), kNetLoginWord1);
  NetWire_PutU32(b.data() + 4, kNetLoginWord2);
  NetWire_PutU32(b.data() + 8, 16);
  return b;
}

void Pause(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// Waits (up to about forty seconds) until the game has bound the UDP port: a
// socket of our own can no longer bind it.
bool WaitForUdpPort(int port) {
  // A UDP socket gives no sign of a listener the way a TCP connect does, and a datagram sent
  // before the game has bound the port would be lost. The probe is closed before the wait, so the
  // port is free for the game between tries.
  for (int i = 0; i < 2000; ++i) {
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool taken = bind(probe, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0;
    close(probe);
    if (taken) return true;
    Pause(20);
  }
  return false;
}

TEST(NetworkGame, ARawServerSeesConnectsWholePacketsAndTheDisconnect) {
  const int port = ClosedLoopbackPort();
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  game.create += Line("server", {CallWith("network_create_server_raw", {Real("0"), Real(std::to_string(port)), Real("4")})});
  // The game ends itself at the disconnect, so the peer must have sent everything before it hangs
  // up.
  game.other[68] = NetworkEvent(true);
  game.steps = 600;
  std::thread peer([port] {
    Peer p(port);
    if (!p.ok()) return;
    Pause(300);
    std::vector<uint8_t> payload(1000);
    // The pattern repeats every 251 bytes, so the final byte, at index 999, is 999 - 3 * 251 =
    // 246. This is the last byte expected in the "data" line below.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i % 251);
    const std::vector<uint8_t> wire = Packet(payload);
    // The 1012 bytes on the wire go out as 300, 400 and 312. The first part holds the whole header
    // and 288 bytes of payload, and the pauses let the game meet the packet while it is
    // incomplete. One event of 1000 bytes must still come out.
    p.Send(std::vector<uint8_t>(wire.begin(), wire.begin() + 300));
    Pause(150);
    p.Send(std::vector<uint8_t>(wire.begin() + 300, wire.begin() + 700));
    Pause(150);
    p.Send(std::vector<uint8_t>(wire.begin() + 700, wire.end()));
    Pause(300);
    // The opposite case: two packets in a single send have to be split into two events, one of 3
    // bytes and one of 2.
    std::vector<uint8_t> two = Packet({7, 8, 9});
    const std::vector<uint8_t> second = Packet({42, 43});
    two.insert(two.end(), second.begin(), second.end());
    p.Send(two);
    Pause(300);
  });
  const Played p = Play(run, game);
  peer.join();
  EXPECT_EQ(Lines(p.log, "server "), std::vector<std::string>{"0"});
  const std::string ports = std::to_string(port);
  // The server has slot 0 and its client slot 1. The disconnect carries the same id, socket, port
  // and address as the connect, with type 2 in place of 1.
  EXPECT_EQ(Lines(p.log, "conn "), (std::vector<std::string>{"1 0 1 " + ports + " 127.0.0.1", "2 0 1 " + ports + " 127.0.0.1"}))
      << p.log;
  EXPECT_EQ(Lines(p.log, "data "), (std::vector<std::string>{"1 1000 0 246 127.0.0.1", "1 3 7 9 127.0.0.1",
                                                            "1 2 42 43 127.0.0.1"}))
      << p.log;
  EXPECT_TRUE(Has(p.log, "Client(1) Connected: 127.0.0.1\n")) << p.log;
  EXPECT_TRUE(Has(p.log, "Client(1) Disconnected: 127.0.0.1\n")) << p.log;
}

TEST(NetworkGame, AHandshakeServerLogsInRefusesAndDropsBadLogins) {
  const int port = ClosedLoopbackPort();
  const int other = ClosedLoopbackPort() == port ? port + 1 : ClosedLoopbackPort();
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  // Room for one client, so the second peer on this port is refused while the first is connected.
  // The bad login goes to the other server, which has free places and so cannot refuse it for
  // being full.
  game.create += Line("server", {CallWith("network_create_server", {Real("0"), Real(std::to_string(port)), Real("1")})});
  game.create += Line("server", {CallWith("network_create_server", {Real("0"), Real(std::to_string(other)), Real("4")})});
  game.other[68] = NetworkEvent(true);
  game.steps = 600;
  // Written by the peer thread and read after the join, so these need no lock.
  std::vector<uint8_t> greeting, accept, farewell;
  std::atomic<bool> badClosed{false};
  std::thread peers([&] {
    // This peer lives until the thread ends. It keeps the server full while b tries, and its
    // disconnect ends the game, so the two other peers have to be finished by then.
    Peer a(port);
    if (!a.ok()) return;
    greeting = a.Read(kNetGreetingSize);
    a.Send(Login());
    accept = a.Read(kNetAcceptSize);
    {
      Peer b(port);
      // The refused peer gets the farewell as its first bytes, without a greeting. Sixteen is an
      // upper bound: the read ends early when the game closes the connection.
      farewell = b.Read(16);
    }
    {
      Peer bad(other);
      bad.Read(kNetGreetingSize);
      // A framed packet where the login is due: the game must drop the connection rather than take
      // it as data.
      bad.Send(Packet({1, 2, 3}));
      badClosed = bad.Closed();
    }
    Pause(200);
  });
  const Played p = Play(run, game);
  peers.join();
  // The size is asserted first because the next check reads the greeting as a C string, up to its
  // first zero byte.
  ASSERT_EQ(greeting.size(), static_cast<size_t>(kNetGreetingSize));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(greeting.data())), kNetGreeting);
  ASSERT_EQ(accept.size(), 12u);
  EXPECT_EQ(NetWire_GetU32(accept.data()), kNetAcceptWord1);
  EXPECT_EQ(NetWire_GetU32(accept.data() + 4), kNetAcceptWord2);
  EXPECT_EQ(std::string(farewell.begin(), farewell.end()), kNetFarewell);
  EXPECT_TRUE(badClosed);
  const std::string ports = std::to_string(port);
  // The refused and the dropped peers raise nothing.
  EXPECT_EQ(Lines(p.log, "conn "), (std::vector<std::string>{"1 0 2 " + ports + " 127.0.0.1", "2 0 2 " + ports + " 127.0.0.1"}))
      << p.log;
  EXPECT_TRUE(Has(p.log, "Client Refused: 127.0.0.1\n")) << p.log;
  EXPECT_TRUE(Has(p.log, "ERROR: login failed\n")) << p.log;
}

// One runner plays both ends here: the server and the two sockets that connect to it belong to the
// same game. The blocking connect therefore has to complete its handshake with a server in its own
// process.
TEST(NetworkGame, SocketsOfTheGameConnectBlockingAndNonBlockingAndExchangePackets) {
  const int port = ClosedLoopbackPort();
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  std::string& c = game.create;
  c += WriteGlobal("server", CallWith("network_create_server", {Real("0"), Real(std::to_string(port)), Real("4")}));
  c += WriteGlobal("a", CallWith("network_create_socket", {Real("0")}));
  c += Line("blocking", {CallWith("network_connect", {ReadGlobal("a"), Text("127.0.0.1"), Real(std::to_string(port))})});
  // Set between the two connects, so a connects blocking and b does not. The 0 returned for b
  // means that the attempt has started; the outcome comes later as a type 4 event, printed as
  // "result 3 1".
  c += Discard(CallWith("network_set_config", {Real("1"), Real("1")}));
  c += WriteGlobal("b", CallWith("network_create_socket", {Real("0")}));
  c += Line("nonblocking", {CallWith("network_connect", {ReadGlobal("b"), Text("localhost"), Real(std::to_string(port))})});
  // Eight bytes with 65 at the start and 90 at the end; those between stay zero. Sending 2 of them
  // thus shows up as "65 0", and sending 1 as "65 65".
  c += WriteGlobal("buf", CallWith("buffer_create", {Real("8"), Real("0"), Real("1")}));
  c += Discard(CallWith("buffer_poke", {ReadGlobal("buf"), Real("0"), Real("1"), Real("65")}));
  c += Discard(CallWith("buffer_poke", {ReadGlobal("buf"), Real("7"), Real("1"), Real("90")}));
  // Returns the bytes put on the wire: 8 of payload and the 12 of the header make the expected 20.
  c += Line("sent", {CallWith("network_send_packet", {ReadGlobal("a"), ReadGlobal("buf"), Real("8")})});
  std::string& e = game.other[68];
  e += NetworkEvent(false);
  // Once b is through: it sends too, and the server's client answers a.
  e += Field("type") + Real("4") + "set.v.v cmp=eq\nbf notfour\n";
  e += Line("sentb", {CallWith("network_send_packet", {ReadGlobal("b"), ReadGlobal("buf"), Real("2")})});
  e += "notfour:\n";
  e += Field("type") + Real("3") + "set.v.v cmp=eq\nbf end\n";
  // The server's client answers the 2-byte packet alone. Neither a's 8 bytes nor the 1-byte reply
  // itself sets off another send, so the exchange stops after three packets.
  e += Field("size") + Real("2") + "set.v.v cmp=eq\nbf end\n";
  e += Line("reply", {CallWith("network_send_packet", {Field("id"), ReadGlobal("buf"), Real("1")})});
  e += "end:\n";
  game.steps = 60;
  const Played p = Play(run, game);
  EXPECT_EQ(Lines(p.log, "blocking "), std::vector<std::string>{"0"}) << p.log;
  EXPECT_EQ(Lines(p.log, "nonblocking "), std::vector<std::string>{"0"});
  EXPECT_EQ(Lines(p.log, "sent "), std::vector<std::string>{"20"});
  EXPECT_EQ(Lines(p.log, "result "), std::vector<std::string>{"3 1"}) << p.log;
  EXPECT_TRUE(Has(p.log, "Socket Connected.\n"));
  const std::vector<std::string> conns = Lines(p.log, "conn ");
  ASSERT_EQ(conns.size(), 2u) << p.log;
  // Slots: the server 0, a 1, a's peer 2, b 3, b's peer 4.
  EXPECT_EQ(conns[0], "1 0 2 " + std::to_string(port) + " 127.0.0.1");
  EXPECT_EQ(conns[1], "1 0 4 " + std::to_string(port) + " 127.0.0.1");
  const std::vector<std::string> data = Lines(p.log, "data ");
  // The server's clients got a's 8 bytes and b's 2; b got the 1-byte reply.
  EXPECT_EQ(data, (std::vector<std::string>{"2 8 65 90 127.0.0.1", "4 2 65 0 127.0.0.1", "3 1 65 65 127.0.0.1"}))
      << p.log;
}

// Layout: a checksum in bytes 0 to 3, the kind 1 in byte 4, the sequence number at 8 and the
// payload from 12. The checksum is filled in last because it covers everything behind itself: for
// "ok" that is 10 of the 14 bytes.
std::vector<uint8_t> Reliable(uint32_t sequence, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> d(12 + payload.size());
  d[4] = 1;
  NetWire_PutU32(d.data() + 8, sequence);
  std::copy(payload.begin(), payload.end(), d.begin() + 12);
  NetWire_PutU32(d.data(), CRC32_HashBytes(d.data() + 4, static_cast<int64_t>(d.size()) - 4));
  return d;
}

TEST(NetworkGame, AReliableSocketDropsBadAndRepeatedDatagrams) {
  const int port = ClosedLoopbackPort();
  const SocketHandle sender = Sock_OpenUdp();
  Sock_BindAddress(sender, 0x0100007Fu, 0);
  const int senderPort = Sock_LocalPort(sender);
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  game.create += WriteGlobal("s", CallWith("network_create_socket_ext", {Real("1"), Real(std::to_string(port))}));
  game.create += Discard(CallWith("network_set_config", {Real("2"), ReadGlobal("s")}));
  game.other[68] = NetworkEvent(false);
  game.steps = 120;
  std::thread peer([&] {
    if (!WaitForUdpPort(port)) return;
    std::vector<uint8_t> good = Reliable(5, {'o', 'k'});
    std::vector<uint8_t> bad = Reliable(6, {'n', 'o'});
    // Flips a bit of the payload after the checksum was made, so the two no longer agree.
    bad[12] ^= 1;
    uint32_t address = 0;
    Sock_ResolveIPv4("127.0.0.1", &address);
    // The first copy is delivered, the second is known by its number 5 and dropped, and the third
    // fails its checksum. One "data" line remains, with 111 and 107 for 'o' and 'k'.
    for (const auto& d : {good, good, bad}) {
      Sock_SendTo(sender, address, static_cast<uint16_t>(port), d.data(), static_cast<int32_t>(d.size()));
      Pause(100);
    }
  });
  const Played p = Play(run, game);
  peer.join();
  // Its acknowledgement came back to the sender.
  std::vector<uint8_t> ack(64);
  // The sender's socket stayed open throughout, so the system has kept the answer queued although
  // the game has ended. If none came, got stays 0 and the size check fails.
  std::vector<uint8_t> ready;
  int32_t got = 0;
  if (Sock_PollReadable({sender}, 100, &ready) > 0) got = Sock_RecvFrom(sender, ack.data(), 64, nullptr, nullptr);
  Sock_Close(sender);
  const std::string from = "127.0.0.1:" + std::to_string(senderPort);
  EXPECT_EQ(Lines(p.log, "data "), std::vector<std::string>{"0 2 111 107 127.0.0.1"}) << p.log;
  EXPECT_TRUE(Has(p.log, "Already received packet 5 from " + from + "\n")) << p.log;
  EXPECT_TRUE(Has(p.log, "RELY: crc on incoming packet from " + from + " does not match, discarding!\n")) << p.log;
  // A 12-byte header of kind 2 and one 4-byte sequence number, the 5 of the good datagram.
  ASSERT_EQ(got, 16) << "one acknowledgement of one number";
  EXPECT_EQ(ack[4], 2);
  EXPECT_EQ(NetWire_GetU32(ack.data() + 12), 5u);
}

TEST(NetworkGame, TheLimitsOfTheFunctions) {
  const int port = ClosedLoopbackPort();
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  std::string& c = game.create;
  // One client too many: 1015 is refused with -1, while 1014 below is accepted on the same port
  // and in slot 0, so the failed call has kept neither.
  c += Line("max", {CallWith("network_create_server", {Real("0"), Real(std::to_string(port)), Real("1015")})});
  c += Line("config", {CallWith("network_set_config", {Real("5"), Real("0")})});
  c += Line("raw", {CallWith("network_create_server_raw", {Real("0"), Real(std::to_string(port)), Real("1014")})});
  c += WriteGlobal("i", Real("0"));
  // Makes 1024 sockets beside the server and ignores the results, as creations past the limit may
  // already fail here. The one after the loop must fail.
  c += "more:\n" + ReadGlobal("i") + Real("1024") + "set.v.v cmp=lt\nbf full\n";
  c += Discard(CallWith("network_create_socket", {Real("0")}));
  c += WriteGlobal("i", ReadGlobal("i") + Real("1") + "add.v.v\n");
  c += "b more\nfull:\n";
  c += Line("last", {CallWith("network_create_socket", {Real("0")})});
  // Frees one slot for the peer, as an accepted connection needs a slot too. That is why the
  // events below name socket 5.
  c += Discard(CallWith("network_destroy", {Real("5")}));
  game.other[68] = NetworkEvent(false);
  game.steps = 90;
  std::atomic<bool> closed{false};
  std::thread peer([&] {
    Peer p(port);
    if (!p.ok()) return;
    std::vector<uint8_t> header(12);
    NetWire_PutU32(header.data(), kNetPacketMagic);
    NetWire_PutU32(header.data() + 4, 12);
    // Announces 2^31 bytes of payload, one more than a signed 32-bit size can hold, and sends
    // none. The game has to close on the header alone, without a "data" event.
    NetWire_PutU32(header.data() + 8, 0x80000000u);
    p.Send(header);
    closed = p.Closed();
  });
  const Played p = Play(run, game);
  peer.join();
  EXPECT_EQ(Lines(p.log, "max "), std::vector<std::string>{"-1"});
  EXPECT_TRUE(Has(p.log, "Maximum number of clients for server must be less than 1014 on this platform")) << p.log;
  EXPECT_EQ(Lines(p.log, "config "), std::vector<std::string>{"-1"});
  EXPECT_TRUE(Has(p.log, "network_set_config : unknown parameter"));
  EXPECT_EQ(Lines(p.log, "raw "), std::vector<std::string>{"0"});
  EXPECT_EQ(Lines(p.log, "last "), std::vector<std::string>{"-1"});
  EXPECT_TRUE(Has(p.log, "Cannot allocate any more sockets"));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(Has(p.log, "closing the connection")) << p.log;
  // The peer took the slot set free; the oversized header closed it.
  EXPECT_EQ(Lines(p.log, "data "), std::vector<std::string>{});
  EXPECT_EQ(Lines(p.log, "conn "), (std::vector<std::string>{"1 0 5 " + std::to_string(port) + " 127.0.0.1",
                                                            "2 0 5 " + std::to_string(port) + " 127.0.0.1"}))
      << p.log;
}

// The server runs in its own runner and echoes what it gets, so the client's log proves both
// directions. The client ends its game at the second echo; the server has no such exit and plays
// on for its steps.
TEST(NetworkGame, TwoRunnersConnectThroughTheHandshakeAndExchangePackets) {
  const int port = ClosedLoopbackPort();
  const std::string ports = std::to_string(port);
  RunFolder serverRun, clientRun;
  AudioGame server;
  server.newAudio = false;
  server.create += Discard(CallWith("network_create_server", {Real("0"), Real(ports), Real("4")}));
  std::string& se = server.other[68];
  se += NetworkEvent(false);
  // Every packet goes back to its sender.
  se += Field("type") + Real("3") + "set.v.v cmp=eq\nbf noecho\n";
  se += Discard(CallWith("network_send_packet", {Field("id"), Field("buffer"), Field("size")}));
  se += "noecho:\n";
  server.steps = 240;

  AudioGame client;
  client.newAudio = false;
  std::string& cc = client.create;
  cc += WriteGlobal("a", CallWith("network_create_socket", {Real("0")}));
  cc += WriteGlobal("b", CallWith("network_create_socket", {Real("0")}));
  // Any value but 0 means not connected yet. The step code tests it to decide whether to try
  // again.
  cc += WriteGlobal("ok", Real("-1"));
  cc += WriteGlobal("got", Real("0"));
  cc += WriteGlobal("buf", CallWith("buffer_create", {Real("4"), Real("0"), Real("1")}));
  cc += Discard(CallWith("buffer_poke", {ReadGlobal("buf"), Real("0"), Real("1"), Real("11")}));
  cc += Discard(CallWith("buffer_poke", {ReadGlobal("buf"), Real("3"), Real("1"), Real("44")}));
  // Until the blocking connect of a succeeds (the other runner may not be
  // up yet): then a sends, and b connects without blocking.
  std::string& st = client.step;
  // Once ok is 0 the whole block is skipped, and after a failed try the second test jumps past the
  // sends. The part below it therefore runs once, in the step where a gets through.
  st += ReadGlobal("ok") + Real("0") + "set.v.v cmp=eq\nbt connected\n";
  st += WriteGlobal("ok", CallWith("network_connect", {ReadGlobal("a"), Text("127.0.0.1"), Real(ports)}));
  st += ReadGlobal("ok") + Real("0") + "set.v.v cmp=eq\nbf connected\n";
  st += Line("blocking", {ReadGlobal("ok")});
  st += Discard(CallWith("network_send_packet", {ReadGlobal("a"), ReadGlobal("buf"), Real("4")}));
  // Switched on after a has connected, so the retries of a stay blocking and b alone reports
  // through a type 4 event.
  st += Discard(CallWith("network_set_config", {Real("1"), Real("1")}));
  st += Line("nonblocking", {CallWith("network_connect", {ReadGlobal("b"), Text("127.0.0.1"), Real(ports)})});
  st += "connected:\n";
  std::string& ce = client.other[68];
  ce += NetworkEvent(false);
  ce += Field("type") + Real("4") + "set.v.v cmp=eq\nbf notfour\n";
  ce += Discard(CallWith("network_send_packet", {ReadGlobal("b"), ReadGlobal("buf"), Real("2")}));
  ce += "notfour:\n";
  ce += Field("type") + Real("3") + "set.v.v cmp=eq\nbf notcounted\n";
  ce += WriteGlobal("got", ReadGlobal("got") + Real("1") + "add.v.v\n");
  // Counts the echoes, one for the packet of a and one for that of b, and ends the game at the
  // second.
  ce += ReadGlobal("got") + Real("2") + "set.v.v cmp=eq\nbf notcounted\ncall.i game_end argc=0\npopz.v\n";
  ce += "notcounted:\n";
  client.steps = 240;

  Played fromServer;
  // Play blocks, so the server needs a thread. The pause after it is a head start and nothing
  // more: the client's retries cover a server that comes up later.
  std::thread serverThread([&] { fromServer = Play(serverRun, server); });
  Pause(200);
  const Played fromClient = Play(clientRun, client);
  serverThread.join();
  EXPECT_EQ(Lines(fromClient.log, "blocking "), std::vector<std::string>{"0"}) << fromClient.log;
  EXPECT_EQ(Lines(fromClient.log, "nonblocking "), std::vector<std::string>{"0"});
  EXPECT_EQ(Lines(fromClient.log, "result "), std::vector<std::string>{"1 1"}) << fromClient.log;
  EXPECT_TRUE(Has(fromClient.log, "Socket Connected.\n"));
  std::vector<std::string> back = Lines(fromClient.log, "data ");
  // The echoes arrive on two different sockets, so their order is not fixed and the lines are
  // sorted before the comparison.
  std::sort(back.begin(), back.end());
  EXPECT_EQ(back, (std::vector<std::string>{"0 4 11 44 127.0.0.1", "1 2 11 0 127.0.0.1"})) << fromClient.log;
  const std::vector<std::string> conns = Lines(fromServer.log, "conn ");
  // At least two, because the client's exit may add disconnect lines behind the two connects.
  ASSERT_GE(conns.size(), 2u) << fromServer.log;
  EXPECT_EQ(conns[0], "1 0 1 " + ports + " 127.0.0.1");
  EXPECT_EQ(conns[1], "1 0 2 " + ports + " 127.0.0.1");
  std::vector<std::string> received = Lines(fromServer.log, "data ");
  EXPECT_EQ(received, (std::vector<std::string>{"1 4 11 44 127.0.0.1", "2 2 11 0 127.0.0.1"})) << fromServer.log;
}

}  // namespace

}  // namespace QZ_UNITY_ID
