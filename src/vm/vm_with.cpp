// With-blocks: the code of a block runs once for each instance of a target,
// with self set to that instance and other to the instance that ran the
// block. The instances are gathered first, so that instances created or
// destroyed inside the block do not change the visit.
#include <vector>

#include "core/pointer_list.h"
#include "vm/variables.h"
#include "vm/vm_internal.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

constexpr int kVmWithLeaveEarly = 0xF0;

bool VmWithIsLive(const CInstance* inst) { return inst && !inst->markedForDestruction && !inst->deactivated; }

PointerList<CInstance>& WithList() {
  if (!g_withInstanceList) {
    g_withInstanceList = new PointerList<CInstance>();
    g_withInstanceList->Init(32);
  }
  return *g_withInstanceList;
}

void AddLive(PointerList<CInstance>& list, CInstance* inst) {
  if (VmWithIsLive(inst)) PointerList_AddUnique(list, inst);
}

// Adds the live instances of a list of instances that holds each one once,
// so that the with list's own check for one already there is left out
// (which would take time of the square of the count) when the list held
// no instance before (start: its count then).
template <typename Each>
void AddLiveOnce(PointerList<CInstance>& list, int start, Each each) {
  if (list.count != start) {
    each([&](CInstance* inst) { AddLive(list, inst); });
    return;
  }
  each([&](CInstance* inst) {
    if (!VmWithIsLive(inst)) return;
    if (list.count == list.capacity) list.Grow();
    list.items[list.count++] = inst;
  });
}

// Gathers the live instances of the room or of an object (with the objects
// derived from it, and those waiting on the pending lists) into the with list.
void GatherAll(PointerList<CInstance>& list) {
  if (CRoom* room = g_runState.currentRoom) {
    // The room's list is a chain: each instance is on it once.
    AddLiveOnce(list, list.count, [&](auto add) {
      for (CInstance* inst = room->activeList.first; inst; inst = inst->next) add(inst);
    });
  }
}

void GatherPending(PointerList<CInstance>& list, const PointerList<CInstance>& pending, int32_t objectIndex) {
  for (int i = 0; i < pending.count; ++i) {
    CInstance* inst = pending.items[i];
    if (inst && inst->objectIndex == objectIndex) AddLive(list, inst);
  }
}

bool GatherObject(PointerList<CInstance>& list, int32_t objectIndex) {
  CObject* object = Object_FindByIndex(objectIndex);
  if (!object) return false;
  // Each instance belongs to one object, so it is on the list of an object
  // and the objects derived from it once.
  AddLiveOnce(list, list.count, [&](auto add) {
    for (auto* node = object->instancesWithDescendants.first; node; node = node->next) add(node->value);
  });
  GatherPending(list, g_pendingObjectChanges, objectIndex);
  GatherPending(list, g_pendingDepthChanges, objectIndex);
  return true;
}

// A queue array for the gathered instances: word 0 the end mark, word k the
// k-th instance; the last one becomes self. The cursor just past it.
CInstance** FillQueue(PointerList<CInstance>& list, CInstance** array, CInstance** self) {
  CInstance* previous = nullptr;
  CInstance** cursor = array;
  for (int i = 0; i < list.count; ++i) {
    *cursor++ = previous;
    previous = list.items[i];
    *self = previous;
  }
  return cursor;
}

inline void PushWord(uint8_t*& sp, const void* p) {
  sp -= 8;
  Stack_PutPointer(sp, p);
}

// The top two words of a with-block's record: the queue array (null for
// none) and, above it, the cursor into the array, or with no array the next
// instance to visit (null for none). Under them the saved other and self.
inline void PushQueue(uint8_t*& sp, CInstance** array, const void* top) {
  PushWord(sp, array);
  PushWord(sp, top);
}

void JumpBy(uint32_t word, VMExec* ctx) {
  const int64_t target = static_cast<int64_t>(ctx->instructionPc) + VM_BranchOffset(word);
  if (target < 0 || target > ctx->codeEnd) {
    VM_Fail(ctx, "Execution Error - a with-block at %d leaves the code", ctx->instructionPc);
    return;
  }
  ctx->pc = static_cast<int32_t>(target);
}

