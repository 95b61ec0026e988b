/*
 * Keeps a fixed table of sockets and servers, runs the network pass over it and turns what arrives
 * into events for the game. Events share one map: each is written to it afresh, shown to the
 * observer, then handed to the raiser. Code reached during a pass may destroy the very socket
 * being served, so discarding closes handles at once but delays the delete until the outermost
 * NetworkPassScope ends. A slot is emptied before its socket or server is discarded, so later
 * walks no longer find it.
 */
#include "io/network.h"

#include <algorithm>
#include <cstring>

#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_api.h"
#include "ds/ds_map.h"
#include "ds/ds_tables.h"
#include "io/net_server.h"
#include "io/net_socket.h"
#include "io/rudp.h"

NetSocketSlot g_netSlots[kNetSlotCount];

namespace {

// One past the highest slot taken since the slots were last cleared: the
// slots from here on are unused and still as cleared. The walks over the
// slots stop here, so that a game without sockets never touches the table's
// pages (which are then never backed).
int32_t g_netSlotsEnd = 0;

// How deep the network code runs now (a pass, or a blocking handshake that
// serves the servers); objects the game destroys meanwhile wait here.
int g_netDepth = 0;
std::vector<qzSocket*> g_deadSockets;
std::vector<qzServer*> g_deadServers;

// The id and address of the event map are kept as a pair, since an id alone could by now belong to
// a map of the game's.
int32_t g_eventMapId = -1;
const CDS_Map* g_eventMap = nullptr;
std::function<void(const NetworkEventRecord&)> g_observer;
void (*g_eventRaiser)(int32_t type, int32_t map) = nullptr;

void FreeTheDead() {
  // Destroying a server or socket frees nothing that could join the lists.
  std::vector<qzServer*> servers;
  // The lists are swapped into locals first, so the shared ones are already empty while the
  // deletes run.
  servers.swap(g_deadServers);
  for (qzServer* s : servers) delete s;
  std::vector<qzSocket*> sockets;
  sockets.swap(g_deadSockets);
  for (qzSocket* s : sockets) delete s;
}

// The event map, made again when the game destroyed the one it had. A map of
// the game's that took over its id is left alone: ours is told apart by its
// address and its own bucket count (the game's maps have the default one).
constexpr int32_t kEventMapBuckets = 8;

int32_t ResetEventMap() {
  if (g_eventMapId >= 0 && g_eventMap) {
    const CDS_Map* now = DsMap_Lookup(g_eventMapId);
    // The address alone would not do: the allocator may give a freed map's address to a new one.
    // Matching g_eventMap, which is not null here, also makes reading the bucket count valid.
    if (now == g_eventMap && now->BucketCount() == kEventMapBuckets) {
      DsApi_MapClear(g_eventMapId);
      return g_eventMapId;
    }
  }
  auto* map = new CDS_Map(kEventMapBuckets);
  g_eventMapId = DsMap_AllocId(map);
  g_eventMap = map;
  return g_eventMapId;
}

void Raise(const NetworkEventRecord& record, int32_t map) {
  if (g_observer) g_observer(record);
  if (g_eventRaiser) g_eventRaiser(record.type, map);
}

}  // namespace

NetworkPassScope::NetworkPassScope() { ++g_netDepth; }

NetworkPassScope::~NetworkPassScope() {
  // With nested scopes the depth goes 2 to 1 without freeing, then 1 to 0, where the waiting
  // objects are deleted.
  if (--g_netDepth == 0) FreeTheDead();
}

void Network_ClearSlots() {
  for (int32_t i = 0; i < g_netSlotsEnd; ++i) g_netSlots[i] = NetSocketSlot{};
  g_netSlotsEnd = 0;
}

// Takes the lowest free slot. With 0 to 2 taken and 1 freed again, it returns 1 and g_netSlotsEnd
// stays 3; with none free it returns -1.
int32_t Network_AllocSlot() {
  for (int32_t i = 0; i < kNetSlotCount; ++i) {
    if (!g_netSlots[i].used) {
      g_netSlots[i] = NetSocketSlot{};
      g_netSlots[i].used = 1;
      g_netSlotsEnd = std::max(g_netSlotsEnd, i + 1);
      return i;
    }
  }
  return -1;
}

// Call this once per socket, after its slot is cleared: a socket already waiting in the list is
// not recognised. The dead flag tells code still holding the pointer to leave it alone.
void Network_DiscardSocket(qzSocket* socket) {
  if (!socket) return;
  Sock_Close(socket->handle);
  socket->handle = kNoSocket;
  socket->dead = true;
  if (g_netDepth > 0) {
    g_deadSockets.push_back(socket);
  } else {
    delete socket;
  }
}

