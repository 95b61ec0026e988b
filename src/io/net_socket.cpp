/*
 * Opens and connects sockets, sends on them, and cuts what arrives into messages for the game. A
 * TCP read keeps its place between passes in expectedSize and receivedCount: expectedSize is 0
 * between messages, the whole size within a framed one, and -1 for data without a known header.
 * Whole messages go to Server_OnClientMessage for a server's client, otherwise straight to
 * Socket_DeliverData. Receive buffers grow for large messages and shrink afterwards, charged to
 * totals shared by all sockets. A client connects either within Socket_Connect or, with
 * g_netNonBlockingConnect set, step by step through Socket_Poll, which raises the result event.
 */
#include "io/net_socket.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "io/net_server.h"
#include "io/net_wire.h"
#include "io/network.h"
#include "io/rudp.h"
#include "core/startup_settings.h"
#include "core/game_clock.h"

// Bounds the wait for the connect itself and, in the non-blocking handshake, each of the two waits
// for the server separately.
int32_t g_netConnectTimeoutMs = 50000;
// When set, a return of 0 from Socket_ConnectTo means only that the connect has begun; Socket_Poll
// must then be called until the result event comes.
bool g_netNonBlockingConnect = false;

namespace {

constexpr int32_t kHandshakeWaitMs = 5000;
// Datagrams read from one socket in one pass at most, so that a flood cannot
// hold the step.
constexpr int kNetSocketDatagramsPerPass = 4096;
// The copy of a delivered message is kept for the next one up to this size.
constexpr int32_t kDeliveryKeptSize = 65536;

bool NetworkDebug() { return g_startupSettings.networkDebug; }

void SetPeer(qzSocket* s, uint32_t address, int32_t port) {
  Sock_AddressText(address, s->peerText, sizeof s->peerText);
  s->peerPort = port;
}

void CloseHandle(qzSocket* s) {
  Sock_Close(s->handle);
  s->handle = kNoSocket;
}

// The milliseconds are widened before the multiplication: 3000000 ms is 3000000000 microseconds,
// more than 32 bits with a sign can hold. A wait of exactly ms has not expired yet.
bool Expired(int64_t since, int32_t ms) { return Timing_Time() - since > static_cast<int64_t>(ms) * 1000; }

// Null means Timing_Time. Only Net_Now follows a replaced clock, so login and stalled-message
// checks do, while the connect and handshake time-outs keep to Timing_Time.
int64_t (*g_clock)() = nullptr;

// What the receive buffers of all living sockets hold, and the part of it beyond their base sizes;
// only the second is limited. Both are atomic because more than one thread may resize buffers.
std::atomic<int64_t> g_receiveBytes{0};
std::atomic<int64_t> g_receiveGrowth{0};

struct RefusalState {
  std::atomic<bool> printed{false};
  std::atomic<int64_t> count{0};
};
RefusalState g_refusals[static_cast<int>(NetRefusal::kCount)];

// The receive buffer becomes exactly size bytes, keeping its first keep
// bytes, and is counted in the totals; growth is what it holds beyond its
// base size.
void SetReceiveBuffer(qzSocket* s, int32_t size, int32_t keep, int64_t growth) {
  // A fresh vector is swapped in rather than the old one resized, because shrinking a vector by
  // resize would keep its memory.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // keep is cut to both the old and the new size, so the copy can neither read nor write past a
  // buffer.
  keep = std::min({keep, size, s->ReceiveSize()});
  if (keep > 0) std::memcpy(bytes.data(), s->receiveBuffer.data(), static_cast<size_t>(keep));
  s->receiveBuffer.swap(bytes);
  // Only the difference from what this socket was charged before is added: going from 4096 to 8192
  // bytes adds 4096 to the total.
  g_receiveBytes += size - s->chargedBytes;
  g_receiveGrowth += growth - s->chargedGrowth;
  s->chargedBytes = size;
  s->chargedGrowth = growth;
}

// Doubles the receive buffer, up to end bytes (the message's size). false
// when it cannot: at the end already, or beyond what all buffers may hold
// together (*overLimit).
bool GrowReceive(qzSocket* s, int32_t end, bool* overLimit) {
  *overLimit = false;
  const int32_t size = s->ReceiveSize();
  if (end <= size) return false;
  // With a base of 4096 and a message of 10000 bytes the buffer goes to 8192, then to 10000. The
  // growth charged is 4096 at first and 1808 more at the second step, 5904 in all. Doubling is
  // done in 64 bits so that it cannot overflow.
  const int32_t grown = static_cast<int32_t>(std::min<int64_t>(end, static_cast<int64_t>(size) * 2));
  const int64_t growth = std::max<int64_t>(0, grown - s->receiveBaseSize);
  const int64_t more = growth - s->chargedGrowth;
  // Taken first, so that the debugger's poll thread cannot take the same
  // bytes meanwhile.
  if (g_receiveGrowth.fetch_add(more) + more > kNetReceiveGrowthLimit) {
    // The bytes were taken before the check, so a refusal has to give them back.
    g_receiveGrowth -= more;
    *overLimit = true;
    return false;
  }
  // Set before the call so that SetReceiveBuffer finds no difference in growth and does not charge
  // it a second time.
  s->chargedGrowth = growth;  // taken above
  SetReceiveBuffer(s, grown, s->receivedCount, growth);
  return true;
}

// Back to the base size once a larger message has been handed on.
void ShrinkReceive(qzSocket* s) {
  // receivedCount must be 0, or the start of a message still being read would be lost. Passing a
  // growth of 0 gives this socket's share back to the common limit.
  if (s->ReceiveSize() > s->receiveBaseSize && s->receivedCount == 0) SetReceiveBuffer(s, s->receiveBaseSize, 0, 0);
}

// Reads up to 12 bytes of a new message and works out its size (never
// allocating for it). The bytes read; 0 when none; -1 when the header
// announces more than limit, or is malformed.
int32_t ReadHeader(qzSocket* s, int32_t limit, bool awaitingLogin) {
  // Asking what is available first keeps the read from waiting on a blocking socket.
  if (Socket_BytesAvailable(s) <= 0 || s->ReceiveSize() < static_cast<int32_t>(kNetPacketHeaderSize)) return 0;
  const int32_t n = Sock_Recv(s->handle, s->receiveBuffer.data(), kNetPacketHeaderSize);
  if (n <= 0) return 0;
  s->receivedCount = n;
  // Until a full, known header is recognised the bytes count as raw data. The -1 also keeps the
  // receive loop from reading another header before they are handed on.
  s->expectedSize = -1;
  if (n < static_cast<int32_t>(kNetPacketHeaderSize)) return n;
  const uint8_t* b = s->receiveBuffer.data();
  const uint32_t magic = NetWire_GetU32(b);
  const uint32_t headerSize = NetWire_GetU32(b + 4);
  const uint32_t third = NetWire_GetU32(b + 8);
  uint64_t size = 0;
  if (magic == kNetPacketMagic && headerSize == kNetPacketHeaderSize) {
    // Added in 64 bits: an announced 0xFFFFFFFF would wrap round to 11 in 32 bits and pass the
    // limit, whereas here it becomes 4294967307 and is refused.
    size = static_cast<uint64_t>(third) + kNetPacketHeaderSize;
  } else if (magic == kNetDebuggerMagic && headerSize == kNetDebuggerHeaderSize) {
    // A debugger message's third word already counts its header, unlike a packet's, which counts
    // the payload alone.
    size = third;
    if (size < kNetDebuggerMinSize) {
      Net_Console("Network: debugger message of %u bytes from %s is shorter than its header, closing the connection\n",
                  third, s->peerText);
      return -1;
    }
  } else {
    return n;
  }
  // Checked before the size is narrowed to 32 bits and before any buffer grows for it.
  if (size > static_cast<uint64_t>(limit)) {
    if (awaitingLogin) {
      // Nothing bigger than the login record comes before it.
      Net_Console("ERROR: login failed\n");
    } else {
      Net_Console("Network: message of %llu bytes from %s is beyond the limit of %d bytes, closing the connection\n",
                  static_cast<unsigned long long>(size), s->peerText, limit);
    }
    return -1;
  }
  s->expectedSize = static_cast<int32_t>(size);
  return n;
}

void FlushRaw(qzSocket* s, qzServer* server) {
  // Raw data has no end mark, so whatever a pass brought is handed on as one piece. A framed
  // message still incomplete has a positive expectedSize and stays for the next pass.
  if (s->expectedSize <= 0 && s->receivedCount > 0) {
    const int32_t size = s->receivedCount;
    s->expectedSize = 0;
    s->receivedCount = 0;
    if (server) {
      // A false answer means the client was dropped, and s is left alone from then on.
      if (!Server_OnClientMessage(server, s, s->receiveBuffer.data(), size)) return;
    } else {
      Socket_DeliverData(s, size, nullptr);
    }
    if (!s->dead) ShrinkReceive(s);
  }
}

}  // namespace

