#include "vm/variables.h"
#include "vm/vm_startup.h"

#include <cstring>
#include <vector>

#include "vm/builtin_variables.h"
#include "vm/code.h"
#include "core/function_table.h"
#include "vm/function_lookup.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "vm/variable_list.h"
#include "vm/vm_errors.h"
#include "vm/vm_internal.h"
#include "world/game_commands.h"
#include "io/game_data.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/room.h"
#include "world/run_state.h"

BuiltinVariableEntry g_builtinVariables[kBuiltinVariableMax];
int g_builtinVariableCount = 0;

uint8_t* g_globalVariableFlags = nullptr;
int g_globalVariableFlagsCount = 0;

uint8_t InstanceNotFound = 0;

QZObjectBase* g_globalObject = nullptr;
int g_globalVariableCount = 0;
int g_instanceVariableCount = 0;

QZObjectBase* g_scopeHead = nullptr;
uint32_t g_codeVariableGeneration = 0;

namespace {

constexpr uint32_t kGlobalSlotSetFlags = 7;
constexpr uint32_t kPropertyDeletable = 2;

std::vector<char*> g_gameVariableNames;
std::vector<char*> g_globalNames;
std::vector<char*> g_instanceNames;

struct CodeLocals {
  char* codeName;
  std::vector<char*> names;
};
std::vector<CodeLocals> g_codeLocals;

const char kUnknownVariable[] = "<unknown variable>";
const char kUnknownObject[] = "<unknown_object>";
const char kObjectNotFound[] = "Unable to find any instance for object index '%d'";

// Native code and bytecode of the older layout name every game variable in
// one table; bytecode of the newer layout numbers the globals, the instance
// variables and each code's locals apart.
bool OneNumbering() { return g_nativeCodeMode || g_gameData.bytecodeVersion < 15; }

// In JavaScript mode every object is a script object (the global object and
// instances too): a game variable it has no slot for is its property of the
// variable's name, where the runtime's property lookups find it. Elsewhere
// only a compact script object keeps such variables by name.
bool KeepsVariablesByName(const QZObjectBase* object) {
  return g_javaScriptMode || (object->scriptFlags & kObjectNamedVariables);
}

bool IsLive(const CInstance* inst) { return !inst->markedForDestruction && !inst->deactivated; }

CRoom* CurrentRoom() { return g_runState.currentRoom; }

CInstance* FirstLiveInRoom() {
  CRoom* room = CurrentRoom();
  if (!room) return nullptr;
  for (CInstance* inst = room->activeList.first; inst; inst = inst->next) {
    if (IsLive(inst)) return inst;
  }
  return nullptr;
}

CInstance* FirstLiveIn(const PointerList<CInstance>& list, int32_t objectIndex) {
  for (int i = 0; i < list.count; ++i) {
    CInstance* inst = list.items[i];
    if (inst->objectIndex == objectIndex && IsLive(inst)) return inst;
  }
  return nullptr;
}

CInstance* FirstLiveOfObject(int32_t objectIndex) {
  if (const CObject* object = Object_FindByIndex(objectIndex)) {
    for (auto* node = object->instances.first; node; node = node->next) {
      if (IsLive(node->value)) return node->value;
    }
  }
  if (CInstance* inst = FirstLiveIn(g_pendingObjectChanges, objectIndex)) return inst;
  return FirstLiveIn(g_pendingActivations, objectIndex);
}

// Calls fn on every live instance that a write to the target reaches; the
// number of instances reached.
template <typename Fn>
int ForEachWriteTarget(int32_t target, Fn fn) {
  int reached = 0;
  if (target == kScopeAll) {
    if (CRoom* room = CurrentRoom()) {
      for (CInstance* inst = room->activeList.first; inst; inst = inst->next) {
        if (IsLive(inst)) {
          fn(inst);
          ++reached;
        }
      }
    }
  } else if (target >= kInstanceIdBase) {
    CInstance* inst = Instance_FindById(target);
    if (inst && !inst->markedForDestruction) {
      fn(inst);
      ++reached;
    }
  } else if (target >= 0) {
    if (const CObject* object = Object_FindByIndex(target)) {
      for (auto* node = object->instances.first; node; node = node->next) {
        if (IsLive(node->value)) {
          fn(node->value);
          ++reached;
        }
      }
    }
    const PointerList<CInstance>& pending = g_pendingObjectChanges;
    for (int i = 0; i < pending.count; ++i) {
      CInstance* inst = pending.items[i];
      if (inst->objectIndex == target && IsLive(inst)) {
        fn(inst);
        ++reached;
      }
    }
  }
  return reached;
}

// The slot of a game variable id, or null when the object has no such slot.
RValue* SlotOf(QZObjectBase* object, int32_t id) {
  const int64_t n = static_cast<int64_t>(id) - kVariableIdBase;
  if (!object->slots || n < 0 || n >= object->slotCount) return nullptr;
  return &object->slots[n];
}

RValue* SlotAt(QZObjectBase* object, int32_t slot) {
  if (!object->slots || slot < 0 || slot >= object->slotCount) return nullptr;
  return &object->slots[slot];
}

bool IsUnset(const RValue& v) { return v.Kind() == VALUE_UNSET; }

// A script object's internal properties ("[[...]]") are the run-time's: a
// game variable of such a name never reads or writes one.
bool IsInternalPropertyName(const char* name) { return name && name[0] == '[' && name[1] == '['; }

// A compact script object's property of a game variable's name, or null.
VariableNode* NamedVariable(QZObjectBase* object, int32_t id) {
  if (object->properties->count == 0) return nullptr;
  const char* name = Variable_GetNameById(nullptr, kScopeSelf, id);
  if (IsInternalPropertyName(name)) return nullptr;
  return object->properties->FindByName(name);
}

// The same, added unset when missing (never for a name the game lacks).
VariableNode* NamedVariableOrNew(QZObjectBase* object, int32_t id) {
  if (VariableNode* node = NamedVariable(object, id)) return node;
  const char* name = Variable_GetNameById(nullptr, kScopeSelf, id);
  if (!name || std::strcmp(name, kUnknownVariable) == 0 || IsInternalPropertyName(name)) return nullptr;
  VariableNode* node = VariableNode_AllocNamed(name);
  node->value.kind = VALUE_UNSET;
  object->properties->Add(node);
  return node;
}

// The built-ins registered after the instance block (score, lives, room ...)
// live behind their getters and setters in the global scope too: a copy kept
// on the global object would never reach the game. An instance's built-in
// named in the global scope is a plain global variable.
bool IsGlobalBuiltin(int32_t id) {
  return id >= kInstanceBlockVariableCount && id < g_builtinVariableCount && id < kBuiltinVariableIdLimit;
}

// In JavaScript mode self may be a script object (a with-block over an
// object, a method call): built-in variables are read of instances only.
CInstance* InstanceOrNone(CInstance* self) {
  return self && self->kindFlag != kObjectKindInstance ? nullptr : self;
}

// Writes into a slot, keeping its flags (never the mark of a pointer the
// run-time made, which a written value is not); a slot that was unset gets 7.
void WriteKeepingFlags(RValue* slot, RValue* value, int32_t index) {
  const bool wasUnset = IsUnset(*slot);
  const uint32_t flags = slot->flags & ~kValueFlagRuntimePointer;
  Array_SetElement(slot, value, index);
  slot->flags = wasUnset ? kGlobalSlotSetFlags : flags;
}

bool MakeBuiltinFunctionObject(const char* name, RValue* out) {
  int fid = -1;
  if (!name || !Function_Find(name, &fid) || fid < 0 || fid >= Function_Count()) return false;
  // The compiler's internal built-ins are called only where its code calls
  // them: a game never holds one as a value.
  if (Function_IsInternalName(Function_Entry(fid)->name)) return false;
  RValue_Clear(out);
  RValue_CreateObject(out);
  out->obj->AddPointer("[[Call_Cpp]]", reinterpret_cast<void*>(Function_Entry(fid)->handler), kValueFlagRuntimePointer);
  return true;
}

// A game variable of the object: its slot, else its property.
bool ReadGameVariable(QZObjectBase* object, int32_t id, int32_t index, RValue* out) {
  if (RValue* slot = SlotOf(object, id)) return Array_GetElement(out, slot, index);
  if (KeepsVariablesByName(object)) {
    // Read as the variable's slot would be, unset when there is no property.
    static const RValue unset = [] {
      RValue v;
      v.v64 = 0;
      v.flags = 0;
      v.kind = VALUE_UNSET;
      return v;
    }();
    const VariableNode* node = NamedVariable(object, id);
    return Array_GetElement(out, const_cast<RValue*>(node ? &node->value : &unset), index);
  }
  return object->properties->GetValue(id, index, out);
}

// A game variable that the object has no slot for: its property.
void WriteUnslottedVariable(QZObjectBase* object, int32_t id, int32_t index, RValue* value) {
  if (KeepsVariablesByName(object)) {
    // A new property is enumerable, configurable and writable.
    if (VariableNode* node = NamedVariableOrNew(object, id)) WriteKeepingFlags(&node->value, value, index);
  } else {
    object->properties->SetValue(id, index, value);
  }
}

void FreeNames(std::vector<char*>& names) {
  for (char* name : names) MemoryManager_Free(name);
  names.clear();
}

void FreeCodeLocals() {
  for (CodeLocals& locals : g_codeLocals) {
    MemoryManager_Free(locals.codeName);
    FreeNames(locals.names);
  }
  g_codeLocals.clear();
}

int32_t FindIn(const std::vector<char*>& names, const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] && std::strcmp(names[i], name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

const char* NameAt(const std::vector<char*>& names, int64_t n) {
  if (n < 0 || n >= static_cast<int64_t>(names.size()) || !names[n]) return kUnknownVariable;
  return names[n];
}

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A copy of the NUL-terminated text at offset; null for offset 0. False when
// the text does not lie wholly inside the container.
bool CopyNameAt(const uint8_t* base, uint32_t baseSize, uint32_t offset, char** out) {
  *out = nullptr;
  if (offset == 0) return true;
  if (offset >= baseSize) return false;
  const void* end = std::memchr(base + offset, 0, baseSize - offset);
  if (!end) return false;
  *out = QZ_STRDUP(reinterpret_cast<const char*>(base + offset));
  return true;
}

}  // namespace

// --- built-in variable registry ---

namespace {

// kept[i]: entry i's name is the catalogue's own text, not a copy.
bool g_builtinVariableKept[kBuiltinVariableMax];

void AddBuiltinVariable(const char* name, BuiltinGetter getter, BuiltinSetter setter, bool kept) {
  if (g_builtinVariableCount >= kBuiltinVariableMax) {
    Common_ShowMessage("INTERNAL ERROR: Adding too many variables");
    return;
  }
  g_builtinVariableKept[g_builtinVariableCount] = kept && name;
  BuiltinVariableEntry& e = g_builtinVariables[g_builtinVariableCount++];
  e.name = kept && name ? const_cast<char*>(name) : QZ_STRDUP(name);
  e.getter = getter;
  e.setter = setter;
  e.writable = setter != nullptr ? 1 : 0;
}

}  // namespace

void BuiltinVariable_Add(const char* name, BuiltinGetter getter, BuiltinSetter setter) {
  AddBuiltinVariable(name, getter, setter, false);
}

void BuiltinVariable_AddKept(const char* name, BuiltinGetter getter, BuiltinSetter setter) {
  AddBuiltinVariable(name, getter, setter, true);
}

int BuiltinVariable_Find(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < g_builtinVariableCount; ++i) {
    if (g_builtinVariables[i].name && std::strcmp(g_builtinVariables[i].name, name) == 0) return i;
  }
  return -1;
}

