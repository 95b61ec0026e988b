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
  const char* codeName = nullptr;
  VMBuffer* lineTable = nullptr;  // none when the game has no debug file
  const char* source = nullptr;
  int32_t stackSize = 0;
  int32_t pc = 0;
  int32_t callDepth = 0;
  int32_t codeEnd = 0;
  int32_t instructionPc = 0;       // the instruction being executed
  CCode* code = nullptr;           // the current code's record
  uint8_t* sp = nullptr;           // the stack pointer between instructions
  int32_t nesting = 0;             // runs open around this one
  bool failed = false;             // an error ended the run: its calls unwind
  bool returned = false;           // the entry code returned a value
};

// None outside the machine.
extern VMExec* VM_CurrentContext;
