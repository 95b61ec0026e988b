// The section marks that the run-time's code sets around its phases: the
// profiler's timed sections and the timing bars' markers. What records them
// stands higher up (debug/profiler.h, debug/timing_bars.h), installed here by
// App_Wire (app/wiring.cpp); until then a mark records nothing. Instrumented callers
// test ProfilingFlag before Profiler_Begin/Profiler_End, so an idle profiler
// costs one test.
#pragma once

#include <cstdint>

extern bool ProfilingFlag;

enum ProfilerCategory {
  PROFILE_BUILTIN = 0,
  PROFILE_CODE = 1,
  PROFILE_STAGE = 6,
};

// Opens a section under the current one; only while ProfilingFlag is set.
void Profiler_Begin(int category, int id);
// Closes the innermost open section; nothing when none is open.
void Profiler_End();

// A section of one of the run-time's stages (category PROFILE_STAGE), closed
// on every way out of the scope; nothing while profiling is off.
class ProfileSection {
 public:
  explicit ProfileSection(int id) : open_(ProfilingFlag) {
    if (open_) Profiler_Begin(PROFILE_STAGE, id);
  }
  ~ProfileSection() {
    if (open_) Profiler_End();
  }
  ProfileSection(const ProfileSection&) = delete;
  ProfileSection& operator=(const ProfileSection&) = delete;

 private:
  bool open_;
};

// Opens a timing marker of the frame (colour 0xAABBGGRR); End closes the
// innermost open one.
void TimingBar_Begin(uint32_t colour, const char* name);
void TimingBar_End();

// The recorders of the marks: the profiler's and the timing bars'.
struct SectionRecorder {
  void (*begin)(int category, int id);
  void (*end)();
};
struct TimingBarRecorder {
  void (*begin)(uint32_t colour, const char* name);
  void (*end)();
};
void SectionMarks_SetProfiler(SectionRecorder recorder);
void SectionMarks_SetTimingBars(TimingBarRecorder recorder);
