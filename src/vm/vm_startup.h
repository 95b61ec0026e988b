// Start-up, preparation and shutdown entries of the machine (constants,
// built-in variables, variables by id, code records, scripts and the "Math.."
// group) that the boot sequence calls in its fixed order.
#pragma once

void Constant_InitBuiltIns();
void Constant_FreeAll();
bool Code_Constant_Prepare();
void BuiltinVariable_Init();
void BuiltinVariable_FreeAll();
void Variable_InitFlags();
void CodeVariable_Shutdown();
void Code_Shutdown();
bool Script_Prepare();
void Script_Init();
void Script_Shutdown();
void Math_Register();
