/*
 * Runs the server's side of the network: a TCP server accepts connections, reads them and answers
 * logins, a UDP server takes datagrams on its one socket. After Server_Start and Server_SetSlot,
 * each Server_Process call makes one pass without waiting. For TCP it first drops expired
 * connections, then serves the readable ones; complete messages come back from Socket_ReceiveTcp
 * through Server_OnClientMessage. A client's state is 1 while its login is awaited, 2 once
 * connected and 3 when it has gone. Events run the game's code, which may end the server or drop
 * clients, so the loops walk copies and check again after each event.
 */
#include "io/net_server.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "io/net_socket.h"
#include "io/net_wire.h"
#include "io/network.h"

NetDebuggerHooks g_netDebuggerHooks;

namespace {

constexpr int32_t kDatagramBufferSize = 65536;
constexpr int kDatagramsPerPass = 4096;

// Compares pointers without looking inside s, so it can be asked about a socket that may have left
// the table.
bool Listed(const qzServer* server, const qzSocket* s) {
  return std::find(server->clients.begin(), server->clients.end(), s) != server->clients.end();
}

// The listening socket takes an entry too, so 1024 entries leave room for 1023 connections. Admit
// makes room or refuses beforehand, which is why it ignores the result.
bool AddClient(qzServer* server, qzSocket* s) {
  if (static_cast<int32_t>(server->clients.size()) >= kNetClientTableSize) return false;
  server->clients.push_back(s);
  return true;
}

// An address the system cannot give becomes an empty text, so the text can be printed either way.
void PeerFromHandle(qzSocket* s) {
  uint32_t address = 0;
  if (Sock_PeerAddress(s->handle, &address, nullptr)) {
    Sock_AddressText(address, s->peerText, sizeof s->peerText);
  } else {
    s->peerText[0] = 0;
  }
}

// The address is looked up here because Admit may refuse a connection before its text was filled
// in. The socket is closed but not freed; that is left to the caller.
void SendFarewell(qzSocket* client) {
  PeerFromHandle(client);
  Net_Console("Client Refused: %s\n", client->peerText);
  if (Socket_SendRaw(client, kNetFarewell, kNetFarewellSize) < kNetFarewellSize) Net_Console("send error");
  Socket_Close(client);
}

// A connection refused as it is accepted.
void Refuse(qzSocket* client) {
  SendFarewell(client);
  // Neither the table nor a slot points at it yet, so it can be freed at once.
  delete client;
}

// A connection that has not logged in goes: it has no slot and raises no
// event.
void DropPending(qzServer* server, qzSocket* client) {
  Server_RemoveClient(server, client);
  Socket_Close(client);
  client->state = 3;
  Network_DiscardSocket(client);
}

// Null when no login is awaited; Admit then refuses the newcomer instead.
qzSocket* OldestPending(const qzServer* server) {
  // The table is in the order of acceptance.
  for (qzSocket* s : server->clients) {
    if (s != server->listening && s->state == 1 && !s->dead) return s;
  }
  return nullptr;
}

// One accepted connection: refused when the server is full of clients;
// a raw server's client is connected at once, any other waits for its login
// without a slot.
void Admit(qzServer* server, SocketHandle h) {
  Sock_SetNonBlocking(h, true);
  auto* client = new qzSocket(h, server->kind, true);
  // The login time-out runs from acceptTime, the stalled-message check from lastReceiveTime; both
  // start now.
  client->acceptTime = client->lastReceiveTime = Net_Now();
  client->debugger = server->listening->debugger;
  // Pending connections are not in clientCount, so the last place may still be taken before this
  // one logs in; the login checks again.
  if (server->clientCount >= server->maxClients) {
    Refuse(client);
    return;
  }
  // With 256 logins pending, the next connection closes the oldest and the count stays at 256. A
  // raw server has nothing pending to close, so a full table refuses the newcomer.
  if (static_cast<int32_t>(server->clients.size()) >= kNetClientTableSize ||
      (!server->raw && Server_PendingCount(server) >= kNetMaxPendingLogins)) {
    qzSocket* oldest = server->raw ? nullptr : OldestPending(server);
    if (!oldest) {
      Refuse(client);
      return;
    }
    Net_Refuse(NetRefusal::kPendingEvicted,
               "Network: %d connections to port %d await their login; closing the oldest, from %s",
               Server_PendingCount(server), server->listening->peerPort, oldest->peerText);
    DropPending(server, oldest);
  }
  int32_t slot = -1;
  if (server->raw) {
    slot = Network_AllocSlot();
    if (slot < 0) {
      Refuse(client);
      return;
    }
    // The slot must lead to the client before the connect event below hands out its number.
    g_netSlots[slot].ownedByServer = 1;
    g_netSlots[slot].socket = client;
    client->counted = true;
    ++server->clientCount;
  }
  client->slot = slot;
  AddClient(server, client);
  PeerFromHandle(client);
  // The port reported for a client is the one the server listens on, not the client's own.
  client->peerPort = server->listening->peerPort;
  if (!server->raw) {
    client->state = 1;
    if (Socket_SendRaw(client, kNetGreeting, kNetGreetingSize) < kNetGreetingSize) {
      // Nobody to greet: the client goes.
      Net_Console("send error");
      DropPending(server, client);
    }
    return;
  }
  Net_Console("Client(%d) Connected: %s\n", slot, client->peerText);
  client->state = 2;
  const std::string ip = client->peerText;
  Network_RaiseConnectEvent(server->slot, slot, client->peerPort, ip.c_str(), true);
}

// Every connection waiting, up to kNetAcceptsPerPass.
void AcceptAll(qzServer* server) {
  for (int32_t i = 0; i < kNetAcceptsPerPass && !server->dead; ++i) {
    const SocketHandle h = Sock_Accept(server->listening->handle, nullptr, nullptr);
    if (h == kNoSocket) {
      // The listening socket does not block, so "would block" is the normal end of the queue and
      // is not reported.
      const int code = Socket_LastError();
      if (code != kSockErrWouldBlock) {
        // Most likely out of files: the connection waits with the system,
        // and this would repeat every pass.
        std::string text = Socket_ErrorText(code) ? Socket_ErrorText(code) : "error";
        if (!text.empty() && text.back() == '\n') text.pop_back();
        Net_Refuse(NetRefusal::kAcceptFailed, "Network: cannot accept a connection on port %d: %s",
                   server->listening->peerPort, text.c_str());
      }
      return;
    }
    Admit(server, h);
  }
}

// The text, port and state are saved first, because closing and discarding the socket come before
// the event that reports them. The event is last, since the game's code may change anything here.
void Disconnect(qzServer* server, qzSocket* client) {
  Net_Console("Client(%d) Disconnected: %s\n", client->slot, client->peerText);
  const std::string ip = client->peerText;
  const int32_t port = client->peerPort;
  const bool wasConnected = client->state == 2;
  Server_RemoveClient(server, client);
  Socket_Close(client);
  client->state = 3;
  // A debugger holds no slot, so its hook is told in place of an event.
  if (client->debugger) {
    if (wasConnected && g_netDebuggerHooks.disconnected) g_netDebuggerHooks.disconnected(client);
    Network_DiscardSocket(client);
    return;
  }
  const int32_t slot = Network_FreeSlotOfSocket(client);
  if (slot < 0) Network_DiscardSocket(client);
  if (wasConnected) Network_RaiseConnectEvent(server->slot, slot, port, ip.c_str(), false);
}

// Connections that did not log in in time, and messages that stopped
// halfway, go: checked every pass, whether anything came or not.
void DropExpired(qzServer* server) {
  const int64_t now = Net_Now();
  const std::vector<qzSocket*> snapshot = server->clients;
  // The game's code runs in a disconnect event, and may change the table.
  bool eventRan = false;
  for (qzSocket* s : snapshot) {
    if (server->dead) return;
    // Dropping a pending connection removes just that one entry, so the table needs searching only
    // after an event has run.
    if (s == server->listening || s->dead || (eventRan && !Listed(server, s))) continue;
    if (s->state == 1 && now - s->acceptTime > kNetLoginTimeoutMicros) {
      Net_Refuse(NetRefusal::kLoginTimeout, "Network: %s did not log in within %lld ms; closing the connection",
                 s->peerText, static_cast<long long>(kNetLoginTimeoutMicros / 1000));
      DropPending(server, s);
    } else if (Socket_MessageStalled(s, now)) {
      Net_Refuse(NetRefusal::kStalledMessage,
                 "Network: a message from %s got no byte for %lld ms; closing the connection", s->peerText,
                 static_cast<long long>(kNetStalledMessageMicros / 1000));
      Disconnect(server, s);
      eventRan = true;
    }
  }
}

void ProcessTcp(qzServer* server) {
  DropExpired(server);
  if (server->dead) return;
  // The copy, handles and ready share one index. Connections accepted during this pass are not in
  // the copy and are read from the next pass on.
  const std::vector<qzSocket*> snapshot = server->clients;
  std::vector<SocketHandle> handles;
  handles.reserve(snapshot.size());
  for (const qzSocket* s : snapshot) handles.push_back(s->handle);
  std::vector<uint8_t> ready;
  const int n = Sock_PollReadable(handles, 0, &ready);
  if (n < 0) {
    Socket_ReportError();
    return;
  }
  if (n == 0) return;
  for (size_t i = 0; i < snapshot.size(); ++i) {
    if (server->dead) return;
    if (!ready[i]) continue;
    qzSocket* s = snapshot[i];
    // An event for an earlier socket may have dropped this one; the table is asked before s is
    // looked into.
    if (!Listed(server, s) || s->dead) continue;
    if (s == server->listening) {
      AcceptAll(server);
      continue;
    }
    // A readable socket that yields nothing has been closed by its peer, so kNothing disconnects
    // just as kClosed does.
    const NetReceive r = Socket_ReceiveTcp(s, server);
    if (server->dead) return;
    if (s->dead || !Listed(server, s)) continue;
    if (r != NetReceive::kReceived) Disconnect(server, s);
  }
}

void ProcessUdp(qzServer* server) {
  qzSocket* s = server->listening;
  std::vector<SocketHandle> handles{s->handle};
  std::vector<uint8_t> ready;
  for (int i = 0; i < kDatagramsPerPass && !server->dead && !s->dead; ++i) {
    if (Sock_PollReadable(handles, 0, &ready) <= 0) return;
    const int32_t n = Sock_Available(s->handle);
    // The buffer grows before the read, since a datagram longer than the buffer would be cut. The
    // extra 32768 bytes save growing again for a slightly larger one.
    if (n > static_cast<int32_t>(server->datagramBuffer.size())) server->datagramBuffer.resize(static_cast<size_t>(n) + 32768);
    uint32_t address = 0;
    uint16_t port = 0;
    const int32_t got = Sock_RecvFrom(s->handle, server->datagramBuffer.data(),
                                      static_cast<int32_t>(server->datagramBuffer.size()), &address, &port);
    if (got < 0) return;
    if (got == 0) continue;
    Sock_AddressText(address, s->peerText, sizeof s->peerText);
    s->peerPort = port;
    // The event may grow or free nothing of ours, but copy so the buffer
    // can be reused by a nested pass.
    const std::vector<uint8_t> datagram(server->datagramBuffer.begin(), server->datagramBuffer.begin() + got);
    Server_OnClientMessage(server, s, datagram.data(), got);
  }
}

}  // namespace

