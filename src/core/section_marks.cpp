/*
 * Forwards profiler and timing-bar marks to whichever recorders are installed, held by value as
 * pairs of function pointers that start out null. Begin and end are tested separately, so a
 * recorder may supply just one.
 */
#include "core/section_marks.h"

bool ProfilingFlag = false;

namespace {

SectionRecorder g_profiler = {nullptr, nullptr};
TimingBarRecorder g_timingBars = {nullptr, nullptr};

}  // namespace

void SectionMarks_SetProfiler(SectionRecorder recorder) { g_profiler = recorder; }

void SectionMarks_SetTimingBars(TimingBarRecorder recorder) { g_timingBars = recorder; }

void Profiler_Begin(int category, int id) {
  if (g_profiler.begin) g_profiler.begin(category, id);
}

void Profiler_End() {
  if (g_profiler.end) g_profiler.end();
}

void TimingBar_Begin(uint32_t colour, const char* name) {
  if (g_timingBars.begin) g_timingBars.begin(colour, name);
}

void TimingBar_End() {
  if (g_timingBars.end) g_timingBars.end();
}
