// The check of code before it runs: an abstract run of every path over the
// kinds of the stack items. Each stack the walk meets is a node of a tree
// whose nodes are made once for each (parent, item) pair, so that two stacks
// are the same exactly when their nodes are: the kinds at an instruction are
// compared in one step wherever ways meet, and every instruction is stepped
// once.
#include "vm/vm_verify.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/function_table.h"
#include "vm/breakpoints.h"
#include "vm/function_lookup.h"
#include "vm/vm_internal.h"

bool g_vmCodeVerified = false;
const uint8_t* g_vmUntrustedWords = nullptr;

namespace {

constexpr uint32_t kVmVerifyRefNoIndex = 0x80000000u;
constexpr uint32_t kVmVerifyRefRelative = 0x40000000u;
constexpr uint32_t kVmVerifyRefScopeInWord = 0x20000000u;
constexpr int kLeaveEarly = 0xF0;
constexpr uint32_t kObjectWith = 0x00800000u;

const char* KindName(VMItemKind kind) {
  switch (kind) {
    case VMItemKind::kReal: return "a real";
    case VMItemKind::kFloat: return "a float";
    case VMItemKind::kInt32: return "an int32";
    case VMItemKind::kInt64: return "an int64";
    case VMItemKind::kBool: return "a bool";
    case VMItemKind::kText: return "a text";
    case VMItemKind::kValue: return "a value";
    case VMItemKind::kWith: return "a with-block record";
  }
  return "an item";
}

// The kind of the item that a type code names; false for codes that name none.
bool KindOfType(int type, VMItemKind* kind) {
  switch (type) {
    case kTypeReal: *kind = VMItemKind::kReal; return true;
    case kTypeFloat: *kind = VMItemKind::kFloat; return true;
    case kTypeInt32: *kind = VMItemKind::kInt32; return true;
    case kTypeInt64: *kind = VMItemKind::kInt64; return true;
    case kTypeBool: *kind = VMItemKind::kBool; return true;
    case kTypeVariable: *kind = VMItemKind::kValue; return true;
    case kTypeString: *kind = VMItemKind::kText; return true;
    default: return false;
  }
}

// "no items", "1 item", "3 items".
struct Count {
  explicit Count(int32_t n) {
    if (n == 0) {
      std::snprintf(text, sizeof text, "none");
    } else {
      std::snprintf(text, sizeof text, "%d item%s", n, n == 1 ? "" : "s");
    }
  }
  char text[24];
};

bool IsNumber(VMItemKind kind) { return kind <= VMItemKind::kBool; }
bool IsWord32(VMItemKind kind) { return kind == VMItemKind::kInt32 || kind == VMItemKind::kBool; }
bool Owns(VMItemKind kind) { return kind == VMItemKind::kText || kind == VMItemKind::kValue; }

// The stacks the walk meets, as a tree of nodes: node 0 is the empty stack,
// and each other node is its parent with one more item on top. A node is
// made once for each parent and item, so equal stacks are equal nodes. Each
// node also keeps a jump to an ancestor (skew-binary), which finds the
// ancestor at any depth in logarithmic time.
class Stacks {
 public:
  void Reset() {
    nodes_.clear();
    nodes_.push_back(Node{});
    // The table starts small (the code of most records has few stacks) and
    // keeps what it grew to, up to kKeptSlots, for the next record.
    if (keys_.size() < kInitialSlots || keys_.size() > kKeptSlots) {
      const size_t slots = keys_.empty() ? kInitialSlots : kKeptSlots;
      keys_.assign(slots, 0);
      values_.assign(slots, -1);
    } else if (used_ > 0) {
      std::fill(values_.begin(), values_.end(), -1);
    }
    used_ = 0;
  }

  // The stack of at with one more item on top (the item: kind and tag).
  int32_t Push(int32_t at, uint32_t item) {
    const uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(at)) << 32 | item;
    size_t slot = Slot(key);
    if (values_[slot] >= 0) return values_[slot];
    const Node& p = nodes_[static_cast<size_t>(at)];
    Node n;
    n.parent = at;
    n.item = item;
    n.depth = p.depth + 1;
    n.bytes = p.bytes + VM_ItemKindBytes(KindOf(item));
    n.owned = p.owned + (Owns(KindOf(item)) ? 1 : 0);
    n.held = p.held + (IsNumber(KindOf(item)) ? 0 : 1);
    const Node& j = nodes_[static_cast<size_t>(p.jump)];
    n.jump = (at != 0 && p.depth - j.depth == j.depth - nodes_[static_cast<size_t>(j.jump)].depth) ? j.jump : at;
    const auto index = static_cast<int32_t>(nodes_.size());
    nodes_.push_back(n);
    keys_[slot] = key;
    values_[slot] = index;
    if (++used_ * 2 > keys_.size()) Grow();
    return index;
  }

