// A game server: a listening TCP socket with its clients (greeted and logged
// in, or raw), or a UDP socket that takes datagrams from anybody.
#pragma once

#include <cstdint>
#include <vector>

struct qzSocket;

constexpr int32_t kNetMaxServerClients = 1014;
constexpr int32_t kNetClientTableSize = 1024;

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
bool Server_RemoveClient(qzServer* server, qzSocket* client);
