// The check of untrusted code: an abstract run of every path over the kinds
// of the stack items.
#include "vm/vm_verify.h"

#include <cstring>
#include <optional>
#include <vector>

#include "vm/variables.h"
#include "vm/vm_internal.h"

const uint8_t* g_vmUntrustedWords = nullptr;

namespace {

constexpr uint32_t kRefNoIndex = 0x80000000u;
constexpr uint32_t kRefRelative = 0x40000000u;
constexpr uint32_t kRefScopeInWord = 0x20000000u;

// What an item of the stack holds, as far as the memory under it goes: the
// number kinds only ever read each other's bits.
enum ItemKind : uint8_t { kNumber, kText, kWhole };

struct Item {
  ItemKind kind = kNumber;
  bool known = false;  // a number whose value the code fixed (a pushed constant)
  int64_t value = 0;
  bool operator==(const Item& o) const { return kind == o.kind && known == o.known && (!known || value == o.value); }
};

using Stack = std::vector<Item>;

// The kind the type code of an instruction says an item has; nullopt for
// codes that name no item on the stack.
std::optional<ItemKind> KindOf(int type) {
  switch (type) {
    case kTypeReal:
    case kTypeFloat:
    case kTypeInt32:
    case kTypeInt64:
    case kTypeBool:
      return kNumber;
    case kTypeString:
      return kText;
    case kTypeVariable:
      return kWhole;
    default:
      return std::nullopt;
  }
}

int32_t BytesOf(const Stack& stack) {
  int32_t bytes = 0;
  for (const Item& item : stack) bytes += item.kind == kWhole ? 16 : 8;
  return bytes;
}

class Checker {
 public:
  Checker(const uint8_t* words, int32_t length, int32_t stackBytes)
      : words_(words), length_(length), stackBytes_(stackBytes) {}

  bool Run(const char** why) {
    if (!FindStarts()) return Fail(why);
    states_.assign(static_cast<size_t>(length_ / 4) + 1, std::nullopt);
    Reach(0, Stack{});
    while (!work_.empty() && !error_) {
      const int32_t pc = work_.back();
      work_.pop_back();
      Step(pc);
    }
    return Fail(why);
  }

 private:
  bool Fail(const char** why) const {
    if (why) *why = error_;
    return error_ == nullptr;
  }
  void Refuse(const char* why) {
    if (!error_) error_ = why;
  }

  uint32_t Word(int32_t pc) const {
    uint32_t word;
    std::memcpy(&word, words_ + pc, 4);
    return word;
  }
  int32_t Size(uint32_t word) const { return 4 + (VM_HasOperand(word) ? kVMOperandSize[VM_Type1(word)] : 0); }
  int32_t Operand(int32_t pc) const {
    int32_t v;
    std::memcpy(&v, words_ + pc + 4, 4);
    return v;
  }

  // The instructions lie end to end from the first word.
  bool FindStarts() {
    if (length_ < 0 || (length_ & 3) != 0) {
      Refuse("the code is not whole words");
      return false;
    }
    starts_.assign(static_cast<size_t>(length_ / 4) + 1, false);
    for (int32_t pc = 0; pc < length_;) {
      starts_[static_cast<size_t>(pc / 4)] = true;
      const int32_t size = Size(Word(pc));
      if (size > length_ - pc) {
        Refuse("an operand runs past the end of the code");
        return false;
      }
      pc += size;
    }
    starts_[static_cast<size_t>(length_ / 4)] = true;
    return true;
  }

  // The code goes on at pc with this stack.
  void Reach(int64_t pc, Stack stack) {
    if (pc < 0 || pc > length_ || (pc & 3) != 0 || !starts_[static_cast<size_t>(pc / 4)]) {
      Refuse("a branch lands outside the instructions");
      return;
    }
    if (BytesOf(stack) > stackBytes_) {
      Refuse("the stack grows past its limit");
      return;
    }
    std::optional<Stack>& state = states_[static_cast<size_t>(pc / 4)];
    if (!state) {
      state = std::move(stack);
      work_.push_back(static_cast<int32_t>(pc));
      return;
    }
    // Two paths meet: the items must be of the same kinds; a constant that
    // differs between them is no longer known.
    if (state->size() != stack.size()) {
      Refuse("paths meet with stacks of different depths");
      return;
    }
    bool changed = false;
    for (size_t i = 0; i < stack.size(); ++i) {
      Item& have = (*state)[i];
      if (have.kind != stack[i].kind) {
        Refuse("paths meet with items of different kinds");
        return;
      }
      if (have.known && !(have == stack[i])) {
        have.known = false;
        changed = true;
      }
    }
    if (changed) work_.push_back(static_cast<int32_t>(pc));
  }

