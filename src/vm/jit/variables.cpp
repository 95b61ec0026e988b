// Properties of objects, variables of self, other and instances by id or
// object, instances' fields, and with-blocks, in native code
// (compiler.h).
#include "vm/jit/compiler.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "vm/builtin_variables.h"
#include "vm/code.h"
#include "vm/vm_operands.h"
#include "vm/vm_scope_chain.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/object.h"

namespace vm_jit {

namespace {

// A name along the scope chain, as the plain loop pushes it (null: the
// handler is to run).
uint8_t* ChainReadItems(uint8_t* sp, const uint8_t*, uint32_t slot, int) {
  return VM_ChainPush(static_cast<int32_t>(slot), sp) ? sp - 16 : nullptr;
}

// A property that the inline path did not take: the cache filled for the
// object on the stack (and its key) when the runtime finds the property in
// a value slot or a node of its list, then the plain loop's inline path,
// called (null: the handler is to run).
uint8_t* PropertyMiss(uint8_t* sp, const uint8_t* frame, const VMOp* op, VMPropertyCache* cache, JSNameCache* name) {
  if (sp + (op->aux == 1 ? 32 : 16) <= frame && g_vmObjectMode.cacheProperty) {
    g_vmObjectMode.cacheProperty(sp, op, name, cache);
  }
  return g_vmObjectMode.fastProperty(sp, frame, op, name);
}

}  // namespace

// A property by name (scope -9), or by a string key under the object
// (scope -10), of the object on the stack, read or stored in line through
// the record's cache while it holds for the object and the key (a real read
// from, or stored over a writable real in, the value slot or the node it
// names); else through PropertyMiss, which fills the cache.
bool Compiler::CachedProperty(const VMOp& op, int32_t next, const Label& out, JSNameCache* name) {
  const bool store = op.kind == kOpPopProperty;
  const bool byKey = op.aux == 1;
  d_->propertyCaches.push_back(std::make_unique<VMPropertyCache>());
  VMPropertyCache* cache = d_->propertyCaches.back().get();
  // Every flag excluded until the runtime says which (an object without
  // flags is an ordinary one).
  cache->excluded = ~0u;
  // The object, the key under it, the value under them.
  const int32_t operands = (byKey ? 32 : 16) + (store ? 16 : 0);
  RequireItems(operands, out);
  BeforeCall();
  Label miss = a_.newLabel(), done = a_.newLabel(), named = a_.newLabel(), place = a_.newLabel();
  a_.cmp(x86::dword_ptr(kSp, 12), Imm(VALUE_OBJECT));
  a_.jne(miss);
  a_.mov(x86::rax, x86::qword_ptr(kSp));
  a_.test(x86::rax, x86::rax);
  a_.jz(miss);
  a_.mov(x86::rdx, Imm(reinterpret_cast<uint64_t>(cache)));
  a_.mov(x86::ecx, x86::dword_ptr(x86::rdx, offsetof(VMPropertyCache, excluded)));
  a_.test(x86::dword_ptr(x86::rax, ObjectOff(&QZObjectBase::scriptFlags)), x86::ecx);
  a_.jnz(miss);
  // Under the same names.
  a_.mov(x86::r8, Imm(reinterpret_cast<uint64_t>(&g_codeVariableGeneration)));
  a_.mov(x86::r8d, x86::dword_ptr(x86::r8));
  a_.cmp(x86::r8d, x86::dword_ptr(x86::rdx, offsetof(VMPropertyCache, generation)));
  a_.jne(miss);
  a_.mov(x86::r8, Imm(reinterpret_cast<uint64_t>(&g_instanceVariableCount)));
  a_.mov(x86::r8d, x86::dword_ptr(x86::r8));
  a_.cmp(x86::r8d, x86::dword_ptr(x86::rdx, offsetof(VMPropertyCache, variables)));
  a_.jne(miss);
  if (byKey) {
    // The key: the string the cache holds; its name's value slot, when the
    // object has it.
    a_.cmp(x86::dword_ptr(kSp, 16 + 12), Imm(VALUE_STRING));
    a_.jne(miss);
    a_.mov(x86::r9, x86::qword_ptr(kSp, 16));
    a_.test(x86::r9, x86::r9);
    a_.jz(miss);
    a_.cmp(x86::r9, x86::qword_ptr(x86::rdx, offsetof(VMPropertyCache, text)));
    a_.jne(miss);
    a_.movsxd(x86::r8, x86::dword_ptr(x86::rdx, offsetof(VMPropertyCache, slot)));
    a_.test(x86::r8, x86::r8);
    a_.js(named);
    a_.cmp(x86::dword_ptr(x86::rax, ObjectOff(&QZObjectBase::slotCount)), x86::r8d);
    a_.jle(named);
    a_.mov(x86::rcx, x86::qword_ptr(x86::rax, ObjectOff(&QZObjectBase::slots)));
    a_.test(x86::rcx, x86::rcx);
    a_.jz(named);
    a_.shl(x86::r8, 4);
    a_.add(x86::rcx, x86::r8);
    a_.jmp(place);
  } else {
    // The name's value slot, when the object has it.
    a_.cmp(x86::dword_ptr(x86::rax, ObjectOff(&QZObjectBase::slotCount)), Imm(op.a));
    a_.jle(named);
    a_.mov(x86::rcx, x86::qword_ptr(x86::rax, ObjectOff(&QZObjectBase::slots)));
    a_.test(x86::rcx, x86::rcx);
    a_.jz(miss);
    a_.add(x86::rcx, Imm(int64_t{op.a} * 16));
    a_.jmp(place);
  }
  // Else the node of its list, as the cache found it.
  a_.bind(named);
  a_.mov(x86::rcx, x86::qword_ptr(x86::rax, ObjectOff(&QZObjectBase::properties)));
  a_.test(x86::rcx, x86::rcx);
  a_.jz(miss);
  a_.mov(x86::r8, x86::qword_ptr(x86::rcx, MemberOffset(&CVariableList::stamp)));
  a_.cmp(x86::r8, x86::qword_ptr(x86::rdx, offsetof(VMPropertyCache, stamp)));
  a_.jne(miss);
  a_.mov(x86::rcx, x86::qword_ptr(x86::rdx, offsetof(VMPropertyCache, node)));
  a_.add(x86::rcx, Imm(static_cast<int32_t>(offsetof(VariableNode, value))));
  // rcx: the value's place. A real.
  a_.bind(place);
  a_.cmp(x86::dword_ptr(x86::rcx, 12), Imm(VALUE_REAL));
  a_.jne(miss);
  const int32_t valueAt = byKey ? 32 : 16;
  if (store) {
    // A real over a writable real: the place keeps its flags.
    a_.cmp(x86::dword_ptr(kSp, valueAt + 12), Imm(VALUE_REAL));
    a_.jne(miss);
    a_.mov(x86::r8d, x86::dword_ptr(x86::rdx, offsetof(VMPropertyCache, writable)));
    a_.test(x86::dword_ptr(x86::rcx, 8), x86::r8d);
    a_.jz(miss);
    a_.mov(x86::r8, x86::qword_ptr(kSp, valueAt));
    a_.mov(x86::qword_ptr(x86::rcx), x86::r8);
  } else {
    // The real, without flags, over the last operand (the key's string
    // let go of: the cache holds it too).
    a_.mov(x86::r8, x86::qword_ptr(x86::rcx));
    a_.mov(x86::qword_ptr(kSp, operands - 16), x86::r8);
    a_.mov(x86::r8, Imm(uint64_t{VALUE_REAL} << 32));
    a_.mov(x86::qword_ptr(kSp, operands - 8), x86::r8);
  }
  if (byKey) a_.sub(x86::dword_ptr(x86::r9, static_cast<int32_t>(offsetof(RefString, refCount))), Imm(1));
  a_.add(kSp, store ? operands : operands - 16);
  a_.jmp(done);
  a_.bind(miss);
  a_.mov(x86::rdi, kSp);
  a_.mov(x86::rsi, x86::qword_ptr(kState, kStateFrame));
  a_.mov(x86::rdx, Imm(reinterpret_cast<uint64_t>(&op)));
  a_.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(cache)));
  a_.mov(x86::r8, Imm(reinterpret_cast<uint64_t>(name)));
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&PropertyMiss)));
  CallC(x86::rax);
  AfterCall();
  a_.test(x86::rax, x86::rax);
  a_.jz(out);
  RequireKeptReals(next);
  a_.mov(kSp, x86::rax);
  a_.bind(done);
  Goto(next);
  return true;
}

