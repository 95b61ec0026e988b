// The window, priority and clipboard functions of the "Misc.." group.
#pragma once

// Declares handlers that share one signature, so that each takes its result, its two instances and
// its arguments in the same form. The two types can stay incomplete here, because they are passed
// by pointer alone.
struct RValue;
class CInstance;

void F_WindowHandle(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowDevice(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SetProgramPriority(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SetApplicationTitle(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardHasText(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardGetText(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardSetText(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