qzSocket::qzSocket(int32_t k) : kind(k) {}

qzSocket::qzSocket(SocketHandle h, int32_t k, bool makeReceiveBuffer) : handle(h), kind(k) {
  // A socket made by the other constructor has no receive buffer, and the receive functions return
  // at once until Socket_AllocReceiveBuffer gives it one.
  if (makeReceiveBuffer) Socket_AllocReceiveBuffer(this, 4096);
}

// The socket's charges leave the shared totals with it; without that the growth limit would fill
// up with buffers that no longer exist.
qzSocket::~qzSocket() {
  Sock_Close(handle);
  Sock_Close(broadcastHandle);
  g_receiveBytes -= chargedBytes;
  g_receiveGrowth -= chargedGrowth;
}

int64_t Net_Now() { return g_clock ? g_clock() : Timing_Time(); }

void Net_SetClock(int64_t (*clock)()) { g_clock = clock; }

// Every refusal is counted, but only the first of its kind is printed. The exchange lets exactly
// one caller see false, even when two threads refuse at once.
void Net_Refuse(NetRefusal kind, const char* format, ...) {
  RefusalState& state = g_refusals[static_cast<int>(kind)];
  ++state.count;
  if (state.printed.exchange(true)) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Net_Console("%s (further ones are counted, not printed)\n", text);
}

