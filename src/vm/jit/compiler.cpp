// The compiler's walk over the records reachable from a loop's head, and
// the code of each record (compiler.h).
#include "vm/jit/compiler.h"

#include <algorithm>

#include "vm/vm_operands.h"
#include "vm/vm_pure_builtins.h"
#include "vm/vm_scope_chain.h"

namespace vm_jit {

namespace {

// div, rem or mod alone, as the plain loop runs it: the stack pointer after
// it, or null when the handler decides.
uint8_t* DivideItems(uint8_t* sp, const uint8_t* frame, uint32_t word, int op) {
  return Op_FastDivide(op, word, sp, frame) ? sp : nullptr;
}
// and, or, xor alone, the same way.
uint8_t* BitwiseItems(uint8_t* sp, const uint8_t* frame, uint32_t word, int op) {
  return Op_FastBitwise(op, word, sp, frame) ? sp : nullptr;
}
// neg alone: its item type in word.
uint8_t* NegItem(uint8_t* sp, const uint8_t* frame, uint32_t type, int) {
  return Op_FastNeg(static_cast<int>(type), sp, frame) ? sp : nullptr;
}
uint8_t* NotItem(uint8_t* sp, const uint8_t* frame, uint32_t type, int) {
  return Op_FastNot(static_cast<int>(type), sp, frame) ? sp : nullptr;
}
uint8_t* ShiftItems(uint8_t* sp, const uint8_t* frame, uint32_t word, int op) {
  return Op_FastShift(op == 0, word, sp, frame) ? sp : nullptr;
}
// A variable along the scope chain that the global object holds: pushed
// (op 0, room below the stack made sure of) or stored (op 1).
uint8_t* ChainItems(uint8_t* sp, const uint8_t* frame, uint32_t slot, int op) {
  if (op == 0) return VM_ChainPush(static_cast<int32_t>(slot), sp) ? sp - 16 : nullptr;
  if (sp + 16 > frame || !VM_ChainPop(static_cast<int32_t>(slot), sp)) return nullptr;
  return sp + 16;
}
// The object mode's add, sub or mul alone, on two numbers.
uint8_t* ObjectArithItems(uint8_t* sp, const uint8_t* frame, uint32_t word, int op) {
  return Op_FastObjectArith(static_cast<ArithOp>(op), word, sp, frame) ? sp : nullptr;
}
// The object mode's relation alone, on two numbers: the answer's item.
uint8_t* ObjectCompareItems(uint8_t* sp, const uint8_t* frame, uint32_t word, int relation) {
  bool answer;
  if (!Op_FastObjectCompare(relation, word, sp, frame, &answer)) return nullptr;
  sp += VM_ItemSize(VM_Type1(word)) + VM_ItemSize(VM_Type2(word)) - 8;
  Stack_PutI32(sp, answer ? 1 : 0);
  return sp;
}

}  // namespace

void Compiler::Run() {
  epilogue_ = a_.newLabel();
  bare_ = a_.newLabel();
  KeepPlaces();
  a_.push(x86::rbx);
  a_.push(x86::rbp);
  a_.push(x86::r12);
  a_.push(x86::r13);
  a_.push(x86::r14);
  a_.push(x86::r15);
  a_.sub(x86::rsp, 24);  // two spilled words, the calls' alignment
  a_.mov(kState, x86::rdi);
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_vmNativeDepth)));
  a_.mov(x86::eax, x86::dword_ptr(x86::rax));
  a_.mov(x86::dword_ptr(kState, kStateNativeDepth), x86::eax);
  // The count at which the pump is next due (the next multiple of the
  // pump's period) stays on the stack; r14d counts up to it from below.
  LoadCount();
  if (loop_->entry) {
    const Label shared = a_.newLabel();
    a_.jmp(shared);
    if (a_.offset() > static_cast<size_t>(kNativeEntry)) {
      tooLong_ = true;
      return;
    }
    while (a_.offset() < static_cast<size_t>(kNativeEntry)) a_.int3();
    // From native code: the block in rdi, the arguments at rsi, the
    // epsilon in xmm15 already. (Its caller made sure that the call
    // passes the arguments and declares the locals that the code named
    // then; more of the code may have been decoded since.)
    // (The way in from C loads the same from the state, after the code.)
    loaded_ = a_.newLabel();
    fromC_ = shared;
    a_.sub(x86::rsp, 24 + kSavedRegs);
    a_.mov(kState, x86::rdi);
    a_.mov(x86::dword_ptr(x86::rsp, kSpillCount), x86::edx);
    a_.lea(kPlaces, x86::ptr(x86::rdi, g_vmJitCallPlaces));
    a_.lea(kSp, x86::ptr(x86::rsi, -static_cast<int32_t>(sizeof(VMFrame))));
    CallerPlaces();
    for (int k = 0; k < 2; ++k) {
      const Gp base = k == 0 ? x86::r15 : x86::rbp;
      if (kept_[k] == kPlaceArg) {
        a_.mov(base, x86::rsi);
      } else if (kept_[k] >= 0) {
        a_.mov(base, x86::qword_ptr(kPlaces, kept_[k] * kPlaceStride));
      }
    }
    RequireOwnSlots();
    a_.bind(loaded_);
  } else {
    a_.mov(kSp, x86::qword_ptr(kState, kStateSp));
    a_.mov(kPlaces, x86::qword_ptr(kState, 0));
    LoadBases();
    a_.movsd(kEpsilon, x86::qword_ptr(kState, kStateEpsilon));
  }
  if (loop_->entry) RequireSlots();
  if (KeepsSlots()) LoadKept();
  if (roomOnce_) {
    a_.cmp(kSp, x86::qword_ptr(kState, kStateRoomy));
    a_.jb(ExitAt(loop_->head));
  }
  if (loop_->entry) {
    // A call's declared locals are unset on the way in.
    for (int32_t slot = 0; slot <= d_->highest[kPlaceLocal] && slot < kMaxFacts; ++slot) facts_[slot] = kUnset;
  }
  Goto(loop_->head);
  started_ = true;
  for (;;) {
    int32_t index;
    const bool fell = fall_ >= 0;
    if (fall_ >= 0) {
      // The record the last one goes on to, right after it.
      index = fall_;
      fall_ = -1;
    } else if (!work_.empty()) {
      index = work_.front();
      work_.pop_front();
      if (done_.count(index)) continue;
    } else {
      break;
    }
    done_.insert(index);
    a_.bind(labels_[index]);
    // What holds here: what holds on every way here so far (a jump
    // found later must hold it too).
    auto jumps = jumpFacts_.find(index);
    if (targets_ && targets_->count(index)) {
      facts_.clear();
    } else if (jumps != jumpFacts_.end()) {
      if (fell) {
        Intersect(facts_, jumps->second);
      } else {
        facts_ = jumps->second;
      }
    } else if (!fell) {
      facts_.clear();
    }
    if (!facts_.empty()) boundFacts_[index] = facts_;
    if (!fell || jumps != jumpFacts_.end() || (targets_ && targets_->count(index))) room_ = -1;
    if (room_ >= 0) roomAssumed_.insert(index);
    Record(index);
    // (Where no record falls into the next: after a jump.)
    if (fall_ < 0) FlushCold();
  }
  FlushCold();
  if (loop_->entry) {
    // The way in from C, on from its start.
    a_.bind(fromC_);
    a_.mov(kSp, x86::qword_ptr(kState, kStateSp));
    a_.mov(kPlaces, x86::qword_ptr(kState, 0));
    LoadBases();
    a_.movsd(kEpsilon, x86::qword_ptr(kState, kStateEpsilon));
    RequireOwnSlots();
    a_.jmp(loaded_);
  }
  for (auto& [index, label] : exits_) {
    a_.bind(label);
    a_.mov(x86::eax, Imm(static_cast<uint32_t>(index) * sizeof(VMOp)));
    a_.jmp(epilogue_);
  }
  for (const Pump& p : pumps_) {
    a_.bind(p.label);
    a_.mov(x86::dword_ptr(kState, kStatePumpPc), Imm(p.pc));
    a_.mov(x86::dword_ptr(kState, kStatePumpNext), Imm(p.next));
    a_.mov(x86::eax, Imm(static_cast<uint32_t>(p.resume) * sizeof(VMOp) | kVMJitPump));
    a_.jmp(epilogue_);
  }
  if (KeepsSlots()) {
    // An entry leaves at its start instead: the plain loop runs the call.
    a_.bind(retry_);
    a_.mov(x86::eax, Imm(loop_->entry ? static_cast<uint32_t>(loop_->head) * sizeof(VMOp) : kRetry));
    a_.jmp(bare_);
  }
  a_.bind(epilogue_);
  StoreKept(x86::rcx);
  a_.bind(bare_);
  a_.mov(x86::qword_ptr(kState, kStateSp), kSp);
  OwnDecoded();
  a_.mov(x86::ecx, x86::dword_ptr(kState, kStateNativeDepth));
  a_.mov(x86::rdx, Imm(reinterpret_cast<uint64_t>(&g_vmNativeDepth)));
  a_.mov(x86::dword_ptr(x86::rdx), x86::ecx);
  SaveCount();
  a_.add(x86::rsp, 24);
  a_.pop(x86::r15);
  a_.pop(x86::r14);
  a_.pop(x86::r13);
  a_.pop(x86::r12);
  a_.pop(x86::rbp);
  a_.pop(x86::rbx);
  a_.ret();
  a_.align(AlignMode::kData, 16);
  if (unsetValue_.isValid()) {
    a_.bind(unsetValue_);
    a_.embedUInt64(0);
    a_.embedUInt64(static_cast<uint64_t>(VALUE_UNSET) << 32);
  }
  for (const CallFields& f : callFields_) {
    a_.bind(f.label);
    for (uint64_t word : f.words) a_.embedUInt64(word);
  }
  for (auto& [bits, label] : constants_) {
    a_.bind(label);
    a_.embedUInt64(bits);
  }
}

