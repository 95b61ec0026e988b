#include "vm/breakpoints.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/debug_handles.h"
#include "vm/code_lines.h"
#include "vm/code_record.h"
#include "vm/vm_debug.h"
#include "vm/vm_internal.h"

namespace {

constexpr uint64_t kFreeSlot = ~0ull;

struct Breakpoint {
  uint32_t word = 0;           // the instruction the break word covers
  uint64_t address = kFreeSlot;
};

Breakpoint g_breakpoints[kVMBreakpointSlots];
bool g_armed = false;
VMWaitHook g_waitHook = nullptr;

uint32_t WordAt(const VMBuffer* code, int32_t offset) {
  uint32_t word;
  std::memcpy(&word, code->words + offset, 4);
  return word;
}

void PutWord(VMBuffer* code, int32_t offset, uint32_t word) { std::memcpy(code->words + offset, &word, 4); }

// The instruction at an offset as the game's code has it, also while the
// breakpoints are written over it.
uint32_t InstructionAt(const VMBuffer* code, int32_t offset, uint64_t base) {
  if (g_armed) {
    const uint64_t address = base + static_cast<uint32_t>(offset);
    for (const Breakpoint& b : g_breakpoints) {
      if (b.address == address) return b.word;
    }
  }
  return WordAt(code, offset);
}

// Whether an offset is where an instruction starts: the instructions are
// walked from the buffer's start, each word with its operand.
bool IsInstructionStart(const VMBuffer* code, int32_t offset, uint64_t base) {
  if ((offset & 3) != 0 || offset < 0 || static_cast<int64_t>(offset) + 4 > code->length) return false;
  int32_t pc = 0;
  while (pc < offset) {
    if (code->length - pc < 4) return false;
    const uint32_t word = InstructionAt(code, pc, base);
    pc += 4 + (VM_HasOperand(word) ? kVMOperandSize[VM_Type1(word)] : 0);
  }
  return pc == offset;
}

// The live word of a slot's address, or null (the slot is then freed).
VMBuffer* SlotCode(Breakpoint& b, int32_t* offset) {
  VMBuffer* code = nullptr;
  if (Debug_ResolveCodeAddress(b.address, &code, offset) && static_cast<int64_t>(*offset) + 4 <= code->length) {
    return code;
  }
  b = Breakpoint{};
  return nullptr;
}

int FindSlot(uint64_t address) {
  for (int i = 0; i < kVMBreakpointsUsable; ++i) {
    if (g_breakpoints[i].address == address) return i;
  }
  return -1;
}

// Runs the instruction at the context's pc, as the loop would have.
uint8_t* RunCoveredInstruction(uint8_t* sp, VMExec* ctx) {
  const int32_t pc = ctx->pc;
  const int32_t end = ctx->codeEnd;
  if ((static_cast<uint32_t>(pc) & 0x80000003u) != 0 || end - pc < 4) {
    VM_Fail(ctx, "Execution Error - instruction at %d lies outside the code", pc);
    return sp;
  }
  const uint8_t* at = ctx->codeBase + pc;
  uint32_t word;
  std::memcpy(&word, at, 4);
  // A break word that the game's own code holds covers nothing: running it
  // again would stop here for ever.
  if (VM_Opcode(word) == 0xFF && (word & 0xFFFF) == 0) {
    ctx->pc = pc + 4;
    return sp;
  }
  const int32_t next = pc + 4 + (VM_HasOperand(word) ? kVMOperandSize[VM_Type1(word)] : 0);
  if (next > end) {
    VM_Fail(ctx, "Execution Error - the operand at %d runs past the end of the code", pc);
    return sp;
  }
  ctx->pc = next;
  ctx->instructionPc = pc;
  VM_CurrentContext = ctx;
  sp = kVMHandlers[VM_Slot(word)](word, sp, at + 4, ctx);
  VM_CurrentContext = ctx;
  return sp;
}

}  // namespace

// Code is named by its words: records that share bytecode share its
// reference. The buffer that last asked for it answers for its length.
namespace {
std::mutex g_codeOwnersLock;
std::unordered_map<const uint8_t*, const VMBuffer*> g_codeOwners;
std::atomic<size_t> g_codeOwnerCount{0};
}  // namespace

uint64_t Debug_CodeHandle(const VMBuffer* code) {
  if (!code || !code->words) return kDebugNoHandle;
  std::lock_guard<std::mutex> guard(g_codeOwnersLock);
  g_codeOwners.insert_or_assign(code->words, code);
  g_codeOwnerCount.store(g_codeOwners.size(), std::memory_order_relaxed);
  return DebugHandle_ForCode(code->words);
}

bool Debug_ResolveCodeAddress(uint64_t address, VMBuffer** code, int32_t* offset) {
  uint32_t within = 0;
  const auto* words = static_cast<const uint8_t*>(DebugHandle_Code(address, &within));
  if (!words) return false;
  std::lock_guard<std::mutex> guard(g_codeOwnersLock);
  const auto found = g_codeOwners.find(words);
  if (found == g_codeOwners.end()) return false;
  const VMBuffer* buffer = found->second;
  if (buffer->words != words || buffer->length < 0 || within >= static_cast<uint32_t>(buffer->length)) {
    return false;
  }
  *code = const_cast<VMBuffer*>(buffer);
  *offset = static_cast<int32_t>(within);
  return true;
}