void Network_DiscardServer(qzServer* server) {
  if (!server) return;
  server->dead = true;
  // Connections still awaiting their login belong to no slot: they go with
  // their server.
  for (qzSocket* client : std::vector<qzSocket*>(server->clients)) {
    // The walk runs over a copy of the client list, so removals cannot disturb it.
    if (client != server->listening && Server_RemoveClient(server, client)) Network_DiscardSocket(client);
  }
  if (server->listening) {
    Sock_Close(server->listening->handle);
    server->listening->handle = kNoSocket;
    server->listening->dead = true;
  }
  if (g_netDepth > 0) {
    g_deadServers.push_back(server);
  } else {
    delete server;
  }
}

// Socket must not be null, because a server's slot holds a null socket and would match. Unlike
// Network_DestroySocket, this does not take the socket out of any server's client list.
int32_t Network_FreeSlotOfSocket(qzSocket* socket) {
  for (int32_t i = 0; i < g_netSlotsEnd; ++i) {
    NetSocketSlot& slot = g_netSlots[i];
    if (!slot.used || slot.socket != socket) continue;
    qzServer* server = slot.server;
    slot = NetSocketSlot{};
    RUDP_ForgetSlot(i);
    Network_DiscardSocket(socket);
    Network_DiscardServer(server);
    return i;
  }
  return -1;
}

void Network_DestroySocket(int32_t index) {
  if (index < 0 || index >= kNetSlotCount || !g_netSlots[index].used) return;
  NetSocketSlot& slot = g_netSlots[index];
  qzServer* server = slot.server;
  qzSocket* socket = slot.socket;
  slot = NetSocketSlot{};
  RUDP_ForgetSlot(index);
  if (server) {
    // Its clients stay, as ordinary sockets of their own slots.
    for (int32_t i = 0; i < g_netSlotsEnd; ++i) {
      NetSocketSlot& other = g_netSlots[i];
      // Clients with slots must leave the server before it is discarded, or Network_DiscardServer
      // would free them as if they had none. Clearing ownedByServer lets Network_Process receive
      // for them from then on.
      if (other.used && other.ownedByServer && other.socket && Server_RemoveClient(server, other.socket)) {
        other.ownedByServer = 0;
      }
    }
    Network_DiscardServer(server);
  }
  if (socket) {
    for (int32_t i = 0; i < g_netSlotsEnd; ++i) {
      const NetSocketSlot& other = g_netSlots[i];
      // Any server may list this socket as a client, so it is removed from them all before it can
      // be freed.
      if (other.used && other.server) Server_RemoveClient(other.server, socket);
    }
    Socket_Close(socket);
    socket->state = 3;
    Network_DiscardSocket(socket);
  }
}

void Network_DestroyAll() {
  // A server met first releases its clients, which are then destroyed when the walk reaches their
  // own slots.
  for (int32_t i = 0; i < g_netSlotsEnd; ++i) Network_DestroySocket(i);
  RUDP_Reset();
  Net_ResetRefusals();
  if (g_netDepth == 0) FreeTheDead();
}

qzSocket* Network_SlotSocket(int32_t index) {
  if (index < 0 || index >= kNetSlotCount || !g_netSlots[index].used) return nullptr;
  const NetSocketSlot& slot = g_netSlots[index];
  if (slot.socket) return slot.socket;
  return slot.server ? slot.server->listening : nullptr;
}

void Network_Process() {
  NetworkPassScope scope;
  for (int32_t i = 0; i < g_netSlotsEnd; ++i) {
    if (!g_netSlots[i].used) continue;
    if (qzSocket* s = g_netSlots[i].socket) Socket_Poll(s);
    // The slot is read again after the poll, as the poll may have led to its being freed or
    // reused.
    if (!g_netSlots[i].used) continue;
    if (qzServer* server = g_netSlots[i].server) {
      Server_Process(server);
      continue;
    }
    qzSocket* s = g_netSlots[i].socket;
    // Sockets owned by a server are skipped here, as are those still connecting or in their
    // handshake.
    if (!s || s->dead || s->receiveBuffer.empty() || g_netSlots[i].ownedByServer || s->connecting || s->handshaking) {
      continue;
    }
    if (s->kind == 0) {
      if (Socket_MessageStalled(s, Net_Now())) {
        Net_Refuse(NetRefusal::kStalledMessage,
                   "Network: a message from %s got no byte for %lld ms; closing the connection", s->peerText,
                   static_cast<long long>(kNetStalledMessageMicros / 1000));
        Socket_Close(s);
        Socket_DropMessage(s);
        continue;
      }
      if (Socket_ReceiveTcp(s, nullptr) == NetReceive::kClosed) Socket_Close(s);
    } else if (s->kind == 1) {
      Socket_ReceiveUdp(s);
    }
  }
  // Ticking after the walk lets an acknowledgement handled during it remove its entry before
  // resends are considered.
  RUDP_Tick();
}

