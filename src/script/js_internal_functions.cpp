// The internal script functions through which compiled JavaScript-mode code
// reaches the object runtime: object and property makers, this and the global
// scope, typeof, delete, new, instanceof and the for-in iterator.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/args.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "script/js_fast_property.h"
#include "script/js_functions.h"
#include "script/js_internal.h"
#include "script/js_name_cache.h"
#include "vm/vm_internal.h"
#include "world/instance.h"

namespace {

// The for-in iterators made and not yet freed, each in a slot of a table.
// A game holds an iterator by a handle, never by its address: the slot's
// index and the slot's generation at the time, which goes up each time the
// slot's iterator is freed. A copy of a handle, a handle whose iterator is
// gone and a number the game made up are each told apart from a live
// iterator, so no walk ever reads an iterator that was freed.
struct ForInSlot {
  JSPropertyIterator* iterator;
  uint32_t generation;
  // A step of the walk is under way (it may run the game's code): a free
  // asked for meanwhile waits for its end.
  bool stepping;
  bool freeAfterStep;
};
std::vector<ForInSlot> g_forInSlots;
std::vector<uint32_t> g_forInFreeSlots;
uint32_t g_forInLive = 0;

// A handle is a word that the collector's scan of the running code's stacks
// keeps (a multiple of 8 from 4096 up, below 2^47), so that a walk in
// progress is found there: (generation << 23 | index) << 3, with generations
// from 1 up to below 2^21.
constexpr uint32_t kForInIndexBits = 23;
constexpr uint32_t kForInMostSlots = 1u << kForInIndexBits;
constexpr uint32_t kForInGenerationLimit = 1u << 21;

uint64_t ForInHandle(uint32_t index, uint32_t generation) {
  return ((uint64_t{generation} << kForInIndexBits) | index) << 3;
}

// The slot a handle names while its iterator lives, or null.
ForInSlot* ForInSlotOf(uint64_t handle) {
  if ((handle & 7) != 0) return nullptr;
  const uint64_t word = handle >> 3;
  const uint64_t index = word & (kForInMostSlots - 1);
  const uint64_t generation = word >> kForInIndexBits;
  if (index >= g_forInSlots.size()) return nullptr;
  ForInSlot& slot = g_forInSlots[index];
  return slot.iterator && slot.generation == generation ? &slot : nullptr;
}

void FreeForInSlot(ForInSlot& slot) {
  if (slot.stepping) {
    slot.freeAfterStep = true;
    return;
  }
  JS_PropertyIterator_Release(slot.iterator);
  MemoryManager_Free(slot.iterator);
  slot.iterator = nullptr;
  slot.generation = slot.generation + 1 < kForInGenerationLimit ? slot.generation + 1 : 1;
  g_forInFreeSlots.push_back(static_cast<uint32_t>(&slot - g_forInSlots.data()));
  --g_forInLive;
}

}  // namespace

// A loop keeps its iterator on the machine's stack while it runs: an
// iterator that the running code does not hold (none between steps) belongs
// to no loop in progress and is freed, so that it never outlives the objects
// it walks, and a loop that was left by an exception leaves nothing behind.
void JS_MarkForInIterators(GcMarker& marker) {
  if (g_forInLive == 0) return;
  for (uint32_t i = 0; i < g_forInSlots.size(); ++i) {
    ForInSlot& slot = g_forInSlots[i];
    if (!slot.iterator) continue;
    if (!slot.stepping && !marker.HeldByRunningCode(reinterpret_cast<const void*>(ForInHandle(i, slot.generation)))) {
      FreeForInSlot(slot);
      continue;
    }
    for (const JSPropertyIterator* p = slot.iterator; p; p = p->prototypeIterator) {
      marker.Object(p->object);
      marker.Object(p->origin);
    }
  }
}

