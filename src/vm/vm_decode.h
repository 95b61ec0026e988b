// The decoded form of a code buffer that the plain interpreter loop runs: one
// record per word of the code, made the first time the loop reaches that
// word. A record says which inline fast path runs the instruction there (its
// fields read out of the word and operand once), or, for the common short
// sequences (push, push, compare, branch; push, push, operator, pop ...), the
// whole sequence at once. A fast path whose conditions do not hold runs the
// instruction's own handler instead, so every result and every error is the
// handler's.
#pragma once

#include <cstdint>
#include <vector>

class VMBuffer;

enum VMOpKind : uint8_t {
  kOpDecode = 0,  // not decoded yet
  kOpGeneric,     // the slot's handler, with every check of the reference loop
  kOpEnd,         // one past the last word: the code's end
  kOpPushConst,   // the 8 bytes of a constant item
  kOpPushLocal,   // a local slot (push.l, or push.v with the local scope)
  kOpPushGlobal,  // a slot of the global object
  kOpPushArg,     // argumentN
  kOpPopLocal,    // a whole value into a local slot
  kOpPopNull,
  kOpConv,
  kOpArith,       // add, sub, mul
  kOpCompare,
  kOpBranch,
  kOpBranchTrue,
  kOpBranchFalse,
  kOpCallScript,
  kOpReturn,      // ret.v from a called script
  kOpPushElement,  // an element of a local array, the index on the stack
  kOpPopElement,   // a value into an element of a local array
  kOpSingleCount,
  // Sequences (see VMFused), one kind for each relation or operator and each
  // kind of source of the two operands, so that each runs without a choice.
  // push x, push y, set, bt/bf: + ((relation - 1) * 2 + (bt ? 1 : 0)) * 12 + x * 4 + y
  kOpCompareBranch = kOpSingleCount,
  kOpArithToLocal = kOpCompareBranch + 6 * 2 * 12,  // push x, push y, operator, pop into a local: + op * 12 + x * 4 + y
  kOpArithPush = kOpArithToLocal + 3 * 12,      // push x, push y, operator: + op * 12 + x * 4 + y
  kOpMove = kOpArithPush + 3 * 12,              // push x, pop into a local: + x
  kOpStoreElement = kOpMove + 4,                // push x, pop into an element of a local array: + x
  kOpKindCount = kOpStoreElement + 3
};

// The sequence kind (kOpCompareBranch ...) of a record kind, or the kind itself.
inline int VMOp_Family(int kind) {
  if (kind >= kOpStoreElement) return kOpStoreElement;
  if (kind >= kOpMove) return kOpMove;
  if (kind >= kOpArithPush) return kOpArithPush;
  if (kind >= kOpArithToLocal) return kOpArithToLocal;
  if (kind >= kOpCompareBranch) return kOpCompareBranch;
  return kind;
}

// One word of the code. What a sequence needs to find the next record is
// kept here rather than in its VMFused record, so that the chain of loads
// from one record to the next stays short.
struct VMOp {
  uint8_t kind;
  uint8_t single;  // what a sequence runs when its conditions do not hold
  uint8_t aux;     // relation, operator, types ...
  uint8_t step;    // bytes from this record to the next instruction's
  int32_t a;       // slot, argument, branch target word, script index ...
  int32_t b;
  uint32_t fused;  // the sequence's record
  uint32_t span;   // bytes from this record to the one after the sequence
  int32_t target;  // a branch's (or a sequence's) target: bytes from the first record
};
static_assert(sizeof(VMOp) == 24, "a decoded word stays small");

// Words of the instruction of a record.
inline int32_t VMOp_Words(const VMOp& op) { return op.step / static_cast<int32_t>(sizeof(VMOp)); }

// The 8 bytes of a constant push, kept in a and b.
inline int64_t VMOp_Constant(const VMOp& op) {
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(op.a)) |
                              static_cast<uint64_t>(static_cast<uint32_t>(op.b)) << 32);
}

// An operand that a sequence reads instead of running the instructions that
// push it.
enum VMSourceKind : uint8_t {
  kSourceLocal,    // index: the slot
  kSourceArg,      // index: the argument number
  kSourceConst,    // a real or 32-bit integer item
  kSourceElement,  // index: the slot of a local array; from: the slot of the local that indexes it
};
// The left operand is never an element; pairs are counted x * 4 + y.
constexpr int kSourceRightKinds = 4;
constexpr int kSourcePairs = 3 * kSourceRightKinds;

struct VMSource {
  uint8_t kind;
  uint8_t type;  // the item type it pushes
  int32_t index;
  int32_t from;
  double constant;
};

struct VMFused {
  VMSource x;  // left (the one pushed first), or the value a store stores
  VMSource y;  // right, or the element a store writes
  uint8_t op;  // relation or ArithOp
  uint8_t clearDeletable;
  int32_t dest;    // local slot
  int32_t lastPc;  // the branch instruction
};

struct VMDecoded {
  const uint8_t* words = nullptr;
  int32_t length = 0;
  int32_t count = 0;  // records, the end record included
  VMOp* ops = nullptr;
  std::vector<VMFused> fused;
};

// The decoded form of the buffer, made (empty) on first use; null when the
// buffer has no words.
VMDecoded* VM_Decoded(VMBuffer* buffer);
// Fills the record of word index (not decoded yet).
void VM_DecodeAt(VMDecoded* decoded, int32_t index);
void VM_FreeDecoded(VMDecoded* decoded);
