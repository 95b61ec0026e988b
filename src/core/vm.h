// The bytecode virtual machine's entries used by the rest of the run-time.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;
class VMBuffer;

void VM_Init();
void VM_Shutdown();
// Runs bytecode with self and other; the code's return value lands in result.
bool VM_Execute(VMBuffer* code, CInstance* self, CInstance* other, RValue* result, RValue* locals,
                RValue* arguments, int flags, RValue* thisValue);
