/*
 * Keeps editable control points and turns them into the denser list of points that is actually
 * followed. The editing methods change the control points or settings and then call Rebuild, which
 * refills the computed points through AddComputed and Subdivide and sums the length and time;
 * GetPosition only reads that result. Beside the class stands a table that owns the paths and
 * their names by slot. Path_Load replaces the whole table from the PATH chunk, and deleting a path
 * leaves a hole so that the other indexes stay valid.
 */
#include "world/path.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"
#include "core/console.h"
#include "world/error_report.h"
#include "io/game_data.h"

namespace {

constexpr int32_t kPathMaxPrecision = 8;
// An entry starts with five 4-byte fields: name offset, kind, closed flag, precision and point
// count. The points follow, each three floats: x, y and speed.
constexpr uint32_t kEntryHeader = 20;
constexpr uint32_t kPointBytes = 12;
// Single-precision pi, as the turns of a path are computed with.
constexpr double kPiSingle = 3.1415927410125732;
// Starting extreme for the bounding box search; coordinates have to lie within plus or minus this
// value for the box to be right.
constexpr float kCentreStart = 100000000.0f;
const char kUndefinedName[] = "<undefined>";
// Smoothing stops dividing a corner whose legs are at most 4 pixels long.
constexpr float kSmoothMinSquared = 16.0f;

PathPoint Midpoint(const PathPoint& a, const PathPoint& b) {
  return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f, 0.0f};
}

// Left squared so that comparing it with kSmoothMinSquared needs no square root.
float SquaredDistance(const PathPoint& a, const PathPoint& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

PathPoint FromControl(const PathControlPoint& p) { return {p.x, p.y, p.speed, 0.0f}; }

// The two arrays run in parallel with g_pathCount slots each, and own what they point to. A null
// in g_paths marks an empty slot.
int32_t g_pathCount = 0;
CPath** g_paths = nullptr;
char** g_pathNames = nullptr;

}  // namespace

CPath::~CPath() { Clear(); }

// Kind, closed flag and precision survive a clear; only the points and what is computed from them
// go.
void CPath::Clear() {
  MemoryManager_Free(control_);
  MemoryManager_Free(computed_);
  control_ = nullptr;
  computed_ = nullptr;
  controlCapacity_ = computedCapacity_ = 0;
  controlCount_ = computedCount_ = 0;
  length_ = time_ = 0.0f;
}

void CPath::Delete(CPath* path) { delete path; }

// Grows the buffer but never shrinks it. Slots added by a larger count hold nothing useful until
// the caller writes them, and the caller must also call Rebuild.
void CPath::SetControlCount(int32_t count, int32_t capacity) {
  if (capacity > controlCapacity_) {
    MemoryManager_Resize(control_, sizeof(PathControlPoint) * capacity, __FILE__, __LINE__);
    controlCapacity_ = capacity;
  }
  controlCount_ = count;
}

bool CPath::LoadFromChunk(const PathChunk& chunk, uint32_t entry) {
  Clear();
  // The header has to be checked before the point count can be read from it.
  if (!chunk.Fits(entry, kEntryHeader)) return false;
  const uint32_t count = chunk.U32(entry + 16);
  // The product is taken in 64 bits so that a huge count cannot wrap round to a small size. Three
  // points need 20 + 36 = 56 bytes.
  if (!chunk.Fits(entry + kEntryHeader, static_cast<uint64_t>(count) * kPointBytes)) return false;
  kind_ = chunk.U32(entry + 4) == 1 ? kPathKindSmooth : kPathKindStraight;
  closed_ = chunk.U32(entry + 8) != 0 ? 1 : 0;
  // Read as signed, so a stored 0xFFFFFFFF becomes -1 and is clamped to 0.
  const int32_t precision = static_cast<int32_t>(chunk.U32(entry + 12));
  precision_ = precision < 0 ? 0 : precision > kPathMaxPrecision ? kPathMaxPrecision : precision;
  if (count > 0) {
    SetControlCount(static_cast<int32_t>(count), static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t at = entry + kEntryHeader + i * kPointBytes;
      control_[i] = {chunk.F32(at), chunk.F32(at + 4), chunk.F32(at + 8)};
    }
  }
  Rebuild();
  return true;
}

