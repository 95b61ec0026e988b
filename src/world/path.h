// Paths: control points (position and a speed percentage, 100 = normal)
// from which the points actually followed are computed, straight or smooth,
// open or closed; and the table that holds the game's paths by index.
//
// Instances follow paths (CInstance::StartPath, CInstance::AdvancePath) and
// the motion planners fill them; the game data's PATH chunk fills the table.
#pragma once

#include <cstdint>

struct PathChunk;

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
  // Reads kind, closed flag, precision (clamped to 0..8) and the control
  // points of the PATH entry at the offset; false (the path left empty) when
  // the entry does not lie wholly in the chunk.
  bool LoadFromChunk(const PathChunk& chunk, uint32_t entry);
  // Copies kind, closed flag, precision and the control points.
  void Assign(const CPath& source);
  // Appends a control point; returns its index.
  int32_t AddPoint(float x, float y, float speed);
  // Before index 0..count; other indices are ignored.
  void InsertPoint(int32_t index, float x, float y, float speed);
  // Indices 0..count - 1; others are ignored.
  void ChangePoint(int32_t index, float x, float y, float speed);
  void DeletePoint(int32_t index);
  // The control point, or (0, 0, 1) outside the path.
  PathControlPoint GetPoint(int32_t index) const;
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
  float GetSpeed(float t) const;
  // The centre of the control points' bounding box.
  void GetCentre(float* x, float* y) const;
  void Shift(float dx, float dy);
  // Appends copies of the other path's control points.
  void Append(const CPath* other);
  void Reverse();
  // About the centre: x mirrored, y flipped, turned counter-clockwise on
  // screen by degrees, scaled.
  void Mirror();
  void Flip();
  void Rotate(float degrees);
  void Rescale(float sx, float sy);
  // A line strip in the drawing colour through the path, a point every four
  // pixels of its length: at its own place when absolute, else moved so that
  // it starts at (x, y). Drawing stands with the drawing floor
  // (draw/path_draw.cpp).
  void Draw(float x, float y, bool absolute) const;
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
  void SetControlCount(int32_t count, int32_t capacity);
  void AddComputed(float x, float y, float speed);
  void Subdivide(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c);
  // Moves the control points so the centre is the origin, changes each, and
  // moves them back.
  template <typename Change>
  void AboutCentre(Change change);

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
// The slot's name; "<undefined>" outside the table, for an empty slot and
// for a slot refilled by Path_Assign after a delete.
const char* Path_GetName(int32_t index);
// Deletes the slot's path and name; false when it holds none.
bool Path_Delete(int32_t index);
// A new slot (as Path_Add) holding a copy; -1 when the source is missing.
int32_t Path_Duplicate(int32_t index);
// Copies the source path into the destination slot (made when empty).
bool Path_Assign(int32_t destination, int32_t source);

// The PATH chunk as it lies in the game data: offsets count from the
// container's first byte.
struct PathChunk {
  const uint8_t* base = nullptr;
  uint32_t start = 0;
  uint32_t end = 0;
  bool Fits(uint32_t offset, uint64_t bytes) const {
    return offset >= start && offset <= end && bytes <= end - offset;
  }
  uint32_t U32(uint32_t offset) const;
  float F32(uint32_t offset) const;
};
// Fills the table from the chunk; false (nothing kept) when the chunk is
// damaged.
bool Path_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
