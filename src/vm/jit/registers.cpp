// The slots of locals and arguments kept in xmm registers, what is known
// of locals' values and of the stack's registers, and the bases of the
// places the code names most (compiler.h).
#include "vm/jit/compiler.h"

#include <algorithm>

namespace vm_jit {

// The register that holds the real of the item at distance bytes from
// the stack pointer (a whole value when variable), if the facts know one.
bool Compiler::CachedReal(int32_t distance, bool variable, Xmm* reg) const {
  auto it = facts_.find(StackKey(distance));
  if (it == facts_.end() || ((it->second & kStackVariable) != 0) != variable) return false;
  *reg = StackReg(it->second & 0xFF);
  return true;
}

void Compiler::DropStack() {
  for (auto it = facts_.begin(); it != facts_.end();) {
    if (OnStackReg(it->first, it->second)) {
      it = facts_.erase(it);
    } else {
      ++it;
    }
  }
}

// A stack register that no fact names (one whose facts go, when all are
// named: the deepest stack item's, or a local's).
int Compiler::FreeStackReg() {
  bool used[kStackRegs] = {};
  int32_t deepest = -1;
  int victim = 0;
  for (const auto& [key, value] : facts_) {
    if (!OnStackReg(key, value)) continue;
    const int n = StackRegOf(key, value);
    used[n] = true;
    const int32_t depth = IsStackKey(key) ? key - INT32_MIN : INT32_MAX;
    if (depth > deepest) {
      deepest = depth;
      victim = n;
    }
  }
  for (int n = 0; n < kStackRegs; ++n) {
    if (!used[n]) return n;
  }
  for (auto it = facts_.begin(); it != facts_.end();) {
    if (OnStackReg(it->first, it->second) && StackRegOf(it->first, it->second) == victim) {
      it = facts_.erase(it);
    } else {
      ++it;
    }
  }
  return victim;
}

// A record took the top pop bytes of the stack and pushed push bytes
// (the top item's real in x, when valid: kept in a register of its own).
// Before the record's last way on.
void Compiler::StackDone(int32_t pop, int32_t push, const Xmm& x, bool variable) {
  if (!roomMoved_ && room_ >= 0) room_ = std::max(room_ + pop - push, -1);
  roomMoved_ = true;
  Facts stack;
  for (auto it = facts_.begin(); it != facts_.end();) {
    if (IsStackKey(it->first)) {
      const int32_t distance = it->first - INT32_MIN;
      if (distance >= pop) stack[StackKey(distance - pop + push)] = it->second;
      it = facts_.erase(it);
    } else {
      ++it;
    }
  }
  facts_.insert(stack.begin(), stack.end());
  // (Not for a record after it that forgets the registers at once.)
  if (x.isValid() && successor_ >= 0 && successor_ < d_->count &&
      (TellsStack(d_->ops[successor_]) || LeavesStack(d_->ops[successor_], d_))) {
    const int n = FreeStackReg();
    a_.movapd(StackReg(n), x);
    facts_[StackKey(0)] = n | (variable ? kStackVariable : 0);
  }
  stackDone_ = true;
}

// A record whose effect on the stack the facts do not follow.
void Compiler::StackLost() {
  room_ = -1;
  DropStack();
  stackDone_ = true;
}

// Records that leave the value stack as it is, and call nothing.
bool Compiler::LeavesStack(const VMOp& op, const VMDecoded* d) {
  const int family = VMOp_Family(op.kind);
  if (family == kOpArithStore || family == kOpCompareBranch) return op.kind < kOpArithStoreElements;
  return op.kind == kOpBranch || op.kind == kOpDivideStore ||
         (op.kind == kOpMove && op.fused < d->fused.size() && !d->fused[op.fused].x.element);
}

// Records that say what they do to the stack (StackDone) on every way on.
bool Compiler::TellsStack(const VMOp& op) {
  const int family = VMOp_Family(op.kind);
  if (family == kOpArithPush) return op.kind < kOpArithStoreElements;
  switch (op.kind) {
    case kOpPushConst:
    case kOpPushPlace:
    case kOpPopPlace:
    case kOpArith:
    case kOpConv:
    case kOpCompare:
      return true;
    default:
      return IsField(op) || IsObjectArithInLine(op);
  }
}

// A built-in variable that is a field of an instance, read or written in
// place (see Field).
bool Compiler::IsField(const VMOp& op) {
  return (op.kind == kOpPushBuiltin || op.kind == kOpPopBuiltin) && (op.aux & kBuiltinDirect) &&
         (op.aux & kBuiltinField);
}

// Keeps in into the facts that with holds as well.
void Compiler::Intersect(Facts& into, const Facts& with) {
  for (auto it = into.begin(); it != into.end();) {
    auto w = with.find(it->first);
    if (w == with.end() || w->second != it->second) {
      it = into.erase(it);
    } else {
      ++it;
    }
  }
}

bool Compiler::HoldsAll(const Facts& now, const Facts& need) {
  for (const auto& [slot, fact] : need) {
    auto it = now.find(slot);
    if (it == now.end() || it->second != fact) return false;
  }
  return true;
}

// Notes a use of a place's slot: 0 read as a real, 1 written as a real,
// 2 any other way.
void Compiler::Note(int place, int32_t slot, int how) {
  if (!uses_ || (place != kPlaceLocal && place != kPlaceArg)) return;
  const uint64_t key = SlotKey(place, slot);
  if (how == 2) {
    uses_->other.insert(key);
    return;
  }
  ++uses_->reals[key];
  if (how == 1) uses_->written.insert(key);
}

// The number of a kept slot (its register xmm4 + n), or -1.
int Compiler::KeptAt(int place, int32_t slot) const {
  if (!kept_slots_) return -1;
  for (size_t i = 0; i < kept_slots_->size(); ++i) {
    if ((*kept_slots_)[i].place == place && (*kept_slots_)[i].slot == slot) return static_cast<int>(i);
  }
  return -1;
}

// The kept slot whose register holds a local operand's real, or -1 (from
// kKeptRegs on, the registers of the stack: see the facts).
int Compiler::RealFact(int place, int32_t slot) const {
  if (place != kPlaceLocal) return -1;
  auto it = facts_.find(slot);
  return it == facts_.end() ? -1 : it->second;
}

bool Compiler::UnsetFact(int place, int32_t slot) const {
  if (place != kPlaceLocal) return false;
  auto it = facts_.find(slot);
  return it != facts_.end() && it->second == kUnset;
}

// The kept slot whose register holds an operand's real for as long as the
// facts hold (one that no record writes), or -1.
int Compiler::SteadyReal(const VMOperand& o) const {
  if (o.element || o.place == kPlaceConst) return -1;
  const int kept = KeptAt(o.place, o.slot);
  if (kept >= 0) return (*kept_slots_)[kept].written ? -1 : kept;
  return RealFact(o);
}

// After a store into a place's slot: a local holds the real of a kept slot
// (from SteadyReal), or nothing known.
void Compiler::Stored(int place, int32_t slot, int kept) {
  if (place != kPlaceLocal) return;
  if (kept >= 0) {
    facts_[slot] = kept;
  } else {
    facts_.erase(slot);
  }
}

// Whether the facts hold through a record: it writes no local but its
// destination (which it notes), and calls nothing that could. (A script
// call cannot reach its caller's locals or arguments, nor what the
// registers of the kept slots stand for.)
bool Compiler::KeepsFacts(const VMOp& op, const VMDecoded* d) {
  const int kind = op.kind;
  const int family = VMOp_Family(kind);
  if (family == kOpArithStore || family == kOpArithPush || family == kOpCompareBranch) {
    return kind < kOpArithStoreElements;
  }
  switch (kind) {
    case kOpMove:
      return op.fused < d->fused.size() && !d->fused[op.fused].x.element;
    case kOpDivideStore:
    case kOpDividePush:
    case kOpPushConst:
    case kOpPushPlace:
    case kOpPopPlace:
    case kOpPopNull:
    case kOpBranch:
    case kOpBranchTrue:
    case kOpBranchFalse:
    case kOpCountDown:
    case kOpReturn:
    case kOpReturnValue:
    case kOpArithReturn:
    case kOpArith:
    case kOpCompare:
    case kOpConv:
    case kOpDup:
    case kOpPushString:
    case kOpCallBuiltin:
    case kOpCallScript:
      return true;
    default:
      return IsField(op) || IsObjectArithInLine(op);
  }
}

Mem Compiler::KeptMem(const KeptSlot& k, const Gp& reg, int& loaded) {
  // reg keeps the base of the last kind of place it was loaded with.
  Gp base;
  if (k.place == kept_[0]) {
    base = x86::r15;
  } else if (k.place == kept_[1]) {
    base = x86::rbp;
  } else {
    if (loaded != k.place) a_.mov(reg, x86::qword_ptr(kPlaces, k.place * kPlaceStride));
    loaded = k.place;
    base = reg;
  }
  return x86::qword_ptr(base, k.slot * 16);
}

// The way in: out (kRetry) when the locals or the arguments share their
// values with another kind of place, or a kept slot holds anything but a
// real with no flags; else the kept slots into their registers.
void Compiler::LoadKept() {
  retry_ = a_.newLabel();
  // A call's arguments lie on the value stack, its locals are its own.
  for (int p : {int(kPlaceLocal), int(kPlaceArg)}) {
    if (loop_->entry) break;
    bool any = false;
    for (const KeptSlot& k : *kept_slots_) any |= k.place == p;
    if (!any) continue;
    a_.mov(x86::rax, x86::qword_ptr(kPlaces, p * kPlaceStride));
    for (int q = 0; q < kPlaceCount; ++q) {
      if (q == p || q == kPlaceConst) continue;
      a_.cmp(x86::rax, x86::qword_ptr(kPlaces, q * kPlaceStride));
      a_.je(retry_);
    }
  }
  int loaded = -1;
  for (const KeptSlot& k : *kept_slots_) {
    Mem m = KeptMem(k, x86::rax, loaded);
    Mem kind = m;
    kind.addOffset(8);
    a_.cmp(kind, Imm(0));
    a_.jne(retry_);
  }
  ReloadKept(false);
}

// The kept slots from their values (and the epsilon, after a call).
void Compiler::ReloadKept(bool epsilon) {
  if (epsilon) a_.movsd(kEpsilon, x86::qword_ptr(kState, kStateEpsilon));
  if (!KeepsSlots()) return;
  int loaded = -1;
  for (size_t i = 0; i < kept_slots_->size(); ++i) {
    a_.movsd(KeptReg(static_cast<int>(i)), KeptMem((*kept_slots_)[i], x86::r10, loaded));
  }
}

// The written kept slots back into their values (their kind and flags
// are a real's already), over reg.
void Compiler::StoreKept(const Gp& reg) {
  if (!KeepsSlots()) return;
  int loaded = -1;
  for (size_t i = 0; i < kept_slots_->size(); ++i) {
    if (!(*kept_slots_)[i].written) continue;
    a_.movsd(KeptMem((*kept_slots_)[i], reg, loaded), KeptReg(static_cast<int>(i)));
  }
}

// Around a call, which may change every xmm register: the kept slots
// written back before, loaded again after (rax stays).
void Compiler::BeforeCall() {
  StoreKept(x86::r10);
  DropStack();
}

// The bases of the two kinds of place kept in r15 and rbp.
void Compiler::LoadBases() {
  if (kept_[0] >= 0) a_.mov(x86::r15, x86::qword_ptr(kPlaces, kept_[0] * kPlaceStride));
  if (kept_[1] >= 0) a_.mov(x86::rbp, x86::qword_ptr(kPlaces, kept_[1] * kPlaceStride));
}

// After a call that may have changed the values behind the kept slots: out
// after the record (the stack pointer in rax, its low bit cleared), the
// slots as the call left them, when one of them no longer holds a real.
void Compiler::RequireKeptReals(int32_t next) {
  if (!KeepsSlots()) return;
  Label changed = a_.newLabel(), kinds = a_.newLabel();
  int loaded = -1;
  for (const KeptSlot& k : *kept_slots_) {
    Mem kind = KeptMem(k, x86::r10, loaded);
    kind.addOffset(8);
    a_.cmp(kind, Imm(0));
    a_.jne(changed);
  }
  a_.jmp(kinds);
  a_.bind(changed);
  a_.mov(kSp, x86::rax);
  a_.and_(kSp, Imm(-2));
  a_.mov(x86::eax, Imm(static_cast<uint32_t>(next) * sizeof(VMOp)));
  a_.jmp(bare_);
  a_.bind(kinds);
}

// The two kinds of place (not constants) that the decoded records name
// most: their bases stay in registers.
void Compiler::KeepPlaces() {
  int uses[kPlaceCount] = {};
  auto note = [&](int place) {
    if (place < kPlaceCount && place != kPlaceConst) ++uses[place];
  };
  auto operand = [&](const VMOperand& o) {
    note(o.place);
    if (o.element) note(o.indexPlace);
    if (o.element == 2) note(o.rowPlace);
  };
  for (int32_t i = 0; i < d_->count; ++i) {
    const VMOp& op = d_->ops[i];
    switch (op.kind) {
      case kOpPushPlace:
      case kOpPopPlace:
      case kOpPushElement:
      case kOpPopElement:
        note(op.aux);
        break;
      default:
        if (IsSequence(op.kind) && op.kind != kOpCountDown && op.fused < d_->fused.size()) {
          const VMFused& f = d_->fused[op.fused];
          operand(f.x);
          operand(f.y);
          operand(f.dest);
        }
        break;
    }
  }
  for (int k = 0; k < 2; ++k) {
    int best = -1;
    for (int p = 0; p < kPlaceCount; ++p) {
      if (uses[p] > 0 && (best < 0 || uses[p] > uses[best])) best = p;
    }
    if (best < 0) break;
    kept_[k] = best;
    uses[best] = 0;
  }
}

// The register that holds the base of a kind of place: a kept one, or
// reg loaded with it.
Gp Compiler::Base(const Gp& reg, int place) {
  if (place == kept_[0]) return x86::r15;
  if (place == kept_[1]) return x86::rbp;
  a_.mov(reg, x86::qword_ptr(kPlaces, place * kPlaceStride));
  return reg;
}

}  // namespace vm_jit
