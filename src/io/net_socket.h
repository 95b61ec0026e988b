// One TCP or UDP socket of the game's network functions, of a server's
// clients or of a server's listening side: the socket-level operations with
// their console reports, and the message layer above them (framed packets,
// raw bytes and datagrams in, data events out; the client side of the
// connect handshake). Wire words are in io/net_wire.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sockets.h"

struct qzServer;

// How much one TCP socket is read in one pass of the network step, so that a
// fast peer cannot hold the frame: complete messages handed on, and bytes
// taken from the system (at 60 passes a second, 15 MiB/s per connection).
// What is left stays with the system for the next pass.
constexpr int32_t kNetTcpMessagesPerPass = 1024;
constexpr int32_t kNetTcpBytesPerPass = 256 * 1024;
// What the receive buffers of all sockets together may hold beyond the sizes
// they were made with. A message is gathered in a buffer that grows only as
// its bytes come, never to the size its header announces; a message that
// would need more than is left closes its connection.
constexpr int64_t kNetReceiveGrowthLimit = 64 * 1024 * 1024;
// A framed message that gets no byte for this long closes its connection:
// its peer has stopped halfway, and the bytes it holds are wanted elsewhere.
constexpr int64_t kNetStalledMessageMicros = 10 * 1000 * 1000;

struct qzSocket {
  explicit qzSocket(int32_t kind);
  // An accepted client: its handle, kind and, when asked, a 4096-byte
  // receive buffer.
  qzSocket(SocketHandle handle, int32_t kind, bool makeReceiveBuffer);
  // Socket_Destroy: closes both handles.
  ~qzSocket();
  qzSocket(const qzSocket&) = delete;
  qzSocket& operator=(const qzSocket&) = delete;

  SocketHandle handle = kNoSocket;
  SocketHandle broadcastHandle = kNoSocket;
  int32_t kind = 0;   // 0 TCP, 1 UDP, 2 Bluetooth (no operation supports it)
  int32_t state = 0;  // on a server: 0 none, 1 awaiting the login, 2 connected, 3 closed
  uint8_t debugger = 0;
  uint8_t connecting = 0;
  uint8_t handshakeWanted = 0;
  uint8_t handshaking = 0;
  uint8_t reliable = 0;
  int32_t handshakeStep = 0;
  int64_t handshakeTime = 0;
  int64_t connectStart = 0;
  std::vector<uint8_t> receiveBuffer;  // receiveSize is its size
  std::vector<uint8_t> sendBuffer;
  std::vector<uint8_t> deliveryBuffer;
  int32_t slot = -1;
  char peerText[16] = {};
  int32_t peerPort = 0;
  int32_t receiveTimeout = 120;
  int32_t sendTimeout = 120;
  int32_t expectedSize = 0;  // 0 none, -1 raw data, else the message's size with its header
  int32_t receivedCount = 0;
  // The size the receive buffer was made with, and goes back to after a
  // larger message.
  int32_t receiveBaseSize = 0;
  // Net_Now when the last bytes came, and when a server accepted it.
  int64_t lastReceiveTime = 0;
  int64_t acceptTime = 0;
  // Counted against its server's maximum: logged in, or a raw server's.
  bool counted = false;
  // What the receive buffer is counted as in the totals of every socket.
  int64_t chargedBytes = 0;
  int64_t chargedGrowth = 0;
  // Set when the game destroyed the socket while the network code still held
  // it; the object is freed once that code is done (Network_Process).
  bool dead = false;

  int32_t ReceiveSize() const { return static_cast<int32_t>(receiveBuffer.size()); }
};

// Module settings (network_set_config).
extern int32_t g_netConnectTimeoutMs;  // 50000 at start
extern bool g_netNonBlockingConnect;

// The clock of the network's time-outs (microseconds, Timing_Time unless a
// test sets its own; null goes back to Timing_Time).
int64_t Net_Now();
void Net_SetClock(int64_t (*clock)());