void VM_ForgetCode(const VMBuffer* code) {
  if (g_codeOwnerCount.load(std::memory_order_relaxed) == 0 || !code->words) return;
  // Its breakpoints go first, giving back the words they cover.
  for (Breakpoint& b : g_breakpoints) {
    if (b.address == kFreeSlot) continue;
    uint32_t offset = 0;
    if (DebugHandle_Code(b.address, &offset) != code->words) continue;
    if (g_armed && static_cast<int64_t>(offset) + 4 <= code->length) PutWord(const_cast<VMBuffer*>(code), static_cast<int32_t>(offset), b.word);
    b = Breakpoint{};
  }
  {
    std::lock_guard<std::mutex> guard(g_codeOwnersLock);
    const auto found = g_codeOwners.find(code->words);
    if (found == g_codeOwners.end() || found->second != code) return;
    g_codeOwners.erase(found);
    g_codeOwnerCount.store(g_codeOwners.size(), std::memory_order_relaxed);
  }
  DebugHandles_ForgetNow(code->words);
}

void VM_AddBreakpoint(uint64_t address) {
  VMBuffer* code = nullptr;
  int32_t offset = 0;
  if (!Debug_ResolveCodeAddress(address, &code, &offset)) return;
  if (!IsInstructionStart(code, offset, address - static_cast<uint32_t>(offset))) return;
  if (FindSlot(address) >= 0) return;
  for (int i = 0; i < kVMBreakpointsUsable; ++i) {
    Breakpoint& b = g_breakpoints[i];
    if (b.address != kFreeSlot) continue;
    b.word = WordAt(code, offset);
    b.address = address;
    if (g_armed) PutWord(code, offset, kVMBreakpointWord);
    return;
  }
}

void VM_RemoveBreakpoint(uint64_t address) {
  const int i = FindSlot(address);
  if (i < 0) return;
  Breakpoint& b = g_breakpoints[i];
  int32_t offset = 0;
  // An armed breakpoint gives its instruction back as it goes.
  if (VMBuffer* code = SlotCode(b, &offset); code && g_armed) PutWord(code, offset, b.word);
  b = Breakpoint{};
}

void VM_ClearBreakpoints() {
  if (g_armed) VM_DisarmBreakpoints();
  for (Breakpoint& b : g_breakpoints) b = Breakpoint{};
}

void VM_ArmBreakpoints() {
  for (Breakpoint& b : g_breakpoints) {
    if (b.address == kFreeSlot) continue;
    int32_t offset = 0;
    if (VMBuffer* code = SlotCode(b, &offset)) PutWord(code, offset, kVMBreakpointWord);
  }
  g_armed = true;
}

void VM_DisarmBreakpoints() {
  for (int i = kVMBreakpointSlots - 1; i >= 0; --i) {
    Breakpoint& b = g_breakpoints[i];
    if (b.address == kFreeSlot) continue;
    int32_t offset = 0;
    if (VMBuffer* code = SlotCode(b, &offset)) PutWord(code, offset, b.word);
  }
  g_armed = false;
}

bool VM_BreakpointsArmed() { return g_armed; }

int VM_BreakpointCount() {
  int n = 0;
  for (const Breakpoint& b : g_breakpoints) n += b.address != kFreeSlot ? 1 : 0;
  return n;
}

void VM_SetWaitHook(VMWaitHook hook) { g_waitHook = hook; }

uint8_t* VM_Break(int32_t low, uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx,
                  bool fromBreakOpcode) {
  (void)word;
  (void)operand;
  low &= 0xFFFF;
  if (low == kVMArrayIndexCheck) {
    if (!VM_StackHolds(ctx, sp, 8, "DoPopNull")) return sp;
    const int32_t index = Stack_I32(sp);
    if (index < 0) {
      VM_Fail(ctx, "Array index must be +'ve");
    } else if (index >= kVMArrayIndexLimit) {
      VM_Fail(ctx, "Array index must be < %d", kVMArrayIndexLimit);
    }
    return sp;
  }
  if (low != 0) return sp;

  VMDebug_Stopping();
  if (fromBreakOpcode) ctx->pc -= 4;
  VM_DisarmBreakpoints();
  if (g_waitHook) {
    g_waitHook();
  } else if (Debug_IsConnected()) {
    VMDebug_Hold();
  }
  // Whatever the debugger did while the game was held, the instruction is
  // read as the game's code has it.
  if (g_armed) VM_DisarmBreakpoints();
  sp = RunCoveredInstruction(sp, ctx);
  VM_ArmBreakpoints();
  return sp;
}

bool VM_ShouldStepStop(VMExec* ctx) {
  const DebugStepRequestState& step = DebugStepRequest;
  bool stop = false;
  if (step.kind != -1) {
    // Code without source text (a game without its debug file) has no lines to step by.
    if (VM_Source(ctx) && VM_Source(ctx)[0]) {
      const int line = Code_GetLineNumber(Code_FindLineEntry(VM_LineTable(ctx), ctx->pc), VM_Source(ctx), nullptr);
      const bool sameLine = VM_Source(ctx) == step.code && line == step.line;
      if (!sameLine) {
        if (step.kind == 0) {
          stop = true;
        } else if (step.kind == 2) {
          stop = ctx->callDepth <= step.depth && VM_Source(ctx) != step.code;
        } else {
          stop = ctx->callDepth <= step.depth;
        }
      }
    }
  }
  if (!stop) stop = DebugPauseRequest.load(std::memory_order_relaxed) != 0;
  if (stop) {
    DebugPauseRequest.store(0, std::memory_order_relaxed);
    DebugStepRequest.kind = -1;
  }
  return stop;
}
