/*
 * Measures time spent in nested sections and collects it in a call tree, where a section has a
 * separate node under each parent it runs in. Profiler_Init picks one of two outputs: a text file,
 * or per-frame records that Profiler_WriteToPacket sends and then clears. A frame runs
 * Profiler_BeginFrame, Profiler_BeginStep, paired section calls through the recorder,
 * Profiler_EndStep and Profiler_EndFrame. All of them share g_profiler, while ProfilingFlag tells
 * whether the current frame is being measured.
 */
#include "debug/profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "core/console.h"
#include "debug/profiler_internal.h"
#include "ds/buffer.h"
#include "io/load_save.h"
#include "vm/code_record.h"
#include "vm/vm_jit.h"
#include "core/section_marks.h"
#include "core/game_clock.h"
#include "io/game_data.h"

// The position is the stage id, so the order must match the ids that callers pass. kStepSectionId,
// 21, selects "DoAStep".
const char* const kProfilerStageNames[kProfilerStageCount] = {
    "HandleCollision",  "Collision_Instance",       "Compute_BoundingBox",
    "PreciseCollision", "HandleStep",               "HandleInstanceMovement",
    "PhysicsWorldUpdate", "UpdateActiveLists",      "HandleAlarm",
    "HandleMouse",      "HandleOther",              "ParticleSystem_UpdateAll",
    "DrawRoom",         "DrawTheRoom",              "GraphicsFlush",
    "SpriteDraw",       "SpriteDrawSimple",         "SoundTick",
    "ProcessMessages",  "Mainloop_Process",         "RoomSpeedSync",
    "DoAStep",          "RoundTrip",                "ProfileCode",
    "TickDebugger",     "Start_Frame",              "End_Frame",
};