void Compiler::FlushCold() {
  // (Cold code may add cold code of its own.)
  for (size_t i = 0; i < cold_.size(); ++i) {
    const std::function<void()> emit = std::move(cold_[i]);
    emit();
  }
  cold_.clear();
}

Label Compiler::LabelOf(int32_t index) {
  if (done_.count(index) && roomAssumed_.count(index)) lateTargets_.insert(index);
  if (auto bound = boundFacts_.find(index); bound != boundFacts_.end()) {
    if (!HoldsAll(facts_, bound->second)) lateTargets_.insert(index);
  } else if (!done_.count(index)) {
    auto [it, first] = jumpFacts_.try_emplace(index, facts_);
    if (!first) Intersect(it->second, facts_);
  }
  auto it = labels_.find(index);
  if (it != labels_.end()) return it->second;
  Label l = a_.newLabel();
  labels_.emplace(index, l);
  work_.push_back(index);
  return l;
}

// The last way on of a record: falls into the record when it comes next.
void Compiler::Goto(int32_t index) {
  headReached_ |= index == loop_->head && started_;
  if (fall_ < 0 && !labels_.count(index)) {
    // (Where what is known is lost, as at a join, a return is made here.)
    if (targets_ && targets_->count(index) && ReturnInPlace(index)) return;
    labels_.emplace(index, a_.newLabel());
    fall_ = index;
    return;
  }
  if (ReturnInPlace(index)) return;
  a_.jmp(LabelOf(index));
}