// Puts back the saved self and other of the record at sp and pops it.
uint8_t* RestoreRecord(uint8_t* sp, VMExec* ctx) {
  ctx->other = static_cast<CInstance*>(Stack_Pointer(sp + 16));
  ctx->self = static_cast<CInstance*>(Stack_Pointer(sp + 24));
  return sp + kVMWithRecordBytes;
}

// The queues of the with-blocks still open, with the run whose stack holds
// them: a run that ends inside a block (an error, a return) frees them.
struct OpenQueue {
  const VMExec* ctx;
  CInstance** queue;
  int capacity;
};
std::vector<OpenQueue>& OpenQueues() {
  static std::vector<OpenQueue> queues;
  return queues;
}

// The queue of a block is the with list's own storage, gathered into from
// its second word on (the first is the end mark). The list then takes the
// storage of an ended block's queue, kept here, so that a block neither
// allocates nor copies its instances.
struct KeptQueue {
  CInstance** queue;
  int capacity;
};
constexpr size_t kKeptQueues = 8;
std::vector<KeptQueue>& KeptQueues() {
  static std::vector<KeptQueue> kept;
  return kept;
}

void KeepQueue(CInstance** queue, int capacity) {
  std::vector<KeptQueue>& kept = KeptQueues();
  if (kept.size() < kKeptQueues) {
    kept.push_back(KeptQueue{queue, capacity});
  } else {
    MemoryManager_Free(queue);
  }
}

// Hands the with list's storage, holding a gathered queue, to a block: the
// list goes on with kept storage, or new storage when none is kept.
CInstance** TakeQueue(PointerList<CInstance>& list, const VMExec* ctx) {
  CInstance** queue = list.items;
  OpenQueues().push_back(OpenQueue{ctx, queue, list.capacity});
  std::vector<KeptQueue>& kept = KeptQueues();
  if (kept.empty()) {
    list.items = nullptr;
    list.capacity = 0;
    list.Grow();
  } else {
    list.items = kept.back().queue;
    list.capacity = kept.back().capacity;
    kept.pop_back();
  }
  list.count = 0;
  return queue;
}

}  // namespace

