// The network layer: framing and reassembly over a socket pair, servers and
// the connect handshake over loopback, reliable datagrams, the script
// functions' limits, the network event map, and what a peer can make it hold
// (memory, places, files, time), with load on loopback bounded in count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/function_table.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_api.h"
#include "ds/ds_map.h"
#include "ds/ds_tables.h"
#include "io/io_startup.h"
#include "io/net_server.h"
#include "io/net_socket.h"
#include "io/net_wire.h"
#include "io/network.h"
#include "io/rudp.h"
#include "platform/sockets.h"
#include "support/error_capture.h"
#include "support/function_call.h"

namespace {

// Lays out 12 header bytes, made of the magic, the header size 12 and a payload size, followed by
// the payload. The announced size is written as given and not compared with the payload, so a test
// can make the two disagree: Packet({5, 6, 7}, 1000) is 15 bytes long and claims 1000.
std::vector<uint8_t> Packet(const std::vector<uint8_t>& payload, uint32_t announced) {
  std::vector<uint8_t> bytes(12 + payload.size());
  NetWire_PutU32(bytes.data(), kNetPacketMagic);
  NetWire_PutU32(bytes.data() + 4, 12);
  NetWire_PutU32(bytes.data() + 8, announced);
  std::copy(payload.begin(), payload.end(), bytes.begin() + 12);
  return bytes;
}

// The honest form, where the announced size is the real one: {1, 2, 3} becomes 15 bytes whose last
// header word is 3.
std::vector<uint8_t> Packet(const std::vector<uint8_t>& payload) {
  return Packet(payload, static_cast<uint32_t>(payload.size()));
}

// The byte value steps by 7 modulo 256, so a value comes back only after 256 bytes. With seed 3
// the run is 3, 10, 17 and so on. A piece that is lost, doubled or put in the wrong place
// therefore shows up when payloads are compared, which a constant fill would hide.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// One blocking write has to take everything. The tests read the other end on the same thread, so
// use this only for amounts the socket buffer holds; larger ones go through WriteSome in turns
// with receiving. A failed ASSERT leaves this helper only, and the calling test runs on.
void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// A port free on 127.0.0.1 a moment ago.
int32_t FreePort() {
  // Binding to port 0 lets the system choose, and Sock_LocalPort reads the choice back. Once the
  // probe is closed nothing reserves the number, which is why callers that need a listener go
  // through OpenOnFreePort. Tests that want a refused connection use the number as it is.
  const SocketHandle h = Sock_OpenTcp();
  Sock_BindAddress(h, htonl(INADDR_LOOPBACK), 0);
  const int32_t port = Sock_LocalPort(h);
  Sock_Close(h);
  return port;
}

// Calls `name` (a server or socket maker whose second argument is the port)
// on a free port, and on another when something took that one in between:
// this binary runs in several processes at once, and a UDP socket of the
// same test may hold the port a TCP probe found free.
double OpenOnFreePort(int32_t* port, const char* name, std::vector<TestValue> arguments) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *port = FreePort();
    // Whatever the caller put in second place is overwritten on each attempt, so the 0 passed
    // there is only a placeholder. An id is a slot number and starts at 0, which makes any value
    // from 0 up a success.
    arguments[1] = TestValue(*port);
    const double id = CallReal(name, arguments);
    if (id >= 0) return id;
  }
  // After a hundred failures *port still holds the last number tried, so callers have to check the
  // id and not the port.
  return -1;
}

// A plain TCP peer of the test's own.
struct Peer {
  SocketHandle h = kNoSocket;
  // The connect is blocking, yet needs no network pass: the kernel completes it from the listening
  // socket's queue. When the constructor returns, the server's own code may not have seen the
  // connection yet, so tests run passes before they expect a greeting or an event. EXPECT is used
  // because a constructor cannot return early as ASSERT would.
  explicit Peer(int32_t port) {
    h = Sock_OpenTcp();
    uint32_t address = 0;
    Sock_ResolveIPv4("127.0.0.1", &address);
    EXPECT_EQ(Sock_Connect(h, address, static_cast<uint16_t>(port)), 0);
  }
  // Closing here is also how a test hangs up: letting a Peer go out of scope is what produces the
  // server's disconnect event.
  ~Peer() { Sock_Close(h); }
  void Send(const std::vector<uint8_t>& bytes) const { EXPECT_EQ(Sock_Send(h, bytes.data(), bytes.size()), static_cast<int32_t>(bytes.size())); }
  // The other side has closed (within about a second), once what it sent
  // has been read.
  bool Closed() const {
    // Up to 100 polls of 10 ms. Bytes still waiting are read and thrown away, because the end of
    // the stream only shows after them; a result of 0 or an error both count as closed.
    std::vector<uint8_t> ready;
    for (int i = 0; i < 100; ++i) {
      if (Sock_PollReadable({h}, 10, &ready) <= 0) continue;
      uint8_t b[256];
      if (Sock_Recv(h, b, sizeof b) <= 0) return true;
    }
    return false;
  }
  // What arrives within about a second, up to n bytes.
  std::vector<uint8_t> Read(size_t n) const {
    // Each receive asks for no more than is still missing, so bytes after the first n stay in the
    // socket for the next call. That lets a test read the greeting and later the accept record
    // separately. A close or the time limit gives a shorter vector, so callers check its size.
    std::vector<uint8_t> got;
    std::vector<uint8_t> ready;
    for (int i = 0; i < 100 && got.size() < n; ++i) {
      if (Sock_PollReadable({h}, 10, &ready) <= 0) continue;
      uint8_t b[256];
      const int32_t r = Sock_Recv(h, b, static_cast<int32_t>(std::min<size_t>(sizeof b, n - got.size())));
      if (r <= 0) break;
      got.insert(got.end(), b, b + r);
    }
    return got;
  }
};

// Each test starts with only the networking functions registered, the reliable layer reset and an
// observer that copies network events into `events`. Tests drive the network themselves by calling
// Network_Process or a socket's receive function; no thread runs behind them, so nothing arrives
// between such calls.
class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is emptied before registering, so functions left by an earlier test in the process
    // are not registered on top of. RUDP_Reset matters to tests that name sequence numbers: they
    // count on the first reliable datagram being number 1.
    Function_FreeTable();
    InitNetworkingFunctions();
    RUDP_Reset();
    Network_SetEventObserver([this](const NetworkEventRecord& r) {
      // Other processes of this binary use loopback at the same time: a
      // test that counts datagrams takes only its own sender's.
      if (onlyFromPort != 0 && r.port != onlyFromPort) return;
      // The record is stored before the hook runs, so a hook that destroys the socket cannot lose
      // the event it was called for.
      events.push_back(r);
      if (onEvent) onEvent(r);
    });
  }
  void TearDown() override {
    // The observer holds a pointer to this fixture, so it goes first: destroying the sockets
    // afterwards can no longer reach `events` or `onEvent`. The clock and the two connect settings
    // are globals that outlive the fixture, and without being put back they would change how the
    // next test behaves.
    Network_SetEventObserver(nullptr);
    Network_DestroyAll();
    Net_SetClock(nullptr);
    g_netNonBlockingConnect = false;
    g_netConnectTimeoutMs = 50000;
    Function_FreeTable();
  }

  // The network's time-outs run on a clock the test moves.
  static int64_t& FakeNow() {
    // Kept in a static function instead of a member, so that the lambda given to Net_SetClock
    // needs no capture. The value is in microseconds, like the time-out constants added to it.
    static int64_t now = 0;
    return now;
  }
  static void UseFakeClock() {
    // Time stands still from here until a test adds to FakeNow(), however long the real waits
    // take. Call this before making sockets, so that the times they note and the times they are
    // compared with come from one clock.
    FakeNow() = 1000000;
    Net_SetClock([] { return FakeNow(); });
  }

  // Passes of the network step until done() (or about two seconds went by).
  template <typename Done>
  void PassUntil(Done done) {
    // 400 passes with 5 ms between them make the two seconds. The condition is tested again right
    // after the pass, so success costs no extra sleep. Running out of time is not reported here:
    // callers check the condition or its effects afterwards.
    for (int i = 0; i < 400 && !done(); ++i) {
      Network_Process();
      if (!done()) usleep(5000);
    }
  }

  // Passes of the network step until the count of events is reached (or
  // about two seconds went by).
  void ProcessUntil(size_t count) {
    // Stops at `count` or more, since one pass may deliver several events; tests follow it with an
    // exact size check. A count already reached makes no pass at all.
    for (int i = 0; i < 400 && events.size() < count; ++i) {
      Network_Process();
      if (events.size() < count) usleep(5000);
    }
  }

  std::vector<NetworkEventRecord> events;
  // 0 takes events from any port. A test that sets it does so before the first datagram is sent,
  // so that no stranger's event is already in the list.
  int32_t onlyFromPort = 0;
  std::function<void(const NetworkEventRecord&)> onEvent;
  // Collects console text. Tests often call Take and drop the result just before the step they
  // examine, so that the later search does not find an older message.
  ErrorCapture capture;
};