// A name along the scope chain (push.v, scope -11) found in a slot of the
// chain's first two objects, pushed in line as VM_ChainPush pushes it;
// anything else through it, called.
bool Compiler::ChainRead(const VMOp& op, int32_t next, const Label& out) {
  const int32_t slot = op.a;
  if (slot < 0 || slot >= kMaxSlot) return false;
  RequirePushRoom(16, out);
  BeforeCall();
  Label miss = a_.newLabel(), found = a_.newLabel(), copy = a_.newLabel(), done = a_.newLabel();
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_scopeHead)));
  a_.mov(x86::rax, x86::qword_ptr(x86::rax));
  for (int depth = 0; depth < 2; ++depth) {
    Label names = a_.newLabel(), on = a_.newLabel();
    a_.test(x86::rax, x86::rax);
    a_.jz(miss);
    a_.cmp(x86::dword_ptr(x86::rax, ObjectOff(&QZObjectBase::slotCount)), Imm(slot));
    a_.jle(names);
    a_.mov(x86::rcx, x86::qword_ptr(x86::rax, ObjectOff(&QZObjectBase::slots)));
    a_.test(x86::rcx, x86::rcx);
    a_.jz(names);
    a_.add(x86::rcx, Imm(int64_t{slot} * 16));
    a_.mov(x86::edx, x86::dword_ptr(x86::rcx, 12));
    a_.and_(x86::edx, Imm(0xFFFFFF));
    a_.cmp(x86::edx, Imm(VALUE_UNSET));
    a_.jne(found);
    // An unset slot: on past an object without named properties.
    a_.bind(names);
    a_.mov(x86::rdx, x86::qword_ptr(x86::rax, ObjectOff(&QZObjectBase::properties)));
    a_.test(x86::rdx, x86::rdx);
    a_.jz(on);
    a_.cmp(x86::dword_ptr(x86::rdx, MemberOffset(&CVariableList::count)), Imm(0));
    a_.jne(miss);
    a_.bind(on);
    a_.mov(x86::rax, x86::qword_ptr(x86::rax, ObjectOff(&QZObjectBase::scopeLink)));
  }
  a_.jmp(miss);
  // rcx: the value. A number or bool, a string (one more reference to it),
  // or a plain object or an instance (none is an accessor record), is
  // copied whole.
  Label other = a_.newLabel();
  a_.bind(found);
  a_.mov(x86::edx, x86::dword_ptr(x86::rcx, 12));
  a_.cmp(x86::edx, Imm(VALUE_REAL));
  a_.je(copy);
  a_.cmp(x86::edx, Imm(VALUE_INT64));
  a_.je(copy);
  a_.cmp(x86::edx, Imm(VALUE_BOOL));
  a_.je(copy);
  a_.cmp(x86::edx, Imm(VALUE_STRING));
  a_.jne(other);
  a_.mov(x86::r8, x86::qword_ptr(x86::rcx));
  a_.test(x86::r8, x86::r8);
  a_.jz(copy);
  a_.add(x86::dword_ptr(x86::r8, static_cast<int32_t>(offsetof(RefString, refCount))), Imm(1));
  a_.jmp(copy);
  a_.bind(other);
  a_.cmp(x86::edx, Imm(VALUE_OBJECT));
  a_.jne(miss);
  a_.mov(x86::r8, x86::qword_ptr(x86::rcx));
  a_.test(x86::r8, x86::r8);
  a_.jz(miss);
  a_.mov(x86::edx, x86::dword_ptr(x86::r8, ObjectOff(&QZObjectBase::kindFlag)));
  a_.cmp(x86::edx, Imm(kObjectKindPlain));
  a_.je(copy);
  a_.cmp(x86::edx, Imm(kObjectKindInstance));
  a_.jne(miss);
  a_.bind(copy);
  a_.mov(x86::r8, x86::qword_ptr(x86::rcx));
  a_.mov(x86::r9, x86::qword_ptr(x86::rcx, 8));
  a_.sub(kSp, 16);
  a_.mov(x86::qword_ptr(kSp), x86::r8);
  a_.mov(x86::qword_ptr(kSp, 8), x86::r9);
  a_.jmp(done);
  a_.bind(miss);
  a_.mov(x86::rdi, kSp);
  a_.mov(x86::rsi, x86::qword_ptr(kState, kStateFrame));
  a_.mov(x86::edx, Imm(static_cast<uint32_t>(slot)));
  a_.mov(x86::ecx, Imm(0));
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&ChainReadItems)));
  CallC(x86::rax);
  AfterCall();
  a_.test(x86::rax, x86::rax);
  a_.jz(out);
  a_.mov(kSp, x86::rax);
  a_.bind(done);
  Goto(next);
  return true;
}

