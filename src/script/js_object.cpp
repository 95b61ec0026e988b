// Script objects: how they are made, how a property value carries its
// attributes, the internal properties, own and inherited lookup, [[Get]],
// [[CanPut]] and [[Put]].
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/crc32.h"
#include "script/js_fast_property.h"
#include "script/js_internal.h"
#include "script/js_name_cache.h"
#include "vm/variable_list.h"
#include "vm/variables.h"

namespace {

// Indexed directly by JSName, so the order here must follow the enumerators. A text out of place
// would give a property the wrong name and the wrong hash.
constexpr const char* kNameTexts[kNameCount] = {
    "[[Class]]",          "[[Prototype]]",  "[[Extensible]]",     "[[GetOwnProperty]]",
    "[[DefineOwnProperty]]", "[[Delete]]",  "[[HasInstance]]",    "[[Construct]]",
    "[[Call_Cpp]]",       "[[Call_Cpp_Builtin]]", "[[Call_Script]]", "[[Code]]",
    "[[Scope]]",          "[[FormalParameters]]", "[[PrimitiveValue]]", "[[PrimitiveValue_UTF16]]",
    "length",             "callee",         "constructor",        "message",
    "name",               "toString",       "valueOf",
};

struct SharedName {
  RefString* text = nullptr;
  uint32_t hash = 0;
};
SharedName g_names[kNameCount];

// Makes the string and its hash on first use and keeps that first reference for good. A node that
// uses the text as its key therefore raises the count for itself.
const SharedName& Shared(JSName name) {
  SharedName& s = g_names[name];
  if (!s.text) {
    s.text = RefString_New(kNameTexts[name]);
    s.hash = CRC32_HashString(kNameTexts[name]);
  }
  return s;
}

// The game's instance-variable names by text, rebuilt when the names change
// (they are read after the runtime starts).
struct SlotNames {
  std::unordered_map<std::string, int32_t> byName;
  // Starts at -1 so that the first lookup builds the table even when the game has no instance
  // variables.
  int32_t count = -1;
  uint32_t generation = 0;
};
SlotNames g_slotNames;

// Gives the variable's index, without kVariableIdBase, or -1 for a null or unknown name. It says
// nothing about whether a given object has that many slots; callers compare it with slotCount.
int32_t SlotOfName(const char* name) {
  if (!name) return -1;
  // The generation is compared as well as the count, because names can be replaced while their
  // number stays the same.
  if (g_slotNames.count != g_instanceVariableCount || g_slotNames.generation != g_codeVariableGeneration) {
    g_slotNames.byName.clear();
    g_slotNames.count = g_instanceVariableCount;
    g_slotNames.generation = g_codeVariableGeneration;
    // Walks downwards so that the lowest slot wins when two variables share a text: with the same
    // name at 5 and 2, the entry is first 5 and then overwritten by 2.
    for (int32_t i = g_instanceVariableCount - 1; i >= 0; --i) {
      const char* n = CodeVariable_GetName(nullptr, kScopeSelf, kVariableIdBase + i);
      // The placeholder text is left out, or a script property spelled that way would be sent to a
      // slot.
      if (n && std::strcmp(n, "<unknown variable>") != 0) g_slotNames.byName[n] = i;
    }
  }
  const auto it = g_slotNames.byName.find(name);
  return it == g_slotNames.byName.end() ? -1 : it->second;
}

// Adds a node without looking for an existing one, so the caller must know that the name is
// absent. The value is left for the caller to fill, and slotOfName is the name's slot in general,
// not this object's.
VariableNode* NewNamedNode(QZObjectBase* object, const char* name, int32_t slotOfName) {
  JS_OwnLayoutForName(object, name);
  VariableNode* node;
  if (const JSNameCache* variable = slotOfName >= 0 ? js_fast::JS_VariableNameCache(slotOfName) : nullptr) {
    // Keyed by the variable's one string, which its accesses' cache holds.
    node = VariableNode_Alloc(0);
    node->key.str = variable->text;
    node->key.kind = VALUE_STRING;
    // The node becomes one more holder of the string beside the name cache.
    variable->text->refCount++;
    node->hash = variable->hash;
  } else {
    node = VariableNode_AllocNamed(name);
  }
  object->properties->Add(node);
  // The object now has both a slot and a node for one name. The flag turns the slot shortcuts off,
  // so that lookups try the node first. With two slots, a name of slot 1 sets it and a name of
  // slot 40 does not.
  if (slotOfName >= 0 && slotOfName < object->slotCount) object->scriptFlags |= kJSFlagShadow;
  return node;
}

// Whether the name is one of the internal properties the object's layout
// holds for it (none without a layout).
bool IsLayoutName(const QZObjectBase* object, JSName name);

// Finds or adds the node for an internal name. A layout that covers the name is first turned into
// the object's own nodes, because a write to a layout node would show in every object of that
// layout.
VariableNode* SharedNode(QZObjectBase* object, JSName name) {
  if (IsLayoutName(object, name)) JS_OwnLayout(object);
  const SharedName& s = Shared(name);
  VariableNode* node = object->properties->FindByNameHash(kNameTexts[name], s.hash);
  if (node) return node;
  node = VariableNode_Alloc(0);
  node->key.v64 = 0;
  node->key.str = s.text;
  node->key.flags = 0;
  node->key.kind = VALUE_STRING;
  s.text->refCount++;
  node->hash = s.hash;
  object->properties->Add(node);
  return node;
}

// Adds a shared-name node to an object known not to have one yet (a new
// object), holding a copy of the value.
void AddSharedNode(QZObjectBase* object, JSName name, const RValue* value) {
  const SharedName& s = Shared(name);
  VariableNode* node = VariableNode_Alloc(0);
  node->key.v64 = 0;
  node->key.str = s.text;
  node->key.flags = 0;
  node->key.kind = VALUE_STRING;
  s.text->refCount++;
  node->hash = s.hash;
  RValue_Copy(&node->value, value);
  // Of the value's flags only the runtime-pointer mark is carried over; property attributes are
  // dropped, so these nodes are neither writable nor configurable.
  node->value.flags = value->flags & kValueFlagRuntimePointer;
  object->properties->Add(node);
}

// The text of a class name: one string per class, held here and shared by
// every object of the class (objects are made often; their class names are
// few).
RefString* ClassText(const char* className) {
  // The table keeps the reference it made, and callers get the string without one of their own. A
  // value that merely borrows it must not be cleared.
  static RefString* texts[32];
  static int count = 0;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(texts[i]->text, className) == 0) return texts[i];
  }
  // A 33rd different class name gets null, and the caller has to make an ordinary string instead,
  // as JS_SetClass does.
  if (count == 32) return nullptr;
  texts[count] = RefString_New(className);
  return texts[count++];
}

