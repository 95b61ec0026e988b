// Script functions that run events by hand, read and set alarms, and switch
// the frame-timing overlay. They belong to the "Misc.." block.
#pragma once

#include "core/function_table.h"

void F_EventInherited(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerform(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventUser(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerformObject(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowDebugOverlay(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AlarmSet(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AlarmGet(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
