// The decoded form of a code buffer that the plain interpreter loop runs: one
// record per word of the code, made the first time the loop reaches that
// word. A record says which inline fast path runs the instruction there (its
// fields read out of the word and operand once), or, for the short sequences
// that compiled code is made of (push, push, operator, pop; push, push,
// compare, branch; push, pop; the tail of a repeat loop ...), the whole
// sequence at once.
//
// The operands of a sequence are places: a slot of the locals, of self, of
// other or of the global object, an argument, a constant, or an element of an
// array that one of those holds. The loop keeps the base and the size of each
// kind of place in registers, so that reading any of them is one bounds check
// and one load, whatever the spelling of the code that names it. A fast path
// whose conditions do not hold runs the first instruction's own handler
// instead (and goes on from there), so every result and every error is the
// handler's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/value.h"
#include "vm/vm_name_cache.h"

class VMBuffer;
struct VMJitCode;
struct VMJitState;
struct VariableNode;

// Where an operand lives.
enum VMPlace : uint8_t {
  kPlaceLocal = 0,
  kPlaceArg,          // argumentN, argument[N]
  kPlaceSelf,         // a slot of self's value array
  kPlaceOther,
  kPlaceGlobal,
  kPlaceSelfOrGlobal,  // the scope that names a global when the variable is flagged global, else self
  kPlaceConst,         // a constant of the sequence's record
  kPlaceCount,
};

enum VMOpKind : uint8_t {
  kOpDecode = 0,   // not decoded yet
  kOpGeneric,      // the slot's handler, with every check of the reference loop
  kOpEnd,          // one past the last word: the code's end
  kOpPushConst,    // the 8 bytes of a constant item
  kOpPushPlace,    // a whole value of a place: aux place, a slot
  kOpPushBuiltin,  // a built-in variable of self or other: aux kBuiltin... bits, a its id
                   // (without kBuiltinDirect: the handler, without reloading the places)
  kOpPopPlace,     // a stored value into a place: aux place, a slot, b type | clear-deletable << 8
  kOpPopNull,
  kOpDup,          // one 8-byte item
  kOpConv,
  kOpArith,        // add, sub, mul
  kOpCompare,
  kOpBranch,
  kOpBranchTrue,
  kOpBranchFalse,
  kOpCallScript,
  kOpReturn,       // ret.v from a called script
  kOpPushElement,  // an element of an array in a place, the index on the stack: aux place, a slot
  kOpPopElement,   // a value into an element: aux place, a slot, b as kOpPopPlace
  // Sequences (see VMFused), one kind per operator or relation.
  kOpArithStore,                         // push x, push y, operator, pop into a place: + operator
  kOpArithPush = kOpArithStore + 4,      // push x, push y, operator: + operator
  kOpCompareBranch = kOpArithPush + 4,   // push x, push y, set, bt/bf: + (relation - 1) * 2 + (bt ? 1 : 0)
  // The same three where an operand is an element.
  kOpArithStoreElements = kOpCompareBranch + 12,
  kOpArithPushElements = kOpArithStoreElements + 4,
  kOpCompareBranchElements = kOpArithPushElements + 4,
  kOpMove = kOpCompareBranchElements + 12,  // push x, pop into a place
  kOpStoreElement,                          // push x, [index], pop into an element
  kOpCountDown,                             // push 1, sub.i.i, dup.i 0, conv.i.b, bt: a repeat loop's tail
  kOpReturnValue,                           // push x, ret.v from a called script
  kOpArithReturn,                           // push x, push y, operator, ret.v from a called script
  kOpCallBuiltin,                           // call.i of a built-in function: a its id, b the argument count, aux its VMPureBuiltin
  kOpPushEnv,                               // pushenv: the handler, then only self and other reloaded
  kOpPopEnv,                                // popenv: aux 1 for the early-leaving form; target the block's start
  kOpPopElementAt,                          // [index], pop the value on the stack into an element
  kOpPushTarget,                            // a variable of an instance id or object: aux 0 scope b, 1 on the stack; a slot
  kOpPopTarget,                             // a store into one: aux as kOpPushTarget, a slot, b as kOpPopPlace, target the scope
  kOpPopBuiltin,                            // pop into a built-in variable of self or other: as kOpPushBuiltin, b as kOpPopPlace
  kOpLight,                                 // push.s: the handler, no reload while it changes no place
  kOpPushString,                            // push.s: a the entry of the string table
  kOpDivide,                                // div, rem or mod alone: aux the DivideOp (vm_operands.h), a the word
  kOpDivideStore,                           // push x, push y, rem or mod, pop into a place: the record's op the DivideOp
  kOpDividePush,                            // push x, push y, rem or mod
  kOpBitwise,                               // and, or, xor alone: aux 0, 1, 2, a the word
  kOpNeg,                                   // neg alone: aux the item type
  kOpNot,                                   // not alone: aux the item type
  kOpShift,                                 // shl (aux 0), shr (aux 1) alone: a the word
  kOpPushProperty,                          // push.v of a property of the object on the stack: aux 0 scope -9
                                            // (a the slot), 1 scope -10 (b its name cache)
  kOpPopProperty,                           // pop.v.v into one: as kOpPushProperty
  kOpObjectArith,                           // add, sub or mul of the object mode alone: aux the ArithOp, a the word
  kOpObjectCompare,                         // set of an object-mode relation alone: aux the relation, a the word
  kOpPushChain,                             // push.v of a variable along the scope chain (-11): a its slot
  kOpPopChain,                              // pop.v.v into one: a its slot
  kOpKindCount,
  // The arithmetic sequence that stores into a local is the one that stores
  // into any place.
  kOpArithToLocal = kOpArithStore,
};