qzServer::qzServer(bool isRaw) : raw(isRaw) {
  Socket_Startup();
  datagramBuffer.assign(kDatagramBufferSize, 0);
}

qzServer::~qzServer() { delete listening; }

// Returns 0, the bind's own error code, or -1 for other failures. server->listening is set only on
// success, so after a failed first start Server_Process does nothing.
int Server_Start(qzServer* server, int32_t kind, int32_t port, int32_t maxClients, bool debugger) {
  server->maxClients = maxClients;
  server->kind = kind;
  if (kind != 0 && kind != 1) return -1;
  auto* s = new qzSocket(kind);
  s->debugger = debugger ? 1 : 0;
  Socket_Create(s);
  if (s->handle == kNoSocket) {
    Net_Console("Error: Can't open main server socket\n");
    delete s;
    return -1;
  }
  // A debugger's server listens on this machine only.
  const int bound = debugger ? Sock_BindAddress(s->handle, server->debuggerAddress, static_cast<uint16_t>(port))
                             : Sock_BindAny(s->handle, static_cast<uint16_t>(port));
  if (bound != 0) {
    Net_Console("cannot bind port ");
    delete s;
    return bound;
  }
  if (kind == 0 && Sock_Listen(s->handle, kNetListenBacklog) != 0) {
    Net_Console("cannot listen on selected port");
    delete s;
    return -1;
  }
  server->listening = s;
  s->peerPort = port;
  server->clients.clear();
  server->clients.push_back(s);
  return 0;
}