void Compiler::Jump(int32_t index) {
  headReached_ |= index == loop_->head;
  if (ReturnInPlace(index)) return;
  a_.jmp(LabelOf(index));
}

// Whether a jump to the record would make its return in place (below).
bool Compiler::ReturnsInPlace(int32_t index) const {
  if (!loop_->entry || facts_.empty() || index < 0 || index >= d_->count) return false;
  const VMOp& op = d_->ops[index];
  if ((op.kind != kOpReturnValue && op.kind != kOpArithReturn) || op.fused >= d_->fused.size()) return false;
  const VMFused& f = d_->fused[op.fused];
  return RealFact(f.x) >= 0 || (op.kind == kOpArithReturn && RealFact(f.y) >= 0);
}

// A script's return of a local that a jump goes to, made where the jump
// is when the local's real is known there (the ways to the return may
// know different things).
bool Compiler::ReturnInPlace(int32_t index) {
  if (!ReturnsInPlace(index)) return false;
  const VMOp& op = d_->ops[index];
  // (What its checks find holds on its own way only.)
  const int32_t room = room_;
  if (!Emit(index, op, ExitAt(index))) a_.jmp(ExitAt(index));
  room_ = room;
  return true;
}

Label Compiler::ExitAt(int32_t index) {
  auto it = exits_.find(index);
  if (it != exits_.end()) return it->second;
  Label l = a_.newLabel();
  exits_.emplace(index, l);
  return l;
}

// A branch instruction at pc counts; when the pump is due, out to the
// plain loop at resume, which pumps as at that branch first.
void Compiler::Count(int32_t pc, int32_t next, int32_t resume) {
  a_.add(kCounter.r32(), 1);
  Pump p{a_.newLabel(), pc, next, resume};
  a_.jz(p.label);
  pumps_.push_back(p);
}

// A two-way branch on an answer that test tells, jumping to its label
// when the answer is the one it is given: counts as the branch at pc,
// then on to target or after. The way on round the loop falls through
// (on to after, or back to a target at or before the branch); the other
// way is cold code.
void Compiler::Decide(const std::function<void(const Label&, bool)>& test, bool takenOnYes, int32_t pc, int32_t next,
                      int32_t target, int32_t after) {
  const int32_t onNo = takenOnYes ? after : target;
  const int32_t onYes = takenOnYes ? target : after;
  const bool backward = PcOf(target) <= pc;
  const int32_t hot = backward ? target : after;
  const int32_t cold = backward ? after : target;
  if (target == after || ReturnsInPlace(cold)) {
    // Falls through when the answer is no.
    Label yes = a_.newLabel();
    test(yes, true);
    Count(pc, next, onNo);
    Jump(onNo);
    a_.bind(yes);
    Count(pc, next, onYes);
    Goto(onYes);
    return;
  }
  Label away = a_.newLabel();
  test(away, cold == onYes);
  headReached_ |= cold == loop_->head;
  const Label on = LabelOf(cold);
  cold_.push_back([this, away, on, pc, next, cold] {
    a_.bind(away);
    Count(pc, next, cold);
    a_.jmp(on);
  });
  Count(pc, next, hot);
  Goto(hot);
}

// A two-way branch on the flags a compare just set: to yes when cc
// holds.
void Compiler::DecideOn(x86::CondCode cc, bool takenOnYes, int32_t pc, int32_t next, int32_t target, int32_t after) {
  Decide(
      [&](const Label& to, bool when) { a_.j(when ? cc : x86::negateCond(cc), to); }, takenOnYes, pc, next,
      target, after);
}

// After a store sequence: on, or through the b instruction after it.
void Compiler::AfterStore(int32_t index, const VMOp& op) {
  const int32_t words = static_cast<int32_t>(op.span / sizeof(VMOp));
  if (op.target >= 0) {
    const int32_t branchPc = PcOf(index) + words * 4;
    const int32_t target = op.target / static_cast<int32_t>(sizeof(VMOp));
    Count(branchPc, branchPc + 4, target);
    Goto(target);
  } else {
    Goto(index + words);
  }
}

// sp below the room a sequence needs: out (to a way out of native code).
// ahead: rax is free, and the room that the pushes and the call straight
// after the record need is checked here as well.
void Compiler::RequireRoom(const Label& fail, bool ahead) {
  if (roomOnce_ || room_ >= kVMSequenceBytes) return;
  const int32_t need = std::max(kVMSequenceBytes, ahead ? Ahead(successor_) : 0);
  if (need == kVMSequenceBytes) {
    a_.cmp(kSp, x86::qword_ptr(kState, kStateRoomy));
  } else {
    a_.lea(x86::rax, x86::ptr(kSp, -need));
    a_.cmp(x86::rax, x86::qword_ptr(kState, kStateLow));
  }
  a_.jb(fail);
  room_ = need;
}

// The bytes that the pushes of places and the script call from record at
// on, straight on, take below the stack pointer.
int32_t Compiler::Ahead(int32_t at) const {
  int32_t bytes = 0;
  for (int n = 0; n < 4 && at >= 0 && at < d_->count; ++n) {
    const VMOp& o = d_->ops[at];
    if (o.kind == kOpPushPlace) {
      bytes += 16;
      at += VMOp_Words(o);
      continue;
    }
    if (o.kind == kOpCallScript) bytes += static_cast<int32_t>(sizeof(VMFrame));
    break;
  }
  return bytes;
}

