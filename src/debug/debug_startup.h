// Start-up and shutdown entries of the debugger link and the profiler.
#pragma once

#include <cstdint>

#include "debug/profiler.h"

void Debug_InitRemoteInterface();

// Whether a debugger is attached.
bool Debug_IsConnected();
// Holds the game while the debugger keeps it paused: 1 on a step request, 0 on resume.
int Debug_WaitWhilePaused();
// The error text handed to the debugger (null withdraws it).
void Debug_SetOutputText(const char* text);
const char* Debug_GetOutputText();

// Source positions of bytecode, from a code record's debug line table.
class VMBuffer;
// The last entry whose offset is not above the given one, or null.
const uint32_t* Code_FindLineEntry(const VMBuffer* lineTable, int32_t offset);
// The line number counted back to the nearest "#line " directive, whose name
// goes to directiveName when asked; -1 without an entry.
int Code_GetLineNumber(const uint32_t* entry, const char* source, const char** directiveName);
// The text of that source line, "<unknown source line>" without source.
const char* Code_GetSourceLine(const uint32_t* entry, const char* source);
// The per-frame work of the debugger link.
void Debug_Tick();
// Whether the run waits for a debugger to attach before the first room.
bool Debug_WaitForDebugger();