int64_t Net_RefusalCount(NetRefusal kind) { return g_refusals[static_cast<int>(kind)].count; }

// Clearing printed lets the next refusal of each kind reach the console again.
void Net_ResetRefusals() {
  for (RefusalState& state : g_refusals) {
    state.printed = false;
    state.count = 0;
  }
}

int64_t Network_ReceiveBufferBytes() { return g_receiveBytes; }
int64_t Network_ReceiveGrowthBytes() { return g_receiveGrowth; }

void Net_Console(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text is passed as an argument and not as the format, so a percent sign in it is
  // not read as a conversion. Text beyond 1023 characters is cut, and without a console it is
  // dropped.
  if (DebugConsole) DebugConsole->Output("%s", text);
}

// Prints rows of 16 bytes, in hexadecimal and then as characters; 20 bytes give a full row at
// 00000000 and one of four bytes at 00000010. A length of 0 prints nothing.
void Net_HexDump(const uint8_t* bytes, int32_t length) {
  for (int32_t at = 0; at < length; at += 16) {
    std::string line;
    char part[16];
    std::snprintf(part, sizeof part, "%08x :: ", at);
    line += part;
    const int32_t end = std::min(length, at + 16);
    for (int32_t i = at; i < end; ++i) {
      std::snprintf(part, sizeof part, " %02x", bytes[i]);
      line += part;
    }
    line += "\t";
    for (int32_t i = at; i < end; ++i) {
      // isalnum is defined only for values of an unsigned char (and EOF), so bytes from 0x80 up
      // must not reach it as negative numbers.
      const unsigned char c = bytes[i];
      line += ' ';
      line += (std::isalnum(c) ? static_cast<char>(c) : '.');
    }
    Net_Console("%s\n", line.c_str());
  }
}

// POSIX sockets need no start; SIGPIPE is kept off by every send.
int Socket_Startup() { return 0; }

int Socket_CreateHandle(qzSocket* s) {
  s->handle = s->kind == 1 ? Sock_OpenUdp() : Sock_OpenTcp();
  return s->handle == kNoSocket ? -1 : 0;
}

// Opens a handle if there is none, then sets its options; kind 0 is TCP and 1 is UDP. When an
// option fails the result is -1 but the handle stays open, for the owner to close. Failing to
// leave blocking mode is only reported.
int Socket_Create(qzSocket* s) {
  if (s->kind != 0 && s->kind != 1) return -1;
  if (s->handle == kNoSocket) {
    s->handle = s->kind == 1 ? Sock_OpenUdp() : Sock_OpenTcp();
    if (s->handle == kNoSocket) {
      Net_Console("Error: Can't create socket\n");
      return -1;
    }
  }
  if (s->kind == 0) {
    if (Sock_SetNoDelay(s->handle) != 0) {
      Net_Console("Error (0x%8x): Could not set socket option\n", Socket_LastError());
      return -1;
    }
    if (Sock_SetNoLinger(s->handle) != 0) {
      Net_Console("Error (0x%08x): Could not set socket option\n", Socket_LastError());
      return -1;
    }
  }
  if (Sock_SetNonBlocking(s->handle, true) != 0) Net_Console("Error: Can't put socket into ASYNC mode\n");
  return Socket_SetTimeouts(s, s->receiveTimeout, s->sendTimeout);
}

int Socket_SetTimeouts(qzSocket* s, int32_t receiveMs, int32_t sendMs) {
  s->receiveTimeout = receiveMs;
  s->sendTimeout = sendMs;
  // Without a handle the times are just remembered; Socket_Create or Socket_ConnectTo applies them
  // when it opens one.
  if (s->handle == kNoSocket) return 0;
  if (Sock_SetReceiveTimeout(s->handle, receiveMs) != 0) return -1;
  return Sock_SetSendTimeout(s->handle, sendMs);
}

int Socket_Bind(qzSocket* s, uint16_t port) {
  const int r = Sock_BindAny(s->handle, port);
  if (r != 0) Net_Console("Error (0x%8x): Can't bind port\n", Socket_LastError());
  return r;
}

int Socket_Listen(qzSocket* s, int backlog) {
  const int r = Sock_Listen(s->handle, backlog);
  if (r != 0) Net_Console("Error: Can't listen to socket\n");
  return r;
}

// May send fewer bytes than asked, so callers that need a whole record out compare the result with
// its length.
int32_t Socket_SendRaw(qzSocket* s, const void* bytes, int32_t length) {
  if (s->handle == kNoSocket) return -1;
  return Sock_Send(s->handle, bytes, length);
}

// Returns 0 when all was sent, -1 when the host has no address, -2 without a handle or when the
// send fails, and -3 when only part went out.
int Socket_SendTo(qzSocket* s, const char* host, int32_t port, const void* bytes, int32_t length) {
  uint32_t address = 0;
  if (!Socket_ResolveAddress(host, &address)) return -1;
  if (s->handle == kNoSocket) return -2;
  const int32_t sent = Sock_SendTo(s->handle, address, static_cast<uint16_t>(port), bytes, length);
  if (sent < 0) return -2;
  return sent < length ? -3 : 0;
}

