/*
 * Numbers the things handed to the debugger and looks them up again by number. IdOf gives a thing
 * its id, Compose packs the id with its kind into a reference, and Resolve goes back from a
 * reference to the address, or to null if the entry was forgotten or is of another kind. The
 * table's vector and map change together under its lock, and g_debugHandlesLive follows the map's
 * size.
 */
#include "core/debug_handles.h"

#include <mutex>
#include <unordered_map>
#include <vector>


std::atomic<int32_t> g_debugHandlesLive{0};

namespace {

// The top byte says what a reference names; ids count from 1. A code
// reference keeps its id above bit 32, leaving the low 32 bits for offsets.
enum HandleKind : uint8_t { kHandleCode = 1, kHandleObject = 2, kHandleArray = 3, kHandlePointer = 4 };
constexpr int kKindShift = 56;
// Ids have 24 bits because a code id sits in bits 32 to 55, right under the kind byte.
constexpr uint64_t kIdMask = 0x00FFFFFFull;

struct Entry {
  const void* thing;
  HandleKind kind;
};

struct HandleTable {
  std::mutex lock;
  std::vector<Entry> entries;  // id - 1
  std::unordered_map<const void*, uint32_t> ids;
};

HandleTable& Table() {
  // Never deleted, so things that die during the program's static destruction can still be
  // forgotten here.
  static HandleTable* table = new HandleTable();
  return *table;
}

// With id 3, code gives 0x0100000300000000 and an object 0x0200000000000003.
uint64_t Compose(HandleKind kind, uint32_t id) {
  const uint64_t k = static_cast<uint64_t>(kind) << kKindShift;
  return kind == kHandleCode ? k | (static_cast<uint64_t>(id) << 32) : k | id;
}

// The id of a thing, handing out a new one the first time.
uint32_t IdOf(const void* thing, HandleKind kind) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto found = t.ids.find(thing);
  if (found != t.ids.end() && t.entries[found->second - 1].kind == kind) return found->second;
  // Forgotten entries keep their place and count too; a full table returns 0, which the callers
  // turn into kDebugNoHandle.
  if (t.entries.size() >= kIdMask) return 0;
  if (found != t.ids.end()) {
    // The same address now holds a thing of another kind: the old one died unseen.
    t.entries[found->second - 1].thing = nullptr;
    // The old key has to go first, as emplace leaves an existing key unchanged.
    t.ids.erase(found);
    g_debugHandlesLive.fetch_sub(1, std::memory_order_relaxed);
  }
  t.entries.push_back(Entry{thing, kind});
  const auto id = static_cast<uint32_t>(t.entries.size());
  t.ids.emplace(thing, id);
  g_debugHandlesLive.fetch_add(1, std::memory_order_relaxed);
  return id;
}

const void* Resolve(uint64_t handle, HandleKind kind, uint32_t id) {
  if ((handle >> kKindShift) != kind || id == 0) return nullptr;
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (id > t.entries.size()) return nullptr;
  const Entry& e = t.entries[id - 1];
  return e.kind == kind ? e.thing : nullptr;
}

}  // namespace

uint64_t DebugHandle_ForCode(const void* code) {
  if (!code) return kDebugNoHandle;
  const uint32_t id = IdOf(code, kHandleCode);
  return id ? Compose(kHandleCode, id) : kDebugNoHandle;
}

const void* DebugHandle_Code(uint64_t address, uint32_t* offset) {
  // 0x0100000300000010 splits into id 3 and offset 16; the offset is written even when the id
  // resolves to nothing.
  const auto id = static_cast<uint32_t>((address >> 32) & kIdMask);
  *offset = static_cast<uint32_t>(address & 0xFFFFFFFFull);
  return Resolve(address, kHandleCode, id);
}

uint64_t DebugHandle_ForObject(QZObjectBase* object) {
  if (!object) return kDebugNoHandle;
  const uint32_t id = IdOf(object, kHandleObject);
  return id ? Compose(kHandleObject, id) : kDebugNoHandle;
}

QZObjectBase* DebugHandle_Object(uint64_t handle) {
  const auto id = static_cast<uint32_t>(handle & 0xFFFFFFFFull);
  // Object references leave bits 32 to 55 clear, so a value with one of them set was not made by
  // Compose for an object.
  if ((handle & 0x00FFFFFF00000000ull) != 0) return nullptr;
  return static_cast<QZObjectBase*>(const_cast<void*>(Resolve(handle, kHandleObject, id)));
}

uint64_t DebugHandle_ForArray(RefArray* array) {
  if (!array) return kDebugNoHandle;
  const uint32_t id = IdOf(array, kHandleArray);
  return id ? Compose(kHandleArray, id) : kDebugNoHandle;
}

RefArray* DebugHandle_Array(uint64_t handle) {
  const auto id = static_cast<uint32_t>(handle & 0xFFFFFFFFull);
  if ((handle & 0x00FFFFFF00000000ull) != 0) return nullptr;
  return static_cast<RefArray*>(const_cast<void*>(Resolve(handle, kHandleArray, id)));
}

uint64_t DebugHandle_ForPointer(const void* pointer) {
  if (!pointer) return kDebugNoHandle;
  const uint32_t id = IdOf(pointer, kHandlePointer);
  return id ? Compose(kHandlePointer, id) : kDebugNoHandle;
}

void DebugHandles_Reset() {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.entries.clear();
  t.ids.clear();
  g_debugHandlesLive.store(0, std::memory_order_relaxed);
}

void DebugHandles_ForgetNow(const void* thing) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto found = t.ids.find(thing);
  if (found == t.ids.end()) return;
  // The entry stays with a null thing, as removing it would shift the later ids to other things.
  t.entries[found->second - 1].thing = nullptr;
  t.ids.erase(found);
  g_debugHandlesLive.fetch_sub(1, std::memory_order_relaxed);
}