namespace {

// The flag that code tests around its sections; native code's script calls
// read it too, through the machine's word, which follows it at once, since
// a frame may begin or the profiler pause while native code runs.
void SetProfiling(bool on) {
  ProfilingFlag = on;
  VM_JitFlagsChanged();
}

constexpr size_t kCallStackStart = 10;
constexpr size_t kCallStackGrowth = 10;
constexpr size_t kNodesStart = 128;
constexpr size_t kFrameRecordStart = 32768;
constexpr int kDumpLineMax = 1022;
constexpr int kStepSectionId = 21;
// This run-time reports itself as the Windows desktop platform (os_type 0).
constexpr int kPlatformCode = 0;

const char* const kPlatformNames[] = {
    "Win32", "MacOSX",  "PSP",    "iOS",  "Android", "Symbian",        "Linux",
    "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita", "BB10",
    "PS4",   "XboxOne", "PS3",    "Xbox360", "Windows UWP", "Amazon",
};

// One open section. The node is held as an index because the node array can move when it grows.
struct CallStackEntry {
  uint32_t category;
  uint32_t id;
  uint32_t node;
  uint64_t start;
};

struct CProfiler {
  bool enabled = false;
  bool debuggerProfiling = false;
  bool paused = false;
  // True from the start of a measured frame to its end; no packet is written from the tree during
  // that time.
  bool frameActive = false;
  bool recordFrames = false;
  bool dumpToFile = false;
  std::string dumpFileName;
  int32_t dumpInterval = 0;
  uint64_t lastDumpTime = 0;
  // Clock time spent in this frame on opening sections. It is subtracted from later readings so
  // that bookkeeping does not count as game time.
  uint64_t overhead = 0;
  uint64_t previousOverhead = 0;
  std::vector<CallStackEntry> callStack;
  // Index 0 is the root. Children hang on firstChild and continue through nextSibling, and -1 ends
  // a chain.
  std::vector<ProfilerNode> nodes;
  int32_t currentNode = 0;
  uint32_t frameCount = 0;
  uint64_t frameTimeSum = 0;
  uint64_t frameIntervalSum = 0;
  uint64_t stepTimeSum = 0;
  uint64_t lastStepTime = 0;
  // Zero means that the previous frame was not measured, so there is no interval to add.
  uint64_t frameStart = 0;
  uint64_t stepStart = 0;
  uint32_t functionCount = 0;
  uint32_t codeCount = 0;
  std::vector<uint32_t> frameRecord;
  std::vector<std::string> codeNames;
  bool codeNamesBuilt = false;
};

CProfiler g_profiler;
ProfilerClock g_clock = nullptr;

// Readings are in microseconds, which the divisions by 1000 and the dump interval rely on. A
// negative reading becomes 0 because all later arithmetic is unsigned.
uint64_t ProfilerNow() {
  const int64_t t = g_clock ? g_clock() : Timing_Time();
  return t > 0 ? static_cast<uint64_t>(t) : 0;
}

// The category takes the top four bits and the id the lower 28: category 2 with id 5 is
// 0x20000005.
uint32_t NodeKey(uint32_t category, uint32_t id) { return category << 28 | (id & 0x0FFFFFFF); }

// The decimal form used in packets and frame records: category 2 with id 5 becomes 200005. Ids
// must stay below 100000 to remain apart from the next category.
uint32_t KeyCode(uint32_t key) { return (key >> 28) * 100000 + (key & 0x0FFFFFFF); }

void ProfilerNodes_Add(uint32_t key) {
  CProfiler& p = g_profiler;
  // Doubles when the count reaches capacity - 1, so the array always has a spare slot.
  if (p.nodes.size() + 1 >= p.nodes.capacity()) p.nodes.reserve(p.nodes.capacity() * 2);
  p.nodes.push_back(ProfilerNode{key, 0, 0, -1, -1, 0});
}

// The root must exist before a section opens, because the child search reads the current node
// without a bounds check.
void AddRoot() {
  CProfiler& p = g_profiler;
  p.nodes.clear();
  ProfilerNodes_Add(0);
  p.currentNode = 0;
}

// Searches only the children of the current node. A new child goes to the end of the sibling
// chain, so siblings stay in the order they were first seen.
int32_t Profiler_FindOrAddChild(uint32_t category, uint32_t id) {
  CProfiler& p = g_profiler;
  const uint32_t key = NodeKey(category, id);
  int32_t last = -1;
  for (int32_t n = p.nodes[p.currentNode].firstChild; n >= 0; n = p.nodes[n].nextSibling) {
    if (p.nodes[n].key == key) return n;
    last = n;
  }
  // Taken before the add, when the size equals the new node's index. The links are then set by
  // index, since the add may have moved the array.
  const int32_t index = static_cast<int32_t>(p.nodes.size());
  ProfilerNodes_Add(key);
  if (last < 0) {
    p.nodes[p.currentNode].firstChild = index;
  } else {
    p.nodes[last].nextSibling = index;
  }
  return index;
}

void ProfilerCallStack_Grow() {
  CProfiler& p = g_profiler;
  p.callStack.reserve(p.callStack.capacity() + kCallStackGrowth);
}

// Called after a packet is written, never inside an active frame, as it discards the tree that
// open sections point into. The frame start is kept, so the next interval is still measured.
void Profiler_Reset() {
  CProfiler& p = g_profiler;
  p.frameCount = 0;
  p.frameTimeSum = 0;
  p.stepTimeSum = 0;
  p.frameIntervalSum = 0;
  p.callStack.clear();
  AddRoot();
}

// Writes the low byte first whatever the byte order of the machine.
void Put32(IBuffer* buffer, uint32_t v) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  buffer->WriteBytes(bytes, 1, 4);
}

void PutF32(IBuffer* buffer, float f) {
  uint32_t v;
  std::memcpy(&v, &f, sizeof v);
  Put32(buffer, v);
}

