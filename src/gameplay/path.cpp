/*
 * Turns a short list of control points into the polyline that is actually followed, and keeps the
 * resulting paths in a table by index. Adding a point or changing the kind, closing or precision
 * ends in Rebuild, which makes all computed points anew and stores at each the distance from the
 * start. GetPosition relies on those running distances to turn a fraction of the length into a
 * place and a speed. The table is a pair of parallel arrays, one of paths and one of names, that
 * Path_Add lengthens and Path_FreeAll releases.
 */
#include "gameplay/path.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"

namespace {

// Each level can double the work: a corner yields at most 2^depth - 1 points, so 15 at depth 4 and
// 255 at depth 8.
constexpr int32_t kPathMaxPrecision = 8;
// Smoothing stops dividing a corner whose legs are at most 4 pixels long.
constexpr float kSmoothMinSquared = 16.0f;

// Speed is averaged along with the position, so it changes smoothly around a corner. The length
// stays 0 until Rebuild fills it in.
PathPoint Midpoint(const PathPoint& a, const PathPoint& b) {
  return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f, 0.0f};
}

float SquaredDistance(const PathPoint& a, const PathPoint& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

PathPoint FromControl(const PathControlPoint& p) { return {p.x, p.y, p.speed, 0.0f}; }

// Both arrays hold g_pathCount entries and share their indexes, so they must be resized together.
int32_t g_pathCount = 0;
CPath** g_paths = nullptr;
char** g_pathNames = nullptr;

}  // namespace

CPath::~CPath() { Clear(); }

// Kind, closing and precision survive, so points added later are built with the same settings. The
// pointers and capacities are reset together, which makes the next AddPoint allocate afresh.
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

int32_t CPath::AddPoint(float x, float y, float speed) {
  if (controlCount_ >= controlCapacity_) {
    controlCapacity_ = controlCount_ + 5;
    MemoryManager_Resize(control_, sizeof(PathControlPoint) * controlCapacity_, __FILE__, __LINE__);
  }
  control_[controlCount_] = {x, y, speed};
  const int32_t index = controlCount_++;
  // Every added point recomputes the whole path, so filling a long path costs more with each
  // point.
  Rebuild();
  return index;
}

void CPath::SetKind(int32_t kind) {
  // The unsigned cast lets one comparison catch negatives too: -1 becomes 4294967295, which is
  // above 1.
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
    // The array may move when it grows, so a pointer from GetComputed must not be kept across a
    // change to the path.
    computedCapacity_ = computedCount_ + 1 + 10;
    MemoryManager_Resize(computed_, sizeof(PathPoint) * computedCapacity_, __FILE__, __LINE__);
  }
  computed_[computedCount_++] = {x, y, speed, 0.0f};
}

// The interior points of the quadratic curve from a through control b to c.
void CPath::Subdivide(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c) {
  if (depth == 0) return;
  // This is the curve's point halfway, a/4 + b/2 + c/4. For a (0,0), b (8,0), c (8,8) it is (6,2).
  // At depth 2 or more both halves add one point each and then stop, giving (3.5,0.5), (6,2),
  // (7.5,4.5).
  const PathPoint m = {(a.x + 2.0f * b.x + c.x) / 4.0f, (a.y + 2.0f * b.y + c.y) / 4.0f,
                       (a.speed + 2.0f * b.speed + c.speed) / 4.0f, 0.0f};
  if (SquaredDistance(a, b) > kSmoothMinSquared) Subdivide(depth - 1, a, Midpoint(a, b), m);
  // Adding the middle between the two halves keeps the points in order from a to c; the ends
  // themselves are not added.
  AddComputed(m.x, m.y, m.speed);
  if (SquaredDistance(b, c) > kSmoothMinSquared) Subdivide(depth - 1, m, Midpoint(b, c), c);
}

void CPath::Rebuild() {
  computedCount_ = 0;
  const int32_t n = controlCount_;
  if (kind_ == kPathKindSmooth) {
    if (n > 0) {
      if (!closed_) AddComputed(control_[0].x, control_[0].y, control_[0].speed);
      // An open path rounds only its inner points, while a closed one rounds all n, with i = n
      // wrapping to point 0 through the modulo. With two open points last is 0, and a straight
      // line remains.
      const int32_t last = closed_ ? n : n - 2;
      for (int32_t i = 1; i <= last; ++i) {
        const PathPoint before = FromControl(control_[(i - 1) % n]);
        const PathPoint here = FromControl(control_[i % n]);
        const PathPoint after = FromControl(control_[(i + 1) % n]);
        // Each curve runs between the middles of the two legs, so the path cuts the corner and
        // need not touch the control point.
        Subdivide(precision_, Midpoint(before, here), here, Midpoint(here, after));
      }
      if (closed_) {
        // At precision 0 Subdivide adds nothing, so there may be no first point to return to.
        if (computedCount_ > 0) {
          const PathPoint first = computed_[0];
          AddComputed(first.x, first.y, first.speed);
        }
      } else {
        AddComputed(control_[n - 1].x, control_[n - 1].y, control_[n - 1].speed);
      }
    }
  } else {
    for (int32_t i = 0; i < n; ++i) AddComputed(control_[i].x, control_[i].y, control_[i].speed);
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
    // Time is distance divided by the mean speed as a fraction of 100: 150 pixels between speeds
    // 100 and 50 take 150 / 0.75 = 200.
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
  if (computedCount_ == 1 || length_ == 0.0f || t <= 0.0f) {
    pick = &p[0];
  } else if (t >= 1.0f) {
    pick = &p[computedCount_ - 1];
  } else {
    const float along = t * length_;
    // Finds the segment containing the distance; the bound keeps i + 1 inside the array. With
    // lengths 0, 30, 100 and t = 0.65, along is 65, i stops at 1 and f is 35 / 70 = 0.5.
    int32_t i = 0;
    while (i < computedCount_ - 2 && along >= p[i + 1].length) ++i;
    const float segment = p[i + 1].length - p[i].length;
    // Two points in the same place make a segment of no length, which can't be divided by.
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

// Repeats the whole search, so a caller needing both coordinates does better with one GetPosition
// call.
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

void Path_Init() { Path_FreeAll(); }

// Pointers obtained earlier from Path_Get are dead after this, and new paths start again at index
// 0.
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
    if (g_paths[i] && g_pathNames[i] && std::strcmp(g_pathNames[i], name) == 0) return i;
  }
  return -1;
}

int32_t Path_Add() {
  const int32_t index = g_pathCount;
  MemoryManager_Resize(g_paths, sizeof(CPath*) * (index + 1), __FILE__, __LINE__);
  MemoryManager_Resize(g_pathNames, sizeof(char*) * (index + 1), __FILE__, __LINE__);
  char name[256];
  std::snprintf(name, sizeof name, "__newpath%d", index);
  g_paths[index] = new CPath();
  // The name needs its own copy, since the buffer is local and Path_FreeAll frees each name.
  g_pathNames[index] = QZ_STRDUP(name);
  g_pathCount = index + 1;
  return index;
}