// A push of a place's 16 bytes (rax free): out when it would go below the
// low-water mark, checking for what comes straight after it too.
void Compiler::PushRoom(const Label& fail) {
  if (room_ >= 16) return;
  const int32_t need = 16 + Ahead(successor_);
  RequirePushRoom(need, fail);
  room_ = need;
}

// Fewer than bytes above sp in the frame: out. (Code checked when the
// game was loaded takes no more than its stack holds.)
void Compiler::RequireItems(int bytes, const Label& fail) {
  if (d_->verified) return;
  a_.lea(x86::rax, x86::ptr(kSp, bytes));
  a_.cmp(x86::rax, x86::qword_ptr(kState, kStateFrame));
  a_.ja(fail);
}

// A push of bytes would go below the low-water mark: out (the plain loop
// pushes and grows the stack).
void Compiler::RequirePushRoom(int bytes, const Label& fail) {
  a_.lea(x86::rax, x86::ptr(kSp, -bytes));
  a_.cmp(x86::rax, x86::qword_ptr(kState, kStateLow));
  a_.jb(fail);
}

void Compiler::Record(int32_t index) {
  const VMOp& op = d_->ops[index];
  const Label out = ExitAt(index);
  if (!KeepsFacts(op, d_)) facts_.clear();
  const bool tells = TellsStack(op);
  // (A return reads the registers of the stack's items and of the locals
  // before it changes any, and nothing runs after it.)
  const bool returns = op.kind == kOpReturn || op.kind == kOpReturnValue || op.kind == kOpArithReturn;
  if (!tells && !returns && !LeavesStack(op, d_)) DropStack();
  stackDone_ = false;
  roomMoved_ = false;
  if (labels_.size() > kMaxRecords || !Emit(index, op, out)) {
    a_.jmp(out);
    return;
  }
  if (!roomMoved_ && !LeavesStack(op, d_)) room_ = -1;
  // A record that tells but did not would have gone on with facts of the
  // stack that may not hold: its code must not run.
  if (tells && !stackDone_) stackBroken_ = true;
  ++compiled_;
  const int family = VMOp_Family(op.kind);
  // (A return pushes its value and leaves: no record runs after it.)
  if (!(family == kOpArithStore || family == kOpCompareBranch || op.kind == kOpMove || op.kind == kOpStoreElement ||
        op.kind == kOpCountDown || op.kind == kOpBranch || op.kind == kOpDivideStore ||
        (loop_->entry && (op.kind == kOpReturn || op.kind == kOpReturnValue || op.kind == kOpArithReturn)))) {
    movesSp_ = true;
  }
}