// A line on the debug console (printf form).
void Net_Console(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What a peer was refused. The first refusal of each kind is printed, later
// ones only counted, so that a flood prints one line and not one a frame.
enum class NetRefusal {
  kAcceptFailed,      // the system would not hand over a connection
  kLoginTimeout,      // no login record within kNetLoginTimeoutMicros
  kPendingEvicted,    // the oldest connection awaiting its login made room
  kStalledMessage,    // a message got no byte for kNetStalledMessageMicros
  kReceiveLimit,      // a message would pass kNetReceiveGrowthLimit
  kRudpPeerEvicted,   // the peer heard from least recently made room
  kRudpResendLimit,   // a datagram never acknowledged, and its peer, dropped
  kCount
};
void Net_Refuse(NetRefusal kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
int64_t Net_RefusalCount(NetRefusal kind);
// Prints the next refusal of every kind again and zeroes the counts (game end).
void Net_ResetRefusals();

// The bytes of every socket's receive buffer, and what they hold beyond the
// sizes they were made with (bounded by kNetReceiveGrowthLimit for TCP).
int64_t Network_ReceiveBufferBytes();
int64_t Network_ReceiveGrowthBytes();
void Net_HexDump(const uint8_t* bytes, int32_t length);

int Socket_Startup();
int Socket_CreateHandle(qzSocket* s);
int Socket_Create(qzSocket* s);
int Socket_SetTimeouts(qzSocket* s, int32_t receiveMs, int32_t sendMs);
int Socket_Bind(qzSocket* s, uint16_t port);
int Socket_Listen(qzSocket* s, int backlog);
int32_t Socket_SendRaw(qzSocket* s, const void* bytes, int32_t length);
int Socket_SendTo(qzSocket* s, const char* host, int32_t port, const void* bytes, int32_t length);
int Socket_SendBroadcast(qzSocket* s, int32_t port, const void* bytes, int32_t length);
int32_t Socket_BytesAvailable(qzSocket* s);
void Socket_Close(qzSocket* s);
// "localhost" is 127.0.0.1; false when the name gives no address.
bool Socket_ResolveAddress(const char* host, uint32_t* address);
// The dotted text of the host's address, or "" when it cannot be resolved.
std::string Socket_Resolve(const char* host);
int Socket_ConnectTo(qzSocket* s, const char* host, int32_t port);
// Prints the text of the last socket error (codes without a text print
// nothing).
void Socket_ReportError();
void Socket_ReportErrorCode(int code);
// The console text of a socket error code, or null.
const char* Socket_ErrorText(int code);

// A new receive buffer of size bytes, which is also the size it returns to.
void Socket_AllocReceiveBuffer(qzSocket* s, int32_t size);
// True when a framed message is under way and no byte of it came for
// kNetStalledMessageMicros.
bool Socket_MessageStalled(const qzSocket* s, int64_t now);
// Forgets the message under way; the receive buffer goes back to its base
// size.
void Socket_DropMessage(qzSocket* s);
int32_t Socket_SendPacket(qzSocket* s, const void* bytes, int32_t length);
int32_t Socket_SendUdp(qzSocket* s, const char* host, int32_t port, const void* bytes, int32_t length, bool framed);

enum class NetReceive { kNothing, kReceived, kClosed };
// Reads what has arrived on a TCP socket, at most kNetTcpMessagesPerPass
// messages and kNetTcpBytesPerPass bytes, and hands each complete message to
// the server (when given) or raises it as a data event. A client of a server
// that has not logged in is read only up to the size of the login record.
// kClosed: the connection must be closed: the peer announced a message beyond
// kNetMaxMessageSize (or, before its login, beyond the login record; or a
// malformed debugger header), or its message would pass
// kNetReceiveGrowthLimit. Nothing was allocated for it.
NetReceive Socket_ReceiveTcp(qzSocket* s, qzServer* server);
void Socket_ReceiveUdp(qzSocket* s);
// One complete message as a data event of the socket's slot; bytes null: the
// receive buffer.
void Socket_DeliverData(qzSocket* s, int32_t size, const uint8_t* bytes);
int Socket_Connect(qzSocket* s, const char* host, int32_t port);
void Socket_Poll(qzSocket* s);
int Socket_HandshakeStep(qzSocket* s);
int32_t Socket_ReadAvailable(qzSocket* s, int32_t maximum);
int32_t Socket_ReadWithTimeout(qzSocket* s, int32_t ms, int32_t maximum);
