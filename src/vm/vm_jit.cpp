// The compiler of hot loops into native code (vm_jit.h).
//
// Registers of the native code: rbx the state, r12 the value stack pointer,
// r13 the places, r14d the branch count less the count at which the pump is
// next due (so that the add that counts a branch also tells when it is; the
// count is written back on the way out), r15 and rbp the bases of the two
// kinds of place the code names most, xmm15 the compare epsilon, xmm4-xmm11
// the kept slots (below), xmm12-xmm14 reals on the value stack (see the
// facts in the compiler). Each record reachable from the loop's head gets a
// label; a record the compiler does not take gets, at its label, a way out
// to the plain loop at that record.
//
// Kept slots: the slots of locals and arguments that the compiled records
// only read as reals, or write as reals, live in xmm registers while the
// native code runs. Such a slot has no other name in the loop (the locals
// and the arguments are arrays of their own, which the way in checks). The
// way in loads them after checking that each holds a real (with no flags);
// when one does not, the loop runs as code that keeps nothing. Every way
// out writes the written ones back, and so does every call (which may change
// any xmm register), after which they are loaded again.
#include "vm/vm_jit.h"

#include <sys/mman.h>
#include <unistd.h>

#include <asmjit/x86.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/member_offset.h"
#include "core/function_table.h"
#include "core/section_marks.h"
#include "io/game_data.h"
#include "vm/code.h"
#include "vm/code_record.h"
#include "vm/script.h"
#include "vm/vm_internal.h"
#include "core/startup_settings.h"
#include "vm/vm_exec.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/object_base.h"
#include "vm/vm_operands.h"
#include "vm/vm_pure_builtins.h"

namespace {

bool JitFromEnvironment() {
  const char* v = std::getenv("QZ_JIT");
  return !(v && v[0] == '0');
}

}  // namespace

bool g_vmJit = JitFromEnvironment();
uint32_t g_vmJitThreshold = kVMJitDefaultThreshold;

namespace {

using namespace asmjit;
using x86::Gp;
using x86::Mem;
using x86::Xmm;

constexpr int32_t kMaxRecords = 4096;   // records one loop compiles at most
constexpr int32_t kMaxSlot = 1 << 26;   // slots whose offset fits a displacement
constexpr uint32_t kPumpMask = 0xFFF;   // as the plain loop's
constexpr uint32_t kDeletable = 2;
// index / 32000 == (index * kRowMagic) >> 47 for every index below 2^31.
constexpr uint64_t kRowMagic = (uint64_t{1} << 47) / 32000 + 1;
static_assert(kArrayRowStride == 32000, "the magic divides by the row stride");
constexpr int kStateSp = offsetof(VMJitState, sp);
constexpr int kStateRoomy = offsetof(VMJitState, roomy);
constexpr int kStateLow = offsetof(VMJitState, low);
constexpr int kStateFrame = offsetof(VMJitState, frame);
constexpr int kStatePumpPc = offsetof(VMJitState, pumpPc);
constexpr int kStatePumpNext = offsetof(VMJitState, pumpNext);
constexpr int kStateEpsilon = offsetof(VMJitState, epsilon);
constexpr int kStateCtx = offsetof(VMJitState, ctx);
constexpr int kStateDecoded = offsetof(VMJitState, decoded);
constexpr int kStateFrameField = offsetof(VMJitState, frame);
constexpr int kStateCaller = offsetof(VMJitState, caller);
constexpr int kStateCode = offsetof(VMJitState, code);
constexpr int kStateLocals = offsetof(VMJitState, locals);
constexpr int kStateCallPc = offsetof(VMJitState, callPc);
constexpr int kStateArgc = offsetof(VMJitState, argc);
constexpr int kStateUnlaid = offsetof(VMJitState, unlaid);
constexpr int kStateNative = offsetof(VMJitState, native);
constexpr int kStateSpFromEnd = offsetof(VMJitState, spFromEnd);
constexpr int kStateScope = offsetof(VMJitState, scope);
constexpr int kStateNativeDepth = offsetof(VMJitState, nativeDepth);
// An entry's code has two ways in. At its start, for calls from C: the
// callee-saved registers pushed, the branch count loaded. At kNativeEntry
// bytes from there, for native code's calls: the caller's registers are
// its own to restore (the room their pushes would take is left), r14d
// goes on counting, and edx holds the count's next pump (the caller's
// spilled one). A return there leaves r14d counting for the caller.
constexpr int32_t kNativeEntry = 128;
constexpr int32_t kSavedRegs = 48;
// The fields of the context and of a frame record that a call and a return
// write and read.
template <typename T>
constexpr int32_t Off(T VMExec::*field) {
  return static_cast<int32_t>(reinterpret_cast<size_t>(&(static_cast<VMExec*>(nullptr)->*field)));
}
constexpr int kPlaceStride = 16;  // {RValue* base; uint32_t count}
// The byte offset of a data member of an object.
template <typename T>
int32_t ObjectOff(T QZObjectBase::*member) {
  return MemberOffset(member);
}
// Calls whose callee declares more locals than this take and give them back
// through the plain loop's own functions; up to this many lie in the call's
// block of the C stack, after the callee's state and places, until the
// frame is laid (VM_JitLayFrame then moves them into locals of their own).
constexpr int32_t kInlineLocals = 16;
// Where in a call's block the caller keeps its places and the bases of r15
// and rbp while the callee runs; after them the block ends.
int32_t CallSaves(int32_t localCount) {
  return g_vmJitCallBlock + 16 + (localCount <= kInlineLocals ? 16 * localCount : 0);
}
// The bytes of the C stack a call takes for its callee's block.
int32_t CallBlockBytes(int32_t localCount) { return CallSaves(localCount) + 32; }
// What an entry's code gives a native caller at a return of a call whose
// frame was never laid: the value in r8 and r9, the arguments released.
constexpr uint32_t kReturnedUnlaid = 0xFFFFFFFBu;
// The kinds a store may overwrite without releasing anything (besides unset).
constexpr uint32_t kHoldsNothingBits =
    (1u << VALUE_REAL) | (1u << VALUE_INT64) | (1u << VALUE_BOOL) | (1u << VALUE_INT32) | (1u << VALUE_UNDEFINED);

using NativeLoop = uint32_t (*)(VMJitState*);
// What the code that keeps slots gives back when a kept slot does not hold
// a real on the way in (nothing changed then).
constexpr uint32_t kRetry = 0xFFFFFFFEu;
constexpr int kKeptRegs = 8;  // xmm4 to xmm11
constexpr int kSpillCount = 16;  // the way out's count base: [rsp + 16]

// An element read from a row of numbers, as a value: where native code's
// element read leaves it for the record that reads it next (machine code
// runs on one thread at a time).
alignas(16) RValue g_jitNumberElement;

// The value a store into an element writes, for a row of numbers: the whole
// value (type kTypeVariable, its deletable flag cleared when asked) or an
// item of a number type at value.
struct NumberStore {
  int type;
  x86::Mem value;
  bool clearDeletable;
};
// Where a read that wants a real takes an element of a row of numbers: into
// x, going on at done.
struct NumberRead {
  x86::Xmm x;
  Label done;
};

// The instance a read or store by id found last, kept while the id table's
// generation is the one it was found under (one per record that finds
// instances by id, so that two ids read in turn do not push each other out).
struct IdCell {
  uint64_t generation = ~0ull;
  int64_t id = 0;
  CInstance* instance = nullptr;
};

struct Loop {
  int32_t head;
  // The cells of its records; they stay where they are while its code lives.
  std::deque<IdCell> idCells;
  bool entry = false;  // a call's way in (a script's start) rather than a loop
  uint32_t heat = 0;
  NativeLoop code = nullptr;  // null: not compiled (yet, or ever when tried)
  NativeLoop plain = nullptr;  // without kept slots, when code keeps some
  bool tried = false;
  void* mapping = nullptr;
  size_t size = 0;
  void* plainMapping = nullptr;
  size_t plainSize = 0;
};

// How the compiled records of a loop use the slots of locals and arguments
// (keys: place << 32 | slot).
struct SlotUses {
  std::unordered_map<uint64_t, uint32_t> reals;  // read or written as reals
  std::unordered_set<uint64_t> written;
  std::unordered_set<uint64_t> other;  // any other way: never kept
};
struct KeptSlot {
  uint8_t place;
  int32_t slot;
  bool written;
};

}  // namespace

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

const Gp kState = x86::rbx;
const Gp kSp = x86::r12;
const Gp kPlaces = x86::r13;
const Gp kCounter = x86::r14;
const Xmm kEpsilon = x86::xmm15;

bool IsSequence(int kind) {
  return kind >= kOpArithStore && kind != kOpCallBuiltin && kind != kOpLight && kind != kOpPushString;
}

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

class Compiler {
 public:
  // roomOnce: the stack room of the sequences is checked once on the way in,
  // which holds while no compiled record moves the stack pointer.
  // kept: the slots to keep in registers; uses: where the use of the slots
  // is noted.
  // targets: records where nothing is known, found by an earlier try (see
  // the facts below).
  Compiler(x86::Assembler& a, const VMDecoded* d, Loop* loop, bool roomOnce, const std::vector<KeptSlot>* kept,
           SlotUses* uses, const std::unordered_set<int32_t>* targets)
      : a_(a), d_(d), loop_(loop), roomOnce_(roomOnce), kept_slots_(kept), uses_(uses), targets_(targets) {}

  void Run() {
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

  // Whether compiled records go round the loop (back to its head).
  bool goesRound() const { return headReached_; }
  // Whether a compiled record moves the stack pointer.
  bool movesSp() const { return movesSp_; }
  // Records compiled under facts that a jump found later does not hold: the
  // code is wrong, and must be compiled again knowing nothing there.
  const std::unordered_set<int32_t>& lateTargets() const { return lateTargets_; }
  // Whether a record went on without saying what it did to the stack (a
  // fault of the compiler: its code is not used).
  bool stackBroken() const { return stackBroken_; }

  int compiled() const { return compiled_; }
  // Whether an entry's way in for C took more room than its other way in
  // leaves it (nothing is compiled then).
  bool tooLong() const { return tooLong_; }

 private:
  struct Pump {
    Label label;
    int32_t pc, next, resume;
  };

  x86::Assembler& a_;
  const VMDecoded* d_;
  Loop* loop_;
  Label epilogue_;
  Label bare_;   // out without writing the kept slots back (eax set)
  Label retry_;  // a kept slot does not hold a real on the way in
  Label fromC_, loaded_;  // an entry's way in from C, and where it joins the other
  Label unsetValue_;      // 16 bytes of data after the code: an unset value
  struct CallFields {
    Label label;
    uint64_t words[4];
  };
  std::vector<CallFields> callFields_;  // a call's fields of its callee's state
  std::unordered_map<int32_t, Label> labels_;
  std::unordered_map<int32_t, Label> exits_;
  // Code off the records' straight ways (a table look when a cell misses,
  // the other kinds a check lets through, a branch's way out of the loop,
  // the plain loop's own read of a variable), placed where nothing falls
  // through into it. A piece that goes on to a record names its label when
  // it is queued, with what holds there then; it is emitted later.
  std::vector<std::function<void()>> cold_;
  void FlushCold() {
    // (Cold code may add cold code of its own.)
    for (size_t i = 0; i < cold_.size(); ++i) {
      const std::function<void()> emit = std::move(cold_[i]);
      emit();
    }
    cold_.clear();
  }
  std::unordered_set<int32_t> done_;
  std::deque<int32_t> work_;
  std::unordered_map<uint64_t, Label> constants_;
  bool roomOnce_;
  bool movesSp_ = false;
  bool started_ = false;
  bool headReached_ = false;
  bool tooLong_ = false;
  int32_t fall_ = -1;       // the record to emit next, which the last one falls into
  int kept_[2] = {-1, -1};  // the kinds of place whose bases r15 and rbp keep
  std::vector<Pump> pumps_;
  int compiled_ = 0;
  const std::vector<KeptSlot>* kept_slots_;
  SlotUses* uses_;
  const std::unordered_set<int32_t>* targets_;
  // Facts: what the compiled code knows of locals' values where it stands.
  // A local is either unset (a call's declared locals, until the first
  // store) or holds the same real as a kept slot that no record writes (its
  // register then stands for it). A record that something jumps to knows
  // what every way to it knows. Stores still write locals' values, so that
  // every way out finds them as they are.
  //
  // The facts also tell which items near the top of the value stack hold
  // a real that one of xmm12-xmm14 holds as well (keyed by StackKey of the
  // item's distance from the stack pointer), so that the record that takes
  // the item need not wait for it to reach memory. Only the records that
  // say what they do to the stack (StackDone) keep these; a call out of
  // native code loses them.
  // A local's fact is kUnset or n, the register KeptReg(n) (from kKeptRegs
  // on, one of the stack's); a stack item's, keyed by StackKey, is the
  // stack register's number, with kStackVariable for a whole value.
  using Facts = std::unordered_map<int32_t, int>;
  static constexpr int kUnset = -1;
  static constexpr int kStackVariable = 0x100;  // a whole value (16 bytes), else an 8-byte real item
  static constexpr int kStackRegs = 3;          // xmm12 to xmm14
  bool stackDone_ = false;
  bool stackBroken_ = false;
  int32_t successor_ = -1;  // the record after the one being compiled
  // Room: how many bytes below the stack pointer are known to lie above the
  // low-water mark where the compiled code stands (-1: none known). Known
  // only from checks on the straight way here: a record that something
  // jumps to knows none, nor does one compiled with some that a jump found
  // later goes to (it is compiled again), nor code after a call.
  int32_t room_ = -1;
  bool roomMoved_ = false;                     // the record's stack effect was counted in room_
  std::unordered_set<int32_t> roomAssumed_;    // records compiled knowing some room
  static constexpr int32_t kMaxFacts = 64;
  Facts facts_;
  std::unordered_map<int32_t, Facts> jumpFacts_;   // what the jumps so far to a record to come hold
  std::unordered_map<int32_t, Facts> boundFacts_;  // what a compiled record was compiled under
  std::unordered_set<int32_t> lateTargets_;

  static int32_t StackKey(int32_t distance) { return INT32_MIN + distance; }
  static bool IsStackKey(int32_t key) { return key < -(1 << 24); }
  static Xmm StackReg(int n) { return x86::xmm(12 + n); }
  // The register that holds the real of the item at distance bytes from
  // the stack pointer (a whole value when variable), if the facts know one.
  bool CachedReal(int32_t distance, bool variable, Xmm* reg) const {
    auto it = facts_.find(StackKey(distance));
    if (it == facts_.end() || ((it->second & kStackVariable) != 0) != variable) return false;
    *reg = StackReg(it->second & 0xFF);
    return true;
  }
  // Whether a fact names one of the stack's registers: a stack item's, or
  // a local's that holds the same real (KeptReg(kKeptRegs + n) is
  // StackReg(n)).
  static bool OnStackReg(int32_t key, int value) { return IsStackKey(key) || value >= kKeptRegs; }
  static int StackRegOf(int32_t key, int value) { return IsStackKey(key) ? (value & 0xFF) : value - kKeptRegs; }
  void DropStack() {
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
  int FreeStackReg() {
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
  void StackDone(int32_t pop, int32_t push, const Xmm& x = Xmm(), bool variable = true) {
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
  void StackLost() {
    room_ = -1;
    DropStack();
    stackDone_ = true;
  }
  // Records that leave the value stack as it is, and call nothing.
  static bool LeavesStack(const VMOp& op, const VMDecoded* d) {
    const int family = VMOp_Family(op.kind);
    if (family == kOpArithStore || family == kOpCompareBranch) return op.kind < kOpArithStoreElements;
    return op.kind == kOpBranch || op.kind == kOpDivideStore ||
           (op.kind == kOpMove && op.fused < d->fused.size() && !d->fused[op.fused].x.element);
  }
  // Records that say what they do to the stack (StackDone) on every way on.
  static bool TellsStack(const VMOp& op) {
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
        return IsField(op);
    }
  }
  // A built-in variable that is a field of an instance, read or written in
  // place (see Field).
  static bool IsField(const VMOp& op) {
    return (op.kind == kOpPushBuiltin || op.kind == kOpPopBuiltin) && (op.aux & kBuiltinDirect) &&
           (op.aux & kBuiltinField);
  }

  // Keeps in into the facts that with holds as well.
  static void Intersect(Facts& into, const Facts& with) {
    for (auto it = into.begin(); it != into.end();) {
      auto w = with.find(it->first);
      if (w == with.end() || w->second != it->second) {
        it = into.erase(it);
      } else {
        ++it;
      }
    }
  }
  static bool HoldsAll(const Facts& now, const Facts& need) {
    for (const auto& [slot, fact] : need) {
      auto it = now.find(slot);
      if (it == now.end() || it->second != fact) return false;
    }
    return true;
  }

  bool KeepsSlots() const { return kept_slots_ && !kept_slots_->empty(); }
  static uint64_t SlotKey(int place, int32_t slot) {
    return static_cast<uint64_t>(place) << 32 | static_cast<uint32_t>(slot);
  }
  // Notes a use of a place's slot: 0 read as a real, 1 written as a real,
  // 2 any other way.
  void Note(int place, int32_t slot, int how) {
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
  int KeptAt(int place, int32_t slot) const {
    if (!kept_slots_) return -1;
    for (size_t i = 0; i < kept_slots_->size(); ++i) {
      if ((*kept_slots_)[i].place == place && (*kept_slots_)[i].slot == slot) return static_cast<int>(i);
    }
    return -1;
  }
  static Xmm KeptReg(int n) { return x86::xmm(4 + n); }
  // The kept slot whose register holds a local operand's real, or -1 (from
  // kKeptRegs on, the registers of the stack: see the facts).
  int RealFact(int place, int32_t slot) const {
    if (place != kPlaceLocal) return -1;
    auto it = facts_.find(slot);
    return it == facts_.end() ? -1 : it->second;
  }
  int RealFact(const VMOperand& o) const { return o.element ? -1 : RealFact(o.place, o.slot); }
  bool UnsetFact(int place, int32_t slot) const {
    if (place != kPlaceLocal) return false;
    auto it = facts_.find(slot);
    return it != facts_.end() && it->second == kUnset;
  }
  // The kept slot whose register holds an operand's real for as long as the
  // facts hold (one that no record writes), or -1.
  int SteadyReal(const VMOperand& o) const {
    if (o.element || o.place == kPlaceConst) return -1;
    const int kept = KeptAt(o.place, o.slot);
    if (kept >= 0) return (*kept_slots_)[kept].written ? -1 : kept;
    return RealFact(o);
  }
  // After a store into a place's slot: a local holds the real of a kept slot
  // (from SteadyReal), or nothing known.
  void Stored(int place, int32_t slot, int kept = -1) {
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
  static bool KeepsFacts(const VMOp& op, const VMDecoded* d) {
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
        return IsField(op);
    }
  }
  Mem KeptMem(const KeptSlot& k, const Gp& reg, int& loaded) {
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
  void LoadKept() {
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
  void ReloadKept(bool epsilon = true) {
    if (epsilon) a_.movsd(kEpsilon, x86::qword_ptr(kState, kStateEpsilon));
    if (!KeepsSlots()) return;
    int loaded = -1;
    for (size_t i = 0; i < kept_slots_->size(); ++i) {
      a_.movsd(KeptReg(static_cast<int>(i)), KeptMem((*kept_slots_)[i], x86::r10, loaded));
    }
  }
  // The written kept slots back into their values (their kind and flags
  // are a real's already), over reg.
  void StoreKept(const Gp& reg) {
    if (!KeepsSlots()) return;
    int loaded = -1;
    for (size_t i = 0; i < kept_slots_->size(); ++i) {
      if (!(*kept_slots_)[i].written) continue;
      a_.movsd(KeptMem((*kept_slots_)[i], reg, loaded), KeptReg(static_cast<int>(i)));
    }
  }
  // Around a call, which may change every xmm register: the kept slots
  // written back before, loaded again after (rax stays).
  void BeforeCall() {
    StoreKept(x86::r10);
    DropStack();
  }
  void AfterCall() { ReloadKept(); }
  // An entry's way in: out at the start, where the plain loop runs the
  // call, unless every slot its records name exists in the callee's places
  // (the arguments as many as the call passed, the locals as many as the
  // code declares, the slots of self, other and the global object).
  void RequireSlots() {
    const Label start = ExitAt(loop_->head);
    for (int p : {int(kPlaceSelf), int(kPlaceOther), int(kPlaceGlobal)}) {
      const int32_t highest = d_->highest[p];
      if (highest < 0) continue;
      a_.cmp(x86::dword_ptr(kPlaces, p * kPlaceStride + 8), Imm(highest));
      a_.jbe(start);
    }
  }
  void RequireOwnSlots() {
    const Label start = ExitAt(loop_->head);
    for (int p : {int(kPlaceLocal), int(kPlaceArg)}) {
      const int32_t highest = d_->highest[p];
      if (highest < 0) continue;
      a_.cmp(x86::dword_ptr(kPlaces, p * kPlaceStride + 8), Imm(highest));
      a_.jbe(start);
    }
  }
  // The branch count: the count at which the pump is next due (the next
  // multiple of the pump's period) stays on the stack, and r14d counts up to
  // it from below. Saving it writes the count back (ecx, rdx).
  void LoadCount() {
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_vmBranchCount)));
    a_.mov(x86::ecx, x86::dword_ptr(x86::rax));
    a_.mov(x86::edx, x86::ecx);
    a_.or_(x86::edx, Imm(kPumpMask));
    a_.add(x86::edx, 1);
    a_.mov(x86::dword_ptr(x86::rsp, kSpillCount), x86::edx);
    a_.mov(kCounter.r32(), x86::ecx);
    a_.sub(kCounter.r32(), x86::edx);
  }
  void SaveCount(int32_t spill = kSpillCount) {
    a_.mov(x86::ecx, x86::dword_ptr(x86::rsp, spill));
    a_.add(x86::ecx, kCounter.r32());
    a_.mov(x86::rdx, Imm(reinterpret_cast<uint64_t>(&g_vmBranchCount)));
    a_.mov(x86::dword_ptr(x86::rdx), x86::ecx);
  }
  // The bases of the two kinds of place kept in r15 and rbp.
  void LoadBases() {
    if (kept_[0] >= 0) a_.mov(x86::r15, x86::qword_ptr(kPlaces, kept_[0] * kPlaceStride));
    if (kept_[1] >= 0) a_.mov(x86::rbp, x86::qword_ptr(kPlaces, kept_[1] * kPlaceStride));
  }
  // After a call that may have changed the values behind the kept slots: out
  // after the record (the stack pointer in rax, its low bit cleared), the
  // slots as the call left them, when one of them no longer holds a real.
  void RequireKeptReals(int32_t next) {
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
  // A call of C code, its arguments and the address in place: first the
  // count of calls on the C stack that C code reads (g_vmNativeDepth) is
  // set to this code's. Native code's calls of native code leave it as it
  // is, so it holds only where C code runs: every way from native code into
  // C code (a call, the way out) sets it.
  template <typename Target>
  void CallC(const Target& target) {
    room_ = -1;
    a_.mov(x86::r10d, x86::dword_ptr(kState, kStateNativeDepth));
    a_.mov(x86::r11, Imm(reinterpret_cast<uint64_t>(&g_vmNativeDepth)));
    a_.mov(x86::dword_ptr(x86::r11), x86::r10d);
    a_.call(target);
  }
  // An entry's decoded form into its state, before C code that reads it: a
  // native caller leaves it out.
  void OwnDecoded() {
    if (!loop_->entry) return;
    a_.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(d_)));
    a_.mov(x86::qword_ptr(kState, kStateDecoded), x86::rcx);
  }
  // A call out of native code to fn, its arguments already in place.
  void CallOut(const void* fn) {
    BeforeCall();
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(fn)));
    CallC(x86::rax);
    AfterCall();
  }