const char* BuiltinVariable_GetName(int32_t id) {
  if (id < 0 || id >= g_builtinVariableCount) return "<unknown built-in variable>";
  return g_builtinVariables[id].name;
}

void BuiltinVariable_ClearAll() {
  // Entries are taken in order: those past the count were never written
  // since the last clear (and a first clear of the untouched table backs
  // none of its pages).
  for (int i = 0; i < g_builtinVariableCount && i < kBuiltinVariableMax; ++i) {
    if (!g_builtinVariableKept[i]) MemoryManager_Free(g_builtinVariables[i].name);
    g_builtinVariableKept[i] = false;
    g_builtinVariables[i] = BuiltinVariableEntry{};
  }
  g_builtinVariableCount = 0;
}

void BuiltinVariable_FreeAll() {
  BuiltinVariable_ClearAll();
  Variable_FreeFlags();
}

// --- global-variable flags ---

void Variable_InitFlags() {
  MemoryManager_Free(g_globalVariableFlags);
  g_globalVariableFlags = nullptr;
  g_globalVariableFlagsCount = kGlobalVariableFlagCount;
}

void Variable_FreeFlags() {
  MemoryManager_Free(g_globalVariableFlags);
  g_globalVariableFlags = nullptr;
  g_globalVariableFlagsCount = 0;
}

