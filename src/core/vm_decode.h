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
  // Sequences: see VMFused.
  kOpCompareBranch,  // push x, push y, set, bt/bf
  kOpArithToLocal,   // push x, push y, operator, pop into a local
  kOpArithPush,      // push x, push y, operator
  kOpMove,           // push x, pop into a local
  kOpKindCount
};

// One word of the code.
struct VMOp {
  uint8_t kind;
  uint8_t single;  // what a sequence runs when its conditions do not hold
  uint8_t aux;     // relation, operator, types ...
  uint8_t words;   // words of the instruction itself
  int32_t a;       // slot, argument, branch target word, script index ...
  int32_t b;
  uint32_t fused;  // the sequence's record
};
static_assert(sizeof(VMOp) == 16, "a decoded word stays small");

// The 8 bytes of a constant push, kept in a and b.
inline int64_t VMOp_Constant(const VMOp& op) {
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(op.a)) |
                              static_cast<uint64_t>(static_cast<uint32_t>(op.b)) << 32);
}

// An operand pushed by one instruction of a sequence.
enum VMSourceKind : uint8_t {
  kSourceLocal,  // slot index
  kSourceArg,    // argument number
  kSourceConst,  // a real or 32-bit integer item
};

struct VMSource {
  uint8_t kind;
  uint8_t type;  // the item type it pushes
  int32_t index;
  double constant;
};

struct VMFused {
  VMSource x;  // left (the one pushed first)
  VMSource y;  // right
  uint8_t op;  // relation or ArithOp
  uint8_t jumpWhen;  // the answer that takes the branch
  uint8_t clearDeletable;
  uint8_t popType;
  int32_t dest;    // local slot
  int32_t target;  // branch target word
  int32_t lastPc;  // the branch instruction
  int32_t words;   // words the sequence covers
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