// A property of the object on the stack: the plain loop's inline path,
// called; out to the plain loop (which runs the handler) when it does not
// take the record.
bool Compiler::Property(const VMOp& op, int32_t next, const Label& out) {
  if (op.aux == 0 && op.a >= 0 && op.a < kMaxSlot) return CachedProperty(op, next, out, nullptr);
  // The record's name cache stays where it is while the decoded form lives.
  JSNameCache* name = nullptr;
  if (op.aux == 1) {
    if (op.b < 0 || static_cast<size_t>(op.b) >= d_->names.size()) return false;
    name = d_->names[static_cast<size_t>(op.b)].get();
    return CachedProperty(op, next, out, name);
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

// Calls the object mode's route whose address is in rax, with its arguments
// laid: to plain where it does not take the access, else on to after with
// the value read pushed or the value stored popped.
bool Compiler::CallObjectRoute(bool store, int32_t after, const Label& plain) {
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
// an element's index: those records run one by one. A string key goes
// there too: the property instruction's own cache takes it.)
bool Compiler::KeyInPlace(const VMOp& op, int32_t next, const Label& plain) {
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
  a_.cmp(x86::dword_ptr(Base(x86::rsi, op.aux), op.a * 16 + 12), Imm(VALUE_STRING));
  a_.je(plain);
  BeforeCall();
  a_.lea(x86::rdi, x86::ptr(Base(x86::rdi, push->aux), push->a * 16));
  a_.lea(x86::rsi, x86::ptr(Base(x86::rsi, op.aux), op.a * 16));
  a_.mov(x86::rdx, Imm(reinterpret_cast<uint64_t>(d_->names[static_cast<size_t>(property->b)].get())));
  a_.lea(x86::rcx, x86::ptr(kSp, store ? 0 : -16));
  a_.mov(x86::r8d, Imm(store ? 1 : 0));
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_vmObjectMode.fastKeyed)));
  return CallObjectRoute(store, after, plain);
}

