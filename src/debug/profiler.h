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