void CPath::Assign(const CPath& source) {
  // Without this test Clear would free the very points that are about to be copied.
  if (&source == this) return;
  Clear();
  kind_ = source.kind_;
  closed_ = source.closed_;
  precision_ = source.precision_;
  if (source.controlCount_ > 0) {
    SetControlCount(source.controlCount_, source.controlCount_);
    std::memcpy(control_, source.control_, sizeof(PathControlPoint) * source.controlCount_);
  }
  Rebuild();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
  const int32_t index = controlCount_;
  InsertPoint(index, x, y, speed);
  return index;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index > controlCount_) return;
  const int32_t count = controlCount_ + 1;
  // Five spare slots are taken whenever the buffer is full, so that a run of added points does not
  // resize it each time.
  SetControlCount(count, count > controlCapacity_ ? count + 5 : controlCapacity_);
  // Opens a gap at index, with memmove because the ranges overlap. Inserting at 1 among 4 points
  // moves 3; inserting at the end moves none.
  std::memmove(control_ + index + 1, control_ + index, sizeof(PathControlPoint) * (count - 1 - index));
  control_[index] = {x, y, speed};
  Rebuild();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index >= controlCount_) return;
  control_[index] = {x, y, speed};
  Rebuild();
}

void CPath::DeletePoint(int32_t index) {
  if (index < 0 || index >= controlCount_) return;
  std::memmove(control_ + index, control_ + index + 1, sizeof(PathControlPoint) * (controlCount_ - 1 - index));
  --controlCount_;
  Rebuild();
}

PathControlPoint CPath::GetPoint(int32_t index) const {
  if (index < 0 || index >= controlCount_) return {0.0f, 0.0f, 1.0f};
  return control_[index];
}

void CPath::GetCentre(float* x, float* y) const {
  // The extremes start inverted so that the first point replaces them. With no points they cancel
  // out and the centre is (0, 0).
  float minX = kCentreStart, maxX = -kCentreStart, minY = kCentreStart, maxY = -kCentreStart;
  for (int32_t i = 0; i < controlCount_; ++i) {
    const PathControlPoint& p = control_[i];
    if (p.x < minX) minX = p.x;
    if (p.x > maxX) maxX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.y > maxY) maxY = p.y;
  }
  *x = (minX + maxX) / 2.0f;
  *y = (minY + maxY) / 2.0f;
}

void CPath::Shift(float dx, float dy) {
  for (int32_t i = 0; i < controlCount_; ++i) {
    control_[i].x += dx;
    control_[i].y += dy;
  }
  Rebuild();
}

void CPath::Append(const CPath* other) {
  if (!other || other->controlCount_ == 0) return;
  // A copy first: the other path may be this one.
  const int32_t added = other->controlCount_;
  PathControlPoint* copy = static_cast<PathControlPoint*>(QZ_ALLOC(sizeof(PathControlPoint) * added));
  std::memcpy(copy, other->control_, sizeof(PathControlPoint) * added);
  const int32_t first = controlCount_;
  const int32_t count = first + added;
  SetControlCount(count, count > controlCapacity_ ? count + 5 : controlCapacity_);
  std::memcpy(control_ + first, copy, sizeof(PathControlPoint) * added);
  MemoryManager_Free(copy);
  Rebuild();
}

// Each speed travels with its point, so the reversed path has the same speeds at the same places.
void CPath::Reverse() {
  if (controlCount_ < 2) return;
  for (int32_t i = 0, j = controlCount_ - 1; i < j; ++i, --j) {
    const PathControlPoint t = control_[i];
    control_[i] = control_[j];
    control_[j] = t;
  }
  Rebuild();
}

template <typename Change>
void CPath::AboutCentre(Change change) {
  float cx, cy;
  // The centre is taken once, before the first point moves; taking it inside the loop would let it
  // drift.
  GetCentre(&cx, &cy);
  for (int32_t i = 0; i < controlCount_; ++i) {
    float x = control_[i].x - cx;
    float y = control_[i].y - cy;
    change(&x, &y);
    control_[i].x = x + cx;
    control_[i].y = y + cy;
  }
  Rebuild();
}

void CPath::Mirror() {
  AboutCentre([](float* x, float*) { *x = -*x; });
}

void CPath::Flip() {
  AboutCentre([](float*, float* y) { *y = -*y; });
}

void CPath::Rotate(float degrees) {
  const double a = static_cast<double>(degrees) * kPiSingle / 180.0;
  const float c = static_cast<float>(std::cos(a));
  const float s = static_cast<float>(std::sin(a));
  AboutCentre([c, s](float* x, float* y) {
    // Screen y grows downwards, hence the signs: at 90 degrees an offset of (10, 0) becomes (0,
    // -10), straight up.
    const float nx = c * *x + s * *y;
    const float ny = c * *y - s * *x;
    *x = nx;
    *y = ny;
  });
}