uint8_t Variable_GetFlag(int32_t id) {
  const int64_t n = static_cast<int64_t>(id) - kVariableIdBase;
  if (!g_globalVariableFlags || n < 0 || n >= g_globalVariableFlagsCount) return 0;
  return g_globalVariableFlags[n];
}

// --- one instance ---

// A game variable beyond the instance's slots (a name added after the slot
// count was fixed) lives among its named properties: under its name where the
// object keeps its variables by name, else under its id.
bool Variable_GetValue(CInstance* self, int32_t id, int32_t index, RValue* out) {
  if (id < kBuiltinVariableIdLimit) {
    if (id < 0 || id >= g_builtinVariableCount || !g_builtinVariables[id].getter) return false;
    return g_builtinVariables[id].getter(InstanceOrNone(self), index, out);
  }
  return self && ReadGameVariable(self, id, index, out);
}

bool Variable_SetValue(CInstance* self, int32_t id, int32_t index, RValue* value) {
  if (id >= kBuiltinVariableIdLimit) {
    if (!self) return false;
    if (RValue* slot = SlotOf(self, id)) {
      Array_SetElement(slot, value, index);
    } else {
      WriteUnslottedVariable(self, id, index, value);
    }
    return true;
  }
  if (id < 0 || id >= g_builtinVariableCount) return false;
  const BuiltinVariableEntry& e = g_builtinVariables[id];
  if (!e.writable || !e.setter) return false;
  return e.setter(InstanceOrNone(self), index, value);
}