namespace {

constexpr char kForInMisplaced[] =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

QZObjectBase* AsObject(CInstance* self) { return reinterpret_cast<QZObjectBase*>(self); }

void SetText(RValue* result, const char* text) {
  RValue_Clear(result);
  JS_MakeString(result, text);
}

void JsInternalSetBool(RValue* result, bool b) {
  RValue_Clear(result);
  result->v64 = 0;
  result->real = b ? 1.0 : 0.0;
  result->flags = 0;
  result->kind = VALUE_BOOL;
}

}  // namespace

void JS_This(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  RValue_Clear(result);
  // The value may outlive the instance: its record is kept while it may.
  if (self && AsObject(self)->kindFlag == kObjectKindInstance) self->namedByValue = 1;
  JS_SetObjectOrNull(result, AsObject(self));
}

void JS_GlobalScopeFunction(RValue* result, CInstance*, CInstance*, int, RValue*) {
  RValue_Clear(result);
  JS_SetObjectOrNull(result, g_jsGlobalScope);
}

namespace {

// Whether the call's keys are the strings the literal's cache holds, under
// the game's names they were resolved under.
bool LiteralKeysCached(const VMLiteralCache* cache, const RValue* args, int pairs) {
  if (cache->count != pairs) return false;
  const uint64_t names = js_fast::NameStamp();
  for (int i = 0; i < pairs; ++i) {
    const RValue& key = args[2 * i];
    if (key.Kind() != VALUE_STRING || key.str != cache->keys[i].text || cache->keys[i].names != names) return false;
  }
  return true;
}

// Caches the call's keys when each is a string, none names an internal
// property and no two are the same text; false, the cache emptied, otherwise.
bool CacheLiteralKeys(VMLiteralCache* cache, const RValue* args, int pairs) {
  VM_ReleaseLiteralCache(cache);
  if (pairs > VMLiteralCache::kMostKeys) return false;
  for (int i = 0; i < pairs; ++i) {
    const RValue& key = args[2 * i];
    const char* text = key.Kind() == VALUE_STRING && key.str ? key.str->text : nullptr;
    bool usable = text && !JS_IsInternalName(text);
    for (int j = 0; usable && j < i; ++j) usable = std::strcmp(cache->keys[j].text->text, text) != 0;
    if (!usable) {
      VM_ReleaseLiteralCache(cache);
      return false;
    }
    JS_ResolveNameCache(&cache->keys[i], key.str);
  }
  cache->count = pairs;
  return true;
}

}  // namespace

uint8_t* JS_NewObjectAtOnce(int argc, uint8_t* sp, VMLiteralCache* cache) {
  auto* args = reinterpret_cast<RValue*>(sp);
  const int pairs = argc / 2;
  if (argc <= 0 || argc % 2 != 0) return nullptr;
  if (!LiteralKeysCached(cache, args, pairs) && !CacheLiteralKeys(cache, args, pairs)) return nullptr;
  // The arguments on the stack are the collector's roots meanwhile.
  GC_CollectIfDue();
  RValue made;
  RValue_MarkEmpty(&made);
  JS_CreateObject(&made);
  QZObjectBase* o = made.obj;
  // The keys are distinct and none is internal: each is a new property of
  // the new object, in the order given, with nothing to look up.
  for (int i = 0; i < pairs; ++i) {
    const JSNameCache& key = cache->keys[i];
    const RValue* value = &args[2 * i + 1];
    if (key.slot >= 0 && key.slot < o->slotCount && o->slots) {
      RValue_Clear(&o->slots[key.slot]);
      RValue_Copy(&o->slots[key.slot], value);
      o->slots[key.slot].flags = kJSAttributeMask;
      continue;
    }
    // A game variable's name is keyed by the variable's one string, which
    // the accesses by its slot number compare by address.
    const JSNameCache* variable = key.slot >= 0 ? js_fast::JS_VariableNameCache(key.slot) : nullptr;
    o->properties->AddNamed(variable ? variable->text : key.text, key.hash, value, kJSAttributeMask);
  }
  for (int i = 0; i < argc; ++i) {
    if (RValue_KindOwns(args[i].kind)) RValue_Free(&args[i]);
    RValue_MarkEmpty(&args[i]);
  }
  RValue* slot = &args[argc - 1];
  *slot = made;
  return reinterpret_cast<uint8_t*>(slot);
}

