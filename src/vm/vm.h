// The bytecode virtual machine's entries used by the rest of the run-time.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;
class CCode;
class QZObjectBase;

void VM_Init();
void VM_Shutdown();

// Runs one code record to its end for self and other. locals may be null (the
// machine makes them); the argument values are taken over bitwise and released
// when the run ends (the caller gives them up); result may be null; flags bit 0
// makes self the innermost scope for the run.
bool VM_Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, QZObjectBase* locals,
                int argumentCount, RValue* arguments, int flags, QZObjectBase* thisValue);

// Calls built-in function index with copies of the argument values; the
// result's old value is released first. The door for the game's native code.
RValue* Function_CallByIndex(CInstance* self, CInstance* other, RValue* result, int argumentCount,
                             int index, RValue** arguments);

// A locals object: slotCount unset slots, no scope link.
QZObjectBase* Locals_Create(int slotCount);

// The most locals that any code uses (from the VARI chunk): the size of the
// locals that a run makes when it is given none.
extern int g_vmMostLocals;

// Bytes that a value of the type code takes on the value stack; every item is
// a whole number of 8-byte words, so values on the stack are always aligned.
int VM_TypeStackSize(int type);
// Reads the stack value of a type at a position into a value (no reference
// is added); the position behind it.
uint8_t* VM_StackValueToRValue(RValue* out, int type, uint8_t* position);

// Called with the run each time a run pumps the window messages (every
// 4096 branches): a host that bounds how long code may run (the fuzzer) ends
// the run there (VM_EndRun, vm_exceptions.h).
struct VMExec;
extern void (*g_vmPumpHook)(VMExec* ctx);

// Nesting of runs (a built-in called from bytecode running bytecode again) is
// bounded, so runaway recursion ends with an error instead of a crash.
constexpr int kVMMaxNestedRuns = 256;
// The value stack of one run may grow to this many bytes.
constexpr int32_t kVMMaxStackSize = 64 * 1024 * 1024;
// The bound in force (a host that runs many short, untrusted runs, such as a
// fuzz target, lowers it so that a runaway recursion ends soon).
extern int32_t g_vmMostStackBytes;

// --- with-blocks in native code ---
struct WithIterator {
  CInstance* savedSelf;
  CInstance* savedOther;
  CInstance** queue;   // memory-manager block; null when there is none
  CInstance** cursor;  // just past the next instance to visit
};

// The number of instances to visit (0 or -1: none).
int WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, int32_t target);
bool WithIterator_Next(WithIterator* it, CInstance** self);
// Always called, also when Begin found nothing.
void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other);