void VM_FreeWithQueue(void* queue) {
  std::vector<OpenQueue>& open = OpenQueues();
  for (size_t i = open.size(); i-- > 0;) {
    if (open[i].queue == queue) {
      KeepQueue(open[i].queue, open[i].capacity);
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  MemoryManager_Free(queue);
}

void VM_FreeOpenWithQueues(const VMExec* ctx) {
  std::vector<OpenQueue>& open = OpenQueues();
  for (size_t i = open.size(); i-- > 0;) {
    if (open[i].ctx != ctx) continue;
    KeepQueue(open[i].queue, open[i].capacity);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void VM_FreeKeptWithQueues() {
  for (const KeptQueue& k : KeptQueues()) MemoryManager_Free(k.queue);
  KeptQueues().clear();
}

QZ_VM_HANDLER(DoPushEnv) {
  (void)operand;
  if (word & 0x00800000u) return VM_WithObject(sp, ctx);
  if (!VM_StackHolds(ctx, sp, 8, "DoPushEnv")) return sp;
  const int32_t target = Stack_I32(sp);
  sp += 8;
  CInstance* savedSelf = ctx->self;
  CInstance* savedOther = ctx->other;
  PushWord(sp, savedSelf);
  PushWord(sp, savedOther);

  if (target == kScopeSelf || target == kScopeBuiltin) {
    PushQueue(sp, nullptr, nullptr);
    ctx->other = savedSelf;
    return VM_GrowStack(sp, ctx);
  }
  if (target == kScopeOther) {
    PushQueue(sp, nullptr, nullptr);
    ctx->self = savedOther;
    ctx->other = savedSelf;
    return VM_GrowStack(sp, ctx);
  }
  if (target >= kInstanceIdBase) {
    CInstance* inst = Instance_FindById(target);
    PushQueue(sp, nullptr, nullptr);
    if (!VmWithIsLive(inst)) {
      JumpBy(word, ctx);
    } else {
      ctx->self = inst;
      ctx->other = savedSelf;
    }
    return VM_GrowStack(sp, ctx);
  }
  if (target == kScopeGlobal || target == kScopeLocal) {
    PushQueue(sp, nullptr, nullptr);
    VM_Fail(ctx, target == kScopeGlobal ? "Cannot use global in with statement" : "Cannot use local in with statement");
    return sp;
  }
  // Word 0 the queue's end mark, the instances from word 1 on.
  PointerList<CInstance>& list = WithList();
  list.count = 0;
  list.Add(nullptr);
  if (target == kScopeAll) {
    GatherAll(list);
  } else if (target >= 0) {
    GatherObject(list, target);
  }
  const int n = list.count - 1;
  ctx->other = savedSelf;
  if (n == 0) {
    PushQueue(sp, nullptr, nullptr);
    ctx->other = savedOther;
    JumpBy(word, ctx);
  } else if (n == 1) {
    PushQueue(sp, nullptr, nullptr);
    ctx->self = list.items[1];
  } else if (n == 2) {
    PushQueue(sp, nullptr, list.items[2]);
    ctx->self = list.items[1];
  } else {
    // The last one first; the cursor just past it steps back to the mark.
    ctx->self = list.items[n];
    CInstance** array = TakeQueue(list, ctx);
    PushQueue(sp, array, array + n);
  }
  list.count = 0;
  return VM_GrowStack(sp, ctx);
}

QZ_VM_HANDLER(DoPopEnv) {
  (void)operand;
  if (!VM_StackHolds(ctx, sp, kVMWithRecordBytes, "DoPopEnv")) return sp;
  const bool leaving = static_cast<int>((word >> 16) & 0xFF) == kVmWithLeaveEarly;
  auto** array = static_cast<CInstance**>(Stack_Pointer(sp + 8));
  if (array) {
    if (!leaving) {
      auto** cursor = static_cast<CInstance**>(Stack_Pointer(sp)) - 1;
      if (CInstance* next = *cursor) {
        Stack_PutPointer(sp, cursor);
        ctx->self = next;
        JumpBy(word, ctx);
        return sp;
      }
    }
    VM_FreeWithQueue(array);
    return RestoreRecord(sp, ctx);
  }
  if (!leaving) {
    if (auto* next = static_cast<CInstance*>(Stack_Pointer(sp))) {
      // The second of two instances: the record's next visit ends it.
      Stack_PutPointer(sp, nullptr);
      ctx->self = next;
      JumpBy(word, ctx);
      return sp;
    }
  }
  return RestoreRecord(sp, ctx);
}

int WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, int32_t target) {
  it->savedSelf = *self;
  it->savedOther = *other;
  it->queue = nullptr;
  it->cursor = nullptr;
  if (target == kScopeLocal || target == kScopeGlobal || target == kScopeNoone) return -1;
  // A queue holding only the end mark: one visit of the instance set here.
  auto single = [it]() {
    it->queue = static_cast<CInstance**>(QZ_ALLOC(sizeof(CInstance*)));
    it->queue[0] = nullptr;
    it->cursor = it->queue + 1;
  };
  if (target == kScopeSelf || target == kScopeBuiltin) {
    single();
    *other = it->savedSelf;
    return 1;
  }
  if (target == kScopeOther) {
    single();
    *self = it->savedOther;
    *other = it->savedSelf;
    return 1;
  }
  if (target >= kInstanceIdBase) {
    CInstance* inst = Instance_FindById(target);
    if (!VmWithIsLive(inst)) return 0;
    single();
    *self = inst;
    *other = it->savedSelf;
    return 1;
  }
  if (target != kScopeAll && target < 0) return 0;
  PointerList<CInstance>& list = WithList();
  list.count = 0;
  if (target == kScopeAll) {
    GatherAll(list);
  } else if (!GatherObject(list, target)) {
    return 0;
  }
  const int n = list.count;
  if (n >= 1) {
    it->queue = static_cast<CInstance**>(QZ_ALLOC(sizeof(CInstance*) * n));
    it->cursor = FillQueue(list, it->queue, self);
    *other = it->savedSelf;
  }
  list.count = 0;
  return n;
}

bool WithIterator_Next(WithIterator* it, CInstance** self) {
  if (!it->queue || it->cursor <= it->queue) return false;
  --it->cursor;
  CInstance* next = *it->cursor;
  if (!next) return false;
  *self = next;
  return true;
}

void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other) {
  MemoryManager_Free(it->queue);
  it->queue = nullptr;
  it->cursor = nullptr;
  *self = it->savedSelf;
  *other = it->savedOther;
}
