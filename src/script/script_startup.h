// Start-up entries of the script object runtime.
#pragma once

void JS_InitRuntime();
void JS_PublishResourceNames();

struct RValue;
class QZObjectBase;

// out becomes a real: numbers as they are, bools 0 or 1, texts read as numbers
// (decimal, hexadecimal, "Infinity" with an optional sign, white space around
// allowed; no number gives NaN), objects through their primitive value.
bool JS_ToNumber(RValue* out, const RValue* in);
// The property found on the object or along its prototypes; unset when none.
void JS_GetProperty(QZObjectBase* object, RValue* out, const char* name);
bool JS_IsCallable(const RValue* value);
bool JS_CallValue(QZObjectBase* self, RValue* result, const RValue* function, int argc, RValue* args);
// The number that a text means to JS_ToNumber.
double JS_TextToNumber(const char* text);