void CPath::Rescale(float sx, float sy) {
  AboutCentre([sx, sy](float* x, float* y) {
    *x *= sx;
    *y *= sy;
  });
}

void CPath::SetKind(int32_t kind) {
  // The unsigned cast turns negative kinds into large numbers, so one comparison catches both
  // sides of the range.
  kind_ = static_cast<uint32_t>(kind) > 1u ? kPathKindStraight : kind;
  Rebuild();
}

void CPath::SetClosed(bool closed) {
  closed_ = closed ? 1 : 0;
  Rebuild();
}

void CPath::SetPrecision(int32_t precision) {
  precision_ = precision < 0 ? 0 : precision > kPathMaxPrecision ? kPathMaxPrecision : precision;
  Rebuild();
}

void CPath::AddComputed(float x, float y, float speed) {
  if (computedCount_ >= computedCapacity_) {
    // Ten more, or half as many again for long paths, so that a smooth path
    // of many points is not copied over and over while it is built.
    const int32_t more = computedCount_ / 2 > 10 ? computedCount_ / 2 : 10;
    // The capacity goes from 0 to 11, then 22, then 34, where the growth by half takes over.
    computedCapacity_ = computedCount_ + 1 + more;
    MemoryManager_Resize(computed_, sizeof(PathPoint) * computedCapacity_, __FILE__, __LINE__);
  }
  // The length is filled in by Rebuild once the points are complete.
  computed_[computedCount_++] = {x, y, speed, 0.0f};
}

// The interior points of the quadratic curve from a through control b to c.
void CPath::Subdivide(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c) {
  // The depth bounds the work: a corner yields at most 2^depth - 1 points, which is 15 at depth 4
  // and 255 at depth 8.
  if (depth == 0) return;
  // This is the curve's own point halfway. It splits the curve into two smaller quadratics, from a
  // to m and from m to c, whose controls are the midpoints of the two legs.
  const PathPoint m = {(a.x + 2.0f * b.x + c.x) / 4.0f, (a.y + 2.0f * b.y + c.y) / 4.0f,
                       (a.speed + 2.0f * b.speed + c.speed) / 4.0f, 0.0f};
  // The first half goes before m and the second after it, so the points come out in order along
  // the curve. The lengths summed in Rebuild depend on that order.
  if (SquaredDistance(a, b) > kSmoothMinSquared) Subdivide(depth - 1, a, Midpoint(a, b), m);
  AddComputed(m.x, m.y, m.speed);
  if (SquaredDistance(b, c) > kSmoothMinSquared) Subdivide(depth - 1, m, Midpoint(b, c), c);
}

