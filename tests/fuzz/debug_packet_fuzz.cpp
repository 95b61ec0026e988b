// Feeds arbitrary debugger requests to ProcessDebugPacket: the input is a
// request after its first three header words (the command word, then its
// fields), so every command and sub-command reader meets short, lying and
// oversized counts, texts and watch code. The replies go nowhere.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/debug_handles.h"
#include "debug/debug_link.h"
#include "debug/debug_link_internal.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_tables.h"
#include "io/net_wire.h"
#include "vm/builtin_variables.h"
#include "vm/breakpoints.h"
#include "vm/variables.h"
#include "vm/vm.h"
#include "world/global_tables.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/run_state.h"

namespace {

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  GlobalTables_Startup();
  Object_Init();
  BuiltinVariable_Init();
  VM_Init();
  Variable_SetSlotCounts(0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  SetUpOnce();
  std::vector<uint8_t> packet(12 + size);
  NetWire_PutU32(packet.data(), kNetDebuggerMagic);
  NetWire_PutU32(packet.data() + 4, kNetDebuggerHeaderSize);
  NetWire_PutU32(packet.data() + 8, static_cast<uint32_t>(packet.size()));
  for (size_t i = 0; i < size; ++i) packet[12 + i] = data[i];
  // A buffer for the buffer views to find.
  const int32_t id = Buffer_New(3000, kBufferGrow, 1);
  {
    IBuffer reply;
    ProcessDebugPacket(nullptr, &reply, packet.data(), static_cast<int32_t>(packet.size()));
  }
  Debug_SetPaused(false);
  DebugStepRequest = DebugStepRequestState{};
  DebugPauseRequest = 0;
  g_runState.pendingRoomCode = kRoomCodeNone;
  VM_ClearBreakpoints();
  Buffer_Free(id);
  Buffer_FreeAll();
  DsTables_FreeAll();
  DebugHandles_Reset();
  return 0;
}
