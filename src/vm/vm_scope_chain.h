// The fast paths of a variable looked up along the scope chain (scope -11)
// whose value lies in a slot of one of the chain's first objects (the
// calling instance, the global object): the slot the handler finds first.
// Each answers false, with nothing changed, where the handler must run (a
// scope before it with named properties, none found near the head, an
// accessor, a value that needs more than a copy).
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/variable_list.h"
#include "vm/variables.h"
#include "vm/vm_internal.h"
#include "world/object_base.h"

// How many objects of the chain the fast paths look at.
constexpr int kVMChainDepth = 4;

// The first set slot of the variable along the chain, as the handler finds
// it, or null: the handler looks a name up among a scope's named properties
// where its slot is unset, so a scope that has any ends the search here.
inline RValue* VM_ChainSlot(int32_t slot) {
  if (slot < 0) return nullptr;
  QZObjectBase* scope = g_scopeHead;
  for (int depth = 0; scope && depth < kVMChainDepth; ++depth, scope = scope->scopeLink) {
    if (scope->slots && slot < scope->slotCount) {
      RValue* v = &scope->slots[slot];
      if (v->Kind() != VALUE_UNSET) return v;
    }
    if (scope->properties && scope->properties->count != 0) return nullptr;
  }
  return nullptr;
}

// Pushes a copy of the variable (16 bytes below sp).
inline bool VM_ChainPush(int32_t slot, uint8_t* sp) {
  RValue* v = VM_ChainSlot(slot);
  if (!v) return false;
  const uint32_t kind = v->kind;
  if (kind == VALUE_OBJECT) {
    // (An object is the collector's: a copy is its pointer.) A plain object
    // or an instance is no accessor record; the runtime says for the rest.
    const QZObjectBase* object = v->obj;
    if (!object || (object->kindFlag != kObjectKindPlain && object->kindFlag != kObjectKindInstance)) {
      if (g_vmObjectMode.isAccessor(v)) return false;
    }
  } else if (kind == VALUE_STRING) {
    if (v->str) v->str->refCount++;
  } else if (!VM_HoldsNothing(kind)) {
    return false;
  }
  std::memcpy(sp - 16, v, 16);
  return true;
}

// Stores the variable at sp (a plain value) over one that holds nothing to
// release; the slot keeps its flags, as the handler's store does.
inline bool VM_ChainPop(int32_t slot, const uint8_t* sp) {
  const RValue* value = reinterpret_cast<const RValue*>(sp);
  if (!VM_HoldsNothing(value->kind) || value->kind == VALUE_UNSET) return false;
  RValue* v = VM_ChainSlot(slot);
  if (!v || !VM_HoldsNothing(v->kind)) return false;
  const uint32_t flags = v->flags & ~kValueFlagRuntimePointer;
  v->v64 = value->v64;
  v->kind = value->kind;
  v->flags = flags;
  return true;
}
