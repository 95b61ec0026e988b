// Paths: control points (position and a speed percentage, 100 = normal)
// from which the points actually followed are computed, straight or smooth,
// open or closed; and the table that holds the game's paths by index.
//
// Instances follow paths (CInstance::StartPath, CInstance::AdvancePath) and
// the motion planners fill them. Reading the PATH chunk, the path script
// functions and drawing come with the path resource functions.
#pragma once

#include <cstdint>

constexpr int32_t kPathKindStraight = 0;
constexpr int32_t kPathKindSmooth = 1;

struct PathControlPoint {
  float x;
  float y;
  float speed;
};

struct PathPoint {
  float x;
  float y;
  float speed;
  float length;  // along the path from the first point
};

// The computed points, the length and the time are rebuilt after every
// change.
class CPath {
 public:
  CPath() = default;
  ~CPath();
  CPath(const CPath&) = delete;
  CPath& operator=(const CPath&) = delete;

  void Clear();
  // Clears the path and deletes it; null is ignored.
  static void Delete(CPath* path);
  // Appends a control point; returns its index.
  int32_t AddPoint(float x, float y, float speed);
  // Kinds other than 0 and 1 make the path straight.
  void SetKind(int32_t kind);
  void SetClosed(bool closed);
  // Smoothing depth, clamped to 0..8.
  void SetPrecision(int32_t precision);

  // x, y and speed at t in 0..1 of the length; (0, 0, 100) for a path
  // without points.
  void GetPosition(float t, float* x, float* y, float* speed) const;
  float GetX(float t) const;
  float GetY(float t) const;
  float GetLength() const { return length_; }
  float GetTime() const { return time_; }
  int32_t GetNumber() const { return controlCount_; }
  int32_t GetKind() const { return kind_; }
  bool GetClosed() const { return closed_ != 0; }
  int32_t GetPrecision() const { return precision_; }
  int32_t GetComputedCount() const { return computedCount_; }
  const PathPoint* GetComputed() const { return computed_; }

 private:
  void Rebuild();
  void AddComputed(float x, float y, float speed);
  void Subdivide(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c);

  int32_t controlCapacity_ = 0;
  PathControlPoint* control_ = nullptr;
  int32_t computedCapacity_ = 0;
  PathPoint* computed_ = nullptr;
  int32_t controlCount_ = 0;
  int32_t kind_ = kPathKindStraight;
  uint8_t closed_ = 1;
  int32_t precision_ = 4;
  int32_t computedCount_ = 0;
  float length_ = 0.0f;
  float time_ = 0.0f;
};

// The path table. Indexes never move: a deleted slot stays empty.
void Path_Init();
void Path_FreeAll();
int32_t Path_Count();
// The slot's path; null outside the table or for an empty slot.
CPath* Path_Get(int32_t index);
bool Path_Exists(int32_t index);
// The first slot holding a path whose name is exactly the text, or -1.
int Path_Find(const char* name);
// Appends a slot with a new empty path named "__newpath<index>".
int32_t Path_Add();
