// Variables by id: the built-in variable registry, reads and writes of a
// variable on one instance, on a target (all instances, an instance id, an
// object's instances) and on the global object, the JavaScript-mode scope
// chain, the tables between variable names and ids, the code locals and the
// per-variable global flags.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;
class QZObjectBase;

constexpr int kBuiltinVariableMax = 500;
// Every id below this names a built-in variable.
constexpr int32_t kBuiltinVariableIdLimit = 10000;
// The game's own variable n has id kVariableIdBase + n.
constexpr int32_t kVariableIdBase = 100000;
constexpr int kGlobalVariableFlagCount = 10000;

// Scope numbers of variable access, with-blocks and commands.
constexpr int32_t kScopeSelf = -1;
constexpr int32_t kScopeOther = -2;
constexpr int32_t kScopeAll = -3;
constexpr int32_t kScopeNoone = -4;
constexpr int32_t kScopeGlobal = -5;
constexpr int32_t kScopeBuiltin = -6;
constexpr int32_t kScopeLocal = -7;
constexpr int32_t kScopeStackTop = -9;
constexpr int32_t kScopeChain = -11;
constexpr int32_t kScopeLocalChain = -12;
// Targets of 100000 and above are instance ids, 0 .. 99999 object indexes.
constexpr int32_t kInstanceIdBase = 100000;

using BuiltinGetter = bool (*)(CInstance* self, int32_t index, RValue* out);
using BuiltinSetter = bool (*)(CInstance* self, int32_t index, RValue* value);

struct BuiltinVariableEntry {
  char* name;
  BuiltinGetter getter;
  BuiltinSetter setter;
  uint8_t writable;
};

extern BuiltinVariableEntry g_builtinVariables[kBuiltinVariableMax];
extern int g_builtinVariableCount;

// --- built-in variable registry ---
void BuiltinVariable_Add(const char* name, BuiltinGetter getter, BuiltinSetter setter);
int BuiltinVariable_Find(const char* name);
const char* BuiltinVariable_GetName(int32_t id);
void BuiltinVariable_FreeAll();

// --- global-variable flags ---
// count flags; null while every one of them is clear (only a saved game
// sets any).
extern uint8_t* g_globalVariableFlags;
extern int g_globalVariableFlagsCount;
// kGlobalVariableFlagCount clear flags.
void Variable_InitFlags();
uint8_t Variable_GetFlag(int32_t id);
// Frees the flags; their count becomes 0 (process exit).
void Variable_FreeFlags();

// Set when a read found no instance for its target.
extern uint8_t InstanceNotFound;

// --- one instance ---
bool Variable_GetValue(CInstance* self, int32_t id, int32_t index, RValue* out);
bool Variable_SetValue(CInstance* self, int32_t id, int32_t index, RValue* value);
// Whether the object's game variable (or a property of that id) was ever
// given a value; reading one that was not still succeeds.
bool Variable_HasValue(QZObjectBase* object, int32_t id);

// --- targets ---
bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t index, RValue* out);
bool Variable_GetOnInstanceId(int32_t instanceId, int32_t id, int32_t index, RValue* out);
bool Variable_GetOnObject(int32_t objectIndex, int32_t id, int32_t index, RValue* out);
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t index, RValue* value);
bool Variable_GetSlotOnTarget(int32_t target, int32_t slot, int32_t index, RValue* out);
bool Variable_GetSlotOnInstanceId(int32_t instanceId, int32_t slot, int32_t index, RValue* out);
bool Variable_GetSlotOnObject(int32_t objectIndex, int32_t slot, int32_t index, RValue* out);
bool Variable_SetSlotOnTarget(int32_t target, int32_t slot, int32_t index, RValue* value);
const char* Variable_GetObjectName(int32_t target);

// --- the global object ---
// The object that holds the game's global variables, one slot per global.
extern QZObjectBase* g_globalObject;
extern int g_globalVariableCount;
extern int g_instanceVariableCount;
// How many of the global object's slots have a global's name
// (CodeVariable_GetName of kScopeGlobal): the globals', or in JavaScript mode,
// where the global object numbers its slots as every script object does, the
// instance variables'.
int Variable_GlobalNameCount();
// Applies the link record's slot counts and creates the global object.
void Variable_SetSlotCounts(int globalCount, int instanceSlotCount);
// Frees the global object (shutdown).
void Variable_FreeGlobalObject();
bool Variable_GetGlobal(int32_t id, int32_t index, RValue* out);
bool Variable_SetGlobal(int32_t id, int32_t index, RValue* value);

// --- JavaScript-mode scope chain ---
// The innermost scope object; each links outward through its scope link.
extern QZObjectBase* g_scopeHead;
bool Variable_GetInScope(int32_t id, int32_t index, RValue* out);
void Variable_SetInScope(int32_t id, int32_t index, RValue* value);
bool Variable_DeleteInScope(int32_t id, int32_t index);

// --- names and ids ---
// Advances whenever a name of the tables changes (caches of names follow it).
extern uint32_t g_codeVariableGeneration;
int32_t CodeVariable_FindOrAdd(const char* name);
int32_t CodeVariable_Find(const char* name);
int32_t CodeVariable_GetId(const char* name);
// The id of a name as the game's code reads it from the global object
// (global) or from an instance: the built-in id, else the game variable's,
// added when new. A new name never shares a slot of the code's variables.
int32_t CodeVariable_GetIdInScope(const char* name, bool global);
// The id of a name as code naming it in the given scope reads it (a
// debugger's watch): a local of the named code for the scopes of locals
// (-1 when that code has none of the name), else as CodeVariable_GetIdInScope
// gives it for the global scope or an instance's.
int32_t CodeVariable_GetIdOfScope(const char* name, int32_t scope, const char* codeName);
void CodeVariable_Init(int globalCount, int instanceCount);
int32_t CodeVariable_SetName(const char* name, int32_t kind, int32_t index);
// A global of JavaScript mode, where the global object is a script object
// like any other: names global index and gives the id of the instance
// variable of the name, added (with a slot in every instance) when new.
int32_t CodeVariable_SetScriptGlobalName(const char* name, int32_t index);
int32_t CodeVariable_FindInstance(const char* name);
int32_t CodeVariable_FindGlobal(const char* name);
int32_t CodeVariable_FindIn(const QZObjectBase* object, const char* name);
const char* CodeVariable_GetName(const char* codeName, int32_t kind, int32_t id);
const char* Variable_GetNameById(const char* codeName, int32_t kind, int32_t id);
// Reads the locals part of the FUNC chunk; false (and nothing kept) when a
// count or offset does not fit the container.
bool CodeVariable_LoadLocals(const uint8_t* data, uint32_t length, const uint8_t* base,
                             uint32_t baseSize);
void CodeVariable_Shutdown();
// The name of a game variable that an object keeps among its named
// properties under its id (one that has no slot there), and the id of such a
// name: the names a saved game keeps them by. Null, or -1, when there is none.
const char* CodeVariable_PropertyName(int32_t id);
int32_t CodeVariable_PropertyId(const char* name);
int CodeVariable_GameNameCount();
// The name of a game variable id among the game's variable names (the one
// CodeVariable_Find gives the id for); null when it has none.
const char* CodeVariable_GameName(int32_t id);