  static int32_t PcOf(int32_t index) { return index * 4; }

  Label LabelOf(int32_t index) {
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
  void Goto(int32_t index) {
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
  void Jump(int32_t index) {
    headReached_ |= index == loop_->head;
    if (ReturnInPlace(index)) return;
    a_.jmp(LabelOf(index));
  }
  // Whether a jump to the record would make its return in place (below).
  bool ReturnsInPlace(int32_t index) const {
    if (!loop_->entry || facts_.empty() || index < 0 || index >= d_->count) return false;
    const VMOp& op = d_->ops[index];
    if ((op.kind != kOpReturnValue && op.kind != kOpArithReturn) || op.fused >= d_->fused.size()) return false;
    const VMFused& f = d_->fused[op.fused];
    return RealFact(f.x) >= 0 || (op.kind == kOpArithReturn && RealFact(f.y) >= 0);
  }
  // A script's return of a local that a jump goes to, made where the jump
  // is when the local's real is known there (the ways to the return may
  // know different things).
  bool ReturnInPlace(int32_t index) {
    if (!ReturnsInPlace(index)) return false;
    const VMOp& op = d_->ops[index];
    // (What its checks find holds on its own way only.)
    const int32_t room = room_;
    if (!Emit(index, op, ExitAt(index))) a_.jmp(ExitAt(index));
    room_ = room;
    return true;
  }

  // The two kinds of place (not constants) that the decoded records name
  // most: their bases stay in registers.
  void KeepPlaces() {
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
  Label ExitAt(int32_t index) {
    auto it = exits_.find(index);
    if (it != exits_.end()) return it->second;
    Label l = a_.newLabel();
    exits_.emplace(index, l);
    return l;
  }

  // A branch instruction at pc counts; when the pump is due, out to the
  // plain loop at resume, which pumps as at that branch first.
  void Count(int32_t pc, int32_t next, int32_t resume) {
    a_.add(kCounter.r32(), 1);
    Pump p{a_.newLabel(), pc, next, resume};
    a_.jz(p.label);
    pumps_.push_back(p);
  }

  // The slot of a place, as a memory operand over reg (which it loads).
  static bool SlotFits(int32_t slot) { return slot >= 0 && slot < kMaxSlot; }
  // The register that holds the base of a kind of place: a kept one, or
  // reg loaded with it.
  Gp Base(const Gp& reg, int place) {
    if (place == kept_[0]) return x86::r15;
    if (place == kept_[1]) return x86::rbp;
    a_.mov(reg, x86::qword_ptr(kPlaces, place * kPlaceStride));
    return reg;
  }
  // The label of 8 bytes of data after the code.
  Label ConstantLabel(uint64_t bits) {
    auto it = constants_.find(bits);
    if (it != constants_.end()) return it->second;
    Label l = a_.newLabel();
    constants_.emplace(bits, l);
    return l;
  }
  const RValue& Constant(int32_t slot) const {
    return d_->fused[static_cast<size_t>(slot / kFusedValues)].constants[slot % kFusedValues];
  }
  bool OperandFits(const VMOperand& o) const {
    if (o.place >= kPlaceCount) return false;
    if (o.place == kPlaceConst) {
      if (o.slot < 0 || static_cast<size_t>(o.slot / kFusedValues) >= d_->fused.size()) return false;
    } else if (!SlotFits(o.slot)) {
      return false;
    }
    if (o.element > 2) return false;
    if (o.element) {
      if (o.place == kPlaceConst || !TermFits(o.indexPlace, o.index)) return false;
      // The two-index form: row * 32000 + column.
      if (o.element == 2 && !TermFits(o.rowPlace, o.row)) return false;
    }
    return true;
  }
  // A term of an element's index: a place's slot or a constant.
  bool TermFits(uint8_t place, int32_t slot) const {
    if (place >= kPlaceCount) return false;
    if (place == kPlaceConst) return slot >= 0 && static_cast<size_t>(slot / kFusedValues) < d_->fused.size();
    return SlotFits(slot);
  }

  // Jumps to fail unless the kind word at mem is a plain kind (real, 64-bit
  // integer, bool) as the whole word.
  // dst: the kind of the value whose kind word kind names (its bytes 12 to
  // 15).
  void LoadKind(const Gp& dst, const Mem& kind) { a_.mov(dst.r32(), kind); }
  // The flags and kind of the value whose kind word kind names, as the 8
  // bytes a store mostly writes them as: where such a store is likely
  // recent, a read of the kind's 4 bytes alone would wait until it is done.
  static Mem FlagsAndKind(Mem kind) {
    kind.addOffset(-4);
    kind.setSize(8);
    return kind;
  }
  void LoadKindWhole(const Gp& dst, const Mem& kind) {
    a_.mov(dst.r64(), FlagsAndKind(kind));
    a_.shr(dst.r64(), 32);
  }
  // Jumps to fail unless the value whose kind word kind names is a real.
  // (A real without flags goes straight on; the rest is cold code.)
  void RequireReal(const Mem& kind, const Label& fail) {
    Label ok = a_.newLabel(), other = a_.newLabel();
    a_.cmp(FlagsAndKind(kind), Imm(0));
    a_.jne(other);
    a_.bind(ok);
    cold_.push_back([this, kind, fail, ok, other] {
      a_.bind(other);
      LoadKind(x86::r11, kind);
      a_.test(x86::r11d, x86::r11d);
      a_.jnz(fail);
      a_.jmp(ok);
    });
  }
  // On to ok when the kind in ecx is a plain one (real, 64-bit integer or
  // bool).
  void PlainKindTo(const Label& ok) {
    a_.test(x86::ecx, x86::ecx);
    a_.jz(ok);
    a_.cmp(x86::ecx, Imm(VALUE_INT64));
    a_.je(ok);
    a_.cmp(x86::ecx, Imm(VALUE_BOOL));
    a_.je(ok);
  }
  void RequirePlain(const Mem& kind, const Label& fail) {
    Label ok = a_.newLabel(), other = a_.newLabel();
    a_.cmp(FlagsAndKind(kind), Imm(0));
    a_.jne(other);
    a_.bind(ok);
    cold_.push_back([this, kind, fail, ok, other] {
      a_.bind(other);
      LoadKind(x86::rcx, kind);
      PlainKindTo(ok);
      a_.jmp(fail);
    });
  }

  // Jumps to fail unless the value at base + offset is of a plain kind, an
  // object or a string; a string gains one more reference (as the plain
  // loop's push).
  void PlainOrShared(const Gp& base, int offset, const Label& fail) {
    Label ok = a_.newLabel();
    LoadKind(x86::rcx, x86::dword_ptr(base, offset + 12));
    PlainKindTo(ok);
    a_.cmp(x86::ecx, Imm(VALUE_OBJECT));
    a_.je(ok);
    a_.cmp(x86::ecx, Imm(VALUE_STRING));
    a_.jne(fail);
    a_.mov(x86::rax, x86::qword_ptr(base, offset));
    a_.test(x86::rax, x86::rax);
    a_.jz(ok);
    a_.add(x86::dword_ptr(x86::rax, static_cast<int32_t>(offsetof(RefString, refCount))), 1);
    a_.bind(ok);
  }

  // A push of the value at from (kSp down by drop first), over r8 and r9:
  // as two 8-byte halves, the way values are mostly written, since a
  // 16-byte read of two recent 8-byte writes waits until both are done.
  void CopyValue(Mem from, int drop) {
    from.setSize(8);
    a_.mov(x86::r8, from);
    from.addOffset(8);
    a_.mov(x86::r9, from);
    a_.sub(kSp, drop);
    a_.mov(x86::qword_ptr(kSp), x86::r8);
    a_.mov(x86::qword_ptr(kSp, 8), x86::r9);
  }
  // rdx: the slot a store overwrites, when it holds nothing to release.
  void StoreSlot(int place, int32_t slot, const Label& fail) {
    a_.lea(x86::rdx, x86::ptr(Base(x86::rax, place), slot * 16));
    if (fail.isValid()) RequireHoldsNothing(x86::rdx, fail);
  }
  // (A real without flags goes straight on; the other kinds are cold code.)
  void RequireHoldsNothing(const Gp& slot, const Label& fail) {
    Label ok = a_.newLabel(), other = a_.newLabel();
    LoadKindWhole(x86::rcx, x86::dword_ptr(slot, 12));
    a_.test(x86::ecx, x86::ecx);
    a_.jnz(other);
    a_.bind(ok);
    cold_.push_back([this, fail, ok, other] {
      a_.bind(other);
      a_.and_(x86::ecx, Imm(kValueKindMask));
      a_.cmp(x86::ecx, Imm(VALUE_UNSET));
      a_.je(ok);
      a_.cmp(x86::ecx, Imm(31));
      a_.ja(fail);
      a_.mov(x86::r10d, Imm(kHoldsNothingBits));
      a_.bt(x86::r10d, x86::ecx);
      a_.jnc(fail);
      a_.jmp(ok);
    });
  }

  // Writes a real in xmm0 over the slot at rdx (see PutValue in vm_fast.cpp).
  void PutReal(int place) {
    if (place == kPlaceGlobal) {
      KeptFlags();
      a_.movsd(x86::qword_ptr(x86::rdx), x86::xmm0);
      a_.mov(x86::dword_ptr(x86::rdx, 8), x86::ecx);
      a_.mov(x86::dword_ptr(x86::rdx, 12), Imm(VALUE_REAL));
    } else {
      a_.movsd(x86::qword_ptr(x86::rdx), x86::xmm0);
      a_.mov(x86::qword_ptr(x86::rdx, 8), Imm(0));
    }
  }
  // Writes a whole value (r8 payload, r9 flags and kind) over the slot at rdx.
  void PutWhole(int place) {
    if (place == kPlaceGlobal) {
      KeptFlags();
      a_.mov(x86::qword_ptr(x86::rdx), x86::r8);
      a_.shr(x86::r9, 32);
      a_.mov(x86::dword_ptr(x86::rdx, 8), x86::ecx);
      a_.mov(x86::dword_ptr(x86::rdx, 12), x86::r9d);
    } else {
      a_.mov(x86::qword_ptr(x86::rdx), x86::r8);
      a_.mov(x86::qword_ptr(x86::rdx, 8), x86::r9);
    }
  }
  // ecx: the flags a global slot at rdx keeps (7 for an unset one).
  void KeptFlags() {
    LoadKind(x86::rcx, x86::dword_ptr(x86::rdx, 12));
    a_.and_(x86::ecx, Imm(kValueKindMask));
    a_.cmp(x86::ecx, Imm(VALUE_UNSET));
    a_.mov(x86::ecx, x86::dword_ptr(x86::rdx, 8));
    a_.mov(x86::eax, Imm(7));
    a_.cmove(x86::ecx, x86::eax);
  }

  // rax: the element an element operand names (read or written through the
  // plain loop's own element functions), or out at fail.
  void Element(const VMOperand& o, bool write, const Label& fail, const NumberStore* ns = nullptr,
               const Label* stored = nullptr, const NumberRead* nr = nullptr) {
    Note(o.place, o.slot, 2);
    if (!IndexTerm(x86::esi, o.indexPlace, o.index, fail, o.indexOffset)) return;
    if (o.element == 2) {
      // row * 32000 + column, wrapping as mul.i.i and add.i.i do.
      if (!IndexTerm(x86::edx, o.rowPlace, o.row, fail)) return;
      a_.imul(x86::edx, x86::edx, Imm(kArrayRowStride));
      a_.add(x86::esi, x86::edx);
    }
    a_.lea(x86::rdi, x86::ptr(Base(x86::rax, o.place), o.slot * 16));
    ElementAt(write, fail, ns, stored, nr);
  }
  // dst: a term of an index (a real or bool place, or such a constant) as
  // conv.v.i truncates it, a place's value plus offset first when offset is
  // not 0 (j + n: a real place only); false when it never is one (out at fail).
  bool IndexTerm(const Gp& dst, uint8_t place, int32_t slot, const Label& fail, int32_t offset = 0) {
    if (place == kPlaceConst) {
      const RValue& c = Constant(slot);
      if (c.kind != VALUE_REAL && c.kind != VALUE_BOOL) {
        a_.jmp(fail);
        return false;
      }
      a_.mov(dst, Imm(Op_Trunc32(c.real)));
      return true;
    }
    Note(place, slot, 0);
    const int kept = KeptAt(place, slot);
    if (kept >= 0) {
      if (offset != 0) {
        const double term = offset;
        uint64_t bits;
        std::memcpy(&bits, &term, 8);
        a_.movapd(x86::xmm2, KeptReg(kept));
        a_.addsd(x86::xmm2, x86::qword_ptr(ConstantLabel(bits)));
        a_.cvttsd2si(dst, x86::xmm2);
      } else {
        a_.cvttsd2si(dst, KeptReg(kept));
      }
      return true;
    }
    Label ok = a_.newLabel();
    const Gp base = Base(x86::rax, place);
    LoadKind(x86::rcx, x86::dword_ptr(base, slot * 16 + 12));
    a_.test(x86::ecx, x86::ecx);
    a_.jz(ok);
    if (offset != 0) {
      a_.jmp(fail);
    } else {
      a_.cmp(x86::ecx, Imm(VALUE_BOOL));
      a_.jne(fail);
    }
    a_.bind(ok);
    // Out of range and not-a-number truncate to INT32_MIN, as Op_Trunc32.
    if (offset != 0) {
      const double term = offset;
      uint64_t bits;
      std::memcpy(&bits, &term, 8);
      a_.movsd(x86::xmm2, x86::qword_ptr(base, slot * 16));
      a_.addsd(x86::xmm2, x86::qword_ptr(ConstantLabel(bits)));
      a_.cvttsd2si(dst, x86::xmm2);
    } else {
      a_.cvttsd2si(dst, x86::qword_ptr(base, slot * 16));
    }
    return true;
  }
  // rax: the element (row * 32000 + column, esi) of the array the value at
  // rdi holds, as ElementToRead / ElementToWrite (vm_fast.cpp) find it, or out
  // at fail. A write may append the element just past the end of its row
  // when it is below the row's capacity, as RowAppend does. An element of a
  // row of numbers is read as a real in g_jitNumberElement; a write into
  // such a row stores ns's value itself and goes on at stored, or out at
  // fail, before anything changed, for a value that is not a real with no
  // flags. A read given nr takes such an element straight into its register.
  void ElementAt(bool write, const Label& fail, const NumberStore* ns = nullptr, const Label* stored = nullptr,
                 const NumberRead* nr = nullptr) {
    static_assert(sizeof(RefArrayRow) == 16, "rows are 16 bytes");
    static_assert(kRowOfNumbers == 1, "a row of numbers has the low bit of its block set");
    Label done = a_.newLabel(), append = a_.newLabel(), numbers = a_.newLabel();
    LoadKind(x86::rcx, x86::dword_ptr(x86::rdi, 12));
    a_.and_(x86::ecx, Imm(kValueKindMask));
    a_.cmp(x86::ecx, Imm(VALUE_ARRAY));
    a_.jne(fail);
    a_.test(x86::esi, x86::esi);
    a_.js(fail);
    a_.mov(x86::r8, x86::qword_ptr(x86::rdi));
    a_.test(x86::r8, x86::r8);
    a_.jz(fail);
    if (write) {
      a_.cmp(x86::qword_ptr(x86::r8, offsetof(RefArray, owner)), x86::rdi);
      a_.jne(fail);
    }
    // row = index / 32000 by a multiply (exact for every index below 2^31),
    // column = index - row * 32000.
    a_.mov(x86::eax, x86::esi);
    a_.mov(x86::rcx, Imm(kRowMagic));
    a_.imul(x86::rax, x86::rcx);
    a_.shr(x86::rax, 47);
    a_.imul(x86::ecx, x86::eax, Imm(kArrayRowStride));
    a_.mov(x86::edx, x86::esi);
    a_.sub(x86::edx, x86::ecx);
    a_.cmp(x86::eax, x86::dword_ptr(x86::r8, offsetof(RefArray, rowCount)));
    a_.jae(fail);
    a_.shl(x86::rax, 4);
    a_.add(x86::rax, x86::qword_ptr(x86::r8, offsetof(RefArray, rows)));
    a_.cmp(x86::edx, x86::dword_ptr(x86::rax, offsetof(RefArrayRow, length)));
    a_.jae(write ? append : fail);
    a_.mov(x86::rcx, x86::qword_ptr(x86::rax, offsetof(RefArrayRow, block)));
    a_.test(x86::cl, Imm(kRowOfNumbers));
    a_.jnz(numbers);
    a_.shl(x86::rdx, 4);
    a_.add(x86::rdx, x86::rcx);
    a_.mov(x86::rax, x86::rdx);
    if (write) {
      RequireHoldsNothing(x86::rax, fail);
      a_.jmp(done);
      // rax: the row, edx: the column at or past its end.
      a_.bind(append);
      Label appendNumbers = a_.newLabel();
      a_.cmp(x86::edx, x86::dword_ptr(x86::rax, offsetof(RefArrayRow, length)));
      a_.jne(fail);
      a_.cmp(x86::edx, x86::dword_ptr(x86::rax, offsetof(RefArrayRow, capacity)));
      a_.jae(fail);
      a_.mov(x86::rcx, x86::qword_ptr(x86::rax, offsetof(RefArrayRow, block)));
      a_.test(x86::cl, Imm(kRowOfNumbers));
      a_.jnz(appendNumbers);
      a_.lea(x86::ecx, x86::ptr(x86::rdx, 1));
      a_.mov(x86::dword_ptr(x86::rax, offsetof(RefArrayRow, length)), x86::ecx);
      a_.shl(x86::rdx, 4);
      a_.add(x86::rdx, x86::qword_ptr(x86::rax, offsetof(RefArrayRow, block)));
      a_.mov(x86::rax, x86::rdx);
      a_.jmp(done);
      // A row of numbers: rax the row, rcx its block, edx the column. The
      // value is checked before the row grows.
      Label store = a_.newLabel();
      a_.bind(appendNumbers);
      NumberCheck(ns, fail);
      a_.lea(x86::r8d, x86::ptr(x86::rdx, 1));
      a_.mov(x86::dword_ptr(x86::rax, offsetof(RefArrayRow, length)), x86::r8d);
      a_.jmp(store);
      a_.bind(numbers);
      NumberCheck(ns, fail);
      a_.bind(store);
      if (ns->type == kTypeVariable) {
        x86::Mem payload = ns->value;
        payload.setSize(8);
        a_.mov(x86::r9, payload);
        a_.mov(x86::qword_ptr(x86::rcx, x86::rdx, 3, -1), x86::r9);
      } else {
        ItemAsReal(ns->type, ns->value);
        a_.movsd(x86::qword_ptr(x86::rcx, x86::rdx, 3, -1), x86::xmm0);
      }
      a_.jmp(*stored);
    } else {
      // A read makes the value at rdi the array's owner when it has none.
      auto own = [&] {
        Label owned = a_.newLabel();
        a_.cmp(x86::qword_ptr(x86::r8, offsetof(RefArray, owner)), Imm(0));
        a_.jne(owned);
        a_.mov(x86::qword_ptr(x86::r8, offsetof(RefArray, owner)), x86::rdi);
        a_.bind(owned);
      };
      Label owner = a_.newLabel();
      RequirePlain(x86::dword_ptr(x86::rax, 12), fail);
      a_.jmp(owner);
      // A row of numbers: rcx its block, edx the column.
      a_.bind(numbers);
      if (nr) {
        a_.movsd(nr->x, x86::qword_ptr(x86::rcx, x86::rdx, 3, -1));
        own();
        a_.jmp(nr->done);
      } else {
        a_.mov(x86::rcx, x86::qword_ptr(x86::rcx, x86::rdx, 3, -1));
        a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_jitNumberElement)));
        a_.mov(x86::qword_ptr(x86::rax), x86::rcx);
        a_.mov(x86::qword_ptr(x86::rax, 8), Imm(0));
      }
      a_.bind(owner);
      own();
    }
    a_.bind(done);
  }
  // Out at fail unless the value ns stores is a real with no flags (after
  // the store's own clearing of the deletable flag). Keeps rax, rcx and rdx.
  void NumberCheck(const NumberStore* ns, const Label& fail) {
    if (ns->type != kTypeVariable) return;
    x86::Mem word = ns->value;
    word.setSize(8);
    word.addOffset(8);
    a_.mov(x86::r9, word);
    if (ns->clearDeletable) a_.and_(x86::r9, Imm(static_cast<int32_t>(~kDeletable)));
    a_.test(x86::r9, x86::r9);
    a_.jnz(fail);
  }