  int32_t Parent(int32_t at) const { return nodes_[static_cast<size_t>(at)].parent; }
  uint32_t Item(int32_t at) const { return nodes_[static_cast<size_t>(at)].item; }
  VMItemKind Kind(int32_t at) const { return KindOf(Item(at)); }
  int32_t Depth(int32_t at) const { return nodes_[static_cast<size_t>(at)].depth; }
  int32_t Bytes(int32_t at) const { return nodes_[static_cast<size_t>(at)].bytes; }
  int32_t Owned(int32_t at) const { return nodes_[static_cast<size_t>(at)].owned; }
  int32_t Held(int32_t at) const { return nodes_[static_cast<size_t>(at)].held; }
  int32_t Ancestor(int32_t at, int32_t depth) const {
    while (nodes_[static_cast<size_t>(at)].depth > depth) {
      const Node& n = nodes_[static_cast<size_t>(at)];
      at = nodes_[static_cast<size_t>(n.jump)].depth >= depth ? n.jump : n.parent;
    }
    return at;
  }

  static VMItemKind KindOf(uint32_t item) { return static_cast<VMItemKind>(item & 7); }
  static int32_t TagOf(uint32_t item) { return static_cast<int32_t>(item >> 3); }
  static uint32_t ItemOf(VMItemKind kind, int32_t tag = 0) {
    return static_cast<uint32_t>(kind) | static_cast<uint32_t>(tag) << 3;
  }

 private:
  struct Node {
    int32_t parent = 0;
    int32_t jump = 0;
    int32_t depth = 0;
    int32_t bytes = 0;
    int32_t owned = 0;  // texts and whole values
    int32_t held = 0;   // items that are not numbers
    uint32_t item = 0;
  };
  static constexpr size_t kInitialSlots = 64;
  static constexpr size_t kKeptSlots = 1024;

  size_t Slot(uint64_t key) const {
    const size_t mask = keys_.size() - 1;
    size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (values_[slot] >= 0 && keys_[slot] != key) slot = (slot + 1) & mask;
    return slot;
  }
  void Grow() {
    std::vector<uint64_t> keys(keys_.size() * 2, 0);
    std::vector<int32_t> values(keys_.size() * 2, -1);
    keys.swap(keys_);
    values.swap(values_);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (values[i] < 0) continue;
      const size_t slot = Slot(keys[i]);
      keys_[slot] = keys[i];
      values_[slot] = values[i];
    }
  }

  std::vector<Node> nodes_;
  std::vector<uint64_t> keys_;
  std::vector<int32_t> values_;
  size_t used_ = 0;
};

constexpr int32_t kUnreached = -1;

class Verifier {
 public:
  bool Run(const uint8_t* words, int32_t length, int32_t start, const VMVerifyRules& rules, int32_t wantPc) {
    words_ = words;
    length_ = length;
    rules_ = rules;
    wantPc_ = wantPc;
    wantTaken_ = -1;
    failed_ = false;
    failure_ = VMVerifyFailure{};
    stacks_.Reset();
    work_.clear();
    handlers_.clear();
    if (!FindStarts()) return false;
    pc_ = start;
    start_ = start;
    if (start < 0 || start > length_ || (start & 3) != 0 || !starts_[static_cast<size_t>(start / 4)]) {
      return Fail("starts in the middle of an instruction");
    }
    states_.assign(static_cast<size_t>(length_ / 4) + 1, kUnreached);
    Reach(start, 0);
    while (!work_.empty() && !failed_) {
      const int32_t pc = work_.back();
      work_.pop_back();
      Step(pc);
    }
    return !failed_;
  }

  const VMVerifyFailure& Failure() const { return failure_; }
  const std::vector<VMTryHandlerSite>& Handlers() const { return handlers_; }

  bool ItemsAt(int32_t pc, std::vector<VMItemKind>* items, int32_t* taken) const {
    if (pc < 0 || pc > length_ || (pc & 3) != 0) return false;
    int32_t at = states_[static_cast<size_t>(pc / 4)];
    if (at == kUnreached) return false;
    items->assign(static_cast<size_t>(stacks_.Depth(at)), VMItemKind::kReal);
    for (size_t i = items->size(); i-- > 0; at = stacks_.Parent(at)) (*items)[i] = stacks_.Kind(at);
    *taken = pc == wantPc_ && wantTaken_ >= 0 ? wantTaken_ : 0;
    return true;
  }

