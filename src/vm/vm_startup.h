// Start-up, preparation and shutdown entries of the machine (constants,
// built-in variables, variables by id, code records, scripts and the "Math.."
// group) that the boot sequence calls in its fixed order.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

void Constant_InitBuiltIns();
// Adds the platform constants (os_, device_, browser_, asset_, ds_type_ ...);
// the last step of Constant_InitBuiltIns.
void InitOSConstants();
void Constant_FreeAll();
bool Code_Constant_Prepare();
void BuiltinVariable_Init();
// A built-in variable whose name lasts the process (a catalogue's own text):
// it is kept rather than copied as BuiltinVariable_Add copies.
void BuiltinVariable_AddKept(const char* name, bool (*getter)(CInstance*, int32_t, RValue*),
                             bool (*setter)(CInstance*, int32_t, RValue*));
// Empties the registry (the copied names are freed).
void BuiltinVariable_ClearAll();
void BuiltinVariable_FreeAll();
void Variable_InitFlags();
void CodeVariable_Shutdown();
void Code_Shutdown();
bool Script_Prepare();
void Script_Init();
void Script_Shutdown();
void Math_Register();
