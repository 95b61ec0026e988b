// Start-up and shutdown entries of the debugger link and the profiler.
#pragma once

void Debug_InitRemoteInterface();
void Profiler_Finish();
void Profiler_Free();
void Timing_LogFPSSummary();