void CPath::Rebuild() {
  // Only the count is reset; the buffer is kept and filled again.
  computedCount_ = 0;
  const int32_t n = controlCount_;
  if (kind_ == kPathKindSmooth) {
    if (n > 0) {
      // An open smooth path touches its first and last control points exactly. The ones between
      // only pull the curve towards them.
      if (!closed_) AddComputed(control_[0].x, control_[0].y, control_[0].speed);
      // A closed path rounds every control point, an open one only the inner ones. With 4 points,
      // closed runs i from 1 to 4, where 4 wraps to point 0, and open runs 1 to 2.
      const int32_t last = closed_ ? n : n - 2;
      for (int32_t i = 1; i <= last; ++i) {
        const PathPoint before = FromControl(control_[(i - 1) % n]);
        const PathPoint here = FromControl(control_[i % n]);
        const PathPoint after = FromControl(control_[(i + 1) % n]);
        // Each corner's curve runs between the midpoints of its two legs, so neighbouring curves
        // meet at a shared midpoint and join smoothly.
        Subdivide(precision_, Midpoint(before, here), here, Midpoint(here, after));
      }
      if (closed_) {
        if (computedCount_ > 0) {
          // Copied out first because AddComputed may move the buffer while it grows.
          const PathPoint first = computed_[0];
          AddComputed(first.x, first.y, first.speed);
        }
      } else {
        AddComputed(control_[n - 1].x, control_[n - 1].y, control_[n - 1].speed);
      }
    }
  } else {
    for (int32_t i = 0; i < n; ++i) AddComputed(control_[i].x, control_[i].y, control_[i].speed);
    // Repeating the first point gives the closing side a segment of its own, which then counts in
    // length and time.
    if (closed_ && n > 0) AddComputed(control_[0].x, control_[0].y, control_[0].speed);
  }

  length_ = 0.0f;
  time_ = 0.0f;
  if (computedCount_ > 0) computed_[0].length = 0.0f;
  for (int32_t i = 1; i < computedCount_; ++i) {
    const float dx = computed_[i].x - computed_[i - 1].x;
    const float dy = computed_[i].y - computed_[i - 1].y;
    const float d = std::sqrt(dx * dx + dy * dy);
    length_ += d;
    computed_[i].length = length_;
    // Time is distance over the mean speed of the two ends, with 100 percent as one pixel per unit
    // of time: 200 pixels take 200 at speed 100 and 400 at speed 50.
    time_ += d / ((computed_[i - 1].speed + computed_[i].speed) * 0.5f / 100.0f);
  }
  if (computedCount_ < 2) length_ = time_ = 0.0f;
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
  *x = 0.0f;
  *y = 0.0f;
  *speed = 100.0f;
  if (computedCount_ == 0) return;
  const PathPoint* p = computed_;
  const PathPoint* pick = nullptr;
  // A path of no length would give no segment to divide by, so it answers with its first point.
  if (computedCount_ == 1 || length_ == 0.0f || t <= 0.0f) {
    pick = &p[0];
  } else if (t >= 1.0f) {
    pick = &p[computedCount_ - 1];
  } else {
    // With points at lengths 0, 100 and 300, t = 0.5 gives 150: segment 1 is picked and f is 50 /
    // 200 = 0.25. The search stops at the last segment, so i + 1 stays within the points.
    const float along = t * length_;
    int32_t i = 0;
    while (i < computedCount_ - 2 && along >= p[i + 1].length) ++i;
    const float segment = p[i + 1].length - p[i].length;
    // Two points in the same place make a segment of length zero, which must not reach the
    // division below.
    if (segment == 0.0f) {
      pick = &p[i];
    } else {
      const float f = (along - p[i].length) / segment;
      *x = p[i].x + (p[i + 1].x - p[i].x) * f;
      *y = p[i].y + (p[i + 1].y - p[i].y) * f;
      *speed = p[i].speed + (p[i + 1].speed - p[i].speed) * f;
      return;
    }
  }
  *x = pick->x;
  *y = pick->y;
  *speed = pick->speed;
}

// Runs the whole segment search for one value; a caller that needs several does better to call
// GetPosition once.
float CPath::GetX(float t) const {
  float x, y, speed;
  GetPosition(t, &x, &y, &speed);
  return x;
}

float CPath::GetY(float t) const {
  float x, y, speed;
  GetPosition(t, &x, &y, &speed);
  return y;
}

float CPath::GetSpeed(float t) const {
  float x, y, speed;
  GetPosition(t, &x, &y, &speed);
  return speed;
}

// Does no range check of its own: the caller must have tested the offset with Fits.
uint32_t PathChunk::U32(uint32_t offset) const { return GameData_U32(base + offset); }

float PathChunk::F32(uint32_t offset) const {
  const uint32_t bits = U32(offset);
  float v;
  // The bits are copied rather than the pointer cast, which keeps to the language's aliasing
  // rules.
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void Path_Init() { Path_FreeAll(); }

// The count must be cleared along with the arrays, since the lookups trust it as the bound of
// both.
void Path_FreeAll() {
  for (int32_t i = 0; i < g_pathCount; ++i) {
    CPath::Delete(g_paths[i]);
    MemoryManager_Free(g_pathNames[i]);
  }
  MemoryManager_Free(g_paths);
  MemoryManager_Free(g_pathNames);
  g_paths = nullptr;
  g_pathNames = nullptr;
  g_pathCount = 0;
}

int32_t Path_Count() { return g_pathCount; }

CPath* Path_Get(int32_t index) {
  if (index < 0 || index >= g_pathCount) return nullptr;
  return g_paths[index];
}

bool Path_Exists(int32_t index) { return Path_Get(index) != nullptr; }

int Path_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < g_pathCount; ++i) {
    // Slots without a path or a name are passed over, and the comparison is case-sensitive.
    if (g_paths[i] && g_pathNames[i] && std::strcmp(g_pathNames[i], name) == 0) return i;
  }
  return -1;
}