void JS_NewObjectFunction(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue made;
  RValue_MarkEmpty(&made);
  JS_CreateObject(&made);
  QZObjectBase* o = made.obj;
  for (int i = 0; i < argc; i += 2) {
    RValue value;
    if (i + 1 < argc) {
      value = args[i + 1];
    } else {
      RValue_MarkEmpty(&value);
    }
    // A key that is a string already is used as it is.
    RValue key;
    RValue_MarkEmpty(&key);
    const RValue* name = &args[i];
    if (name->Kind() != VALUE_STRING || !name->str || !name->str->text) {
      if (JS_ToString(&key, &args[i]) != kJSOk) continue;
      name = &key;
    }
    // A key naming an internal property sets nothing: those are the
    // run-time's alone.
    if (name->Kind() == VALUE_STRING && JS_IsInternalName(JS_Text(name))) {
      RValue_Clear(&key);
      continue;
    }
    int32_t slot;
    const JSNameCache* cache = nullptr;
    if (name->Kind() == VALUE_STRING && name->str && name->str->text) {
      // Literals name the same few keys again and again, each by one string.
      static JSNameCache keys[16];
      JSNameCache& cached = keys[(reinterpret_cast<uintptr_t>(name->str) >> 4) & 15];
      js_fast::Resolve(&cached, name->str);
      cache = &cached;
      slot = cached.slot >= 0 && cached.slot < o->slotCount && o->slots ? cached.slot : -1;
    } else {
      slot = JS_SlotOf(o, JS_Text(name));
    }
    if (slot >= 0) {
      // The value is the argument's, which the new object's slot cannot hold.
      RValue_Clear(&o->slots[slot]);
      RValue_Copy(&o->slots[slot], &value);
      o->slots[slot].flags = kJSAttributeMask;
    } else {
      JS_OwnLayoutForName(o, JS_Text(name));
      // A key named again ({a: 1, a: 2}) keeps its property and takes the
      // last value.
      VariableNode* node = nullptr;
      if (o->properties->count != 0) {
        node = cache ? o->properties->FindByNameHash(JS_Text(name), cache->hash) : JS_FindNamed(o, JS_Text(name));
      }
      if (node) {
        RValue_Clear(&node->value);
        RValue_Copy(&node->value, &value);
      } else if (cache) {
        // The key's hash is the cache's, not worked out again.
        // A game variable's name is keyed by the variable's one string,
        // which the accesses by its slot number compare by address.
        const JSNameCache* variable = cache->slot >= 0 ? js_fast::JS_VariableNameCache(cache->slot) : nullptr;
        node = o->properties->AddNamed(variable ? variable->text : name->str, cache->hash, &value, kJSAttributeMask);
      } else {
        node = VariableNode_InitKeyValue(name, &value);
        o->properties->Add(node);
      }
      node->value.flags = kJSAttributeMask;
    }
    RValue_Clear(&key);
  }
  RValue_Clear(result);
  *result = made;
}

void JS_NewProperty(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  QZObjectBase* record = JS_AllocAccessorRecord();
  for (int which = 0; which < 2; ++which) {
    // The getter is the second argument, the setter the first.
    const int at = which == 0 ? 1 : 0;
    if (at < argc && JS_IsObjectValue(&args[at])) {
      record->slots[which].obj = args[at].obj;
      record->slots[which].flags = 0;
      record->slots[which].kind = VALUE_ACCESSOR;
    }
  }
  RValue_Clear(result);
  JS_SetObject(result, record);
}

