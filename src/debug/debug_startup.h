// Start-up and shutdown entries of the debugger link and the profiler.
#pragma once

#include <cstdint>

#include "debug/debug_link.h"
// The line-table queries stand with the code records (the machine's).
#include "vm/code_lines.h"

void Debug_InitRemoteInterface();
// Ends the debugger link's server, ping and poll thread and forgets its
// settings (process end and tests).
void Debug_ShutdownRemoteInterface();