// Replaces both the value and its attributes. The place is cleared before the copy, so the value
// must not be the place itself or something only the place keeps alive; JS_Assign handles that
// case.
void PutIn(RValue* place, const RValue* value, uint32_t attributes) {
  RValue_Clear(place);
  RValue_Copy(place, value);
  place->flags = attributes;
}

bool IsAccessorRecord(const QZObjectBase* o) { return o && o->kindFlag == kObjectKindAccessor; }

// The layouts: the internal properties a new object of a kind is made with,
// in the order it adds them, as nodes that no list holds. The prototype node
// reads the kept prototype of the kind (an object of a layout has no other).
struct Layout {
  uint32_t flag;
  const char* className;
  int count;
  JSName names[6];
  // Shared by all objects with this layout. Keys are filled once, while LayoutNode refreshes a
  // value each time it is asked for.
  VariableNode nodes[6];
  bool made;
};
// LayoutOf picks entries by position, so the plain layout must stay first. Each count must equal
// the number of names listed, and JS_OwnLayout adds the nodes in this order.
Layout g_layouts[] = {
    {kJSFlagPlainLayout, "Object", 6,
     {kNamePrototype, kNameClass, kNameExtensible, kNameGetOwnProperty, kNameDelete, kNameDefineOwnProperty}, {}, false},
    {kJSFlagFunctionLayout, "Function", 4, {kNamePrototype, kNameClass, kNameExtensible, kNameHasInstance}, {}, false},
};

// The object's layout, or null.
Layout* LayoutOf(const QZObjectBase* object) {
  const uint32_t flags = object->scriptFlags & kJSLayoutFlags;
  if (!flags) [[likely]] return nullptr;
  // Whatever is not exactly the plain flag is taken as the function layout, so another kind of
  // layout would need its own case here.
  return flags == kJSFlagPlainLayout ? &g_layouts[0] : &g_layouts[1];
}

// Fills in a borrowed value: no reference is taken for the prototype or the class text, so the
// result must be copied to be kept and must not be cleared.
void LayoutValue(const Layout& layout, int index, RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  switch (layout.names[index]) {
    case kNamePrototype:
      JS_SetObjectOrNull(v, layout.flag == kJSFlagPlainLayout ? g_jsPrototypes.object : g_jsPrototypes.function);
      return;
    case kNameClass:
      v->str = ClassText(layout.className);
      v->kind = VALUE_STRING;
      return;
    case kNameExtensible:
      v->real = 1.0;
      v->kind = VALUE_BOOL;
      return;
    case kNameGetOwnProperty:
      v->ptr = reinterpret_cast<void*>(&JS_Object_GetOwnProperty);
      break;
    case kNameDelete:
      v->ptr = reinterpret_cast<void*>(&JS_Object_Delete);
      break;
    case kNameDefineOwnProperty:
      v->ptr = reinterpret_cast<void*>(&JS_Object_DefineOwnProperty);
      break;
    // Stands for kNameHasInstance, the one layout name without a case of its own. A name newly
    // added to a layout needs a case above, or it would get this method.
    default:
      v->ptr = reinterpret_cast<void*>(&JS_HasInstance);
      break;
  }
  v->flags = kValueFlagRuntimePointer;
  v->kind = VALUE_PTR;
}

int LayoutIndex(const Layout& layout, JSName name) {
  for (int i = 0; i < layout.count; ++i) {
    if (layout.names[i] == name) return i;
  }
  return -1;
}

// The keys are built on first use, but the value is worked out at every call, since the kept
// prototype can change between calls. The node returned is for reading only: it belongs to the
// layout, not to the object that was asked about.
VariableNode* LayoutNode(Layout& layout, int index) {
  if (!layout.made) {
    for (int i = 0; i < layout.count; ++i) {
      const SharedName& s = Shared(layout.names[i]);
      VariableNode& n = layout.nodes[i];
      n.next = nullptr;
      n.serial = 0;
      n.key.v64 = 0;
      n.key.str = s.text;
      n.key.flags = 0;
      n.key.kind = VALUE_STRING;
      n.hash = s.hash;
    }
    layout.made = true;
  }
  // Values are not counted: the prototype is a root and the class text is
  // kept by ClassText.
  LayoutValue(layout, index, &layout.nodes[index].value);
  return &layout.nodes[index];
}

bool IsLayoutName(const QZObjectBase* object, JSName name) {
  const Layout* layout = LayoutOf(object);
  return layout && LayoutIndex(*layout, name) >= 0;
}