// A socket of a socket pair standing in for a connected TCP socket.
struct PairedSocket {
  // `other` is the test's end, used with plain system calls; `socket` is the end under test. It is
  // passed straight to the receive functions and is not entered in g_netSlots, so no server,
  // handshake or network pass is involved.
  int other = -1;
  qzSocket* socket = nullptr;
  PairedSocket() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    other = fds[1];
    socket = new qzSocket(fds[0], 0, false);
    // 65536 is the buffer size at rest, which the memory tests expect to find again after a large
    // message or a refusal.
    Socket_AllocReceiveBuffer(socket, 65536);
    // A Unix socket pair has no internet address, so the slot, text and port are filled in by
    // hand. They are what comes back as id, ip and port in the events.
    socket->slot = 7;
    std::strcpy(socket->peerText, "127.0.0.1");
    socket->peerPort = 6510;
  }
  ~PairedSocket() {
    close(other);
    delete socket;
  }
};

// Adds up the flags over the whole table, so a slot left in use beyond the range the network code
// walks would still be counted.
int32_t UsedSlots() {
  int32_t used = 0;
  for (const NetSocketSlot& slot : g_netSlots) used += slot.used;
  return used;
}

// Slots are taken lowest first; every slot taken, however high, is seen by
// the walks that free them, and a clear leaves the whole table unused.
TEST_F(NetworkTest, EverySlotTakenIsFreedByTheWalksAndByAClear) {
  ASSERT_EQ(UsedSlots(), 0);
  // No sockets are created here, only slots reserved, so the numbers show the allocation order
  // alone. 600 is enough to reach well up the table.
  for (int32_t i = 0; i < 600; ++i) ASSERT_EQ(Network_AllocSlot(), i);
  // Freeing 3 leaves one hole below 600, and the next allocation has to fill it instead of taking
  // slot 600.
  Network_DestroySocket(3);
  EXPECT_EQ(Network_AllocSlot(), 3);
  EXPECT_EQ(UsedSlots(), 600);
  Network_DestroyAll();
  EXPECT_EQ(UsedSlots(), 0);
  EXPECT_EQ(Network_AllocSlot(), 0);

  // Starts at 1 because the check just before has already taken slot 0.
  for (int32_t i = 1; i < 300; ++i) ASSERT_EQ(Network_AllocSlot(), i);
  // Marks the highest slot, so that the clear is seen to reset this field as well as the used
  // flag; a leftover mark would pass to the next socket given that slot.
  g_netSlots[299].ownedByServer = 1;
  Network_ClearSlots();
  EXPECT_EQ(UsedSlots(), 0);
  EXPECT_EQ(g_netSlots[299].ownedByServer, 0);
  EXPECT_EQ(Network_AllocSlot(), 0);
  EXPECT_EQ(Network_AllocSlot(), 1);
  Network_DestroyAll();
  EXPECT_EQ(UsedSlots(), 0);
}

// The wire form is 1012 bytes, cut into 300, 400 and 312. The first piece holds the header and 288
// payload bytes. A receive that completes nothing still reports kReceived, so a partial message
// must not look like a closed connection, and the event comes only with the last piece.
TEST_F(NetworkTest, APacketSplitAcrossSegmentsIsDeliveredOnceWhole) {
  PairedSocket p;
  const std::vector<uint8_t> payload = Bytes(1000, 3);
  const std::vector<uint8_t> wire = Packet(payload);
  // Three segments, the first ending inside the payload.
  WriteAll(p.other, std::vector<uint8_t>(wire.begin(), wire.begin() + 300));
  EXPECT_EQ(Socket_ReceiveTcp(p.socket, nullptr), NetReceive::kReceived);
  EXPECT_TRUE(events.empty());
  WriteAll(p.other, std::vector<uint8_t>(wire.begin() + 300, wire.begin() + 700));
  Socket_ReceiveTcp(p.socket, nullptr);
  EXPECT_TRUE(events.empty());
  WriteAll(p.other, std::vector<uint8_t>(wire.begin() + 700, wire.end()));
  Socket_ReceiveTcp(p.socket, nullptr);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 3);
  EXPECT_EQ(events[0].id, 7);
  EXPECT_EQ(events[0].data, payload);
  EXPECT_EQ(events[0].ip, "127.0.0.1");
  EXPECT_EQ(events[0].port, 6510);
}

TEST_F(NetworkTest, TwoPacketsInOneSegmentAreTwoEventsInOrderAndRawBytesAreOne) {
  PairedSocket p;
  std::vector<uint8_t> wire = Packet({1, 2, 3});
  const std::vector<uint8_t> second = Packet({9, 8});
  wire.insert(wire.end(), second.begin(), second.end());
  // 15 and 14 bytes go out in one write, and a single receive call has to find the boundary
  // between them. Taking only the first packet would leave the second without an event.
  WriteAll(p.other, wire);
  Socket_ReceiveTcp(p.socket, nullptr);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(events[1].data, (std::vector<uint8_t>{9, 8}));

  // Raw bytes (no header) arrive as one event of everything that came.
  events.clear();
  // These bytes begin 1, 8, 15, 22, which the receiver does not take for a packet header, so all
  // 5000 are handed over together.
  const std::vector<uint8_t> raw = Bytes(5000, 1);
  WriteAll(p.other, raw);
  Socket_ReceiveTcp(p.socket, nullptr);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data, raw);
}

// The sizes are picked for 32-bit arithmetic. 0x80000000 is negative when read as signed, and
// 0xFFFFFFF8 plus the 12 header bytes wraps round to 4, which would look tiny. The last case is
// small instead: 15 announced beside a header size of 44 has to be refused too.
TEST_F(NetworkTest, AnnouncedSizesBeyondTheLimitCloseTheConnectionWithoutAllocating) {
  struct Case {
    uint32_t magic, headerSize, size;
  };
  for (const Case c : {Case{kNetPacketMagic, 12, 0x80000000u}, Case{kNetPacketMagic, 12, 0xFFFFFFF8u},
                       Case{kNetDebuggerMagic, 44, 0x80000000u}, Case{kNetDebuggerMagic, 44, 15}}) {
    PairedSocket p;
    // Only the 12 header bytes are sent, so the decision has to come from them alone. The
    // unchanged 65536 afterwards shows that no buffer was sized from the announced number.
    std::vector<uint8_t> wire(12);
    NetWire_PutU32(wire.data(), c.magic);
    NetWire_PutU32(wire.data() + 4, c.headerSize);
    NetWire_PutU32(wire.data() + 8, c.size);
    WriteAll(p.other, wire);
    capture.Take();
    EXPECT_EQ(Socket_ReceiveTcp(p.socket, nullptr), NetReceive::kClosed) << c.size;
    EXPECT_NE(capture.Take().find("closing the connection"), std::string::npos);
    EXPECT_EQ(p.socket->ReceiveSize(), 65536);
    EXPECT_TRUE(events.empty());
  }
}

// Calls the delivery step directly, as for a datagram, where no later bytes can complete the
// message. The payload is the smaller of what is announced and what is held: 1000 announced with 3
// held gives 3 bytes, 2 announced with 3 held gives 2.
TEST_F(NetworkTest, APacketHeaderAnnouncingMoreThanHeldDeliversWhatIsHeld) {
  PairedSocket p;
  const std::vector<uint8_t> datagram = Packet({5, 6, 7}, 1000);
  Socket_DeliverData(p.socket, static_cast<int32_t>(datagram.size()), datagram.data());
  const std::vector<uint8_t> shorter = Packet({5, 6, 7}, 2);
  Socket_DeliverData(p.socket, static_cast<int32_t>(shorter.size()), shorter.data());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].data, (std::vector<uint8_t>{5, 6, 7}));
  EXPECT_EQ(events[1].data, (std::vector<uint8_t>{5, 6}));
}

// A raw server has no greeting or login, so the connect event comes as soon as the connection is
// accepted. In that event `id` is the server and `socket` the slot of the new client; in the data
// event that follows `id` is the client.
TEST_F(NetworkTest, ARawServerReportsConnectsAndDisconnects) {
  int32_t port = 0;
  const double server = OpenOnFreePort(&port, "network_create_server_raw", {0, 0, 4});
  ASSERT_GE(server, 0);
  {
    Peer peer(port);
    ProcessUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 1);
    EXPECT_EQ(events[0].id, server);
    // The port in the connect event is the one the server listens on, not the port the system gave
    // the connecting peer.
    EXPECT_EQ(events[0].port, port);
    EXPECT_EQ(events[0].ip, "127.0.0.1");
    const int32_t client = events[0].socket;
    EXPECT_NE(capture.Take().find("Client(" + std::to_string(client) + ") Connected: 127.0.0.1\n"),
              std::string::npos);
    peer.Send({'h', 'i'});
    ProcessUntil(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, 3);
    EXPECT_EQ(events[1].id, client);
    EXPECT_EQ(events[1].data, (std::vector<uint8_t>{'h', 'i'}));
  }
  // The Peer was closed at the end of the block above, and this waits for the server to notice.
  // The disconnect names the same slot as the connect did, which is how a game pairs the two.
  ProcessUntil(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].type, 2);
  EXPECT_EQ(events[2].socket, events[0].socket);
  EXPECT_NE(capture.Take().find("Disconnected: 127.0.0.1\n"), std::string::npos);
}

