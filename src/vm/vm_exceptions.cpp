#include "vm/vm_exceptions.h"

#include <unordered_map>
#include <utility>

#include "core/memory_manager.h"
#include "core/watch_guard.h"
#include "vm/vm_internal.h"

namespace {

// The proven handlers by the address of their call instruction.
std::unordered_map<const uint8_t*, std::pair<int32_t, int32_t>>& TryHandlerSites() {
  static auto* sites = new std::unordered_map<const uint8_t*, std::pair<int32_t, int32_t>>();
  return *sites;
}

struct TryHandler {
  TryHandler* previous;
  int32_t catchAddress;
  int32_t finallyAddress;
  int64_t stackDistance;
};

}  // namespace

JSThrowState g_jsThrow;

void VM_ClearTryHandlerSites() { TryHandlerSites().clear(); }

void VM_AddTryHandlerSite(const uint8_t* call, int32_t catchAddress, int32_t finallyAddress) {
  TryHandlerSites()[call] = {catchAddress, finallyAddress};
}

bool VM_IsProvenTryHandler(int32_t catchAddress, int32_t finallyAddress) {
  const VMExec* ctx = VM_CurrentContext;
  if (!ctx || !ctx->codeBase || ctx->instructionPc < 0 || ctx->instructionPc >= ctx->codeEnd) return false;
  const auto& sites = TryHandlerSites();
  const auto at = sites.find(ctx->codeBase + ctx->instructionPc);
  return at != sites.end() && at->second.first == catchAddress && at->second.second == finallyAddress;
}

bool VM_PushTryHandler(int32_t catchAddress, int32_t finallyAddress, const RValue* argsEnd) {
  VMExec* ctx = VM_CurrentContext;
  if (!ctx || !ctx->frame || !ctx->stack) return false;
  if (!VM_IsProvenTryHandler(catchAddress, finallyAddress)) return false;
  uint8_t* end = VM_StackEnd(ctx);
  const auto* at = reinterpret_cast<const uint8_t*>(argsEnd);
  // Outside the stack (a call from native code): the frame's own stack.
  if (!at || at < ctx->stack || at > ctx->frame) at = ctx->frame;
  auto* h = static_cast<TryHandler*>(QZ_ALLOC_ZERO(sizeof(TryHandler)));
  VMFrame* f = VM_Frame(ctx);
  h->previous = static_cast<TryHandler*>(f->tryHandlers);
  h->catchAddress = catchAddress;
  h->finallyAddress = finallyAddress;
  h->stackDistance = end - at;
  f->tryHandlers = h;
  return true;
}

void VM_PopTryHandler() {
  VMExec* ctx = VM_CurrentContext;
  if (!ctx || !ctx->frame) return;
  VMFrame* f = VM_Frame(ctx);
  auto* h = static_cast<TryHandler*>(f->tryHandlers);
  if (!h) return;
  f->tryHandlers = h->previous;
  MemoryManager_Free(h);
}

void VM_FreeTryHandlers(void* first) {
  auto* h = static_cast<TryHandler*>(first);
  while (h) {
    TryHandler* previous = h->previous;
    MemoryManager_Free(h);
    h = previous;
  }
}

bool VM_FindExceptionHandler(VMHandlerTarget* target) {
  // A watch has no handler of its own, and the game's handlers around it
  // are the game's code: what it throws ends it.
  if (WatchGuard_Active()) return false;
  for (VMExec* ctx = VM_CurrentContext; ctx; ctx = ctx->parent) {
    if (!ctx->stack || !ctx->frame) continue;
    uint8_t* end = VM_StackEnd(ctx);
    uint8_t* at = ctx->frame;
    while (at) {
      auto* f = reinterpret_cast<VMFrame*>(at);
      if (auto* h = static_cast<TryHandler*>(f->tryHandlers)) {
        const int32_t resume = h->catchAddress != -1 ? h->catchAddress : h->finallyAddress;
        if (resume == -1) break;
        target->context = ctx;
        target->frameDistance = end - at;
        target->stackDistance = h->stackDistance;
        target->resume = resume;
        f->tryHandlers = h->previous;
        MemoryManager_Free(h);
        return true;
      }
      if (f->previousFrame < 0) break;
      at = end - f->previousFrame;
    }
  }
  return false;
}

void VM_EndRun(VMExec* ctx) {
  if (!ctx) return;
  ctx->pc = ctx->codeEnd;
  if (ctx->failed) return;
  ctx->failed = true;
  VM_ReleaseStackItems(ctx, ctx->instructionPc, false, nullptr);
}

uint8_t* VM_Unwind(VMExec* ctx, uint8_t* sp) {
  JSThrowState& t = g_jsThrow;
  if (t.handlingContext != ctx) {
    // Another run takes it: this one ends, returning from every open call.
    VM_EndRun(ctx);
    return sp;
  }
  uint8_t* end = VM_StackEnd(ctx);
  uint8_t* frame = end - t.frameDistance;
  // What the calls that the exception leaves, and the handler's own call
  // above the handler, hold on the stack goes.
  VM_ReleaseStackItems(ctx, ctx->instructionPc, false, frame);
  while (ctx->frame != frame && ctx->callDepth > 0) {
    VM_LeaveFrame(ctx);
  }
  uint8_t* at = end - t.stackDistance - 16;
  if (at < ctx->stack || at + 16 > ctx->frame) at = ctx->frame - 16;
  RValue* slot = Stack_Value(at);
  RValue_MarkEmpty(slot);
  RValue_Copy(slot, &t.value);
  Stack_Disown(slot);
  // Proven when the handler was set; a handler's code is its frame's.
  ctx->pc = t.resume >= 0 && t.resume <= ctx->codeEnd ? t.resume : ctx->codeEnd;
  t.unwinding = false;
  t.handlingContext = nullptr;
  return at;
}