bool Variable_HasValue(QZObjectBase* object, int32_t id) {
  if (!object) return false;
  if (RValue* slot = SlotOf(object, id)) {
    if (!IsUnset(*slot)) return true;
  }
  if (KeepsVariablesByName(object)) {
    const VariableNode* node = NamedVariable(object, id);
    return node && !IsUnset(node->value);
  }
  return object->properties && object->properties->HasId(id);
}

// --- targets ---

bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t index, RValue* out) {
  InstanceNotFound = 0;
  if (target == kScopeAll) {
    if (CInstance* inst = FirstLiveInRoom()) return Variable_GetValue(inst, id, index, out);
  } else if (target >= kInstanceIdBase) {
    return Variable_GetOnInstanceId(target, id, index, out);
  } else if (target >= 0) {
    return Variable_GetOnObject(target, id, index, out);
  }
  InstanceNotFound = 1;
  return false;
}

bool Variable_GetOnInstanceId(int32_t instanceId, int32_t id, int32_t index, RValue* out) {
  CInstance* inst = Instance_FindById(instanceId);
  if (inst && !inst->markedForDestruction) return Variable_GetValue(inst, id, index, out);
  InstanceNotFound = 1;
  return false;
}

bool Variable_GetOnObject(int32_t objectIndex, int32_t id, int32_t index, RValue* out) {
  if (CInstance* inst = FirstLiveOfObject(objectIndex)) return Variable_GetValue(inst, id, index, out);
  InstanceNotFound = 1;
  return false;
}

bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t index, RValue* value) {
  if (target < 0 && target != kScopeAll) return false;
  bool result = false;
  const int reached = ForEachWriteTarget(
      target, [&](CInstance* inst) { result = Variable_SetValue(inst, id, index, value); });
  if (reached == 0) {
    Runtime_Error(kObjectNotFound, target);
    return false;
  }
  return result;
}

bool Variable_GetSlotOnTarget(int32_t target, int32_t slot, int32_t index, RValue* out) {
  if (target == kScopeAll) {
    CInstance* inst = FirstLiveInRoom();
    RValue* place = inst ? SlotAt(inst, slot) : nullptr;
    return place ? Array_GetElement(out, place, index) : false;
  }
  if (target >= kInstanceIdBase) return Variable_GetSlotOnInstanceId(target, slot, index, out);
  if (target >= 0) return Variable_GetSlotOnObject(target, slot, index, out);
  return false;
}

bool Variable_GetSlotOnInstanceId(int32_t instanceId, int32_t slot, int32_t index, RValue* out) {
  CInstance* inst = Instance_FindById(instanceId);
  if (!inst || inst->markedForDestruction) return false;
  RValue* place = SlotAt(inst, slot);
  return place ? Array_GetElement(out, place, index) : false;
}

bool Variable_GetSlotOnObject(int32_t objectIndex, int32_t slot, int32_t index, RValue* out) {
  CInstance* inst = FirstLiveOfObject(objectIndex);
  RValue* place = inst ? SlotAt(inst, slot) : nullptr;
  return place ? Array_GetElement(out, place, index) : false;
}

bool Variable_SetSlotOnTarget(int32_t target, int32_t slot, int32_t index, RValue* value) {
  if (target < 0 && target != kScopeAll) return false;
  ForEachWriteTarget(target, [&](CInstance* inst) {
    if (RValue* place = SlotAt(inst, slot)) Array_SetElement(place, value, index);
  });
  return true;
}

const char* Variable_GetObjectName(int32_t target) {
  if (target == kScopeAll) {
    if (CInstance* inst = FirstLiveInRoom()) return Object_GetName(inst->objectIndex);
    InstanceNotFound = 1;
    return kUnknownObject;
  }
  if (target >= kInstanceIdBase) {
    CInstance* inst = Instance_FindById(target);
    if (inst && !inst->markedForDestruction) return Object_GetName(inst->objectIndex);
    return kUnknownObject;
  }
  if (target >= 0) return Object_GetName(target);
  return kUnknownObject;
}

// --- the global object ---

void Variable_SetSlotCounts(int globalCount, int instanceSlotCount) {
  if (!g_globalObject && globalCount > 0) g_globalVariableCount = globalCount;
  if (instanceSlotCount > 0) g_instanceVariableCount = instanceSlotCount;
  if (g_globalObject) QZObjectBase::Free(g_globalObject);
  const int count =
      g_globalVariableCount > g_instanceVariableCount ? g_globalVariableCount : g_instanceVariableCount;
  g_globalObject = QZObjectBase::Alloc(count, VALUE_UNSET);
}

int Variable_GlobalNameCount() { return g_javaScriptMode ? g_instanceVariableCount : g_globalVariableCount; }

void Variable_FreeGlobalObject() {
  if (g_globalObject) QZObjectBase::Free(g_globalObject);
  g_globalObject = nullptr;
}

// A global beyond the global object's slots lives among its named properties,
// as a variable of an instance does.
bool Variable_GetGlobal(int32_t id, int32_t index, RValue* out) {
  if (IsGlobalBuiltin(id)) return Variable_GetValue(nullptr, id, index, out);
  QZObjectBase* g = g_globalObject;
  if (!g) return false;
  RValue* slot = SlotOf(g, id);
  if (!slot) return ReadGameVariable(g, id, index, out);
  const bool result = Array_GetElement(out, slot, index);
  if (!IsUnset(*slot)) return result;
  const char* name = Variable_GetNameById(nullptr, kScopeGlobal, id);
  if (IsInternalPropertyName(name)) return result;
  if (const VariableNode* node = g->properties->FindByName(name)) {
    RValue_Assign(out, &node->value);
    return true;
  }
  if (MakeBuiltinFunctionObject(name, out)) return true;
  return result;
}