int32_t Path_Add() {
  const int32_t index = g_pathCount;
  // Growing may move the array of pointers but not the paths, so a CPath pointer from Path_Get
  // stays valid while more are added.
  MemoryManager_Resize(g_paths, sizeof(CPath*) * (index + 1), __FILE__, __LINE__);
  MemoryManager_Resize(g_pathNames, sizeof(char*) * (index + 1), __FILE__, __LINE__);
  char name[256];
  std::snprintf(name, sizeof name, "__newpath%d", index);
  g_paths[index] = new CPath();
  g_pathNames[index] = QZ_STRDUP(name);
  g_pathCount = index + 1;
  return index;
}

const char* Path_GetName(int32_t index) {
  if (!Path_Exists(index) || !g_pathNames[index]) return kUndefinedName;
  return g_pathNames[index];
}

bool Path_Delete(int32_t index) {
  if (!Path_Exists(index)) return false;
  CPath::Delete(g_paths[index]);
  MemoryManager_Free(g_pathNames[index]);
  // The slot is emptied and not closed up, and g_pathCount stays as it is, so Path_Add does not
  // use this index again.
  g_paths[index] = nullptr;
  g_pathNames[index] = nullptr;
  return true;
}

int32_t Path_Duplicate(int32_t index) {
  if (!Path_Exists(index)) return -1;
  const int32_t copy = Path_Add();
  // Both slots are looked up after Path_Add, which may have moved the table.
  g_paths[copy]->Assign(*g_paths[index]);
  return copy;
}

bool Path_Assign(int32_t destination, int32_t source) {
  // The destination may be an empty slot but must lie inside the table, which does not grow here.
  if (!Path_Exists(source) || destination < 0 || destination >= g_pathCount) return false;
  if (destination == source) {
    Error_ShowAction("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  if (!g_paths[destination]) g_paths[destination] = new CPath();
  g_paths[destination]->Assign(*g_paths[source]);
  return true;
}

bool Path_Load(const uint8_t* data, uint32_t length, const uint8_t* base) {
  // The old table goes first, so a failed load leaves an empty table and not the previous one.
  Path_FreeAll();
  const GameDataState& g = g_gameData;
  if (!base || data < base || static_cast<uint64_t>(data - base) + length > g.size) {
    DebugConsole->Output("The game data is damaged: the PATH chunk does not lie in the game data\n");
    return false;
  }
  PathChunk chunk;
  chunk.base = base;
  chunk.start = static_cast<uint32_t>(data - base);
  chunk.end = chunk.start + length;
  // The count is checked, then the offsets it announces: 3 paths need 4 + 12 = 16 bytes. The
  // 64-bit product keeps a count such as 0x40000000 from wrapping to zero bytes.
  if (!chunk.Fits(chunk.start, 4) || !chunk.Fits(chunk.start + 4, chunk.U32(chunk.start) * 4ull)) {
    DebugConsole->Output("The game data is damaged: the path table runs past the PATH chunk\n");
    return false;
  }
  const uint32_t count = chunk.U32(chunk.start);
  if (count == 0) return true;
  // Zeroed so that Path_FreeAll can run over a half-filled table if a later entry turns out
  // damaged.
  g_paths = static_cast<CPath**>(QZ_ALLOC_ZERO(sizeof(CPath*) * count));
  g_pathNames = static_cast<char**>(QZ_ALLOC_ZERO(sizeof(char*) * count));
  g_pathCount = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = chunk.U32(chunk.start + 4 + 4 * i);
    // A zero offset marks an unused index; the slot stays empty and the later paths keep their
    // numbers.
    if (entry == 0) continue;
    auto* path = new CPath();
    // Stored before it is loaded, so that Path_FreeAll also releases it when loading fails.
    g_paths[i] = path;
    // A path without a name offset has no name; one that names a place
    // outside the game data is damaged.
    const uint32_t nameOffset = chunk.Fits(entry, 4) ? chunk.U32(entry) : 0;
    const char* name = nameOffset != 0 ? GameData_GetString(nameOffset) : nullptr;
    if ((nameOffset != 0 && !name) || !path->LoadFromChunk(chunk, entry)) {
      DebugConsole->Output("The game data is damaged: path %u does not lie in the PATH chunk\n", i);
      Path_FreeAll();
      return false;
    }
    if (name) g_pathNames[i] = QZ_STRDUP(name);
  }
  return true;
}