  // Takes the top item, which must be of the kind the type code names.
  bool Pop(Stack& stack, int type, Item* out = nullptr) {
    const std::optional<ItemKind> kind = KindOf(type);
    if (!kind) {
      Refuse("a type code names no stack item");
      return false;
    }
    return PopKind(stack, *kind, out);
  }
  bool PopKind(Stack& stack, ItemKind kind, Item* out = nullptr) {
    if (stack.empty()) {
      Refuse("the stack runs empty");
      return false;
    }
    if (stack.back().kind != kind) {
      Refuse("an item is read as another kind");
      return false;
    }
    if (out) *out = stack.back();
    stack.pop_back();
    return true;
  }
  static void Push(Stack& stack, ItemKind kind) { stack.push_back(Item{kind, false, 0}); }
  static void PushKnown(Stack& stack, int64_t value) { stack.push_back(Item{kNumber, true, value}); }

  // The end of a run: nothing but what it returns may be left.
  void End(const Stack& stack) {
    if (!stack.empty()) Refuse("values are left on the stack at the end");
  }

  // A variable push: the index and the scope it takes, then what a scope of
  // the script-object kinds takes besides.
  bool PushVariable(int32_t pc, uint32_t word, Stack& stack) {
    if (!VM_HasOperand(word)) {
      Refuse("a variable push has no operand");
      return false;
    }
    const uint32_t raw = static_cast<uint32_t>(Operand(pc));
    if (!(raw & kRefNoIndex) && !PopKind(stack, kNumber)) return false;
    std::optional<int64_t> scope;
    if (raw & kRefScopeInWord) {
      scope = VM_Low16(word);
    } else {
      Item item;
      if (!PopKind(stack, kNumber, &item)) return false;
      // The machine reads the low 32 bits.
      if (item.known) scope = static_cast<int32_t>(item.value);
    }
    if (scope && (raw & kRefRelative)) scope = *scope + kInstanceIdBase;
    if (scope && *scope == kScopeStackTop && !PopKind(stack, kWhole)) return false;
    if (scope && *scope == -10 && (!PopKind(stack, kWhole) || !PopKind(stack, kWhole))) return false;
    Push(stack, kWhole);
    return true;
  }