bool Variable_SetGlobal(int32_t id, int32_t index, RValue* value) {
  if (IsGlobalBuiltin(id)) return Variable_SetValue(nullptr, id, index, value);
  QZObjectBase* g = g_globalObject;
  if (!g) return false;
  RValue* slot = SlotOf(g, id);
  if (!slot) {
    WriteUnslottedVariable(g, id, index, value);
    return true;
  }
  WriteKeepingFlags(slot, value, index);
  return true;
}

// --- JavaScript-mode scope chain ---

bool Variable_GetInScope(int32_t id, int32_t index, RValue* out) {
  RValue_MarkEmpty(out);
  out->kind = VALUE_UNSET;
  const char* name = Variable_GetNameById(nullptr, kScopeChain, id);
  if (IsInternalPropertyName(name)) return false;
  bool result = false;
  bool found = false;
  // The scope that holds the name: an accessor's getter acts on it.
  QZObjectBase* holder = nullptr;
  for (QZObjectBase* scope = g_scopeHead; scope && !found; scope = scope->scopeLink) {
    holder = scope;
    if (RValue* slot = SlotOf(scope, id)) {
      result = Array_GetElement(out, slot, index);
      if (!IsUnset(*out)) {
        found = true;
        break;
      }
    }
    if (const VariableNode* node = scope->properties->FindByName(name)) {
      RValue_Assign(out, &node->value);
      found = !IsUnset(*out);
    }
  }
  if (found && g_vmObjectMode.isAccessor(out)) {
    RValue accessor = *out;
    RValue_MarkEmpty(out);
    g_vmObjectMode.callGetter(holder, out, &accessor);
    return true;
  }
  if (found) return true;
  if (MakeBuiltinFunctionObject(name, out)) return true;
  return result;
}

void Variable_SetInScope(int32_t id, int32_t index, RValue* value) {
  const char* name = Variable_GetNameById(nullptr, kScopeChain, id);
  if (IsInternalPropertyName(name)) return;
  for (QZObjectBase* scope = g_scopeHead; scope; scope = scope->scopeLink) {
    RValue* slot = SlotOf(scope, id);
    if (slot && !IsUnset(*slot)) {
      WriteKeepingFlags(slot, value, index);
      return;
    }
    VariableNode* node = scope->properties->FindByName(name);
    if (node && !IsUnset(node->value)) {
      if (g_vmObjectMode.isAccessor(&node->value)) {
        g_vmObjectMode.callSetter(scope, value, &node->value);
        return;
      }
      Array_SetElement(&node->value, value, index);
      return;
    }
  }
  QZObjectBase* inner = g_scopeHead;
  if (!inner) return;
  if (RValue* slot = SlotOf(inner, id)) {
    WriteKeepingFlags(slot, value, index);
  } else {
    // In JavaScript mode where the lookups above find it: the property of the
    // name.
    WriteUnslottedVariable(inner, id, index, value);
  }
}

bool Variable_DeleteInScope(int32_t id, int32_t) {
  const char* name = Variable_GetNameById(nullptr, kScopeChain, id);
  if (IsInternalPropertyName(name)) return false;
  for (QZObjectBase* scope = g_scopeHead; scope; scope = scope->scopeLink) {
    RValue* slot = SlotOf(scope, id);
    if (slot && !IsUnset(*slot)) {
      if (!(slot->flags & kPropertyDeletable)) return false;
      RValue_Clear(slot);
      slot->kind = VALUE_UNSET;
      return true;
    }
    VariableNode* node = scope->properties->FindByName(name);
    if (node && !IsUnset(node->value)) {
      if (!(node->value.flags & kPropertyDeletable)) return false;
      scope->properties->Remove(node);
      return true;
    }
  }
  return true;
}

// --- names and ids ---

int32_t CodeVariable_FindOrAdd(const char* name) {
  const int32_t found = CodeVariable_Find(name);
  if (found >= 0) return found;
  g_gameVariableNames.push_back(QZ_STRDUP(name ? name : ""));
  return kVariableIdBase + static_cast<int32_t>(g_gameVariableNames.size()) - 1;
}