// The layout's node of an internal name given by its text, or null.
VariableNode* LayoutNodeByText(Layout& layout, const char* name) {
  // Every layout name starts with two brackets, so ordinary names leave here without a string
  // comparison. An empty name fails on its first character, and the second is not read.
  if (name[0] != '[' || name[1] != '[') return nullptr;
  for (int i = 0; i < layout.count; ++i) {
    if (std::strcmp(name, kNameTexts[layout.names[i]]) == 0) return LayoutNode(layout, i);
  }
  return nullptr;
}

}  // namespace

JSVariableNames g_jsVariableNames;

// Gives the cached name of one instance variable, or null when the slot is out of range, has no
// usable name, or shares its name with a lower slot. A failure is not remembered, so the next call
// tries again.
JSNameCache* JS_ResolveVariableNameCache(int32_t slot) {
  // Never destroyed: what it holds stays reachable to the end.
  static std::vector<JSNameCache>& caches = *new std::vector<JSNameCache>();
  JSVariableNames& v = g_jsVariableNames;
  if (v.stamp != js_fast::NameStamp()) {
    // The strings are released one by one first, because clearing the vector alone would drop the
    // pointers and leave their counts raised.
    for (JSNameCache& c : caches) JS_ReleaseNameCache(&c);
    caches.clear();
    v.stamp = js_fast::NameStamp();
  }
  if (slot < 0 || slot >= g_instanceVariableCount) return nullptr;
  if (caches.size() <= static_cast<size_t>(slot)) caches.resize(static_cast<size_t>(g_instanceVariableCount));
  // Published after the resize, which can move the array and leave an earlier pointer dangling.
  v.caches = caches.data();
  v.count = caches.size();
  JSNameCache& cache = caches[static_cast<size_t>(slot)];
  if (!cache.text) {
    const char* name = CodeVariable_GetName(nullptr, kScopeSelf, kVariableIdBase + slot);
    if (!name || std::strcmp(name, "<unknown variable>") == 0) return nullptr;
    RefString* text = RefString_New(name);
    JS_ResolveNameCache(&cache, text);
    RefString_Release(text);  // (the cache holds its own)
    // SlotOfName gives the lowest slot of a repeated name. If slots 2 and 5 share one, asking for
    // 5 resolves to 2, so 5 gets no cache and NewNamedNode makes a string of its own.
    if (!cache.text || cache.slot != slot) {
      JS_ReleaseNameCache(&cache);
      return nullptr;
    }
  }
  return &cache;
}

// Turns the layout into real nodes, so that one of them can be changed for this object alone. An
// object that has no layout, or has already been through this, is left as it is.
void JS_OwnLayout(QZObjectBase* object) {
  const Layout* layout = object ? LayoutOf(object) : nullptr;
  if (!layout) return;
  // From here on JS_FindName reads the object's own list instead of the layout. The layout pointer
  // was taken beforehand and still serves the loop.
  object->scriptFlags &= ~kJSLayoutFlags;
  for (int i = 0; i < layout->count; ++i) {
    RValue v;
    LayoutValue(*layout, i, &v);
    AddSharedNode(object, layout->names[i], &v);
  }
}

// Returns false when the caller has to add the internal properties itself.
bool JS_GiveFunctionLayout(QZObjectBase* object) {
  static RefString* const functionClass = ClassText("Function");
  // The list must be empty because JS_OwnLayout later adds its nodes without searching, and an
  // earlier node of the same name would be doubled. The prototype must exist because the layout
  // reads it from g_jsPrototypes.
  if (!g_jsPrototypes.function || !functionClass || object->properties->count != 0 ||
      (object->scriptFlags & kJSLayoutFlags)) {
    return false;
  }
  object->scriptFlags |= kJSFlagFunctionLayout;
  return true;
}

// An object with a layout follows g_jsPrototypes at each lookup. After this pass every object in
// the table holds its prototype as a property of its own, which a later change of the kept
// prototypes does not touch.
void JS_OwnAllLayouts() {
  const ObjectBaseTableRecord& t = ObjectBaseTable;
  for (int32_t i = 0; t.entries && i < t.capacity; ++i) {
    if (QZObjectBase* o = t.entries[i]) JS_OwnLayout(o);
  }
}

const char* JS_NameText(JSName name) { return kNameTexts[name]; }

// May return a node shared by the whole layout, so a result from here must not be written to.
// Changes go through JS_SetName, which gives the object its own node first.
VariableNode* JS_FindName(const QZObjectBase* object, JSName name) {
  if (!object) return nullptr;
  if (Layout* layout = LayoutOf(object)) {
    if (const int i = LayoutIndex(*layout, name); i >= 0) return LayoutNode(*layout, i);
  }
  if (object->properties->count == 0) return nullptr;
  return object->properties->FindByNameHash(kNameTexts[name], Shared(name).hash);
}

void JS_SetName(QZObjectBase* object, JSName name, const RValue* value, uint32_t attributes) {
  PutIn(&SharedNode(object, name)->value, value, attributes);
}

// Does not touch the exotic flags. A replacement for the own-property or define method has to go
// through JS_SetInternalPointer, or the slot shortcuts would keep passing it by.
void JS_SetNamePointer(QZObjectBase* object, JSName name, const void* pointer) {
  RValue v;
  v.v64 = 0;
  v.ptr = const_cast<void*>(pointer);
  v.flags = 0;
  v.kind = VALUE_PTR;
  JS_SetName(object, name, &v, kValueFlagRuntimePointer);
}

void JS_SetNameObject(QZObjectBase* object, JSName name, QZObjectBase* value, uint32_t attributes) {
  RValue v;
  JS_SetObjectOrNull(&v, value);
  JS_SetName(object, name, &v, attributes);
}

