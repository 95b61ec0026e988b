// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "debug/debug_startup.h"
#include "debug/profiler.h"

void Profiler_Finish() {}
void Profiler_Free() {}

// Profiling is never switched on until the profiler lands.
bool ProfilingFlag = false;
void Profiler_Begin(int, int) {}
void Profiler_End() {}
void Profiler_Init(const char*, int) {}
void Profiler_BeginFrame() {}
void Profiler_EndFrame() {}
void Profiler_BeginStep() {}
void Profiler_EndStep() {}