void JS_TypeOf(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue undefinedValue;
  RValue_MarkEmpty(&undefinedValue);
  const RValue* v = argc > 0 ? &args[0] : &undefinedValue;
  const char* text;
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: text = "number"; break;
    case VALUE_STRING: text = "string"; break;
    case VALUE_UNDEFINED:
    case VALUE_UNSET: text = "undefined"; break;
    case VALUE_OBJECT: text = v->obj && JS_HasCallProperty(v->obj) ? "function" : "object"; break;
    case VALUE_NULL: text = "object"; break;
    case VALUE_BOOL: text = "boolean"; break;
    default: text = "[[unknown]]"; break;
  }
  SetText(result, text);
}

void JS_DeleteFunction(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc > 0) {
    RValue_Free(&args[0]);
    RValue_MarkEmpty(&args[0]);
  }
  RValue_Clear(result);
  RValue_MarkEmpty(result);
}

void JS_New(RValue* result, CInstance*, CInstance* other, int argc, RValue* args) {
  if (argc < 1 || !JS_IsObjectValue(&args[0])) {
    if (argc >= 1 && args[0].Kind() == VALUE_UNSET) {
      JS_ThrowReferenceError("Trying to find a constructor which does not exist");
    } else {
      JS_ThrowTypeError("Trying to construct something which isn't an object");
    }
    return;
  }
  QZObjectBase* constructor = args[0].obj;
  auto construct = reinterpret_cast<JSConstructMethod>(JS_NamePointer(constructor, kNameConstruct));
  if (!construct) {
    JS_ThrowTypeError("Trying to construct something that isn't a function");
    return;
  }
  RValue made;
  RValue_MarkEmpty(&made);
  construct(&made, reinterpret_cast<CInstance*>(constructor), other, argc - 1, args + 1);
  RValue_Clear(result);
  *result = made;
}

void JS_InstanceOf(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  HandlerArgs<2> a(argc, args);
  const RValue* constructor = &a[0];
  const RValue* value = &a[1];
  if (value->Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError("lhs of instanceof does not exist");
    return;
  }
  if (constructor->Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError("rhs of instanceof does not exist");
    return;
  }
  JsInternalSetBool(result, false);
  if (constructor->Kind() != VALUE_OBJECT) {
    JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
    return;
  }
  if (!constructor->obj) return;
  RValue method;
  JS_GetProperty(constructor->obj, &method, JS_NameText(kNameHasInstance));
  // Only a method the run-time set is followed.
  if (!JS_IsRuntimePointer(method)) {
    JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
    return;
  }
  if (!method.ptr) {
    JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
    return;
  }
  RValue v = *value;
  const int answer = reinterpret_cast<JSHasInstanceMethod>(method.ptr)(constructor->obj, &v);
  if (answer == 2) {
    JS_ThrowTypeError("Left-hand side of instanceof is not an object");
    return;
  }
  JsInternalSetBool(result, answer == 1);
}

void JS_ForInIterator(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_Clear(result);
  if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED || args[0].Kind() == VALUE_NULL) {
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_REAL;
    return;
  }
  RValue object;
  RValue_MarkEmpty(&object);
  if (args[0].Kind() == VALUE_UNSET || F_JS_ToObject(&object, &args[0]) != kJSOk) {
    RValue_MarkEmpty(result);
    JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
    return;
  }
  if (g_forInFreeSlots.empty() && g_forInSlots.size() >= kForInMostSlots) {
    RValue_MarkEmpty(result);
    Runtime_Error("Too many for-in loops at once");
    return;
  }
  auto* it = static_cast<JSPropertyIterator*>(QZ_ALLOC_ZERO(sizeof(JSPropertyIterator)));
  JS_PropertyIterator_Init(it, object.obj, 1);
  it->followPrototypes = 1;
  uint32_t index;
  if (!g_forInFreeSlots.empty()) {
    index = g_forInFreeSlots.back();
    g_forInFreeSlots.pop_back();
  } else {
    index = static_cast<uint32_t>(g_forInSlots.size());
    g_forInSlots.push_back({nullptr, 1, false, false});
  }
  g_forInSlots[index].iterator = it;
  ++g_forInLive;
  result->v64 = static_cast<int64_t>(ForInHandle(index, g_forInSlots[index].generation));
  result->flags = 0;
  result->kind = VALUE_ITERATOR;
}

