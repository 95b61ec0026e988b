// Feeds arbitrary bytes as datagrams (cut at each 0xFF 0xFE pair) to a game
// UDP socket, framed or not, through a datagram socket pair: sizes, the packet
// header's announced length and delivery.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ds/buffer_table.h"
#include "ds/ds_tables.h"
#include "io/net_socket.h"

namespace {

// Never waits: when the pair is full, what it holds is received first.
void Send(qzSocket* s, int fd, const uint8_t* bytes, size_t length) {
  if (send(fd, bytes, length, MSG_DONTWAIT) >= 0) return;
  Socket_ReceiveUdp(s);
  send(fd, bytes, length, MSG_DONTWAIT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM, 0, fds) != 0) return 0;
  qzSocket s(fds[0], 1, false);
  Socket_AllocReceiveBuffer(&s, 64);
  s.slot = 2;
  size_t start = 0;
  for (size_t i = 0; i + 1 < size; ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0xFE) {
      Send(&s, fds[1], data + start, i - start);
      start = i + 2;
    }
  }
  if (start <= size) Send(&s, fds[1], data + start, size - start);
  Socket_ReceiveUdp(&s);
  close(fds[1]);
  Buffer_FreeAll();
  DsTables_FreeAll();
  return 0;
}