void Profiler_DumpPrintf(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Adds the newline itself, so a format that ends in one leaves a blank line after it. Longer text
// is cut at kDumpLineMax characters.
void Profiler_DumpPrintf(FILE* file, const char* format, ...) {
  char line[kDumpLineMax + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fputs(line, file);
  std::fputc('\n', file);
}

struct DumpRow {
  uint32_t key;
  uint64_t calls;
  uint64_t totalTime;
};

bool Profiler_CompareByTime(const DumpRow& a, const DumpRow& b) { return a.totalTime > b.totalTime; }

// Builds a table from code index to name. Records with an index outside the table are skipped, and
// unnamed ones stay empty, which RowName prints as "<?>".
void BuildCodeNames() {
  CProfiler& p = g_profiler;
  p.codeNames.assign(p.codeCount, std::string());
  for (CCode* code = Code_ListHead(); code; code = code->next) {
    if (code->codeIndex < 0 || static_cast<uint32_t>(code->codeIndex) >= p.codeCount) continue;
    if (code->name) p.codeNames[code->codeIndex] = code->name;
  }
  p.codeNamesBuilt = true;
}

std::string RowName(uint32_t key) {
  const CProfiler& p = g_profiler;
  const uint32_t category = key >> 28;
  const uint32_t id = key & 0x0FFFFFFF;
  if (category == PROFILE_STAGE && id < kProfilerStageCount) {
    return std::string("[") + kProfilerStageNames[id] + "]";
  }
  if (category == PROFILE_CODE && id < p.codeCount && id < p.codeNames.size() && !p.codeNames[id].empty()) {
    return p.codeNames[id];
  }
  if (category == PROFILE_BUILTIN && id < p.functionCount &&
      id < static_cast<uint32_t>(Function_Count())) {
    return Function_Entry(static_cast<int>(id))->name;
  }
  return "<?>";
}

float PerFrame(double value, uint32_t frames) { return frames ? static_cast<float>(value / frames) : 0.0f; }

}  // namespace

void Profiler_SetClockForTest(ProfilerClock clock) { g_clock = clock; }

const std::vector<ProfilerNode>& Profiler_Nodes() { return g_profiler.nodes; }

const std::vector<uint32_t>& Profiler_FrameRecord() { return g_profiler.frameRecord; }

uint32_t Profiler_FrameCount() { return g_profiler.frameCount; }

const std::string& Profiler_DumpFileName() { return g_profiler.dumpFileName; }

void Profiler_Init(const char* dumpFile, int dumpIntervalSeconds) {
  CProfiler& p = g_profiler;
  const bool toFile = dumpFile && *dumpFile;
  // Starts from a fresh state, so earlier totals, names and pause settings are gone.
  p = CProfiler();
  p.enabled = true;
  p.recordFrames = !toFile;
  p.dumpToFile = toFile;
  p.dumpInterval = dumpIntervalSeconds;
  p.callStack.reserve(kCallStackStart);
  p.nodes.reserve(kNodesStart);
  p.functionCount = static_cast<uint32_t>(std::max(Function_Count(), 0));
  p.codeCount = g_gameData.codeCount;
  for (const CCode* code = Code_ListHead(); code; code = code->next) {
    // The count must cover the highest index in the list as well as the game data's own count:
    // with 40 codes in the data and a record at index 42 it becomes 43.
    if (code->codeIndex >= 0) p.codeCount = std::max(p.codeCount, static_cast<uint32_t>(code->codeIndex) + 1);
  }
  SetProfiling(false);
  AddRoot();
  if (p.recordFrames) p.frameRecord.reserve(kFrameRecordStart);
  if (toFile) {
    // With a file the next frame is measured at once; without one, measuring waits for
    // Profiler_SetDebuggerEnabled.
    p.debuggerProfiling = true;
    const std::string name = dumpFile;
    // A name with a slash or backslash is used as given; a bare name is placed by
    // LoadSave_GetSavePath.
    p.dumpFileName = name.find('/') != std::string::npos || name.find('\\') != std::string::npos
                         ? name
                         : LoadSave_GetSavePath(dumpFile);
  }
}

// Decides once per frame whether to measure, so enabling or resuming takes effect at a frame
// boundary and not in the middle of a tree.
void Profiler_BeginFrame() {
  CProfiler& p = g_profiler;
  if (p.enabled && p.debuggerProfiling && !p.paused) {
    SetProfiling(true);
    p.frameActive = true;
    p.previousOverhead = p.overhead;
    p.overhead = 0;
    // Sections left open by the last frame are dropped. Their start times had the old overhead
    // taken off and cannot be compared once it restarts at zero.
    p.callStack.clear();
    p.currentNode = 0;
    // A frame without a step (the game held) records no step time.
    p.lastStepTime = 0;
    const uint64_t now = ProfilerNow();
    if (p.frameStart != 0) p.frameIntervalSum += now - p.frameStart;
    p.frameStart = now;
  } else {
    SetProfiling(false);
    // Keeps the unmeasured gap out of the next interval sum.
    p.frameStart = 0;
  }
}

namespace {

// Opens a section under the current node and makes it the parent of whatever opens next. It does
// not test ProfilingFlag; that is left to the caller.
void Profiler_RecordBegin(int category, int id) {
  CProfiler& p = g_profiler;
  if (!p.enabled || p.nodes.empty()) return;
  const uint64_t t0 = ProfilerNow();
  const int32_t node = Profiler_FindOrAddChild(static_cast<uint32_t>(category), static_cast<uint32_t>(id));
  if (p.callStack.size() == p.callStack.capacity()) ProfilerCallStack_Grow();
  p.callStack.push_back(CallStackEntry{static_cast<uint32_t>(category), static_cast<uint32_t>(id),
                                       static_cast<uint32_t>(node), 0});
  p.currentNode = node;
  const uint64_t t1 = ProfilerNow();
  p.overhead += t1 - t0;
  // The start is on a clock with the overhead removed, so this section's own setup must be added
  // first. With t0 1000, t1 1003 and an earlier overhead of 7, it is 993. If nested sections then
  // cost 5 and the end is read at 1053, the elapsed time is 1053 - 15 - 993 = 45.
  p.callStack.back().start = t1 - p.overhead;
}

// Closes the newest open section; begins and ends must pair, as no id is passed to check. The time
// includes that of nested sections.
void Profiler_RecordEnd() {
  CProfiler& p = g_profiler;
  // An end without a begin is ignored, which happens when the stack was cleared while a section
  // was open.
  if (p.callStack.empty()) return;
  const uint64_t now = ProfilerNow() - p.overhead;
  const CallStackEntry top = p.callStack.back();
  p.callStack.pop_back();
  const uint64_t elapsed = now > top.start ? now - top.start : 0;
  if (top.node < p.nodes.size()) {
    ProfilerNode& n = p.nodes[top.node];
    n.calls += 1;
    n.totalTime += elapsed;
    n.frameTime += static_cast<uint32_t>(elapsed);
  }
  // Goes back to the enclosing section, or to the root when none is left.
  p.currentNode = p.callStack.empty() ? 0 : static_cast<int32_t>(p.callStack.back().node);
}

}  // namespace

SectionRecorder Profiler_SectionRecorder() { return {&Profiler_RecordBegin, &Profiler_RecordEnd}; }

void Profiler_PauseForStop() { Profiler_SetPaused(true); }

void Profiler_BeginStep() {
  CProfiler& p = g_profiler;
  if (!ProfilingFlag) return;
  // Read before the section opens, with the overhead so far removed. Profiler_EndStep subtracts
  // the overhead of that later moment, so only the bookkeeping done in between drops out.
  p.stepStart = ProfilerNow() - p.overhead;
  p.lastStepTime = 0;
  Profiler_RecordBegin(PROFILE_STAGE, kStepSectionId);
}

void Profiler_EndStep() {
  CProfiler& p = g_profiler;
  // If profiling was switched off during the step, its time is not added, and the open section
  // stays on the stack until the next measured frame clears it.
  if (!ProfilingFlag) return;
  Profiler_RecordEnd();
  const uint64_t end = ProfilerNow() - p.overhead;
  const uint64_t step = end > p.stepStart ? end - p.stepStart : 0;
  p.stepTimeSum += step;
  p.lastStepTime = step;
}

void Profiler_EndFrame() {
  CProfiler& p = g_profiler;
  // Cleared before the flag is tested, so a frame paused halfway does not keep blocking packets.
  p.frameActive = false;
  if (!ProfilingFlag) return;
  const uint64_t now = ProfilerNow();
  p.frameCount += 1;
  // The overhead was zero when the frame start was read, so subtracting all of it here leaves the
  // net frame time.
  const uint64_t end = now - p.overhead;
  const uint64_t frameTime = end > p.frameStart ? end - p.frameStart : 0;
  p.frameTimeSum += frameTime;
  if (p.recordFrames) {
    const uint32_t count = static_cast<uint32_t>(p.nodes.size());
    // A frame takes three header words and three per node, so 5 nodes need 18 words. The capacity
    // is doubled until that fits.
    const size_t needed = p.frameRecord.size() + static_cast<size_t>(count) * 3 + 3;
    if (needed > p.frameRecord.capacity()) {
      size_t capacity = std::max(p.frameRecord.capacity(), kFrameRecordStart);
      while (capacity < needed) capacity *= 2;
      p.frameRecord.reserve(capacity);
    }
    p.frameRecord.push_back(static_cast<uint32_t>(frameTime));
    p.frameRecord.push_back(static_cast<uint32_t>(p.lastStepTime));
    p.frameRecord.push_back(count);
    // A tree with just the root writes no node words, so a reader must check the count before it
    // expects them.
    if (count > 1) {
      for (ProfilerNode& n : p.nodes) {
        p.frameRecord.push_back(KeyCode(n.key));
        p.frameRecord.push_back(n.frameTime);
        // Only the per-frame time restarts; calls and total time run on until the tree is reset.
        n.frameTime = 0;
        // Sibling in the high half, first child in the low half, and 0xFFFF for none: no sibling
        // and first child 3 gives 0xFFFF0003.
        p.frameRecord.push_back((static_cast<uint32_t>(n.nextSibling) & 0xFFFF) << 16 |
                                (static_cast<uint32_t>(n.firstChild) & 0xFFFF));
      }
    }
  }
  if (p.dumpToFile && p.dumpInterval > 0) {
    if (p.lastDumpTime == 0) {
      // The first measured frame only starts the timer, so the first dump comes more than one
      // interval later.
      p.lastDumpTime = now;
    } else if (now - p.lastDumpTime > static_cast<uint64_t>(p.dumpInterval) * 1000000) {
      Profiler_Dump();
      p.lastDumpTime = now;
    }
  }
}

// Pausing stops measuring at once, even inside a frame. Resuming leaves the flag alone; the next
// Profiler_BeginFrame turns it on.
void Profiler_SetPaused(bool paused) {
  g_profiler.paused = paused;
  if (paused) SetProfiling(false);
}

void Profiler_SetDebuggerEnabled(bool enabled) {
  g_profiler.debuggerProfiling = enabled;
  if (!enabled) SetProfiling(false);
}

void Profiler_WriteToPacket(IBuffer* buffer) {
  CProfiler& p = g_profiler;
  if (!buffer) return;
  if (!p.enabled || p.frameActive || p.frameCount == 0) {
    // A single zero word tells the reader that there is nothing to read; the totals are kept for a
    // later packet.
    Put32(buffer, 0);
    return;
  }
  Put32(buffer, p.frameCount);
  PutF32(buffer, static_cast<float>(p.frameTimeSum / 1000.0));
  PutF32(buffer, static_cast<float>(p.stepTimeSum / 1000.0));
  PutF32(buffer, static_cast<float>(p.frameIntervalSum / 1000.0));
  Put32(buffer, static_cast<uint32_t>(p.nodes.size()));
  if (p.nodes.size() > 1) {
    for (const ProfilerNode& n : p.nodes) {
      Put32(buffer, KeyCode(n.key));
      Put32(buffer, static_cast<uint32_t>(n.calls));
      Put32(buffer, static_cast<uint32_t>(n.totalTime));
      // A link of -1 goes out as 0xFFFFFFFF, at full width, unlike the packed halves in the frame
      // record.
      Put32(buffer, static_cast<uint32_t>(n.firstChild));
      Put32(buffer, static_cast<uint32_t>(n.nextSibling));
    }
  }
  if (p.recordFrames) {
    Put32(buffer, 1);
    // Little-endian words, as many as the packet holds.
    for (uint32_t word : p.frameRecord) {
      // A buffer that cannot grow stops taking words once four more bytes do not fit. The rest is
      // dropped by the clear below.
      if (buffer->type != kBufferGrow && buffer->position + 4 > buffer->size) break;
      Put32(buffer, word);
    }
    p.frameRecord.clear();
  } else {
    Put32(buffer, 0);
  }
  // Each packet therefore covers the frames since the one before it.
  Profiler_Reset();
}

// Leaves the totals untouched and overwrites the file, so a later dump replaces an earlier one
// with figures for the whole run.
void Profiler_Dump() {
  CProfiler& p = g_profiler;
  if (!p.enabled) return;
  DebugConsole->Output("Dumping profile data to %s\n", p.dumpFileName.c_str());
  FILE* file = nullptr;
  if (!p.dumpFileName.empty()) {
    File_CreateParentDirectories(p.dumpFileName);
    file = std::fopen(p.dumpFileName.c_str(), "w");
  }
  if (!file) {
    DebugConsole->Output("...FAILED to open file\n");
    return;
  }
  if (!p.codeNamesBuilt) BuildCodeNames();

  const uint32_t frames = p.frameCount;
  const double totalMs = p.frameTimeSum / 1000.0;
  const double averageFrame = frames ? totalMs / frames : 0.0;
  const double averageStep = frames ? p.stepTimeSum / 1000.0 / frames : 0.0;

  std::vector<DumpRow> rows;
  // Starts at 1 to skip the root, which is not a section.
  for (size_t i = 1; i < p.nodes.size(); ++i) {
    const ProfilerNode& n = p.nodes[i];
    // Nodes for the same section under different parents become one row. Times are inclusive, so a
    // section nested in itself adds both its outer and its inner time.
    auto same = std::find_if(rows.begin(), rows.end(), [&](const DumpRow& r) { return r.key == n.key; });
    if (same == rows.end()) {
      rows.push_back(DumpRow{n.key, n.calls, n.totalTime});
    } else {
      same->calls += n.calls;
      same->totalTime += n.totalTime;
    }
  }
  // Longest total first; rows with equal times keep the order in which their nodes were first
  // seen.
  std::stable_sort(rows.begin(), rows.end(), Profiler_CompareByTime);

  const char* platform = kPlatformCode >= 0 && kPlatformCode < 20 ? kPlatformNames[kPlatformCode] : "?";
  Profiler_DumpPrintf(file, "%s (%s)\n", GameHeader_GetGameName().c_str(), platform);
  Profiler_DumpPrintf(file, "%-30s %d", "Frame Count:", static_cast<int>(frames));
  Profiler_DumpPrintf(file, "%-30s %d", "Frame total ms:", static_cast<int>(totalMs));
  Profiler_DumpPrintf(file, "%-30s %.2f", "Average frame time(ms):", averageFrame);
  Profiler_DumpPrintf(file, "%-30s %.2f", "Average step time(ms):", averageStep);
  Profiler_DumpPrintf(file, "%s", "");
  Profiler_DumpPrintf(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  for (const DumpRow& r : rows) {
    // Microseconds become milliseconds here. A total of 6000 over 4 calls and 3 frames prints
    // 2.000 per frame, 1.500 per call and 1.333 calls per frame.
    const float msPerFrame = PerFrame(static_cast<double>(r.totalTime) * 0.001, frames);
    const float msPerCall = r.calls ? static_cast<float>(static_cast<double>(r.totalTime) / r.calls * 0.001) : 0.0f;
    const float callsPerFrame = PerFrame(static_cast<double>(r.calls), frames);
    Profiler_DumpPrintf(file, "%-50s %-12.3f %-12.3f %.3f", RowName(r.key).c_str(), msPerFrame, msPerCall,
                        callsPerFrame);
  }
  std::fclose(file);
}

// Writes the last dump and must come before Profiler_Free, which clears the enabled flag and the
// file name.
void Profiler_Finish() {
  const CProfiler& p = g_profiler;
  if (p.enabled && p.dumpToFile && !p.dumpFileName.empty()) Profiler_Dump();
}

void Profiler_Free() {
  // Turned off first, so that code testing the flag opens no section on the emptied state. The
  // test clock is kept.
  SetProfiling(false);
  g_profiler = CProfiler();
}
