// The variable script functions of the "Misc.." block: a global variable or
// one of the calling instance's, found by its name at run time, read, written
// or tested, whole or one element (misc_functions.cpp registers them).
#pragma once

#include "core/value.h"

class CInstance;

#define QZ_VARIABLE_HANDLER(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
QZ_VARIABLE_HANDLER(F_VariableGlobalExists);
QZ_VARIABLE_HANDLER(F_VariableGlobalGet);
QZ_VARIABLE_HANDLER(F_VariableGlobalArrayGet);
QZ_VARIABLE_HANDLER(F_VariableGlobalArray2Get);
QZ_VARIABLE_HANDLER(F_VariableGlobalSet);
QZ_VARIABLE_HANDLER(F_VariableGlobalArraySet);
QZ_VARIABLE_HANDLER(F_VariableGlobalArray2Set);
QZ_VARIABLE_HANDLER(F_VariableLocalExists);
QZ_VARIABLE_HANDLER(F_VariableLocalGet);
QZ_VARIABLE_HANDLER(F_VariableLocalArrayGet);
QZ_VARIABLE_HANDLER(F_VariableLocalArray2Get);
QZ_VARIABLE_HANDLER(F_VariableLocalSet);
QZ_VARIABLE_HANDLER(F_VariableLocalArraySet);
QZ_VARIABLE_HANDLER(F_VariableLocalArray2Set);
#undef QZ_VARIABLE_HANDLER