void JS_SetNameReal(QZObjectBase* object, JSName name, double value, uint32_t attributes) {
  RValue v;
  v.real = value;
  v.flags = 0;
  v.kind = VALUE_REAL;
  JS_SetName(object, name, &v, attributes);
}

void JS_SetNameBool(QZObjectBase* object, JSName name, bool value, uint32_t attributes) {
  RValue v;
  v.real = value ? 1.0 : 0.0;
  v.flags = 0;
  v.kind = VALUE_BOOL;
  JS_SetName(object, name, &v, attributes);
}

// A null result can mean either no such method or a property that holds a null pointer; present
// tells the two apart, which JS_GetOwnProperty relies on.
void* JS_NamePointer(const QZObjectBase* object, JSName name, bool* present) {
  const VariableNode* node = JS_FindName(object, name);
  const bool is = node && JS_IsRuntimePointer(node->value);
  if (present) *present = is;
  return is ? node->value.ptr : nullptr;
}

// --- value tests ---

bool JS_IsAccessorValue(const RValue* v) { return JS_IsObjectValue(v) && IsAccessorRecord(v->obj); }

// Undefined counts as no data here, just like unset, so the shortcuts in JS_PutWithSlot leave such
// a property to the full path.
bool JS_IsDataValue(const RValue* v) {
  const uint32_t kind = v->Kind();
  return kind != VALUE_UNSET && kind != VALUE_UNDEFINED && !JS_IsAccessorValue(v);
}

bool JS_IsPrimitive(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
      return true;
    default:
      return false;
  }
}

void JS_SetNull(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_NULL;
}

void JS_SetObjectOrNull(RValue* v, QZObjectBase* object) {
  if (object) {
    JS_SetObject(v, object);
  } else {
    JS_SetNull(v);
  }
}

// The source is copied before the destination is cleared, because the old value of the destination
// may be all that keeps the source alive.
void JS_Assign(RValue* dest, const RValue* source) {
  if (dest == source) return;
  RValue copy;
  RValue_Copy(&copy, source);
  RValue_Clear(dest);
  *dest = copy;
}

// Treats out as uninitialised: whatever it held is not released. Null text gives the empty string.
void JS_MakeString(RValue* out, const char* text) {
  RValue_MarkEmpty(out);
  RValue_CreateString(out, text ? text : "");
}

// --- objects ---

QZObjectBase* JS_AllocObject() {
  QZObjectBase* o = QZObjectBase::Alloc(kJSObjectSlotCount, VALUE_UNSET);
  o->scriptFlags |= kObjectNamedVariables;
  return o;
}

// A property holds its accessors as one such object, recognised by its kindFlag. Slot 1 is the
// setter, as CanPutWith reads it, and it stays unset for a property without one.
QZObjectBase* JS_AllocAccessorRecord() {
  QZObjectBase* record = QZObjectBase::Alloc(2, VALUE_UNSET);
  record->kindFlag = kObjectKindAccessor;
  return record;
}

// Takes one of three ways: replacing properties on an object that already has some, setting only
// the layout flag in the usual case, or adding real nodes while the kept prototype or the class
// text is not available.
void JS_CreateObject(RValue* out) {
  QZObjectBase* o = JS_AllocObject();
  JS_SetObject(out, o);
  if (o->properties->count != 0) {
    // Not a fresh object after all: the general way, which replaces.
    JS_SetNameObject(o, kNamePrototype, g_jsPrototypes.object, 0);
    JS_SetClass(o, "Object");
    JS_SetNameBool(o, kNameExtensible, true, 0);
    JS_SetNamePointer(o, kNameGetOwnProperty, reinterpret_cast<const void*>(&JS_Object_GetOwnProperty));
    JS_SetNamePointer(o, kNameDelete, reinterpret_cast<const void*>(&JS_Object_Delete));
    JS_SetNamePointer(o, kNameDefineOwnProperty, reinterpret_cast<const void*>(&JS_Object_DefineOwnProperty));
    return;
  }
  // JS_SetClass would drop these flags along with the class change, but the layout way does not
  // call it.
  o->scriptFlags &= ~(kJSFlagArray | kJSFlagArguments);
  // (Class texts live as long as the process.)
  static RefString* const objectClass = ClassText("Object");
  if (g_jsPrototypes.object && objectClass) {
    // The internal properties are the plain layout's until one changes.
    o->scriptFlags |= kJSFlagPlainLayout;
    return;
  }
  // The same properties in the same order, without looking each up first.
  RValue v;
  // Null while the kept prototype does not exist yet. The node belongs to this object, so it stays
  // null when g_jsPrototypes.object is set later.
  JS_SetObjectOrNull(&v, g_jsPrototypes.object);
  AddSharedNode(o, kNamePrototype, &v);
  RefString* text = ClassText("Object");
  if (text) {
    v.v64 = 0;
    v.str = text;
    v.flags = 0;
    v.kind = VALUE_STRING;
    AddSharedNode(o, kNameClass, &v);
  } else {
    JS_SetClass(o, "Object");
  }
  o->scriptFlags &= ~(kJSFlagArray | kJSFlagArguments);
  v.v64 = 0;
  v.real = 1.0;
  v.flags = 0;
  v.kind = VALUE_BOOL;
  AddSharedNode(o, kNameExtensible, &v);
  const void* methods[3] = {reinterpret_cast<const void*>(&JS_Object_GetOwnProperty),
                            reinterpret_cast<const void*>(&JS_Object_Delete),
                            reinterpret_cast<const void*>(&JS_Object_DefineOwnProperty)};
  // Must stay in step with the methods array above; both follow the order of the plain layout.
  const JSName names[3] = {kNameGetOwnProperty, kNameDelete, kNameDefineOwnProperty};
  for (int i = 0; i < 3; ++i) {
    v.v64 = 0;
    v.ptr = const_cast<void*>(methods[i]);
    v.flags = kValueFlagRuntimePointer;
    v.kind = VALUE_PTR;
    AddSharedNode(o, names[i], &v);
  }
}

