// The socket table of the game's network functions (1024 slots, each a
// socket or a server), the step's network pass and the network event
// (Other event 68) with its map in async_load.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct qzSocket;
struct qzServer;

constexpr int32_t kNetSlotCount = 1024;
constexpr int32_t kNetworkEvent = 68;

struct NetSocketSlot {
  uint8_t used = 0;
  uint8_t ownedByServer = 0;
  qzSocket* socket = nullptr;
  qzServer* server = nullptr;
};

extern NetSocketSlot g_netSlots[kNetSlotCount];

void Network_ClearSlots();
int32_t Network_AllocSlot();
int32_t Network_FreeSlotOfSocket(qzSocket* socket);
void Network_DestroySocket(int32_t slot);
void Network_DestroyAll();
void Network_Process();
void Network_ProcessServers();
// The socket the send functions use: the slot's socket, or its server's
// listening socket; null for a free slot.
qzSocket* Network_SlotSocket(int32_t slot);

// While one lives, sockets and servers discarded are kept until the last one
// ends (the step's pass holds one).
class NetworkPassScope {
 public:
  NetworkPassScope();
  ~NetworkPassScope();
  NetworkPassScope(const NetworkPassScope&) = delete;
  NetworkPassScope& operator=(const NetworkPassScope&) = delete;
};

// Frees the socket now, or once the network code running now is done with it
// (its handle is closed at once either way).
void Network_DiscardSocket(qzSocket* socket);
void Network_DiscardServer(qzServer* server);

// The events. Types: 1 connect, 2 disconnect, 3 data, 4 connect result.
void Network_RaiseConnectEvent(int32_t serverSlot, int32_t clientSlot, int32_t port, const char* ip, bool connected);
void Network_RaiseConnectResultEvent(qzSocket* socket, bool succeeded);
// A payload as a data event of the socket's slot: a new buffer holding it,
// deleted after the event.
void Network_DeliverPayload(qzSocket* socket, const uint8_t* payload, int32_t size);
int32_t Network_SendUdp(int32_t slot, const char* host, int32_t port, const uint8_t* bytes, int32_t size,
                        bool reliable);

// What an event carried, for observers (tests and fuzz targets).
struct NetworkEventRecord {
  int32_t type = 0;
  int32_t id = -1;
  int32_t socket = -1;
  int32_t port = 0;
  std::string ip;
  int32_t succeeded = 0;
  std::vector<uint8_t> data;
};
void Network_SetEventObserver(std::function<void(const NetworkEventRecord&)> observer);
// What raises the network event with the event map as async_load: the
// world's (world/event_dispatch.h), installed by App_Wire (app/wiring.cpp).
void Network_SetEventRaiser(void (*raise)(int32_t type, int32_t map));
// The id of the event map, -1 before the first event.
int32_t Network_EventMapId();