// The aux bits of kOpPushBuiltin and kOpPopBuiltin: the variable is an
// instance's own, reached through its getter and setter; of other rather than
// self; an element, the index on the stack (above the value of a store).
constexpr uint8_t kBuiltinDirect = 1;
constexpr uint8_t kBuiltinOther = 2;
constexpr uint8_t kBuiltinIndexed = 4;
// A single-precision field of the instance (BuiltinVariable_Field): a read
// takes it (b its offset); a store writes it (fused its offset), at x or y
// as a change of position. With kBuiltinIndexed: an element of an array of
// 32-bit whole numbers (the alarms) at that offset.
constexpr uint8_t kBuiltinField = 8;
constexpr uint8_t kBuiltinPositionX = 16;
constexpr uint8_t kBuiltinPositionY = 32;
// Of an instance by id: the id in the record's target, or on the stack (a
// store's above its value).
constexpr uint8_t kBuiltinTarget = 64;
constexpr uint8_t kBuiltinTargetOnStack = 128;

// The sequence kind (kOpArithStore ...) of a record kind, or the kind itself.
inline int VMOp_Family(int kind) {
  if (kind >= kOpMove) return kind;
  if (kind >= kOpArithStoreElements) kind -= kOpArithStoreElements - kOpArithStore;
  if (kind >= kOpCompareBranch) return kOpCompareBranch;
  if (kind >= kOpArithPush) return kOpArithPush;
  if (kind >= kOpArithStore) return kOpArithStore;
  return kind;
}

// Operators of the arithmetic sequences.
enum VMFusedArith : uint8_t { kFusedAdd, kFusedSub, kFusedMul, kFusedDiv };