// Unlike SlotOfName, this also asks whether the object has the slot. For an object of two slots, a
// name whose variable is slot 7 gives -1, and its value lives in a named node.
int32_t JS_SlotOf(const QZObjectBase* object, const char* name) {
  const int32_t slot = SlotOfName(name);
  return object && slot >= 0 && slot < object->slotCount && object->slots ? slot : -1;
}

VariableNode* JS_FindNamed(const QZObjectBase* object, const char* name) {
  if (!object || !name) return nullptr;
  if (Layout* layout = LayoutOf(object)) {
    if (VariableNode* node = LayoutNodeByText(*layout, name)) return node;
  }
  if (object->properties->count == 0) return nullptr;
  return object->properties->FindByName(name);
}

void JS_SetNamed(QZObjectBase* object, const char* name, const RValue* value, uint32_t attributes) {
  // Comes before the search, which could otherwise return the layout's shared node and have the
  // new value written into it.
  JS_OwnLayoutForName(object, name);
  VariableNode* node = JS_FindNamed(object, name);
  // The value goes into a node even when the object has a slot for the name. The shadow flag set
  // with the node then makes lookups see it before the slot.
  if (!node) node = NewNamedNode(object, name, SlotOfName(name));
  PutIn(&node->value, value, attributes);
}

// For names known to be absent: no earlier node is looked for, and a second call with the same
// name could add a duplicate. Internal names are dropped without an error.
void JS_AddNewProperty(QZObjectBase* object, const char* name, const RValue* value, uint32_t attributes) {
  if (JS_IsInternalName(name)) return;
  const int32_t slot = SlotOfName(name);
  if (slot >= 0 && slot < object->slotCount) {
    PutIn(&object->slots[slot], value, attributes);
    return;
  }
  PutIn(&NewNamedNode(object, name, slot)->value, value, attributes);
}

// The text need not end in a zero, since the length is given. The hash and slot are taken from the
// copy as a C string, so an embedded zero ends the name for both. The key keeps the reference made
// here, and its slot holds only until the variable names change.
JSSharedKey JS_MakeSharedKey(const char* text, size_t length) {
  JSSharedKey key;
  key.text = RefString_NewSized(length);
  std::memcpy(key.text->text, text, length);
  key.hash = CRC32_HashString(key.text->text);
  key.slot = SlotOfName(key.text->text);
  return key;
}

// Takes the value over instead of copying it. On every path the caller's value ends up empty, even
// when an internal name causes it to be dropped.
void JS_AddNewPropertyShared(QZObjectBase* object, const JSSharedKey& key, RValue* value, uint32_t attributes) {
  if (JS_IsInternalName(key.text->text)) {
    RValue_Clear(value);
    RValue_MarkEmpty(value);
    return;
  }
  RValue* place;
  if (key.slot >= 0 && key.slot < object->slotCount) {
    place = &object->slots[key.slot];
  } else {
    // No shadow flag is needed on this path, because the object has no slot for the name.
    JS_OwnLayoutForName(object, key.text->text);
    VariableNode* node = VariableNode_Alloc(0);
    node->key.v64 = 0;
    node->key.str = key.text;
    node->key.flags = 0;
    node->key.kind = VALUE_STRING;
    key.text->refCount++;
    node->hash = key.hash;
    object->properties->Add(node);
    place = &node->value;
  }
  RValue_Clear(place);
  *place = *value;
  place->flags = attributes;
  // The place now owns what the value held; left as it was, the same string or object could be
  // released twice.
  RValue_MarkEmpty(value);
}

void JS_SetInternalPointer(QZObjectBase* object, const char* name, const void* pointer) {
  RValue v;
  v.v64 = 0;
  v.ptr = const_cast<void*>(pointer);
  v.flags = 0;
  v.kind = VALUE_PTR;
  JS_SetNamed(object, name, &v, kValueFlagRuntimePointer);
  // The flag mirrors whether the stored method differs from the standard one, so that slot reads
  // can tell without a lookup. Storing the standard method again clears it.
  if (std::strcmp(name, kNameTexts[kNameGetOwnProperty]) == 0) {
    if (pointer == reinterpret_cast<const void*>(&JS_Object_GetOwnProperty)) {
      object->scriptFlags &= ~kJSFlagExoticOwn;
    } else {
      object->scriptFlags |= kJSFlagExoticOwn;
    }
  }
  // The same for the define method, which only writes have to consider.
  if (std::strcmp(name, kNameTexts[kNameDefineOwnProperty]) == 0) {
    if (pointer == reinterpret_cast<const void*>(&JS_Object_DefineOwnProperty)) {
      object->scriptFlags &= ~kJSFlagExoticDefine;
    } else {
      object->scriptFlags |= kJSFlagExoticDefine;
    }
  }
}

void JS_SetInternalObject(QZObjectBase* object, const char* name, QZObjectBase* value, uint32_t attributes) {
  RValue v;
  JS_SetObjectOrNull(&v, value);
  JS_SetNamed(object, name, &v, attributes);
}

void JS_SetInternalString(QZObjectBase* object, const char* name, const char* text) {
  // The class goes through JS_SetClass so that the array and arguments flags change with it.
  if (std::strcmp(name, kNameTexts[kNameClass]) == 0) {
    JS_SetClass(object, text);
    return;
  }
  RValue v;
  JS_MakeString(&v, text);
  JS_SetNamed(object, name, &v, 0);
  RValue_Clear(&v);
}