void Network_ProcessServers() {
  NetworkPassScope scope;
  for (int32_t i = 0; i < g_netSlotsEnd; ++i) {
    if (g_netSlots[i].used && g_netSlots[i].server) Server_Process(g_netSlots[i].server);
  }
}

void Network_RaiseConnectEvent(int32_t serverSlot, int32_t clientSlot, int32_t port, const char* ip, bool connected) {
  NetworkEventRecord r;
  r.type = connected ? 1 : 2;
  r.id = serverSlot;
  r.socket = clientSlot;
  r.port = port;
  r.ip = ip ? ip : "";
  // Clearing the map for each event keeps keys of an earlier one, such as "buffer", from showing
  // up in this one.
  const int32_t map = ResetEventMap();
  DsApi_MapPutNumber(map, "type", r.type);
  DsApi_MapPutNumber(map, "id", serverSlot);
  DsApi_MapPutNumber(map, "socket", clientSlot);
  DsApi_MapPutNumber(map, "port", port);
  DsApi_MapPutString(map, "ip", r.ip.c_str());
  Raise(r, map);
}

void Network_RaiseConnectResultEvent(qzSocket* socket, bool succeeded) {
  NetworkEventRecord r;
  r.type = 4;
  r.id = r.socket = socket->slot;
  r.succeeded = succeeded ? 1 : 0;
  r.ip = socket->peerText;
  r.port = socket->peerPort;
  const int32_t map = ResetEventMap();
  DsApi_MapPutNumber(map, "type", 4);
  DsApi_MapPutNumber(map, "socket", r.socket);
  DsApi_MapPutNumber(map, "id", r.id);
  DsApi_MapPutNumber(map, "succeeded", r.succeeded);
  DsApi_MapPutString(map, "ip", r.ip.c_str());
  DsApi_MapPutNumber(map, "port", r.port);
  Raise(r, map);
}

void Network_DeliverPayload(qzSocket* socket, const uint8_t* payload, int32_t size) {
  if (size < 0) return;
  NetworkEventRecord r;
  r.type = 3;
  r.id = socket->slot;
  // Address and port are copied before the event is raised, and the socket is not touched
  // afterwards, since the game may destroy it meanwhile.
  r.ip = socket->peerText;
  r.port = socket->peerPort;
  if (g_observer) r.data.assign(payload, payload + size);
  const int32_t bufferId = Buffer_New(size, kBufferFixed, 1);
  IBuffer* buffer = Buffer_Get(bufferId);
  if (buffer && size > 0 && buffer->data) {
    std::memcpy(buffer->data, payload, static_cast<size_t>(size));
    buffer->usedSize = size;
  }
  const int32_t map = ResetEventMap();
  DsApi_MapPutNumber(map, "type", 3);
  DsApi_MapPutNumber(map, "id", r.id);
  DsApi_MapPutNumber(map, "buffer", bufferId);
  DsApi_MapPutNumber(map, "size", size);
  DsApi_MapPutString(map, "ip", r.ip.c_str());
  DsApi_MapPutNumber(map, "port", r.port);
  Raise(r, map);
  // Unless the game deleted it (and its id went to another buffer).
  if (buffer && Buffer_Get(bufferId) == buffer) Buffer_Free(bufferId);
}

int32_t Network_SendUdp(int32_t slot, const char* host, int32_t port, const uint8_t* bytes, int32_t size,
                        bool reliable) {
  qzSocket* s = Network_SlotSocket(slot);
  if (!s || size < 0) return -1;
  // The acknowledged path needs a reliable call, a slot with its own socket and that socket's
  // flag; a server's slot takes the plain path. RUDP sends its datagrams back through here with
  // reliable false, which stops the two from calling each other endlessly.
  if (reliable && g_netSlots[slot].socket && s->reliable) return RUDP_SendReliable(slot, host, port, bytes, size);
  return Socket_SendUdp(s, host, port, bytes, size, reliable);
}

void Network_SetEventRaiser(void (*raise)(int32_t type, int32_t map)) { g_eventRaiser = raise; }

void Network_SetEventObserver(std::function<void(const NetworkEventRecord&)> observer) {
  g_observer = std::move(observer);
}

int32_t Network_EventMapId() { return g_eventMapId; }
