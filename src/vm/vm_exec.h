// The execution context of one run of the virtual machine, and the context
// whose instruction is executing.
#pragma once

#include <cstdint>

class CCode;
class CInstance;
class QZObjectBase;
class VMBuffer;

struct VMExec {
  VMExec* child = nullptr;
  VMExec* parent = nullptr;
  uint8_t* stack = nullptr;
  bool localsGiven = false;
  QZObjectBase* locals = nullptr;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  const uint8_t* codeBase = nullptr;
  uint8_t* frame = nullptr;         // the current call's frame record on the value stack
  VMBuffer* codeBuffer = nullptr;
  int32_t stackSize = 0;
  int32_t pc = 0;
  int32_t callDepth = 0;
  int32_t codeEnd = 0;
  int32_t instructionPc = 0;       // the instruction being executed
  CCode* code = nullptr;           // the current code's record
  uint8_t* sp = nullptr;           // the stack pointer between instructions
  int32_t nesting = 0;             // runs open around this one
  bool failed = false;             // an error ended the run: its calls unwind
  bool between = false;            // an error to come falls between instructions
  bool returned = false;           // the entry code returned a value
};

// None outside the machine.
extern VMExec* VM_CurrentContext;

// The name, line table (none when the game has no debug file) and source text
// of the code a context runs: those of its code record, or null without one.
// Worked out when something asks (an error, the debugger), not kept up on
// every call and return.
const char* VM_CodeName(const VMExec* ctx);
VMBuffer* VM_LineTable(const VMExec* ctx);
const char* VM_Source(const VMExec* ctx);
