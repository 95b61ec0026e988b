// Handlers of the path names of the "Resource.." group: queries of a path's
// settings, points and positions, the changes of its control points, and
// paths added, duplicated, assigned and deleted, over the path table of
// gameplay/path.h. The changing functions do nothing for a missing path.
#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "world/path.h"
#include "gameplay/resource_functions.h"
#include "world/error_report.h"

namespace {

// Gives scripts access to stored paths by index. Queries look the path up and widen the answer to
// a double, with a fixed fallback when there is no such path. Changes look it up the same way and
// then call one CPath method. Families that differ only in the field or method used are templates
// over a pointer to it, instantiated directly in the registration table. Handlers for whole paths
// work on indices through the path table and, apart from adding, report a failure to the user.
void PathResourceSetReal(RValue* result, double v) { RValue_SetReal(result, v); }

// The path of argument 0; null when missing.
CPath* PathOf(const RValue* args) { return Path_Get(Arg_GetInt32(args, 0)); }

void F_PathExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  PathResourceSetReal(result, Path_Exists(Arg_GetInt32(a, 0)) ? 1 : 0);
}

void F_PathGetName(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The index goes straight to Path_GetName, so the text for a missing path is decided there and
  // not here.
  RValue_SetString(result, Path_GetName(Arg_GetInt32(a, 0)));
}

// A setting of the path; missing for a missing path.
template <double (*Get)(const CPath&), int Missing>
void Query(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // Get is a plain function over a path, and Missing is a template argument so that each table
  // entry picks its own fallback without a handler of its own.
  const HandlerArgs<1> a(argc, args);
  const CPath* path = PathOf(a);
  PathResourceSetReal(result, path ? Get(*path) : Missing);
}

// These small wrappers give the CPath getters one common signature returning double, which is what
// the Get parameter of Query requires.
double Length(const CPath& p) { return p.GetLength(); }
double Kind(const CPath& p) { return p.GetKind(); }
// A closed path answers 1 and an open one 0. The table pairs this with a fallback of 0, so a
// missing path reads as not closed instead of -1, which a script would take for neither.
double Closed(const CPath& p) { return p.GetClosed() ? 1 : 0; }
double Precision(const CPath& p) { return p.GetPrecision(); }
double Number(const CPath& p) { return p.GetNumber(); }

void F_PathGetTime(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const CPath* path = PathOf(a);
  const double factor = Arg_GetReal(a, 1);
  // The factor scales only a real time: a time of 4 with factor 30 gives 120, while a missing path
  // gives plain -1 whatever the factor is. The cast makes the product a double one.
  PathResourceSetReal(result, path ? static_cast<double>(path->GetTime()) * factor : -1);
}

// A field of control point n; -1 for a missing path.
template <float PathControlPoint::*Field>
void PointQuery(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const CPath* path = PathOf(a);
  const int32_t n = Arg_GetInt32(a, 1);
  // The number n is passed on unchanged, so GetPoint decides what an n outside the path yields. As
  // -1 can also be a genuine coordinate, path_exists is the way to tell a missing path from a
  // point at -1.
  PathResourceSetReal(result, path ? static_cast<double>(path->GetPoint(n).*Field) : -1);
}

// x, y or speed at a position along the path; -1 for a missing path.
template <float (CPath::*At)(float) const>
void PositionQuery(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const CPath* path = PathOf(a);
  const float t = Arg_GetFloat(a, 1);
  // The position goes to the getter as given, with no clamping here. The inner parentheses are
  // needed because a call binds tighter than ->*.
  PathResourceSetReal(result, path ? static_cast<double>((path->*At)(t)) : -1);
}

void F_PathSetKind(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CPath* path = PathOf(a);
  // The value is read before the path is tested, an order the other setters here share, so the
  // arguments are converted in the same way whether or not the path exists.
  const int32_t kind = Arg_GetInt32(a, 1);
  if (path) path->SetKind(kind);
}

void F_PathSetClosed(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CPath* path = PathOf(a);
  // Arg_GetBool reduces the script number to a bool here, so SetClosed never sees the raw value.
  const bool closed = Arg_GetBool(a, 1);
  if (path) path->SetClosed(closed);
}

void F_PathSetPrecision(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CPath* path = PathOf(a);
  const int32_t precision = Arg_GetInt32(a, 1);
  // The number is not limited here; any range that precision must keep to is a matter for
  // SetPrecision.
  if (path) path->SetPrecision(precision);
}

void F_PathAdd(RValue* result, CInstance*, CInstance*, int, RValue*) { PathResourceSetReal(result, Path_Add()); }

// A missing source answers -1, never an index that names another path.
void F_PathDuplicate(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t index = Arg_GetInt32(a, 0);
  // Testing first keeps Path_Duplicate from being asked about an index that has no path, and lets
  // the script see the message as well as the -1.
  if (!Path_Exists(index)) {
    Error_ShowAction("Trying to duplicate non-existing path.", false);
    PathResourceSetReal(result, -1);
    return;
  }
  PathResourceSetReal(result, Path_Duplicate(index));
}