// Three words are written, the third being the record's own length. The last four bytes stay zero
// but belong to the record: its first 12 bytes alone are not accepted as a login.
std::vector<uint8_t> LoginRecord() {
  std::vector<uint8_t> b(16);
  NetWire_PutU32(b.data(), kNetLoginWord1);
  NetWire_PutU32(b.data() + 4, kNetLoginWord2);
  NetWire_PutU32(b.data() + 8, 16);
  return b;
}

TEST_F(NetworkTest, AHandshakeServerGreetsLogsInAndRefusesBeyondItsMaximum) {
  int32_t port = 0;
  ASSERT_GE(OpenOnFreePort(&port, "network_create_server", {0, 0, 1}), 0);
  Peer first(port);
  ProcessUntil(0);
  // The greeting raises no event, so there is no count to wait for; a fixed number of passes
  // accepts the connection and sends it.
  for (int i = 0; i < 20; ++i) Network_Process();
  const std::vector<uint8_t> greeting = first.Read(kNetGreetingSize);
  ASSERT_EQ(greeting.size(), static_cast<size_t>(kNetGreetingSize));
  EXPECT_EQ(std::memcmp(greeting.data(), kNetGreeting, kNetGreetingSize), 0);
  EXPECT_TRUE(events.empty());  // not before the login
  first.Send(LoginRecord());
  ProcessUntil(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 1);
  const std::vector<uint8_t> accept = first.Read(kNetAcceptSize);
  ASSERT_EQ(accept.size(), 12u);
  EXPECT_EQ(NetWire_GetU32(accept.data()), kNetAcceptWord1);
  EXPECT_EQ(NetWire_GetU32(accept.data() + 8), 12u);

  Peer second(port);
  // The maximum is 1 and `first` holds that place, so the second connection gets the farewell in
  // place of a greeting. A refusal shows in the console only, and the event count stays at 1.
  const std::vector<uint8_t> farewell = [&] {
    for (int i = 0; i < 50; ++i) Network_Process();
    return second.Read(kNetFarewellSize);
  }();
  EXPECT_EQ(std::string(farewell.begin(), farewell.end()), kNetFarewell);
  EXPECT_NE(capture.Take().find("Client Refused: 127.0.0.1\n"), std::string::npos);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(NetworkTest, AnythingButTheLoginRecordFailsTheLogin) {
  const std::vector<uint8_t> login = LoginRecord();
  // An 18-byte packet, a login cut to 12 bytes and three loose bytes. The short ones show that the
  // server judges what arrives first and does not wait for the rest of a record.
  const std::vector<std::vector<uint8_t>> wrong = {Packet({1, 2, 3, 4, 5, 6}),
                                                   std::vector<uint8_t>(login.begin(), login.begin() + 12), {1, 2, 3}};
  for (const std::vector<uint8_t>& first : wrong) {
    int32_t port = 0;
    const double server = OpenOnFreePort(&port, "network_create_server", {0, 0, 4});
    ASSERT_GE(server, 0);
    Peer peer(port);
    for (int i = 0; i < 20; ++i) Network_Process();
    peer.Read(kNetGreetingSize);
    capture.Take();
    peer.Send(first);
    std::string console;
    // At most 200 rounds of 2 ms, far below the 5000 ms login time-out, so the failure has to come
    // from the bytes sent and not from waiting. The text is gathered over the rounds because each
    // Take may return only part of it.
    for (int i = 0; i < 200 && console.find("ERROR: login failed") == std::string::npos; ++i) {
      Network_Process();
      console += capture.Take();
      usleep(2000);
    }
    EXPECT_NE(console.find("ERROR: login failed\n"), std::string::npos) << first.size();
    EXPECT_TRUE(events.empty());
    // Each wrong login gets a server of its own, so one case cannot affect the next.
    CallFunction("network_destroy", {server});
  }
}

TEST_F(NetworkTest, TwoSocketsOfOneGameConnectThroughTheHandshakeAndExchangePackets) {
  int32_t port = 0;
  const double server = OpenOnFreePort(&port, "network_create_server", {0, 0, 4});
  ASSERT_GE(server, 0);
  const double client = CallReal("network_create_socket", {0});
  // The blocking connect serves the server while it waits.
  EXPECT_EQ(CallReal("network_connect", {client, "127.0.0.1", port}), 0);
  EXPECT_NE(capture.Take().find("Socket Connected.\n"), std::string::npos);
  // No network pass was made by the test itself: the connect event was raised inside
  // network_connect, which ran the server's side of the handshake while it waited.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 1);
  const int32_t accepted = events[0].socket;

  // A packet each way.
  const int32_t buffer = Buffer_New(16, 0, 1);
  std::memcpy(Buffer_Get(buffer)->data, "0123456789abcdef", 16);
  // The return value counts the header: 10 payload bytes plus 12 make 22, and the 3 sent the other
  // way make 15. Raw sends add nothing, so a request for 1000 bytes from a 16-byte buffer returns
  // 16.
  EXPECT_EQ(CallReal("network_send_packet", {client, buffer, 10}), 22);
  ProcessUntil(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].id, accepted);
  EXPECT_EQ(std::string(events[1].data.begin(), events[1].data.end()), "0123456789");
  EXPECT_EQ(CallReal("network_send_packet", {accepted, buffer, 3}), 15);
  ProcessUntil(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].id, client);
  EXPECT_EQ(std::string(events[2].data.begin(), events[2].data.end()), "012");
  // Sizes are bounded by the buffer; a negative size sends nothing.
  EXPECT_EQ(CallReal("network_send_raw", {client, buffer, 1000}), 16);
  EXPECT_EQ(CallReal("network_send_raw", {client, buffer, -5}), -1);
  Buffer_Free(buffer);
}

TEST_F(NetworkTest, ANonBlockingConnectEndsWithTheConnectResultEvent) {
  int32_t port = 0;
  ASSERT_GE(OpenOnFreePort(&port, "network_create_server", {0, 0, 4}), 0);
  // Makes network_connect return 0 at once, before the outcome is known. The outcome follows as an
  // event of type 4, with `succeeded` 1 or 0. TearDown restores the setting.
  CallFunction("network_set_config", {1, 1});
  const double client = CallReal("network_create_socket", {0});
  EXPECT_EQ(CallReal("network_connect", {client, "localhost", port}), 0);
  ProcessUntil(2);
  ASSERT_EQ(events.size(), 2u);
  // The server's connect event comes first: it is in the lower slot.
  EXPECT_EQ(events[0].type, 1);
  EXPECT_EQ(events[1].type, 4);
  EXPECT_EQ(events[1].socket, client);
  EXPECT_EQ(events[1].succeeded, 1);
  EXPECT_EQ(events[1].ip, "127.0.0.1");

  // Nobody listens: failure, with the refused text.
  const double lonely = CallReal("network_create_socket", {0});
  // FreePort has closed its probe, so a connection to this number is refused by the system. The
  // earlier console text is then dropped, so that the refusal message found below belongs to this
  // attempt.
  const int32_t closed = FreePort();
  capture.Take();
  CallReal("network_connect", {lonely, "127.0.0.1", closed});
  ProcessUntil(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].type, 4);
  EXPECT_EQ(events[2].succeeded, 0);
  EXPECT_NE(capture.Take().find("Error (WSAECONNREFUSED): Connection refused.\n"), std::string::npos);
}

TEST_F(NetworkTest, ABlockingConnectToNobodyFailsWithTheRefusedText) {
  const double s = CallReal("network_create_socket", {0});
  capture.Take();
  EXPECT_LT(CallReal("network_connect_raw", {s, "127.0.0.1", FreePort()}), 0);
  EXPECT_NE(capture.Take().find("Error (WSAECONNREFUSED): Connection refused.\n"), std::string::npos);
  // System error numbers are reported under their Winsock names and values, so a game sees the
  // same code on each platform: ECONNREFUSED becomes 10061, WSAECONNREFUSED.
  EXPECT_EQ(Socket_ErrorCodeOf(ECONNREFUSED), 10061);
}

