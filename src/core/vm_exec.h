// The execution context of one run of the virtual machine, and the context
// whose instruction is executing.
#pragma once

#include <cstdint>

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
  uint8_t* frame = nullptr;
  VMBuffer* codeBuffer = nullptr;
  const char* codeName = nullptr;
  VMBuffer* lineTable = nullptr;  // none when the game has no debug file
  const char* source = nullptr;
  int32_t stackSize = 0;
  int32_t pc = 0;
  int32_t callDepth = 0;
  int32_t codeEnd = 0;
  int32_t instructionPc = 0;       // the instruction being executed
};

// None outside the machine.
extern VMExec* VM_CurrentContext;
