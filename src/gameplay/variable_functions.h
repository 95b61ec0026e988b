// The variable script functions of the "Misc.." block: a global variable or
// one of the calling instance's, found by its name at run time, read, written
// or tested, whole or one element (misc_functions.cpp registers them).
#pragma once

#include "core/function_table.h"
#include "core/value.h"

class CInstance;

QZ_HANDLER(F_VariableGlobalExists);
QZ_HANDLER(F_VariableGlobalGet);
QZ_HANDLER(F_VariableGlobalArrayGet);
QZ_HANDLER(F_VariableGlobalArray2Get);
QZ_HANDLER(F_VariableGlobalSet);
QZ_HANDLER(F_VariableGlobalArraySet);
QZ_HANDLER(F_VariableGlobalArray2Set);
QZ_HANDLER(F_VariableLocalExists);
QZ_HANDLER(F_VariableLocalGet);
QZ_HANDLER(F_VariableLocalArrayGet);
QZ_HANDLER(F_VariableLocalArray2Get);
QZ_HANDLER(F_VariableLocalSet);
QZ_HANDLER(F_VariableLocalArraySet);
QZ_HANDLER(F_VariableLocalArray2Set);