TEST_F(NetworkTest, TheLimitsOfTheScriptFunctions) {
  capture.Take();
  // 1015 is one above the largest maximum used by the other tests, 1014, and 0 is one below the
  // smallest allowed. Both return -1 with a console text and no server.
  EXPECT_EQ(CallReal("network_create_server", {0, FreePort(), 1015}), -1);
  EXPECT_NE(capture.Take().find("Maximum number of clients for server must be less than 1014 on this platform"),
            std::string::npos);
  EXPECT_EQ(CallReal("network_create_server", {0, FreePort(), 0}), -1);
  EXPECT_NE(capture.Take().find("Maximum number of clients for server cannot be less than 1"), std::string::npos);
  EXPECT_EQ(CallReal("network_set_config", {5, 0}), -1);
  EXPECT_NE(capture.Take().find("network_set_config : unknown parameter"), std::string::npos);
  // Slot 3 holds no socket here. That gives -1 but is not an argument error, so no text about an
  // illegal argument may appear; passing a string as the socket type below is one.
  EXPECT_EQ(CallReal("network_send_packet", {3, 0, 1}), -1);
  EXPECT_EQ(capture.Take().find("Illegal"), std::string::npos);
  EXPECT_EQ(CallReal("network_create_socket", {"tcp"}), -1);
  EXPECT_NE(capture.Take().find("Illegal argument type"), std::string::npos);
  // Expecting the ids to run from 0 also shows that the refused calls above kept no slot. Once the
  // table is full a create returns -1, and destroying 17 makes exactly that number available
  // again, here to a socket of the other type.
  for (int i = 0; i < kNetSlotCount; ++i) ASSERT_EQ(CallReal("network_create_socket", {0}), i);
  EXPECT_EQ(CallReal("network_create_socket", {0}), -1);
  EXPECT_NE(capture.Take().find("Cannot allocate any more sockets"), std::string::npos);
  CallFunction("network_destroy", {17});
  EXPECT_EQ(CallReal("network_create_socket", {1}), 17);
}

TEST_F(NetworkTest, TheEventMapIsKeptAndMadeAgainWhenTheGameDestroysIt) {
  PairedSocket p;
  int32_t seenMap = -1;
  // The map's id is read inside the event, since that is when a game's handler would look at it.
  onEvent = [&](const NetworkEventRecord&) { seenMap = Network_EventMapId(); };
  Socket_DeliverData(p.socket, 2, reinterpret_cast<const uint8_t*>("ab"));
  const int32_t first = seenMap;
  Socket_DeliverData(p.socket, 2, reinterpret_cast<const uint8_t*>("cd"));
  EXPECT_EQ(seenMap, first);
  // The game destroys it and takes the id for a map of its own.
  DsMap_Destroy(first);
  // The new map may be given the id the network layer still remembers. The next event must notice
  // that the map is no longer its own and make another; filling or clearing by the remembered id
  // would damage the game's map.
  const int32_t mine = DsApi_MapCreate();
  DsApi_MapPutNumber(mine, "mine", 1);
  Socket_DeliverData(p.socket, 2, reinterpret_cast<const uint8_t*>("ef"));
  EXPECT_NE(seenMap, mine);
  ASSERT_NE(DsMap_Lookup(mine), nullptr);
  // Still exactly the one entry put in above, so the event neither cleared this map nor added to
  // it.
  EXPECT_EQ(DsMap_Lookup(mine)->Size(), 1);
  DsMap_Destroy(mine);
  DsMap_Destroy(seenMap);
}

TEST_F(NetworkTest, ASocketDestroyedDuringItsOwnEventIsFreedAfterThePass) {
  int32_t port = 0;
  ASSERT_GE(OpenOnFreePort(&port, "network_create_server_raw", {0, 0, 4}), 0);
  Peer peer(port);
  ProcessUntil(1);
  ASSERT_EQ(events.size(), 1u);
  // Destroys the client while its own data event is being delivered, when the receive loop above
  // it is still using the socket. Freeing has to wait until that loop is done.
  onEvent = [](const NetworkEventRecord& r) {
    if (r.type == 3) Network_DestroySocket(r.id);
  };
  // Both packets travel in one send, so the second is normally already there when the first one's
  // event fires. The 20 further passes give a wrong second event, or a disconnect event, time to
  // appear.
  std::vector<uint8_t> two = Packet({1});
  const std::vector<uint8_t> more = Packet({2});
  two.insert(two.end(), more.begin(), more.end());
  peer.Send(two);
  ProcessUntil(2);
  for (int i = 0; i < 20; ++i) Network_Process();
  // The first packet's event destroyed the client: the second is not read.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].data, (std::vector<uint8_t>{1}));
  EXPECT_FALSE(g_netSlots[events[0].socket].used);
}

// --- reliable datagrams ---

std::vector<uint8_t> Reliable(uint8_t type, uint32_t sequence, const std::vector<uint8_t>& body) {
  // Layout: checksum in bytes 0 to 3, type in byte 4, three zero bytes, sequence number in 8 to
  // 11, body from 12. The checksum covers byte 4 to the end, so it is written last; changing the
  // datagram afterwards makes it mismatch.
  std::vector<uint8_t> d(12 + body.size());
  d[4] = type;
  NetWire_PutU32(d.data() + 8, sequence);
  std::copy(body.begin(), body.end(), d.begin() + 12);
  NetWire_PutU32(d.data(), CRC32_HashBytes(d.data() + 4, static_cast<int64_t>(d.size()) - 4));
  return d;
}

int32_t Receive(const std::vector<uint8_t>& d) {
  return RUDP_Receive(3, d.data(), static_cast<int32_t>(d.size()), "127.0.0.1", 7000);
}

TEST_F(NetworkTest, ReliableDatagramsAreCheckedAndTakenOnce) {
  const std::vector<uint8_t> data = Reliable(1, 41, {'p', 'a', 'y'});
  capture.Take();
  // 12 is the header size and so the start of the payload. The identical datagram a moment later
  // gives -1, because its sequence number is remembered for this peer.
  EXPECT_EQ(Receive(data), 12);
  EXPECT_EQ(Receive(data), -1);
  EXPECT_NE(capture.Take().find("Already received packet 41 from 127.0.0.1:7000\n"), std::string::npos);

  std::vector<uint8_t> flipped = Reliable(1, 42, {'p', 'a', 'y'});
  // Changes one bit of the second body byte after the checksum was computed. The type 7 datagram
  // that follows has a correct checksum, so it reaches the type check and is dropped there with a
  // different message.
  flipped[13] ^= 0x20;
  EXPECT_EQ(Receive(flipped), -1);
  EXPECT_NE(capture.Take().find("RELY: crc on incoming packet from 127.0.0.1:7000 does not match, discarding!\n"),
            std::string::npos);
  EXPECT_EQ(Receive(Reliable(7, 43, {})), -1);
  EXPECT_NE(capture.Take().find("RELY: malformed packet from 127.0.0.1:7000 (unknown type).  discarding!\n"),
            std::string::npos);
  // Type 0 carries its payload from byte 8.
  std::vector<uint8_t> plain(10, 0);
  plain[8] = 'x';
  // The checksum covers bytes 4 to 9 of the ten. It has to be right here and in the short type 1
  // datagram below, or both would be dropped for the checksum and the later checks would not be
  // reached.
  NetWire_PutU32(plain.data(), CRC32_HashBytes(plain.data() + 4, 6));
  EXPECT_EQ(Receive(plain), 8);
  // Shorter than their headers: dropped.
  for (size_t n : {0u, 4u, 7u}) EXPECT_EQ(Receive(std::vector<uint8_t>(n, 0)), -1);
  std::vector<uint8_t> shortData(10, 0);
  // Ten bytes are enough for type 0 but not for type 1, whose sequence number alone reaches to
  // byte 12.
  shortData[4] = 1;
  NetWire_PutU32(shortData.data(), CRC32_HashBytes(shortData.data() + 4, 6));
  EXPECT_EQ(Receive(shortData), -1);
  // Acknowledgements are not remembered (nor acknowledged): the same one
  // twice is taken twice, silently, and makes no peer.
  EXPECT_EQ(RUDP_PeerCount(), 1);
  EXPECT_EQ(Receive(Reliable(2, 44, {})), -1);
  EXPECT_EQ(Receive(Reliable(2, 44, {})), -1);
  EXPECT_EQ(capture.Take().find("Already received packet 44"), std::string::npos);
  // Port 7001 has not been heard from before, so a peer count that stays at 1 shows that an
  // acknowledgement alone does not create an entry.
  EXPECT_EQ(RUDP_Receive(3, Reliable(2, 45, {}).data(), 12, "127.0.0.1", 7001), -1);
  EXPECT_EQ(RUDP_PeerCount(), 1);
}

TEST_F(NetworkTest, AnAcknowledgementCountsOnlyOnTheSocketThatSentTheDatagram) {
  // Slot 3 holds no socket: the sends fail, the datagrams wait all the same.
  for (int i = 0; i < 3; ++i) RUDP_SendReliable(3, "127.0.0.1", 7000, reinterpret_cast<const uint8_t*>("x"), 1);
  ASSERT_EQ(RUDP_PendingCount(), 3);
  // The body of an acknowledgement is a list of sequence numbers. Of the datagrams 1, 2 and 3 this
  // one names 1 and 3. Arriving on slot 4 it removes nothing, although address and port match; on
  // slot 3 it leaves only number 2 waiting.
  std::vector<uint8_t> numbers(8);
  NetWire_PutU32(numbers.data(), 1);
  NetWire_PutU32(numbers.data() + 4, 3);
  const std::vector<uint8_t> ack = Reliable(2, 900, numbers);
  EXPECT_EQ(RUDP_Receive(4, ack.data(), static_cast<int32_t>(ack.size()), "127.0.0.1", 7000), -1);
  EXPECT_EQ(RUDP_PendingCount(), 3);
  EXPECT_EQ(Receive(ack), -1);
  EXPECT_EQ(RUDP_PendingCount(), 1);
}

