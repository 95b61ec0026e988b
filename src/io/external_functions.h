// external_define, external_call and external_free in their forms: the
// handlers of the "Misc.." block for calls into the game's native libraries.
#pragma once

#include "core/function_table.h"

QZ_HANDLER(F_ExternalDefine);
QZ_HANDLER(F_ExternalDefine0);
QZ_HANDLER(F_ExternalDefine1);
QZ_HANDLER(F_ExternalDefine2);
QZ_HANDLER(F_ExternalDefine3);
QZ_HANDLER(F_ExternalDefine4);
QZ_HANDLER(F_ExternalDefine5);
QZ_HANDLER(F_ExternalDefine6);
QZ_HANDLER(F_ExternalDefine7);
QZ_HANDLER(F_ExternalDefine8);
QZ_HANDLER(F_ExternalCall);
QZ_HANDLER(F_ExternalCall0);
QZ_HANDLER(F_ExternalCall1);
QZ_HANDLER(F_ExternalCall2);
QZ_HANDLER(F_ExternalCall3);
QZ_HANDLER(F_ExternalCall4);
QZ_HANDLER(F_ExternalCall5);
QZ_HANDLER(F_ExternalCall6);
QZ_HANDLER(F_ExternalCall7);
QZ_HANDLER(F_ExternalCall8);
QZ_HANDLER(F_ExternalFree);
