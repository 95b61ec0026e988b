// The work of the common string functions on arguments of the kinds they
// take: a text is the record of a string value with a text (not null), a
// number the 32-bit integer that Arg_GetInt32 reads. The handlers read their
// arguments (reporting a wrong kind) and then call these; the machine calls
// them at once when the arguments are of those kinds (vm_pure_builtins.h).
// Each writes its text result over result, which it releases first; a
// result of one character or none is a shared value (RefString_Byte).
#pragma once

#include <cstdint>

#include "core/value.h"

// string_copy(s, index, count)
void StringValue_Copy(RValue* result, RefString* s, int32_t index, int32_t count);
// string_delete(s, index, count): s itself when nothing is deleted.
void StringValue_Delete(RValue* result, RefString* s, int32_t index, int32_t count);
// string_insert(substr, s, index); substr null reads as the empty text.
void StringValue_Insert(RValue* result, const char* substr, RefString* s, int32_t index);
// string_upper(s) (upper) or string_lower(s).
void StringValue_Case(RValue* result, RefString* s, bool upper);
// string_upper(s) (upper) or string_lower(s) written over s itself, for a
// caller that holds the only reference to s and hands it on as the result:
// false, nothing changed, unless s is an ASCII text of two bytes or more
// that nothing else holds (a text of one byte or none is a shared value).
bool StringValue_CaseInPlace(RefString* s, bool upper);
// string_pos(substr, s)
int32_t StringValue_Pos(RefString* substr, RefString* s);
// ord(s)
uint32_t StringValue_Ord(RefString* s);
// chr(code)
void StringValue_Chr(RValue* result, int32_t code);
