// Script handlers of the motion and collision functions: each reads its
// arguments and calls one core of world/collision_commands.h,
// world/instance_commands.h or the instance's motion setters. Handlers
// without a result leave the result as the caller prepared it.
#include "gameplay/motion_functions.h"

#include <cmath>

#include "core/args.h"
#include "core/function_table.h"
#include "core/math.h"
#include "core/value.h"
#include "draw/sprite.h"
#include "world/collision_commands.h"
#include "world/instance.h"
#include "world/instance_bbox.h"
#include "world/instance_commands.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "core/random.h"
#include "world/room.h"
#include "world/run_state.h"
#include "world/instance_self.h"

namespace {

// The limit on attempts that move_random passes along; scripts have no argument to change it.
constexpr int kMoveRandomTries = 100;
// Doubles as the answer for "nothing found": distance_to_object starts from this value, and
// BoxDistance returns it for candidates that do not count.
constexpr double kFarAway = 1000000.0;

// Script results carry truth values as reals, so true becomes 1.0 and false 0.0.
void MotionSetBool(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

// A null instance turns into kScopeNoone, so a script can compare the result of a failed search
// with that value. The id is stored as a real, like other numeric results here.
void SetInstance(RValue* result, const CInstance* inst) {
  RValue_SetReal(result, inst ? static_cast<double>(inst->id) : static_cast<double>(kScopeNoone));
}

// Marks the places where a double result is deliberately rounded to single precision.
float Single(double v) { return static_cast<float>(v); }

// Gives 0 when no room is current, so callers need no null check of their own.
int32_t MotionRoomWidth() { return g_runState.currentRoom ? g_runState.currentRoom->width : 0; }
int32_t MotionRoomHeight() { return g_runState.currentRoom ? g_runState.currentRoom->height : 0; }

// place_meeting and position_meeting name the caller and the other instance
// by -1 and -2.
int32_t ResolveSelfOther(int32_t target, const CInstance* self, const CInstance* other) {
  // A missing caller or other instance becomes kScopeNoone, so the commands do not receive a scope
  // number they have no instance for. Any other target, such as an object index or an instance id,
  // passes through unchanged.
  if (target == kScopeSelf) return self ? self->id : kScopeNoone;
  if (target == kScopeOther) return other ? other->id : kScopeNoone;
  return target;
}

// The snap sizes are read as whole numbers, unlike those of move_snap and place_snapped. Nothing
// is written to the result.
void F_MoveRandom(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  Instance_MoveRandom(self, Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), kMoveRandomTries);
}

// Tests the caller at the given position, not at its present one; the answer goes out as 1 or 0.
void F_PlaceFree(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  MotionSetBool(result, Command_PlaceFree(self, Arg_GetFloat(a, 0), Arg_GetFloat(a, 1)));
}

void F_PlaceEmpty(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  MotionSetBool(result, Command_PlaceEmpty(self, Arg_GetFloat(a, 0), Arg_GetFloat(a, 1)));
}

// Command_PlaceMeeting is given the caller but not the other instance, so -2 has to be turned into
// an id before the call.
void F_PlaceMeeting(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  const int32_t target = ResolveSelfOther(Arg_GetInt32(a, 2), self, other);
  MotionSetBool(result, Command_PlaceMeeting(self, target, x, y));
}

// Reads the snap sizes in double precision, where move_snap reads floats. Without a caller the
// result stays as it was prepared.
void F_PlaceSnapped(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const double hsnap = Arg_GetReal(a, 0);
  const double vsnap = Arg_GetReal(a, 1);
  if (!self) return;
  MotionSetBool(result, Instance_PlaceSnapped(self, hsnap, vsnap));
}

void F_MoveSnap(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const float hsnap = Arg_GetFloat(a, 0);
  const float vsnap = Arg_GetFloat(a, 1);
  Instance_MoveSnap(self, hsnap, vsnap);
}

// The three values go on in script order: the target point, then the speed.
void F_MoveTowardsPoint(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  const float sp = Arg_GetFloat(a, 2);
  Instance_MoveTowardsPoint(self, x, y, sp);
}

// Chooses the movement from where the caller stands now. If that place is free it moves in the
// direction until contact; if it already overlaps something it moves outside instead. The distance
// is fixed at -1 and the last flag is false, the same flag that move_contact_solid passes.
void F_MoveContact(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const float dir = Arg_GetFloat(a, 0);
  if (!self) return;
  if (Command_PlaceFree(self, self->x, self->y)) {
    Command_MoveContact(self, dir, -1.0f, false);
  } else {
    Command_MoveOutside(self, dir, -1.0f, false);
  }
}

// One body serves four script names: the command is a template argument, and All is false for the
// _solid names and true for the _all names. The bool that the command returns is dropped, so
// scripts do not learn whether the move succeeded.
template <bool (*Move)(CInstance*, float, float, bool), bool All>
void F_MoveAlong(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const float dir = Arg_GetFloat(a, 0);
  const float maxdist = Arg_GetFloat(a, 1);
  Move(self, dir, maxdist, All);
}

// The table uses the false version for both move_bounce and move_bounce_solid, and the true
// version for move_bounce_all.
template <bool All>
void F_MoveBounce(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Command_MoveBounce(self, Arg_GetBool(a, 0), All);
}

// Past one edge by more than the margin: over to the other side.
float Wrapped(float v, double size, double margin) {
  // With a size of 640 and a margin of 10, -15 becomes 640 - 15 + 20 = 645, which lies inside the
  // far margin, so the next test leaves it alone. In the same way 655 becomes -5. The shift is
  // made once per call: -2000 becomes -1340 and is still outside. The sums run in double precision
  // and are rounded at the end.
  if (v < -margin) v = Single(size + v + 2.0 * margin);
  if (v > size + margin) v = Single(v - size - 2.0 * margin);
  return v;
}

// Wraps the two axes separately, each against the size of the current room. Without a room the
// size counts as 0.
void F_MoveWrap(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const bool hor = Arg_GetBool(a, 0);
  const bool vert = Arg_GetBool(a, 1);
  const float margin = Arg_GetFloat(a, 2);
  if (!self) return;
  if (hor) self->SetPosition(Wrapped(self->x, MotionRoomWidth(), margin), self->y);
  // Reads self->x afresh, so a horizontal wrap made just above is kept. A copy of x taken before
  // that line would undo it.
  if (vert) self->SetPosition(self->x, Wrapped(self->y, MotionRoomHeight(), margin));
}

// Replaces the direction and the speed of the caller, where motion_add hands both to AddMotion to
// be combined with the movement it has.
void F_MotionSet(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const float dir = Arg_GetFloat(a, 0);
  const float sp = Arg_GetFloat(a, 1);
  if (!self) return;
  self->SetDirection(dir);
  self->SetSpeed(sp);
}

void F_MotionAdd(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const float dir = Arg_GetFloat(a, 0);
  const float sp = Arg_GetFloat(a, 1);
  if (self) self->AddMotion(dir, sp);
}

// From v to the span [lo, hi]: 0 inside.
double Gap(double v, double lo, double hi) { return v > hi ? v - hi : v < lo ? v - lo : 0.0; }

// Measures from the caller's bounding box, not from its origin. For a box from (10, 0) to (20, 8)
// and the point (23, 12) the gaps are 3 and 4, so the result is 5. A point inside the box or on
// its edge gives 0. Gap may return a negative number, which the squares remove.
void F_DistanceToPoint(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const double x = Arg_GetReal(a, 0);
  const double y = Arg_GetReal(a, 1);
  if (!self) return;
  // The box fields are read directly below, so they must be brought up to date first.
  Instance_UpdateBoundingBox(self);
  const double dx = Gap(x, self->bboxLeft, self->bboxRight);
  const double dy = Gap(y, self->bboxTop, self->bboxBottom);
  RValue_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

// Between the boxes of a candidate and the caller, in whole numbers.
double BoxDistance(CInstance* candidate, CInstance* self) {
  // Null, the caller itself, and instances that are destroyed or deactivated get the far value.
  // This lets the loops in distance_to_object pass on whatever they find without checking it
  // first.
  if (!candidate || candidate == self || candidate->markedForDestruction || candidate->deactivated) return kFarAway;
  Instance_UpdateBoundingBox(candidate);
  Instance_UpdateBoundingBox(self);
  const CInstance* a = candidate;
  // Takes the gap between the facing edges: a candidate whose left edge is at 30 against a caller
  // whose right edge is at 20 gives 10. Boxes that overlap or share an edge on this axis give 0.
  // The first edge is cast before the subtraction, so the difference is formed in double
  // precision.
  const double dx = a->bboxLeft > self->bboxRight   ? static_cast<double>(a->bboxLeft) - self->bboxRight
                    : a->bboxRight < self->bboxLeft ? static_cast<double>(a->bboxRight) - self->bboxLeft
                                                    : 0.0;
  const double dy = a->bboxTop > self->bboxBottom   ? static_cast<double>(a->bboxTop) - self->bboxBottom
                    : a->bboxBottom < self->bboxTop ? static_cast<double>(a->bboxBottom) - self->bboxTop
                                                    : 0.0;
  // Rounded to single precision before it is compared, so the script sees a float-sized result.
  return Single(std::sqrt(dx * dx + dy * dy));
}

// Finds the nearest candidate among those the target names: the other instance, the whole active
// list, one instance id, or an object with its descendants. Values from kInstanceIdBase upwards
// are ids and lower ones are tried as object indexes, so the order of these tests matters. If no
// candidate counts, the script receives 1000000.
void F_DistanceToObject(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t target = Arg_GetInt32(a, 0);
  if (!self) return;
  double best = kFarAway;
  // The comparison is strict and best starts at kFarAway, so a skipped candidate never replaces a
  // real distance.
  auto consider = [&](CInstance* candidate) {
    const double d = BoxDistance(candidate, self);
    if (d < best) best = d;
  };
  if (target == kScopeOther) {
    consider(other);
  } else if (target == kScopeAll) {
    // Without a current room the loop has nothing to walk, and the far value remains.
    for (CInstance* inst = g_runState.currentRoom ? g_runState.currentRoom->activeList.first : nullptr; inst;
         inst = inst->next) {
      consider(inst);
    }
  } else if (target >= kInstanceIdBase) {
    // An unknown id may come back as null, which BoxDistance accepts.
    consider(Instance_FindById(target));
  } else if (const CObject* object = Object_FindByIndex(target)) {
    for (auto* node = object->instancesWithDescendants.first; node; node = node->next) consider(node->value);
  }
  RValue_SetReal(result, best);
}

// The arguments shared by the collision_ functions: N coordinates of the shape, followed by the
// same three trailing values.
template <int N>
struct ShapeArgs {
  float v[N];
  int32_t target;
  bool precise;
  bool notme;
};

// N floats, then the target, precise and notme.
template <int N>
ShapeArgs<N> ReadShape(int argc, RValue* args) {
  // The count is N + 3, which must agree with the table: collision_point has 2 + 3 = 5 and
  // collision_rectangle 4 + 3 = 7.
  const HandlerArgs<N + 3> a(argc, args);
  ShapeArgs<N> s;
  for (int i = 0; i < N; ++i) s.v[i] = Arg_GetFloat(a, i);
  s.target = Arg_GetInt32(a, N);
  s.precise = Arg_GetBool(a, N + 1);
  s.notme = Arg_GetBool(a, N + 2);
  return s;
}

// Like the other collision_ handlers, answers with the id of an instance or with kScopeNoone, not
// with a truth value.
void F_CollisionPoint(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const ShapeArgs<2> s = ReadShape<2>(argc, args);
  SetInstance(result, Command_CollisionPoint(self, s.v[0], s.v[1], s.target, s.precise, s.notme));
}

// The corners go on in the order the script gave them; nothing is sorted here.
void F_CollisionRectangle(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const ShapeArgs<4> s = ReadShape<4>(argc, args);
  SetInstance(result,
              Command_CollisionRectangle(self, s.v[0], s.v[1], s.v[2], s.v[3], s.target, s.precise, s.notme));
}

// A circle is tested as the ellipse inside its bounding square: centre (100, 50) with radius 20
// becomes the box from (80, 30) to (120, 70). The corners are worked out in double precision and
// rounded once.
void F_CollisionCircle(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const ShapeArgs<3> s = ReadShape<3>(argc, args);
  const double xc = s.v[0], yc = s.v[1], r = s.v[2];
  SetInstance(result, Command_CollisionEllipse(self, Single(xc - r), Single(yc - r), Single(xc + r), Single(yc + r),
                                               s.target, s.precise, s.notme));
}

void F_CollisionEllipse(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const ShapeArgs<4> s = ReadShape<4>(argc, args);
  SetInstance(result, Command_CollisionEllipse(self, s.v[0], s.v[1], s.v[2], s.v[3], s.target, s.precise, s.notme));
}

void F_CollisionLine(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const ShapeArgs<4> s = ReadShape<4>(argc, args);
  SetInstance(result, Command_CollisionLine(self, s.v[0], s.v[1], s.v[2], s.v[3], s.target, s.precise, s.notme));
}

// Needs no caller, so it is registered without a wrapper. The target goes on as given, without
// ResolveSelfOther, unlike in position_meeting.
void F_InstancePosition(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  SetInstance(result, Command_InstancePosition(x, y, Arg_GetInt32(a, 2)));
}

// Tests the caller as if it stood at the given position, so it needs the instance that
// instance_position does without. The target is not resolved here either.
void F_InstancePlace(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  SetInstance(result, Command_InstancePlace(self, x, y, Arg_GetInt32(a, 2)));
}

// The exact opposite of position_meeting with kScopeAll, so the two cannot disagree about a point.
void F_PositionEmpty(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  MotionSetBool(result, !Command_PositionMeeting(x, y, kScopeAll));
}

// Command_PositionMeeting takes neither instance, so both scope numbers are resolved to ids here
// while the instances are at hand.
void F_PositionMeeting(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  const int32_t target = ResolveSelfOther(Arg_GetInt32(a, 2), self, other);
  MotionSetBool(result, Command_PositionMeeting(x, y, target));
}

void F_PositionDestroy(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  Command_PositionDestroy(x, y);
}

// The object index comes third, and the fourth argument is passed on as a plain flag.
void F_PositionChange(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  const int32_t object = Arg_GetInt32(a, 2);
  Command_PositionChange(x, y, object, Arg_GetBool(a, 3));
}

// The geometric tests work in single precision throughout.
struct Vec {
  float x, y;
};

// The vector from b to a; the order of the arguments sets the sign.
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

// A struct around the array, since a function cannot return a bare array by value.
template <int N>
struct Floats {
  float v[N];
};

// N sets both the number of arguments read and the size of the array, so the indexes used by a
// handler must stay below the N it asks for.
template <int N>
Floats<N> ReadFloats(int argc, RValue* args) {
  const HandlerArgs<N> a(argc, args);
  Floats<N> f;
  for (int i = 0; i < N; ++i) f.v[i] = Arg_GetFloat(a, i);
  return f;
}

// Writes p - t1 as v times the side to t2 plus u times the side to t3. For (0,0), (10,0), (0,10)
// and the point (2,3), u is 0.3 and v is 0.2; both are at least 0 and their sum is below 1, so the
// point is inside. Points on the two sides that meet at t1 count, but those on the side from t2 to
// t3, ends included, do not. The vertices may run in either direction.
bool InTriangle(Vec p, Vec t1, Vec t2, Vec t3) {
  const Vec b = Sub(t2, t1);
  const Vec c = Sub(t3, t1);
  const Vec q = Sub(p, t1);
  const float bb = Dot(b, b), cc = Dot(c, c), bc = Dot(b, c), pb = Dot(q, b), pc = Dot(q, c);
  const float k = 1.0f / (bb * cc - bc * bc);
  const float u = (bb * pc - pb * bc) * k;
  const float v = (pb * cc - pc * bc) * k;
  // A degenerate triangle gives an infinite or NaN k: never inside.
  return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}

// 1 when every one of n tests holds, 2 when some do, 0 when none.
double Containment(int inside, int n) { return inside == n ? 1.0 : inside > 0 ? 2.0 : 0.0; }

// The edges belong to the rectangle. The corners are not sorted, so the first must be the left top
// one: with x1 greater than x2 no point passes.
void F_PointInRectangle(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const Floats<6> f = ReadFloats<6>(argc, args);
  const float px = f.v[0], py = f.v[1];
  MotionSetBool(result, f.v[2] <= px && px <= f.v[4] && f.v[3] <= py && py <= f.v[5]);
}

// The point comes first, then the three vertices; points on an edge follow the rule of InTriangle.
void F_PointInTriangle(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const Floats<8> f = ReadFloats<8>(argc, args);
  MotionSetBool(result, InTriangle({f.v[0], f.v[1]}, {f.v[2], f.v[3]}, {f.v[4], f.v[5]}, {f.v[6], f.v[7]}));
}

// A point exactly on the rim counts: (3, 4) lies in a circle of radius 5 around (0, 0). A negative
// radius contains nothing.
void F_PointInCircle(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const Floats<5> f = ReadFloats<5>(argc, args);
  const Vec d = Sub({f.v[0], f.v[1]}, {f.v[2], f.v[3]});
  MotionSetBool(result, std::sqrt(Dot(d, d)) <= f.v[4]);
}

// Gives 1 when the first rectangle lies within the second, 2 when they merely overlap and 0 when
// they are apart. The order of the rectangles matters: 2..4 against 0..10 on both axes gives 1,
// the reverse gives 2. Corners may come in any order because they are sorted first, and touching
// edges count as overlap.
void F_RectangleInRectangle(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const Floats<8> f = ReadFloats<8>(argc, args);
  const float sl = std::fmin(f.v[0], f.v[2]), sr = std::fmax(f.v[0], f.v[2]);
  const float st = std::fmin(f.v[1], f.v[3]), sb = std::fmax(f.v[1], f.v[3]);
  const float dl = std::fmin(f.v[4], f.v[6]), dr = std::fmax(f.v[4], f.v[6]);
  const float dt = std::fmin(f.v[5], f.v[7]), db = std::fmax(f.v[5], f.v[7]);
  const bool overlap = sl <= dr && sr >= dl && st <= db && sb >= dt;
  const bool within = sl >= dl && sr <= dr && st >= dt && sb <= db;
  // within is asked first, because a rectangle that lies inside the other also overlaps it.
  RValue_SetReal(result, within ? 1.0 : overlap ? 2.0 : 0.0);
}

// The answer rests on the four corners: all four inside gives 1, and three of four gives 2.
void F_RectangleInTriangle(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const Floats<10> f = ReadFloats<10>(argc, args);
  const Vec t1{f.v[4], f.v[5]}, t2{f.v[6], f.v[7]}, t3{f.v[8], f.v[9]};
  const Vec corners[4] = {{f.v[0], f.v[1]}, {f.v[2], f.v[1]}, {f.v[2], f.v[3]}, {f.v[0], f.v[3]}};
  int inside = 0;
  for (const Vec& c : corners) inside += InTriangle(c, t1, t2, t3) ? 1 : 0;
  RValue_SetReal(result, Containment(inside, 4));
}

// Expects x1 <= x2 and y1 <= y2, since the clamp below relies on it. Distances are compared as
// squares, which avoids the roots.
void F_RectangleInCircle(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const Floats<7> f = ReadFloats<7>(argc, args);
  const float x1 = f.v[0], y1 = f.v[1], x2 = f.v[2], y2 = f.v[3];
  const Vec centre{f.v[4], f.v[5]};
  const float r2 = f.v[6] * f.v[6];
  // Clamping the centre to the rectangle gives the point of the rectangle nearest to it, or the
  // centre itself when that lies inside. If even this point is beyond the radius, nothing touches.
  const Vec nearest{std::fmin(std::fmax(x1, centre.x), x2), std::fmin(std::fmax(y1, centre.y), y2)};
  const Vec toNearest = Sub(nearest, centre);
  if (Dot(toNearest, toNearest) > r2) {
    RValue_SetReal(result, 0.0);
    return;
  }
  const Vec corners[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
  int inside = 0;
  for (const Vec& c : corners) {
    const Vec d = Sub(c, centre);
    inside += Dot(d, d) <= r2 ? 1 : 0;
  }
  // Containment would not do here, as the circle can reach a side and miss the corners. For the
  // rectangle (0,0) to (10,10) and a circle at (15,5) with radius 6, the nearest point is 5 away
  // but no corner is within reach, and the result is 2.
  RValue_SetReal(result, inside == 4 ? 1.0 : 2.0);
}

// Handlers that move or measure the caller go through OnInstance; the collision_ functions and
// position_meeting use IfInstance; those that ignore the caller are entered bare. The count in a
// row must match the number of arguments its handler reads, so change both together.
constexpr FunctionRegistration kMotionFunctions[] = {
    {"move_random", OnInstance<F_MoveRandom>, 2},
    {"place_free", OnInstance<F_PlaceFree>, 2},
    {"place_empty", OnInstance<F_PlaceEmpty>, 2},
    {"place_meeting", OnInstance<F_PlaceMeeting>, 3},
    {"place_snapped", OnInstance<F_PlaceSnapped>, 2},
    {"move_snap", OnInstance<F_MoveSnap>, 2},
    {"move_towards_point", OnInstance<F_MoveTowardsPoint>, 3},
    {"move_contact", OnInstance<F_MoveContact>, 1},
    {"move_contact_solid", OnInstance<F_MoveAlong<Command_MoveContact, false>>, 2},
    {"move_contact_all", OnInstance<F_MoveAlong<Command_MoveContact, true>>, 2},
    {"move_outside_solid", OnInstance<F_MoveAlong<Command_MoveOutside, false>>, 2},
    {"move_outside_all", OnInstance<F_MoveAlong<Command_MoveOutside, true>>, 2},
    {"move_bounce", OnInstance<F_MoveBounce<false>>, 1},
    {"move_bounce_solid", OnInstance<F_MoveBounce<false>>, 1},
    {"move_bounce_all", OnInstance<F_MoveBounce<true>>, 1},
    {"move_wrap", OnInstance<F_MoveWrap>, 3},
    {"motion_set", OnInstance<F_MotionSet>, 2},
    {"motion_add", OnInstance<F_MotionAdd>, 2},
    {"distance_to_point", OnInstance<F_DistanceToPoint>, 2},
    {"distance_to_object", OnInstance<F_DistanceToObject>, 1},
    {"collision_point", IfInstance<F_CollisionPoint>, 5},
    {"collision_rectangle", IfInstance<F_CollisionRectangle>, 7},
    {"collision_circle", IfInstance<F_CollisionCircle>, 6},
    {"collision_ellipse", IfInstance<F_CollisionEllipse>, 7},
    {"collision_line", IfInstance<F_CollisionLine>, 7},
    {"instance_position", F_InstancePosition, 3},
    {"instance_place", OnInstance<F_InstancePlace>, 3},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", IfInstance<F_PositionMeeting>, 3},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"point_in_circle", F_PointInCircle, 5},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
};

}  // namespace

// The one name this file offers outside; the handlers and the table stay private to it.
void Motion_RegisterFunctions() { Function_AddAll<kMotionFunctions>(); }