// A built-in variable of self or other, or a variable of an instance by id
// or object: the plain loop's own read or store, called; out to the plain
// loop when it does not take the record.
bool Compiler::Variable(int32_t index, const VMOp& op, int32_t next, const Label& out) {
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
void Compiler::CallVariable(int32_t index, const VMOp& op, int32_t next, const Label& out) {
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
bool Compiler::Target(const VMOp& op, int32_t next, const Label& out, const Label& slow, const Gp* idReg,
                      int32_t knownId) {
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
void Compiler::FindById(const Label& out) {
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
bool Compiler::PopEnv(const VMOp& op, int32_t target, const Label& out) {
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
void Compiler::FindFirstLive(const Label& none, int32_t known) {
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
bool Compiler::Field(const VMOp& op, int32_t next, const Label& out, const Gp* idReg, int32_t knownId,
                     const VMOp* idPlace) {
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
void Compiler::PutField(const VMOp& store) {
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

// The operator then runs in single precision on the field itself, and
// nothing is pushed. For a constant that is a single exactly, that is
// what the records make: the read pushes the field's value exactly, and a
// sum, difference or product of two singles worked out as a real and
// rounded to a single is the one worked out as a single (a real has more
// than twice a single's digits, and two more).
Compiler::Step Compiler::StepAfter(const VMOp& read, int32_t next, const VMOp* idPlace) const {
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
bool Compiler::IdFromPlace(const VMOp& op, int32_t next, const Label& out) {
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
Label Compiler::PushedOnTheWayOut(int64_t constant, int32_t taker, const Label& out) {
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
bool Compiler::IdFromConstant(const VMOp& op, int32_t next, const Label& out) {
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

// rdi: the address of the element of rdi's array of whole numbers at
// offset whose index is the item on top of the stack (one out of range:
// the first's).
void Compiler::ElementAddress(int32_t offset) {
  static_assert(kInstanceAlarmCount > 0, "the alarms are the array");
  a_.mov(x86::ecx, x86::dword_ptr(kSp));
  a_.xor_(x86::edx, x86::edx);
  a_.cmp(x86::ecx, Imm(kInstanceAlarmCount));
  a_.cmovae(x86::ecx, x86::edx);
  a_.lea(x86::rdi, x86::ptr(x86::rdi, x86::rcx, 2, offset));
}

}  // namespace vm_jit