int Socket_SendBroadcast(qzSocket* s, int32_t port, const void* bytes, int32_t length) {
  // Broadcasts use a second handle, opened at the first one and kept for later ones, so the main
  // handle never gets the broadcast option. Socket_Close leaves it open; the destructor closes it.
  if (s->broadcastHandle == kNoSocket) {
    s->broadcastHandle = Sock_OpenUdp();
    if (s->broadcastHandle == kNoSocket) return -1;
    Sock_SetBroadcast(s->broadcastHandle);
  }
  const int32_t sent = Sock_SendTo(s->broadcastHandle, 0xFFFFFFFFu, static_cast<uint16_t>(port), bytes, length);
  if (sent < 0) return -2;
  return sent < length ? -3 : 0;
}

int32_t Socket_BytesAvailable(qzSocket* s) { return s->handle == kNoSocket ? 0 : Sock_Available(s->handle); }

void Socket_Close(qzSocket* s) { CloseHandle(s); }

bool Socket_ResolveAddress(const char* host, uint32_t* address) {
  if (!host) return false;
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  return Sock_ResolveIPv4(host, address);
}

std::string Socket_Resolve(const char* host) {
  uint32_t address = 0;
  if (!Socket_ResolveAddress(host, &address)) return std::string();
  char text[16];
  Sock_AddressText(address, text, sizeof text);
  return text;
}

int Socket_ConnectTo(qzSocket* s, const char* host, int32_t port) {
  uint32_t address = 0;
  if (!Socket_ResolveAddress(host, &address)) return -1;
  SetPeer(s, address, port);
  if (s->handle == kNoSocket) {
    s->handle = Sock_OpenTcp();
    if (s->handle == kNoSocket) {
      Net_Console("Error: Can't create socket\n");
      return -1;
    }
    // The time-outs set before there was a handle.
    Sock_SetReceiveTimeout(s->handle, s->receiveTimeout);
    Sock_SetSendTimeout(s->handle, s->sendTimeout);
  }
  Sock_SetNoDelay(s->handle);
  if (Sock_SetNonBlocking(s->handle, true) != 0) Net_Console("ioctlsocket failed with error: %ld\n", -1L);
  const int r = Sock_Connect(s->handle, address, static_cast<uint16_t>(port));
  if (r < 0) {
    const int code = Socket_LastError();
    Net_Console("Error (0x%8x): Could not set socket option\n", code);
    Socket_ReportErrorCode(code);
    CloseHandle(s);
    return -1;
  }
  // The handle stays non-blocking here, and connectStart is what Socket_Poll measures the time-out
  // from.
  if (g_netNonBlockingConnect) {
    s->connecting = 1;
    s->connectStart = Timing_Time();
    return 0;
  }
  // 1 means the connect is still under way; 0 means it completed at once and needs no wait.
  if (r == 1) {
    if (Sock_WaitWritable(s->handle, g_netConnectTimeoutMs) != 1) {
      Net_Console("Socket timeout connecting\n");
      CloseHandle(s);
      return -1;
    }
    // A handle also becomes writable when its connect has failed, so the pending error tells the
    // two apart.
    const int pending = Sock_PendingError(s->handle);
    if (pending != 0) {
      // A refused or unreachable peer: the connect failed.
      Socket_ReportErrorCode(Socket_ErrorCodeOf(pending));
      CloseHandle(s);
      return -1;
    }
  }
  // Non-blocking mode was needed to limit the wait for the connect; the handshake that follows
  // works on a blocking handle.
  Sock_SetNonBlocking(s->handle, false);
  return 0;
}

// The codes are Winsock's numbers; a system's own error goes through Socket_ErrorCodeOf first.
// Each text ends in a newline, and an unknown code gives null, for which Socket_ReportErrorCode
// prints nothing.
const char* Socket_ErrorText(int code) {
  switch (code) {
    case 10004: return "Error (WSAEINTR): interrupted system call\n";
    case 10009: return "Error (WSAEBADF): bad file number\n";
    case 10013: return "Error (WSAEACCES): permission denied\n";
    case 10014: return "Error (WSAEFAULT): bad address\n";
    case 10022: return "Error (WSAEINVAL): invalid argument\n";
    case 10024: return "Error (WSAEMFILE): too many open files\n";
    case 10035: return "Error (WSAEWOULDBLOCK): operation would block\n";
    case 10036: return "Error (WSAEINPROGRESS): operation now in progress\n";
    case 10037: return "Error (WSAEALREADY): operation already in progress\n";
    case 10038: return "Error (WSAENOTSOCK): socket operation on non-socket\n";
    case 10039: return "Error (WSAEDESTADDRREQ): destination address required\n";
    case 10040: return "Error (WSAEDESTADDRREQ): message too long\n";
    case 10041: return "Error (WSAEPROTOTYPE): protocol wrong type for socket\n";
    case 10042: return "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n";
    case 10043: return "Error (WSAEPROTONOSUPPORT): protocol not suppported\n";
    case 10045: return "Error (WSAEOPNOTSUPP): operation not supported on socket\n";
    case 10060: return "Error (WSAETIMEDOUT): Connection timed out.\n";
    case 10061: return "Error (WSAECONNREFUSED): Connection refused.\n";
    case 10108: return "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n";
    default: return nullptr;
  }
}