 private:
  uint32_t Word(int32_t pc) const {
    uint32_t word;
    std::memcpy(&word, words_ + pc, 4);
    return word;
  }
  // Words whose type carries no operand may still have the operand flag set
  // (the compiler's forms do); they have nothing to read.
  int32_t Operand(int32_t pc) const {
    if (SizeOf(Word(pc)) < 8) return 0;
    int32_t v;
    std::memcpy(&v, words_ + pc + 4, 4);
    return v;
  }
  static int32_t SizeOf(uint32_t word) {
    return 4 + (VM_HasOperand(word) ? kVMOperandSize[VM_Type1(word)] : 0);
  }
  bool IsStart(int64_t pc) const {
    return pc >= 0 && pc <= length_ && (pc & 3) == 0 && starts_[static_cast<size_t>(pc / 4)];
  }

  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (failed_) return false;
    failed_ = true;
    failure_.offset = pc_;
    va_list args;
    va_start(args, format);
    std::vsnprintf(failure_.reason, sizeof failure_.reason, format, args);
    va_end(args);
    return false;
  }

  // The instructions lie end to end from the first word; each start is
  // remembered with the start before it. The places that branches and
  // with-blocks name are ways into an instruction besides the one before it.
  bool FindStarts() {
    pc_ = 0;
    if (length_ < 0 || (length_ & 3) != 0) return Fail("the code is not whole words");
    const size_t count = static_cast<size_t>(length_ / 4) + 1;
    starts_.assign(count, false);
    previous_.assign(count, -1);
    entered_.assign(count, false);
    int32_t last = -1;
    for (int32_t pc = 0; pc < length_;) {
      pc_ = pc;
      starts_[static_cast<size_t>(pc / 4)] = true;
      previous_[static_cast<size_t>(pc / 4)] = last;
      last = pc;
      const uint32_t word = Word(pc);
      const int32_t size = SizeOf(word);
      if (size > length_ - pc) return Fail("has an operand that runs past the end of the code");
      const int slot = VM_Slot(word);
      if ((slot >= 22 && slot <= 24) || slot == 26 || slot == 27) {
        const int64_t target = static_cast<int64_t>(pc) + VM_BranchOffset(word);
        if (target >= 0 && target <= length_ && (target & 3) == 0) entered_[static_cast<size_t>(target / 4)] = true;
      }
      pc += size;
    }
    starts_[count - 1] = true;
    previous_[count - 1] = last;
    // Where exceptions go on (after the calls whose arguments name them).
    for (int32_t pc = 0; pc < length_; pc += SizeOf(Word(pc))) {
      int32_t catchAt, finallyAt;
      if (TryArguments(pc, &catchAt, &finallyAt)) {
        const int32_t resume = catchAt != -1 ? catchAt : finallyAt;
        if (resume >= 0 && resume <= length_ && (resume & 3) == 0) entered_[static_cast<size_t>(resume / 4)] = true;
      }
    }
    return true;
  }

  // A 32-bit constant that the instruction at pc pushes.
  bool PushedConstant(int32_t pc, int32_t* value) const {
    const uint32_t word = Word(pc);
    if (VM_Slot(word) == 4) {
      *value = VM_Low16(word);
      return true;
    }
    if (VM_Slot(word) != 0) return false;
    if (VM_Type1(word) == kTypeExtended) {
      *value = VM_Low16(word);
      return true;
    }
    if (VM_Type1(word) != kTypeInt32 || !VM_HasOperand(word)) return false;
    *value = Operand(pc);
    return true;
  }
  // The instruction at pc converts an int32 to a whole value.
  bool IsIntToValue(int32_t pc) const {
    const uint32_t word = Word(pc);
    return VM_Slot(word) == 7 && VM_Type1(word) == kTypeInt32 && VM_Type2(word) == kTypeVariable && VM_Mode(word) == 0;
  }
  int32_t Before(int32_t pc) const { return pc >= 0 ? previous_[static_cast<size_t>(pc / 4)] : -1; }

  // A call of "@@try_hook@@" at pc whose two arguments are constants
  // converted to whole values by the four instructions right before it:
  // where an exception thrown under it goes on.
  bool TryArguments(int32_t pc, int32_t* catchAt, int32_t* finallyAt) const {
    if (rules_.tryHook < 0 || !rules_.objectMode) return false;
    const uint32_t word = Word(pc);
    if (VM_Slot(word) != 25 || VM_Type1(word) != kTypeInt32 || !VM_HasOperand(word) || (word & 0xFFFF) != 2 ||
        Operand(pc) != rules_.tryHook) {
      return false;
    }
    const int32_t conv0 = Before(pc);
    if (conv0 < 0 || !IsIntToValue(conv0)) return false;
    const int32_t push0 = Before(conv0);
    if (push0 < 0 || !PushedConstant(push0, catchAt)) return false;
    const int32_t conv1 = Before(push0);
    if (conv1 < 0 || !IsIntToValue(conv1)) return false;
    const int32_t push1 = Before(conv1);
    return push1 >= 0 && PushedConstant(push1, finallyAt);
  }
  // The same, where nothing but the instructions before them leads to the
  // four that follow the first push.
  bool OnlyWayIn(int32_t pc) const {
    for (int32_t at = pc, n = 0; n < 4; at = Before(at), ++n) {
      if (at == start_ || entered_[static_cast<size_t>(at / 4)]) return false;
    }
    return true;
  }

  // The code goes on at target with the stack node at.
  void Reach(int64_t target, int32_t at) {
    if (failed_) return;
    if (target < 0 || target > length_) {
      Fail("branches outside the code");
      return;
    }
    if (!IsStart(target)) {
      Fail("branches into the middle of an instruction");
      return;
    }
    if (stacks_.Bytes(at) > rules_.stackBytes) {
      Fail("grows the stack past %d bytes", rules_.stackBytes);
      return;
    }
    int32_t& state = states_[static_cast<size_t>(target / 4)];
    if (state == kUnreached) {
      state = at;
      work_.push_back(static_cast<int32_t>(target));
      return;
    }
    if (state != at) Mismatch(static_cast<int32_t>(target), state, at);
  }

  // Two ways into target bring different stacks.
  void Mismatch(int32_t target, int32_t a, int32_t b) {
    if (stacks_.Depth(a) != stacks_.Depth(b)) {
      Fail("leads to 0x%x with %s where another way brings %s", target, Count(stacks_.Depth(b)).text,
           Count(stacks_.Depth(a)).text);
      return;
    }
    while (a != b && stacks_.Item(a) == stacks_.Item(b)) {
      a = stacks_.Parent(a);
      b = stacks_.Parent(b);
    }
    if (stacks_.Kind(a) == stacks_.Kind(b)) {
      Fail("leads to 0x%x with the record of another with-block", target);
    } else {
      Fail("leads to 0x%x with %s where another way brings %s", target, KindName(stacks_.Kind(b)),
           KindName(stacks_.Kind(a)));
    }
  }

  // --- the instruction being stepped ---

  bool Empty(const char* want) {
    if (top_ != 0) return false;
    Fail("pops %s from an empty stack", want);
    return true;
  }
  void Drop() {
    top_ = stacks_.Parent(top_);
    if (stacks_.Depth(top_) < low_) low_ = stacks_.Depth(top_);
  }
  bool Fits(VMItemKind want, VMItemKind have, bool word32) const {
    if (want == have) return true;
    if (rules_.watch && IsNumber(want) && IsNumber(have)) return true;
    return word32 && IsWord32(want) && IsWord32(have);
  }
  // Takes the top item, which must be of the kind.
  bool Take(VMItemKind want, bool word32 = false) {
    if (Empty(KindName(want))) return false;
    const VMItemKind have = stacks_.Kind(top_);
    if (!Fits(want, have, word32)) return Fail("pops %s where %s lies", KindName(want), KindName(have));
    Drop();
    return true;
  }
  // Takes the top item as the type code names it.
  bool TakeType(int type) {
    VMItemKind kind;
    if (!KindOfType(type, &kind)) return Fail("reads an item of type %d, which names none", type);
    return Take(kind);
  }
  // The machine reads a 32-bit integer (a scope, an index, a condition).
  bool TakeWord32() { return Take(VMItemKind::kInt32, true); }
  bool TakeWith(int32_t* tag) {
    if (Empty(KindName(VMItemKind::kWith))) return false;
    const uint32_t item = stacks_.Item(top_);
    if (Stacks::KindOf(item) != VMItemKind::kWith) {
      return Fail("pops a with-block record where %s lies", KindName(Stacks::KindOf(item)));
    }
    *tag = Stacks::TagOf(item);
    Drop();
    return true;
  }
  void Put(VMItemKind kind, int32_t tag = 0) { top_ = stacks_.Push(top_, Stacks::ItemOf(kind, tag)); }
  void PutType(int type) {
    VMItemKind kind = VMItemKind::kReal;
    KindOfType(type, &kind);
    Put(kind);
  }

  // Nothing that would be lost may lie on the stack when the call ends.
  bool Leaves(const char* how) {
    if (rules_.watch) {
      if (top_ != 0) return Fail("%s with %s left on the stack", how, Count(stacks_.Depth(top_)).text);
      return true;
    }
    if (stacks_.Owned(top_) == 0) return true;
    int32_t at = top_;
    while (!Owns(stacks_.Kind(at))) at = stacks_.Parent(at);
    return Fail("%s with %s left on the stack", how, KindName(stacks_.Kind(at)));
  }

  bool RequireOperand(uint32_t word) {
    if (VM_HasOperand(word)) return true;
    return Fail("has no operand");
  }
  bool RequireObjects(const char* what) {
    if (rules_.objectMode) return true;
    return Fail("%s, which only games in object mode have", what);
  }

  // A variable's reference: the index and scope it takes off the stack,
  // then the object (and key) that a scope of the object kinds takes. The
  // scope of the reference, or 0 when it comes from the stack.
  bool TakeReference(uint32_t word, bool hasOperand, int32_t operand, int32_t* scope) {
    const uint32_t raw = hasOperand ? static_cast<uint32_t>(operand) : kVmVerifyRefNoIndex | kVmVerifyRefScopeInWord;
    if (!(raw & kVmVerifyRefNoIndex) && !TakeWord32()) return false;
    *scope = 0;
    if (raw & kVmVerifyRefScopeInWord) {
      *scope = VM_Low16(word) + ((raw & kVmVerifyRefRelative) ? kInstanceIdBase : 0);
    } else if (!TakeWord32()) {
      return false;
    }
    // A scope taken off the stack is never one of the object kinds: the
    // machine refuses those there.
    if (*scope <= -9 && *scope >= -13 && !RequireObjects("names a script object's scope")) return false;
    if (*scope == kScopeStackTop) return Take(VMItemKind::kValue);
    if (*scope == -10) return Take(VMItemKind::kValue) && Take(VMItemKind::kValue);
    return true;
  }

  // The item type of a native operator's result on items of these types
  // (neither a whole value), or false when no rule takes them: the
  // instruction then always fails.
  static bool NativeResult(int slot, int left, int right, VMItemKind* out) {
    auto cls = [](int type) { return type == kTypeReal ? 0 : type == kTypeInt32 ? 1 : type == kTypeInt64 ? 2 : 3; };
    const bool numbers = cls(left) <= 2 && cls(right) <= 2;
    const bool real = left == kTypeReal || right == kTypeReal;
    const VMItemKind numeric = real                                             ? VMItemKind::kReal
                               : left == kTypeInt32 && right == kTypeInt32 ? VMItemKind::kInt32
                                                                               : VMItemKind::kInt64;
    switch (slot) {
      case 8:   // mul
      case 12:  // add
      case 13:  // sub
        if (numbers) return *out = numeric, true;
        if (slot == 12 && left == kTypeString && right == kTypeString) return *out = VMItemKind::kText, true;
        if (slot == 8 && right == kTypeString && (left == kTypeReal || left == kTypeInt32)) {
          return *out = VMItemKind::kText, true;
        }
        return false;
      case 9:   // div
      case 10:  // rem
      case 11:  // mod
        if (numbers) return *out = numeric, true;
        return false;
      case 14:  // and
      case 15:  // or
      case 16:  // xor
        if (numbers) return *out = numeric, true;
        if (left == kTypeBool && right == kTypeBool) return *out = VMItemKind::kBool, true;
        if (slot != 16 && ((left == kTypeBool && right == kTypeReal) || (left == kTypeReal && right == kTypeBool))) {
          return *out = VMItemKind::kReal, true;
        }
        return false;
      default:  // shl, shr
        if (!numbers) return false;
        if (left == kTypeReal || right == kTypeReal) return *out = VMItemKind::kReal, true;
        if (left == kTypeInt32 && right == kTypeInt32) return *out = VMItemKind::kInt32, true;
        return *out = VMItemKind::kInt64, true;
    }
  }

  // Whether an operator's word takes the object forms.
  static bool ObjectForm(int slot, int mode) {
    switch (slot) {
      case 12: return mode == 1 || mode == 2;
      case 8:
      case 9:
      case 11:
      case 13: return mode == 1;
      case 10: return false;
      default: return mode != 0;
    }
  }

  void Step(int32_t pc) {
    pc_ = pc;
    top_ = states_[static_cast<size_t>(pc / 4)];
    low_ = stacks_.Depth(top_);
    const int32_t in = low_;
    StepAt(pc);
    if (pc == wantPc_) wantTaken_ = in - low_;
  }

  void StepAt(int32_t pc) {
    if (pc == length_) {
      Leaves("ends");
      return;
    }
    const uint32_t word = Word(pc);
    const int32_t next = pc + SizeOf(word);
    const int slot = VM_Slot(word);
    const int type1 = VM_Type1(word), type2 = VM_Type2(word);
    const bool hasOperand = VM_HasOperand(word);
    const int32_t operand = hasOperand ? Operand(pc) : 0;
    switch (slot) {
      case 0:  // push
        switch (type1) {
          case kTypeReal:
          case kTypeFloat:
          case kTypeInt32:
          case kTypeInt64:
          case kTypeBool:
          case kTypeString:
            if (!RequireOperand(word)) return;
            PutType(type1);
            break;
          case kTypeDebugString:
            if (!RequireOperand(word)) return;
            Put(VMItemKind::kText);
            break;
          case kTypeExtended:
            Put(VMItemKind::kInt32);
            break;
          case kTypeVariable: {
            int32_t scope;
            if (!RequireOperand(word) || !TakeReference(word, true, operand, &scope)) return;
            Put(VMItemKind::kValue);
            break;
          }
          default:
            Fail("pushes an item of type %d, which names none", type1);
            return;
        }
        break;
      case 1:  // push.l, push.g, push.b
      case 2:
      case 3:
        if (!RequireOperand(word)) return;
        Put(VMItemKind::kValue);
        break;
      case 4:  // push.i.e
        Put(VMItemKind::kInt32);
        break;
      case 5:
        if (!Store(word, hasOperand, operand)) return;
        break;
      case 6:
        if (!Duplicate(word)) return;
        break;
      case 7: {  // conv
        if (VM_Mode(word) & 3) {
          if (!RequireObjects("converts in object mode")) return;
          if (!TakeType(type1)) return;
          Put((VM_Mode(word) & 1) ? VMItemKind::kBool : VMItemKind::kValue);
          break;
        }
        VMItemKind target;
        if (!KindOfType(type2, &target)) {
          Fail("converts to type %d, which names none", type2);
          return;
        }
        if (!TakeType(type1)) return;
        Put(target);
        break;
      }
      case 8:
      case 9:
      case 10:
      case 11:
      case 12:
      case 13:
      case 14:
      case 15:
      case 16:
      case 19:
      case 20: {  // two operands: the right one (type1) on top
        if (rules_.watch && VM_Mode(word) != 0) {
          Fail("works on script objects");
          return;
        }
        const bool object = ObjectForm(slot, VM_Mode(word));
        if (object && !RequireObjects("works on script objects")) return;
        if (!TakeType(type1) || !TakeType(type2)) return;
        if (object || type1 == kTypeVariable || type2 == kTypeVariable) {
          Put(VMItemKind::kValue);
          break;
        }
        VMItemKind result;
        // No rule takes these items: the instruction ends the run.
        if (!NativeResult(slot, type2, type1, &result)) return;
        Put(result);
        break;
      }
      case 17:    // neg
      case 18: {  // not
        const int mode = VM_Mode(word);
        if (mode == 1 || mode == 2) {
          if (rules_.watch) {
            Fail("works on script objects");
            return;
          }
          if (!RequireObjects("works on script objects") || !TakeType(type1)) return;
          Put(slot == 18 && mode == 1 ? VMItemKind::kBool : VMItemKind::kValue);
          break;
        }
        if (!TakeType(type1)) return;
        // A text has no rule: the instruction ends the run.
        if (type1 == kTypeString) return;
        PutType(type1);
        break;
      }
      case 21: {  // set
        const int relation = VM_Mode(word);
        if (relation >= 7) {
          if (rules_.watch) {
            Fail("compares script objects");
            return;
          }
          if (!RequireObjects("compares script objects")) return;
        }
        if (!TakeType(type1) || !TakeType(type2)) return;
        Put(VMItemKind::kBool);
        break;
      }
      case 22:  // b
        if (rules_.watch && VM_BranchOffset(word) <= 0) {
          Fail("branches back");
          return;
        }
        Reach(static_cast<int64_t>(pc) + VM_BranchOffset(word), top_);
        return;
      case 23:  // bt
      case 24:  // bf
        if (rules_.watch && VM_BranchOffset(word) <= 0) {
          Fail("branches back");
          return;
        }
        if (!TakeWord32()) return;
        Reach(static_cast<int64_t>(pc) + VM_BranchOffset(word), top_);
        break;
      case 25:
        if (!Call(pc, word, hasOperand, operand)) return;
        // A throw goes on at its handler or ends the run.
        if (type1 == kTypeInt32 && rules_.throwFunction >= 0 && operand == rules_.throwFunction) return;
        break;
      case 26: {  // pushenv
        if (rules_.watch) {
          Fail("starts a with-block");
          return;
        }
        if (word & kObjectWith) {
          if (!RequireObjects("starts a with-block over an object") || !Take(VMItemKind::kValue)) return;
          Put(VMItemKind::kWith, pc / 4 + 1);
          break;
        }
        if (!TakeWord32()) return;
        Put(VMItemKind::kWith, pc / 4 + 1);
        // Nothing to visit: on at the block's popenv, which ends it.
        Reach(static_cast<int64_t>(pc) + VM_BranchOffset(word), top_);
        break;
      }
      case 27: {  // popenv
        if (rules_.watch) {
          Fail("ends a with-block");
          return;
        }
        int32_t tag = 0;
        if (((word >> 16) & 0xFF) == kLeaveEarly) {
          if (!TakeWith(&tag)) return;
          break;
        }
        const int32_t here = top_;
        if (!TakeWith(&tag)) return;
        // The record's own pushenv lies right before the block's first
        // instruction, which popenv goes back to.
        const int64_t back = static_cast<int64_t>(pc) + VM_BranchOffset(word);
        const int32_t pushenv = (tag - 1) * 4;
        if (back != pushenv + SizeOf(Word(pushenv))) {
          Fail("ends the with-block that starts at 0x%x but goes back to 0x%x", pushenv, static_cast<int32_t>(back));
          return;
        }
        Reach(back, here);
        break;
      }
      case 28:  // ret
        if (type1 != kTypeExtended && !TakeType(type1)) return;
        Leaves("returns");
        return;
      case 29:  // exit
        Leaves("exits");
        return;
      case 30:
      case 31:
        if (VM_Opcode(word) == 0xFF) {
          if (rules_.watch) {
            Fail("is a break instruction");
            return;
          }
          // The array-index check reads the index on top and leaves it;
          // the other forms (a breakpoint the game's code holds) do nothing,
          // but a breakpoint goes on one word further, so it has no operand.
          if ((word & 0xFFFF) == 0 && next != pc + 4) {
            Fail("is a breakpoint with an operand");
            return;
          }
          if ((word & 0xFFFF) == static_cast<uint32_t>(kVMArrayIndexCheck)) {
            if (Empty(KindName(VMItemKind::kInt32))) return;
            if (!IsWord32(stacks_.Kind(top_))) {
              Fail("checks %s as an array index", KindName(stacks_.Kind(top_)));
              return;
            }
          }
          break;
        }
        if (!TakeType(type1)) return;
        break;
      default:
        break;
    }
    Reach(next, top_);
  }

  // pop: a store into a variable, the rotate form or a delete form.
  bool Store(uint32_t word, bool hasOperand, int32_t operand) {
    if (rules_.watch) return Fail("stores into a variable");
    const int first = VM_Type1(word), second = VM_Type2(word);
    if (first == kTypeExtended) return Rotate(word);
    if (first != kTypeInt32 && first != kTypeVariable) return Fail("stores with a first type of %d", first);
    int32_t scope;
    if (first == kTypeVariable && (second == 8 || second == 9)) {
      if (!RequireObjects("deletes a variable")) return false;
      if (!TakeReference(word, hasOperand, operand, &scope)) return false;
      if (second == 8) Put(VMItemKind::kValue);
      return true;
    }
    if (second == kTypeFloat || VM_ItemSize(second) == 0) return Fail("stores a value of type %d", second);
    if (first == kTypeInt32 && !TakeType(second)) return false;
    if (!TakeReference(word, hasOperand, operand, &scope)) return false;
    return first == kTypeInt32 || TakeType(second);
  }

  // pop.e: the top item moves down past the items under it.
  bool Rotate(uint32_t word) {
    static constexpr uint8_t kCompiledSize[16] = {8, 4, 4, 8, 4, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int type = VM_Type2(word);
    const int size = VM_ItemSize(type);
    const int compiled = kCompiledSize[type];
    const int distance = static_cast<int8_t>(word & 0xFF) * 4;
    if (size == 0 || compiled == 0 || distance < compiled) return Fail("rotates nothing");
    const int32_t past = distance / compiled * size;
    const int32_t start = top_;
    if (!TakeType(type)) return false;
    const uint32_t moved = stacks_.Item(start);
    const int32_t under = top_;
    int32_t at = top_;
    while (stacks_.Bytes(under) - stacks_.Bytes(at) < past) {
      if (at == 0) return Fail("rotates past the bottom of the stack");
      at = stacks_.Parent(at);
    }
    if (stacks_.Bytes(under) - stacks_.Bytes(at) != past) return Fail("rotates an item into the middle of another");
    if (stacks_.Depth(at) < low_) low_ = stacks_.Depth(at);
    // The items that move up, the lowest first.
    std::vector<uint32_t> up;
    for (int32_t n = under; n != at; n = stacks_.Parent(n)) up.push_back(stacks_.Item(n));
    top_ = stacks_.Push(at, moved);
    for (size_t i = up.size(); i-- > 0;) top_ = stacks_.Push(top_, up[i]);
    return true;
  }

  // dup: copies of the top items, or (swap mode) whole values that change
  // places.
  bool Duplicate(uint32_t word) {
    const int typeByte = static_cast<int>((word >> 16) & 0xFF);
    if ((word & 0xFF00) != 0) {
      if (typeByte != kTypeVariable) return Fail("swaps items of type %d", typeByte);
      const int32_t count = static_cast<int32_t>(((word >> 4) & 0xF) + (word & 0xF));
      int32_t at = top_;
      for (int32_t i = 0; i < count; ++i) {
        if (at == 0) return Fail("swaps %d values where the stack holds %d", count, i);
        if (stacks_.Kind(at) != VMItemKind::kValue) {
          return Fail("swaps %s as a value", KindName(stacks_.Kind(at)));
        }
        at = stacks_.Parent(at);
      }
      // Whole values change places: the kinds stay.
      const int32_t depth = stacks_.Depth(at);
      if (depth < low_) low_ = depth;
      return true;
    }
    VMItemKind kind;
    if (typeByte > kTypeString || !KindOfType(typeByte, &kind)) return Fail("duplicates items of type %d", typeByte);
    const int32_t count = static_cast<int32_t>(word & 0xFF) + 1;
    std::vector<uint32_t> copies;
    int32_t at = top_;
    for (int32_t i = 0; i < count; ++i) {
      if (at == 0) return Fail("duplicates %d items where the stack holds %d", count, i);
      if (!Fits(kind, stacks_.Kind(at), false)) {
        return Fail("duplicates %s where %s lies", KindName(kind), KindName(stacks_.Kind(at)));
      }
      copies.push_back(stacks_.Item(at));
      at = stacks_.Parent(at);
    }
    for (size_t i = copies.size(); i-- > 0;) top_ = stacks_.Push(top_, copies[i]);
    return true;
  }

  bool Call(int32_t pc, uint32_t word, bool hasOperand, int32_t operand) {
    const int type = VM_Type1(word);
    const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
    if (type == kTypeVariable) {
      if (rules_.watch) return Fail("calls a value");
      if (!RequireObjects("calls a value") || !Take(VMItemKind::kValue) || !Take(VMItemKind::kValue)) return false;
    } else if (type != kTypeInt32 || !hasOperand) {
      return Fail("calls with a type of %d", type);
    } else if (operand < 0) {
      return Fail("calls function %d, which does not exist", operand);
    } else if (!rules_.objectMode && operand < Function_Count() &&
               Function_IsInternalName(Function_Entry(operand)->name)) {
      // The compiler's internal built-ins serve the code shapes of object
      // mode alone.
      return Fail("calls %s, which only games in object mode have", Function_Entry(operand)->name);
    }
    if (stacks_.Depth(top_) < argc) {
      return Fail("calls with %d arguments where the stack holds %d", argc, stacks_.Depth(top_));
    }
    for (int32_t i = 0; i < argc; ++i) {
      const VMItemKind have = stacks_.Kind(top_);
      if (have != VMItemKind::kValue) return Fail("passes %s as argument %d", KindName(have), i);
      top_ = stacks_.Parent(top_);
    }
    if (stacks_.Depth(top_) < low_) low_ = stacks_.Depth(top_);
    const int32_t below = top_;
    Put(VMItemKind::kValue);
    if (type == kTypeInt32 && rules_.objectMode && rules_.tryHook >= 0 && operand == rules_.tryHook) {
      int32_t catchAt, finallyAt;
      if (!TryArguments(pc, &catchAt, &finallyAt) || !OnlyWayIn(pc)) {
        return Fail("sets an exception handler whose addresses are not constants");
      }
      if (stacks_.Held(below) != 0) return Fail("sets an exception handler over items that are not numbers");
      const int32_t resume = catchAt != -1 ? catchAt : finallyAt;
      // The exception's value goes on top of what lay under the arguments.
      if (resume != -1) Reach(resume, stacks_.Push(below, Stacks::ItemOf(VMItemKind::kValue)));
      handlers_.push_back(VMTryHandlerSite{pc, catchAt, finallyAt});
    }
    return !failed_;
  }

  const uint8_t* words_ = nullptr;
  int32_t length_ = 0;
  VMVerifyRules rules_;
  int32_t wantPc_ = -1;
  int32_t wantTaken_ = -1;
  bool failed_ = false;
  VMVerifyFailure failure_;
  Stacks stacks_;
  std::vector<bool> starts_;
  std::vector<bool> entered_;
  std::vector<int32_t> previous_;
  std::vector<int32_t> states_;
  std::vector<int32_t> work_;
  std::vector<VMTryHandlerSite> handlers_;
  int32_t start_ = 0;
  int32_t pc_ = 0;
  int32_t top_ = 0;
  int32_t low_ = 0;
};