  // A sequence operand as a real (Places::Real): into xmm, or out at fail.
  void Real(const VMOperand& o, const Xmm& x, const Label& fail) {
    if (o.element) {
      const NumberRead nr{x, a_.newLabel()};
      Element(o, false, fail, nullptr, nullptr, &nr);
      RequireReal(x86::dword_ptr(x86::rax, 12), fail);
      a_.movsd(x, x86::qword_ptr(x86::rax));
      a_.bind(nr.done);
      return;
    }
    if (o.place == kPlaceConst) {
      const RValue& c = Constant(o.slot);
      if (c.kind != VALUE_REAL) {
        a_.jmp(fail);
        return;
      }
      a_.movsd(x, x86::qword_ptr(ConstantLabel(static_cast<uint64_t>(c.v64))));
      return;
    }
    Note(o.place, o.slot, 0);
    int kept = KeptAt(o.place, o.slot);
    if (kept < 0) kept = RealFact(o);
    if (kept >= 0) {
      a_.movapd(x, KeptReg(kept));
      return;
    }
    const Gp base = Base(x86::rax, o.place);
    RequireReal(x86::dword_ptr(base, o.slot * 16 + 12), fail);
    a_.movsd(x, x86::qword_ptr(base, o.slot * 16));
  }
  // The register that holds a sequence operand as a real: its own when it
  // is kept, else scratch loaded with it.
  Xmm RealIn(const VMOperand& o, const Xmm& scratch, const Label& fail) {
    if (!o.element && o.place != kPlaceConst) {
      int kept = KeptAt(o.place, o.slot);
      if (kept < 0) kept = RealFact(o);
      if (kept >= 0) {
        Note(o.place, o.slot, 0);
        return KeptReg(kept);
      }
    }
    Real(o, scratch, fail);
    return scratch;
  }
  // Both operands of a two-operand sequence: xmm0 and xmm1.
  void Reals(const VMFused& f, const Label& fail) {
    Real(f.x, x86::xmm0, fail);
    if (f.y.element) {
      // The element functions may change every xmm register.
      a_.movsd(x86::qword_ptr(x86::rsp), x86::xmm0);
      Real(f.y, x86::xmm1, fail);
      a_.movsd(x86::xmm0, x86::qword_ptr(x86::rsp));
    } else {
      Real(f.y, x86::xmm1, fail);
    }
  }
  // A sequence's whole value (Places::Value): r8 payload, r9 flags and kind.
  void Whole(const VMOperand& o, bool clearDeletable, const Label& fail) {
    if (o.element) {
      // An element of a row of numbers is a real with no flags, taken
      // straight from the row.
      const NumberRead nr{x86::xmm2, a_.newLabel()};
      Label taken = a_.newLabel();
      Element(o, false, fail, nullptr, nullptr, &nr);
      RequirePlain(x86::dword_ptr(x86::rax, 12), fail);
      a_.mov(x86::r8, x86::qword_ptr(x86::rax));
      a_.mov(x86::r9, x86::qword_ptr(x86::rax, 8));
      a_.jmp(taken);
      a_.bind(nr.done);
      a_.movq(x86::r8, x86::xmm2);
      a_.xor_(x86::r9d, x86::r9d);
      a_.bind(taken);
    } else if (o.place == kPlaceConst) {
      const RValue& c = Constant(o.slot);
      if (!VM_IsPlainKind(c.kind)) {
        a_.jmp(fail);
        return;
      }
      a_.mov(x86::r8, Imm(c.v64));
      a_.mov(x86::r9, Imm(static_cast<uint64_t>(c.flags) | static_cast<uint64_t>(c.kind) << 32));
    } else if (const int kept = KeptAt(o.place, o.slot) >= 0 ? KeptAt(o.place, o.slot) : RealFact(o); kept >= 0) {
      // A real with no flags.
      Note(o.place, o.slot, 0);
      a_.movq(x86::r8, KeptReg(kept));
      a_.xor_(x86::r9d, x86::r9d);
    } else {
      Note(o.place, o.slot, 0);
      const Gp base = Base(x86::rax, o.place);
      RequirePlain(x86::dword_ptr(base, o.slot * 16 + 12), fail);
      a_.mov(x86::r8, x86::qword_ptr(base, o.slot * 16));
      a_.mov(x86::r9, x86::qword_ptr(base, o.slot * 16 + 8));
    }
    if (clearDeletable) a_.and_(x86::r9, Imm(static_cast<int32_t>(~kDeletable)));
  }

  // rem or mod of xmm0 by xmm1 into xmm0 (Op_DivideReals), or out at fail
  // when the divisor is not between 1 and 2^31 in magnitude.
  void Divide(int op, const Label& fail) {
    const double one = 1.0, limit = 2147483648.0;
    uint64_t oneBits, limitBits;
    std::memcpy(&oneBits, &one, 8);
    std::memcpy(&limitBits, &limit, 8);
    a_.movq(x86::rax, x86::xmm1);
    a_.btr(x86::rax, 63);
    a_.movq(x86::xmm2, x86::rax);
    a_.ucomisd(x86::xmm2, x86::qword_ptr(ConstantLabel(oneBits)));
    a_.jb(fail);  // below 1, or not a number
    a_.ucomisd(x86::xmm2, x86::qword_ptr(ConstantLabel(limitBits)));
    a_.jae(fail);
    Label done = a_.newLabel();
    if (op == kDivideRem) {
      // The truncated quotient (Op_Quotient64); out of range and
      // not-a-number truncate to INT64_MIN, as Op_Trunc64.
      Label divide = a_.newLabel();
      a_.cvttsd2si(x86::rax, x86::xmm0);
      a_.cvttsd2si(x86::rcx, x86::xmm1);
      a_.cmp(x86::rcx, -1);
      a_.jne(divide);
      a_.neg(x86::rax);
      a_.jmp(done);
      a_.bind(divide);
      a_.cqo();
      a_.idiv(x86::rcx);
      a_.bind(done);
      a_.cvtsi2sd(x86::xmm0, x86::rax);
      return;
    }
    // Whole numbers: the integers' remainder, a zero one with the dividend's
    // sign; fmod for the rest.
    Label slow = a_.newLabel(), zero = a_.newLabel();
    a_.cvttsd2si(x86::rcx, x86::xmm1);
    a_.cvtsi2sd(x86::xmm2, x86::rcx);
    a_.ucomisd(x86::xmm2, x86::xmm1);
    a_.jne(slow);
    a_.cvttsd2si(x86::rax, x86::xmm0);
    a_.cvtsi2sd(x86::xmm3, x86::rax);
    a_.ucomisd(x86::xmm3, x86::xmm0);
    a_.jne(slow);
    a_.jp(slow);
    a_.cmp(x86::rcx, -1);
    a_.je(zero);
    a_.cqo();
    a_.idiv(x86::rcx);
    a_.test(x86::rdx, x86::rdx);
    a_.jz(zero);
    a_.cvtsi2sd(x86::xmm0, x86::rdx);
    a_.jmp(done);
    a_.bind(zero);
    a_.movq(x86::rax, x86::xmm0);
    a_.mov(x86::rcx, Imm(uint64_t{1} << 63));
    a_.and_(x86::rax, x86::rcx);
    a_.movq(x86::xmm0, x86::rax);
    a_.jmp(done);
    a_.bind(slow);
    CallOut(reinterpret_cast<const void*>(static_cast<double (*)(double, double)>(&std::fmod)));
    a_.bind(done);
  }

  template <typename Operand = Xmm>
  void Apply(int op, const Xmm& x = x86::xmm0, const Operand& y = x86::xmm1) {
    switch (op) {
      case kFusedAdd: a_.addsd(x, y); break;
      case kFusedSub: a_.subsd(x, y); break;
      case kFusedMul: a_.mulsd(x, y); break;
      default: a_.divsd(x, y); break;
    }
  }

  // Jumps to to when the relation holds for a (xmm0) against b (xmm1), or
  // (when false) when it does not: changes b for relations 1 and 5, a for
  // the others (and xmm3). Op_AnswerFor on the difference a - b, within the
  // compare epsilon, never for not-a-number. -eps <= d is taken as
  // b - a <= eps, which is the same (the two differences are exact
  // negations of each other). (An unordered compare fails ja and jae and
  // passes jbe and jb: not-a-number goes where the relation does not hold.)
  void Relation(int relation, const Label& to, bool when = true, const Xmm& a = x86::xmm0,
                const Xmm& b = x86::xmm1) {
    const Xmm eps = kEpsilon;
    // a > b, a >= b (b > a, b >= a when swapped)
    const auto above = [&](const Xmm& x, const Xmm& y) { a_.ucomisd(x, y); when ? a_.ja(to) : a_.jbe(to); };
    const auto atLeast = [&](const Xmm& x, const Xmm& y) { a_.ucomisd(x, y); when ? a_.jae(to) : a_.jb(to); };
    switch (relation) {
      case 1:  // d < -eps
        a_.subsd(b, a);
        above(b, eps);
        break;
      case 2:  // d <= eps
        a_.subsd(a, b);
        atLeast(eps, a);
        break;
      case 3: {  // -eps <= d <= eps
        a_.movapd(x86::xmm3, b);
        a_.subsd(x86::xmm3, a);
        a_.subsd(a, b);
        a_.ucomisd(eps, x86::xmm3);
        if (when) {
          Label no = a_.newLabel();
          a_.jb(no);
          a_.ucomisd(eps, a);
          a_.jae(to);
          a_.bind(no);
        } else {
          a_.jb(to);
          a_.ucomisd(eps, a);
          a_.jb(to);
        }
        break;
      }
      case 4:  // d < -eps or d > eps
        a_.movapd(x86::xmm3, b);
        a_.subsd(x86::xmm3, a);
        a_.subsd(a, b);
        a_.ucomisd(x86::xmm3, eps);
        if (when) {
          a_.ja(to);
          a_.ucomisd(a, eps);
          a_.ja(to);
        } else {
          Label yes = a_.newLabel();
          a_.ja(yes);
          a_.ucomisd(a, eps);
          a_.jbe(to);
          a_.bind(yes);
        }
        break;
      case 5:  // d >= -eps
        a_.subsd(b, a);
        atLeast(eps, b);
        break;
      case 6:  // d > eps
        a_.subsd(a, b);
        above(a, eps);
        break;
      default:
        break;
    }
  }

