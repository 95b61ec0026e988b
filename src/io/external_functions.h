// external_define, external_call and external_free in their forms: the
// handlers of the "Misc.." block for calls into the game's native libraries.
#pragma once

#include "core/function_table.h"

#define QZ_EXTERNAL_HANDLER(name)                                                              \
  void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                  \
            [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

QZ_EXTERNAL_HANDLER(F_ExternalDefine);
QZ_EXTERNAL_HANDLER(F_ExternalDefine0);
QZ_EXTERNAL_HANDLER(F_ExternalDefine1);
QZ_EXTERNAL_HANDLER(F_ExternalDefine2);
QZ_EXTERNAL_HANDLER(F_ExternalDefine3);
QZ_EXTERNAL_HANDLER(F_ExternalDefine4);
QZ_EXTERNAL_HANDLER(F_ExternalDefine5);
QZ_EXTERNAL_HANDLER(F_ExternalDefine6);
QZ_EXTERNAL_HANDLER(F_ExternalDefine7);
QZ_EXTERNAL_HANDLER(F_ExternalDefine8);
QZ_EXTERNAL_HANDLER(F_ExternalCall);
QZ_EXTERNAL_HANDLER(F_ExternalCall0);
QZ_EXTERNAL_HANDLER(F_ExternalCall1);
QZ_EXTERNAL_HANDLER(F_ExternalCall2);
QZ_EXTERNAL_HANDLER(F_ExternalCall3);
QZ_EXTERNAL_HANDLER(F_ExternalCall4);
QZ_EXTERNAL_HANDLER(F_ExternalCall5);
QZ_EXTERNAL_HANDLER(F_ExternalCall6);
QZ_EXTERNAL_HANDLER(F_ExternalCall7);
QZ_EXTERNAL_HANDLER(F_ExternalCall8);
QZ_EXTERNAL_HANDLER(F_ExternalFree);
