/*
 * Keeps the global table of object-mode routes, filled at start with fallbacks. Those that stand
 * for an instruction report kNoRuntime through VM_Fail and hand back the pointer they were given,
 * while the queries and fast paths raise no error and answer false or null. VM_SetObjectMode then
 * replaces the whole table at once.
 */
#include <cstdint>

#include "vm/vm_errors.h"
#include "vm/vm_internal.h"

// Until the script object runtime's routes are installed there are no script
// objects: the instructions' object forms end the run with an error.
namespace {

constexpr const char* kNoRuntime = "Execution Error - JavaScript mode without the script object runtime";

// The operands are neither popped nor released here: the stack pointer comes back as it came in.
uint8_t* NoArith(VMObjectArith, uint32_t, uint8_t* sp, VMExec* ctx) {
  VM_Fail(ctx, "%s", kNoRuntime);
  return sp;
}
uint8_t* NoBitwise(VMObjectBits, uint32_t, uint8_t* sp, VMExec* ctx) {
  VM_Fail(ctx, "%s", kNoRuntime);
  return sp;
}
uint8_t* NoUnary(bool, int, uint32_t, uint8_t* sp, VMExec* ctx) {
  VM_Fail(ctx, "%s", kNoRuntime);
  return sp;
}
uint8_t* NoWordForm(uint32_t, uint8_t* sp, VMExec* ctx) {
  VM_Fail(ctx, "%s", kNoRuntime);
  return sp;
}
uint8_t* NoPushScope(VMExec* ctx, int32_t, int32_t, int32_t, uint8_t* p) {
  VM_Fail(ctx, "%s", kNoRuntime);
  return p;
}
uint8_t* NoPopScope(VMExec* ctx, int, int, int32_t, int32_t, int32_t, uint8_t* sp, uint8_t*) {
  VM_Fail(ctx, "%s", kNoRuntime);
  return sp;
}
uint8_t* NoDeleteForm(VMExec* ctx, int, int32_t, int32_t, int32_t, uint8_t* sp, uint8_t*) {
  VM_Fail(ctx, "%s", kNoRuntime);
  return sp;
}
uint8_t* NoWithObject(uint8_t* sp, VMExec* ctx) {
  VM_Fail(ctx, "%s", kNoRuntime);
  return sp;
}
bool NoAccessor(const RValue*) { return false; }
int NoGetter(QZObjectBase*, RValue*, const RValue*) { return 1; }
int NoSetter(QZObjectBase*, const RValue*, RValue*) { return 1; }
bool NoScriptFunction(RValue*, int32_t) { return false; }
void NoThrow(const char* message) { Runtime_Error("%s", message); }
uint8_t* NoFastProperty(uint8_t*, const uint8_t*, const VMOp*, JSNameCache*) { return nullptr; }
bool NoFunctionCall(CInstance*, RValue*, const RValue*, int, RValue*) { return false; }
bool NoFastNamed(const RValue*, JSNameCache*, uint32_t, RValue*, bool) { return false; }
bool NoFastKeyed(const RValue*, const RValue*, JSNameCache*, RValue*, bool) { return false; }

}  // namespace

// Entries are matched by position, so their order must follow the members of VMObjectMode.
// NoWordForm fills three of them, and swapping routes of one signature would still compile.
// constinit fills the table before any dynamic initializer runs.
constinit VMObjectMode g_vmObjectMode{NoArith,    NoBitwise,    NoUnary,      NoWordForm,  NoWordForm,
                                      NoPushScope, NoPopScope,  NoDeleteForm, NoWordForm,  NoWithObject,
                                      NoAccessor, NoGetter,     NoSetter,     NoScriptFunction, NoThrow,
                                      NoFastProperty, NoFunctionCall, NoFastNamed, NoFastKeyed};

// A route left null in the argument does not keep its fallback.
void VM_SetObjectMode(const VMObjectMode& routes) { g_vmObjectMode = routes; }