  void Step(int32_t pc) {
    Stack stack = *states_[static_cast<size_t>(pc / 4)];
    if (pc == length_) {
      End(stack);
      return;
    }
    const uint32_t word = Word(pc);
    const int32_t next = pc + Size(word);
    const int type1 = VM_Type1(word), type2 = VM_Type2(word);
    switch (VM_Slot(word)) {
      case 0:  // push
        switch (type1) {
          case kTypeReal:
          case kTypeFloat:
            if (!VM_HasOperand(word)) return Refuse("a push has no operand");
            Push(stack, kNumber);
            break;
          case kTypeInt32:
          case kTypeBool:
            if (!VM_HasOperand(word)) return Refuse("a push has no operand");
            PushKnown(stack, Operand(pc));
            break;
          case kTypeInt64: {
            if (!VM_HasOperand(word)) return Refuse("a push has no operand");
            int64_t v;
            std::memcpy(&v, words_ + pc + 4, 8);
            PushKnown(stack, v);
            break;
          }
          case kTypeString:
          case kTypeDebugString:
            if (!VM_HasOperand(word)) return Refuse("a push has no operand");
            Push(stack, kText);
            break;
          case kTypeExtended:
            PushKnown(stack, VM_Low16(word));
            break;
          case kTypeVariable:
            if (!PushVariable(pc, word, stack)) return;
            break;
          default:
            return Refuse("a push of no type");
        }
        break;
      case 1:  // local, global and built-in variables
      case 2:
      case 3:
        if (!VM_HasOperand(word)) return Refuse("a variable push has no operand");
        Push(stack, kWhole);
        break;
      case 4:  // pushi.e
        PushKnown(stack, VM_Low16(word));
        break;
      case 6: {  // dup
        const int typeByte = static_cast<int>((word >> 16) & 0xFF);
        if ((word & 0xFF00) != 0) {
          if (typeByte != kTypeVariable) return Refuse("a swap of items that are not whole values");
          const size_t count = ((word >> 4) & 0xF) + (word & 0xF);
          if (stack.size() < count) return Refuse("the stack runs empty");
          for (size_t i = stack.size() - count; i < stack.size(); ++i) {
            if (stack[i].kind != kWhole) return Refuse("an item is read as another kind");
          }
          break;  // whole values change places: the kinds stay
        }
        const std::optional<ItemKind> kind = typeByte <= kTypeString ? KindOf(typeByte) : std::nullopt;
        if (!kind) return Refuse("a dup of no type");
        const size_t count = (word & 0xFF) + 1;
        if (stack.size() < count) return Refuse("the stack runs empty");
        const size_t first = stack.size() - count;
        for (size_t i = first; i < first + count; ++i) {
          if (stack[i].kind != *kind) return Refuse("an item is read as another kind");
          stack.push_back(stack[i]);
        }
        break;
      }
      case 7: {  // conv
        if (VM_Mode(word) & 3) return Refuse("a conversion of script objects");
        if (!Pop(stack, type1)) return;
        const std::optional<ItemKind> target = type2 <= kTypeString ? KindOf(type2) : std::nullopt;
        if (!target) return Refuse("a conversion to no type");
        Push(stack, *target);
        break;
      }
      case 8:   // mul
      case 9:   // div
      case 10:  // rem
      case 11:  // mod
      case 12:  // add
      case 13:  // sub
      case 14:  // and
      case 15:  // or
      case 16:  // xor
      case 19:  // shl
      case 20: {  // shr
        if (VM_Mode(word) != 0) return Refuse("an operator on script objects");
        Item right, left;
        if (!Pop(stack, type1, &right) || !Pop(stack, type2, &left)) return;
        const int slot = VM_Slot(word);
        if (right.kind == kWhole || left.kind == kWhole) {
          Push(stack, kWhole);
        } else if (slot == 12 && left.kind == kText && right.kind == kText) {
          Push(stack, kText);  // texts joined
        } else if (slot == 8 && left.kind == kNumber && right.kind == kText) {
          Push(stack, kText);  // a text repeated
        } else {
          Push(stack, kNumber);  // a number, or an error that ends the run
        }
        break;
      }
      case 17:  // neg
      case 18: {  // not
        if (VM_Mode(word) != 0) return Refuse("an operator on script objects");
        Item item;
        if (!Pop(stack, type1, &item)) return;
        Push(stack, item.kind);
        break;
      }
      case 21:  // set
        if (VM_Mode(word) >= 7) return Refuse("a comparison of script objects");
        if (!Pop(stack, type1) || !Pop(stack, type2)) return;
        Push(stack, kNumber);
        break;
      case 22:  // b
        if (VM_BranchOffset(word) <= 0) return Refuse("a branch goes back");
        Reach(static_cast<int64_t>(pc) + VM_BranchOffset(word), std::move(stack));
        return;
      case 23:  // bt
      case 24:  // bf
        if (VM_BranchOffset(word) <= 0) return Refuse("a branch goes back");
        if (!PopKind(stack, kNumber)) return;
        Reach(static_cast<int64_t>(pc) + VM_BranchOffset(word), stack);
        break;
      case 25: {  // call
        if (type1 != kTypeInt32 || !VM_HasOperand(word)) return Refuse("a call of a value");
        const size_t argc = word & 0xFFFF;
        for (size_t i = 0; i < argc; ++i) {
          if (!PopKind(stack, kWhole)) return;
        }
        Push(stack, kWhole);
        break;
      }
      case 28:  // ret
        if (type1 != kTypeExtended && !Pop(stack, type1)) return;
        End(stack);
        return;
      case 29:  // exit
        End(stack);
        return;
      case 30:  // popz
      case 31:
        if (VM_Opcode(word) == 0xFF) return Refuse("a special instruction");
        if (!Pop(stack, type1)) return;
        break;
      default:  // stores, with-blocks
        return Refuse("an instruction that untrusted code may not run");
    }
    Reach(next, std::move(stack));
  }

  const uint8_t* words_;
  int32_t length_;
  int32_t stackBytes_;
  std::vector<bool> starts_;
  std::vector<std::optional<Stack>> states_;
  std::vector<int32_t> work_;
  const char* error_ = nullptr;
};

}  // namespace

bool VM_VerifyUntrustedCode(const uint8_t* words, int32_t length, int32_t stackBytes, const char** why) {
  Checker checker(words, length, stackBytes);
  return checker.Run(why);
}
