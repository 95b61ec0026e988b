/*
 * Wraps IPv4 sockets in small calls that return a plain value for failure. Most failures pass
 * through Failed, which turns errno into a kSockErr code and keeps it per thread for
 * Socket_LastError. Addresses stay in network byte order throughout, while ports are in host order
 * and swapped on the way in and out. A non-blocking connect takes three calls in order:
 * Sock_Connect, Sock_WaitWritable, Sock_PendingError.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Success does not reset it, so it means something only just after a call that failed.
thread_local int t_lastError = 0;

// Has to come straight after the failing call, before another one overwrites errno.
template <typename T>
T Failed(T value) {
  t_lastError = Socket_ErrorCodeOf(errno);
  return value;
}

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = htons(port);
  return a;
}

int SetIntOption(SocketHandle h, int level, int name, int value) {
  return setsockopt(h, level, name, &value, sizeof value) == 0 ? 0 : Failed(-1);
}

int SetTimeout(SocketHandle h, int name, int32_t ms) {
  // A zero timeout means wait without limit to the system, so a negative value does too. 1500 ms
  // becomes 1 s and 500000 us.
  if (ms < 0) ms = 0;
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return setsockopt(h, SOL_SOCKET, name, &tv, sizeof tv) == 0 ? 0 : Failed(-1);
}

}  // namespace

int Socket_LastError() { return t_lastError; }

int Socket_ErrorCodeOf(int e) {
  switch (e) {
    case EINTR: return kSockErrInterrupted;
    case EBADF: return kSockErrBadHandle;
    case EACCES:
    case EPERM: return kSockErrAccess;
    case EFAULT: return kSockErrFault;
    case EINVAL: return kSockErrInvalid;
    case EMFILE:
    case ENFILE: return kSockErrTooManyFiles;
#if EAGAIN != EWOULDBLOCK
    // On Linux both names have one value, and a repeated case would not compile.
    case EAGAIN:
#endif
    case EWOULDBLOCK: return kSockErrWouldBlock;
    case EINPROGRESS: return kSockErrInProgress;
    case EALREADY: return kSockErrAlready;
    case ENOTSOCK: return kSockErrNotSocket;
    case EDESTADDRREQ: return kSockErrDestRequired;
    case EMSGSIZE: return kSockErrMessageSize;
    case EPROTOTYPE: return kSockErrWrongType;
    case ENOPROTOOPT: return kSockErrBadOption;
    case EPROTONOSUPPORT: return kSockErrNoProtocol;
    case EOPNOTSUPP: return kSockErrNotSupported;
    case ETIMEDOUT: return kSockErrTimedOut;
    case ECONNREFUSED: return kSockErrRefused;
    // 0 stands for an error without a code of its own here.
    default: return 0;
  }
}

SocketHandle Sock_OpenTcp() {
  // SOCK_CLOEXEC keeps the socket from leaking into programs the process starts.
  const int h = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  return h >= 0 ? h : Failed(kNoSocket);
}

SocketHandle Sock_OpenUdp() {
  const int h = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return h >= 0 ? h : Failed(kNoSocket);
}

int Sock_SetNoDelay(SocketHandle h) { return SetIntOption(h, IPPROTO_TCP, TCP_NODELAY, 1); }

int Sock_SetNoLinger(SocketHandle h) {
  // All zero turns lingering off: close returns at once and the system still tries to send what is
  // queued.
  linger l{};
  return setsockopt(h, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : Failed(-1);
}

int Sock_SetNonBlocking(SocketHandle h, bool on) {
  const int flags = fcntl(h, F_GETFL, 0);
  if (flags < 0) return Failed(-1);
  // Changes the one flag and keeps the others as they were.
  const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(h, F_SETFL, wanted) == 0 ? 0 : Failed(-1);
}

int Sock_SetReceiveTimeout(SocketHandle h, int32_t ms) { return SetTimeout(h, SO_RCVTIMEO, ms); }
int Sock_SetSendTimeout(SocketHandle h, int32_t ms) { return SetTimeout(h, SO_SNDTIMEO, ms); }
int Sock_SetBroadcast(SocketHandle h) { return SetIntOption(h, SOL_SOCKET, SO_BROADCAST, 1); }

int Sock_BindAny(SocketHandle h, uint16_t port) { return Sock_BindAddress(h, htonl(INADDR_ANY), port); }

int Sock_BindAddress(SocketHandle h, uint32_t address, uint16_t port) {
  // Must precede bind to count. It lets a port be bound again while old connections sit in
  // TIME_WAIT; if it fails, the bind is tried anyway.
  SetIntOption(h, SOL_SOCKET, SO_REUSEADDR, 1);
  const sockaddr_in a = MakeAddress(address, port);
  return bind(h, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : Failed(-1);
}

int Sock_Listen(SocketHandle h, int backlog) { return listen(h, backlog) == 0 ? 0 : Failed(-1); }

SocketHandle Sock_Accept(SocketHandle h, uint32_t* address, uint16_t* port) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  // On Linux the new socket does not inherit the listener's non-blocking mode.
  const int n = accept4(h, reinterpret_cast<sockaddr*>(&a), &length, SOCK_CLOEXEC);
  if (n < 0) return Failed(kNoSocket);
  if (address) *address = a.sin_addr.s_addr;
  if (port) *port = ntohs(a.sin_port);
  return n;
}

int Sock_Connect(SocketHandle h, uint32_t address, uint16_t port) {
  const sockaddr_in a = MakeAddress(address, port);
  if (connect(h, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return 0;
  // 1 means the connect is still under way and leaves the last error alone.
  if (errno == EINPROGRESS || errno == EWOULDBLOCK || errno == EAGAIN) return 1;
  return Failed(-1);
}

int Sock_WaitWritable(SocketHandle h, int32_t ms) {
  pollfd p{h, POLLOUT, 0};
  const int n = poll(&p, 1, ms < 0 ? 0 : ms);
  if (n < 0) return Failed(-1);
  // A failed connect also ends the wait with 1, so Sock_PendingError must tell success from
  // failure; 0 is a timeout.
  return n > 0 ? 1 : 0;
}

// Gives the raw errno value, which Socket_ErrorCodeOf translates. Reading SO_ERROR also clears it,
// so a second call can return 0.
int Sock_PendingError(SocketHandle h) {
  int32_t e = 0;
  socklen_t length = sizeof e;
  if (getsockopt(h, SOL_SOCKET, SO_ERROR, &e, &length) != 0) return errno;
  return e;
}

int32_t Sock_Available(SocketHandle h) {
  int n = 0;
  if (ioctl(h, FIONREAD, &n) != 0) return Failed(0);
  return n;
}

int32_t Sock_Recv(SocketHandle h, void* bytes, int32_t length) {
  if (length <= 0) return 0;
  // On TCP, 0 for a positive length means the peer has closed its side.
  const ssize_t n = recv(h, bytes, static_cast<size_t>(length), 0);
  return n >= 0 ? static_cast<int32_t>(n) : Failed(-1);
}

int32_t Sock_RecvFrom(SocketHandle h, void* bytes, int32_t length, uint32_t* address, uint16_t* port) {
  if (length <= 0) return 0;
  sockaddr_in a{};
  socklen_t alength = sizeof a;
  // A datagram longer than the buffer is cut and the rest is lost.
  const ssize_t n = recvfrom(h, bytes, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&a), &alength);
  if (n < 0) return Failed(-1);
  if (address) *address = a.sin_addr.s_addr;
  if (port) *port = ntohs(a.sin_port);
  return static_cast<int32_t>(n);
}

int32_t Sock_Peek(SocketHandle h, void* bytes, int32_t length) {
  // Not 0 as in Sock_Recv. MSG_DONTWAIT makes a blocking socket return at once too: with no data
  // waiting, the result is -1 and kSockErrWouldBlock.
  if (length <= 0) return -1;
  const ssize_t n = recv(h, bytes, static_cast<size_t>(length), MSG_PEEK | MSG_DONTWAIT);
  return n >= 0 ? static_cast<int32_t>(n) : Failed(-1);
}

int32_t Sock_Send(SocketHandle h, const void* bytes, int32_t length) {
  if (length < 0) return -1;
  // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which ends the
  // process by default. Fewer bytes than asked may be taken, so the caller must send the rest.
  const ssize_t n = send(h, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
  return n >= 0 ? static_cast<int32_t>(n) : Failed(-1);
}

int32_t Sock_SendTo(SocketHandle h, uint32_t address, uint16_t port, const void* bytes, int32_t length) {
  if (length < 0) return -1;
  const sockaddr_in a = MakeAddress(address, port);
  const ssize_t n = sendto(h, bytes, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a),
                           sizeof a);
  return n >= 0 ? static_cast<int32_t>(n) : Failed(-1);
}

bool Sock_PeerAddress(SocketHandle h, uint32_t* address, uint16_t* port) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  if (getpeername(h, reinterpret_cast<sockaddr*>(&a), &length) != 0 || a.sin_family != AF_INET) return false;
  if (address) *address = a.sin_addr.s_addr;
  if (port) *port = ntohs(a.sin_port);
  return true;
}

int32_t Sock_LocalPort(SocketHandle h) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  if (getsockname(h, reinterpret_cast<sockaddr*>(&a), &length) != 0 || a.sin_family != AF_INET) return 0;
  return ntohs(a.sin_port);
}

void Sock_Close(SocketHandle h) {
  if (h == kNoSocket) return;
  // Ends both directions even where another descriptor shares the socket, and on Linux wakes a
  // thread blocked in recv, which close alone does not.
  shutdown(h, SHUT_RDWR);
  close(h);
}

bool Sock_ResolveIPv4(const char* host, uint32_t* address) {
  if (!host || !*host) return false;
  in_addr numeric{};
  // A dotted address is answered here, without a name lookup that could block.
  if (inet_pton(AF_INET, host, &numeric) == 1) {
    *address = numeric.s_addr;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* answer = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &answer) != 0 || !answer) return false;
  bool found = false;
  for (addrinfo* a = answer; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr) {
      *address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
      found = true;
      break;
    }
  }
  freeaddrinfo(answer);
  return found;
}

void Sock_AddressText(uint32_t address, char* text, size_t capacity) {
  // Network order puts the first number at the lowest address, so this prints correctly on any
  // byte order. The longest text needs 16 chars with its terminator; a smaller buffer cuts it.
  const auto* b = reinterpret_cast<const uint8_t*>(&address);
  std::snprintf(text, capacity, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

int Sock_PollReadable(const std::vector<SocketHandle>& handles, int32_t ms, std::vector<uint8_t>* ready) {
  std::vector<pollfd> fds(handles.size());
  for (size_t i = 0; i < handles.size(); ++i) fds[i] = pollfd{handles[i], POLLIN, 0};
  // One flag per handle, in the same order; if poll fails they all stay 0.
  ready->assign(handles.size(), 0);
  const int n = poll(fds.data(), fds.size(), ms < 0 ? 0 : ms);
  if (n < 0) return Failed(-1);
  for (size_t i = 0; i < fds.size(); ++i) {
    // Hang-ups and errors count as ready, so that the caller's next receive reports them.
    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) (*ready)[i] = 1;
  }
  return n;
}