// One word of the code. What a sequence needs to find the next record is
// kept here rather than in its VMFused record, so that the chain of loads
// from one record to the next stays short.
struct VMOp {
  uint8_t kind;
  uint8_t single;  // what a sequence runs when its conditions do not hold
  uint8_t aux;     // place, relation, operator, types ...
  uint8_t step;    // bytes from this record to the next instruction's
  int32_t a;       // slot, argument, branch target word, script index ...
  int32_t b;
  uint32_t fused;  // the sequence's record
  uint32_t span;   // bytes from this record to the one after the sequence
  // A branch's (or a sequence's) target: bytes from the first record. For a
  // store sequence, the target of the b instruction right after it, or -1.
  int32_t target;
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
// push it: a whole value of a place, or (element set) the element of the
// array in that place whose index the index operand gives (a 32-bit integer
// constant, or a place's value converted as conv.v.i converts it). Element 2:
// the two-index form, row * 32000 + column in 32-bit arithmetic, the row
// given by rowPlace and row as the column is by indexPlace and index.
struct VMOperand {
  uint8_t place = kPlaceConst;
  uint8_t type = 0;     // the item type that the instructions push
  uint8_t element = 0;
  uint8_t indexPlace = kPlaceConst;
  int32_t slot = 0;     // the place's slot; for a constant, its number in the constant pool
  int32_t index = 0;    // the index operand's slot or constant number
  uint8_t rowPlace = kPlaceConst;
  int32_t row = 0;
  // Added to a place's value before it is converted: the index j + n or
  // j - n that push j, push n, add.i.v (sub.i.v), conv.v.i computes (the
  // value must be a real). One index only.
  int32_t indexOffset = 0;
};

// A sequence's own record. The constants come first and the record's size is
// a whole number of values, so that the records' array doubles as the pool
// of constants that operands of kPlaceConst index.
struct alignas(16) VMFused {
  RValue constants[3];
  VMOperand x;      // left (the one pushed first), or the value a store stores
  VMOperand y;      // right
  VMOperand dest;   // the place (or element) a store writes
  uint8_t op = 0;   // relation or VMFusedArith
  uint8_t clearDeletable = 0;
  // The relation is the object mode's: exact, no epsilon, false on NaN.
  uint8_t exact = 0;
  int32_t lastPc = 0;  // the branch (or return) instruction
};
constexpr int32_t kFusedValues = static_cast<int32_t>(sizeof(VMFused) / sizeof(RValue));
static_assert(sizeof(VMFused) % sizeof(RValue) == 0, "the records are a pool of values");

// What a property instruction's native code found last (scope -9, or -10
// by a string key): the node of the name in the list of the object it ran
// on, as the list's stamp was then, under the game's names as they were
// then. It is used only on an object whose list still has that stamp (see
// CVariableList::stamp), whose flags have none of the excluded bits and
// which has no value slot for the name, and by a key only when the key is
// the very string it holds; anything else misses, and the instruction runs
// as it does without it.
struct VMPropertyCache {
  uint64_t stamp = 0;  // 0: nothing cached (no list has it)
  VariableNode* node = nullptr;
  // By a key: the key's string (held while cached, so that no other string
  // comes to lie where it lies) and the value slot its name has on objects
  // that have one (-1: none).
  RefString* text = nullptr;
  int32_t slot = -1;
  uint32_t generation = 0;  // g_codeVariableGeneration
  int32_t variables = 0;    // g_instanceVariableCount
  uint32_t excluded = 0;    // script flags of objects it is not for
  uint32_t writable = 0;    // the attribute bit a store over the node needs
};

struct VMDecoded {
  const uint8_t* words = nullptr;
  int32_t length = 0;
  int32_t count = 0;  // records, the end record included
  VMOp* ops = nullptr;
  std::vector<VMFused> fused;
  // The highest slot of each kind of place that a decoded record names (-1:
  // none): where every such slot exists, the fast paths read them without
  // checking each against the size.
  int32_t highest[kPlaceCount] = {-1, -1, -1, -1, -1, -1, -1};
  uint32_t used = 0;  // a bit for each kind of place whose highest slot is set
  // The places (of a run of the plain loop, see vm_fast.h) under which the
  // slots of self, other and the global object were last found all there.
  mutable uint32_t checkedPlaces = 0;
  // The name caches of its property instructions (kOpPushProperty ...), each
  // in a block of its own, so that it stays where native code was told it
  // is while later records are decoded.
  mutable std::vector<std::unique_ptr<JSNameCache>> names;
  // The caches of the property instructions its native code reads and
  // writes in line, each in a block of its own for the same reason.
  mutable std::vector<std::unique_ptr<VMPropertyCache>> propertyCaches;
  // The caches of its object literals' calls (kOpCallBuiltin of the object
  // maker, whose target is its index here), each in a block of its own.
  mutable std::vector<std::unique_ptr<VMLiteralCache>> literals;
  // The native code of its hot loops (vm_jit.h), freed with it.
  VMJitCode* jit = nullptr;
  // The record of the last loop that has no native code that could run it
  // round (its backward branch goes on in the plain loop at once).
  int32_t jitSkip = -1;
  // The record that calls last went to (a script's start), how often, and
  // its native code (vm_jit.h) once it has some.
  int32_t entryAt = -1;
  uint32_t entryHeat = 0;
  bool entryTried = false;
  uint32_t (*entry)(VMJitState*) = nullptr;
  // How often its calls returned from the native code, and how often they
  // left it elsewhere (code that mostly leaves loses its native code). A
  // return to native code counts no more than once between two that leave
  // (entryBackToNative is set at each): a count that every call went up
  // would make each call wait for the last one's.
  uint32_t entryReturns = 0;
  uint32_t entryExits = 0;
  bool entryBackToNative = false;
  // Native code calls it directly: freeing it moves the machine's count of
  // script changes on (vm_jit.h), which those calls check.
  bool nativeCallee = false;
  // Its words were checked when the game was loaded (g_vmCodeVerified).
  bool verified = false;
};

// The decoded form of the buffer, made (empty) on first use; null when the
// buffer has no words.
VMDecoded* VM_Decoded(VMBuffer* buffer);
// Fills the record of word index (not decoded yet).
void VM_DecodeAt(VMDecoded* decoded, int32_t index);
void VM_FreeDecoded(VMDecoded* decoded);
