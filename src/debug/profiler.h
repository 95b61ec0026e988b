// The profiler's per-section timing, switched on by ProfilingFlag.
#pragma once

extern bool ProfilingFlag;

enum ProfilerCategory {
  PROFILE_BUILTIN = 0,
  PROFILE_CODE = 1,
  PROFILE_STAGE = 6,
};

// Opens a section under the current one (only while profiling is on).
void Profiler_Begin(int category, int id);
// Closes the innermost open section.
void Profiler_End();
