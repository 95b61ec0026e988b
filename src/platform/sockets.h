// IPv4 TCP and UDP sockets over POSIX: the calls the network code makes, each
// a thin wrapper that keeps the system's error (as the run-time's socket error
// code, Socket_LastError) for the caller to report. Addresses are IPv4 in
// network byte order; ports in host order. Sends never raise SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

// The run-time's socket error codes (the numbers its error texts are keyed
// by); Socket_LastError maps errno onto them, 0 for errors without a code.
constexpr int kSockErrInterrupted = 10004;
constexpr int kSockErrBadHandle = 10009;
constexpr int kSockErrAccess = 10013;
constexpr int kSockErrFault = 10014;
constexpr int kSockErrInvalid = 10022;
constexpr int kSockErrTooManyFiles = 10024;
constexpr int kSockErrWouldBlock = 10035;
constexpr int kSockErrInProgress = 10036;
constexpr int kSockErrAlready = 10037;
constexpr int kSockErrNotSocket = 10038;
constexpr int kSockErrDestRequired = 10039;
constexpr int kSockErrMessageSize = 10040;
constexpr int kSockErrWrongType = 10041;
constexpr int kSockErrBadOption = 10042;
constexpr int kSockErrNoProtocol = 10043;
constexpr int kSockErrNotSupported = 10045;
constexpr int kSockErrTimedOut = 10060;
constexpr int kSockErrRefused = 10061;
constexpr int kSockErrNoService = 10108;

// The code of the last failed call of this thread.
int Socket_LastError();
// The code of an errno value.
int Socket_ErrorCodeOf(int errnoValue);

SocketHandle Sock_OpenTcp();
SocketHandle Sock_OpenUdp();
// Each returns 0 or -1.
int Sock_SetNoDelay(SocketHandle h);
int Sock_SetNoLinger(SocketHandle h);
int Sock_SetNonBlocking(SocketHandle h, bool on);
int Sock_SetReceiveTimeout(SocketHandle h, int32_t ms);
int Sock_SetSendTimeout(SocketHandle h, int32_t ms);
int Sock_SetBroadcast(SocketHandle h);
// Binds to any local address (SO_REUSEADDR on, so a server can start again at
// once on its port).
int Sock_BindAny(SocketHandle h, uint16_t port);
int Sock_BindAddress(SocketHandle h, uint32_t address, uint16_t port);
// A backlog above the system's maximum is taken as that maximum.
constexpr int kSockMaxBacklog = 0x7FFFFFFF;
int Sock_Listen(SocketHandle h, int backlog);
// The new handle or kNoSocket; the peer's address and port when not null.
SocketHandle Sock_Accept(SocketHandle h, uint32_t* address, uint16_t* port);
// 0 connected, 1 in progress, -1 failed.
int Sock_Connect(SocketHandle h, uint32_t address, uint16_t port);
// 1 writable, 0 not within the time, -1 error.
int Sock_WaitWritable(SocketHandle h, int32_t ms);
// The pending error of the socket (SO_ERROR), as an errno value.
int Sock_PendingError(SocketHandle h);
// Bytes waiting to be read (a datagram socket: the next datagram's size may be
// below it); 0 when the call fails.
int32_t Sock_Available(SocketHandle h);
// The count moved, 0 for an orderly end of a stream, -1 on failure.
int32_t Sock_Recv(SocketHandle h, void* bytes, int32_t length);
int32_t Sock_RecvFrom(SocketHandle h, void* bytes, int32_t length, uint32_t* address, uint16_t* port);
// Looks at what is waiting without taking it and without waiting: the count,
// 0 when the peer has closed, -1 when nothing waits (or on failure).
int32_t Sock_Peek(SocketHandle h, void* bytes, int32_t length);
int32_t Sock_Send(SocketHandle h, const void* bytes, int32_t length);
int32_t Sock_SendTo(SocketHandle h, uint32_t address, uint16_t port, const void* bytes, int32_t length);
// The address of the connected peer; false when there is none.
bool Sock_PeerAddress(SocketHandle h, uint32_t* address, uint16_t* port);
// The local port the socket is bound to; 0 when unknown.
int32_t Sock_LocalPort(SocketHandle h);
// shutdown of both directions, then close; nothing for kNoSocket.
void Sock_Close(SocketHandle h);
// Dotted numbers are taken as they are, other names go to the resolver (the
// first IPv4 answer). false when the name gives no address.
bool Sock_ResolveIPv4(const char* host, uint32_t* address);
// "a.b.c.d" of an address into at least 16 bytes.
void Sock_AddressText(uint32_t address, char* text, size_t capacity);
// Waits up to ms (0: just looks) for any of the handles to be readable (or
// closed, or in error); ready[i] tells for handles[i]. The count ready, or -1.
int Sock_PollReadable(const std::vector<SocketHandle>& handles, int32_t ms, std::vector<uint8_t>* ready);
