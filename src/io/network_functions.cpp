// The "Networking.." script functions: sockets and servers in the slots of
// the socket table, sends, connects, and the module settings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/function_table.h"
#include "core/value.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "io/io_startup.h"
#include "io/net_server.h"
#include "io/net_socket.h"
#include "io/network.h"
#include "core/runtime_error.h"

namespace {

// Truncated toward zero and held in the int32 range.
int32_t IntOf(const RValue& v) {
  // Both wide kinds pass through a double and are clamped before the cast, which would be
  // undefined out of range: 2.9 gives 2, -2.9 gives -2, 3e9 gives INT32_MAX and NaN gives 0.
  double d = 0;
  switch (v.Kind()) {
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: d = static_cast<double>(v.v64); break;
    default: d = std::isnan(v.real) ? 0.0 : std::trunc(v.real);
  }
  if (d <= -2147483648.0) return INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(d);
}

void Report(const char* message) { Error_Report(message, false); }

// Bit i of strings marks argument i as a string.
bool CheckArguments(int argc, const RValue* args, int count, unsigned strings = 0) {
  // The count is checked first, so no argument past the end is read. On false the caller returns
  // at once, and its result stays at the value it set beforehand.
  if (argc != count) {
    Report("Illegal argument count");
    return false;
  }
  for (int i = 0; i < count; ++i) {
    // With strings 0b010, argument 1 must be a string and arguments 0 and 2 must be numbers.
    const bool ok = (strings & (1u << i)) ? args[i].Kind() == VALUE_STRING : RValue_IsNumber(args[i]);
    if (!ok) {
      Report("Illegal argument type");
      return false;
    }
  }
  return true;
}

const char* TextOf(const RValue& v) {
  // A null text becomes an empty one, so callers can pass the result on as a C string.
  const char* text = RValue_GetString(&v);
  return text ? text : "";
}

bool ValidKind(int32_t kind) {
  if (kind == 2) Report("Error: Bluetooth not yet implemented");
  return true;
}

// The first size bytes of a buffer's data, never past its end; a negative
// size sends nothing.
bool SendRange(IBuffer* buffer, int32_t size, int32_t* length) {
  // The length is written only on success. Asking for 100 bytes of a 64-byte buffer gives 64, and
  // a size of zero is accepted.
  if (!buffer || size < 0) return false;
  *length = std::min(size, buffer->size);
  return true;
}

// Returns the new slot, or -1 when the table is full or the bind fails. With bindPort the handle
// is opened and bound here; without it only kind 1 gets its handle now.
int32_t CreateSocket(int32_t kind, bool bindPort, int32_t port) {
  ValidKind(kind);
  Socket_Startup();
  const int32_t slot = Network_AllocSlot();
  if (slot < 0) {
    Report("Cannot allocate any more sockets");
    return -1;
  }
  auto* s = new qzSocket(kind);
  // The socket goes into its slot before anything can fail, so that Network_DestroySocket can
  // release both together.
  g_netSlots[slot].socket = s;
  s->slot = slot;
  Socket_AllocReceiveBuffer(s, 65536);
  if (bindPort) {
    s->handle = kind == 1 ? Sock_OpenUdp() : Sock_OpenTcp();
    if (s->handle == kNoSocket || Socket_Bind(s, static_cast<uint16_t>(port)) != 0) {
      Network_DestroySocket(slot);
      return -1;
    }
  } else if (kind == 1) {
    Socket_CreateHandle(s);
  }
  return slot;
}

QZ_HANDLER(F_NetworkCreateSocket) {
  RValue_SetReal(result, -1);
  if (!CheckArguments(argc, args, 1)) return;
  RValue_SetReal(result, CreateSocket(IntOf(args[0]), false, 0));
}

QZ_HANDLER(F_NetworkCreateSocketExt) {
  RValue_SetReal(result, -1);
  if (!CheckArguments(argc, args, 2)) return;
  RValue_SetReal(result, CreateSocket(IntOf(args[0]), true, IntOf(args[1])));
}

void CreateServer(RValue* result, int argc, RValue* args, bool raw) {
  // The -1 set here stands for every early return below; the slot replaces it once the server has
  // started.
  RValue_SetReal(result, -1);
  if (!CheckArguments(argc, args, 3)) return;
  const int32_t kind = IntOf(args[0]);
  const int32_t port = IntOf(args[1]);
  const int32_t maximum = IntOf(args[2]);
  // Maximums from 1 up to and including kNetMaxServerClients pass. Checking before a slot is taken
  // means a rejected call leaves the table as it was.
  if (maximum > kNetMaxServerClients) {
    char text[128];
    std::snprintf(text, sizeof text, "Maximum number of clients for server must be less than %d on this platform",
                  kNetMaxServerClients);
    Report(text);
    return;
  }
  if (maximum < 1) {
    Report("Maximum number of clients for server cannot be less than 1");
    return;
  }
  ValidKind(kind);
  Socket_Startup();
  const int32_t slot = Network_AllocSlot();
  if (slot < 0) {
    Report("Cannot allocate anymore sockets");
    return;
  }
  auto* server = new qzServer(raw);
  g_netSlots[slot].server = server;
  // The port range is tested first, so Server_Start does not run with a port outside 0 to 65535.
  // On failure, destroying the slot also discards the server stored in it.
  if (port < 0 || port > 65535 || Server_Start(server, kind, port, maximum, false) != 0) {
    Network_DestroySocket(slot);
    return;
  }
  // The server learns its slot only after it has started, so a failed start never hands the number
  // on.
  Server_SetSlot(server, slot);
  RValue_SetReal(result, slot);
}

QZ_HANDLER(F_NetworkCreateServer) { CreateServer(result, argc, args, false); }
QZ_HANDLER(F_NetworkCreateServerRaw) { CreateServer(result, argc, args, true); }

// The result stays 0 if the arguments or the index are refused; otherwise it is whatever the
// chosen connect returns. The handshake flag selects Socket_Connect over Socket_ConnectTo.
void Connect(RValue* result, int argc, RValue* args, bool handshake) {
  RValue_SetReal(result, 0);
  if (!CheckArguments(argc, args, 3, 0b010)) return;
  const int32_t index = IntOf(args[0]);
  // The range test comes before the table is indexed. A server's slot has no socket of its own, so
  // it is refused like a free one.
  qzSocket* s = index >= 0 && index < kNetSlotCount && g_netSlots[index].used ? g_netSlots[index].socket : nullptr;
  if (!s) {
    Report("Illegal socket index");
    return;
  }
  Socket_Startup();
  const char* host = TextOf(args[1]);
  const int32_t port = IntOf(args[2]);
  RValue_SetReal(result, handshake ? Socket_Connect(s, host, port) : Socket_ConnectTo(s, host, port));
}

QZ_HANDLER(F_NetworkConnect) { Connect(result, argc, args, true); }
QZ_HANDLER(F_NetworkConnectRaw) { Connect(result, argc, args, false); }

void Send(RValue* result, int argc, RValue* args, bool framed) {
  RValue_SetReal(result, -1);
  if (!CheckArguments(argc, args, 3)) return;
  // Unlike Connect, this accepts a server's slot, which stands for its listening socket. A free
  // slot, unknown buffer or negative size gives -1 without a report.
  qzSocket* s = Network_SlotSocket(IntOf(args[0]));
  int32_t length = 0;
  IBuffer* buffer = Buffer_Get(IntOf(args[1]));
  if (!s || !SendRange(buffer, IntOf(args[2]), &length)) return;
  RValue_SetReal(result, framed ? Socket_SendPacket(s, buffer->data, length) : Socket_SendRaw(s, buffer->data, length));
}

QZ_HANDLER(F_NetworkSendPacket) { Send(result, argc, args, true); }
QZ_HANDLER(F_NetworkSendRaw) { Send(result, argc, args, false); }

QZ_HANDLER(F_NetworkSendBroadcast) {
  RValue_SetReal(result, -1);
  if (!CheckArguments(argc, args, 4)) return;
  IBuffer* buffer = Buffer_Get(IntOf(args[2]));
  if (!buffer) {
    Report("Illegal Buffer ID");
    return;
  }
  Socket_Startup();
  qzSocket* s = Network_SlotSocket(IntOf(args[0]));
  int32_t length = 0;
  if (!s || !SendRange(buffer, IntOf(args[3]), &length)) return;
  const int r = Socket_SendBroadcast(s, IntOf(args[1]), buffer->data, length);
  // On success the script gets the clipped length rather than the value returned by the send; a
  // negative value is passed on unchanged.
  RValue_SetReal(result, r >= 0 ? length : r);
}

// Argument 1 is the host, hence the mask 0b00010. The slot is not checked here: Network_SendUdp
// returns -1 for a free one and decides whether the reliable path applies.
void SendUdp(RValue* result, int argc, RValue* args, bool reliable) {
  RValue_SetReal(result, -1);
  if (!CheckArguments(argc, args, 5, 0b00010)) return;
  IBuffer* buffer = Buffer_Get(IntOf(args[3]));
  int32_t length = 0;
  if (!SendRange(buffer, IntOf(args[4]), &length)) return;
  RValue_SetReal(result, Network_SendUdp(IntOf(args[0]), TextOf(args[1]), IntOf(args[2]), buffer->data, length,
                                         reliable));
}

QZ_HANDLER(F_NetworkSendUdp) { SendUdp(result, argc, args, true); }
QZ_HANDLER(F_NetworkSendUdpRaw) { SendUdp(result, argc, args, false); }

QZ_HANDLER(F_NetworkResolve) {
  RValue_SetString(result, "");
  if (!CheckArguments(argc, args, 1, 0b1)) return;
  Socket_Startup();
  RValue_SetString(result, Socket_Resolve(TextOf(args[0])).c_str());
}

QZ_HANDLER(F_NetworkReceivePacket) {
  RValue_SetReal(result, 0);
  if (!CheckArguments(argc, args, 3)) return;
  if (!Buffer_Get(IntOf(args[1]))) Report("Illegal Buffer ID");
}

// The result is -1 whether or not something was destroyed, and an index out of range or a free
// slot is ignored.
QZ_HANDLER(F_NetworkDestroy) {
  RValue_SetReal(result, -1);
  if (!CheckArguments(argc, args, 1)) return;
  Network_DestroySocket(IntOf(args[0]));
}

QZ_HANDLER(F_NetworkSetTimeout) {
  RValue_SetReal(result, 0);
  if (!CheckArguments(argc, args, 3)) return;
  // For a server's slot the timeouts go to its listening socket; a free slot leaves the result at
  // 0.
  if (qzSocket* s = Network_SlotSocket(IntOf(args[0]))) {
    RValue_SetReal(result, Socket_SetTimeouts(s, IntOf(args[1]), IntOf(args[2])));
  }
}

QZ_HANDLER(F_NetworkSetConfig) {
  RValue_SetReal(result, 0);
  if (!CheckArguments(argc, args, 2)) return;
  const int32_t value = IntOf(args[1]);
  switch (IntOf(args[0])) {
    case 0:
      g_netConnectTimeoutMs = value;
      break;
    case 1:
      // A real is compared before truncation, because IntOf would turn 0.7 into 0 although it
      // counts as true here.
      g_netNonBlockingConnect = args[1].Kind() == VALUE_REAL ? args[1].real > 0.5 : value > 0;
      break;
    case 2:
    case 3:
      // For parameters 2 and 3 the value is a slot index: 2 turns the socket's reliable flag on
      // and 3 turns it off. Network_SendUdp reads that flag. Slots without their own socket are
      // ignored, and the result is still 0.
      if (value >= 0 && value < kNetSlotCount && g_netSlots[value].used && g_netSlots[value].socket) {
        g_netSlots[value].socket->reliable = IntOf(args[0]) == 2 ? 1 : 0;
      }
      break;
    default:
      Report("network_set_config : unknown parameter");
      RValue_SetReal(result, -1);
  }
}

// The number in each row is the argument count, and it must agree with the count the handler
// passes to CheckArguments.
constexpr FunctionRegistration kNetworkFunctions[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
    {"network_connect", F_NetworkConnect, 3},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 4},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_receive_packet", F_NetworkReceivePacket, 3},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
    {"network_set_config", F_NetworkSetConfig, 2},
};

}  // namespace

void InitNetworkingFunctions() {
  // This empties the table without closing or freeing what the slots point to, so live sockets
  // must be destroyed beforehand with Network_DestroyAll.
  Network_ClearSlots();
  // Both settings return to their starting values here, so earlier network_set_config changes to
  // them do not outlast this call.
  g_netConnectTimeoutMs = 50000;
  g_netNonBlockingConnect = false;
  Function_AddAll<kNetworkFunctions>();
}
