#include "io/rudp.h"

#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/crc32.h"
#include "io/net_socket.h"
#include "io/net_wire.h"
#include "io/network.h"

namespace {

constexpr int kRingSize = 255;
constexpr int64_t kResendMicros = 3000000;
constexpr int64_t kAckMicros = 1000000;

// Who a datagram came from or goes to: the slot of our socket and the
// peer's dotted address and port.
struct PeerKey {
  int32_t slot = -1;
  int32_t port = 0;
  std::string address;
  bool operator==(const PeerKey& o) const { return slot == o.slot && port == o.port && address == o.address; }
};

struct PeerKeyHash {
  size_t operator()(const PeerKey& k) const {
    return std::hash<std::string>()(k.address) ^ (static_cast<size_t>(static_cast<uint32_t>(k.port)) << 1) ^
           (static_cast<size_t>(static_cast<uint32_t>(k.slot)) << 17);
  }
};

struct RUDP_Peer {
  PeerKey key;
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
  PeerKey to;
  int64_t sendTime = 0;
  int32_t resends = 0;
};

using PeerList = std::list<RUDP_Peer>;
using PendingList = std::list<RUDP_Pending>;

uint32_t g_sequence = 1;
// In the order they were last heard from, the least recent first.
PeerList g_peers;
std::unordered_map<PeerKey, PeerList::iterator, PeerKeyHash> g_peerIndex;
// In (re)sending order, with the entries by sequence number.
PendingList g_rudpPending;
std::unordered_map<uint32_t, PendingList::iterator> g_pendingIndex;

int Waiting(const RUDP_Peer& p) { return p.tail >= p.head ? p.tail - p.head : p.tail - p.head + kRingSize; }

int32_t SendDatagram(const PeerKey& to, const std::vector<uint8_t>& datagram) {
  return Network_SendUdp(to.slot, to.address.c_str(), to.port, datagram.data(), static_cast<int32_t>(datagram.size()),
                         false);
}

std::vector<uint8_t> Build(uint8_t type, const uint8_t* body, int32_t size) {
  std::vector<uint8_t> datagram(static_cast<size_t>(size) + kRudpHeaderSize, 0);
  datagram[4] = type;
  NetWire_PutU32(datagram.data() + 8, g_sequence++);
  if (size > 0) std::copy(body, body + size, datagram.begin() + kRudpHeaderSize);
  NetWire_PutU32(datagram.data(), CRC32_HashBytes(datagram.data() + 4, static_cast<int64_t>(datagram.size()) - 4));
  return datagram;
}

// Acknowledgements are sent once and kept by nobody: they still carry a
// number from the counter (the datagram's form is the same for every peer),
// but no side remembers, acknowledges or resends them, so that two peers do
// not acknowledge each other's acknowledgements for ever.
void SendAcks(RUDP_Peer& peer) {
  const int n = Waiting(peer);
  if (n <= 0) return;
  std::vector<uint8_t> list(static_cast<size_t>(n) * 4);
  int at = peer.head;
  for (int i = 0; i < n; ++i) {
    NetWire_PutU32(list.data() + i * 4, peer.ring[at]);
    at = (at + 1) % kRingSize;
  }
  SendDatagram(peer.key, Build(2, list.data(), static_cast<int32_t>(list.size())));
  peer.head = peer.tail;
  peer.lastAck = Net_Now();
}

void ErasePending(PendingList::iterator it) {
  g_pendingIndex.erase(it->sequence);
  g_rudpPending.erase(it);
}

// An acknowledgement counts only on the socket that sent the datagram.
void Acknowledge(int32_t slot, uint32_t sequence) {
  auto found = g_pendingIndex.find(sequence);
  if (found != g_pendingIndex.end() && found->second->to.slot == slot) ErasePending(found->second);
}

void ErasePeer(PeerList::iterator it) {
  g_peerIndex.erase(it->key);
  g_peers.erase(it);
}

// The peer heard from least recently makes room; what it is owed is
// acknowledged first, so that it stops resending.
void EvictOldestPeer() {
  RUDP_Peer& oldest = g_peers.front();
  Net_Refuse(NetRefusal::kRudpPeerEvicted, "RELY: %d peers known; forgetting %s:%d, heard from least recently",
             kRudpMaxPeers, oldest.key.address.c_str(), oldest.key.port);
  SendAcks(oldest);
  ErasePeer(g_peers.begin());
}

bool RememberSequence(int32_t slot, const char* sender, int32_t port, uint32_t sequence) {
  PeerKey key{slot, port, sender};
  RUDP_Peer* peer = nullptr;
  auto found = g_peerIndex.find(key);
  if (found != g_peerIndex.end()) {
    g_peers.splice(g_peers.end(), g_peers, found->second);
    peer = &*found->second;
    for (uint32_t seen : peer->ring) {
      if (seen == sequence) {
        Net_Console("Already received packet %u from %s:%d\n", sequence, sender, port);
        return false;
      }
    }
  } else {
    if (static_cast<int32_t>(g_peers.size()) >= kRudpMaxPeers) EvictOldestPeer();
    g_peers.emplace_back();
    peer = &g_peers.back();
    peer->key = key;
    peer->lastAck = Net_Now();
    g_peerIndex.emplace(key, std::prev(g_peers.end()));
  }
  peer->ring[peer->tail] = sequence;
  peer->tail = static_cast<uint8_t>((peer->tail + 1) % kRingSize);
  if (Waiting(*peer) >= kRingSize - 1) SendAcks(*peer);
  return true;
}

// A datagram that went kRudpMaxResends times without an acknowledgement:
// its peer is taken as gone, with everything else waiting for it.
void GiveUp(const PeerKey to) {
  Net_Refuse(NetRefusal::kRudpResendLimit,
             "RELY: no acknowledgement from %s:%d after %d resends; dropping what waits for it", to.address.c_str(),
             to.port, kRudpMaxResends);
  for (auto it = g_rudpPending.begin(); it != g_rudpPending.end();) {
    auto next = std::next(it);
    if (it->to == to) ErasePending(it);
    it = next;
  }
  auto peer = g_peerIndex.find(to);
  if (peer != g_peerIndex.end()) ErasePeer(peer->second);
}

}  // namespace