void JS_ForInIteratorGetNext(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_Clear(result);
  RValue_MarkEmpty(result);
  ForInSlot* slot = argc >= 1 && args[0].Kind() == VALUE_ITERATOR ? ForInSlotOf(static_cast<uint64_t>(args[0].v64))
                                                                  : nullptr;
  if (!slot) {
    Runtime_Error(kForInMisplaced);
    return;
  }
  // The step may run the game's code, which may make iterators (the table
  // may move) or free this one: the slot is found again by its index after.
  // That code stepping the same walk finds it at its end.
  if (slot->stepping) return;
  const size_t index = static_cast<size_t>(slot - g_forInSlots.data());
  slot->stepping = true;
  RValue key, value;
  const bool found = JS_PropertyIterator_Next(slot->iterator, &key, &value);
  ForInSlot& after = g_forInSlots[index];
  after.stepping = false;
  if (after.freeAfterStep) {
    after.freeAfterStep = false;
    FreeForInSlot(after);
  }
  if (found) {
    *result = key;
    RValue_Clear(&value);
  }
}

void JS_FreeForInIterator(RValue* value) {
  if (value->Kind() != VALUE_ITERATOR) return;
  if (ForInSlot* slot = ForInSlotOf(static_cast<uint64_t>(value->v64))) FreeForInSlot(*slot);
  RValue_MarkEmpty(value);
}

void JS_ForInIteratorDelete(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED) return;
  if (args[0].Kind() != VALUE_ITERATOR || !ForInSlotOf(static_cast<uint64_t>(args[0].v64))) {
    Runtime_Error(kForInMisplaced);
    return;
  }
  JS_FreeForInIterator(&args[0]);
}

void JS_ScriptRef(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  const int32_t id = Arg_GetInt32(args, 0);
  if (id < kScriptFunctionIdBase) return;
  const int32_t index = id - kScriptFunctionIdBase;
  RValue made;
  RValue_MarkEmpty(&made);
  if (!JS_MakeScriptFunction(&made, index)) return;
  RValue_Clear(result);
  *result = made;
}

void JS_FunctionProto_Call(RValue* result, CInstance*, CInstance*, int, RValue*) {
  RValue_Clear(result);
  RValue_MarkEmpty(result);
}

void JS_RegisterInternalFunctions() {
  static constexpr FunctionRegistration kInternal[] = {
      {"$ERROR", JS_TestFailed, 1},
      {"ERROR", JS_TestFailed, 1},
      {"testFailed", JS_TestFailed, 1},
      {"@@typeof@@", JS_TypeOf, 1},
      {"@@new@@", JS_New, 1},
      {"@@delete@@", JS_DeleteFunction, 1},
      {"@@try_hook@@", JS_TryHook, 2},
      {"@@try_unhook@@", JS_TryUnhook, 0},
      {"@@throw@@", JS_ThrowFunction, 1},
      {"@@finish_catch@@", JS_FinishCatch, 0},
      {"@@finish_finally@@", JS_FinishFinally, 0},
      {"@@script_ref@@", JS_ScriptRef, 0},
      {"@@instanceof@@", JS_InstanceOf, 2},
      {"@@This@@", JS_This, 0},
      {"@@GlobalScope@@", JS_GlobalScopeFunction, 0},
      {"@@NewArray@@", JS_NewArrayFunction, 0},
      {"@@NewObject@@", JS_NewObjectFunction, 0},
      {"@@NewProperty@@", JS_NewProperty, 0},
      {"@@ForInIterator@@", JS_ForInIterator, 0},
      {"@@ForInIteratorGetNext@@", JS_ForInIteratorGetNext, 0},
      {"@@ForInIteratorDelete@@", JS_ForInIteratorDelete, 0},
  };
  Function_AddAll<kInternal>();
}
