// Extension packages.
#pragma once

#include <cstdint>

void Extension_Load(const uint8_t* data, uint32_t length);
bool Extension_Prepare();
// Index of the extension function of that name, -1 when no package has it.
int Extension_FindFunction(const char* name);
// Calls extension function index with the arguments; false (result left as
// it is) when there is no such function.
struct RValue;
bool Extension_CallFunction(int index, int argumentCount, RValue* arguments, RValue* result);
