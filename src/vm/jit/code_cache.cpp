// The entry points of native code (vm_jit.h): when a loop or a script's
// start is compiled, the code of each decoded form, and its runs.
#include "vm/jit/compiler.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "core/section_marks.h"
#include "core/startup_settings.h"
#include "vm/code.h"

namespace {

bool JitFromEnvironment() {
  const char* v = std::getenv("QZ_JIT");
  return !(v && v[0] == '0');
}

}  // namespace

bool g_vmJit = JitFromEnvironment();
uint32_t g_vmJitThreshold = kVMJitDefaultThreshold;

using namespace vm_jit;

struct VMJitCode {
  std::vector<Loop*> loops;
  ~VMJitCode() {
    for (Loop* l : loops) {
      if (l->mapping) munmap(l->mapping, l->size);
      if (l->plainMapping) munmap(l->plainMapping, l->plainSize);
      delete l;
    }
  }
};

namespace {

class Errors : public ErrorHandler {
 public:
  bool failed = false;
  void handleError(Error, const char*, BaseEmitter*) override { failed = true; }
};

// Assembles the loop at its head (keeping the slots kept, noting the uses of
// slots in uses) into a mapping of its own: null when it has no native code.
NativeLoop Assemble(const VMDecoded* d, Loop* loop, const std::vector<KeptSlot>* kept, SlotUses* uses,
                    void** mapping, size_t* mappingSize) {
  CodeHolder code;
  Errors errors;
  std::unordered_set<int32_t> targets;
  for (bool roomOnce = true;;) {
    code.reset();
    code.init(Environment::host());
    code.setErrorHandler(&errors);
    x86::Assembler a(&code);
    Compiler compiler(a, d, loop, roomOnce, kept, uses, &targets);
    compiler.Run();
    if (!compiler.lateTargets().empty()) {
      // Compiled as straight-line code, but jumped to: again, knowing so.
      // (Each try adds at least one target, so this ends.)
      targets.insert(compiler.lateTargets().begin(), compiler.lateTargets().end());
      if (uses) *uses = SlotUses{};
      continue;
    }
    uses = nullptr;
    // Native code that never goes round the loop would only add a way in
    // and out to every turn.
    if (errors.failed || compiler.tooLong() || compiler.stackBroken() || compiler.compiled() == 0 ||
        (!loop->entry && !compiler.goesRound())) {
      return nullptr;
    }
    if (!roomOnce || !compiler.movesSp()) break;
    roomOnce = false;
  }
  if (code.flatten() != kErrorOk || code.resolveUnresolvedLinks() != kErrorOk) return nullptr;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = (code.codeSize() + page - 1) / page * page;
  void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return nullptr;
  if (code.relocateToBase(reinterpret_cast<uint64_t>(mem)) != kErrorOk ||
      code.copyFlattenedData(mem, size, CopySectionFlags::kPadTargetBuffer) != kErrorOk ||
      mprotect(mem, size, PROT_READ | PROT_EXEC) != 0) {
    munmap(mem, size);
    return nullptr;
  }
  __builtin___clear_cache(static_cast<char*>(mem), static_cast<char*>(mem) + size);
  *mapping = mem;
  *mappingSize = size;
  return reinterpret_cast<NativeLoop>(mem);
}

// Compiles the loop at its head: first keeping no slot, which tells how the
// compiled records use them; then, when some slots are only ever reals,
// keeping the most used of them, with the first code for the ways in where
// they do not hold reals.
void Compile(const VMDecoded* d, Loop* loop) {
  loop->tried = true;
  SlotUses uses;
  void* mapping = nullptr;
  size_t size = 0;
  const NativeLoop plain = Assemble(d, loop, nullptr, &uses, &mapping, &size);
  if (!plain) return;
  std::vector<std::pair<uint32_t, uint64_t>> candidates;
  for (const auto& [key, count] : uses.reals) {
    // A call's declared locals are unset on the way in: none is kept there.
    if (loop->entry && static_cast<int>(key >> 32) == kPlaceLocal) continue;
    if (!uses.other.count(key)) candidates.emplace_back(count, key);
  }
  std::sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) {
    return x.first != y.first ? x.first > y.first : x.second < y.second;
  });
  if (candidates.size() > static_cast<size_t>(kKeptRegs)) candidates.resize(kKeptRegs);
  std::vector<KeptSlot> kept;
  for (const auto& [count, key] : candidates) {
    kept.push_back(KeptSlot{static_cast<uint8_t>(key >> 32), static_cast<int32_t>(static_cast<uint32_t>(key)),
                            uses.written.count(key) != 0});
  }
  void* keptMapping = nullptr;
  size_t keptSize = 0;
  const NativeLoop keeping = kept.empty() ? nullptr : Assemble(d, loop, &kept, nullptr, &keptMapping, &keptSize);
  if (keeping) {
    loop->code = keeping;
    loop->mapping = keptMapping;
    loop->size = keptSize;
    loop->plain = plain;
    loop->plainMapping = mapping;
    loop->plainSize = size;
  } else {
    loop->code = plain;
    loop->mapping = mapping;
    loop->size = size;
  }
}
}  // namespace