void F_PathAssign(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int32_t destination = Arg_GetInt32(a, 0), source = Arg_GetInt32(a, 1);
  // There is no separate existence test: a false from Path_Assign is the one sign of failure,
  // whichever index caused it. The script gets no result, only the message.
  if (!Path_Assign(destination, source)) Error_ShowAction("Error assigning a path.", false);
}

void F_PathAppend(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CPath* path = PathOf(a);
  // Both paths are looked up before either is tested, and the destination is judged first. When
  // both are missing, only the message about the destination appears.
  const CPath* source = Path_Get(Arg_GetInt32(a, 1));
  if (!path) {
    Error_ShowAction("Appending to non-existing path.", false);
  } else if (!source) {
    Error_ShowAction("Appending a non-existing path.", false);
  } else {
    path->Append(source);
  }
}

void F_PathDelete(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t index = Arg_GetInt32(a, 0);
  // A missing path is reported and answers 0. A path that exists but that Path_Delete refuses also
  // answers 0, without a message.
  if (!Path_Exists(index)) {
    Error_ShowAction("Trying to delete non-existing path.", false);
    PathResourceSetReal(result, 0);
    return;
  }
  PathResourceSetReal(result, Path_Delete(index) ? 1 : 0);
}

void F_PathAddPoint(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  CPath* path = PathOf(a);
  const float x = Arg_GetFloat(a, 1), y = Arg_GetFloat(a, 2), speed = Arg_GetFloat(a, 3);
  // No position is taken here, unlike path_insert_point, whose extra argument n moves x, y and
  // speed one place later.
  if (path) path->AddPoint(x, y, speed);
}

// path_insert_point and path_change_point: (path, n, x, y, speed).
template <void (CPath::*Change)(int32_t, float, float, float)>
void PointChange(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  // InsertPoint and ChangePoint share the signature (n, x, y, speed), so one handler serves both,
  // and the table chooses the method. A new CPath method of that shape needs only a table entry.
  const HandlerArgs<5> a(argc, args);
  CPath* path = PathOf(a);
  const int32_t n = Arg_GetInt32(a, 1);
  const float x = Arg_GetFloat(a, 2), y = Arg_GetFloat(a, 3), speed = Arg_GetFloat(a, 4);
  if (path) (path->*Change)(n, x, y, speed);
}

void F_PathDeletePoint(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CPath* path = PathOf(a);
  const int32_t n = Arg_GetInt32(a, 1);
  if (path) path->DeletePoint(n);
}

// The changes of a whole path without arguments of their own.
template <void (CPath::*Change)()>
void WholeChange(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The path exists only inside the if, and a null one skips the call. Clear, Reverse, Mirror and
  // Flip come through here since they take nothing beyond the path.
  if (CPath* path = PathOf(a)) (path->*Change)();
}

void F_PathRotate(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CPath* path = PathOf(a);
  const float angle = Arg_GetFloat(a, 1);
  // The angle is handed on in whatever unit the script used; no conversion happens on the way.
  if (path) path->Rotate(angle);
}

void F_PathRescale(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  CPath* path = PathOf(a);
  const float sx = Arg_GetFloat(a, 1), sy = Arg_GetFloat(a, 2);
  // The two factors are separate, so the axes can be scaled differently: 2 and 1 pass on a
  // doubling in x alone.
  if (path) path->Rescale(sx, sy);
}

void F_PathShift(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  CPath* path = PathOf(a);
  const float dx = Arg_GetFloat(a, 1), dy = Arg_GetFloat(a, 2);
  if (path) path->Shift(dx, dy);
}

// path_name and path_get_name are two names for one handler. The second template argument of Query
// is the answer for a missing path. The count in each entry matches the HandlerArgs size in its
// handler, except for path_add, which reads no arguments.
constexpr FunctionRegistration kPathFunctions[] = {
    {"path_exists", F_PathExists, 1},
    {"path_name", F_PathGetName, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", Query<Length, -1>, 1},
    {"path_get_time", F_PathGetTime, 2},
    {"path_get_kind", Query<Kind, -1>, 1},
    {"path_get_closed", Query<Closed, 0>, 1},
    {"path_get_precision", Query<Precision, -1>, 1},
    {"path_get_number", Query<Number, -1>, 1},
    {"path_get_point_x", PointQuery<&PathControlPoint::x>, 2},
    {"path_get_point_y", PointQuery<&PathControlPoint::y>, 2},
    {"path_get_point_speed", PointQuery<&PathControlPoint::speed>, 2},
    {"path_get_x", PositionQuery<&CPath::GetX>, 2},
    {"path_get_y", PositionQuery<&CPath::GetY>, 2},
    {"path_get_speed", PositionQuery<&CPath::GetSpeed>, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", PointChange<&CPath::InsertPoint>, 5},
    {"path_change_point", PointChange<&CPath::ChangePoint>, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", WholeChange<&CPath::Clear>, 1},
    {"path_reverse", WholeChange<&CPath::Reverse>, 1},
    {"path_mirror", WholeChange<&CPath::Mirror>, 1},
    {"path_flip", WholeChange<&CPath::Flip>, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
};

}  // namespace

// InitResourceFunctions calls this after the script names and before the time lines. The table and
// handlers are local to this source, so this is the way in to them.
void InitPathResourceFunctions() { Function_AddAll<kPathFunctions>(); }
