// The profiler: a tree of nested timed sections per frame (built-in calls,
// code runs and the run-time's own phases), sent to the debugger in every
// frame-information reply and written as a text report by -profiledump.
// Instrumented callers test ProfilingFlag before Profiler_Begin/Profiler_End,
// so an idle profiler costs one test.
#pragma once

#include <cstdint>

class IBuffer;

extern bool ProfilingFlag;

enum ProfilerCategory {
  PROFILE_BUILTIN = 0,
  PROFILE_CODE = 1,
  PROFILE_STAGE = 6,
};

// Names of the PROFILE_STAGE sections by id.
constexpr int kProfilerStageCount = 27;
extern const char* const kProfilerStageNames[kProfilerStageCount];

// Set-up at game start: with the -profiledump file (a bare name goes into the
// save area) and its interval in seconds (0: dump at exit only), or with no
// file when the run waits for a debugger.
void Profiler_Init(const char* dumpFile, int dumpIntervalSeconds);
void Profiler_BeginFrame();
void Profiler_EndFrame();
// Around the game step of a frame (stage section "DoAStep").
void Profiler_BeginStep();
void Profiler_EndStep();
// Opens a section under the current one; only while ProfilingFlag is set.
void Profiler_Begin(int category, int id);
// Closes the innermost open section; nothing when none is open.
void Profiler_End();
// Pausing (the debugger holds the game, a modal dialog runs) stops profiling.
void Profiler_SetPaused(bool paused);
// The debugger's request to profile its frames; off stops profiling.
void Profiler_SetDebuggerEnabled(bool enabled);
// The profiler block of the debugger's frame-information reply, written at the
// buffer's position: s32 0 while a frame is open or none was counted; else the
// frame count, the f32 frame, step and interval sums in milliseconds, the node
// count and its nodes, then u32 1 and the frame record (or u32 0 without one).
// The tree and the record start afresh after a block is written.
void Profiler_WriteToPacket(IBuffer* buffer);
// Writes the text report to the dump file.
void Profiler_Dump();
// At exit: the last dump when dumping to a file.
void Profiler_Finish();
// At shutdown: frees the tables.
void Profiler_Free();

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