void JS_SetInternalReal(QZObjectBase* object, const char* name, double value, uint32_t attributes) {
  RValue v;
  v.real = value;
  v.flags = 0;
  v.kind = VALUE_REAL;
  JS_SetNamed(object, name, &v, attributes);
}

// Stores the shared text where ClassText has room and an own string otherwise. Only the own string
// is cleared afterwards; the shared one is merely borrowed.
void JS_SetClass(QZObjectBase* object, const char* className) {
  RValue v;
  if (RefString* text = ClassText(className)) {
    v.v64 = 0;
    v.str = text;
    v.flags = 0;
    v.kind = VALUE_STRING;
    JS_SetName(object, kNameClass, &v, 0);
  } else {
    JS_MakeString(&v, className);
    JS_SetName(object, kNameClass, &v, 0);
    RValue_Clear(&v);
  }
  // Both flags are dropped before the new class is looked at, so an object that was an array and
  // becomes a plain one loses its array handling in JS_PutWithSlot.
  object->scriptFlags &= ~(kJSFlagArray | kJSFlagArguments);
  if (std::strcmp(className, "Array") == 0) object->scriptFlags |= kJSFlagArray;
  if (std::strcmp(className, "Arguments") == 0) object->scriptFlags |= kJSFlagArguments;
}

const char* JS_ClassOf(const QZObjectBase* object) {
  const VariableNode* node = JS_FindName(object, kNameClass);
  return node ? JS_Text(&node->value) : "";
}

void* JS_InternalPointer(const QZObjectBase* object, const char* name, bool* present) {
  const VariableNode* node = JS_FindNamed(object, name);
  const bool is = node && JS_IsRuntimePointer(node->value);
  if (present) *present = is;
  return is ? node->value.ptr : nullptr;
}

// A prototype property that is missing, null or not an object gives null, which is what ends the
// chain walks.
QZObjectBase* JS_PrototypeOf(const QZObjectBase* object) {
  const VariableNode* node = JS_FindName(object, kNamePrototype);
  return node && JS_IsObjectValue(&node->value) ? node->value.obj : nullptr;
}

// The nearest object on the chain with a set value decides, so an object without the property
// takes its prototype's answer. With none set anywhere the result is true.
bool JS_IsExtensible(const QZObjectBase* object) {
  for (const QZObjectBase* o = object; o; o = JS_PrototypeOf(o)) {
    if (const VariableNode* node = JS_FindName(o, kNameExtensible)) {
      const RValue& v = node->value;
      if (v.Kind() == VALUE_UNSET) continue;
      // A real or boolean counts as true above 0.5, so 1.0 passes and 0.5 does not. A value of
      // another kind counts as true.
      const double d = v.Kind() == VALUE_REAL || v.Kind() == VALUE_BOOL ? v.real : 1.0;
      return d > 0.5;
    }
  }
  return true;
}

bool JS_HasCallProperty(const QZObjectBase* object) {
  return JS_FindName(object, kNameCallScript) != nullptr || JS_FindName(object, kNameCallCpp) != nullptr;
}

// --- lookups ---

void JS_OrdinaryOwnRaw(QZObjectBase* object, RValue* out, const char* name, int32_t slot) {
  JS_MarkUnset(out);
  if (!object) return;
  if (slot == kJSSlotUnknown) slot = JS_SlotOf(object, name);
  // Without the shadow flag no node can carry the slot's name, so an unset slot is already the
  // answer.
  if (slot >= 0 && slot < object->slotCount && !(object->scriptFlags & kJSFlagShadow)) {
    *out = object->slots[slot];
    return;
  }
  if (const VariableNode* node = JS_FindNamed(object, name)) {
    *out = node->value;
    return;
  }
  // Reached when the object is shadowed but the node belongs to another name, so the slot still
  // counts.
  if (slot >= 0 && slot < object->slotCount) *out = object->slots[slot];
}

// The array and arguments methods are called only for index names: "3" goes to the method, while
// "foo" is looked up the ordinary way. Another replaced method gets every name.
void JS_OwnRaw(QZObjectBase* object, RValue* out, const char* name, int32_t slot) {
  if (object && (object->scriptFlags & kJSFlagExoticOwn)) {
    void* method = JS_NamePointer(object, kNameGetOwnProperty);
    if (method == reinterpret_cast<void*>(&JS_Array_GetOwnProperty) ||
        method == reinterpret_cast<void*>(&JS_Arguments_GetOwnProperty)) {
      int64_t index;
      if (JS_IsIndexName(name, &index)) {
        reinterpret_cast<JSGetOwnMethod>(method)(object, out, name);
        return;
      }
    } else if (method && method != reinterpret_cast<void*>(&JS_Object_GetOwnProperty)) {
      // Marked first, so that a method that writes nothing reads as an absent property.
      JS_MarkUnset(out);
      reinterpret_cast<JSGetOwnMethod>(method)(object, out, name);
      return;
    }
  }
  JS_OrdinaryOwnRaw(object, out, name, slot);
}

void JS_LookupRaw(QZObjectBase* object, RValue* out, const char* name, int32_t slot) {
  JS_OwnRaw(object, out, name, slot);
  // Only unset goes on to the prototypes. An own property holding undefined ends the search and
  // hides an inherited one.
  if (out->Kind() != VALUE_UNSET) return;
  // A chain that loops back on itself is walked once.
  int guard = 0;
  for (QZObjectBase* p = JS_PrototypeOf(object); p && guard < 100000; p = JS_PrototypeOf(p), ++guard) {
    // The name's slot number goes up the chain as it is: a prototype may have
    // the slot that the object lacks (a script object has only the runtime's two).
    JS_OwnRaw(p, out, name, slot);
    if (out->Kind() != VALUE_UNSET) return;
  }
}

