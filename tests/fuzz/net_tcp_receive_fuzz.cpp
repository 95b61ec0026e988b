// Feeds arbitrary bytes, cut into segments, into the TCP receive path of a
// game socket and of a server's client (through a socket pair): headers,
// reassembly, the login check and delivery as data events.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ds/buffer_table.h"
#include "ds/ds_tables.h"
#include "io/net_server.h"
#include "io/net_socket.h"
#include "io/network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  // The first byte picks a game socket or a server's client awaiting its
  // login, and the segment length.
  const bool serverClient = data[0] & 1;
  const size_t segment = 1 + (data[0] >> 1) * 8;
  ++data;
  --size;
  qzServer server(false);
  auto* s = new qzSocket(fds[0], 0, serverClient);
  if (!serverClient) Socket_AllocReceiveBuffer(s, 65536);
  s->slot = 1;
  s->state = serverClient ? 1 : 0;
  std::strcpy(s->peerText, "127.0.0.1");
  if (serverClient) server.clients.push_back(s);
  {
    // A client the server drops is freed when the pass ends, as in a step.
    NetworkPassScope pass;
    bool gone = false;
    for (size_t at = 0; at < size && !gone; at += segment) {
      const size_t n = size - at < segment ? size - at : segment;
      if (write(fds[1], data + at, n) != static_cast<ssize_t>(n)) break;
      const NetReceive r = Socket_ReceiveTcp(s, serverClient ? &server : nullptr);
      gone = r == NetReceive::kClosed || s->dead || (serverClient && server.clients.empty());
    }
    // A client that logged in took a slot.
    if (!s->dead && Network_FreeSlotOfSocket(s) < 0) Network_DiscardSocket(s);
    server.clients.clear();
  }
  close(fds[1]);
  Buffer_FreeAll();
  DsTables_FreeAll();
  return 0;
}
