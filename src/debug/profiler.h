// The profiler: a tree of nested timed sections per frame (built-in calls,
// code runs and the run-time's own phases), sent to the debugger in every
// frame-information reply and written as a text report by -profiledump.
// The sections are marked through core/section_marks.h; this records them.
#pragma once

#include <cstdint>

#include "core/section_marks.h"

class IBuffer;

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
// Pausing (the debugger holds the game, a modal dialog runs) stops profiling.
void Profiler_SetPaused(bool paused);
// What the section marks' profiler recorder answers with.
SectionRecorder Profiler_SectionRecorder();
// What the machine's stop hook answers with: a stop at a breakpoint or step
// pauses the profile's clock.
void Profiler_PauseForStop();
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