void JS_Object_GetOwnProperty(QZObjectBase* object, RValue* out, const char* name) {
  RValue found;
  JS_OrdinaryOwnRaw(object, &found, name, kJSSlotUnknown);
  if (JS_IsAccessorValue(&found)) {
    RValue_MarkEmpty(out);
    JS_CallGetter(object, out, &found);
    return;
  }
  *out = found;
}

// Climbs the prototypes to find the method, not the property: the nearest one present is called on
// the object first given. If that one is a null pointer the result stays unset.
void JS_GetOwnProperty(QZObjectBase* object, RValue* out, const char* name) {
  JS_MarkUnset(out);
  if (!object) return;
  for (QZObjectBase* o = object; o; o = JS_PrototypeOf(o)) {
    bool present = false;
    void* method = JS_NamePointer(o, kNameGetOwnProperty, &present);
    if (!present) continue;
    if (method) reinterpret_cast<JSGetOwnMethod>(method)(object, out, name);
    return;
  }
}

void JS_GetProperty(QZObjectBase* object, RValue* out, const char* name) {
  JS_GetOwnProperty(object, out, name);
  int guard = 0;
  // Climbs until a value is set, the chain ends or 100000 steps have passed. A null object gives
  // unset.
  for (QZObjectBase* p = object; out->Kind() == VALUE_UNSET && guard < 100000; ++guard) {
    p = JS_PrototypeOf(p);
    if (!p) return;
    JS_GetOwnProperty(p, out, name);
  }
}

// The object must not be null. The result is a counted copy for the caller to release, or whatever
// the getter produced together with its status.
int JS_GetWithSlot(QZObjectBase* object, RValue* out, const char* name, int32_t slot) {
  RValue found;
  // The common case: an ordinary object with a set value slot.
  if (slot >= 0 && slot < object->slotCount &&
      !(object->scriptFlags & (kJSFlagShadow | kJSFlagExoticOwn))) {
    found = object->slots[slot];
    // An unset slot may still have an inherited value, so the full lookup takes over.
    if (found.Kind() == VALUE_UNSET) JS_LookupRaw(object, &found, name, slot);
  } else {
    JS_LookupRaw(object, &found, name, slot);
  }
  if (JS_IsAccessorValue(&found)) {
    RValue_MarkEmpty(out);
    // The getter runs on the object the read started from, even when the accessor was found on a
    // prototype.
    return JS_CallGetter(object, out, &found);
  }
  if (found.Kind() == VALUE_UNSET) {
    JS_MarkUnset(out);
    return kJSOk;
  }
  RValue_Copy(out, &found);
  // Attributes belong to the property, so the value handed out carries none.
  out->flags = 0;
  return kJSOk;
}

int JS_Get(QZObjectBase* object, RValue* out, const char* name) {
  if (!object) {
    JS_MarkUnset(out);
    return kJSOk;
  }
  return JS_GetWithSlot(object, out, name, SlotOfName(name));
}

// --- the inline paths ---

bool JS_FastGetSlot(QZObjectBase* object, int32_t slot, RValue* out) { return js_fast::GetSlot(object, slot, out); }

bool JS_FastPutSlot(QZObjectBase* object, int32_t slot, const RValue* value) {
  return js_fast::PutSlot(object, slot, value);
}

void JS_ResolveNameCache(JSNameCache* cache, RefString* text) {
  const uint64_t stamp = js_fast::NameStamp();
  // Comparing the pointer is enough: the cache holds a reference, so the address cannot have
  // passed to another string. The stamp catches a change of variable names, which would make the
  // slot stale.
  if (cache->text == text && cache->names == stamp) return;
  JS_ReleaseNameCache(cache);
  if (!text || !text->text) return;
  text->refCount++;
  cache->text = text;
  cache->hash = CRC32_HashString(text->text);
  cache->slot = SlotOfName(text->text);
  cache->names = stamp;
}

// Resetting the whole cache makes a second release harmless and forces the next resolve to start
// over.
void JS_ReleaseNameCache(JSNameCache* cache) {
  if (cache->text) RefString_Release(cache->text);
  *cache = JSNameCache{};
}

bool JS_FastGetNamed(QZObjectBase* object, const JSNameCache* name, RValue* out) {
  return js_fast::GetNamed(object, name, out);
}

bool JS_FastPutNamed(QZObjectBase* object, const JSNameCache* name, const RValue* value) {
  return js_fast::PutNamed(object, name, value);
}

namespace {

// The own property decides first, then an inherited data value, then whether the object can be
// extended. An own undefined counts as absent here.
bool CanPutWith(QZObjectBase* object, const char* name, int32_t slot) {
  RValue own;
  JS_OwnRaw(object, &own, name, slot);
  const uint32_t kind = own.Kind();
  if (kind != VALUE_UNDEFINED && kind != VALUE_UNSET) {
    if (JS_IsAccessorValue(&own)) {
      const uint32_t setter = own.obj->slots[1].Kind();
      return setter != VALUE_UNSET && setter != VALUE_UNDEFINED;
    }
    return (own.flags & kJSWritable) != 0;
  }
  if (JS_PrototypeOf(object)) {
    RValue inherited;
    JS_LookupRaw(object, &inherited, name, slot);
    const uint32_t k = inherited.Kind();
    if (k != VALUE_UNDEFINED && k != VALUE_UNSET && !JS_IsAccessorValue(&inherited)) {
      // A read-only value on a prototype blocks the write even when the object itself is
      // extensible and lacks the property.
      return (inherited.flags & kJSWritable) != 0;
    }
  }
  return JS_IsExtensible(object);
}

}  // namespace