void Socket_ReportErrorCode(int code) {
  if (const char* text = Socket_ErrorText(code)) Net_Console("%s", text);
}

void Socket_ReportError() { Socket_ReportErrorCode(Socket_LastError()); }

void Socket_AllocReceiveBuffer(qzSocket* s, int32_t size) {
  // A size of 0 or less leaves the buffer empty, which turns receiving off. What the old buffer
  // held is not kept.
  s->receiveBaseSize = size > 0 ? size : 0;
  SetReceiveBuffer(s, s->receiveBaseSize, 0, 0);
}

void Socket_DropMessage(qzSocket* s) {
  s->expectedSize = 0;
  s->receivedCount = 0;
  ShrinkReceive(s);
}

bool Socket_MessageStalled(const qzSocket* s, int64_t now) {
  // Only a framed message can stall: an idle connection has expectedSize 0 and may stay silent for
  // as long as it likes.
  return s->expectedSize > 0 && now - s->lastReceiveTime > kNetStalledMessageMicros;
}

int32_t Socket_SendPacket(qzSocket* s, const void* bytes, int32_t length) {
  // The header is counted in, because the receiving side holds header and payload together against
  // kNetMaxMessageSize.
  if (length < 0 || length > kNetMaxMessageSize - static_cast<int32_t>(kNetPacketHeaderSize)) return -1;
  if (NetworkDebug()) {
    Net_Console("WRI : ");
    Net_HexDump(static_cast<const uint8_t*>(bytes), length);
  }
  const size_t total = static_cast<size_t>(length) + kNetPacketHeaderSize;
  // The buffer only grows and may be longer than this message, so the send is given total and not
  // the buffer's size.
  if (s->sendBuffer.size() < total) s->sendBuffer.resize(total);
  NetWire_PutU32(s->sendBuffer.data(), kNetPacketMagic);
  NetWire_PutU32(s->sendBuffer.data() + 4, kNetPacketHeaderSize);
  NetWire_PutU32(s->sendBuffer.data() + 8, static_cast<uint32_t>(length));
  if (length > 0) std::memcpy(s->sendBuffer.data() + kNetPacketHeaderSize, bytes, static_cast<size_t>(length));
  return Socket_SendRaw(s, s->sendBuffer.data(), static_cast<int32_t>(total));
}

// Returns the bytes sent with the header included, so 100 framed bytes give 112, or one of
// Socket_SendTo's negative codes.
int32_t Socket_SendUdp(qzSocket* s, const char* host, int32_t port, const void* bytes, int32_t length, bool framed) {
  if (length < 0 || length > kNetMaxMessageSize) return -1;
  const int32_t header = framed ? static_cast<int32_t>(kNetPacketHeaderSize) : 0;
  const size_t total = static_cast<size_t>(length) + static_cast<size_t>(header);
  if (s->sendBuffer.size() < total) s->sendBuffer.resize(total);
  if (framed) {
    NetWire_PutU32(s->sendBuffer.data(), kNetPacketMagic);
    NetWire_PutU32(s->sendBuffer.data() + 4, kNetPacketHeaderSize);
    NetWire_PutU32(s->sendBuffer.data() + 8, static_cast<uint32_t>(length));
  }
  if (length > 0) std::memcpy(s->sendBuffer.data() + header, bytes, static_cast<size_t>(length));
  const int r = Socket_SendTo(s, host, port, s->sendBuffer.data(), static_cast<int32_t>(total));
  return r >= 0 ? length + header : r;
}

