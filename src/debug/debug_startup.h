// Start-up and shutdown entries of the debugger link and the profiler.
#pragma once

#include <cstdint>

#include "debug/debug_link.h"

void Debug_InitRemoteInterface();
// Ends the debugger link's server, ping and poll thread and forgets its
// settings (process end and tests).
void Debug_ShutdownRemoteInterface();


// Source positions of bytecode, from a code record's debug line table.
class VMBuffer;
// The last entry whose offset is not above the given one, or null.
const uint32_t* Code_FindLineEntry(const VMBuffer* lineTable, int32_t offset);
// The line number counted back to the nearest "#line " directive, whose name
// goes to directiveName when asked; -1 without an entry.
int Code_GetLineNumber(const uint32_t* entry, const char* source, const char** directiveName);
// The text of that source line, "<unknown source line>" without source.
const char* Code_GetSourceLine(const uint32_t* entry, const char* source);