bool JS_CanPut(QZObjectBase* object, const char* name) {
  return object && CanPutWith(object, name, SlotOfName(name));
}

// Tries the two direct stores first, then the permission check, then a setter, a new property or a
// replacement. The object must not be null. A refused write is silent unless throwFlag is set, and
// kJSThrown is returned only while an exception is unwinding.
int JS_PutWithSlot(QZObjectBase* object, const RValue* value, const char* name, int32_t slot, bool throwFlag) {
  // An internal property is never written by name: as a read-only property.
  if (JS_IsInternalName(name)) [[unlikely]] {
    if (throwFlag) JS_ThrowTypeError("NoMessage");
    return JS_Unwinding() ? kJSThrown : kJSOk;
  }
  // The common case: an ordinary object whose slot holds a writable data value.
  if (slot >= 0 && slot < object->slotCount &&
      !(object->scriptFlags & (kJSFlagShadow | kJSFlagExoticOwn | kJSFlagExoticDefine))) {
    RValue* place = &object->slots[slot];
    if (JS_IsDataValue(place) && (place->flags & kJSWritable)) {
      // JS_Assign brings the source's flags along, so the property's attributes are saved and put
      // back.
      const uint32_t flags = place->flags;
      JS_Assign(place, value);
      place->flags = flags;
      return kJSOk;
    }
  }
  // And one whose named property holds a writable data value.
  if ((slot < 0 || slot >= object->slotCount) && !(object->scriptFlags & (kJSFlagExoticOwn | kJSFlagExoticDefine))) {
    if (VariableNode* node = JS_FindNamed(object, name); node && JS_IsDataValue(&node->value) &&
                                                         (node->value.flags & kJSWritable)) {
      const uint32_t flags = node->value.flags;
      JS_Assign(&node->value, value);
      node->value.flags = flags;
      return kJSOk;
    }
  }
  if (!CanPutWith(object, name, slot)) {
    if (throwFlag) JS_ThrowTypeError("NoMessage");
    return JS_Unwinding() ? kJSThrown : kJSOk;
  }
  RValue own;
  JS_OwnRaw(object, &own, name, slot);
  const uint32_t kind = own.Kind();
  if (kind == VALUE_UNSET || kind == VALUE_UNDEFINED || JS_IsAccessorValue(&own)) {
    RValue found;
    // The search starts at the object itself, so its own accessor is found before an inherited
    // one.
    JS_LookupRaw(object, &found, name, slot);
    if (JS_IsAccessorValue(&found)) return JS_CallSetter(object, value, &found);
    RValue v = *value;
    // A property created by plain assignment gets every attribute. The local copy only borrows the
    // caller's value and is therefore not cleared.
    v.flags = kJSAttributeMask;
    JS_DefineOwnProperty(object, name, &v, throwFlag);
    return JS_Unwinding() ? kJSThrown : kJSOk;
  }
  RValue v = *value;
  // A replaced value keeps the attributes the property had; other flag bits are left behind.
  v.flags = own.flags & kJSAttributeMask;
  if (object->scriptFlags & kJSFlagArray) {
    JS_Array_Put(object, &v, name);
  } else if (object->scriptFlags & kJSFlagArguments) {
    JS_Arguments_Put(object, &v, name);
  } else {
    JS_DefineOwnProperty(object, name, &v, throwFlag);
  }
  return JS_Unwinding() ? kJSThrown : kJSOk;
}

int JS_Put(QZObjectBase* object, const RValue* value, const char* name, bool throwFlag) {
  if (!object) return kJSOk;
  return JS_PutWithSlot(object, value, name, SlotOfName(name), throwFlag);
}

// Stores directly: neither the writable attribute nor a setter is consulted, and existing
// attributes are replaced by those given.
void JS_StoreProperty(QZObjectBase* object, const char* name, int32_t slot, const RValue* value, uint32_t attributes) {
  if (JS_IsInternalName(name)) return;
  if (slot == kJSSlotUnknown) slot = JS_SlotOf(object, name);
  if (slot >= 0 && slot < object->slotCount) {
    PutIn(&object->slots[slot], value, attributes);
    return;
  }
  JS_OwnLayoutForName(object, name);
  VariableNode* node = JS_FindNamed(object, name);
  if (!JS_IsExtensible(object)) return;
  // Looks the name up again because slot speaks only of this object. The name's general slot lets
  // the new node share the variable's string.
  if (!node) node = NewNamedNode(object, name, SlotOfName(name));
  PutIn(&node->value, value, attributes);
}

// Makes the object that a function's instances inherit from, with a constructor property pointing
// back to owner. The function must already have the slot at kJSPrototypeSlot.
void JS_MakePrototypeSlot(QZObjectBase* function, QZObjectBase* owner, uint32_t slotAttributes) {
  QZObjectBase* proto = JS_AllocObject();
  RValue v;
  JS_SetObject(&v, owner);
  JS_StoreProperty(proto, "constructor", kJSSlotUnknown, &v, kJSConfigurable | kJSWritable);
  // The new object has no own-property method of its own; JS_GetOwnProperty finds one by climbing
  // to this prototype.
  JS_SetNameObject(proto, kNamePrototype, g_jsPrototypes.object, 0);
  RValue_Clear(&function->slots[kJSPrototypeSlot]);
  JS_SetObject(&function->slots[kJSPrototypeSlot], proto, slotAttributes);
}
