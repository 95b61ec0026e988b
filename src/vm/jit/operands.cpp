// Operands of records and sequences, elements of arrays, and arithmetic and
// compares on reals, in native code (compiler.h).
#include "vm/jit/compiler.h"

#include <cmath>
#include <cstring>

#include "vm/vm_operands.h"

namespace vm_jit {

namespace {

// An element read from a row of numbers, as a value: where native code's
// element read leaves it for the record that reads it next (machine code
// runs on one thread at a time).
alignas(16) RValue g_jitNumberElement;

}  // namespace

// The label of 8 bytes of data after the code.
Label Compiler::ConstantLabel(uint64_t bits) {
  auto it = constants_.find(bits);
  if (it != constants_.end()) return it->second;
  Label l = a_.newLabel();
  constants_.emplace(bits, l);
  return l;
}

bool Compiler::OperandFits(const VMOperand& o) const {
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
bool Compiler::TermFits(uint8_t place, int32_t slot) const {
  if (place >= kPlaceCount) return false;
  if (place == kPlaceConst) return slot >= 0 && static_cast<size_t>(slot / kFusedValues) < d_->fused.size();
  return SlotFits(slot);
}

// The flags and kind of the value whose kind word kind names, as the 8
// bytes a store mostly writes them as: where such a store is likely
// recent, a read of the kind's 4 bytes alone would wait until it is done.
Mem Compiler::FlagsAndKind(Mem kind) {
  kind.addOffset(-4);
  kind.setSize(8);
  return kind;
}

void Compiler::LoadKindWhole(const Gp& dst, const Mem& kind) {
  a_.mov(dst.r64(), FlagsAndKind(kind));
  a_.shr(dst.r64(), 32);
}

// Jumps to fail unless the value whose kind word kind names is a real.
// (A real without flags goes straight on; the rest is cold code.)
void Compiler::RequireReal(const Mem& kind, const Label& fail) {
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
void Compiler::PlainKindTo(const Label& ok) {
  a_.test(x86::ecx, x86::ecx);
  a_.jz(ok);
  a_.cmp(x86::ecx, Imm(VALUE_INT64));
  a_.je(ok);
  a_.cmp(x86::ecx, Imm(VALUE_BOOL));
  a_.je(ok);
}

void Compiler::RequirePlain(const Mem& kind, const Label& fail) {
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
void Compiler::PlainOrShared(const Gp& base, int offset, const Label& fail) {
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
void Compiler::CopyValue(Mem from, int drop) {
  from.setSize(8);
  a_.mov(x86::r8, from);
  from.addOffset(8);
  a_.mov(x86::r9, from);
  a_.sub(kSp, drop);
  a_.mov(x86::qword_ptr(kSp), x86::r8);
  a_.mov(x86::qword_ptr(kSp, 8), x86::r9);
}

// rdx: the slot a store overwrites, when it holds nothing to release.
void Compiler::StoreSlot(int place, int32_t slot, const Label& fail) {
  a_.lea(x86::rdx, x86::ptr(Base(x86::rax, place), slot * 16));
  if (fail.isValid()) RequireHoldsNothing(x86::rdx, fail);
}

// (A real without flags goes straight on; the other kinds are cold code.)
void Compiler::RequireHoldsNothing(const Gp& slot, const Label& fail) {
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

// Writes a real in xmm0 over the slot at rdx (see PutValue in vm_fast.h).
void Compiler::PutReal(int place) {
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
void Compiler::PutWhole(int place) {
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
void Compiler::KeptFlags() {
  LoadKind(x86::rcx, x86::dword_ptr(x86::rdx, 12));
  a_.and_(x86::ecx, Imm(kValueKindMask));
  a_.cmp(x86::ecx, Imm(VALUE_UNSET));
  a_.mov(x86::ecx, x86::dword_ptr(x86::rdx, 8));
  a_.mov(x86::eax, Imm(7));
  a_.cmove(x86::ecx, x86::eax);
}

// rax: the element an element operand names (read or written through the
// plain loop's own element functions), or out at fail.
void Compiler::Element(const VMOperand& o, bool write, const Label& fail, const NumberStore* ns, const Label* stored,
                       const NumberRead* nr) {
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
bool Compiler::IndexTerm(const Gp& dst, uint8_t place, int32_t slot, const Label& fail, int32_t offset) {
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
// rdi holds, as ElementToRead / ElementToWrite (vm_fast.h) find it, or out
// at fail. A write may append the element just past the end of its row
// when it is below the row's capacity, as RowAppend does. An element of a
// row of numbers is read as a real in g_jitNumberElement; a write into
// such a row stores ns's value itself and goes on at stored, or out at
// fail, before anything changed, for a value that is not a real with no
// flags. A read given nr takes such an element straight into its register.
void Compiler::ElementAt(bool write, const Label& fail, const NumberStore* ns, const Label* stored,
                         const NumberRead* nr) {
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
void Compiler::NumberCheck(const NumberStore* ns, const Label& fail) {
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
void Compiler::Real(const VMOperand& o, const Xmm& x, const Label& fail) {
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
Xmm Compiler::RealIn(const VMOperand& o, const Xmm& scratch, const Label& fail) {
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
void Compiler::Reals(const VMFused& f, const Label& fail) {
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
void Compiler::Whole(const VMOperand& o, bool clearDeletable, const Label& fail) {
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
void Compiler::Divide(int op, const Label& fail) {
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

// Jumps to to when the relation holds for a (xmm0) against b (xmm1), or
// (when false) when it does not: changes b for relations 1 and 5, a for
// the others (and xmm3). Op_AnswerFor on the difference a - b, within the
// compare epsilon, never for not-a-number. -eps <= d is taken as
// b - a <= eps, which is the same (the two differences are exact
// negations of each other). (An unordered compare fails ja and jae and
// passes jbe and jb: not-a-number goes where the relation does not hold.)
void Compiler::Relation(int relation, const Label& to, bool when, const Xmm& a, const Xmm& b) {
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

bool Compiler::IsObjectArithInLine(const VMOp& op) {
  const auto word = static_cast<uint32_t>(op.a);
  return op.kind == kOpObjectArith && op.aux <= kArithMul && VM_Type1(word) == kTypeVariable &&
         VM_Type2(word) == kTypeVariable;
}

// The same answered exactly (the object mode's relations on numbers): no
// epsilon, false on NaN but for !=; a and b stay as they are.
void Compiler::ExactRelation(int relation, const Label& to, bool when, const Xmm& a, const Xmm& b) {
  switch (relation) {
    case 1:  // a < b
      a_.ucomisd(b, a);
      when ? a_.ja(to) : a_.jbe(to);
      break;
    case 2:  // a <= b
      a_.ucomisd(b, a);
      when ? a_.jae(to) : a_.jb(to);
      break;
    case 5:  // a >= b
      a_.ucomisd(a, b);
      when ? a_.jae(to) : a_.jb(to);
      break;
    case 6:  // a > b
      a_.ucomisd(a, b);
      when ? a_.ja(to) : a_.jbe(to);
      break;
    case 3:    // a == b (unordered: not equal)
    case 4: {  // a != b
      const bool equalGoes = (relation == 3) == when;
      a_.ucomisd(a, b);
      if (equalGoes) {
        Label no = a_.newLabel();
        a_.jp(no);
        a_.je(to);
        a_.bind(no);
      } else {
        a_.jp(to);
        a_.jne(to);
      }
      break;
    }
    default:
      break;
  }
}

// A number constant pushed for add, sub or mul straight after it, over a
// real or a variable under it (x + 1): the operator takes the constant
// itself, which is pushed only on the way out to the plain loop at the
// operator.
bool Compiler::ArithWithConstant(const VMOp& op, int32_t next, const Label& out) {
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

// xmm0: a number item of the type at mem as a real.
bool Compiler::ItemAsReal(int type, Mem mem) {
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
bool Compiler::Number(int type, int offset, const Xmm& x, bool* real, const Label& fail) {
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
// objectMode: the object mode's operator over two variables, which on two
// reals gives what the native one gives (a real variable); anything else is
// the handler's (no texts are joined here).
bool Compiler::Arith(int op, uint32_t word, const Label& fail, const int64_t* right, bool objectMode) {
  if (op > kArithMul) return false;
  if (objectMode && (right || VM_Type1(word) != kTypeVariable || VM_Type2(word) != kTypeVariable)) return false;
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
  const bool join = !objectMode && op == kArithAdd && textual(rt) && textual(lt) && rsize > 0 && lsize > 0;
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

// The record of the operator when the constant push op, the record at
// next and the one after it are two 32-bit integer constants and add, sub
// or mul over them; else -1.
int32_t Compiler::FoldsIntegers(const VMOp& op, int32_t next) const {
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
bool Compiler::Compare(int relation, uint32_t word, const Label& fail, int32_t branch) {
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

}  // namespace vm_jit
