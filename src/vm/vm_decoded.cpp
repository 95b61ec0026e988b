// The table of decoded records of a code buffer: made with the buffer's
// first run, each record decoded at its own first run (with the caches its
// instruction keeps and the places it names), and freed with the buffer.
#include <memory>

#include "core/function_table.h"
#include "io/game_data.h"
#include "vm/code_record.h"
#include "vm/vm_decode.h"
#include "vm/vm_decode_words.h"
#include "vm/vm_internal.h"
#include "vm/vm_jit.h"
#include "vm/vm_operands.h"
#include "vm/vm_pure_builtins.h"
#include "vm/vm_verify.h"

namespace {

using vm_decode::DecodeSequence;
using vm_decode::DecodeSingle;

constexpr size_t kMaxSequences = 0x0FFFFFFFu;
// The highest slot a fast path reads: the plain loop keeps, for every kind of
// place whose slots are not all there, values no fast path takes up to the
// highest slot named, so a slot beyond this is left to the handlers.
constexpr int32_t kMaxFastSlot = 0xFFFF;

}  // namespace

VMDecoded* VM_Decoded(VMBuffer* buffer) {
  if (!buffer || !buffer->words || buffer->length <= 0) return nullptr;
  VMDecoded* d = buffer->decoded;
  if (d && d->words == buffer->words && d->length == buffer->length) return d;
  VM_FreeDecoded(d);
  d = new VMDecoded;
  d->words = buffer->words;
  d->length = buffer->length;
  const GameDataState& g = g_gameData;
  d->verified = g_vmCodeVerified && !buffer->ownsWords && g.bytes && buffer->words >= g.bytes &&
                buffer->words + buffer->length <= g.bytes + g.size;
  // One record per word, a partial last word included, and the end record.
  d->count = (buffer->length + 3) / 4 + 1;
  d->ops = new VMOp[static_cast<size_t>(d->count)]();
  VMOp& last = d->ops[d->count - 1];
  last.kind = last.single = (buffer->length % 4 == 0) ? kOpEnd : kOpGeneric;
  buffer->decoded = d;
  return d;
}

namespace {

void Note(VMDecoded* d, uint8_t place, int32_t slot) {
  if (place < kPlaceCount && place != kPlaceConst && slot > d->highest[place]) {
    d->highest[place] = slot;
    d->used |= 1u << place;
    // Places found enough for the code before need checking again.
    d->checkedPlaces = 0;
  }
}

void NoteOperand(VMDecoded* d, const VMOperand& o) {
  Note(d, o.place, o.slot);
  if (o.element) Note(d, o.indexPlace, o.index);
  if (o.element == 2) Note(d, o.rowPlace, o.row);
}

bool SlotIsNear(uint8_t place, int32_t slot) { return place == kPlaceConst || slot <= kMaxFastSlot; }
bool OperandIsNear(const VMOperand& o) {
  return SlotIsNear(o.place, o.slot) && (!o.element || SlotIsNear(o.indexPlace, o.index)) &&
         (o.element != 2 || SlotIsNear(o.rowPlace, o.row));
}

}  // namespace

void VM_DecodeAt(VMDecoded* d, int32_t index) {
  VMOp& op = d->ops[index];
  const int32_t pc = index * 4;
  DecodeSingle(d->words, d->length, pc, &op);
  op.single = op.kind;
  if (op.kind == kOpPushProperty || op.kind == kOpPopProperty) {
    if (op.aux == 1) {
      op.b = static_cast<int32_t>(d->names.size());
      d->names.push_back(std::make_unique<JSNameCache>());
    }
    return;
  }
  if (op.kind == kOpCallBuiltin) {
    // An object literal's call: a cache of its keys.
    op.target = -1;
    if (op.aux == kPureNone && g_vmObjectMode.newObject && op.b > 0 && op.b % 2 == 0 &&
        op.b <= 2 * VMLiteralCache::kMostKeys && op.a < Function_Count() &&
        Function_Entry(op.a)->handler == g_vmObjectMode.newObjectHandler) {
      op.target = static_cast<int32_t>(d->literals.size());
      d->literals.push_back(std::make_unique<VMLiteralCache>());
    }
    return;
  }
  switch (op.kind) {
    case kOpPushPlace:
    case kOpPopPlace:
    case kOpPushElement:
    case kOpPopElement:
      if (!SlotIsNear(op.aux, op.a)) {
        op.kind = op.single = kOpGeneric;
        return;
      }
      Note(d, op.aux, op.a);
      break;
    default:
      break;
  }
  if (op.kind == kOpGeneric || d->fused.size() >= kMaxSequences) return;
  VMFused f;
  VMOp seq = op;
  const auto record = static_cast<uint32_t>(d->fused.size());
  if (DecodeSequence(d->words, d->length, pc, &seq, &f, record) && OperandIsNear(f.x) && OperandIsNear(f.y) &&
      OperandIsNear(f.dest)) {
    op.kind = seq.kind;
    op.span = seq.span;
    op.target = seq.target;
    if (seq.kind == kOpMove || seq.kind == kOpStoreElement || seq.kind == kOpPopElementAt ||
        VMOp_Family(seq.kind) == kOpArithStore || seq.kind == kOpDivideStore) {
      // A store that a b instruction follows (the end of a loop's body)
      // takes the branch itself.
      op.target = -1;
      const int32_t afterPc = pc + static_cast<int32_t>(seq.span / sizeof(VMOp)) * 4;
      VMOp after;
      DecodeSingle(d->words, d->length, afterPc, &after);
      if (after.kind == kOpBranch) {
        op.target = after.target;
        // The branch's own record, for code that jumps to it.
        if (d->ops[afterPc / 4].kind == kOpDecode) VM_DecodeAt(d, afterPc / 4);
      }
    }
    if (seq.kind == kOpCountDown) {
      op.b = seq.b;
    } else {
      op.fused = record;
      NoteOperand(d, f.x);
      NoteOperand(d, f.y);
      if (seq.kind == kOpMove || seq.kind == kOpStoreElement || seq.kind == kOpPopElementAt ||
          VMOp_Family(seq.kind) == kOpArithStore || seq.kind == kOpDivideStore) {
        NoteOperand(d, f.dest);
      }
      d->fused.push_back(f);
    }
  }
}

void VM_FreeDecoded(VMDecoded* decoded) {
  if (!decoded) return;
  VM_JitFree(decoded);
  for (const std::unique_ptr<JSNameCache>& name : decoded->names) VM_ReleaseNameCache(name.get());
  for (const std::unique_ptr<VMLiteralCache>& cache : decoded->literals) VM_ReleaseLiteralCache(cache.get());
  for (const std::unique_ptr<VMPropertyCache>& cache : decoded->propertyCaches) {
    if (cache->text) RefString_Release(cache->text);
  }
  delete[] decoded->ops;
  delete decoded;
}