bool Compiler::Emit(int32_t index, const VMOp& op, const Label& out) {
  const int kind = op.kind;
  const int32_t next = index + VMOp_Words(op);
  const int32_t after = index + static_cast<int32_t>(op.span / sizeof(VMOp));
  const int32_t target = op.target / static_cast<int32_t>(sizeof(VMOp));
  successor_ = IsSequence(kind) && kind != kOpCountDown ? after : next;
  if (kind == kOpPushChain) return ChainRead(op, next, out);
  if (IsObjectArithInLine(op)) {
    if (!Arith(op.aux, static_cast<uint32_t>(op.a), out, nullptr, true)) return false;
    Goto(next);
    return true;
  }
  if (kind == kOpDivide || kind == kOpBitwise || kind == kOpNeg || kind == kOpNot || kind == kOpShift ||
      kind == kOpObjectArith || kind == kOpObjectCompare || kind == kOpPushChain || kind == kOpPopChain) {
    // The plain loop's own fast path, called.
    if (kind == kOpPushChain) RequirePushRoom(16, out);
    auto* fn = kind == kOpPushChain || kind == kOpPopChain ? &ChainItems
               : kind == kOpDivide          ? &DivideItems
               : kind == kOpObjectArith   ? &ObjectArithItems
               : kind == kOpObjectCompare ? &ObjectCompareItems
               : kind == kOpBitwise ? &BitwiseItems
               : kind == kOpShift   ? &ShiftItems
               : kind == kOpNeg     ? &NegItem
                                    : &NotItem;
    const bool unary = kind == kOpNeg || kind == kOpNot;
    BeforeCall();
    a_.mov(x86::rdi, kSp);
    a_.mov(x86::rsi, x86::qword_ptr(kState, kStateFrame));
    a_.mov(x86::edx, Imm(unary ? static_cast<uint32_t>(op.aux) : static_cast<uint32_t>(op.a)));
    a_.mov(x86::ecx, Imm(op.aux));
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(fn)));
    CallC(x86::rax);
    AfterCall();
    a_.test(x86::rax, x86::rax);
    a_.jz(out);
    a_.mov(kSp, x86::rax);
    Goto(next);
    return true;
  }
  if (kind == kOpPushBuiltin || kind == kOpPopBuiltin || kind == kOpPushTarget || kind == kOpPopTarget) {
    return Variable(index, op, next, out);
  }
  if (kind == kOpPushProperty || kind == kOpPopProperty) return Property(op, next, out);
  if (kind == kOpPopEnv) return PopEnv(op, target, out);
  if (IsSequence(kind) && kind != kOpCountDown) {
    if (op.fused >= d_->fused.size()) return false;
  }
  if (kind == kOpDivideStore || kind == kOpDividePush) {
    const VMFused& f = d_->fused[op.fused];
    const bool store = kind == kOpDivideStore;
    if (!OperandFits(f.x) || !OperandFits(f.y) || (f.op != kDivideRem && f.op != kDivideMod)) return false;
    if (store && (!OperandFits(f.dest) || f.dest.element)) return false;
    RequireRoom(out);
    Reals(f, out);
    Divide(f.op, out);
    if (!store) {
      a_.sub(kSp, 16);
      a_.movsd(x86::qword_ptr(kSp), x86::xmm0);
      a_.mov(x86::qword_ptr(kSp, 8), Imm(0));
      Goto(after);
      return true;
    }
    Note(f.dest.place, f.dest.slot, 1);
    const int kept = KeptAt(f.dest.place, f.dest.slot);
    if (kept >= 0) {
      a_.movapd(KeptReg(kept), x86::xmm0);
      AfterStore(index, op);
      return true;
    }
    const bool overX = !f.x.element && f.x.place == f.dest.place && f.x.slot == f.dest.slot &&
                       f.dest.place != kPlaceConst;
    StoreSlot(f.dest.place, f.dest.slot, overX || UnsetFact(f.dest.place, f.dest.slot) ? Label() : out);
    PutReal(f.dest.place);
    Stored(f.dest.place, f.dest.slot);
    AfterStore(index, op);
    return true;
  }
  const int family = VMOp_Family(kind);
  if (family == kOpArithStore || family == kOpArithPush || family == kOpCompareBranch) {
    const VMFused& f = d_->fused[op.fused];
    if (!OperandFits(f.x) || !OperandFits(f.y)) return false;
    if (family == kOpArithStore && (!OperandFits(f.dest) || f.dest.element)) return false;
    RequireRoom(out, true);
    const int arith = (kind - (kind >= kOpArithStoreElements ? kOpArithStoreElements : kOpArithStore)) % 4;
    const bool overX = !f.x.element && f.x.place == f.dest.place && f.x.slot == f.dest.slot &&
                       f.dest.place != kPlaceConst;
    if (family == kOpArithStore) Note(f.dest.place, f.dest.slot, 1);
    const int kept = family == kOpArithStore ? KeptAt(f.dest.place, f.dest.slot) : -1;
    if (family == kOpCompareBranch && !f.x.element && !f.y.element) {
      // A kept operand compared in its register when the relation does not
      // change it.
      const int relation = (kind - (kind >= kOpCompareBranchElements ? kOpCompareBranchElements : kOpCompareBranch)) / 2 + 1;
      const bool sense = ((kind - kOpCompareBranch) & 1) != 0;
      if (relation != f.op) return false;
      const bool keepsA = relation == 1 || relation == 5;
      Xmm ra = x86::xmm0, rb = x86::xmm1;
      if (keepsA) {
        ra = RealIn(f.x, x86::xmm0, out);
        Real(f.y, rb, out);
      } else {
        Real(f.x, ra, out);
        rb = RealIn(f.y, x86::xmm1, out);
      }
      Decide(
          [&](const Label& to, bool when) {
            f.exact ? ExactRelation(relation, to, when, ra, rb) : Relation(relation, to, when, ra, rb);
          },
          sense, f.lastPc, PcOf(after), target, after);
      return true;
    }
    if (kept >= 0) {
      // A kept slot: the operator on its register when it is the left
      // operand, else the result into it.
      if (overX && !f.y.element) {
        Note(f.x.place, f.x.slot, 0);
        if (f.y.place == kPlaceConst && Constant(f.y.slot).kind == VALUE_REAL) {
          Apply(arith, KeptReg(kept), x86::qword_ptr(ConstantLabel(static_cast<uint64_t>(Constant(f.y.slot).v64))));
        } else {
          Apply(arith, KeptReg(kept), RealIn(f.y, x86::xmm1, out));
        }
      } else {
        Reals(f, out);
        Apply(arith);
        a_.movapd(KeptReg(kept), x86::xmm0);
      }
      AfterStore(index, op);
      return true;
    }
    Reals(f, out);
    if (family == kOpCompareBranch) {
      const int relation = (kind - (kind >= kOpCompareBranchElements ? kOpCompareBranchElements : kOpCompareBranch)) / 2 + 1;
      const bool sense = ((kind - kOpCompareBranch) & 1) != 0;
      if (relation != f.op) return false;
      Decide(
          [&](const Label& to, bool when) {
            f.exact ? ExactRelation(relation, to, when, x86::xmm0, x86::xmm1) : Relation(relation, to, when);
          },
          sense, f.lastPc, PcOf(after), target, after);
      return true;
    }
    if (family == kOpArithPush) {
      Apply(arith);
      a_.sub(kSp, 16);
      a_.movsd(x86::qword_ptr(kSp), x86::xmm0);
      a_.mov(x86::qword_ptr(kSp, 8), Imm(0));
      StackDone(0, 16, x86::xmm0);
      Goto(after);
      return true;
    }
    // A store over the left operand finds the real it just read.
    StoreSlot(f.dest.place, f.dest.slot, overX || UnsetFact(f.dest.place, f.dest.slot) ? Label() : out);
    Apply(arith);
    PutReal(f.dest.place);
    Stored(f.dest.place, f.dest.slot);
    if (f.dest.place == kPlaceLocal) {
      // The real stays in a register of the stack's for what reads it next.
      const int n = FreeStackReg();
      a_.movapd(StackReg(n), x86::xmm0);
      Stored(f.dest.place, f.dest.slot, kKeptRegs + n);
    }
    AfterStore(index, op);
    return true;
  }
  switch (kind) {
    case kOpMove: {
      const VMFused& f = d_->fused[op.fused];
      if (!OperandFits(f.x) || !OperandFits(f.dest) || f.dest.element) return false;
      const int real = f.x.element || f.x.place == kPlaceConst ? -1
                       : KeptAt(f.x.place, f.x.slot) >= 0 ? KeptAt(f.x.place, f.x.slot)
                                                           : RealFact(f.x);
      if (real >= 0 && f.dest.place != kPlaceGlobal) {
        // A real a register holds: stored from there (a real with no flags).
        Note(f.x.place, f.x.slot, 0);
        Note(f.dest.place, f.dest.slot, 2);
        Mem slot = x86::qword_ptr(x86::rdx);
        if (UnsetFact(f.dest.place, f.dest.slot)) {
          slot = x86::qword_ptr(Base(x86::rdx, f.dest.place), f.dest.slot * 16);
        } else {
          StoreSlot(f.dest.place, f.dest.slot, out);
        }
        RequireRoom(out);
        a_.movsd(slot, KeptReg(real));
        slot.addOffset(8);
        a_.mov(slot, Imm(0));
        Stored(f.dest.place, f.dest.slot, SteadyReal(f.x));
        AfterStore(index, op);
        return true;
      }
      Label stored = a_.newLabel();
      if (real < 0 && !f.x.element && f.x.place != kPlaceConst) {
        // A string: the plain loop's move of a string, called.
        Label plain = a_.newLabel();
        RequireRoom(out);
        const Gp from = Base(x86::rax, f.x.place);
        LoadKindWhole(x86::r11, x86::dword_ptr(from, f.x.slot * 16 + 12));
        a_.cmp(x86::r11d, Imm(VALUE_STRING));
        a_.jne(plain);
        a_.lea(x86::rsi, x86::ptr(from, f.x.slot * 16));
        a_.lea(x86::rdi, x86::ptr(Base(x86::rax, f.dest.place), f.dest.slot * 16));
        a_.mov(x86::edx, Imm(static_cast<uint32_t>(f.dest.place) | (f.clearDeletable ? 0x100u : 0u)));
        CallOut(reinterpret_cast<const void*>(&VM_JitMoveString));
        a_.test(x86::al, x86::al);
        a_.jz(out);
        a_.jmp(stored);
        a_.bind(plain);
      }
      Whole(f.x, f.clearDeletable != 0, out);
      Note(f.dest.place, f.dest.slot, 2);
      StoreSlot(f.dest.place, f.dest.slot, UnsetFact(f.dest.place, f.dest.slot) ? Label() : out);
      RequireRoom(out);
      PutWhole(f.dest.place);
      a_.bind(stored);
      Stored(f.dest.place, f.dest.slot, SteadyReal(f.x));
      AfterStore(index, op);
      return true;
    }
    case kOpStoreElement: {
      const VMFused& f = d_->fused[op.fused];
      if (!OperandFits(f.x) || !OperandFits(f.dest) || !f.dest.element) return false;
      RequireRoom(out);
      Whole(f.x, f.clearDeletable != 0, out);
      a_.mov(x86::qword_ptr(x86::rsp), x86::r8);
      a_.mov(x86::qword_ptr(x86::rsp, 8), x86::r9);
      const NumberStore ns{kTypeVariable, x86::ptr(x86::rsp), false};
      Label stored = a_.newLabel();
      Element(f.dest, true, out, &ns, &stored);
      a_.mov(x86::r8, x86::qword_ptr(x86::rsp));
      a_.mov(x86::r9, x86::qword_ptr(x86::rsp, 8));
      a_.mov(x86::qword_ptr(x86::rax), x86::r8);
      a_.mov(x86::qword_ptr(x86::rax, 8), x86::r9);
      a_.bind(stored);
      AfterStore(index, op);
      return true;
    }
    case kOpPopElementAt: {
      // [index], pop the value on the stack into an element: every check
      // before the write, which may grow the row.
      const VMFused& f = d_->fused[op.fused];
      const int type = f.op;
      if (!OperandFits(f.dest) || !f.dest.element ||
          (type != kTypeVariable && type != kTypeReal && type != kTypeInt32 && type != kTypeInt64)) {
        return false;
      }
      const int size = VM_ItemSize(type);
      RequireRoom(out);
      RequireItems(size, out);
      if (type == kTypeVariable) RequirePlain(x86::dword_ptr(kSp, 12), out);
      const NumberStore ns{type, x86::ptr(kSp), f.clearDeletable != 0};
      Label stored = a_.newLabel();
      Element(f.dest, true, out, &ns, &stored);
      a_.mov(x86::rdx, x86::rax);
      if (type == kTypeVariable) {
        a_.mov(x86::r8, x86::qword_ptr(kSp));
        a_.mov(x86::r9, x86::qword_ptr(kSp, 8));
        if (f.clearDeletable) a_.and_(x86::r9, Imm(static_cast<int32_t>(~kDeletable)));
        a_.mov(x86::qword_ptr(x86::rdx), x86::r8);
        a_.mov(x86::qword_ptr(x86::rdx, 8), x86::r9);
      } else {
        if (!ItemAsReal(type, x86::ptr(kSp))) return false;
        a_.movsd(x86::qword_ptr(x86::rdx), x86::xmm0);
        a_.mov(x86::qword_ptr(x86::rdx, 8), Imm(0));
      }
      a_.bind(stored);
      a_.add(kSp, size);
      AfterStore(index, op);
      return true;
    }
    case kOpCallBuiltin: {
      // A computation on numbers (vm_pure_builtins.h) by a direct call,
      // which leaves the stack as it was when it does not take the call.
      if (op.aux == kPureNone && op.target >= 0 && static_cast<size_t>(op.target) < d_->literals.size()) {
        // An object literal, made at once through its keys' cache; the
        // stack as it was when the call goes the general way.
        RequireItems(16 * op.b, out);
        BeforeCall();
        a_.mov(x86::edi, Imm(op.a));
        a_.mov(x86::esi, Imm(op.b));
        a_.mov(x86::rdx, kSp);
        a_.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(d_->literals[static_cast<size_t>(op.target)].get())));
        a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_NewObjectAtOnce)));
        CallC(x86::rax);
        AfterCall();
        a_.test(x86::rax, x86::rax);
        a_.jz(out);
        a_.mov(kSp, x86::rax);
        Goto(next);
        return true;
      }
      const VMPureCall call = VM_PureBuiltinCallOf(op.aux);
      if (op.aux == kPureNone || !call || op.b <= 0 || op.b > 0xFFFF) return false;
      RequireItems(16 * op.b, out);
      Label called = a_.newLabel();
      const bool inlined = StringCallInline(op, called);
      BeforeCall();
      a_.mov(x86::edi, Imm(op.a));
      a_.mov(x86::esi, Imm(op.b));
      a_.mov(x86::rdx, kSp);
      a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(call)));
      CallC(x86::rax);
      AfterCall();
      a_.test(x86::rax, x86::rax);
      a_.jz(out);
      a_.mov(kSp, x86::rax);
      if (inlined) a_.bind(called);
      Goto(next);
      return true;
    }
    case kOpCallScript:
      return CallScript(op, next, out);
    case kOpReturn:
    case kOpReturnValue:
    case kOpArithReturn:
      return loop_->entry && Return(op, out);
    case kOpCountDown: {
      RequireRoom(out);
      RequireItems(8, out);
      a_.mov(x86::eax, x86::dword_ptr(kSp));
      a_.sub(x86::eax, 1);
      a_.movsxd(x86::rcx, x86::eax);
      a_.mov(x86::qword_ptr(kSp), x86::rcx);
      a_.cmp(x86::eax, 1);
      DecideOn(x86::CondCode::kGE, true, op.b, PcOf(after), target, after);
      return true;
    }
    case kOpBranch:
      Count(PcOf(index), PcOf(next), op.a);
      Goto(op.a);
      return true;
    case kOpBranchTrue:
    case kOpBranchFalse: {
      RequireItems(8, out);
      a_.mov(x86::eax, x86::dword_ptr(kSp));
      a_.add(kSp, 8);
      a_.test(x86::eax, x86::eax);
      DecideOn(x86::CondCode::kNZ, kind == kOpBranchTrue, PcOf(index), PcOf(next), op.a, next);
      return true;
    }
    case kOpPushConst: {
      // Two 32-bit integer constants and add, sub or mul over them (n - 1
      // with n a constant): the answer pushed as the operator leaves it.
      int64_t constant = VMOp_Constant(op);
      int32_t on = next;
      if (const int32_t third = FoldsIntegers(op, next); third >= 0) {
        const VMOp& arith = d_->ops[third];
        const int32_t a = static_cast<int32_t>(constant);
        const int32_t b = static_cast<int32_t>(VMOp_Constant(d_->ops[next]));
        constant = arith.aux == kArithAdd   ? Op_Add32(a, b)
                   : arith.aux == kArithSub ? Op_Sub32(a, b)
                                            : Op_Mul32(a, b);
        on = third + VMOp_Words(arith);
      }
      if (on == next && (IdFromConstant(op, next, out) || ArithWithConstant(op, next, out))) return true;
      RequirePushRoom(8, out);
      a_.sub(kSp, 8);
      a_.mov(x86::rax, Imm(constant));
      a_.mov(x86::qword_ptr(kSp), x86::rax);
      StackDone(0, 8);
      Goto(on);
      return true;
    }
    case kOpPushPlace: {
      if (op.aux >= kPlaceCount || !SlotFits(op.a)) return false;
      if (IdFromPlace(op, next, out)) return true;
      if (Label plain = a_.newLabel(); KeyInPlace(op, next, plain)) a_.bind(plain);
      Note(op.aux, op.a, 0);
      int kept = KeptAt(op.aux, op.a);
      if (kept < 0) kept = RealFact(op.aux, op.a);
      if (kept >= 0) {
        PushRoom(out);
        a_.sub(kSp, 16);
        a_.movsd(x86::qword_ptr(kSp), KeptReg(kept));
        a_.mov(x86::qword_ptr(kSp, 8), Imm(0));
        StackDone(0, 16, KeptReg(kept));
        Goto(next);
        return true;
      }
      const Gp base = Base(x86::rdx, op.aux);
      PushRoom(out);
      PlainOrShared(base, op.a * 16, out);
      CopyValue(x86::ptr(base, op.a * 16), 16);
      StackDone(0, 16);
      Goto(next);
      return true;
    }
    case kOpPushString: {
      // push.s: one more reference to the kept value of the entry. (A name
      // of a property, o["k"], is then taken by the property instruction's
      // cache.)
      RequirePushRoom(8, out);
      if (PushConstantString(op, next, out)) return true;
      a_.mov(x86::edi, Imm(static_cast<uint32_t>(op.a)));
      CallOut(reinterpret_cast<const void*>(&VM_StringConstant));
      a_.sub(kSp, 8);
      a_.mov(x86::qword_ptr(kSp), x86::rax);
      Goto(next);
      return true;
    }
    case kOpPopPlace: {
      if (op.aux >= kPlaceCount || !SlotFits(op.a)) return false;
      const int type = op.b & 0xFF;
      const int size = VM_ItemSize(type);
      const bool real = type == kTypeReal || type == kTypeInt32 || type == kTypeInt64;
      Note(op.aux, op.a, real ? 1 : 2);
      if (const int kept = KeptAt(op.aux, op.a); kept >= 0) {
        RequireItems(size, out);
        ItemAsReal(type, x86::ptr(kSp));
        a_.movapd(KeptReg(kept), x86::xmm0);
        a_.add(kSp, size);
        StackDone(size, 0);
        Goto(next);
        return true;
      }
      const bool unset = UnsetFact(op.aux, op.a);
      Stored(op.aux, op.a);
      Label stored = a_.newLabel();
      // A real the facts hold in a register: no string, nor a load.
      Xmm cached;
      const bool known = type == kTypeVariable && CachedReal(0, true, &cached);
      if (type == kTypeVariable && !known) {
        // A string: the plain loop's string store, called.
        Label plain = a_.newLabel();
        RequireItems(16, out);
        LoadKindWhole(x86::r11, x86::dword_ptr(kSp, 12));
        a_.cmp(x86::r11d, Imm(VALUE_STRING));
        a_.jne(plain);
        a_.lea(x86::rdi, x86::ptr(Base(x86::rax, op.aux), op.a * 16));
        a_.mov(x86::rsi, kSp);
        a_.mov(x86::edx, Imm(static_cast<uint32_t>(op.aux) | (static_cast<uint32_t>(op.b) & 0x100)));
        CallOut(reinterpret_cast<const void*>(&VM_JitStoreString));
        a_.test(x86::al, x86::al);
        a_.jz(out);
        a_.add(kSp, 16);
        a_.jmp(stored);
        a_.bind(plain);
      }
      StoreSlot(op.aux, op.a, unset ? Label() : out);
      RequireItems(size, out);
      if (known) {
        a_.movapd(x86::xmm0, cached);
        PutReal(op.aux);
        Stored(op.aux, op.a, kKeptRegs + (cached.id() - StackReg(0).id()));
      } else if (type == kTypeVariable) {
        RequirePlain(x86::dword_ptr(kSp, 12), out);
        a_.mov(x86::r8, x86::qword_ptr(kSp));
        a_.mov(x86::r9, x86::qword_ptr(kSp, 8));
        if (op.b & 0x100) a_.and_(x86::r9, Imm(static_cast<int32_t>(~kDeletable)));
        PutWhole(op.aux);
      } else {
        if (!ItemAsReal(type, x86::ptr(kSp))) return false;
        PutReal(op.aux);
      }
      a_.add(kSp, size);
      a_.bind(stored);
      StackDone(size, 0);
      Goto(next);
      return true;
    }
    case kOpPopNull: {
      const int type = op.aux;
      if (type == kTypeString || type == kTypeVariable) return false;
      const int size = VM_ItemSize(type);
      RequireItems(size, out);
      a_.add(kSp, size);
      Goto(next);
      return true;
    }
    case kOpDup:
      RequireItems(8, out);
      RequirePushRoom(8, out);
      a_.mov(x86::rax, x86::qword_ptr(kSp));
      a_.sub(kSp, 8);
      a_.mov(x86::qword_ptr(kSp), x86::rax);
      Goto(next);
      return true;
    case kOpConv:
      if (!Conv(op.aux, op.a, out)) return false;
      Goto(next);
      return true;
    case kOpArith:
      if (!Arith(op.aux, static_cast<uint32_t>(op.a), out)) return false;
      Goto(next);
      return true;
    case kOpCompare: {
      // A branch on the answer right after it is taken at once.
      const bool branches = next < d_->count &&
                            (d_->ops[next].kind == kOpBranchTrue || d_->ops[next].kind == kOpBranchFalse);
      if (!Compare(op.aux, static_cast<uint32_t>(op.a), out, branches ? next : -1)) return false;
      if (!branches) Goto(next);
      return true;
    }
    case kOpPushElement: {
      if (op.aux >= kPlaceCount || !SlotFits(op.a)) return false;
      Note(op.aux, op.a, 2);
      RequireItems(8, out);
      RequirePushRoom(8, out);
      a_.mov(x86::esi, x86::dword_ptr(kSp));
      a_.lea(x86::rdi, x86::ptr(Base(x86::rax, op.aux), op.a * 16));
      ElementAt(false, out);
      CopyValue(x86::ptr(x86::rax), 8);
      Goto(next);
      return true;
    }
    case kOpPopElement: {
      const int type = op.b & 0xFF;
      // The write grows the row before the value goes in: every check first.
      if (op.aux >= kPlaceCount || !SlotFits(op.a) ||
          (type != kTypeVariable && type != kTypeReal && type != kTypeInt32 && type != kTypeInt64)) {
        return false;
      }
      const int size = VM_ItemSize(type);
      Note(op.aux, op.a, 2);
      RequireItems(8 + size, out);
      if (type == kTypeVariable) RequirePlain(x86::dword_ptr(kSp, 8 + 12), out);
      a_.mov(x86::esi, x86::dword_ptr(kSp));
      a_.lea(x86::rdi, x86::ptr(Base(x86::rax, op.aux), op.a * 16));
      const NumberStore ns{type, x86::ptr(kSp, 8), (op.b & 0x100) != 0};
      Label stored = a_.newLabel();
      ElementAt(true, out, &ns, &stored);
      a_.mov(x86::rdx, x86::rax);
      if (type == kTypeVariable) {
        a_.mov(x86::r8, x86::qword_ptr(kSp, 8));
        a_.mov(x86::r9, x86::qword_ptr(kSp, 16));
        if (op.b & 0x100) a_.and_(x86::r9, Imm(static_cast<int32_t>(~kDeletable)));
        a_.mov(x86::qword_ptr(x86::rdx), x86::r8);
        a_.mov(x86::qword_ptr(x86::rdx, 8), x86::r9);
      } else {
        if (!ItemAsReal(type, x86::ptr(kSp, 8))) return false;
        a_.movsd(x86::qword_ptr(x86::rdx), x86::xmm0);
        a_.mov(x86::qword_ptr(x86::rdx, 8), Imm(0));
      }
      a_.bind(stored);
      a_.add(kSp, 8 + size);
      Goto(next);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vm_jit
