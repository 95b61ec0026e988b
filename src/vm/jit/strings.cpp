// Strings in native code: pushes of the string table's entries, joins,
// compares and the string functions worked out inline; and conversions
// between item types (compiler.h).
#include "vm/jit/compiler.h"

#include "core/function_table.h"
#include "core/section_marks.h"
#include "io/game_data.h"
#include "vm/vm_pure_builtins.h"

namespace vm_jit {

// The plain loop's join of two string items, called.
void Compiler::JoinStrings(uint32_t word, const Label& fail) {
  a_.mov(x86::rdi, kSp);
  a_.mov(x86::rsi, x86::qword_ptr(kState, kStateFrame));
  a_.mov(x86::edx, Imm(word));
  CallOut(reinterpret_cast<const void*>(&VM_JitJoinStrings));
  a_.test(x86::rax, x86::rax);
  a_.jz(fail);
  a_.mov(kSp, x86::rax);
}

// Out to fail unless the string table is still the one read when the
// code was made and holds entry index, and the kept values are those of
// then (rax).
void Compiler::RequireStringTable(int32_t index, const Label& fail) {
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
bool Compiler::PushConstantString(const VMOp& op, int32_t next, const Label& out) {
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
bool Compiler::StringCallInline(const VMOp& op, const Label& called) {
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
void Compiler::CompareStrings(int relation, uint32_t word, const Label& fail) {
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
void Compiler::ItemToValue(uint32_t kind) {
  a_.sub(kSp, 8);
  a_.mov(x86::qword_ptr(kSp), x86::rax);
  a_.mov(x86::rcx, Imm(static_cast<uint64_t>(kind) << 32));
  a_.mov(x86::qword_ptr(kSp, 8), x86::rcx);
  StackDone(8, 16);
}

bool Compiler::Conv(int source, int target, const Label& fail) {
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

}  // namespace vm_jit