int32_t CodeVariable_Find(const char* name) {
  const int32_t i = FindIn(g_gameVariableNames, name);
  return i < 0 ? -1 : kVariableIdBase + i;
}

int32_t CodeVariable_GetId(const char* name) {
  const int builtin = BuiltinVariable_Find(name);
  if (builtin >= 0) return builtin;
  return CodeVariable_FindOrAdd(name);
}

int32_t CodeVariable_GetIdInScope(const char* name, bool global) {
  if (!name) return -1;
  const int builtin = BuiltinVariable_Find(name);
  if (builtin >= 0) return builtin;
  if (OneNumbering()) return CodeVariable_FindOrAdd(name);
  // In JavaScript mode the global object numbers its slots as every script
  // object does: by the instance variables' names.
  const int32_t found = FindIn(global && !g_javaScriptMode ? g_globalNames : g_instanceNames, name);
  if (found >= 0) return kVariableIdBase + found;
  // A name the code never used: one new index past both tables, so it meets
  // no slot of either and both scopes find it from now on.
  const size_t index = g_globalNames.size() > g_instanceNames.size() ? g_globalNames.size() : g_instanceNames.size();
  g_globalNames.resize(index + 1, nullptr);
  g_instanceNames.resize(index + 1, nullptr);
  g_globalNames[index] = QZ_STRDUP(name);
  g_instanceNames[index] = QZ_STRDUP(name);
  return kVariableIdBase + static_cast<int32_t>(index);
}

int32_t CodeVariable_GetIdOfScope(const char* name, int32_t scope, const char* codeName) {
  if (!name) return -1;
  const bool local = scope == kScopeLocal || scope == kScopeLocalChain;
  if (!local || OneNumbering()) return CodeVariable_GetIdInScope(name, scope == kScopeGlobal);
  if (!codeName) return -1;
  for (const CodeLocals& locals : g_codeLocals) {
    if (locals.codeName && std::strcmp(locals.codeName, codeName) == 0) {
      const int32_t found = FindIn(locals.names, name);
      return found < 0 ? -1 : kVariableIdBase + found;
    }
  }
  return -1;
}

// Such a variable is one of the game variable names, or in the newer layout
// a name that the code has for instances or that no code has, which both
// tables hold at one index.
const char* CodeVariable_PropertyName(int32_t id) {
  if (OneNumbering()) return CodeVariable_GameName(id);
  const int64_t n = static_cast<int64_t>(id) - kVariableIdBase;
  if (n < 0 || n >= static_cast<int64_t>(g_instanceNames.size())) return nullptr;
  return g_instanceNames[n];
}

int32_t CodeVariable_PropertyId(const char* name) {
  if (OneNumbering()) return CodeVariable_Find(name);
  const int32_t found = FindIn(g_instanceNames, name);
  return found < 0 ? -1 : kVariableIdBase + found;
}

int CodeVariable_GameNameCount() { return static_cast<int>(g_gameVariableNames.size()); }

const char* CodeVariable_GameName(int32_t id) {
  const int64_t n = static_cast<int64_t>(id) - kVariableIdBase;
  if (n < 0 || n >= static_cast<int64_t>(g_gameVariableNames.size())) return nullptr;
  return g_gameVariableNames[n];
}

void CodeVariable_Init(int globalCount, int instanceCount) {
  ++g_codeVariableGeneration;
  FreeNames(g_globalNames);
  FreeNames(g_instanceNames);
  g_globalNames.assign(globalCount > 0 ? globalCount : 0, nullptr);
  g_instanceNames.assign(instanceCount > 0 ? instanceCount : 0, nullptr);
}

int32_t CodeVariable_SetName(const char* name, int32_t kind, int32_t index) {
  ++g_codeVariableGeneration;
  if (kind == kScopeBuiltin) return BuiltinVariable_Find(name);
  std::vector<char*>* table = kind == kScopeGlobal ? &g_globalNames
                              : kind == kScopeSelf ? &g_instanceNames
                                                   : nullptr;
  if (table && index >= 0 && index < static_cast<int32_t>(table->size())) {
    MemoryManager_Free((*table)[index]);
    (*table)[index] = QZ_STRDUP(name);
  }
  return kVariableIdBase + index;
}