// Reads what has come, up to the limits of one pass, and hands on each whole message. kClosed
// means the connection must go, kNothing that no byte was read; ProcessTcp treats both as the end
// of a connection that was readable.
NetReceive Socket_ReceiveTcp(qzSocket* s, qzServer* server) {
  if (s->handle == kNoSocket || s->receiveBuffer.empty()) return NetReceive::kNothing;
  // A client that has not logged in may send its login record and nothing
  // bigger: no more is read from it until then.
  const bool awaitingLogin = server && s->state == 1;
  const int32_t limit = awaitingLogin ? kNetLoginSize : kNetMaxMessageSize;
  bool received = false;
  int32_t messages = 0;
  int32_t bytes = 0;
  auto closing = [s] {
    Socket_DropMessage(s);
    return NetReceive::kClosed;
  };
  // The limits on messages and bytes keep one busy connection from holding up the others; what is
  // left waits with the system. A handler may close or kill the socket, so both are checked in
  // each round.
  while (!s->dead && s->handle != kNoSocket && messages < kNetTcpMessagesPerPass && bytes < kNetTcpBytesPerPass) {
    if (s->expectedSize == 0) {
      const int32_t n = ReadHeader(s, limit, awaitingLogin);
      if (n < 0) return closing();
      if (n == 0) break;
      bytes += n;
      received = true;
      s->lastReceiveTime = Net_Now();
    }
    // Skipped when the header was already the whole message, as with a packet whose payload is
    // empty.
    if (!(s->expectedSize > 0 && s->receivedCount >= s->expectedSize)) {
      // A packet is read up to its size, raw data as far as it goes.
      const int32_t end = s->expectedSize > 0 ? s->expectedSize : limit;
      // Stops at the message's end, so the next header is still unread when ReadHeader looks for
      // it. A packet announcing 100 bytes has an end of 112, and 100 are wanted after the header.
      const int32_t wanted = std::min(end - s->receivedCount, kNetTcpBytesPerPass - bytes);
      if (wanted <= 0 || Socket_BytesAvailable(s) <= 0) break;
      // The buffer grows only when it is full and more bytes are waiting, so a large announced
      // size costs no memory until its data arrives.
      if (s->receivedCount >= s->ReceiveSize()) {
        bool overLimit = false;
        if (!GrowReceive(s, end, &overLimit)) {
          if (overLimit && s->expectedSize > 0) {
            Net_Refuse(NetRefusal::kReceiveLimit,
                       "Network: the receive buffers of all connections would pass %lld bytes; closing the "
                       "connection from %s with a message of %d bytes",
                       static_cast<long long>(kNetReceiveGrowthLimit), s->peerText, s->expectedSize);
            return closing();
          }
          // Raw data: what came is handed on, the rest waits.
          break;
        }
      }
      const int32_t n = Sock_Recv(s->handle, s->receiveBuffer.data() + s->receivedCount,
                                  std::min(wanted, s->ReceiveSize() - s->receivedCount));
      if (n < 1) break;
      s->receivedCount += n;
      bytes += n;
      received = true;
      s->lastReceiveTime = Net_Now();
    }
    if (s->expectedSize > 0 && s->receivedCount >= s->expectedSize) {
      const int32_t size = s->receivedCount;
      // Reset before the message is handed on, so that code run by it finds the socket between two
      // messages; size keeps the length.
      s->expectedSize = 0;
      s->receivedCount = 0;
      ++messages;
      if (server) {
        // The client has been dropped already. Reporting kReceived keeps ProcessTcp from
        // disconnecting it a second time.
        if (!Server_OnClientMessage(server, s, s->receiveBuffer.data(), size)) return NetReceive::kReceived;
      } else {
        Socket_DeliverData(s, size, nullptr);
      }
      if (!s->dead) ShrinkReceive(s);
    }
  }
  if (!s->dead) FlushRaw(s, server);
  return received ? NetReceive::kReceived : NetReceive::kNothing;
}

void Socket_ReceiveUdp(qzSocket* s) {
  if (s->handle == kNoSocket || s->receiveBuffer.empty()) return;
  std::vector<SocketHandle> handles{s->handle};
  std::vector<uint8_t> ready;
  for (int i = 0; i < kNetSocketDatagramsPerPass && !s->dead && s->handle != kNoSocket; ++i) {
    if (Sock_PollReadable(handles, 0, &ready) <= 0) return;
    const int32_t n = Socket_BytesAvailable(s);
    // A datagram is at most 64 KiB: the buffer keeps the size it grew to.
    if (n > s->ReceiveSize()) {
      // Nothing in the buffer is needed between datagrams, so no bytes are kept. Raising the base
      // size as well makes this size permanent and not counted as growth.
      s->receiveBaseSize = n + 32768;
      SetReceiveBuffer(s, s->receiveBaseSize, 0, 0);
    }
    uint32_t address = 0;
    uint16_t port = 0;
    const int32_t got = Sock_RecvFrom(s->handle, s->receiveBuffer.data(), s->ReceiveSize(), &address, &port);
    if (got < 0) return;
    if (got == 0) continue;  // an empty datagram carries nothing
    SetPeer(s, address, port);
    if (s->reliable) {
      // The result is where the payload starts within the datagram; a negative one means there is
      // nothing for the game.
      const int32_t at = RUDP_Receive(s->slot, s->receiveBuffer.data(), got, s->peerText, s->peerPort);
      if (at >= 0) Socket_DeliverData(s, got - at, s->receiveBuffer.data() + at);
    } else {
      Socket_DeliverData(s, got, nullptr);
    }
  }
}

// Null bytes mean the data lies at the start of the socket's own receive buffer, and a size beyond
// that buffer is then ignored.
void Socket_DeliverData(qzSocket* s, int32_t size, const uint8_t* bytes) {
  if (size < 0) return;
  if (!bytes) {
    if (size > s->ReceiveSize()) return;
    bytes = s->receiveBuffer.data();
  }
  if (NetworkDebug()) {
    Net_Console("RCV : ");
    Net_HexDump(bytes, size);
  }
  if (s->deliveryBuffer.size() < static_cast<size_t>(size)) s->deliveryBuffer.resize(static_cast<size_t>(size));
  // The payload is taken from a copy, because the receive buffer may be changed while the message
  // is being handled.
  if (size > 0) std::memcpy(s->deliveryBuffer.data(), bytes, static_cast<size_t>(size));
  const uint8_t* payload = s->deliveryBuffer.data();
  int32_t payloadSize = size;
  if (size >= static_cast<int32_t>(kNetPacketHeaderSize) && NetWire_GetU32(payload) == kNetPacketMagic &&
      NetWire_GetU32(payload + 4) == kNetPacketHeaderSize) {
    const uint32_t announced = NetWire_GetU32(payload + 8);
    const uint32_t held = static_cast<uint32_t>(size) - kNetPacketHeaderSize;
    // A datagram's header has not been checked against its length, so the smaller value counts: 20
    // bytes announcing 100 give a payload of 8, and announcing 5 they give 5.
    payloadSize = static_cast<int32_t>(std::min(announced, held));
    payload += kNetPacketHeaderSize;
  }
  Network_DeliverPayload(s, payload, payloadSize);
  // A large message's copy is not kept.
  if (s->deliveryBuffer.size() > static_cast<size_t>(kDeliveryKeptSize)) std::vector<uint8_t>().swap(s->deliveryBuffer);
}