TEST_F(NetworkTest, ReliableDatagramsOverLoopbackAreDeliveredAndAcknowledged) {
  int32_t senderPort = 0;
  const double sender = OpenOnFreePort(&senderPort, "network_create_socket_ext", {1, 0});
  onlyFromPort = senderPort;
  int32_t port = 0;
  const double receiver = OpenOnFreePort(&port, "network_create_socket_ext", {1, 0});
  ASSERT_GE(sender, 0);
  ASSERT_GE(receiver, 0);
  // Parameter 2 turns reliable mode on for a socket and parameter 3 turns it off. Both ends need
  // it: a receiver without it hands the reliable header to the game as data, as the later part of
  // this test shows.
  CallFunction("network_set_config", {2, sender});
  CallFunction("network_set_config", {2, receiver});
  const int32_t buffer = Buffer_New(4, 0, 1);
  std::memcpy(Buffer_Get(buffer)->data, "ping", 4);
  // 254 datagrams: the receiver acknowledges them at once.
  for (int i = 0; i < 254; ++i) ASSERT_EQ(CallReal("network_send_udp", {sender, "127.0.0.1", port, buffer, 4}), 4);
  // No pass has run since the sends, so none can have been acknowledged, and each datagram is
  // still kept for resending.
  EXPECT_EQ(RUDP_PendingCount(), 254);
  ProcessUntil(254);
  ASSERT_EQ(events.size(), 254u);
  EXPECT_EQ(std::string(events[0].data.begin(), events[0].data.end()), "ping");
  EXPECT_EQ(events[0].id, receiver);
  // The sender takes the acknowledgement, which nobody keeps for resending.
  for (int i = 0; i < 50 && RUDP_PendingCount() != 0; ++i) {
    Network_Process();
    usleep(5000);
  }
  EXPECT_EQ(RUDP_PendingCount(), 0);
  // A raw datagram to a socket that is not reliable arrives as it is.
  CallFunction("network_set_config", {3, receiver});
  events.clear();
  EXPECT_EQ(CallReal("network_send_udp_raw", {sender, "127.0.0.1", port, buffer, 4}), 4);
  // Reliable sends return the payload size alone, 2, while the framed send below, made after
  // reliable mode is switched off, returns 2 + 12 = 14. The receiver now sees the reliable header
  // as plain bytes, hence the 14-byte event.
  EXPECT_EQ(CallReal("network_send_udp", {sender, "127.0.0.1", port, buffer, 2}), 2);
  CallFunction("network_set_config", {3, sender});
  EXPECT_EQ(CallReal("network_send_udp", {sender, "127.0.0.1", port, buffer, 2}), 14);
  ProcessUntil(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::string(events[0].data.begin(), events[0].data.end()), "ping");
  EXPECT_EQ(events[1].data.size(), 14u);  // the reliable datagram, as raw bytes
  EXPECT_EQ(std::string(events[2].data.begin(), events[2].data.end()), "pi");  // framed: payload only
  Buffer_Free(buffer);
}

TEST_F(NetworkTest, AUdpServerDeliversDatagramsWithTheSendersAddress) {
  int32_t port = 0;
  const double server = OpenOnFreePort(&port, "network_create_server", {1, 0, 4});
  ASSERT_GE(server, 0);
  const double s = CallReal("network_create_socket", {1});
  const int32_t buffer = Buffer_New(3, 0, 1);
  std::memcpy(Buffer_Get(buffer)->data, "abc", 3);
  // 3 payload bytes plus the 12-byte header. The server strips the header again, so its event
  // holds only "abc". The event names the server itself, since a UDP server makes no client slot.
  EXPECT_EQ(CallReal("network_send_udp", {s, "127.0.0.1", port, buffer, 3}), 15);
  ProcessUntil(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, server);
  EXPECT_EQ(events[0].ip, "127.0.0.1");
  // The sending socket was made without a port, so the system chose one and only its presence can
  // be checked.
  EXPECT_GT(events[0].port, 0);
  EXPECT_EQ(std::string(events[0].data.begin(), events[0].data.end()), "abc");
  Buffer_Free(buffer);
}

// --- what a peer can make the run-time hold or do ---

