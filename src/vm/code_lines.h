// Source positions of bytecode, from a code record's debug line table: which
// line of the code's source an offset stands on, for errors, the debugger's
// steps and the profiler.
#pragma once

#include <cstdint>

class VMBuffer;

// The last entry whose offset is not above the given one, or null.
const uint32_t* Code_FindLineEntry(const VMBuffer* lineTable, int32_t offset);
// The line number counted back to the nearest "#line " directive, whose name
// goes to directiveName when asked; -1 without an entry.
int Code_GetLineNumber(const uint32_t* entry, const char* source, const char** directiveName);
// The text of that source line, "<unknown source line>" without source.
const char* Code_GetSourceLine(const uint32_t* entry, const char* source);