int32_t RUDP_SendReliable(int32_t slot, const char* host, int32_t port, const uint8_t* bytes, int32_t size) {
  if (size < 0 || size > kNetMaxMessageSize) return -4;
  RUDP_Pending entry;
  // Resends go to the address the name had now, and acknowledgements from
  // it are told apart by it.
  const std::string resolved = Socket_Resolve(host);
  entry.to = PeerKey{slot, port, resolved.empty() ? std::string(host ? host : "") : resolved};
  entry.datagram = Build(1, bytes, size);
  entry.sequence = NetWire_GetU32(entry.datagram.data() + 8);
  entry.sendTime = Net_Now();
  const int32_t sent = SendDatagram(entry.to, entry.datagram);
  g_rudpPending.push_back(std::move(entry));
  g_pendingIndex[g_rudpPending.back().sequence] = std::prev(g_rudpPending.end());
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
      // Its own number is not remembered (see SendAcks).
      for (int32_t at = kRudpHeaderSize; at + 4 <= size; at += 4) Acknowledge(slot, NetWire_GetU32(datagram + at));
      return -1;
    default:
      Net_Console("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", sender, port);
      return -1;
  }
}

void RUDP_Tick() {
  const int64_t now = Net_Now();
  for (RUDP_Peer& peer : g_peers) {
    if (now - peer.lastAck > kAckMicros) SendAcks(peer);
  }
  // In sending order: the first entry not yet due ends the walk; every due
  // one is resent and goes to the end, or, resent often enough, given up.
  while (!g_rudpPending.empty()) {
    RUDP_Pending& entry = g_rudpPending.front();
    if (now - entry.sendTime <= kResendMicros) break;
    if (entry.resends >= kRudpMaxResends) {
      GiveUp(entry.to);
      continue;
    }
    SendDatagram(entry.to, entry.datagram);
    ++entry.resends;
    entry.sendTime = now;
    g_rudpPending.splice(g_rudpPending.end(), g_rudpPending, g_rudpPending.begin());
  }
}

void RUDP_ForgetSlot(int32_t slot) {
  for (auto it = g_peers.begin(); it != g_peers.end();) {
    auto next = std::next(it);
    if (it->key.slot == slot) ErasePeer(it);
    it = next;
  }
  for (auto it = g_rudpPending.begin(); it != g_rudpPending.end();) {
    auto next = std::next(it);
    if (it->to.slot == slot) ErasePending(it);
    it = next;
  }
}

void RUDP_Reset() {
  g_peerIndex.clear();
  g_peers.clear();
  g_pendingIndex.clear();
  g_rudpPending.clear();
  g_sequence = 1;
}

int32_t RUDP_PendingCount() { return static_cast<int32_t>(g_rudpPending.size()); }

int32_t RUDP_PeerCount() { return static_cast<int32_t>(g_peers.size()); }
