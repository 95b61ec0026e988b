// Feeds arbitrary bytes to the debugger as the code of one watch: the check
// of code from outside the game decides, and whatever it takes runs on the
// machine against a scratch instance and the game's globals. The replies go
// nowhere.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/debug_handles.h"
#include "debug/debug_link_internal.h"
#include "ds/buffer.h"
#include "io/net_wire.h"
#include "vm/builtin_variables.h"
#include "vm/variables.h"
#include "vm/vm.h"
#include "world/global_tables.h"
#include "world/object.h"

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

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[4];
  NetWire_PutU32(bytes, v);
  out.insert(out.end(), bytes, bytes + 4);
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  SetUpOnce();
  std::vector<uint8_t> bytes;
  PutU32(bytes, 1);  // one watch
  PutU32(bytes, 7);
  PutText(bytes, "w");
  PutU32(bytes, static_cast<uint32_t>(size));
  bytes.insert(bytes.end(), data, data + size);
  PutU32(bytes, 0);  // no variable fix-ups
  PutU32(bytes, 0);  // no function fix-ups
  PutU32(bytes, 2);  // the watch's texts, pushed by index
  PutText(bytes, "first");
  PutText(bytes, "second");
  PutU32(bytes, 0);  // no string fix-ups
  Buffer_Standard request(bytes.data(), static_cast<int32_t>(bytes.size()), kBufferFixed, 1, false);
  IBuffer reply;
  Debug_EvaluateWatches(&request, &reply);
  DebugHandles_Reset();
  return 0;
}
