#include "io/virtual_keys.h"

#include <utility>

#include "world/save_stream.h"

namespace {

constexpr int32_t kVirtualKeySaveVersion = 851;
// flags and index (s16), then ten s32 fields.
constexpr int64_t kVirtualKeyRecordBytes = 2 * 2 + 10 * 4;

std::vector<VirtualKey> MakeTable() {
  std::vector<VirtualKey> keys(kVirtualKeyCount);
  for (int32_t i = 0; i < kVirtualKeyCount; ++i) keys[i].index = static_cast<int16_t>(i);
  return keys;
}

std::vector<VirtualKey>& Table() {
  static std::vector<VirtualKey> keys = MakeTable();
  return keys;
}

}  // namespace

const std::vector<VirtualKey>& IO_GetVirtualKeys() { return Table(); }

void IO_SaveVirtualKeys(SaveWriter& out) {
  const std::vector<VirtualKey>& keys = Table();
  out.S32(kVirtualKeySaveVersion);
  out.S32(static_cast<int32_t>(keys.size()));
  for (const VirtualKey& k : keys) {
    out.S16(k.flags);
    out.S16(k.index);
    for (int32_t field : {k.x, k.y, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key, k.button}) {
      out.S32(field);
    }
  }
}

bool IO_ReadVirtualKeys(SaveReader& in, std::vector<VirtualKey>* keys) {
  if (in.S32() != kVirtualKeySaveVersion) {
    in.Fail("its virtual keys are not of version 851");
    return false;
  }
  const int32_t count = in.Count(kVirtualKeyRecordBytes);
  if (count > kVirtualKeyCount) in.Fail("it holds more virtual keys than there are");
  if (!in.ok()) return false;
  keys->assign(count, VirtualKey{});
  for (VirtualKey& k : *keys) {
    k.flags = static_cast<uint16_t>(in.S16());
    k.index = static_cast<int16_t>(in.S16());
    for (int32_t* field : {&k.x, &k.y, &k.right, &k.bottom, &k.width, &k.height, &k.u, &k.v, &k.key, &k.button}) {
      *field = in.S32();
    }
  }
  return in.ok();
}

void IO_SetVirtualKeys(std::vector<VirtualKey> keys) { Table() = std::move(keys); }