  // A two-way branch on an answer that test tells, jumping to its label
  // when the answer is the one it is given: counts as the branch at pc,
  // then on to target or after. The way on round the loop falls through
  // (on to after, or back to a target at or before the branch); the other
  // way is cold code.
  void Decide(const std::function<void(const Label&, bool)>& test, bool takenOnYes, int32_t pc, int32_t next,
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
  void DecideOn(x86::CondCode cc, bool takenOnYes, int32_t pc, int32_t next, int32_t target, int32_t after) {
    Decide(
        [&](const Label& to, bool when) { a_.j(when ? cc : x86::negateCond(cc), to); }, takenOnYes, pc, next,
        target, after);
  }

  // After a store sequence: on, or through the b instruction after it.
  void AfterStore(int32_t index, const VMOp& op) {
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
  void RequireRoom(const Label& fail, bool ahead = false) {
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
  int32_t Ahead(int32_t at) const {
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
  void PushRoom(const Label& fail) {
    if (room_ >= 16) return;
    const int32_t need = 16 + Ahead(successor_);
    RequirePushRoom(need, fail);
    room_ = need;
  }
  // Fewer than bytes above sp in the frame: out. (Code checked when the
  // game was loaded takes no more than its stack holds.)
  void RequireItems(int bytes, const Label& fail) {
    if (d_->verified) return;
    a_.lea(x86::rax, x86::ptr(kSp, bytes));
    a_.cmp(x86::rax, x86::qword_ptr(kState, kStateFrame));
    a_.ja(fail);
  }
  // A push of bytes would go below the low-water mark: out (the plain loop
  // pushes and grows the stack).
  void RequirePushRoom(int bytes, const Label& fail) {
    a_.lea(x86::rax, x86::ptr(kSp, -bytes));
    a_.cmp(x86::rax, x86::qword_ptr(kState, kStateLow));
    a_.jb(fail);
  }

  void Record(int32_t index) {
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

  bool Emit(int32_t index, const VMOp& op, const Label& out) {
    const int kind = op.kind;
    const int32_t next = index + VMOp_Words(op);
    const int32_t after = index + static_cast<int32_t>(op.span / sizeof(VMOp));
    const int32_t target = op.target / static_cast<int32_t>(sizeof(VMOp));
    successor_ = IsSequence(kind) && kind != kOpCountDown ? after : next;
    if (kind == kOpDivide || kind == kOpBitwise || kind == kOpNeg || kind == kOpNot || kind == kOpShift) {
      // The plain loop's own fast path, called.
      auto* fn = kind == kOpDivide    ? &DivideItems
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
        Decide([&](const Label& to, bool when) { Relation(relation, to, when, ra, rb); }, sense, f.lastPc,
               PcOf(after), target, after);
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
        Decide([&](const Label& to, bool when) { Relation(relation, to, when); }, sense, f.lastPc, PcOf(after),
               target, after);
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
        Label plain = a_.newLabel();
        if (ConstantName(op, next, plain)) a_.bind(plain);
        // push.s: one more reference to the kept value of the entry.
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

  // A built-in variable of self or other, or a variable of an instance by id
  // or object: the plain loop's own read or store, called; out to the plain
  // loop when it does not take the record.
  // What a script call goes to, as found when the caller is compiled.
  struct Callee {
    CCode* code;
    VMBuffer* buffer;
    VMDecoded* decoded;
  };
  // After a call whose frame was laid: the caller's stack pointer, at the
  // distance from the stack's end kept as the frame was laid (a deeper call
  // may have grown the stack, which moves it).
  void CallerSp() {
    StackEnd(kSp);
    a_.sub(kSp, x86::qword_ptr(x86::rsp, kStateSpFromEnd));
  }
  // reg: the value stack's end (rdx: the context).
  void StackEnd(const Gp& reg) {
    a_.mov(x86::rdx, x86::qword_ptr(kState, kStateCtx));
    a_.mov(reg, x86::qword_ptr(x86::rdx, Off(&VMExec::stack)));
    a_.movsxd(x86::r9, x86::dword_ptr(x86::rdx, Off(&VMExec::stackSize)));
    a_.add(reg, x86::r9);
  }
  // A native call's way in: the places of self, other and the global object
  // from the caller's scope, those the code reads (all, and what the plain
  // loop keeps beside them, when it calls scripts, whose calls copy them
  // on). Code that names none of them copies nothing: its callees find them
  // where it would have (its own places' records of them are marked as
  // adjusted, so that the check after a laid call's return finds them all
  // again).
  void CallerPlaces() {
    bool calls = false, names = false;
    for (int32_t i = 0; i < d_->count; ++i) calls |= d_->ops[i].kind == kOpCallScript;
    for (int p : {int(kPlaceSelf), int(kPlaceOther), int(kPlaceGlobal), int(kPlaceSelfOrGlobal)}) {
      names |= d_->highest[p] >= 0;
    }
    if (!calls && !names) return;
    a_.mov(x86::rax, x86::qword_ptr(kState, kStateCaller));
    a_.mov(x86::rax, x86::qword_ptr(x86::rax, kStateScope));
    a_.mov(x86::rcx, kPlaces);
    if (!names) {
      a_.mov(x86::qword_ptr(kState, kStateScope), x86::rax);
      a_.mov(x86::byte_ptr(x86::rcx, g_vmJitPlacesAdjusted), Imm(1));
      return;
    }
    for (int p : {int(kPlaceSelf), int(kPlaceOther), int(kPlaceGlobal), int(kPlaceSelfOrGlobal)}) {
      if (!calls && (p == kPlaceSelfOrGlobal || d_->highest[p] < 0)) continue;
      a_.movups(x86::xmm0, x86::ptr(x86::rax, p * kPlaceStride));
      a_.movups(x86::ptr(x86::rcx, p * kPlaceStride), x86::xmm0);
    }
    if (!calls) return;
    for (int32_t at = kPlaceCount * kPlaceStride; at < g_vmJitPlacesSize; at += 8) {
      a_.mov(x86::rdx, x86::qword_ptr(x86::rax, at));
      a_.mov(x86::qword_ptr(x86::rcx, at), x86::rdx);
    }
    a_.mov(x86::qword_ptr(x86::rcx, g_vmJitPlacesChecked), Imm(0));
    a_.mov(x86::qword_ptr(kState, kStateScope), x86::rcx);
  }
  // The callee's state and places in the block at rsp, for a call whose
  // frame record is not laid (VM_JitLayFrame lays it when it is needed):
  // its frame is the room below the arguments at kSp, self, other and the
  // global object are the caller's, the locals, arguments and constants its
  // own.
  void PushCallee(const VMOp& op, const Callee& call) {
    const Gp frame = x86::rdi;
    const int32_t argc = op.b;
    a_.lea(frame, x86::ptr(kSp, -static_cast<int32_t>(sizeof(VMFrame))));
    const int32_t places = g_vmJitCallPlaces;
    // (Not the places' address, its stack pointer nor its decoded form: the
    // places lie at a fixed distance in a native callee's block, and its
    // code writes the others on its ways out and into C code that reads
    // them.)
    a_.mov(x86::qword_ptr(x86::rsp, kStateFrameField), frame);
    static_assert(kStateLow == kStateRoomy + 8 && kStateCtx == kStateEpsilon + 8, "copied in pairs");
    for (int field : {kStateRoomy, kStateEpsilon}) {
      a_.movups(x86::xmm0, x86::ptr(kState, field));
      a_.movups(x86::ptr(x86::rsp, field), x86::xmm0);
    }
    a_.mov(x86::qword_ptr(x86::rsp, kStateCaller), kState);
    // The code, no locals taken, the call's pc and count, unlaid and native:
    // 32 bytes of data after the code, copied.
    static_assert(kStateLocals == kStateCode + 8 && kStateCallPc == kStateCode + 16 &&
                      kStateArgc == kStateCallPc + 4 && kStateUnlaid == kStateCode + 24 &&
                      kStateNative == kStateUnlaid + 4,
                  "the call's fields are copied as one");
    const Label fields = a_.newLabel();
    callFields_.push_back({fields,
                           {reinterpret_cast<uint64_t>(call.code), 0,
                            static_cast<uint64_t>(static_cast<uint32_t>(argc)) << 32 | static_cast<uint32_t>(op.target),
                            uint64_t{1} << 32 | 1}});
    a_.movups(x86::xmm0, x86::ptr(fields));
    a_.movups(x86::ptr(x86::rsp, kStateCode), x86::xmm0);
    a_.movups(x86::xmm0, x86::ptr(fields, 16));
    a_.movups(x86::ptr(x86::rsp, kStateCallPc), x86::xmm0);
    // Its places: its own locals and arguments (the callee's way in copies
    // those of self, other and the global object that it needs; native code
    // holds its constants in its own code, and the plain loop finds its
    // places again from the context).
    const int32_t count = static_cast<int32_t>(call.code->localCount);
    if (count == 0) {
      a_.mov(x86::qword_ptr(x86::rsp, places + kPlaceLocal * kPlaceStride), Imm(0));
      a_.mov(x86::dword_ptr(x86::rsp, places + kPlaceLocal * kPlaceStride + 8), Imm(0));
    } else if (count <= kInlineLocals) {
      // Unset, in the block.
      a_.lea(x86::rax, x86::ptr(x86::rsp, g_vmJitCallBlock));
      a_.mov(x86::qword_ptr(x86::rsp, places + kPlaceLocal * kPlaceStride), x86::rax);
      a_.mov(x86::dword_ptr(x86::rsp, places + kPlaceLocal * kPlaceStride + 8), Imm(count));
      if (!unsetValue_.isValid()) unsetValue_ = a_.newLabel();
      a_.movups(x86::xmm0, x86::ptr(unsetValue_));
      for (int32_t i = 0; i < count; ++i) a_.movups(x86::ptr(x86::rsp, g_vmJitCallBlock + i * 16), x86::xmm0);
    }
    a_.mov(x86::qword_ptr(x86::rsp, places + kPlaceArg * kPlaceStride), kSp);
    a_.mov(x86::dword_ptr(x86::rsp, places + kPlaceArg * kPlaceStride + 8), Imm(argc));
    // One call more on the C stack (which the callee's own calls start from:
    // its code may call scripts that were not decoded yet here; its ways
    // into C code tell C code).
    a_.mov(x86::eax, x86::dword_ptr(kState, kStateNativeDepth));
    a_.add(x86::eax, 1);
    a_.mov(x86::dword_ptr(x86::rsp, kStateNativeDepth), x86::eax);
    if (count > kInlineLocals) {
      TakeLocals(count);
      // (The callee's way in takes the epsilon from xmm15.)
      a_.movsd(kEpsilon, x86::qword_ptr(kState, kStateEpsilon));
    }
  }
  // The callee's count declared locals (more than lie in the block), taken
  // as the plain loop takes them, into the block's state and places.
  void TakeLocals(int32_t count) {
    a_.mov(x86::rdi, x86::rsp);
    a_.mov(x86::esi, Imm(count));
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_JitCallLocals)));
    CallC(x86::rax);
  }
  // The locals of an unlaid call given back, when they are more than lie in
  // the block (those in the block the callee's return released), as
  // VM_FreeCallLocals gives them back. rax kept; on to done.
  void GiveBackLocals(const Label& done) {
    a_.mov(x86::rdi, x86::qword_ptr(x86::rsp, kStateLocals));
    a_.mov(x86::qword_ptr(x86::rsp), x86::rax);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_JitFreeLocals)));
    CallC(x86::rax);
    a_.mov(x86::rax, x86::qword_ptr(x86::rsp));
    a_.jmp(done);
  }
  // The return of a call whose frame was never laid: the callee's value
  // (r8, r9; its return released the arguments) into the result's slot (the
  // last argument's, or a new one), its locals given back. Nothing outside
  // native code saw the call, so the caller's places hold. rax: the
  // result's slot.
  // pop: the store of the result that comes next, made here when the value
  // is a plain one and the slot holds nothing (then on to popped, rax the
  // result's slot, which the store popped).
  // (With locals that lie in the block, the store's way on is made here:
  // the block of block bytes given back, on to the record after next.)
  void LeaveUnlaid(int32_t argc, int32_t localCount, const Label& done, const VMOp* pop = nullptr,
                   const Label& popped = Label(), int32_t block = 0, int32_t next = 0) {
    // The value is in r8 and r9, the arguments released (Return).
    a_.lea(x86::rax, x86::ptr(kSp, argc > 0 ? (argc - 1) * 16 : -16));
    auto rest = [&](const Label& to) {
      if (localCount > kInlineLocals) {
        GiveBackLocals(to);
      } else {
        a_.jmp(to);
      }
    };
    if (pop) {
      // (The caller's places hold, its bases are back.)
      Label onStack = a_.newLabel(), plain = a_.newLabel();
      a_.test(x86::r9, x86::r9);
      a_.jz(plain);
      a_.mov(x86::rcx, x86::r9);
      a_.shr(x86::rcx, 32);
      PlainKindTo(plain);
      a_.jmp(onStack);
      a_.bind(plain);
      a_.lea(x86::rdx, x86::ptr(Base(x86::rdx, pop->aux), pop->a * 16));
      RequireHoldsNothing(x86::rdx, onStack);
      if (pop->b & 0x100) a_.and_(x86::r9, Imm(static_cast<int32_t>(~kDeletable)));
      a_.mov(x86::qword_ptr(x86::rdx), x86::r8);
      a_.mov(x86::qword_ptr(x86::rdx, 8), x86::r9);
      if (localCount > kInlineLocals) {
        rest(popped);
      } else {
        a_.add(x86::rsp, block);
        ReloadKept(false);
        a_.lea(kSp, x86::ptr(x86::rax, 16));
        const Facts before = facts_;
        Stored(pop->aux, pop->a);
        Jump(next + VMOp_Words(*pop));
        facts_ = before;
      }
      a_.bind(onStack);
    }
    a_.mov(x86::qword_ptr(x86::rax), x86::r8);
    a_.mov(x86::qword_ptr(x86::rax, 8), x86::r9);
    rest(done);
  }
  // On to release when one of the argc arguments at kSp holds something
  // (a string, an array or a pointer).
  void ReleaseCheck(int32_t argc, const Label& release) {
    for (int32_t i = 0; i < argc; ++i) {
      // (The caller's pushes wrote them not long ago.)
      LoadKindWhole(x86::rax, x86::dword_ptr(kSp, i * 16 + 12));
      a_.and_(x86::eax, Imm(kValueKindMask));
      a_.sub(x86::eax, 1);
      a_.cmp(x86::eax, 3);
      a_.jb(release);
    }
  }
  // The return of a call whose callee's native code left its value on top
  // of its stack, as VM_LeaveFrame makes it (the frame at kSp - its size,
  // pushed by PushFrame). rax: the result's slot. On to refresh (rax kept)
  // when self, other or the global object have new slots or the stack
  // moved; to slow (nothing done) when the callee left try handlers.
  void LeaveFrame(int32_t argc, const VMBuffer* buffer, const Label& refresh, const Label& slow) {
    const Gp ctx = x86::rdx, frame = x86::rdi, end = x86::r8;
    const auto* probe = reinterpret_cast<const char*>(buffer);
    const int32_t bufferWords = static_cast<int32_t>(reinterpret_cast<const char*>(&buffer->words) - probe);
    const int32_t bufferLength = static_cast<int32_t>(reinterpret_cast<const char*>(&buffer->length) - probe);
    // Try handlers the callee left to its frame: VM_LeaveFrame frees them.
    a_.cmp(x86::qword_ptr(kSp, static_cast<int32_t>(offsetof(VMFrame, tryHandlers)) -
                                   static_cast<int32_t>(sizeof(VMFrame))),
           Imm(0));
    a_.jne(slow);
    a_.mov(ctx, x86::qword_ptr(kState, kStateCtx));
    a_.mov(x86::eax, x86::dword_ptr(x86::rsp, kStatePumpPc));
    a_.mov(x86::dword_ptr(ctx, Off(&VMExec::instructionPc)), x86::eax);
    // The callee's locals go back.
    Label noLocals = a_.newLabel();
    a_.mov(x86::rdi, x86::qword_ptr(ctx, Off(&VMExec::locals)));
    a_.test(x86::rdi, x86::rdi);
    a_.jz(noLocals);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_JitFreeLocals)));
    CallC(x86::rax);
    a_.mov(ctx, x86::qword_ptr(kState, kStateCtx));
    a_.bind(noLocals);
    // The arguments that hold something are released.
    Label release = a_.newLabel(), released = a_.newLabel();
    ReleaseCheck(argc, release);
    a_.bind(released);
    a_.lea(frame, x86::ptr(kSp, -static_cast<int32_t>(sizeof(VMFrame))));
    a_.mov(end, x86::qword_ptr(ctx, Off(&VMExec::stack)));
    a_.movsxd(x86::r9, x86::dword_ptr(ctx, Off(&VMExec::stackSize)));
    a_.add(end, x86::r9);
    a_.sub(x86::dword_ptr(ctx, Off(&VMExec::callDepth)), 1);
    a_.mov(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, savedSelf)));
    a_.mov(x86::qword_ptr(ctx, Off(&VMExec::self)), x86::rax);
    a_.mov(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, savedOther)));
    a_.mov(x86::qword_ptr(ctx, Off(&VMExec::other)), x86::rax);
    a_.mov(x86::eax, x86::dword_ptr(frame, offsetof(VMFrame, returnPc)));
    a_.mov(x86::dword_ptr(ctx, Off(&VMExec::pc)), x86::eax);
    a_.mov(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, savedCode)));
    a_.mov(x86::qword_ptr(ctx, Off(&VMExec::code)), x86::rax);
    Label noBuffer = a_.newLabel();
    a_.mov(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, savedCodeBuffer)));
    a_.mov(x86::qword_ptr(ctx, Off(&VMExec::codeBuffer)), x86::rax);
    a_.xor_(x86::ecx, x86::ecx);
    a_.xor_(x86::r9d, x86::r9d);
    a_.test(x86::rax, x86::rax);
    a_.jz(noBuffer);
    a_.mov(x86::rcx, x86::qword_ptr(x86::rax, bufferWords));
    a_.test(x86::rcx, x86::rcx);
    a_.jz(noBuffer);
    a_.mov(x86::r9d, x86::dword_ptr(x86::rax, bufferLength));
    a_.bind(noBuffer);
    a_.mov(x86::qword_ptr(ctx, Off(&VMExec::codeBase)), x86::rcx);
    a_.mov(x86::dword_ptr(ctx, Off(&VMExec::codeEnd)), x86::r9d);
    a_.mov(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, savedLocals)));
    a_.mov(x86::qword_ptr(ctx, Off(&VMExec::locals)), x86::rax);
    a_.movzx(x86::eax, x86::byte_ptr(frame, offsetof(VMFrame, savedLocalsGiven)));
    a_.mov(x86::byte_ptr(ctx, Off(&VMExec::localsGiven)), x86::al);
    a_.mov(x86::rax, end);
    a_.sub(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, previousFrame)));
    a_.mov(x86::qword_ptr(ctx, Off(&VMExec::frame)), x86::rax);
    // The caller's arguments.
    Label outside = a_.newLabel(), args = a_.newLabel();
    a_.mov(x86::rcx, x86::qword_ptr(frame, offsetof(VMFrame, savedArguments)));
    a_.cmp(x86::rcx, Imm(-1));
    a_.je(outside);
    a_.mov(x86::rax, end);
    a_.sub(x86::rax, x86::rcx);
    a_.jmp(args);
    a_.bind(outside);
    a_.mov(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, savedArgumentsOutside)));
    a_.bind(args);
    a_.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(&g_currentArguments)));
    a_.mov(x86::qword_ptr(x86::rcx), x86::rax);
    a_.mov(x86::eax, x86::dword_ptr(frame, offsetof(VMFrame, savedArgumentCount)));
    a_.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(&g_currentArgumentCount)));
    a_.mov(x86::dword_ptr(x86::rcx), x86::eax);
    // The value into the result's slot (the last argument's, or a new one).
    // (As two halves: the callee has just written them so, and a load across
    // both would wait for the stores to finish.)
    a_.mov(x86::rcx, x86::qword_ptr(x86::rsp, kStateSp));
    a_.mov(x86::r9, x86::qword_ptr(x86::rcx));
    a_.mov(x86::r10, x86::qword_ptr(x86::rcx, 8));
    a_.lea(x86::rax, x86::ptr(kSp, argc > 0 ? (argc - 1) * 16 : -16));
    a_.mov(x86::qword_ptr(x86::rax), x86::r9);
    a_.mov(x86::qword_ptr(x86::rax, 8), x86::r10);
    // The caller's places still hold: the same stack, and self, other and
    // the global object with the slots they had.
    a_.mov(x86::rcx, x86::qword_ptr(kState, kStateLow));
    a_.sub(x86::rcx, Imm(kVMStackLowWater));
    a_.cmp(x86::rcx, x86::qword_ptr(ctx, Off(&VMExec::stack)));
    a_.jne(refresh);
    static const BuiltinInstanceLayout layout = BuiltinVariable_InstanceLayout();
    for (int p : {int(kPlaceSelf), int(kPlaceOther), int(kPlaceGlobal)}) {
      if (p == kPlaceGlobal) {
        a_.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(&g_globalObject)));
        a_.mov(x86::rcx, x86::qword_ptr(x86::rcx));
      } else {
        a_.mov(x86::rcx, x86::qword_ptr(ctx, p == kPlaceSelf ? Off(&VMExec::self) : Off(&VMExec::other)));
      }
      // The slots and their count as they were found (none for no object;
      // an object with slots but no count is found again).
      Label none = a_.newLabel(), same = a_.newLabel();
      a_.test(x86::rcx, x86::rcx);
      a_.jz(none);
      a_.mov(x86::r9, x86::qword_ptr(x86::rcx, layout.slots));
      a_.cmp(x86::r9, x86::qword_ptr(kPlaces, p * kPlaceStride));
      a_.jne(refresh);
      a_.mov(x86::r10d, x86::dword_ptr(x86::rcx, layout.slotCount));
      a_.cmp(x86::r10d, x86::dword_ptr(kPlaces, p * kPlaceStride + 8));
      a_.jne(refresh);
      a_.jmp(same);
      a_.bind(none);
      a_.cmp(x86::qword_ptr(kPlaces, p * kPlaceStride), Imm(0));
      a_.jne(refresh);
      a_.bind(same);
    }
    // Places the plain loop adjusted are found again too.
    a_.cmp(x86::byte_ptr(kPlaces, g_vmJitPlacesAdjusted), Imm(0));
    a_.jne(refresh);
    Label done = a_.newLabel();
    a_.jmp(done);
    a_.bind(release);
    a_.lea(x86::rdi, x86::ptr(kSp));
    a_.mov(x86::esi, Imm(argc));
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_JitReleaseArguments)));
    CallC(x86::rax);
    a_.mov(ctx, x86::qword_ptr(kState, kStateCtx));
    a_.jmp(released);
    a_.bind(done);
  }

  // A script call whose callee has native code from its start: the frame
  // and the callee's state and places laid out in a block of the C stack,
  // the callee's native code called, the return made here when it left at
  // a return (else by VM_JitCallReturn, which runs the call on in the plain
  // loop). Any other call (a callee without native code, a script table or
  // code changed since, the profiler or JavaScript mode on, too deep on the
  // C stack, the stack too low) leaves to the plain loop.
  bool CallScript(const VMOp& op, int32_t next, const Label& out) {
    if (op.b < 0 || op.b > 0xFFFF) return false;
    CScript* script = Script_At(op.a);
    CCode* code = script ? script->GetCode() : nullptr;
    VMBuffer* buffer = code ? code->code : nullptr;
    VMDecoded* callee = buffer ? buffer->decoded : nullptr;
    if (!callee || !buffer->words || callee->words != buffer->words || callee->length != buffer->length ||
        code->start >= static_cast<uint32_t>(buffer->length) || (code->start & 3) != 0) {
      return false;
    }
    // The arguments and the locals that the callee's code names exist in
    // the call (else its native code would leave at its start): else the
    // plain loop makes it.
    if (op.b <= callee->highest[kPlaceArg] ||
        static_cast<int64_t>(code->localCount) <= static_cast<int64_t>(callee->highest[kPlaceLocal])) {
      return false;
    }
    const Callee call{code, buffer, callee};
    // x = f(...): the store that comes next, which an unlaid call's return
    // may make itself.
    const VMOp* pop = nullptr;
    if (next < d_->count) {
      const VMOp& p = d_->ops[next];
      if (p.kind == kOpPopPlace && (p.b & 0xFF) == kTypeVariable && SlotFits(p.a) && KeptAt(p.aux, p.a) < 0 &&
          (p.aux == kPlaceLocal || p.aux == kPlaceArg || p.aux == kPlaceSelf || p.aux == kPlaceOther)) {
        pop = &p;
      }
    }
    RequireItems(16 * op.b, out);
    if (room_ < static_cast<int32_t>(sizeof(VMFrame))) {
      a_.lea(x86::rcx, x86::ptr(kSp, -static_cast<int32_t>(sizeof(VMFrame))));
      a_.cmp(x86::rcx, x86::qword_ptr(kState, kStateLow));
      a_.jb(out);
    }
    // (The call may move the stack.)
    room_ = -1;
    a_.cmp(x86::dword_ptr(kState, kStateNativeDepth), Imm(kVMNativeCallDepth));
    a_.jge(out);
    // The script table as it was here, and no flag on: the script the
    // call names is still the one found above (the table changes only as a
    // whole, and its count with it).
    // Nor has the callee's decoded form gone since: it is its buffer's still.
    callee->nativeCallee = true;
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_vmNativeCalls)));
    a_.cmp(x86::qword_ptr(x86::rax), Imm(static_cast<int32_t>(g_vmNativeCalls & 0x7FFFFFFF)));
    a_.jne(out);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&callee->entry)));
    a_.mov(x86::r11, x86::qword_ptr(x86::rax));
    a_.test(x86::r11, x86::r11);
    a_.jz(out);
    const int32_t localCount = static_cast<int32_t>(code->localCount);
    const int32_t block = CallBlockBytes(localCount), saves = CallSaves(localCount);
    BeforeCall();
    a_.sub(x86::rsp, block);
    PushCallee(op, call);
    // The places, their bases in r15 and rbp and the stack pointer, for the
    // return of a call whose frame was never laid.
    a_.mov(x86::qword_ptr(x86::rsp, saves), kPlaces);
    if (kept_[0] >= 0) a_.mov(x86::qword_ptr(x86::rsp, saves + 8), x86::r15);
    if (kept_[1] >= 0) a_.mov(x86::qword_ptr(x86::rsp, saves + 16), x86::rbp);
    a_.mov(x86::qword_ptr(x86::rsp, saves + 24), kSp);
    // The callee's native way in (r11: its code, unless the locals were
    // taken by a call), with the block, the arguments and the count's next
    // pump.
    if (localCount > kInlineLocals) {
      a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&callee->entry)));
      a_.mov(x86::r11, x86::qword_ptr(x86::rax));
    }
    a_.lea(x86::rax, x86::ptr(x86::r11, kNativeEntry));
    a_.mov(x86::rdi, x86::rsp);
    a_.mov(x86::rsi, kSp);
    a_.mov(x86::edx, x86::dword_ptr(x86::rsp, block + kSpillCount));
    a_.call(x86::rax);
    // The registers the callee used as its own, and the count's next pump
    // (the callee's calls may have moved it on).
    a_.mov(x86::dword_ptr(x86::rsp, block + kSpillCount), x86::edx);
    a_.mov(kState, x86::qword_ptr(x86::rsp, kStateCaller));
    a_.mov(kPlaces, x86::qword_ptr(x86::rsp, saves));
    Label slow = a_.newLabel(), back = a_.newLabel(), refresh = a_.newLabel(), laid = a_.newLabel(),
          exited = a_.newLabel(), joined = a_.newLabel(), unlaidBack = a_.newLabel(), popped = a_.newLabel(),
          other = a_.newLabel();
    a_.cmp(x86::eax, Imm(kReturnedUnlaid));
    a_.jne(other);
    // A return of a call whose frame was never laid: the stack cannot have
    // moved, and nothing else changed.
    a_.mov(kSp, x86::qword_ptr(x86::rsp, saves + 24));
    if (kept_[0] >= 0) a_.mov(x86::r15, x86::qword_ptr(x86::rsp, saves + 8));
    if (kept_[1] >= 0) a_.mov(x86::rbp, x86::qword_ptr(x86::rsp, saves + 16));
    LeaveUnlaid(op.b, localCount, unlaidBack, pop, popped, block, next);
    a_.bind(other);
    a_.cmp(x86::eax, Imm(kVMJitReturned));
    a_.jne(exited);
    a_.bind(laid);
    CallerSp();
    LeaveFrame(op.b, buffer, refresh, slow);
    a_.jmp(back);
    a_.bind(refresh);
    // Self, other or the global object have new slots, or the stack moved.
    a_.mov(x86::qword_ptr(x86::rsp), x86::rax);
    OwnDecoded();
    a_.mov(x86::rdi, kState);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_JitRefresh)));
    CallC(x86::rax);
    a_.mov(x86::rax, x86::qword_ptr(x86::rsp));
    a_.jmp(back);
    a_.bind(slow);
    // A return that left try handlers: the count as it stands first.
    SaveCount(block + kSpillCount);
    a_.mov(x86::eax, Imm(kVMJitReturned));
    Label finish = a_.newLabel();
    a_.jmp(finish);
    a_.bind(exited);
    a_.bind(finish);
    // Out of the callee's native code elsewhere: the plain loop runs the
    // call on to its return (the count goes on from where the callee's
    // code left it).
    OwnDecoded();
    a_.mov(x86::rdi, kState);
    a_.mov(x86::rsi, x86::rsp);
    a_.mov(x86::edx, x86::eax);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_JitCallReturn)));
    CallC(x86::rax);
    a_.add(x86::rsp, block);
    a_.mov(x86::r8, x86::rax);
    LoadCount();
    a_.mov(x86::rax, x86::r8);
    a_.jmp(joined);
    a_.bind(back);
    a_.add(x86::rsp, block);
    a_.bind(joined);
    Label returned = a_.newLabel(), done = a_.newLabel();
    a_.test(x86::al, Imm(1));
    a_.jz(returned);
    // The run did not come back as a return does: the plain loop reloads;
    // the kept slots are where the call left them.
    a_.lea(kSp, x86::ptr(x86::rax, -1));
    a_.mov(x86::eax, Imm(kVMJitReload));
    a_.jmp(bare_);
    a_.bind(returned);
    LoadBases();
    AfterCall();
    RequireKeptReals(next);
    a_.jmp(done);
    // An unlaid call's return: the kept slots cannot have changed, and the
    // callee's code left the epsilon in xmm15 (unless the locals were given
    // back).
    const bool epsilon = localCount > kInlineLocals;
    a_.bind(unlaidBack);
    a_.add(x86::rsp, block);
    ReloadKept(epsilon);
    if (pop) {
      a_.jmp(done);
      a_.bind(popped);
      a_.add(x86::rsp, block);
      ReloadKept(epsilon);
      a_.lea(kSp, x86::ptr(x86::rax, 16));
      const Facts before = facts_;
      Stored(pop->aux, pop->a);
      Jump(next + VMOp_Words(*pop));
      facts_ = before;
    }
    a_.bind(done);
    a_.mov(kSp, x86::rax);
    Goto(next);
    return true;
  }

  // A return of an entry's code, as the plain loop's fast paths make it:
  // the value on top of the stack, out with kVMJitReturned (the return's pc
  // in pumpPc), for the caller to leave the frame.
  bool Return(const VMOp& op, const Label& out) {
    int32_t lastPc;
    // Whether the value is on top of the stack: the value of a return that
    // is not already there is pushed only on the ways that read it there
    // (the return of an unlaid call hands it back in registers).
    bool pushed = true;
    if (op.kind == kOpReturn) {
      // An array would need its owner moved: the plain loop returns it.
      RequireItems(16, out);
      LoadKindWhole(x86::rcx, x86::dword_ptr(kSp, 12));
      a_.and_(x86::ecx, Imm(kValueKindMask));
      a_.cmp(x86::ecx, Imm(VALUE_ARRAY));
      a_.je(out);
      a_.mov(x86::r8, x86::qword_ptr(kSp));
      a_.mov(x86::r9, x86::qword_ptr(kSp, 8));
      lastPc = op.b;
    } else {
      if (op.fused >= d_->fused.size()) return false;
      const VMFused& f = d_->fused[op.fused];
      RequireRoom(out);
      if (op.kind == kOpReturnValue) {
        Whole(f.x, false, out);
      } else {
        Reals(f, out);
        Apply(f.op);
        a_.movq(x86::r8, x86::xmm0);
        a_.xor_(x86::r9d, x86::r9d);
      }
      // (The room for it was checked.)
      pushed = false;
      lastPc = f.lastPc;
    }
    const auto push = [&] {
      if (pushed) return;
      a_.sub(kSp, 16);
      a_.mov(x86::qword_ptr(kSp), x86::r8);
      a_.mov(x86::qword_ptr(kSp, 8), x86::r9);
    };
    const Label toC = a_.newLabel(), laid = a_.newLabel();
    a_.cmp(x86::dword_ptr(kState, kStateNative), Imm(0));
    a_.je(toC);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&d_->entryBackToNative)));
    a_.mov(x86::byte_ptr(x86::rax), Imm(1));
    // Back to native code: the count goes on in r14d (edx: its next pump),
    // the caller restores its registers.
    StoreKept(x86::rcx);
    if (loop_->entry) {
      // A call whose frame was never laid: the caller takes the value from
      // r8 and r9, and needs neither the pc nor the stack pointer.
      a_.cmp(x86::dword_ptr(kState, kStateUnlaid), Imm(0));
      a_.je(laid);
      ReleaseOwn(pushed ? 0 : -16);
      a_.mov(x86::eax, Imm(kReturnedUnlaid));
      a_.mov(x86::edx, x86::dword_ptr(x86::rsp, kSpillCount));
      a_.add(x86::rsp, 24 + kSavedRegs);
      a_.ret();
    }
    a_.bind(laid);
    push();
    a_.mov(x86::dword_ptr(kState, kStatePumpPc), Imm(lastPc));
    a_.mov(x86::eax, Imm(kVMJitReturned));
    a_.mov(x86::qword_ptr(kState, kStateSp), kSp);
    a_.mov(x86::edx, x86::dword_ptr(x86::rsp, kSpillCount));
    a_.add(x86::rsp, 24 + kSavedRegs);
    a_.ret();
    a_.bind(toC);
    push();
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&d_->entryReturns)));
    a_.add(x86::dword_ptr(x86::rax), 1);
    a_.mov(x86::dword_ptr(kState, kStatePumpPc), Imm(lastPc));
    a_.mov(x86::eax, Imm(kVMJitReturned));
    a_.jmp(epilogue_);
    return true;
  }

  // At a return to native code of a call whose frame was never laid, the
  // caller gives back none of the locals that lie in its block, nor releases
  // the arguments: here the locals and the arguments that may hold something
  // to release are released, when one does. A local may not when the facts
  // know it to be unset or a real, an argument when it is a kept slot (a real
  // on the way in, and only ever written as one); arguments beyond those the
  // code names are only ever the caller's pushes. (No code outside native
  // code reached them, and native code names no slot above the highest.)
  // The value (r8, r9) and the epsilon are read again after a release,
  // which may change them: the value from kSp + at (at < 0: it is written
  // there first, below the stack, where the return checked the room).
  void ReleaseOwn(int32_t at) {
    std::vector<int32_t> locals, args;
    for (int32_t slot = 0; slot <= d_->highest[kPlaceLocal]; ++slot) {
      if (!facts_.count(slot) && KeptAt(kPlaceLocal, slot) < 0) locals.push_back(slot);
    }
    const int32_t named = d_->highest[kPlaceArg] + 1;
    for (int32_t slot = 0; slot < named; ++slot) {
      if (KeptAt(kPlaceArg, slot) < 0) args.push_back(slot);
    }
    const Label done = a_.newLabel(), releaseLocals = a_.newLabel(), localsDone = a_.newLabel(),
                releaseArgs = a_.newLabel(), beyond = a_.newLabel(), reload = a_.newLabel();
    auto check = [&](const std::vector<int32_t>& slots, const Label& release) {
      for (int32_t slot : slots) {
        LoadKindWhole(x86::rdx, x86::dword_ptr(x86::rcx, slot * 16 + 12));
        a_.and_(x86::edx, Imm(kValueKindMask));
        a_.sub(x86::edx, 1);
        a_.cmp(x86::edx, 3);
        a_.jb(release);
      }
    };
    if (!locals.empty()) {
      a_.mov(x86::rcx, x86::qword_ptr(kPlaces, kPlaceLocal * kPlaceStride));
      check(locals, releaseLocals);
    }
    a_.bind(localsDone);
    if (!args.empty()) {
      a_.mov(x86::rcx, x86::qword_ptr(kPlaces, kPlaceArg * kPlaceStride));
      check(args, releaseArgs);
    }
    a_.cmp(x86::dword_ptr(kPlaces, kPlaceArg * kPlaceStride + 8), Imm(named));
    a_.ja(beyond);
    a_.jmp(done);
    const void* release = reinterpret_cast<const void*>(&VM_JitReleaseArguments);
    const auto keep = [&] {
      if (at == 0) return;
      a_.mov(x86::qword_ptr(kSp, at), x86::r8);
      a_.mov(x86::qword_ptr(kSp, at + 8), x86::r9);
    };
    if (!locals.empty()) {
      a_.bind(releaseLocals);
      keep();
      a_.mov(x86::rdi, x86::rcx);
      a_.mov(x86::esi, Imm(d_->highest[kPlaceLocal] + 1));
      a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(release)));
      CallC(x86::rax);
      a_.mov(x86::r8, x86::qword_ptr(kSp, at));
      a_.mov(x86::r9, x86::qword_ptr(kSp, at + 8));
      a_.movsd(kEpsilon, x86::qword_ptr(kState, kStateEpsilon));
      a_.jmp(localsDone);
    }
    // All of them (those that hold nothing are passed over).
    a_.bind(releaseArgs);
    a_.mov(x86::rdi, x86::rcx);
    a_.mov(x86::esi, x86::dword_ptr(kPlaces, kPlaceArg * kPlaceStride + 8));
    a_.jmp(reload);
    a_.bind(beyond);
    a_.mov(x86::rcx, x86::qword_ptr(kPlaces, kPlaceArg * kPlaceStride));
    a_.lea(x86::rdi, x86::ptr(x86::rcx, named * 16));
    a_.mov(x86::esi, x86::dword_ptr(kPlaces, kPlaceArg * kPlaceStride + 8));
    a_.sub(x86::esi, Imm(named));
    a_.bind(reload);
    keep();
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(release)));
    CallC(x86::rax);
    a_.mov(x86::r8, x86::qword_ptr(kSp, at));
    a_.mov(x86::r9, x86::qword_ptr(kSp, at + 8));
    a_.movsd(kEpsilon, x86::qword_ptr(kState, kStateEpsilon));
    a_.bind(done);
  }

  // A property of the object on the stack: the plain loop's inline path,
  // called; out to the plain loop (which runs the handler) when it does not
  // take the record.
  bool Property(const VMOp& op, int32_t next, const Label& out) {
    // The record's name cache stays where it is while the decoded form lives.
    JSNameCache* name = nullptr;
    if (op.aux == 1) {
      if (op.b < 0 || static_cast<size_t>(op.b) >= d_->names.size()) return false;
      name = d_->names[static_cast<size_t>(op.b)].get();
    }
    BeforeCall();
    a_.mov(x86::rdi, kSp);
    a_.mov(x86::rsi, x86::qword_ptr(kState, kStateFrame));
    a_.mov(x86::rdx, Imm(reinterpret_cast<uint64_t>(&op)));
    a_.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(name)));
    // (The route is read as the code runs: the runtime installs it again.)
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_vmObjectMode.fastProperty)));
    CallC(x86::qword_ptr(x86::rax));
    AfterCall();
    a_.test(x86::rax, x86::rax);
    a_.jz(out);
    // A store into a slot of an object that is also a place (self).
    RequireKeptReals(next);
    a_.mov(kSp, x86::rax);
    Goto(next);
    return true;
  }

  // push.s of a name, conv.s.v, the push of a place's value and the read
  // or store of the property of that name of the object the value holds
  // (o["k"] with a constant k), taken at once by the object mode's route
  // without pushing the name: on to the record after them, or to plain,
  // where the records run one by one, when the route does not take them.
  bool ConstantName(const VMOp& op, int32_t next, const Label& plain) {
    auto record = [&](int32_t at) -> const VMOp* { return at > 0 && at < d_->count ? &d_->ops[at] : nullptr; };
    const VMOp* conv = record(next);
    if (!conv || conv->kind != kOpConv || conv->aux != kTypeString || conv->a != kTypeVariable) return false;
    const VMOp* push = record(next + VMOp_Words(*conv));
    if (!push || push->kind != kOpPushPlace || push->aux >= kPlaceCount || push->aux == kPlaceConst ||
        !SlotFits(push->a) || KeptAt(push->aux, push->a) >= 0 || RealFact(push->aux, push->a) >= 0) {
      return false;
    }
    const int32_t propertyAt = next + VMOp_Words(*conv) + VMOp_Words(*push);
    const VMOp* property = record(propertyAt);
    if (!property || (property->kind != kOpPushProperty && property->kind != kOpPopProperty) || property->aux != 1 ||
        property->b < 0 || static_cast<size_t>(property->b) >= d_->names.size()) {
      return false;
    }
    const bool store = property->kind == kOpPopProperty;
    const int32_t after = propertyAt + VMOp_Words(*property);
    Note(push->aux, push->a, 2);
    if (store) {
      RequireItems(16, plain);
    } else {
      RequirePushRoom(16, plain);
    }
    BeforeCall();
    const Gp base = Base(x86::rdi, push->aux);
    a_.lea(x86::rdi, x86::ptr(base, push->a * 16));
    a_.mov(x86::rsi, Imm(reinterpret_cast<uint64_t>(d_->names[static_cast<size_t>(property->b)].get())));
    a_.mov(x86::edx, Imm(static_cast<uint32_t>(op.a)));
    a_.lea(x86::rcx, x86::ptr(kSp, store ? 0 : -16));
    a_.mov(x86::r8d, Imm(store ? 1 : 0));
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_vmObjectMode.fastNamed)));
    return CallObjectRoute(store, after, plain);
  }

  // Calls the object mode's route whose address is in rax, with its arguments
  // laid: to plain where it does not take the access, else on to after with
  // the value read pushed or the value stored popped.
  bool CallObjectRoute(bool store, int32_t after, const Label& plain) {
    CallC(x86::qword_ptr(x86::rax));
    AfterCall();
    a_.test(x86::al, x86::al);
    a_.jz(plain);
    // The property instructions keep no facts (a store may reach the locals).
    facts_.clear();
    if (store) {
      a_.add(kSp, 16);
      // A store into a slot of an object that is also a place (self).
      a_.mov(x86::rax, kSp);
      RequireKeptReals(after);
    } else {
      a_.sub(kSp, 16);
    }
    Jump(after);
    return true;
  }

  // The push of a place's value, the push of another's and the read or
  // store of the property (or element) of the object the second holds that
  // the first names (o[key] with key and o in places), taken at once by the
  // object mode's route without pushing either: on to the record after
  // them, or to plain, where the records run one by one, when the route
  // does not take them. (A key the loop keeps as a real in a register is
  // an element's index: those records run one by one.)
  bool KeyInPlace(const VMOp& op, int32_t next, const Label& plain) {
    auto record = [&](int32_t at) -> const VMOp* { return at > 0 && at < d_->count ? &d_->ops[at] : nullptr; };
    if (op.aux == kPlaceConst || KeptAt(op.aux, op.a) >= 0 || RealFact(op.aux, op.a) >= 0) return false;
    const VMOp* push = record(next);
    if (!push || push->kind != kOpPushPlace || push->aux >= kPlaceCount || push->aux == kPlaceConst ||
        !SlotFits(push->a) || KeptAt(push->aux, push->a) >= 0 || RealFact(push->aux, push->a) >= 0) {
      return false;
    }
    const int32_t propertyAt = next + VMOp_Words(*push);
    const VMOp* property = record(propertyAt);
    if (!property || (property->kind != kOpPushProperty && property->kind != kOpPopProperty) || property->aux != 1 ||
        property->b < 0 || static_cast<size_t>(property->b) >= d_->names.size()) {
      return false;
    }
    const bool store = property->kind == kOpPopProperty;
    const int32_t after = propertyAt + VMOp_Words(*property);
    Note(op.aux, op.a, 0);
    Note(push->aux, push->a, 2);
    if (store) {
      RequireItems(16, plain);
    } else {
      RequirePushRoom(16, plain);
    }
    BeforeCall();
    a_.lea(x86::rdi, x86::ptr(Base(x86::rdi, push->aux), push->a * 16));
    a_.lea(x86::rsi, x86::ptr(Base(x86::rsi, op.aux), op.a * 16));
    a_.mov(x86::rdx, Imm(reinterpret_cast<uint64_t>(d_->names[static_cast<size_t>(property->b)].get())));
    a_.lea(x86::rcx, x86::ptr(kSp, store ? 0 : -16));
    a_.mov(x86::r8d, Imm(store ? 1 : 0));
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_vmObjectMode.fastKeyed)));
    return CallObjectRoute(store, after, plain);
  }

  bool Variable(int32_t index, const VMOp& op, int32_t next, const Label& out) {
    const bool builtin = op.kind == kOpPushBuiltin || op.kind == kOpPopBuiltin;
    if (builtin && !(op.aux & kBuiltinDirect)) return false;
    if (builtin && (op.aux & kBuiltinField)) return Field(op, next, out);
    if (!builtin) {
      // The target's own read or store goes on to next; the plain loop's,
      // for what it does not find, is cold code that goes there as well,
      // knowing what holds after a call.
      Label slow = a_.newLabel();
      if (!Target(op, next, out, slow)) return false;
      DropStack();
      headReached_ |= next == loop_->head;
      const Label on = LabelOf(next);
      cold_.push_back([this, index, &op, next, out, slow, on] {
        a_.bind(slow);
        CallVariable(index, op, next, out);
        a_.jmp(on);
      });
      return true;
    }
    CallVariable(index, op, next, out);
    Goto(next);
    return true;
  }
  // The plain loop's read or store of a variable, called: the stack pointer
  // it gives back in kSp (out when it fails).
  void CallVariable(int32_t index, const VMOp& op, int32_t next, const Label& out) {
    if (op.kind == kOpPushBuiltin) RequirePushRoom((op.aux & (kBuiltinIndexed | kBuiltinTargetOnStack)) ? 8 : 16, out);
    if (op.kind == kOpPushTarget) RequirePushRoom(16, out);
    BeforeCall();
    a_.mov(x86::rdi, kState);
    a_.mov(x86::rsi, kSp);
    const void* call;
    switch (op.kind) {
      case kOpPushBuiltin:
        a_.mov(x86::rdx, Imm(reinterpret_cast<uint64_t>(&op)));
        call = reinterpret_cast<const void*>(&VM_JitPushBuiltin);
        break;
      case kOpPopBuiltin:
        a_.mov(x86::rdx, Imm(reinterpret_cast<uint64_t>(&op)));
        a_.mov(x86::ecx, Imm(PcOf(index)));
        call = reinterpret_cast<const void*>(&VM_JitPopBuiltin);
        break;
      case kOpPushTarget:
        a_.mov(x86::rdx, Imm(reinterpret_cast<uint64_t>(&op)));
        call = reinterpret_cast<const void*>(&VM_JitPushTarget);
        break;
      default:
        a_.mov(x86::rdx, Imm(reinterpret_cast<uint64_t>(&op)));
        call = reinterpret_cast<const void*>(&VM_JitPopTarget);
        break;
    }
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(call)));
    CallC(x86::rax);
    // The call may have laid the frame, which moves a script's locals out of
    // its call's block.
    if (loop_->entry) LoadBases();
    AfterCall();
    a_.test(x86::rax, x86::rax);
    a_.jz(out);
    // A variable's getter or setter that changed a kept slot.
    RequireKeptReals(next);
    if (op.kind == kOpPopBuiltin) {
      // A store that ended the run: out after it, where the plain loop sees
      // the error.
      Label stored = a_.newLabel();
      a_.test(x86::al, Imm(1));
      a_.jz(stored);
      a_.lea(kSp, x86::ptr(x86::rax, -1));
      a_.jmp(ExitAt(next));
      a_.bind(stored);
    }
    a_.mov(kSp, x86::rax);
  }

  // A variable of an instance by id, found in the instance-id table as the
  // plain loop finds it and read or stored as it does; other targets (an
  // object: its first live instance) go on at slow, where the plain loop's
  // own read is called. False when the record has no inline form. idReg:
  // the id of a target on the stack is in that register instead, and the
  // stack holds only what is under it (see IdFromPlace); the code leaves the
  // register as it is. knownId: the id is that constant instead (with an
  // idReg, which is not read).
  bool Target(const VMOp& op, int32_t next, const Label& out, const Label& slow, const Gp* idReg = nullptr,
              int32_t knownId = 0) {
    static const BuiltinInstanceLayout layout = BuiltinVariable_InstanceLayout();
    const bool push = op.kind == kOpPushTarget;
    const bool onStack = op.aux != 0;
    const int type = op.b & 0xFF;
    const int size = push ? 0 : VM_ItemSize(type);
    if (!push && type != kTypeVariable && type != kTypeReal && type != kTypeInt32 && type != kTypeInt64) return false;
    if (op.a < 0 || !SlotFits(op.a)) return false;
    if (idReg && !onStack) return false;
    const int at = onStack && !idReg ? 8 : 0;  // the value a store stores
    // eax: the id; a read of an object's variable takes its first live
    // instance, every other target below the ids goes to slow (a store
    // takes only ids).
    if (onStack && knownId >= kInstanceIdBase) {
      if (size) RequireItems(size, out);
      a_.mov(x86::eax, Imm(knownId));
      FindById(out);
    } else if (onStack) {
      if (at + size) RequireItems(at + size, out);
      if (idReg) {
        a_.mov(x86::eax, idReg->r32());
      } else {
        a_.mov(x86::eax, x86::dword_ptr(kSp));
      }
      a_.cmp(x86::eax, Imm(kInstanceIdBase));
      if (push) {
        Label byId = a_.newLabel(), found = a_.newLabel();
        a_.jge(byId);
        FindFirstLive(slow);
        a_.jmp(found);
        a_.bind(byId);
        FindById(out);
        a_.bind(found);
      } else {
        a_.jl(out);
        FindById(out);
      }
    } else {
      const int32_t target = push ? op.b : op.target;
      if (target < kInstanceIdBase) {
        if (!push) return false;
        if (target < 0) {
          a_.jmp(slow);
          return true;  // (nothing after it: the caller's way on is slow's)
        }
        FindFirstLive(slow, target);
      } else {
        if (size) RequireItems(size, out);
        a_.mov(x86::eax, Imm(target));
        FindById(out);
      }
    }
    // rdx: the slot (an instance with slots has them).
    a_.cmp(x86::dword_ptr(x86::rdi, layout.slotCount), Imm(op.a));
    a_.jle(out);
    a_.mov(x86::rdx, x86::qword_ptr(x86::rdi, layout.slots));
    if (op.a) a_.add(x86::rdx, Imm(op.a * 16));
    if (push) {
      RequirePlain(x86::dword_ptr(x86::rdx, 12), out);
      RequirePushRoom(at ? 8 : 16, out);
      CopyValue(x86::ptr(x86::rdx), at ? 8 : 16);
    } else {
      RequireHoldsNothing(x86::rdx, out);
      if (type == kTypeVariable) {
        RequirePlain(x86::dword_ptr(kSp, at + 12), out);
        a_.mov(x86::r8, x86::qword_ptr(kSp, at));
        a_.mov(x86::r9, x86::qword_ptr(kSp, at + 8));
        if (op.b & 0x100) a_.and_(x86::r9, Imm(static_cast<int32_t>(~kDeletable)));
        a_.mov(x86::qword_ptr(x86::rdx), x86::r8);
        a_.mov(x86::qword_ptr(x86::rdx, 8), x86::r9);
      } else {
        if (!ItemAsReal(type, x86::ptr(kSp, at))) return false;
        a_.movsd(x86::qword_ptr(x86::rdx), x86::xmm0);
        a_.mov(x86::qword_ptr(x86::rdx, 8), Imm(0));
      }
      a_.add(kSp, at + size);
    }
    if (idReg) StackDone(size, push ? 16 : 0);
    Goto(next);
    return true;
  }

  // rdi: the instance whose id eax holds, found in the instance-id table as
  // the plain loop finds it, when it is not being destroyed; else to out.
  // The record's cell gives it at once while the table has not changed
  // since it was found there; the look in the table is cold code.
  void FindById(const Label& out) {
    static const BuiltinInstanceLayout layout = BuiltinVariable_InstanceLayout();
    using Table = Hash<CInstance>;
    IdCell* cell = &loop_->idCells.emplace_back();
    Label miss = a_.newLabel(), have = a_.newLabel();
    a_.mov(x86::r8, Imm(reinterpret_cast<uint64_t>(&g_instanceIdHash)));
    a_.mov(x86::r11, Imm(reinterpret_cast<uint64_t>(cell)));
    a_.mov(x86::rdx, x86::qword_ptr(x86::r8, offsetof(Table, generation)));
    a_.cmp(x86::rdx, x86::qword_ptr(x86::r11, offsetof(IdCell, generation)));
    a_.jne(miss);
    // (The cell's id is the 32-bit id, sign-extended.)
    a_.cmp(x86::eax, x86::dword_ptr(x86::r11, offsetof(IdCell, id)));
    a_.jne(miss);
    a_.mov(x86::rdi, x86::qword_ptr(x86::r11, offsetof(IdCell, instance)));
    a_.bind(have);
    a_.cmp(x86::byte_ptr(x86::rdi, layout.markedForDestruction), Imm(0));
    a_.jne(out);
    cold_.push_back([this, miss, have, out] {
      // rdx: the first element of the id's bucket; on to its instance.
      Label walk = a_.newLabel(), found = a_.newLabel();
      a_.bind(miss);
      a_.movsxd(x86::rax, x86::eax);
      a_.mov(x86::rdx, x86::qword_ptr(x86::r8, offsetof(Table, buckets)));
      a_.test(x86::rdx, x86::rdx);
      a_.jz(out);
      a_.mov(x86::ecx, x86::dword_ptr(x86::r8, offsetof(Table, mask)));
      a_.and_(x86::ecx, x86::eax);
      a_.shl(x86::rcx, 4);
      static_assert(sizeof(Table::Bucket) == 16, "buckets are two pointers");
      a_.mov(x86::rdx, x86::qword_ptr(x86::rdx, x86::rcx, 0, offsetof(Table::Bucket, first)));
      a_.bind(walk);
      a_.test(x86::rdx, x86::rdx);
      a_.jz(out);
      a_.cmp(x86::qword_ptr(x86::rdx, offsetof(Table::Element, key)), x86::rax);
      a_.je(found);
      a_.mov(x86::rdx, x86::qword_ptr(x86::rdx, offsetof(Table::Element, next)));
      a_.jmp(walk);
      a_.bind(found);
      a_.mov(x86::rdi, x86::qword_ptr(x86::rdx, offsetof(Table::Element, value)));
      a_.test(x86::rdi, x86::rdi);
      a_.jz(out);
      a_.mov(x86::rdx, x86::qword_ptr(x86::r8, offsetof(Table, generation)));
      a_.mov(x86::qword_ptr(x86::r11, offsetof(IdCell, generation)), x86::rdx);
      a_.mov(x86::qword_ptr(x86::r11, offsetof(IdCell, id)), x86::rax);
      a_.mov(x86::qword_ptr(x86::r11, offsetof(IdCell, instance)), x86::rdi);
      a_.jmp(have);
    });
  }

  // A with-block's popenv that goes on to the block's next instance, as the
  // plain loop steps to it: the record's cursor steps back, self becomes the
  // instance and self's places follow it (here when it has at least the
  // slots of the last; by the plain loop's own step otherwise); then round
  // the body again. The block's end, its form that leaves early and a block
  // of two (whose record holds the second instance itself, not a queue)
  // leave to the plain loop. (Loops only: a call's native code runs with
  // places of its own.)
  bool PopEnv(const VMOp& op, int32_t target, const Label& out) {
    static const BuiltinInstanceLayout layout = BuiltinVariable_InstanceLayout();
    if (op.aux != 0 || loop_->entry || target < 0 || target >= d_->count) return false;
    Label slow = a_.newLabel(), stepped = a_.newLabel();
    RequireItems(kVMWithRecordBytes, out);
    BeforeCall();
    // rdi: the next instance.
    a_.cmp(x86::qword_ptr(kSp, 8), Imm(0));
    a_.je(out);
    a_.mov(x86::rdx, x86::qword_ptr(kSp));
    a_.mov(x86::rdi, x86::qword_ptr(x86::rdx, -8));
    a_.test(x86::rdi, x86::rdi);
    a_.jz(out);
    a_.sub(x86::rdx, 8);
    a_.mov(x86::qword_ptr(kSp), x86::rdx);
    a_.mov(x86::rax, x86::qword_ptr(kState, kStateCtx));
    a_.mov(x86::qword_ptr(x86::rax, offsetof(VMExec, self)), x86::rdi);
    a_.cmp(x86::byte_ptr(kPlaces, g_vmJitPlacesAdjusted), Imm(0));
    a_.jne(slow);
    a_.mov(x86::rcx, x86::qword_ptr(x86::rdi, layout.slots));
    a_.test(x86::rcx, x86::rcx);
    a_.jz(slow);
    a_.mov(x86::edx, x86::dword_ptr(x86::rdi, layout.slotCount));
    a_.test(x86::edx, x86::edx);
    a_.jle(slow);
    a_.cmp(x86::edx, x86::dword_ptr(kPlaces, kPlaceSelf * kPlaceStride + 8));
    a_.jb(slow);
    for (int p : {int(kPlaceSelf), int(kPlaceSelfOrGlobal)}) {
      a_.mov(x86::qword_ptr(kPlaces, p * kPlaceStride), x86::rcx);
      a_.mov(x86::dword_ptr(kPlaces, p * kPlaceStride + 8), x86::edx);
    }
    a_.jmp(stepped);
    a_.bind(slow);
    a_.mov(x86::rdi, kState);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_JitStepSelf)));
    CallC(x86::rax);
    a_.bind(stepped);
    AfterCall();
    // Self's slots may be a kept base.
    LoadBases();
    Goto(target);
    return true;
  }

  // rdi: the first instance on the list of the object whose index eax holds
  // that is neither being destroyed nor deactivated, found as the plain loop
  // finds it; else to none (also for an index past the by-index array, which
  // the plain loop looks for in the object table).
  // (known: the index is that constant, below the ids, and eax is not read.)
  void FindFirstLive(const Label& none, int32_t known = -1) {
    static_assert(kInstanceIdBase < (INT32_MAX >> 3), "an index below the ids is a displacement");
    using Node = SLinkedList<CInstance>::Node;
    static const int32_t first = MemberOffset(&CObject::instances) + MemberOffset(&SLinkedList<CInstance>::first);
    static const int32_t marked = MemberOffset(&CInstance::markedForDestruction);
    static const int32_t deactivated = MemberOffset(&CInstance::deactivated);
    Label walk = a_.newLabel(), next = a_.newLabel();
    a_.mov(x86::r8, Imm(reinterpret_cast<uint64_t>(&g_objectsByIndexSize)));
    if (known >= 0) {
      a_.cmp(x86::dword_ptr(x86::r8), Imm(known));
      a_.jbe(none);
    } else {
      a_.cmp(x86::eax, x86::dword_ptr(x86::r8));
      a_.jae(none);
    }
    a_.mov(x86::r8, Imm(reinterpret_cast<uint64_t>(&g_objectsByIndex)));
    a_.mov(x86::rdx, x86::qword_ptr(x86::r8));
    if (known >= 0) {
      a_.mov(x86::rdx, x86::qword_ptr(x86::rdx, known * 8));
    } else {
      a_.mov(x86::rdx, x86::qword_ptr(x86::rdx, x86::rax, 3));
    }
    a_.test(x86::rdx, x86::rdx);
    a_.jz(none);
    a_.mov(x86::rdx, x86::qword_ptr(x86::rdx, first));
    a_.bind(walk);
    a_.test(x86::rdx, x86::rdx);
    a_.jz(none);
    a_.mov(x86::rdi, x86::qword_ptr(x86::rdx, offsetof(Node, value)));
    a_.cmp(x86::byte_ptr(x86::rdi, marked), Imm(0));
    a_.jne(next);
    a_.cmp(x86::byte_ptr(x86::rdi, deactivated), Imm(0));
    a_.jne(next);
    // (Mostly the first is live: the step to the next is cold code.)
    cold_.push_back([this, walk, next] {
      a_.bind(next);
      a_.mov(x86::rdx, x86::qword_ptr(x86::rdx, offsetof(Node, next)));
      a_.jmp(walk);
    });
  }

  // A built-in variable of self, other or an instance by id that is a
  // single-precision field of the instance, or an element of self's or
  // other's array field of whole numbers (the alarms), read or stored as the
  // plain loop does.
  // (idPlace: the push of the local whose real gives idReg.)
  bool Field(const VMOp& op, int32_t next, const Label& out, const Gp* idReg = nullptr, int32_t knownId = 0,
             const VMOp* idPlace = nullptr) {
    static const BuiltinInstanceLayout layout = BuiltinVariable_InstanceLayout();
    const bool push = op.kind == kOpPushBuiltin;
    const bool element = (op.aux & kBuiltinIndexed) != 0;
    const bool idOnStack = (op.aux & kBuiltinTargetOnStack) != 0;
    const int type = op.b & 0xFF;
    const int size = push ? 0 : VM_ItemSize(type);
    if (!push && type != kTypeVariable && type != kTypeReal && type != kTypeInt32 && type != kTypeInt64) return false;
    if (element && (op.aux & kBuiltinTarget)) return false;
    if (idReg && !idOnStack) return false;
    // The id item of a target on the stack (unless idReg holds the id, as
    // in Target), or an element's index, lies below the value a store
    // stores; a read takes its place.
    const int at = (idOnStack && !idReg) || element ? 8 : 0;
    const Step step = push && !element && (!idOnStack || idPlace) ? StepAfter(op, next, idPlace) : Step{};
    if (element) RequireItems(8 + size, out);
    if (!(op.aux & kBuiltinTarget)) {
      a_.mov(x86::rax, x86::qword_ptr(kState, kStateCtx));
      a_.mov(x86::rdi,
             x86::qword_ptr(x86::rax, (op.aux & kBuiltinOther) ? offsetof(VMExec, other) : offsetof(VMExec, self)));
      a_.test(x86::rdi, x86::rdi);
      a_.jz(out);
    } else if (idOnStack) {
      if (at + size) RequireItems(at + size, out);
      if (knownId >= kInstanceIdBase) {
        a_.mov(x86::eax, Imm(knownId));
      } else {
        if (idReg) {
          a_.mov(x86::eax, idReg->r32());
        } else {
          a_.mov(x86::eax, x86::dword_ptr(kSp));
        }
        a_.cmp(x86::eax, Imm(kInstanceIdBase));
        a_.jl(out);
      }
      FindById(out);
    } else {
      // Objects and the other targets below the ids take the handler.
      if (op.target < kInstanceIdBase) return false;
      a_.mov(x86::eax, Imm(op.target));
      FindById(out);
    }
    a_.cmp(x86::dword_ptr(x86::rdi, layout.kindFlag), Imm(kObjectKindInstance));
    a_.jne(out);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_javaScriptMode)));
    a_.cmp(x86::byte_ptr(x86::rax), Imm(0));
    a_.jne(out);
    if (element) ElementAddress(push ? op.b : static_cast<int32_t>(op.fused));
    if (step.store) {
      a_.movss(x86::xmm0, x86::dword_ptr(x86::rdi, op.b));
      const Mem constant = x86::dword_ptr(ConstantLabel(step.bits));
      switch (step.op) {
        case kArithAdd: a_.addss(x86::xmm0, constant); break;
        case kArithSub: a_.subss(x86::xmm0, constant); break;
        default: a_.mulss(x86::xmm0, constant); break;
      }
      PutField(*step.store);
      StackDone(0, 0);
      Goto(step.after);
      return true;
    }
    if (push) {
      RequirePushRoom(16 - at, out);
      if (element) {
        a_.cvtsi2sd(x86::xmm0, x86::dword_ptr(x86::rdi));
      } else {
        a_.cvtss2sd(x86::xmm0, x86::dword_ptr(x86::rdi, op.b));
      }
      a_.sub(kSp, 16 - at);
      a_.movsd(x86::qword_ptr(kSp), x86::xmm0);
      a_.mov(x86::qword_ptr(kSp, 8), Imm(0));
      StackDone(at, 16, x86::xmm0);
    } else {
      if (!at) RequireItems(size, out);
      Xmm cached;
      if ((type == kTypeVariable || type == kTypeReal) && CachedReal(at, type == kTypeVariable, &cached)) {
        a_.movapd(x86::xmm0, cached);
      } else if (type == kTypeVariable) {
        RequirePlain(x86::dword_ptr(kSp, at + 12), out);
        a_.movsd(x86::xmm0, x86::qword_ptr(kSp, at));
      } else if (!ItemAsReal(type, x86::ptr(kSp, at))) {
        return false;
      }
      a_.cvtsd2ss(x86::xmm0, x86::xmm0);
      if (element) {
        // To the nearest whole number, ties to even (the rounding mode's);
        // NaN and out of range give the indefinite value, INT32_MIN.
        a_.cvtss2si(x86::eax, x86::xmm0);
        a_.mov(x86::dword_ptr(x86::rdi), x86::eax);
      } else {
        PutField(op);
      }
      a_.add(kSp, at + size);
      StackDone(at + size, 0);
    }
    // (The failure flags of reads and stores are left as they are: every
    // reader of them clears them before the access it asks about.)
    Goto(next);
    return true;
  }

  // The single-precision value in xmm0 stored into the field of rdi that
  // the store record names (changes xmm1).
  void PutField(const VMOp& store) {
    static const BuiltinInstanceLayout layout = BuiltinVariable_InstanceLayout();
    const int32_t offset = static_cast<int32_t>(store.fused);
    if (store.aux & (kBuiltinPositionX | kBuiltinPositionY)) {
      // A new coordinate, or either one NaN: stored, and the bounding box
      // marked.
      Label changed = a_.newLabel(), done = a_.newLabel();
      a_.ucomiss(x86::xmm0, x86::dword_ptr(x86::rdi, offset));
      a_.jp(changed);
      a_.jne(changed);
      a_.movss(x86::xmm1, x86::dword_ptr(x86::rdi, (store.aux & kBuiltinPositionX) ? layout.y : layout.x));
      a_.ucomiss(x86::xmm1, x86::xmm1);
      a_.jnp(done);
      a_.bind(changed);
      a_.movss(x86::dword_ptr(x86::rdi, offset), x86::xmm0);
      a_.mov(x86::byte_ptr(x86::rdi, layout.bboxDirty), Imm(1));
      a_.bind(done);
    } else {
      a_.movss(x86::dword_ptr(x86::rdi, offset), x86::xmm0);
    }
  }

  // A field's read, a number constant, add, sub or mul over the two, and
  // the store of the answer into the same field of the same instance
  // (x += 2): the store record, the operator and the constant's bits as a
  // single (null store when the records after the read are not those). An
  // id that idPlace's local gives the read (inst.x += 2) must be the one
  // the store takes from the same local.
  struct Step {
    const VMOp* store = nullptr;
    int op = 0;
    uint64_t bits = 0;
    int32_t after = -1;
  };
  // The operator then runs in single precision on the field itself, and
  // nothing is pushed. For a constant that is a single exactly, that is
  // what the records make: the read pushes the field's value exactly, and a
  // sum, difference or product of two singles worked out as a real and
  // rounded to a single is the one worked out as a single (a real has more
  // than twice a single's digits, and two more).
  Step StepAfter(const VMOp& read, int32_t next, const VMOp* idPlace) const {
    auto record = [&](int32_t at) -> const VMOp* {
      return at > 0 && at < d_->count && !(targets_ && targets_->count(at)) ? &d_->ops[at] : nullptr;
    };
    const VMOp* constant = record(next);
    if (!constant || constant->kind != kOpPushConst) return {};
    const int32_t arithAt = next + VMOp_Words(*constant);
    const VMOp* arith = record(arithAt);
    if (!arith || arith->kind != kOpArith || arith->aux > kArithMul) return {};
    const auto word = static_cast<uint32_t>(arith->a);
    if (VM_Type1(word) != constant->aux || VM_Type2(word) != kTypeVariable) return {};
    int32_t storeAt = arithAt + VMOp_Words(*arith);
    if (idPlace) {
      const VMOp* place = record(storeAt);
      if (!place || place->kind != kOpPushPlace || place->aux != idPlace->aux || place->a != idPlace->a) return {};
      const int32_t convAt = storeAt + VMOp_Words(*place);
      const VMOp* conv = record(convAt);
      if (!conv || conv->kind != kOpConv || conv->aux != kTypeVariable || conv->a != kTypeInt32) return {};
      storeAt = convAt + VMOp_Words(*conv);
    }
    const VMOp* store = record(storeAt);
    constexpr uint8_t kAddress = kBuiltinOther | kBuiltinIndexed | kBuiltinTarget | kBuiltinTargetOnStack;
    if (!store || store->kind != kOpPopBuiltin || !IsField(*store) || (store->aux & kAddress) != (read.aux & kAddress) ||
        (store->b & 0xFF) != kTypeVariable || static_cast<int32_t>(store->fused) != read.b ||
        ((read.aux & kBuiltinTarget) && store->target != read.target)) {
      return {};
    }
    const int64_t bits = VMOp_Constant(*constant);
    double value;
    switch (constant->aux) {
      case kTypeReal: std::memcpy(&value, &bits, 8); break;
      case kTypeInt32: value = static_cast<int32_t>(bits); break;
      case kTypeInt64: value = static_cast<double>(bits); break;
      default: return {};
    }
    // (Not a number is not taken, nor a number past the singles.)
    if (!(std::fabs(value) <= FLT_MAX)) return {};
    const auto single = static_cast<float>(value);
    if (static_cast<double>(single) != value) return {};
    uint32_t singleBits;
    std::memcpy(&singleBits, &single, 4);
    return Step{store, static_cast<int>(arith->aux), singleBits, storeAt + VMOp_Words(*store)};
  }

  // The push of a local the loop holds as a real, its conversion to an
  // integer, and a record that takes that integer off the stack as an
  // instance's id (inst.x where inst is a local): the id goes into esi
  // instead, and neither item is pushed. Where the record's inline form
  // does not take the variable, the id item is pushed as the conversion
  // pushes it, and the plain loop runs the record, as it does where the
  // record's own inline form does not take it (and the record after it
  // has one way in, with what is known of the stack). False, nothing done,
  // for every other push.
  bool IdFromPlace(const VMOp& op, int32_t next, const Label& out) {
    int kept = KeptAt(op.aux, op.a);
    if (kept < 0) kept = RealFact(op.aux, op.a);
    if (kept < 0 || next <= 0 || next >= d_->count) return false;
    const VMOp& conv = d_->ops[next];
    if (conv.kind != kOpConv || conv.aux != kTypeVariable || conv.a != kTypeInt32) return false;
    const int32_t at = next + VMOp_Words(conv);
    if (at >= d_->count || (targets_ && (targets_->count(next) || targets_->count(at)))) return false;
    const VMOp& taker = d_->ops[at];
    const bool target = (taker.kind == kOpPushTarget || taker.kind == kOpPopTarget) && taker.aux != 0;
    const bool field = IsField(taker) && (taker.aux & kBuiltinTargetOnStack);
    if (!target && !field) return false;
    const int32_t after = at + VMOp_Words(taker);
    Note(op.aux, op.a, 0);
    // Room for the id item, as the push checks for its value.
    PushRoom(out);
    // The way out: the stack as the conversion leaves it.
    const Label back = a_.newLabel(), exit = ExitAt(at);
    cold_.push_back([this, back, exit] {
      a_.bind(back);
      a_.movsxd(x86::rax, x86::esi);
      a_.sub(kSp, 8);
      a_.mov(x86::qword_ptr(kSp), x86::rax);
      a_.jmp(exit);
    });
    a_.cvttsd2si(x86::esi, KeptReg(kept));
    successor_ = after;
    static const Gp id = x86::rsi;
    if (target) return Target(taker, after, back, back, &id);
    // (A taker that calls nothing keeps the facts of the places.)
    return Field(taker, after, back, &id, 0, &op);
  }

  // Cold code that pushes a constant the record at taker takes, and leaves
  // to the plain loop there (at the push's way out, out, when the stack
  // has no room for it): its label.
  Label PushedOnTheWayOut(int64_t constant, int32_t taker, const Label& out) {
    const Label back = a_.newLabel(), exit = ExitAt(taker);
    cold_.push_back([this, back, exit, out, constant] {
      a_.bind(back);
      RequirePushRoom(8, out);
      a_.sub(kSp, 8);
      a_.mov(x86::rax, Imm(constant));
      a_.mov(x86::qword_ptr(kSp), x86::rax);
      a_.jmp(exit);
    });
    return back;
  }

  // A constant instance id pushed for the read or store of one of its
  // variables straight after (push.i id, then push.v or pop.v by the id on
  // the stack): the instance is found by the constant, which is pushed only
  // on the way out to the plain loop at the taker.
  bool IdFromConstant(const VMOp& op, int32_t next, const Label& out) {
    if (op.aux != kTypeInt32 || next <= 0 || next >= d_->count) return false;
    const int64_t id = VMOp_Constant(op);
    if (id < kInstanceIdBase || id > INT32_MAX || (targets_ && targets_->count(next))) return false;
    const VMOp& taker = d_->ops[next];
    const bool target = (taker.kind == kOpPushTarget || taker.kind == kOpPopTarget) && taker.aux != 0;
    const bool field = IsField(taker) && (taker.aux & kBuiltinTargetOnStack);
    if (!target && !field) return false;
    const int32_t after = next + VMOp_Words(taker);
    const Label back = PushedOnTheWayOut(id, next, out);
    successor_ = after;
    static const Gp unread = x86::rsi;
    const int32_t known = static_cast<int32_t>(id);
    if (target) return Target(taker, after, back, back, &unread, known);
    return Field(taker, after, back, &unread, known);
  }

  // A number constant pushed for add, sub or mul straight after it, over a
  // real or a variable under it (x + 1): the operator takes the constant
  // itself, which is pushed only on the way out to the plain loop at the
  // operator.
  bool ArithWithConstant(const VMOp& op, int32_t next, const Label& out) {
    if (next <= 0 || next >= d_->count || (targets_ && targets_->count(next))) return false;
    const VMOp& arith = d_->ops[next];
    if (arith.kind != kOpArith || arith.aux > kArithMul) return false;
    const uint32_t word = static_cast<uint32_t>(arith.a);
    const int rt = VM_Type1(word), lt = VM_Type2(word);
    if (rt != op.aux || (rt != kTypeInt32 && rt != kTypeInt64 && rt != kTypeReal)) return false;
    // (Over these the operator always has an inline form.)
    if (lt != kTypeVariable && lt != kTypeReal) return false;
    const int64_t constant = VMOp_Constant(op);
    const Label back = PushedOnTheWayOut(constant, next, out);
    const int32_t after = next + VMOp_Words(arith);
    successor_ = after;
    if (!Arith(arith.aux, word, back, &constant)) {
      // (Not reached: what it emitted would run.)
      stackBroken_ = true;
      return true;
    }
    Goto(after);
    return true;
  }

  // rdi: the address of the element of rdi's array of whole numbers at
  // offset whose index is the item on top of the stack (one out of range:
  // the first's).
  void ElementAddress(int32_t offset) {
    static_assert(kInstanceAlarmCount > 0, "the alarms are the array");
    a_.mov(x86::ecx, x86::dword_ptr(kSp));
    a_.xor_(x86::edx, x86::edx);
    a_.cmp(x86::ecx, Imm(kInstanceAlarmCount));
    a_.cmovae(x86::ecx, x86::edx);
    a_.lea(x86::rdi, x86::ptr(x86::rdi, x86::rcx, 2, offset));
  }

  // xmm0: a number item of the type at mem as a real.
  bool ItemAsReal(int type, Mem mem) {
    switch (type) {
      case kTypeReal:
        mem.setSize(8);
        a_.movsd(x86::xmm0, mem);
        return true;
      case kTypeInt32:
        mem.setSize(4);
        a_.cvtsi2sd(x86::xmm0, mem);
        return true;
      case kTypeInt64:
        mem.setSize(8);
        a_.cvtsi2sd(x86::xmm0, mem);
        return true;
      default:
        return false;
    }
  }

  // One operand of an operator as Op_FastNumber reads it: into xmm, with
  // real set when it is real (or a variable, which must hold a real).
  bool Number(int type, int offset, const Xmm& x, bool* real, const Label& fail) {
    Xmm cached;
    if ((type == kTypeVariable || type == kTypeReal) && CachedReal(offset, type == kTypeVariable, &cached)) {
      a_.movapd(x, cached);
      *real = true;
      return true;
    }
    switch (type) {
      case kTypeReal:
        a_.movsd(x, x86::qword_ptr(kSp, offset));
        *real = true;
        return true;
      case kTypeInt32:
        a_.cvtsi2sd(x, x86::dword_ptr(kSp, offset));
        return true;
      case kTypeInt64:
        a_.cvtsi2sd(x, x86::qword_ptr(kSp, offset));
        return true;
      case kTypeVariable:
        RequireReal(x86::dword_ptr(kSp, offset + 12), fail);
        a_.movsd(x, x86::qword_ptr(kSp, offset));
        *real = true;
        return true;
      default:
        return false;
    }
  }

  // add, sub, mul (Op_FastArith). right: the top item, a number of its type
  // rt, is that constant instead, never pushed (see ArithWithConstant).
  bool Arith(int op, uint32_t word, const Label& fail, const int64_t* right = nullptr) {
    if (op > kArithMul) return false;
    if (!right) RequireItems(16, fail);
    if (((word >> 16) & 0xFF) == 0x22) {
      if (right) return false;
      a_.mov(x86::eax, x86::dword_ptr(kSp, 8));
      switch (op) {
        case kArithAdd: a_.add(x86::eax, x86::dword_ptr(kSp)); break;
        case kArithSub: a_.sub(x86::eax, x86::dword_ptr(kSp)); break;
        default: a_.imul(x86::eax, x86::dword_ptr(kSp)); break;
      }
      a_.movsxd(x86::rax, x86::eax);
      a_.mov(x86::qword_ptr(kSp, 8), x86::rax);
      a_.add(kSp, 8);
      StackDone(16, 8);
      return true;
    }
    const int rt = VM_Type1(word), lt = VM_Type2(word);
    const int rsize = right ? 0 : VM_ItemSize(rt), lsize = VM_ItemSize(lt);
    bool real = false;
    if (right) {
      RequireItems(lsize, fail);
    } else if (rsize + lsize > 16) {
      RequireItems(rsize + lsize, fail);
    }
    // add over string items joins them; over two variables, when they are
    // not numbers.
    const auto textual = [](int t) { return t == kTypeString || t == kTypeVariable; };
    const bool join = op == kArithAdd && textual(rt) && textual(lt) && rsize > 0 && lsize > 0;
    if (join && (rt == kTypeString || lt == kTypeString)) {
      JoinStrings(word, fail);
      StackLost();
      return true;
    }
    const bool variables = join && rt == kTypeVariable && lt == kTypeVariable;
    Label strings = variables ? a_.newLabel() : fail;
    if (right) {
      double value;
      switch (rt) {
        case kTypeReal: std::memcpy(&value, right, 8); real = true; break;
        case kTypeInt32: value = static_cast<int32_t>(*right); break;
        case kTypeInt64: value = static_cast<double>(*right); break;
        default: return false;
      }
      uint64_t bits;
      std::memcpy(&bits, &value, 8);
      a_.movsd(x86::xmm1, x86::qword_ptr(ConstantLabel(bits)));
    } else if (!Number(rt, 0, x86::xmm1, &real, strings)) {
      return false;
    }
    if (!Number(lt, rsize, x86::xmm0, &real, strings) || !real) return false;
    switch (op) {
      case kArithAdd: a_.addsd(x86::xmm0, x86::xmm1); break;
      case kArithSub: a_.subsd(x86::xmm0, x86::xmm1); break;
      default: a_.mulsd(x86::xmm0, x86::xmm1); break;
    }
    int top = rsize + lsize;
    const bool whole = rt == kTypeVariable || lt == kTypeVariable;
    if (whole) {
      top -= 16;
      a_.movsd(x86::qword_ptr(kSp, top), x86::xmm0);
      a_.mov(x86::qword_ptr(kSp, top + 8), Imm(0));
    } else {
      top -= 8;
      a_.movsd(x86::qword_ptr(kSp, top), x86::xmm0);
    }
    if (top) a_.add(kSp, top);
    if (variables) {
      // (Strings are cold code.)
      Label end = a_.newLabel();
      a_.bind(end);
      cold_.push_back([this, strings, word, fail, end] {
        a_.bind(strings);
        JoinStrings(word, fail);
        a_.jmp(end);
      });
      StackLost();
    } else {
      StackDone(rsize + lsize, whole ? 16 : 8, x86::xmm0, whole);
    }
    return true;
  }
  // The plain loop's join of two string items, called.
  void JoinStrings(uint32_t word, const Label& fail) {
    a_.mov(x86::rdi, kSp);
    a_.mov(x86::rsi, x86::qword_ptr(kState, kStateFrame));
    a_.mov(x86::edx, Imm(word));
    CallOut(reinterpret_cast<const void*>(&VM_JitJoinStrings));
    a_.test(x86::rax, x86::rax);
    a_.jz(fail);
    a_.mov(kSp, x86::rax);
  }

  // The record of the operator when the constant push op, the record at
  // next and the one after it are two 32-bit integer constants and add, sub
  // or mul over them; else -1.
  int32_t FoldsIntegers(const VMOp& op, int32_t next) const {
    if (op.aux != kTypeInt32 || next >= d_->count) return -1;
    const VMOp& second = d_->ops[next];
    if (second.kind != kOpPushConst || second.aux != kTypeInt32) return -1;
    const int32_t third = next + VMOp_Words(second);
    if (third >= d_->count) return -1;
    const VMOp& arith = d_->ops[third];
    if (arith.kind != kOpArith || arith.aux > kArithMul) return -1;
    return ((static_cast<uint32_t>(arith.a) >> 16) & 0xFF) == 0x22 ? third : -1;
  }

  // set (Op_FastCompare): a bool item over the operands; or, given the
  // record of the branch after it, the operands taken and the branch made
  // on the answer (the bool is made only where strings are compared, and
  // that branch record takes it).
  bool Compare(int relation, uint32_t word, const Label& fail, int32_t branch = -1) {
    if (relation < 1 || relation > 6) return false;
    const int rt = VM_Type1(word), lt = VM_Type2(word);
    const int rsize = VM_ItemSize(rt), lsize = VM_ItemSize(lt);
    if (rsize == 0 || lsize == 0) return false;
    RequireItems(rsize + lsize, fail);
    if (rt == kTypeString || lt == kTypeString) {
      if ((rt != kTypeString && rt != kTypeVariable) || (lt != kTypeString && lt != kTypeVariable)) return false;
      CompareStrings(relation, word, fail);
      StackLost();
      if (branch >= 0) Goto(branch);
      return true;
    }
    // Two variables: numbers, or else strings.
    const bool variables = rt == kTypeVariable && lt == kTypeVariable;
    Label strings = variables ? a_.newLabel() : fail;
    Label end = a_.newLabel();
    const int32_t taken = rsize + lsize;
    if (rt == kTypeInt32 && lt == kTypeInt32) {
      a_.movsxd(x86::rax, x86::dword_ptr(kSp, 8));
      a_.movsxd(x86::rcx, x86::dword_ptr(kSp));
      a_.sub(x86::rax, x86::rcx);
      a_.cvtsi2sd(x86::xmm0, x86::rax);
      a_.xorpd(x86::xmm1, x86::xmm1);
    } else {
      bool real = false;
      if (!Number(rt, 0, x86::xmm1, &real, strings) || !Number(lt, rsize, x86::xmm0, &real, strings) || !real) {
        return false;
      }
    }
    Label yes = a_.newLabel(), done = a_.newLabel();
    if (branch >= 0) {
      if (variables) {
        // Strings: the bool made as the plain loop makes it, for the branch
        // record to take (the call keeps none of the stack's registers).
        Label numbers = a_.newLabel();
        a_.jmp(numbers);
        a_.bind(strings);
        const Facts facts = facts_;
        const int32_t room = room_;
        CompareStrings(relation, word, fail);
        DropStack();
        room_ = -1;
        Jump(branch);
        facts_ = facts;
        room_ = room;
        a_.bind(numbers);
      }
      a_.add(kSp, taken);
      StackDone(taken, 0);
      const VMOp& b = d_->ops[branch];
      const int32_t after = branch + VMOp_Words(b);
      Decide([&](const Label& to, bool when) { Relation(relation, to, when); }, b.kind == kOpBranchTrue,
             PcOf(branch), PcOf(after), b.a, after);
      return true;
    }
    Relation(relation, yes);
    a_.xor_(x86::eax, x86::eax);
    a_.jmp(done);
    a_.bind(yes);
    a_.mov(x86::eax, 1);
    a_.bind(done);
    const int top = taken - 8;
    a_.mov(x86::qword_ptr(kSp, top), x86::rax);
    a_.add(kSp, top);
    if (variables) {
      a_.jmp(end);
      a_.bind(strings);
      CompareStrings(relation, word, fail);
      a_.bind(end);
      StackLost();
    } else {
      StackDone(taken, 8);
    }
    return true;
  }
  // Out to fail unless the string table is still the one read when the
  // code was made and holds entry index, and the kept values are those of
  // then (rax).
  void RequireStringTable(int32_t index, const Label& fail) {
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_gameDataStringsStamp)));
    a_.cmp(x86::dword_ptr(x86::rax), Imm(g_gameDataStringsStamp));
    a_.jne(fail);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_stringConstantsEpoch)));
    a_.cmp(x86::dword_ptr(x86::rax), Imm(g_stringConstantsEpoch));
    a_.jne(fail);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_gameData)));
    a_.cmp(x86::qword_ptr(x86::rax, offsetof(GameDataState, stringTable)), Imm(0));
    a_.je(fail);
    a_.cmp(x86::dword_ptr(x86::rax, offsetof(GameDataState, stringCount)), Imm(index));
    a_.jbe(fail);
  }

  // push.s of an entry that has a kept value: that value's address with one
  // more reference, while the string table and the kept values are those
  // read now.
  // Straight before an equality test of a string item with it (set.s.v or
  // set.s.s, eq or ne) the test is made without the push where the item's
  // string is the constant itself or differs from it at the first byte (the
  // one-byte texts, which the string functions share, are found by address);
  // the item is released there. Every other case pushes and calls.
  bool PushConstantString(const VMOp& op, int32_t next, const Label& out) {
    if (op.a < 0) return false;
    RefString* k = VM_KeptStringConstant(static_cast<uint32_t>(op.a));
    if (!k) return false;
    const VMOp* test = next < d_->count ? &d_->ops[next] : nullptr;
    const uint32_t word = test ? static_cast<uint32_t>(test->a) : 0;
    const int lt = VM_Type2(word);
    const bool fused = test && test->kind == kOpCompare && (test->aux == 3 || test->aux == 4) &&
                       VM_Type1(word) == kTypeString && (lt == kTypeString || lt == kTypeVariable);
    Label slowPush = a_.newLabel(), done = a_.newLabel();
    RequireStringTable(op.a, slowPush);
    if (!fused) {
      a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(k)));
      a_.add(x86::dword_ptr(x86::rax, offsetof(RefString, refCount)), 1);
      a_.jmp(done);
      a_.bind(slowPush);
      a_.mov(x86::edi, Imm(static_cast<uint32_t>(op.a)));
      CallOut(reinterpret_cast<const void*>(&VM_StringConstant));
      a_.bind(done);
      a_.sub(kSp, 8);
      a_.mov(x86::qword_ptr(kSp), x86::rax);
      StackLost();
      Goto(next);
      return true;
    }
    const int relation = test->aux;
    const int lsize = VM_ItemSize(lt);
    const int32_t after = next + VMOp_Words(*test);
    Label slow = a_.newLabel(), same = a_.newLabel(), release = a_.newLabel(), push = a_.newLabel();
    RequireItems(lsize, out);
    if (lt == kTypeVariable) {
      a_.cmp(x86::dword_ptr(kSp, 12), Imm(VALUE_STRING));
      a_.jne(slow);
    }
    a_.mov(x86::rcx, x86::qword_ptr(kSp));
    a_.test(x86::rcx, x86::rcx);
    a_.jz(slow);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(k)));
    a_.cmp(x86::rcx, x86::rax);
    a_.je(same);
    a_.mov(x86::rdx, x86::qword_ptr(x86::rcx, offsetof(RefString, text)));
    a_.test(x86::rdx, x86::rdx);
    a_.jz(slow);
    a_.cmp(x86::byte_ptr(x86::rdx), Imm(static_cast<int8_t>(k->text[0])));
    a_.je(slow);
    a_.mov(x86::esi, Imm(relation == 4 ? 1 : 0));
    a_.jmp(release);
    a_.bind(same);
    a_.mov(x86::esi, Imm(relation == 3 ? 1 : 0));
    a_.bind(release);
    a_.mov(x86::edx, x86::dword_ptr(x86::rcx, offsetof(RefString, refCount)));
    a_.cmp(x86::edx, 1);
    a_.jle(slow);
    a_.sub(x86::edx, 1);
    a_.mov(x86::dword_ptr(x86::rcx, offsetof(RefString, refCount)), x86::edx);
    a_.add(kSp, lsize - 8);
    a_.mov(x86::qword_ptr(kSp), x86::rsi);
    a_.jmp(done);
    // The push and the plain loop's compare, called.
    a_.bind(slow);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(k)));
    a_.add(x86::dword_ptr(x86::rax, offsetof(RefString, refCount)), 1);
    a_.bind(push);
    a_.sub(kSp, 8);
    a_.mov(x86::qword_ptr(kSp), x86::rax);
    CompareStrings(relation, word, ExitAt(next));
    a_.jmp(done);
    a_.bind(slowPush);
    a_.mov(x86::edi, Imm(static_cast<uint32_t>(op.a)));
    CallOut(reinterpret_cast<const void*>(&VM_StringConstant));
    a_.jmp(push);
    a_.bind(done);
    StackLost();
    Goto(after);
    return true;
  }

  // string_length of a string and string_char_at of a string of one byte per
  // character at a real (vm_pure_builtins.cpp) worked out inline, where the
  // argument's string has been measured, another reference to it remains
  // after the call's release, the function's entry is still the one that
  // decoded the record and no profile is taken; every other case goes on to
  // the call after it. Done, on to called.
  bool StringCallInline(const VMOp& op, const Label& called) {
    const bool length = op.aux == kPureStringLength && op.b == 1;
    const bool charAt = op.aux == kPureStringCharAt && op.b == 2;
    if ((!length && !charAt) || op.a < 0 || op.a >= Function_Count() ||
        Function_Entry(op.a)->handler != VM_PureBuiltinHandler(op.aux)) {
      return false;
    }
    Label slow = a_.newLabel();
    a_.cmp(x86::dword_ptr(kSp, 12), Imm(VALUE_STRING));
    a_.jne(slow);
    if (charAt) {
      a_.cmp(x86::dword_ptr(kSp, 28), Imm(VALUE_REAL));
      a_.jne(slow);
    }
    a_.mov(x86::rcx, x86::qword_ptr(kSp));
    a_.test(x86::rcx, x86::rcx);
    a_.jz(slow);
    a_.mov(x86::esi, x86::dword_ptr(x86::rcx, offsetof(RefString, chars)));
    a_.test(x86::esi, x86::esi);
    a_.js(slow);
    a_.cmp(x86::dword_ptr(x86::rcx, offsetof(RefString, refCount)), 1);
    a_.jle(slow);
    if (charAt) {
      a_.mov(x86::rdx, x86::qword_ptr(x86::rcx, offsetof(RefString, text)));
      a_.test(x86::rdx, x86::rdx);
      a_.jz(slow);
      a_.cmp(x86::byte_ptr(x86::rcx, offsetof(RefString, oneByte)), 0);
      a_.je(slow);
    }
    // The entry, in r8.
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&ProfilingFlag)));
    a_.cmp(x86::byte_ptr(x86::rax), 0);
    a_.jne(slow);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_functionCount)));
    a_.cmp(x86::dword_ptr(x86::rax), Imm(op.a));
    a_.jle(slow);
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_functions)));
    a_.mov(x86::r8, x86::qword_ptr(x86::rax));
    a_.add(x86::r8, Imm(static_cast<int64_t>(op.a) * static_cast<int64_t>(sizeof(FunctionEntry))));
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(VM_PureBuiltinHandler(op.aux))));
    a_.cmp(x86::qword_ptr(x86::r8, offsetof(FunctionEntry, handler)), x86::rax);
    a_.jne(slow);
    if (length) {
      a_.sub(x86::dword_ptr(x86::rcx, offsetof(RefString, refCount)), 1);
      a_.cvtsi2sd(x86::xmm0, x86::esi);
      a_.movsd(x86::qword_ptr(kSp), x86::xmm0);
      a_.mov(x86::qword_ptr(kSp, 8), Imm(0));
    } else {
      // The characters before the position (the real truncated; below 1, not
      // a number or out of 32 bits: none), the byte there or 0 past the end,
      // and its shared one-byte text.
      a_.cvttsd2si(x86::eax, x86::qword_ptr(kSp, 16));
      a_.lea(x86::r10d, x86::ptr(x86::rax, -1));
      a_.xor_(x86::r9d, x86::r9d);
      a_.cmp(x86::eax, 1);
      a_.cmovge(x86::r9d, x86::r10d);
      a_.xor_(x86::eax, x86::eax);
      Label past = a_.newLabel();
      a_.cmp(x86::r9d, x86::esi);
      a_.jge(past);
      a_.movzx(x86::eax, x86::byte_ptr(x86::rdx, x86::r9));
      a_.bind(past);
      a_.mov(x86::r10, Imm(reinterpret_cast<uint64_t>(&g_byteStrings[0])));
      a_.mov(x86::rax, x86::qword_ptr(x86::r10, x86::rax, 3));
      a_.test(x86::rax, x86::rax);
      a_.jz(slow);
      a_.add(x86::dword_ptr(x86::rax, offsetof(RefString, refCount)), 1);
      a_.sub(x86::dword_ptr(x86::rcx, offsetof(RefString, refCount)), 1);
      a_.mov(x86::qword_ptr(kSp, 16), x86::rax);
      a_.mov(x86::rax, Imm(static_cast<uint64_t>(VALUE_STRING) << 32));
      a_.mov(x86::qword_ptr(kSp, 24), x86::rax);
      a_.mov(x86::qword_ptr(kSp), Imm(0));
      a_.mov(x86::rax, Imm(static_cast<uint64_t>(VALUE_UNDEFINED) << 32));
      a_.mov(x86::qword_ptr(kSp, 8), x86::rax);
      a_.add(kSp, 16);
    }
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_currentFunction)));
    a_.mov(x86::qword_ptr(x86::rax), x86::r8);
    a_.jmp(called);
    a_.bind(slow);
    return true;
  }

  // The plain loop's compare of two string items, called.
  void CompareStrings(int relation, uint32_t word, const Label& fail) {
    a_.mov(x86::rdi, kSp);
    a_.mov(x86::esi, Imm(word));
    a_.mov(x86::edx, Imm(relation));
    CallOut(reinterpret_cast<const void*>(VM_JitCompareStringsOf(word, relation)));
    a_.test(x86::rax, x86::rax);
    a_.jz(fail);
    a_.mov(kSp, x86::rax);
  }

  // conv (FastConv) among reals, 32-bit integers and variables, and of a
  // string to a variable.
  // The 8-byte item on top becomes a whole value of the kind, rax its
  // payload.
  void ItemToValue(uint32_t kind) {
    a_.sub(kSp, 8);
    a_.mov(x86::qword_ptr(kSp), x86::rax);
    a_.mov(x86::rcx, Imm(static_cast<uint64_t>(kind) << 32));
    a_.mov(x86::qword_ptr(kSp, 8), x86::rcx);
    StackDone(8, 16);
  }
  bool Conv(int source, int target, const Label& fail) {
    if (source == kTypeString && target == kTypeVariable) {
      // The string's one reference moves from the item into the value.
      RequireItems(8, fail);
      RequirePushRoom(8, fail);
      a_.mov(x86::rax, x86::qword_ptr(kSp));
      ItemToValue(VALUE_STRING);
      return true;
    }
    if (source == kTypeBool) {
      // 1 for any item but 0; a variable of it is a bool (whose real no
      // register keeps: it is no real).
      if (target != kTypeInt32 && target != kTypeReal && target != kTypeVariable) return false;
      RequireItems(8, fail);
      if (target == kTypeVariable) RequirePushRoom(8, fail);
      a_.xor_(x86::ecx, x86::ecx);
      a_.cmp(x86::dword_ptr(kSp), Imm(0));
      a_.setne(x86::cl);
      if (target == kTypeInt32) {
        a_.mov(x86::qword_ptr(kSp), x86::rcx);
        StackDone(8, 8);
        return true;
      }
      a_.cvtsi2sd(x86::xmm0, x86::ecx);
      if (target == kTypeReal) {
        a_.movsd(x86::qword_ptr(kSp), x86::xmm0);
        StackDone(8, 8, x86::xmm0, false);
        return true;
      }
      a_.movq(x86::rax, x86::xmm0);
      ItemToValue(VALUE_BOOL);
      return true;
    }
    const bool fromVariable = source == kTypeVariable;
    if ((source != kTypeReal && source != kTypeInt32 && !fromVariable) ||
        (target != kTypeReal && target != kTypeInt32 && target != kTypeVariable) || source == target) {
      return false;
    }
    const int ssize = VM_ItemSize(source);
    RequireItems(ssize, fail);
    const int tsize = target == kTypeVariable ? 16 : 8;
    if (tsize > ssize) RequirePushRoom(tsize - ssize, fail);
    Xmm cached;
    const bool known = (fromVariable || source == kTypeReal) && CachedReal(0, fromVariable, &cached);
    if (fromVariable && !known) {
      Label ok = a_.newLabel();
      LoadKind(x86::rcx, x86::dword_ptr(kSp, 12));
      a_.and_(x86::ecx, Imm(kValueKindMask));
      a_.jz(ok);
      a_.cmp(x86::ecx, Imm(VALUE_BOOL));
      a_.jne(fail);
      a_.bind(ok);
    }
    const int top = ssize - tsize;
    if (known) {
      a_.movapd(x86::xmm0, cached);
    } else if (source == kTypeInt32) {
      a_.cvtsi2sd(x86::xmm0, x86::dword_ptr(kSp));
    } else {
      a_.movsd(x86::xmm0, x86::qword_ptr(kSp));
    }
    if (target == kTypeInt32) {
      if (source == kTypeInt32) return false;
      a_.cvttsd2si(x86::eax, x86::xmm0);
      a_.movsxd(x86::rax, x86::eax);
      a_.mov(x86::qword_ptr(kSp, top), x86::rax);
    } else if (target == kTypeReal) {
      a_.movsd(x86::qword_ptr(kSp, top), x86::xmm0);
    } else {
      a_.movsd(x86::qword_ptr(kSp, top), x86::xmm0);
      a_.mov(x86::qword_ptr(kSp, top + 8), Imm(0));
    }
    a_.add(kSp, top);
    if (target == kTypeInt32) {
      StackDone(ssize, tsize);
    } else {
      StackDone(ssize, tsize, x86::xmm0, target == kTypeVariable);
    }
    return true;
  }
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
