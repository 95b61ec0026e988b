// The machine's side of the debugger: the breakpoint table written into the
// loaded code as break words, the break instruction that holds the game at a
// breakpoint, a step or a pause, the array-index check that shares its
// opcode, and the small record writers of the state view.
#pragma once

#include <cstdint>

class IBuffer;
class VMBuffer;
struct VMExec;

constexpr int kVMBreakpointSlots = 256;
// Only the first 255 slots are ever filled.
constexpr int kVMBreakpointsUsable = 255;
// The word written over a breakpoint's instruction.
constexpr uint32_t kVMBreakpointWord = 0xffff0000u;
// The low 16 bits of the array-index check.
constexpr int32_t kVMArrayIndexCheck = 0xFFFF;
// Array indices are below this.
constexpr int32_t kVMArrayIndexLimit = 32000;

// Addresses are the code references of core/debug_handles.h plus a byte
// offset. Only an address naming the start of an instruction in live code is
// taken; anything else (an operand word, a forged or stale address) is
// ignored, so nothing is ever written at an address as sent.
void VM_AddBreakpoint(uint64_t address);
void VM_RemoveBreakpoint(uint64_t address);
void VM_ClearBreakpoints();
void VM_ArmBreakpoints();
void VM_DisarmBreakpoints();
// A code buffer dies: its reference and breakpoints go with it.
void VM_ForgetCode(const VMBuffer* code);
// Whether the breakpoints are armed (written into the code) now.
bool VM_BreakpointsArmed();
// Slots in use (tests and the debugger's views).
int VM_BreakpointCount();

// Run by the break opcode (0xFF): low 0 stops at a breakpoint, step or pause
// and then runs the covered instruction; 0xFFFF checks the array index on top
// of the stack; anything else does nothing. The stack pointer to go on with.
uint8_t* VM_Break(int32_t low, uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx,
                  bool fromBreakOpcode);

// The step and pause rules, checked before each instruction of VM_RunDebug
// while a debugger is attached: true stops before the instruction.
bool VM_ShouldStepStop(VMExec* ctx);

// Stand-in for the link's hold while paused, for tests (null: the link's).
using VMWaitHook = int (*)();
void VM_SetWaitHook(VMWaitHook hook);