int32_t g_vmNativeActive = 0;
int32_t g_vmNativeDepth = 0;
uint64_t g_vmNativeCalls = 0;

void VM_JitFlagsChanged() {
  const uint64_t flags = uint64_t{ProfilingFlag} | uint64_t{g_javaScriptMode} << 8 |
                         uint64_t{g_startupSettings.trace} << 16;
  g_vmNativeCalls = (g_vmNativeCalls & 0x7FFFFFFF) | flags << 32;
}

void VM_JitScriptsChanged() {
  g_vmNativeCalls = (g_vmNativeCalls & ~uint64_t{0x7FFFFFFF}) | ((g_vmNativeCalls + 1) & 0x7FFFFFFF);
}

namespace {

// Native code of decoded forms freed while native code ran: it may be some
// of what runs.
std::vector<VMJitCode*> g_vmJitFreed;

void FreeWaitingCode() {
  for (VMJitCode* code : g_vmJitFreed) delete code;
  g_vmJitFreed.clear();
}

// Runs native code; on kRetry (which an entry's code never gives) its copy
// that keeps no slots.
uint32_t RunNative(NativeLoop code, NativeLoop plain, VMJitState* state) {
  VM_JitFlagsChanged();
  ++g_vmNativeActive;
  uint32_t out = code(state);
  if (out == kRetry) out = plain(state);
  if (--g_vmNativeActive == 0 && !g_vmJitFreed.empty()) [[unlikely]] FreeWaitingCode();
  return out;
}

}  // namespace

VMJitEntry VM_JitEntry(VMDecoded* decoded, int32_t index) {
  if (decoded->entryAt != index) {
    decoded->entryAt = index;
    decoded->entryHeat = 0;
    decoded->entryTried = false;
    decoded->entry = nullptr;
    // Code called at another start before: its native code is kept.
    if (decoded->jit) {
      for (Loop* l : decoded->jit->loops) {
        if (l->entry && l->head == index) {
          decoded->entryTried = true;
          decoded->entry = l->code;
          return l->code;
        }
      }
    }
  }
  if (decoded->entry || decoded->entryTried) return decoded->entry;
  if (++decoded->entryHeat < g_vmJitThreshold) return nullptr;
  if (decoded->used & (1u << kPlaceSelfOrGlobal)) {
    // Its places take the plain loop's checks.
    decoded->entryTried = true;
    return nullptr;
  }
  if (!decoded->jit) decoded->jit = new VMJitCode;
  auto* loop = new Loop;
  loop->head = index;
  loop->entry = true;
  decoded->jit->loops.push_back(loop);
  Compile(decoded, loop);
  decoded->entryTried = true;
  decoded->entry = loop->code;
  return loop->code;
}

uint32_t VM_JitRunEntry(VMJitEntry entry, VMJitState* state) { return RunNative(entry, nullptr, state); }

uint32_t VM_JitRun(VMDecoded* decoded, int32_t index, VMJitState* state) {
  if (!decoded->jit) decoded->jit = new VMJitCode;
  Loop* loop = nullptr;
  for (Loop* l : decoded->jit->loops) {
    if (l->head == index && !l->entry) {
      loop = l;
      break;
    }
  }
  if (!loop) {
    loop = new Loop;
    loop->head = index;
    decoded->jit->loops.push_back(loop);
  }
  if (!loop->code) {
    if (loop->tried) {
      decoded->jitSkip = index;
      return kVMJitNone;
    }
    if (++loop->heat < g_vmJitThreshold) return kVMJitNone;
    Compile(decoded, loop);
    if (!loop->code) {
      decoded->jitSkip = index;
      return kVMJitNone;
    }
  }
  state->decoded = decoded;
  state->epsilon = g_compareEpsilon;
  return RunNative(loop->code, loop->plain, state);
}

void VM_JitFree(VMDecoded* decoded) {
  if (!decoded) return;
  if (decoded->nativeCallee) VM_JitScriptsChanged();
  if (decoded->jit && g_vmNativeActive > 0) {
    g_vmJitFreed.push_back(decoded->jit);
  } else {
    delete decoded->jit;
  }
  decoded->jit = nullptr;
  decoded->entry = nullptr;
  decoded->entryAt = -1;
}

const void* VM_JitCodeOf(const VMDecoded* decoded, int32_t index) {
  if (!decoded || !decoded->jit) return nullptr;
  for (const Loop* l : decoded->jit->loops) {
    if (l->head == index && !l->entry) return l->mapping;
  }
  return nullptr;
}