int Socket_Connect(qzSocket* s, const char* host, int32_t port) {
  const int r = Socket_ConnectTo(s, host, port);
  if (g_netNonBlockingConnect) {
    // Socket_Poll starts the handshake once the connect completes; without this mark it would
    // report success straight away.
    s->handshakeWanted = 1;
    return r;
  }
  if (r != 0) return r;
  if (s->receiveBuffer.empty()) Socket_AllocReceiveBuffer(s, 65536);
  const int32_t got = Socket_ReadWithTimeout(s, kHandshakeWaitMs, kNetGreetingSize);
  if (got != kNetGreetingSize || std::memcmp(s->receiveBuffer.data(), kNetGreeting, kNetGreetingSize) != 0) {
    CloseHandle(s);
    return -1;
  }
  uint8_t login[kNetLoginSize];
  NetWire_PutU32(login, kNetLoginWord1);
  NetWire_PutU32(login + 4, kNetLoginWord2);
  NetWire_PutU32(login + 8, kNetLoginSize);
  // The server's login check looks at the first three words and the size, not at this fourth word.
  NetWire_PutU32(login + 12, 0);
  if (Socket_SendRaw(s, login, kNetLoginSize) != kNetLoginSize) {
    CloseHandle(s);
    return -1;
  }
  const int32_t accepted = Socket_ReadWithTimeout(s, kHandshakeWaitMs, kNetAcceptSize);
  const uint8_t* b = s->receiveBuffer.data();
  if (accepted == kNetAcceptSize && NetWire_GetU32(b) == kNetAcceptWord1 && NetWire_GetU32(b + 4) == kNetAcceptWord2 &&
      NetWire_GetU32(b + 8) == static_cast<uint32_t>(kNetAcceptSize)) {
    Net_Console("Socket Connected.\n");
    return 0;
  }
  CloseHandle(s);
  return -1;
}

int32_t Socket_ReadAvailable(qzSocket* s, int32_t maximum) {
  if (s->receiveBuffer.empty() || s->handle == kNoSocket || maximum <= 0) return 0;
  int32_t read = 0;
  while (read < maximum) {
    // Asked before each read, because the handle may be in blocking mode and reading an empty
    // queue would wait.
    const int32_t waiting = Socket_BytesAvailable(s);
    if (waiting <= 0) break;
    const int32_t room = s->ReceiveSize() - read;
    if (room <= 0) break;
    const int32_t n = Sock_Recv(s->handle, s->receiveBuffer.data() + read, std::min(maximum - read, room));
    if (n < 1) break;
    read += n;
  }
  return read;
}

int32_t Socket_ReadWithTimeout(qzSocket* s, int32_t ms, int32_t maximum) {
  const int64_t start = Timing_Time();
  std::vector<SocketHandle> handles{s->handle};
  std::vector<uint8_t> ready;
  int32_t read = 0;
  for (;;) {
    read += Socket_ReadAvailable(s, maximum - read);
    // The whole message, or the time is up.
    if (read >= maximum || Expired(start, ms)) break;
    // The server may run in this same process; unless it is processed here, it could not accept
    // and greet the client that is waiting for it.
    if (read == 0) Network_ProcessServers();
    // Readable with nothing to read: the peer has closed (a refusing server
    // closes after its farewell), and nothing more will come.
    if (Sock_PollReadable(handles, 1, &ready) > 0 && ready[0] && Socket_BytesAvailable(s) == 0) break;
  }
  return read;
}

namespace {

// Step 1: the greeting; step 3: the acceptance.
int HandshakeFail(qzSocket* s) {
  CloseHandle(s);
  return 0;
}

// The server sent its farewell in place of what was awaited, or closed: the
// handshake has failed now, not at its time-out. (A server can refuse at the
// login, once its last place went to a client that logged in first.)
bool ServerRefused(qzSocket* s, int32_t waiting) {
  uint8_t b[kNetFarewellSize];
  // Peeking leaves the bytes for the handshake to read. At least one byte is asked for, so that a
  // result of 0 means the peer has closed and not that nothing was wanted.
  const int32_t got = Sock_Peek(s->handle, b, waiting > 0 ? std::min(waiting, kNetFarewellSize) : 1);
  if (got == 0) return true;
  return got == kNetFarewellSize && std::memcmp(b, kNetFarewell, kNetFarewellSize) == 0;
}

}  // namespace

