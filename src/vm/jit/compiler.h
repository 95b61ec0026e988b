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
//
// The compiler is one class, declared here; its member functions are
// defined by concern: the walk over the records and the code of each
// (compiler.cpp), the kept slots and what is known of locals and of the
// stack's registers (registers.cpp), operands, elements and arithmetic
// (operands.cpp), script calls, frames and returns (calls.cpp), variables,
// instances by id and with-blocks (variables.cpp), strings and conversions
// (strings.cpp); the entry points and the code of each decoded form in
// code_cache.cpp.
#pragma once

#include <asmjit/x86.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/member_offset.h"
#include "vm/vm_exec.h"
#include "vm/vm_internal.h"
#include "vm/vm_jit.h"
#include "world/object_base.h"

namespace vm_jit {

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

const Gp kState = x86::rbx;
const Gp kSp = x86::r12;
const Gp kPlaces = x86::r13;
const Gp kCounter = x86::r14;
const Xmm kEpsilon = x86::xmm15;

inline bool IsSequence(int kind) {
  return kind >= kOpArithStore && kind != kOpCallBuiltin && kind != kOpLight && kind != kOpPushString &&
         kind != kOpObjectArith && kind != kOpObjectCompare && kind != kOpPushChain && kind != kOpPopChain;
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

  void Run();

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
  struct CallFields {
    Label label;
    uint64_t words[4];
  };
  // What a script call goes to, as found when the caller is compiled.
  struct Callee {
    CCode* code;
    VMBuffer* buffer;
    VMDecoded* decoded;
  };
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

  x86::Assembler& a_;
  const VMDecoded* d_;
  Loop* loop_;
  Label epilogue_;
  Label bare_;   // out without writing the kept slots back (eax set)
  Label retry_;  // a kept slot does not hold a real on the way in
  Label fromC_, loaded_;  // an entry's way in from C, and where it joins the other
  Label unsetValue_;      // 16 bytes of data after the code: an unset value
  std::vector<CallFields> callFields_;  // a call's fields of its callee's state
  std::unordered_map<int32_t, Label> labels_;
  std::unordered_map<int32_t, Label> exits_;
  // Code off the records' straight ways (a table look when a cell misses,
  // the other kinds a check lets through, a branch's way out of the loop,
  // the plain loop's own read of a variable), placed where nothing falls
  // through into it. A piece that goes on to a record names its label when
  // it is queued, with what holds there then; it is emitted later.
  std::vector<std::function<void()>> cold_;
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

  // (Small helpers the concerns share.)
  static int32_t StackKey(int32_t distance) { return INT32_MIN + distance; }
  static bool IsStackKey(int32_t key) { return key < -(1 << 24); }
  static Xmm StackReg(int n) { return x86::xmm(12 + n); }
  // Whether a fact names one of the stack's registers: a stack item's, or
  // a local's that holds the same real (KeptReg(kKeptRegs + n) is
  // StackReg(n)).
  static bool OnStackReg(int32_t key, int value) { return IsStackKey(key) || value >= kKeptRegs; }
  static int StackRegOf(int32_t key, int value) { return IsStackKey(key) ? (value & 0xFF) : value - kKeptRegs; }
  bool KeepsSlots() const { return kept_slots_ && !kept_slots_->empty(); }
  static uint64_t SlotKey(int place, int32_t slot) {
    return static_cast<uint64_t>(place) << 32 | static_cast<uint32_t>(slot);
  }
  static Xmm KeptReg(int n) { return x86::xmm(4 + n); }
  int RealFact(const VMOperand& o) const { return o.element ? -1 : RealFact(o.place, o.slot); }
  void AfterCall() { ReloadKept(); }
  static int32_t PcOf(int32_t index) { return index * 4; }
  // The slot of a place, as a memory operand over reg (which it loads).
  static bool SlotFits(int32_t slot) { return slot >= 0 && slot < kMaxSlot; }
  const RValue& Constant(int32_t slot) const {
    return d_->fused[static_cast<size_t>(slot / kFusedValues)].constants[slot % kFusedValues];
  }
  // Jumps to fail unless the kind word at mem is a plain kind (real, 64-bit
  // integer, bool) as the whole word.
  // dst: the kind of the value whose kind word kind names (its bytes 12 to
  // 15).
  void LoadKind(const Gp& dst, const Mem& kind) { a_.mov(dst.r32(), kind); }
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
  template <typename Operand = Xmm>
  void Apply(int op, const Xmm& x = x86::xmm0, const Operand& y = x86::xmm1) {
    switch (op) {
      case kFusedAdd: a_.addsd(x, y); break;
      case kFusedSub: a_.subsd(x, y); break;
      case kFusedMul: a_.mulsd(x, y); break;
      default: a_.divsd(x, y); break;
    }
  }

  // The walk over the records, labels and jumps, the stack's room, and the code
  // of each record (compiler.cpp).
  void FlushCold();
  Label LabelOf(int32_t index);
  void Goto(int32_t index);
  void Jump(int32_t index);
  bool ReturnsInPlace(int32_t index) const;
  bool ReturnInPlace(int32_t index);
  Label ExitAt(int32_t index);
  void Count(int32_t pc, int32_t next, int32_t resume);
  void Decide(const std::function<void(const Label&, bool)>& test, bool takenOnYes, int32_t pc, int32_t next,
              int32_t target, int32_t after);
  void DecideOn(x86::CondCode cc, bool takenOnYes, int32_t pc, int32_t next, int32_t target, int32_t after);
  void AfterStore(int32_t index, const VMOp& op);
  void RequireRoom(const Label& fail, bool ahead = false);
  int32_t Ahead(int32_t at) const;
  void PushRoom(const Label& fail);
  void RequireItems(int bytes, const Label& fail);
  void RequirePushRoom(int bytes, const Label& fail);
  void Record(int32_t index);
  bool Emit(int32_t index, const VMOp& op, const Label& out);

  // The kept slots, the facts, and the bases of places in registers
  // (registers.cpp).
  bool CachedReal(int32_t distance, bool variable, Xmm* reg) const;
  void DropStack();
  int FreeStackReg();
  void StackDone(int32_t pop, int32_t push, const Xmm& x = Xmm(), bool variable = true);
  void StackLost();
  static bool LeavesStack(const VMOp& op, const VMDecoded* d);
  static bool TellsStack(const VMOp& op);
  static bool IsField(const VMOp& op);
  static void Intersect(Facts& into, const Facts& with);
  static bool HoldsAll(const Facts& now, const Facts& need);
  void Note(int place, int32_t slot, int how);
  int KeptAt(int place, int32_t slot) const;
  int RealFact(int place, int32_t slot) const;
  bool UnsetFact(int place, int32_t slot) const;
  int SteadyReal(const VMOperand& o) const;
  void Stored(int place, int32_t slot, int kept = -1);
  static bool KeepsFacts(const VMOp& op, const VMDecoded* d);
  Mem KeptMem(const KeptSlot& k, const Gp& reg, int& loaded);
  void LoadKept();
  void ReloadKept(bool epsilon = true);
  void StoreKept(const Gp& reg);
  void BeforeCall();
  void LoadBases();
  void RequireKeptReals(int32_t next);
  void KeepPlaces();
  Gp Base(const Gp& reg, int place);

  // Operands, elements, and arithmetic and compares on reals (operands.cpp).
  Label ConstantLabel(uint64_t bits);
  bool OperandFits(const VMOperand& o) const;
  bool TermFits(uint8_t place, int32_t slot) const;
  static Mem FlagsAndKind(Mem kind);
  void LoadKindWhole(const Gp& dst, const Mem& kind);
  void RequireReal(const Mem& kind, const Label& fail);
  void PlainKindTo(const Label& ok);
  void RequirePlain(const Mem& kind, const Label& fail);
  void PlainOrShared(const Gp& base, int offset, const Label& fail);
  void CopyValue(Mem from, int drop);
  void StoreSlot(int place, int32_t slot, const Label& fail);
  void RequireHoldsNothing(const Gp& slot, const Label& fail);
  void PutReal(int place);
  void PutWhole(int place);
  void KeptFlags();
  void Element(const VMOperand& o, bool write, const Label& fail, const NumberStore* ns = nullptr,
               const Label* stored = nullptr, const NumberRead* nr = nullptr);
  bool IndexTerm(const Gp& dst, uint8_t place, int32_t slot, const Label& fail, int32_t offset = 0);
  void ElementAt(bool write, const Label& fail, const NumberStore* ns = nullptr, const Label* stored = nullptr,
                 const NumberRead* nr = nullptr);
  void NumberCheck(const NumberStore* ns, const Label& fail);
  void Real(const VMOperand& o, const Xmm& x, const Label& fail);
  Xmm RealIn(const VMOperand& o, const Xmm& scratch, const Label& fail);
  void Reals(const VMFused& f, const Label& fail);
  void Whole(const VMOperand& o, bool clearDeletable, const Label& fail);
  void Divide(int op, const Label& fail);
  void Relation(int relation, const Label& to, bool when = true, const Xmm& a = x86::xmm0, const Xmm& b = x86::xmm1);
  void ExactRelation(int relation, const Label& to, bool when, const Xmm& a, const Xmm& b);
  bool ArithWithConstant(const VMOp& op, int32_t next, const Label& out);
  bool ItemAsReal(int type, Mem mem);
  bool Number(int type, int offset, const Xmm& x, bool* real, const Label& fail);
  bool Arith(int op, uint32_t word, const Label& fail, const int64_t* right = nullptr, bool objectMode = false);
  // The object mode's add, sub or mul over two variables, in line.
  static bool IsObjectArithInLine(const VMOp& op);
  int32_t FoldsIntegers(const VMOp& op, int32_t next) const;
  bool Compare(int relation, uint32_t word, const Label& fail, int32_t branch = -1);

  // The ways in and out, calls out of native code, and script calls and returns
  // (calls.cpp).
  void RequireSlots();
  void RequireOwnSlots();
  void LoadCount();
  void SaveCount(int32_t spill = kSpillCount);
  void OwnDecoded();
  void CallOut(const void* fn);
  void CallerSp();
  void StackEnd(const Gp& reg);
  void CallerPlaces();
  void PushCallee(const VMOp& op, const Callee& call);
  void TakeLocals(int32_t count);
  void GiveBackLocals(const Label& done);
  void LeaveUnlaid(int32_t argc, int32_t localCount, const Label& done, const VMOp* pop = nullptr,
                   const Label& popped = Label(), int32_t block = 0, int32_t next = 0);
  void ReleaseCheck(int32_t argc, const Label& release);
  void LeaveFrame(int32_t argc, const VMBuffer* buffer, const Label& refresh, const Label& slow);
  bool CallScript(const VMOp& op, int32_t next, const Label& out);
  bool Return(const VMOp& op, const Label& out);
  void ReleaseOwn(int32_t at);

  // Properties, variables, instances by id or object, fields and with-blocks
  // (variables.cpp).
  bool Property(const VMOp& op, int32_t next, const Label& out);
  bool CachedProperty(const VMOp& op, int32_t next, const Label& out, JSNameCache* name);
  bool ChainRead(const VMOp& op, int32_t next, const Label& out);
  bool CallObjectRoute(bool store, int32_t after, const Label& plain);
  bool KeyInPlace(const VMOp& op, int32_t next, const Label& plain);
  bool Variable(int32_t index, const VMOp& op, int32_t next, const Label& out);
  void CallVariable(int32_t index, const VMOp& op, int32_t next, const Label& out);
  bool Target(const VMOp& op, int32_t next, const Label& out, const Label& slow, const Gp* idReg = nullptr,
              int32_t knownId = 0);
  void FindById(const Label& out);
  bool PopEnv(const VMOp& op, int32_t target, const Label& out);
  void FindFirstLive(const Label& none, int32_t known = -1);
  bool Field(const VMOp& op, int32_t next, const Label& out, const Gp* idReg = nullptr, int32_t knownId = 0,
             const VMOp* idPlace = nullptr);
  void PutField(const VMOp& store);
  Step StepAfter(const VMOp& read, int32_t next, const VMOp* idPlace) const;
  bool IdFromPlace(const VMOp& op, int32_t next, const Label& out);
  Label PushedOnTheWayOut(int64_t constant, int32_t taker, const Label& out);
  bool IdFromConstant(const VMOp& op, int32_t next, const Label& out);
  void ElementAddress(int32_t offset);

  // Strings and conversions (strings.cpp).
  void JoinStrings(uint32_t word, const Label& fail);
  void RequireStringTable(int32_t index, const Label& fail);
  bool PushConstantString(const VMOp& op, int32_t next, const Label& out);
  bool StringCallInline(const VMOp& op, const Label& called);
  void CompareStrings(int relation, uint32_t word, const Label& fail);
  void ItemToValue(uint32_t kind);
  bool Conv(int source, int target, const Label& fail);
};

}  // namespace vm_jit
