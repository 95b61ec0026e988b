#include "io/rudp.h"

#include <list>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "io/net_socket.h"
#include "io/net_wire.h"
#include "io/network.h"
#include "world/frame_tick.h"

namespace {

constexpr int kRingSize = 255;
constexpr int64_t kResendMicros = 3000000;
constexpr int64_t kAckMicros = 1000000;

struct RUDP_Peer {
  std::string address;
  int32_t port = 0;
  int32_t slot = -1;
  uint32_t ring[kRingSize] = {};
  uint8_t head = 0;
  uint8_t tail = 0;
  int64_t lastAck = 0;
};

// The whole datagram is kept with the entry (not in a buffer of the game's
// table, where the game could reach it).
struct RUDP_Pending {
  uint32_t sequence = 0;
  std::vector<uint8_t> datagram;
  std::string address;
  int32_t port = 0;
  int32_t slot = -1;
  int64_t sendTime = 0;
};

uint32_t g_sequence = 1;
std::list<RUDP_Peer> g_peers;
std::list<RUDP_Pending> g_pending;

int Waiting(const RUDP_Peer& p) { return p.tail >= p.head ? p.tail - p.head : p.tail - p.head + kRingSize; }

int32_t SendDatagram(int32_t slot, const std::string& host, int32_t port, const std::vector<uint8_t>& datagram) {
  return Network_SendUdp(slot, host.c_str(), port, datagram.data(), static_cast<int32_t>(datagram.size()), false);
}

// Numbers, builds, sends and keeps a datagram; the send's result.
int32_t SendNumbered(int32_t slot, const char* host, int32_t port, uint8_t type, const uint8_t* body, int32_t size) {
  const uint32_t sequence = g_sequence++;
  std::vector<uint8_t> datagram(static_cast<size_t>(size) + kRudpHeaderSize, 0);
  datagram[4] = type;
  NetWire_PutU32(datagram.data() + 8, sequence);
  if (size > 0) std::copy(body, body + size, datagram.begin() + kRudpHeaderSize);
  NetWire_PutU32(datagram.data(), CRC32_HashBytes(datagram.data() + 4, static_cast<int64_t>(datagram.size()) - 4));
  RUDP_Pending entry;
  entry.sequence = sequence;
  entry.address = host ? host : "";
  entry.port = port;
  entry.slot = slot;
  entry.sendTime = Timing_Time();
  const int32_t sent = SendDatagram(slot, entry.address, port, datagram);
  entry.datagram = std::move(datagram);
  g_pending.push_back(std::move(entry));
  return sent;
}

void SendAcks(RUDP_Peer& peer) {
  const int n = Waiting(peer);
  if (n <= 0) return;
  std::vector<uint8_t> list(static_cast<size_t>(n) * 4);
  int at = peer.head;
  for (int i = 0; i < n; ++i) {
    NetWire_PutU32(list.data() + i * 4, peer.ring[at]);
    at = (at + 1) % kRingSize;
  }
  SendNumbered(peer.slot, peer.address.c_str(), peer.port, 2, list.data(), static_cast<int32_t>(list.size()));
  peer.head = peer.tail;
  peer.lastAck = Timing_Time();
}

bool Acknowledge(uint32_t sequence) {
  for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
    if (it->sequence == sequence) {
      g_pending.erase(it);
      return true;
    }
  }
  return false;
}

bool RememberSequence(int32_t slot, const char* sender, int32_t port, uint32_t sequence) {
  RUDP_Peer* peer = nullptr;
  for (RUDP_Peer& p : g_peers) {
    if (p.slot == slot && p.port == port && p.address == sender) {
      peer = &p;
      break;
    }
  }
  if (peer) {
    for (uint32_t seen : peer->ring) {
      if (seen == sequence) {
        Net_Console("Already received packet %u from %s:%d\n", sequence, sender, port);
        return false;
      }
    }
  } else {
    g_peers.emplace_back();
    peer = &g_peers.back();
    peer->address = sender;
    peer->port = port;
    peer->slot = slot;
    peer->lastAck = Timing_Time();
  }
  peer->ring[peer->tail] = sequence;
  peer->tail = static_cast<uint8_t>((peer->tail + 1) % kRingSize);
  if (Waiting(*peer) >= kRingSize - 1) SendAcks(*peer);
  return true;
}

}  // namespace

int32_t RUDP_SendReliable(int32_t slot, const char* host, int32_t port, const uint8_t* bytes, int32_t size) {
  if (size < 0 || size > kNetMaxMessageSize) return -4;
  const int32_t sent = SendNumbered(slot, host, port, 1, bytes, size);
  return sent > kRudpHeaderSize ? sent - kRudpHeaderSize : -4;
}

int32_t RUDP_Receive(int32_t slot, const uint8_t* datagram, int32_t size, const char* sender, int32_t port) {
  // A datagram shorter than its header carries nothing.
  if (size < 8 || (datagram[4] != 0 && size < kRudpHeaderSize)) {
    Net_Console("RELY: short packet from %s:%d, discarding!\n", sender, port);
    return -1;
  }
  if (CRC32_HashBytes(datagram + 4, size - 4) != NetWire_GetU32(datagram)) {
    Net_Console("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", sender, port);
    return -1;
  }
  switch (datagram[4]) {
    case 0:
      return 8;
    case 1:
      return RememberSequence(slot, sender, port, NetWire_GetU32(datagram + 8)) ? kRudpHeaderSize : -1;
    case 2:
      if (RememberSequence(slot, sender, port, NetWire_GetU32(datagram + 8))) {
        for (int32_t at = kRudpHeaderSize; at + 4 <= size; at += 4) Acknowledge(NetWire_GetU32(datagram + at));
      }
      return -1;
    default:
      Net_Console("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", sender, port);
      return -1;
  }
}

void RUDP_Tick() {
  const int64_t now = Timing_Time();
  for (RUDP_Peer& peer : g_peers) {
    if (now - peer.lastAck > kAckMicros) SendAcks(peer);
  }
  // In sending order: the first entry not yet due ends the walk; every due
  // one is resent and goes to the end.
  for (size_t n = g_pending.size(); n > 0 && !g_pending.empty(); --n) {
    RUDP_Pending& entry = g_pending.front();
    if (now - entry.sendTime <= kResendMicros) break;
    SendDatagram(entry.slot, entry.address, entry.port, entry.datagram);
    entry.sendTime = now;
    g_pending.splice(g_pending.end(), g_pending, g_pending.begin());
  }
}

void RUDP_ForgetSlot(int32_t slot) {
  g_peers.remove_if([slot](const RUDP_Peer& p) { return p.slot == slot; });
  g_pending.remove_if([slot](const RUDP_Pending& p) { return p.slot == slot; });
}

void RUDP_Reset() {
  g_peers.clear();
  g_pending.clear();
  g_sequence = 1;
}

int32_t RUDP_PendingCount() { return static_cast<int32_t>(g_pending.size()); }