// Takes the handshake one step on without waiting. Returns 0 when it failed (the handle is then
// closed), 1 while it goes on and 2 when the server has accepted. The steps run 0, 1, 3.
int Socket_HandshakeStep(qzSocket* s) {
  const int64_t now = Timing_Time();
  switch (s->handshakeStep) {
    case 0:
      s->handshakeTime = now;
      Net_Console("handshake start %lld\n", static_cast<long long>(now));
      s->handshakeStep = 1;
      return 1;
    case 1: {
      const int32_t n = Socket_BytesAvailable(s);
      Net_Console("handshake wait1 peek %d\n", n);
      const bool expired = Expired(s->handshakeTime, g_netConnectTimeoutMs);
      if (n < kNetGreetingSize) {
        if (ServerRefused(s, n)) return HandshakeFail(s);
        if (!expired) {
          Net_Console("handshake wait1 %d < %d\n", n, kNetGreetingSize);
          return 1;
        }
        if (n == 0) {
          Net_Console("handshake wait1 time_expired %lld %lld\n", static_cast<long long>(s->handshakeTime),
                      static_cast<long long>(now));
        }
        return HandshakeFail(s);
      }
      // The server sends nothing after its greeting until it has the login, so extra bytes mean
      // this is not the expected server.
      if (n != kNetGreetingSize) return HandshakeFail(s);
      if (s->receiveBuffer.empty()) Socket_AllocReceiveBuffer(s, 65536);
      const int32_t got = Sock_Recv(s->handle, s->receiveBuffer.data(), kNetGreetingSize);
      Net_Console("handshake wait1 read %d\n", got);
      if (got != kNetGreetingSize || std::memcmp(s->receiveBuffer.data(), kNetGreeting, kNetGreetingSize) != 0) {
        return HandshakeFail(s);
      }
      uint8_t login[kNetLoginSize];
      NetWire_PutU32(login, kNetLoginWord1);
      NetWire_PutU32(login + 4, kNetLoginWord2);
      NetWire_PutU32(login + 8, kNetLoginSize);
      NetWire_PutU32(login + 12, 0);
      if (Socket_SendRaw(s, login, kNetLoginSize) != kNetLoginSize) return HandshakeFail(s);
      // The clock starts again, so the wait for the acceptance gets the full time-out, however
      // long the greeting took.
      s->handshakeTime = Timing_Time();
      s->handshakeStep = 3;
      return 1;
    }
    case 3: {
      const int32_t n = Socket_BytesAvailable(s);
      Net_Console("handshake wait2 peek %d\n", n);
      if (n < kNetAcceptSize) {
        if (ServerRefused(s, n)) return HandshakeFail(s);
        // The acceptance has not come whole: wait on, up to the time-out.
        return Expired(s->handshakeTime, g_netConnectTimeoutMs) ? HandshakeFail(s) : 1;
      }
      // The first 12 bytes are the acceptance; anything after it is left to
      // the message layer.
      uint8_t b[kNetAcceptSize];
      if (Sock_Recv(s->handle, b, kNetAcceptSize) != kNetAcceptSize) return HandshakeFail(s);
      if (NetWire_GetU32(b) == kNetAcceptWord1 && NetWire_GetU32(b + 4) == kNetAcceptWord2 &&
          NetWire_GetU32(b + 8) == static_cast<uint32_t>(kNetAcceptSize)) {
        Net_Console("Socket Connected.\n");
        return 2;
      }
      return HandshakeFail(s);
    }
    default:
      return 1;
  }
}

// To be called regularly while a non-blocking connect or handshake is under way. Each call does
// what can be done without waiting and raises at most one result event.
void Socket_Poll(qzSocket* s) {
  if (s->connecting) {
    // The handle was closed while the connect was pending, so the outcome is reported as a
    // failure.
    if (s->handle == kNoSocket) {
      s->connecting = 0;
      s->connectStart = 0;
      Network_RaiseConnectResultEvent(s, false);
      return;
    }
    if (Sock_WaitWritable(s->handle, 0) == 1) {
      const int pending = Sock_PendingError(s->handle);
      if (pending == 0) {
        // The marks are cleared before the event is raised, so its handler finds the connect
        // finished.
        s->connecting = 0;
        s->connectStart = 0;
        if (s->handshakeWanted) {
          // The handshake begins at the next call, and the result event waits until it has ended.
          s->handshakeStep = 0;
          s->handshaking = 1;
        } else {
          Network_RaiseConnectResultEvent(s, true);
        }
        return;
      }
      // The system reports a failed connect once (reading the error clears
      // it): the connect has failed now.
      Socket_ReportErrorCode(Socket_ErrorCodeOf(pending));
      s->connecting = 0;
      s->connectStart = 0;
      CloseHandle(s);
      Network_RaiseConnectResultEvent(s, false);
      return;
    }
    if (Expired(s->connectStart, g_netConnectTimeoutMs)) {
      s->connecting = 0;
      s->connectStart = 0;
      CloseHandle(s);
      Network_RaiseConnectResultEvent(s, false);
    }
    return;
  }
  if (s->handshaking) {
    const int r = Socket_HandshakeStep(s);
    if (r == 0) {
      s->connecting = 0;
      s->connectStart = 0;
      s->handshaking = 0;
      CloseHandle(s);
      Network_RaiseConnectResultEvent(s, false);
    } else if (r == 2) {
      s->handshaking = 0;
      Network_RaiseConnectResultEvent(s, true);
    }
  }
}
