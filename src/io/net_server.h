// A game server: a listening TCP socket with its clients (greeted and logged
// in, or raw), or a UDP socket that takes datagrams from anybody.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sockets.h"

struct qzSocket;

constexpr int32_t kNetMaxServerClients = 1014;
constexpr int32_t kNetClientTableSize = 1024;
// Connections a server accepts in one pass at most: every one waiting, up to
// this many, so that a burst is taken at once without holding the frame.
constexpr int32_t kNetAcceptsPerPass = 128;
// A connection to a (non-raw) server holds no slot of the socket table and no
// place among its clients until it has logged in, and must do so this soon
// after it was accepted (a client of this run-time sends its login at once).
constexpr int64_t kNetLoginTimeoutMicros = 5 * 1000 * 1000;
// Connections awaiting their login, per server, at most: a new one beyond it
// closes the oldest, so that idle connections can neither lock real clients
// out nor take every file the process may open.
constexpr int32_t kNetMaxPendingLogins = 256;
// The listen backlog of a TCP server: the system's maximum.
constexpr int kNetListenBacklog = kSockMaxBacklog;

struct qzServer {
  explicit qzServer(bool raw);
  ~qzServer();
  qzServer(const qzServer&) = delete;
  qzServer& operator=(const qzServer&) = delete;

  qzSocket* listening = nullptr;
  // The sockets watched: the listening socket first, then the kept clients;
  // at most kNetClientTableSize.
  std::vector<qzSocket*> clients;
  std::vector<uint8_t> datagramBuffer;
  int32_t slot = -1;
  bool raw = false;
  int32_t kind = 0;
  int32_t maxClients = kNetMaxServerClients;
  // Clients counted against maxClients: logged in (or accepted by a raw
  // server).
  int32_t clientCount = 0;
  bool dead = false;  // destroyed by the game while being processed
  // Where a debugger's server listens (network byte order): 127.0.0.1 unless
  // the link's settings say otherwise.
  uint32_t debuggerAddress = 0x0100007Fu;
};

// The debugger link's entries for its server's connections: a debugger that
// completed the login, one that went, and each complete debugger message
// (the debugger magic and 44, at least 16 bytes).
struct NetDebuggerHooks {
  void (*connected)(qzSocket* connection) = nullptr;
  void (*disconnected)(qzSocket* connection) = nullptr;
  void (*packet)(qzSocket* connection, const uint8_t* bytes, int32_t size) = nullptr;
};
extern NetDebuggerHooks g_netDebuggerHooks;

int Server_Start(qzServer* server, int32_t kind, int32_t port, int32_t maxClients, bool debugger);
void Server_SetSlot(qzServer* server, int32_t slot);
void Server_Process(qzServer* server);
// false when the client was dropped (its socket is no longer to be read).
bool Server_OnClientMessage(qzServer* server, qzSocket* client, const uint8_t* bytes, int32_t size);
// Takes the client off the table (and off clientCount when it was counted).
bool Server_RemoveClient(qzServer* server, qzSocket* client);
// Connections accepted that have not logged in yet.
int32_t Server_PendingCount(const qzServer* server);