int32_t CodeVariable_SetScriptGlobalName(const char* name, int32_t index) {
  CodeVariable_SetName(name, kScopeGlobal, index);
  if (!name) return kVariableIdBase + index;
  int32_t slot = FindIn(g_instanceNames, name);
  if (slot < 0) {
    slot = static_cast<int32_t>(g_instanceNames.size());
    g_instanceNames.push_back(QZ_STRDUP(name));
    if (g_instanceVariableCount < slot + 1) g_instanceVariableCount = slot + 1;
  }
  return kVariableIdBase + slot;
}

int32_t CodeVariable_FindInstance(const char* name) { return FindIn(g_instanceNames, name); }

int32_t CodeVariable_FindGlobal(const char* name) { return FindIn(g_globalNames, name); }

int32_t CodeVariable_FindIn(const QZObjectBase* object, const char* name) {
  if (object == g_globalObject && !g_javaScriptMode) return CodeVariable_FindGlobal(name);
  return CodeVariable_FindInstance(name);
}

const char* CodeVariable_GetName(const char* codeName, int32_t kind, int32_t id) {
  const int64_t n = static_cast<int64_t>(id) - kVariableIdBase;
  if (n < 0) return kUnknownVariable;
  if (OneNumbering()) return NameAt(g_gameVariableNames, n);
  if (kind == kScopeGlobal && !g_javaScriptMode) return NameAt(g_globalNames, n);
  if (kind == kScopeLocal || kind == kScopeLocalChain) {
    if (!codeName) return kUnknownVariable;
    for (const CodeLocals& locals : g_codeLocals) {
      if (locals.codeName && std::strcmp(locals.codeName, codeName) == 0) {
        return NameAt(locals.names, n);
      }
    }
    return kUnknownVariable;
  }
  if (kind == kScopeSelf || kind == kScopeGlobal || kind == kScopeStackTop || kind == kScopeChain ||
      kind > kInstanceIdBase) {
    return NameAt(g_instanceNames, n);
  }
  return kUnknownVariable;
}

const char* Variable_GetNameById(const char* codeName, int32_t kind, int32_t id) {
  if (id < kVariableIdBase) return BuiltinVariable_GetName(id);
  return CodeVariable_GetName(codeName, kind, id);
}

bool CodeVariable_LoadLocals(const uint8_t* data, uint32_t length, const uint8_t* base,
                             uint32_t baseSize) {
  std::vector<CodeLocals> table;
  auto fail = [&table]() {
    for (CodeLocals& locals : table) {
      MemoryManager_Free(locals.codeName);
      FreeNames(locals.names);
    }
    return false;
  };
  if (!data || length < 4) return false;
  uint64_t pos = 0;
  const uint32_t entries = ReadU32(data);
  pos = 4;
  for (uint32_t e = 0; e < entries; ++e) {
    if (pos + 8 > length) return fail();
    const uint32_t localCount = ReadU32(data + pos);
    const uint32_t nameOffset = ReadU32(data + pos + 4);
    pos += 8;
    if (static_cast<uint64_t>(localCount) * 8 > length - pos) return fail();
    CodeLocals locals{nullptr, {}};
    if (!CopyNameAt(base, baseSize, nameOffset, &locals.codeName)) return fail();
    table.push_back(std::move(locals));
    std::vector<char*>& names = table.back().names;
    names.reserve(localCount);
    for (uint32_t i = 0; i < localCount; ++i) {
      char* name = nullptr;
      if (!CopyNameAt(base, baseSize, ReadU32(data + pos + 4), &name)) return fail();
      names.push_back(name);
      pos += 8;
    }
  }
  FreeCodeLocals();
  g_codeLocals = std::move(table);
  return true;
}

void CodeVariable_Shutdown() {
  FreeNames(g_gameVariableNames);
  FreeNames(g_globalNames);
  FreeNames(g_instanceNames);
  FreeCodeLocals();
}
