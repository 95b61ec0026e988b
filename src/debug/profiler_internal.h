// The profiler's tables as the tests read them, and a clock the tests set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One node per distinct path of section keys (category << 28 | id); index 0
// is the root.
struct ProfilerNode {
  uint32_t key;
  uint64_t calls;
  uint64_t totalTime;  // microseconds
  int32_t firstChild;  // -1 none
  int32_t nextSibling; // -1 none
  uint32_t frameTime;  // microseconds since the node last went into the frame record
};

// Microseconds; null restores the frame clock.
using ProfilerClock = int64_t (*)();
void Profiler_SetClockForTest(ProfilerClock clock);

const std::vector<ProfilerNode>& Profiler_Nodes();
const std::vector<uint32_t>& Profiler_FrameRecord();
uint32_t Profiler_FrameCount();
// The dump file as resolved (a bare name lies in the save area).
const std::string& Profiler_DumpFileName();