// One verifier per thread, so that checking many records reuses its tables.
Verifier& ThreadVerifier() {
  thread_local Verifier verifier;
  return verifier;
}

}  // namespace

int VM_ItemKindBytes(VMItemKind kind) {
  switch (kind) {
    case VMItemKind::kValue: return 16;
    case VMItemKind::kWith: return kVMWithRecordBytes;
    default: return 8;
  }
}

VMVerifyRules VM_GameVerifyRules() {
  VMVerifyRules rules;
  rules.objectMode = g_javaScriptMode;
  int id = -1;
  if (Function_Find("@@try_hook@@", &id)) rules.tryHook = id;
  id = -1;
  if (Function_Find("@@throw@@", &id)) rules.throwFunction = id;
  return rules;
}

bool VM_VerifyCode(const uint8_t* words, int32_t length, int32_t start, const VMVerifyRules& rules,
                   VMVerifyFailure* failure, std::vector<VMTryHandlerSite>* handlers) {
  Verifier& v = ThreadVerifier();
  const bool ok = v.Run(words, length, start, rules, -1);
  if (!ok && failure) *failure = v.Failure();
  if (ok && handlers) *handlers = v.Handlers();
  return ok;
}

bool VM_VerifiedItemsAt(const uint8_t* words, int32_t length, int32_t start, const VMVerifyRules& rules, int32_t pc,
                        std::vector<VMItemKind>* items, int32_t* taken) {
  Verifier& v = ThreadVerifier();
  return v.Run(words, length, start, rules, pc) && v.ItemsAt(pc, items, taken);
}

bool VM_VerifyUntrustedCode(const uint8_t* words, int32_t length, int32_t stackBytes, const char** why) {
  thread_local VMVerifyFailure failure;
  VMVerifyRules rules;
  rules.watch = true;
  rules.stackBytes = stackBytes;
  const bool ok = VM_VerifyCode(words, length, 0, rules, &failure);
  if (why) *why = ok ? nullptr : failure.reason;
  return ok;
}