// Events carry server->slot, which is -1 until this is called, so it belongs before the first
// Server_Process.
void Server_SetSlot(qzServer* server, int32_t slot) {
  server->slot = slot;
  if (server->listening) server->listening->slot = slot;
}

void Server_Process(qzServer* server) {
  if (!server->listening || server->dead) return;
  if (server->kind == 1) {
    ProcessUdp(server);
  } else {
    ProcessTcp(server);
  }
}

bool Server_OnClientMessage(qzServer* server, qzSocket* client, const uint8_t* bytes, int32_t size) {
  if (client->state == 1) {
    if (size >= kNetLoginSize && NetWire_GetU32(bytes) == kNetLoginWord1 && NetWire_GetU32(bytes + 4) == kNetLoginWord2 &&
        NetWire_GetU32(bytes + 8) == static_cast<uint32_t>(kNetLoginSize)) {
      // Logged in: now it takes a place among the clients and a slot.
      int32_t slot = -1;
      // Several connections may have been admitted for one free place. With maxClients 2, one
      // client in and three pending, the first login gets the place and the other two get the
      // farewell.
      const bool full = server->clientCount >= server->maxClients;
      if (!full && !client->debugger) slot = Network_AllocSlot();
      if (full || (!client->debugger && slot < 0)) {
        Server_RemoveClient(server, client);
        SendFarewell(client);
        client->state = 3;
        Network_DiscardSocket(client);
        return false;
      }
      if (!client->debugger) {
        g_netSlots[slot].ownedByServer = 1;
        g_netSlots[slot].socket = client;
      }
      client->slot = slot;
      client->counted = true;
      ++server->clientCount;
      Net_Console("Client(%d) Connected: %s\n", slot, client->peerText);
      // The acceptance goes out before the connect event, so that whatever the game sends from
      // that event follows it in the stream.
      uint8_t accept[kNetAcceptSize];
      NetWire_PutU32(accept, kNetAcceptWord1);
      NetWire_PutU32(accept + 4, kNetAcceptWord2);
      NetWire_PutU32(accept + 8, kNetAcceptSize);
      Socket_SendRaw(client, accept, kNetAcceptSize);
      client->state = 2;
      if (client->debugger) {
        if (g_netDebuggerHooks.connected) g_netDebuggerHooks.connected(client);
      } else {
        const std::string ip = client->peerText;
        Network_RaiseConnectEvent(server->slot, client->slot, client->peerPort, ip.c_str(), true);
      }
      // The event or hook may have dropped the client just accepted.
      return !client->dead;
    }
    Net_Console("ERROR: login failed\n");
    DropPending(server, client);
    return false;
  }
  if (client->debugger) {
    // Debugger messages belong to the debugger link; anything else on its
    // connection is dropped.
    if (client->state == 2 && size >= static_cast<int32_t>(kNetDebuggerMinSize) &&
        NetWire_GetU32(bytes) == kNetDebuggerMagic && NetWire_GetU32(bytes + 4) == kNetDebuggerHeaderSize &&
        g_netDebuggerHooks.packet) {
      g_netDebuggerHooks.packet(client, bytes, size);
    }
  } else if (client->state == 2 || server->kind == 1) {
    Socket_DeliverData(client, size, bytes);
  }
  return !client->dead;
}

// The listening socket is never removed. The counted flag is cleared with the decrement, so a
// client leaves clientCount once, and a pending one leaves it unchanged.
bool Server_RemoveClient(qzServer* server, qzSocket* client) {
  if (client == server->listening) return false;
  auto it = std::find(server->clients.begin(), server->clients.end(), client);
  if (it == server->clients.end()) return false;
  server->clients.erase(it);
  if (client->counted) {
    client->counted = false;
    --server->clientCount;
  }
  return true;
}

int32_t Server_PendingCount(const qzServer* server) {
  int32_t n = 0;
  for (const qzSocket* s : server->clients) {
    if (s != server->listening && s->state == 1) ++n;
  }
  return n;
}