// Writes what the other end of a paired socket takes without waiting.
size_t WriteSome(int fd, const uint8_t* bytes, size_t n) {
  // The same thread writes and reads, so a blocking send into a full buffer would hang the test.
  // MSG_NOSIGNAL keeps a connection the run-time has closed from ending the process with SIGPIPE.
  // A full buffer and an error both give 0, so callers loop with a receive in between.
  const ssize_t w = send(fd, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  return w > 0 ? static_cast<size_t>(w) : 0;
}

// A header with no payload behind it. For the largest permitted message the callers announce
// kNetMaxMessageSize - 12, since the limit counts the header too.
std::vector<uint8_t> Header(uint32_t payloadSize) { return Packet({}, payloadSize); }

TEST_F(NetworkTest, AMessageTakesMemoryOnlyAsItsBytesComeAndGivesItBackAfterwards) {
  PairedSocket p;
  // The counter covers the growth of all connections together, so it is compared with its value at
  // the start and not with zero.
  const int64_t atRest = Network_ReceiveGrowthBytes();
  // A header announcing 16 MiB takes nothing.
  WriteAll(p.other, Header(kNetMaxMessageSize - 12));
  Socket_ReceiveTcp(p.socket, nullptr);
  EXPECT_EQ(p.socket->ReceiveSize(), 65536);
  EXPECT_EQ(Network_ReceiveGrowthBytes(), atRest);
  // The socket is still waiting for 16 MiB. Without dropping that message, the next bytes written
  // would be taken as its payload.
  Socket_DropMessage(p.socket);

  // A 600 KiB message is gathered in a buffer at most twice what came.
  const std::vector<uint8_t> payload = Bytes(600 * 1024, 5);
  const std::vector<uint8_t> wire = Packet(payload);
  // Sending and receiving take turns, because 600 KiB may not fit in the socket buffer at once.
  // While the message is incomplete the buffer may be at most twice what has arrived, but not
  // below its resting size: at 100000 bytes received, 200000 is the most allowed.
  for (size_t at = 0; at < wire.size();) {
    at += WriteSome(p.other, wire.data() + at, wire.size() - at);
    Socket_ReceiveTcp(p.socket, nullptr);
    if (events.empty()) {
      ASSERT_LE(p.socket->ReceiveSize(), std::max(65536, 2 * p.socket->receivedCount)) << at;
    }
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data, payload);
  // Delivery returns the buffer to its resting size, so one large message does not leave the
  // connection holding memory.
  EXPECT_EQ(p.socket->ReceiveSize(), 65536);
  EXPECT_EQ(Network_ReceiveGrowthBytes(), atRest);
}

TEST_F(NetworkTest, TheBuffersOfAllConnectionsTogetherAreBounded) {
  // Five peers each send 15 MiB of a 16 MiB message: four fit in the total.
  constexpr int kPeers = 5;
  constexpr size_t kSent = 15 * 1024 * 1024;
  std::vector<std::unique_ptr<PairedSocket>> peers;
  // Held by pointer because a PairedSocket closes its descriptor and deletes its socket when
  // destroyed; copies made by the vector would do that twice.
  for (int i = 0; i < kPeers; ++i) peers.push_back(std::make_unique<PairedSocket>());
  const std::vector<uint8_t> chunk = Bytes(256 * 1024, 9);
  capture.Take();
  std::vector<bool> closed(kPeers, false);
  for (int i = 0; i < kPeers; ++i) {
    PairedSocket& p = *peers[static_cast<size_t>(i)];
    // The five announcements cost nothing yet; only arriving bytes count. The total allowed is
    // 67108864 bytes, or 64 MiB. Four peers sending 15 MiB each need 60 MiB and fit, a fifth would
    // bring it to 75 MiB, so it alone is closed.
    WriteAll(p.other, Header(kNetMaxMessageSize - 12));
    for (size_t sent = 0; sent < kSent && !closed[static_cast<size_t>(i)];) {
      sent += WriteSome(p.other, chunk.data(), std::min(chunk.size(), kSent - sent));
      closed[static_cast<size_t>(i)] = Socket_ReceiveTcp(p.socket, nullptr) == NetReceive::kClosed;
      // Checked after each receive and not only at the end, so that a short excursion over the
      // limit is caught as well.
      ASSERT_LE(Network_ReceiveGrowthBytes(), kNetReceiveGrowthLimit);
    }
  }
  EXPECT_EQ(closed, (std::vector<bool>{false, false, false, false, true}));
  // The last chunk of 256 KiB may still be partly in the socket, since one receive takes a limited
  // number of bytes, so that much is allowed to be missing.
  for (int i = 0; i < 4; ++i) EXPECT_GE(peers[static_cast<size_t>(i)]->socket->receivedCount, 15 * 1024 * 1024 - 256 * 1024);
  EXPECT_EQ(peers[4]->socket->ReceiveSize(), 65536);
  EXPECT_NE(capture.Take().find("would pass 67108864 bytes; closing the connection from 127.0.0.1"), std::string::npos);
  EXPECT_TRUE(events.empty());
  // What they held is given back with them.
  const int64_t held = Network_ReceiveGrowthBytes();
  peers.clear();
  // Closing the four must return at least the 60 MiB that they had really received.
  EXPECT_LE(Network_ReceiveGrowthBytes(), held - 4 * (15 * 1024 * 1024));
}

TEST_F(NetworkTest, OnePassReadsAtMostItsMessagesAndItsBytes) {
  PairedSocket p;
  const int big = 16 * 1024 * 1024;
  // Asks for a large send buffer, so that the bulk writes below leave plenty waiting before the
  // first receive. The system may grant less, which is why the second half works with the amount
  // actually written.
  setsockopt(p.other, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  // 3000 small packets: 1024 a pass.
  std::vector<uint8_t> wire;
  for (int i = 0; i < 3000; ++i) {
    const std::vector<uint8_t> one = Packet({static_cast<uint8_t>(i)});
    wire.insert(wire.end(), one.begin(), one.end());
  }
  WriteAll(p.other, wire);
  // Packets beyond the 1024th stay for the next call even though their bytes are already there, so
  // the three calls deliver 1024, 1024 and 952. The last payload byte is 2999 modulo 256, which is
  // 183, and shows that none was skipped.
  for (size_t expected : {1024u, 2048u, 3000u}) {
    Socket_ReceiveTcp(p.socket, nullptr);
    EXPECT_EQ(events.size(), expected);
  }
  EXPECT_EQ(events[2999].data, (std::vector<uint8_t>{static_cast<uint8_t>(2999)}));

  // Bytes: a pass takes kNetTcpBytesPerPass of what waits, the rest waits on.
  events.clear();
  const std::vector<uint8_t> message = Packet(Bytes(1024 * 1024, 1));
  const size_t written = WriteSome(p.other, message.data(), message.size());
  // Guards the meaning of the test: if less than a pass's worth were waiting, the byte limit would
  // not be what stops the receive.
  ASSERT_GT(Sock_Available(p.socket->handle), kNetTcpBytesPerPass);
  EXPECT_EQ(Socket_ReceiveTcp(p.socket, nullptr), NetReceive::kReceived);
  EXPECT_EQ(p.socket->receivedCount, kNetTcpBytesPerPass);
  // What the pass did not take has to remain in the kernel's buffer, where it holds the sender
  // back, and not in memory of the run-time.
  EXPECT_EQ(Sock_Available(p.socket->handle), static_cast<int32_t>(written) - kNetTcpBytesPerPass);
  EXPECT_TRUE(events.empty());
}

TEST_F(NetworkTest, AConnectionAwaitingItsLoginHoldsNoPlaceAndGoesAtTheLoginTimeout) {
  UseFakeClock();
  int32_t port = 0;
  const double server = OpenOnFreePort(&port, "network_create_server", {0, 0, 1});
  ASSERT_GE(server, 0);
  qzServer* srv = g_netSlots[static_cast<int>(server)].server;
  Peer idle(port);
  // Waits on the server's own count, because a connection that has not logged in raises no event.
  PassUntil([&] { return Server_PendingCount(srv) == 1; });
  ASSERT_EQ(idle.Read(kNetGreetingSize).size(), static_cast<size_t>(kNetGreetingSize));
  int used = 0;
  for (const NetSocketSlot& slot : g_netSlots) used += slot.used;
  // The waiting connection has taken no slot. If it had one, or counted as a client, it would use
  // up the server's only place and the real client below would be refused.
  EXPECT_EQ(used, 1);  // the server's own

  // The only place of the server goes to the client that logs in.
  Peer real(port);
  PassUntil([&] { return Server_PendingCount(srv) == 2; });
  ASSERT_EQ(real.Read(kNetGreetingSize).size(), static_cast<size_t>(kNetGreetingSize));
  real.Send(LoginRecord());
  ProcessUntil(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 1);
  EXPECT_EQ(real.Read(kNetAcceptSize).size(), static_cast<size_t>(kNetAcceptSize));

  // The idle one stays for the login time-out, then goes without an event.
  FakeNow() += kNetLoginTimeoutMicros;
  // Exactly at the time-out the connection still stays; it goes one microsecond later. The clock
  // has stood still since the connection was made, so the limit can be tested to the microsecond.
  Network_Process();
  EXPECT_EQ(Server_PendingCount(srv), 1);
  capture.Take();
  FakeNow() += 1;
  Network_Process();
  EXPECT_EQ(Server_PendingCount(srv), 0);
  EXPECT_TRUE(idle.Closed());
  EXPECT_NE(capture.Take().find("did not log in within 5000 ms; closing the connection"), std::string::npos);
  EXPECT_EQ(Net_RefusalCount(NetRefusal::kLoginTimeout), 1);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(srv->clientCount, 1);
}

TEST_F(NetworkTest, AMessageThatStopsHalfwayClosesItsConnection) {
  UseFakeClock();
  int32_t port = 0;
  ASSERT_GE(OpenOnFreePort(&port, "network_create_server", {0, 0, 4}), 0);
  Peer peer(port);
  for (int i = 0; i < 20; ++i) Network_Process();
  peer.Read(kNetGreetingSize);
  peer.Send(LoginRecord());
  ProcessUntil(1);
  ASSERT_EQ(events.size(), 1u);
  const qzSocket* client = g_netSlots[events[0].socket].socket;
  // 1000 bytes are announced and 10 sent. The received count includes the header, so it reads 12 +
  // 10 = 22 here and 32 after the next ten bytes.
  peer.Send(Packet(Bytes(10, 0), 1000));
  PassUntil([&] { return client->receivedCount == 22; });
  // Each byte that comes starts the time again.
  FakeNow() += kNetStalledMessageMicros;
  Network_Process();
  // The full stall time has passed but not been exceeded, so the connection is still open and
  // these bytes restart the count. Had the time run from the start of the message, the second step
  // would already close it.
  peer.Send(Bytes(10, 0));
  PassUntil([&] { return client->receivedCount == 32; });
  FakeNow() += kNetStalledMessageMicros;
  Network_Process();
  EXPECT_EQ(events.size(), 1u);
  FakeNow() += 1;
  capture.Take();
  Network_Process();
  ASSERT_EQ(events.size(), 2u);
  // This client had logged in and been announced to the game, so its removal is a disconnect
  // event. A connection dropped before its login gives none.
  EXPECT_EQ(events[1].type, 2);
  EXPECT_NE(capture.Take().find("got no byte for 10000 ms; closing the connection"), std::string::npos);
  EXPECT_TRUE(peer.Closed());
}

// The accept queue of a listening socket: its length and its maximum.
std::pair<int, int> AcceptQueue(SocketHandle listening) {
  // On Linux, TCP_INFO on a listening socket reports the number of connections waiting for accept
  // in tcpi_unacked and the backlog in tcpi_sacked. If the call fails, both stay zero from the
  // initialisation.
  tcp_info info{};
  socklen_t length = sizeof info;
  getsockopt(listening, IPPROTO_TCP, TCP_INFO, &info, &length);
  return {static_cast<int>(info.tcpi_unacked), static_cast<int>(info.tcpi_sacked)};
}

TEST_F(NetworkTest, AServerListensWithTheSystemsBacklogAndAcceptsEveryWaitingConnectionEachPass) {
  int systemMax = 0;
  std::ifstream("/proc/sys/net/core/somaxconn") >> systemMax;
  ASSERT_GT(systemMax, 0);
  int32_t port = 0;
  const double server = OpenOnFreePort(&port, "network_create_server", {0, 0, 1014});
  ASSERT_GE(server, 0);
  qzServer* srv = g_netSlots[static_cast<int>(server)].server;
  // The kernel cuts a requested backlog down to somaxconn, so equality means the server asked for
  // at least that much.
  EXPECT_EQ(AcceptQueue(srv->listening->handle).second, systemMax);
  // No more than the queue can hold, since connections beyond it would not complete and the wait
  // below could not reach the count.
  const int count = std::min(200, systemMax);
  std::vector<SocketHandle> peers;
  uint32_t address = 0;
  Sock_ResolveIPv4("127.0.0.1", &address);
  for (int i = 0; i < count; ++i) {
    peers.push_back(Sock_OpenTcp());
    // Set before connecting, so that each connect returns at once. The kernel finishes the
    // handshakes while the test makes no network pass, and the queue fills to `count`.
    Sock_SetNonBlocking(peers.back(), true);
    Sock_Connect(peers.back(), address, static_cast<uint16_t>(port));
  }
  for (int i = 0; i < 400 && AcceptQueue(srv->listening->handle).first < count; ++i) usleep(5000);
  ASSERT_EQ(AcceptQueue(srv->listening->handle).first, count);
  Network_Process();
  // One pass accepts no more than kNetAcceptsPerPass, and the second has to take all that remain.
  // The figure of 200 thus relies on being at most twice that limit.
  EXPECT_EQ(Server_PendingCount(srv), std::min(count, kNetAcceptsPerPass));
  Network_Process();
  EXPECT_EQ(Server_PendingCount(srv), count);
  EXPECT_EQ(AcceptQueue(srv->listening->handle).first, 0);
  for (SocketHandle h : peers) Sock_Close(h);
}

TEST_F(NetworkTest, AClientThatAFullServerRefusesFailsAtOnce) {
  int32_t port = 0;
  ASSERT_GE(OpenOnFreePort(&port, "network_create_server", {0, 0, 1}), 0);
  Peer first(port);
  for (int i = 0; i < 20; ++i) Network_Process();
  first.Read(kNetGreetingSize);
  first.Send(LoginRecord());
  ProcessUntil(1);
  ASSERT_EQ(events.size(), 1u);
  // Not at the end of the 50 s connect time-out: at the farewell.
  CallFunction("network_set_config", {1, 1});
  const double client = CallReal("network_create_socket", {0});
  EXPECT_EQ(CallReal("network_connect", {client, "127.0.0.1", port}), 0);
  // This waits about two seconds at the longest, far less than the connect time-out, so an event
  // in time shows that the client recognised the refusal itself.
  ProcessUntil(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].type, 4);
  EXPECT_EQ(events[1].succeeded, 0);
}

// A sink for datagrams that never acknowledges: the sequence numbers of the
// reliable datagrams it got from `fromPort` (other processes of this binary
// use loopback at the same time).
std::vector<uint32_t> DrainSequences(SocketHandle sink, int32_t fromPort) {
  std::vector<uint32_t> got;
  std::vector<uint8_t> ready;
  // Ends when nothing has come for 20 ms of real time; the fake clock plays no part. The sequence
  // number is read from byte 8, so datagrams shorter than the reliable header are skipped.
  while (Sock_PollReadable({sink}, 20, &ready) > 0) {
    uint8_t b[2048];
    uint16_t port = 0;
    const int32_t n = Sock_RecvFrom(sink, b, sizeof b, nullptr, &port);
    if (n >= kRudpHeaderSize && port == fromPort) got.push_back(NetWire_GetU32(b + 8));
  }
  return got;
}

TEST_F(NetworkTest, ADatagramNeverAcknowledgedIsResentUpToItsLimitAndThenDroppedWithItsPeer) {
  UseFakeClock();
  int32_t senderPort = 0;
  const double sender = OpenOnFreePort(&senderPort, "network_create_socket_ext", {1, 0});
  ASSERT_GE(sender, 0);
  CallFunction("network_set_config", {2, sender});
  const SocketHandle sink = Sock_OpenUdp();
  Sock_BindAddress(sink, htonl(INADDR_LOOPBACK), 0);
  const int32_t sinkPort = Sock_LocalPort(sink);
  const int32_t buffer = Buffer_New(4, 0, 1);
  for (int i = 0; i < 2; ++i) CallFunction("network_send_udp", {sender, "localhost", sinkPort, buffer, 4});
  capture.Take();
  std::vector<uint32_t> all;
  // Five rounds more than the permitted resends, so that a sender which went on past the limit
  // would be caught by the counts below.
  for (int i = 0; i < kRudpMaxResends + 5; ++i) {
    const std::vector<uint32_t> got = DrainSequences(sink, senderPort);
    all.insert(all.end(), got.begin(), got.end());
    // Each round moves time by just over three seconds and makes one pass, so a waiting datagram
    // is sent again at most once per round.
    FakeNow() += 3000001;
    Network_Process();
  }
  const std::vector<uint32_t> got = DrainSequences(sink, senderPort);
  all.insert(all.end(), got.begin(), got.end());
  // The first sending plus the resends. With the 10 resends named in the console text, each of the
  // two datagrams arrives 11 times and the sink gets 22 in all.
  EXPECT_EQ(std::count(all.begin(), all.end(), 1u), 1 + kRudpMaxResends);
  EXPECT_EQ(std::count(all.begin(), all.end(), 2u), 1 + kRudpMaxResends);
  EXPECT_EQ(all.size(), static_cast<size_t>(2 * (1 + kRudpMaxResends)));
  EXPECT_EQ(RUDP_PendingCount(), 0);
  const std::string console = capture.Take();
  EXPECT_NE(console.find("RELY: no acknowledgement from 127.0.0.1:" + std::to_string(sinkPort) + " after 10 resends"),
            std::string::npos);
  // Searches again behind the first match: two datagrams were given up, but the message is for the
  // peer and appears once.
  EXPECT_EQ(console.find("RELY: no acknowledgement", console.find("RELY: no acknowledgement") + 1), std::string::npos);
  Buffer_Free(buffer);
  Sock_Close(sink);
}

// --- load on loopback: many peers at once, bounded in count and time ---

class NetworkLoadTest : public NetworkTest {};

// Listing the directory opens a descriptor too, and it is counted. As each call includes its own,
// comparing two results cancels it out.
int OpenFiles() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Connections to the port, not waiting for them to be through.
std::vector<SocketHandle> ConnectMany(int count, int32_t port) {
  uint32_t address = 0;
  Sock_ResolveIPv4("127.0.0.1", &address);
  std::vector<SocketHandle> peers;
  for (int i = 0; i < count; ++i) {
    peers.push_back(Sock_OpenTcp());
    // Without this a connect could wait for room in the server's queue, which only a pass on this
    // same thread can make. The result of the connect is left unchecked for that reason, and the
    // caller closes the handles.
    Sock_SetNonBlocking(peers.back(), true);
    Sock_Connect(peers.back(), address, static_cast<uint16_t>(port));
  }
  return peers;
}

TEST_F(NetworkLoadTest, TwoHundredConnectionsAnnouncingSixteenMiBHoldLittle) {
  int32_t port = 0;
  const double server = OpenOnFreePort(&port, "network_create_server", {0, 0, 1014});
  ASSERT_GE(server, 0);
  qzServer* srv = g_netSlots[static_cast<int>(server)].server;
  const int64_t atRest = Network_ReceiveBufferBytes();
  std::vector<SocketHandle> peers = ConnectMany(200, port);
  PassUntil([&] { return Server_PendingCount(srv) == 200; });
  ASSERT_EQ(Server_PendingCount(srv), 200);
  // The first hundred announce 16 MiB before their login, the others after
  // it, and send 64 KiB of it.
  std::vector<std::vector<uint8_t>> wire(200);
  const std::vector<uint8_t> greeting(kNetGreetingSize);
  std::vector<uint8_t> announce = Header(kNetMaxMessageSize - 12);
  const std::vector<uint8_t> part = Bytes(64 * 1024, 3);
  announce.insert(announce.end(), part.begin(), part.end());
  for (size_t i = 0; i < 200; ++i) {
    // Peers 100 to 199 send the login and the announcement back to back. The server must take only
    // the 16 login bytes and leave what follows to the message reader. Peers 0 to 99 send no
    // login, so their login fails and they are dropped.
    if (i >= 100) wire[i] = LoginRecord();
    wire[i].insert(wire[i].end(), announce.begin(), announce.end());
  }
  std::vector<size_t> sent(200, 0);
  int64_t most = 0;
  auto done = [&] {
    // Finished when the hundred logins have been announced, no connection is still undecided, and
    // each client holds 12 + 65536 = 65548 bytes. The listening socket is itself in the client
    // list and is skipped.
    if (events.size() < 100 || Server_PendingCount(srv) != 0) return false;
    for (qzSocket* c : srv->clients) {
      if (c != srv->listening && c->receivedCount != static_cast<int32_t>(12 + part.size())) return false;
    }
    return true;
  };
  for (int round = 0; round < 400 && !done(); ++round) {
    for (size_t i = 0; i < 200; ++i) sent[i] += WriteSome(peers[i], wire[i].data() + sent[i], wire[i].size() - sent[i]);
    Network_Process();
    most = std::max(most, Network_ReceiveBufferBytes() - atRest);
    // The bound is 100 MB. Reserving the announced 16 MiB for each of 200 connections would take
    // about 3.3 GB.
    ASSERT_LT(most, 100 * 1000 * 1000);
    usleep(2000);
  }
  EXPECT_TRUE(done());
  EXPECT_EQ(srv->clientCount, 100);
  std::cout << "most held by 200 connections: " << most << " bytes\n";
  for (SocketHandle h : peers) Sock_Close(h);
}

TEST_F(NetworkLoadTest, AThousandIdleConnectionsKeepNoRealClientOutAndTakeFewFiles) {
  UseFakeClock();
  int32_t port = 0;
  const double server = OpenOnFreePort(&port, "network_create_server", {0, 0, 32});
  ASSERT_GE(server, 0);
  qzServer* srv = g_netSlots[static_cast<int>(server)].server;
  // A process of its own holds the idle connections, with files enough; it
  // ends when the test lets it go or ends itself.
  int ready[2], release[2];
  // `ready` carries one byte from the child once its connections are through. `release` carries no
  // data: the child waits on it until the parent closes its end.
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Makes the kernel end the child if the test process dies without running its guard.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(ready[0]);
    // The child must give up its copy of the writing end. While it held one, its read below would
    // not see the end of the pipe when the parent closes.
    close(release[1]);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // 1000 sockets may exceed the usual soft limit on open files, so it is raised as far as the
    // hard limit allows. Only the child is affected.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    std::vector<SocketHandle> idle = ConnectMany(1000, port);
    std::vector<pollfd> fds;
    for (SocketHandle h : idle) fds.push_back(pollfd{h, POLLOUT, 0});
    for (int i = 0; i < 300; ++i) {
      poll(fds.data(), fds.size(), 100);
      // Any result counts, including an error or a hang-up, because the server may already have
      // dropped some of the connections.
      if (std::all_of(fds.begin(), fds.end(), [](const pollfd& p) { return p.revents != 0; })) break;
    }
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    // Returns 0 when the parent closes the pipe, which is the normal way out. _exit is used
    // throughout so that the copied test process runs no destructors or exit handlers and does not
    // flush output twice.
    if (read(release[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  // Whatever way the test ends, the child goes with it.
  struct ChildGuard {
    // -1 in `child` or `release` means that the test has dealt with it already. Otherwise the
    // destructor kills the child and waits for it, so that a failed ASSERT leaves neither a
    // running process nor a zombie.
    pid_t child;
    int ready;
    int release;
    ~ChildGuard() {
      if (release >= 0) close(release);
      close(ready);
      if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
      }
    }
  } guard{child, ready[0], release[1]};
  // Taken after the pipes are set up and before the first pass, so that any increase is due to
  // accepted connections.
  const int filesAtRest = OpenFiles();
  bool childReady = false;
  std::vector<uint8_t> readable;
  // Goes on until the child has reported and the accept queue is empty. The byte in the pipe is
  // not read, and `childReady` is remembered once set. The file count is checked in each round, so
  // a brief excess fails too.
  for (int i = 0; i < 4000 && !(childReady && AcceptQueue(srv->listening->handle).first == 0); ++i) {
    Network_Process();
    childReady = childReady || Sock_PollReadable({ready[0]}, 0, &readable) > 0;
    ASSERT_LE(OpenFiles(), filesAtRest + kNetMaxPendingLogins);
    usleep(2000);
  }
  ASSERT_TRUE(childReady);
  EXPECT_EQ(Server_PendingCount(srv), kNetMaxPendingLogins);
  FILE* file = std::fopen("/proc/self/status", "r");
  EXPECT_NE(file, nullptr);
  if (file) std::fclose(file);

  // A real client gets in with no time passing.
  {
    Peer real(port);
    // Only looks at how much has arrived and leaves it for the Read below. The clock has not
    // moved, so none of the waiting logins can have expired: the newcomer is served although the
    // number waiting was at its limit.
    PassUntil([&] { return Sock_Available(real.h) >= kNetGreetingSize; });
    ASSERT_EQ(real.Read(kNetGreetingSize).size(), static_cast<size_t>(kNetGreetingSize));
    real.Send(LoginRecord());
    ProcessUntil(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 1);
    // The idle ones go at the login time-out.
    FakeNow() += kNetLoginTimeoutMicros + 1;
    Network_Process();
    EXPECT_EQ(Server_PendingCount(srv), 0);
    EXPECT_EQ(srv->clientCount, 1);
    EXPECT_LE(OpenFiles(), filesAtRest + 2);  // the real client's two ends
  }
  // Let go, the child ends of itself.
  close(guard.release);
  // Stops the guard from closing this descriptor number again, by which time it might belong to
  // something else.
  guard.release = -1;
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  // The child has been reaped, so its process id may be reused; the guard must not send a signal
  // to it.
  guard.child = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(NetworkLoadTest, AFastSenderGetsAtMostAPassWorthOfMessagesDeliveredInOnePass) {
  int32_t port = 0;
  ASSERT_GE(OpenOnFreePort(&port, "network_create_server", {0, 0, 4}), 0);
  Peer peer(port);
  for (int i = 0; i < 20; ++i) Network_Process();
  peer.Read(kNetGreetingSize);
  peer.Send(LoginRecord());
  ProcessUntil(1);
  ASSERT_EQ(events.size(), 1u);
  const qzSocket* client = g_netSlots[events[0].socket].socket;
  std::vector<uint8_t> wire;
  for (int i = 0; i < 3000; ++i) {
    const std::vector<uint8_t> one = Packet({static_cast<uint8_t>(i)});
    wire.insert(wire.end(), one.begin(), one.end());
  }
  peer.Send(wire);
  // Waits without a pass until all 39000 bytes, 3000 packets of 13, are in the kernel. The single
  // pass that follows is then stopped by its message limit and not by a lack of data.
  for (int i = 0; i < 400 && Sock_Available(client->handle) < static_cast<int32_t>(wire.size()); ++i) usleep(5000);
  ASSERT_EQ(Sock_Available(client->handle), static_cast<int32_t>(wire.size()));
  Network_Process();
  // The 1 is the connect event from the login. The rest follow over further passes, up to 1 +
  // 3000.
  EXPECT_EQ(events.size(), 1u + kNetTcpMessagesPerPass);
  ProcessUntil(3001);
  EXPECT_EQ(events.size(), 3001u);
}

TEST_F(NetworkLoadTest, AFloodOfReliableSendersLeavesABoundedPeerTableAndNothingToResend) {
  UseFakeClock();
  int32_t port = 0;
  const double receiver = OpenOnFreePort(&port, "network_create_socket_ext", {1, 0});
  ASSERT_GE(receiver, 0);
  CallFunction("network_set_config", {2, receiver});
  const SocketHandle receiving = g_netSlots[static_cast<int>(receiver)].socket->handle;
  uint32_t address = 0;
  Sock_ResolveIPv4("127.0.0.1", &address);
  std::set<int32_t> ports;
  capture.Take();
  uint32_t sequence = 1;
  for (int batch = 0; batch < 250; ++batch) {
    for (int i = 0; i < 100; ++i, ++sequence) {
      const SocketHandle h = Sock_OpenUdp();
      // The sequence number differs for each datagram, so one from a port the system hands out a
      // second time is not dropped as already received.
      const std::vector<uint8_t> d = Reliable(1, sequence, {'x'});
      Sock_SendTo(h, address, static_cast<uint16_t>(port), d.data(), static_cast<int32_t>(d.size()));
      // The system gives the socket its port on the first send, so it is read after sending and
      // before closing.
      ports.insert(Sock_LocalPort(h));
      Sock_Close(h);
    }
    // The receiver is emptied after each batch of 100, so that its socket buffer does not overflow
    // and lose most of the flood. The peer limit is then checked 250 times while the table is
    // under pressure.
    for (int i = 0; i < 100 && Sock_Available(receiving) > 0; ++i) Network_Process();
    ASSERT_LE(RUDP_PeerCount(), kRudpMaxPeers);
    ASSERT_EQ(RUDP_PendingCount(), 0);
  }
  // Makes sure the flood was large enough to matter: more than four times as many senders as the
  // table has room for.
  EXPECT_GT(ports.size(), static_cast<size_t>(4 * kRudpMaxPeers));
  EXPECT_EQ(RUDP_PeerCount(), kRudpMaxPeers);
  EXPECT_GT(events.size(), static_cast<size_t>(4 * kRudpMaxPeers));
  // The acknowledgements go once; nothing waits to be resent.
  for (int i = 0; i < 20; ++i) {
    // Twenty steps of just over a second give an acknowledgement wrongly kept for resending time
    // to show up in the pending count.
    FakeNow() += 1000001;
    Network_Process();
    EXPECT_EQ(RUDP_PendingCount(), 0);
  }
  const std::string console = capture.Take();
  const size_t evicted = console.find("RELY: 1024 peers known; forgetting");
  EXPECT_NE(evicted, std::string::npos);
  // The table is full for most of the run and peers are evicted thousands of times, yet the
  // console text may appear only once. The evictions are counted separately: with over 4 times the
  // limit seen and only the limit kept, more than 3 times the limit have to have gone.
  EXPECT_EQ(console.find("RELY: 1024 peers known", evicted + 1), std::string::npos);
  EXPECT_GT(Net_RefusalCount(NetRefusal::kRudpPeerEvicted), 3 * kRudpMaxPeers);
}

}  // namespace
