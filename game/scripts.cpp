// The game's scripts: the snareball's arc and its bias, colours from
// hexadecimal text, keeping out of walls, a path step, and the easing curves.
#include <cstdint>

#include "core/math.h"
#include "game/compiled.h"

namespace fennel {

namespace {

// Scripts read their arguments by position; every caller passes them all.
double Arg(RValue** args, int k) { return RealOf(args[k]); }

// Clears the result slot before writing the number, so that an earlier value in it is let go
// first.
void Return(RValue* result, double value) {
  RValue_Clear(result);
  RValue_SetReal(result, value);
}

}  // namespace

void twl_Script_bias(CInstance*, CInstance*, RValue* result, int, RValue** args) {
  const double b = args[0]->real;
  const double t = args[1]->real;
  Return(result, t / ((1.0 / b - 2.0) * (1.0 - t) + 1.0));
}

// Runs from a through b, reached at t = 0.5, to c, each half being a lerp with a biased share.
// With a = 0, b = 10, c = 0 and amount = 0.75, t = 0.25 gives a share of 0.75 and the value 7.5; t
// = 0.75 gives a share of 0.25 and again 7.5.
void twl_Script_arc(CInstance* self, CInstance* other, RValue* result, int, RValue** args) {
  StackTraceFrame frame("twl_Script_arc", 1);
  static UnitResult unit;
  const double a = Arg(args, 0), b = Arg(args, 1), c = Arg(args, 2), t = Arg(args, 3), amount = Arg(args, 4);
  double from, to, k;
  if (Compiled_Greater(t, 0.5)) {
    frame.line = 3;
    // The second half stretches t from 0.5..1 to 0..1 and takes the opposite bias, which makes the
    // fall mirror the rise.
    Args biasArgs{1.0 - amount, 2.0 * t - 1.0};
    k = CallScript(twl_Script_bias, self, other, unit.get(), biasArgs);
    from = b;
    to = c;
  } else {
    frame.line = 5;
    Args biasArgs{amount, 2.0 * t};
    k = CallScript(twl_Script_bias, self, other, unit.get(), biasArgs);
    from = a;
    to = b;
  }
  Args lerpArgs{from, to, k};
  const double v = CallReal(self, other, unit.get(), fn_lerp, lerpArgs);
  Return(result, v);
}

// Gathers the digits into d as red, green, blue and then swaps the outer bytes, since the
// run-time's colours hold red lowest. "FF8000" becomes 0x0080FF, which is returned as 33023. Lower
// case works because the text is raised to upper case first.
void twl_Script_hexcol(CInstance* self, CInstance* other, RValue* result, int, RValue** args) {
  StackTraceFrame frame("twl_Script_hexcol", 1);
  static UnitResult unit;
  RValue s, h, p, length;
  RValue_MarkEmpty(&s);
  RValue_MarkEmpty(&h);
  RValue_MarkEmpty(&p);
  RValue_MarkEmpty(&length);
  {
    Args a;
    a.Value(args[0]);
    RValue_Assign(&s, Call(self, other, unit.get(), fn_string_upper, a));
  }
  int64_t d = 0;
  RValue_CreateString(&h, "0123456789ABCDEF");
  frame.line = 4;
  // String positions count from 1 and the last one equals the length, so an empty text ends the
  // loop at once and yields 0.
  for (RValue_SetReal(&p, 1.0);; RValue_SetReal(&p, p.real + 1.0)) {
    {
      Args a;
      a.Value(&s);
      RValue_Assign(&length, Call(self, other, unit.get(), fn_string_length, a));
    }
    // p <= string_length(s), compared as values.
    if (Value_Compare(&p, &length, g_compareEpsilon) > 0) break;
    frame.line = 5;
    RValue character;
    RValue_MarkEmpty(&character);
    {
      Args a;
      a.Value(&s).Value(&p);
      RValue_Assign(&character, Call(self, other, unit.get(), fn_string_char_at, a));
    }
    double position;
    {
      Args a;
      a.Value(&character).Value(&h);
      // The digit's value is its position less one: "A" is found at 11 and counts as 10. A
      // character outside the table gives 0 and so -1, which sets every bit of d; six digits after
      // it push those bits out of the 24 that are used, so a leading "#" does not change the
      // colour.
      position = CallReal(self, other, unit.get(), fn_string_pos, a);
    }
    RValue_Clear(&character);
    // The shift is done unsigned because d can be negative. Only the last six digits reach the
    // colour.
    d = static_cast<int64_t>(static_cast<uint64_t>(d) << 4) | static_cast<int64_t>(position - 1.0);
  }
  const int64_t colour = ((d & 255) << 16) | (d & 65280) | ((d >> 16) & 255);
  RValue_Clear(&s);
  RValue_Clear(&h);
  RValue_Clear(&p);
  RValue_Clear(&length);
  Return(result, static_cast<double>(colour));
}

// Tests the collision at whole coordinates without moving the instance, and hands back
// place_meeting's own result.
void twl_Script_place_meeting_round(CInstance* self, CInstance* other, RValue* result, int, RValue** args) {
  StackTraceFrame frame("twl_Script_place_meeting_round", 1);
  static UnitResult unit;
  double rx, ry;
  {
    Args a;
    a.Value(args[0]);
    rx = CallReal(self, other, unit.get(), fn_round, a);
  }
  {
    Args a;
    a.Value(args[1]);
    ry = CallReal(self, other, unit.get(), fn_round, a);
  }
  Args a{rx, ry};
  a.Value(args[2]);
  RValue_Assign(result, Call(self, other, unit.get(), fn_place_meeting, a));
}

// Moves the instance out of the object by trying eight directions on ever wider rings around its
// rounded position. The result is the ring in use at the end, so 1 means either that nothing was
// touched or that the first ring had room. Only a free spot ends the loop, so step must not be 0.
void twl_Script_wall_escape(CInstance* self, CInstance* other, RValue* result, int, RValue** args) {
  StackTraceFrame frame("twl_Script_wall_escape", 1);
  static UnitResult unit;
  const double object = Arg(args, 0);
  const double step = Arg(args, 1);
  double xx, yy;
  {
    Args a{Builtin(self, var_x)};
    xx = CallReal(self, other, unit.get(), fn_round, a);
  }
  {
    Args a{Builtin(self, var_y)};
    yy = CallReal(self, other, unit.get(), fn_round, a);
  }
  double ring = 1.0;
  double angle = 0.0;
  for (;;) {
    frame.line = 5;
    // The test comes before any move: an instance that is already free keeps its unrounded
    // position.
    Args a{Builtin(self, var_x), Builtin(self, var_y), object};
    if (!Compiled_IsTrue(CallScript(twl_Script_place_meeting_round, self, other, unit.get(), a))) break;
    // Each try starts again from the centre; otherwise the offsets would add up and the rings
    // would drift.
    SetBuiltin(self, var_x, xx);
    SetBuiltin(self, var_y, yy);
    // With step 2 the first eight tries lie 2 away, and the ninth lies 4 away at angle 0.
    const float distance = static_cast<float>(step * ring);
    SetBuiltin(self, var_x,
               Builtin(self, var_x) + Math_LengthDirX(distance, static_cast<float>(angle)));
    SetBuiltin(self, var_y,
               Builtin(self, var_y) + Math_LengthDirY(distance, static_cast<float>(angle)));
    angle += 45.0;
    if (Compiled_GreaterEqual(angle, 360.0)) {
      angle = 0.0;
      ring += 1.0;
    }
  }
  Return(result, ring);
}

// Moves the instance by the given speed towards the point, then out of any wall it has entered.
// The step is not shortened near the target: speed 5 towards a point 3 away ends 2 beyond it.
void twl_Script_scr_path_step_towards(CInstance* self, CInstance* other, RValue*, int, RValue** args) {
  StackTraceFrame frame("twl_Script_scr_path_step_towards", 1);
  static UnitResult unit;
  const float dir = Math_PointDirection(static_cast<float>(Builtin(self, var_x)),
                                        static_cast<float>(Builtin(self, var_y)),
                                        static_cast<float>(Arg(args, 0)), static_cast<float>(Arg(args, 1)));
  const float speed = static_cast<float>(Arg(args, 2));
  // The step is kept in the instance's own variables, so it can still be read there after the
  // call.
  SetOwn(self, slot::vector_x, Math_LengthDirX(speed, dir));
  SetOwn(self, slot::vector_y, Math_LengthDirY(speed, dir));
  SetBuiltin(self, var_x, Builtin(self, var_x) + OwnReal(self, slot::vector_x));
  SetBuiltin(self, var_y, Builtin(self, var_y) + OwnReal(self, slot::vector_y));
  frame.line = 7;
  Args a{Builtin(self, var_x), Builtin(self, var_y), static_cast<double>(obj_wall)};
  if (Compiled_IsTrue(CallScript(twl_Script_place_meeting_round, self, other, unit.get(), a))) {
    Args e{static_cast<double>(obj_wall), 2.0};
    CallScript(twl_Script_wall_escape, self, other, unit.get(), e);
  }
}

namespace {

// The four arguments of an easing script, with time ÷ duration computed by the
// "/=" rule (a time that is no real is an error).
struct Easing {
  double start, end, duration, change, ratio;
  // Takes time, start, end and duration in that order. The time is copied first, so that clamping
  // it does not alter the caller's argument. Nothing limits a time beyond the duration: the ratio
  // then exceeds 1 and the curve runs on past its end.
  Easing(RValue** args, bool clampTime) {
    RValue time;
    RValue_MarkEmpty(&time);
    RValue_Copy(&time, args[0]);
    start = RealOf(args[1]);
    end = RealOf(args[2]);
    duration = RealOf(args[3]);
    change = end - start;
    if (clampTime && time.Kind() == VALUE_REAL && Compiled_Less(time.real, 0.0)) RValue_SetReal(&time, 0.0);
    RValue quotient;
    RValue_MarkEmpty(&quotient);
    RValue_DivReal(&quotient, &time, duration);
    ratio = RealOf(&quotient);
    RValue_Clear(&quotient);
    RValue_Clear(&time);
  }
};

}  // namespace

// Starts slowly. From 0 to 100 over 10, time 5 has the ratio 0.5 and gives 100 × 0.125 = 12.5.
void twl_Script_scr_velka_cubic_ease_in(CInstance*, CInstance*, RValue* result, int, RValue** args) {
  StackTraceFrame frame("twl_Script_scr_velka_cubic_ease_in", 5);
  const Easing e(args, false);
  Return(result, e.change * e.ratio * e.ratio * e.ratio + e.start);
}

// Starts fast and settles. In the same case r is -0.5, so the result is 100 × (1 - 0.125) = 87.5.
void twl_Script_scr_velka_cubic_ease_out(CInstance*, CInstance*, RValue* result, int, RValue** args) {
  StackTraceFrame frame("twl_Script_scr_velka_cubic_ease_out", 5);
  const Easing e(args, false);
  const double r = e.ratio - 1.0;
  Return(result, e.change * (r * r * r + 1.0) + e.start);
}

void twl_Script_scr_velka_linear_fade(CInstance*, CInstance*, RValue* result, int, RValue** args) {
  StackTraceFrame frame("twl_Script_scr_velka_linear_fade", 5);
  // The time below 0 counts as 0; the rest is change ÷ duration × time.
  const Easing e(args, true);
  Return(result, e.change * e.ratio + e.start);
}

// Differs from the fade in letting a negative time through: from 0 to 100 over 10, time -2 gives
// -20.
void twl_Script_scr_velka_linear_scale(CInstance*, CInstance*, RValue* result, int, RValue** args) {
  StackTraceFrame frame("twl_Script_scr_velka_linear_scale", 5);
  const Easing e(args, false);
  Return(result, e.change * e.ratio + e.start);
}

// The fifth power settles harder than the cubic: half-way from 0 to 100 it has reached 96.875.
void twl_Script_scr_velka_quin_ease_out(CInstance* self, CInstance*, RValue* result, int, RValue** args) {
  StackTraceFrame frame("twl_Script_scr_velka_quin_ease_out", 5);
  const Easing e(args, false);
  // The change is kept in the caller's own c, not in a local.
  SetOwn(self, slot::c, e.change);
  const double r = e.ratio - 1.0;
  Return(result, OwnReal(self, slot::c) * (r * r * r * r * r + 1.0) + e.start);
}

}  // namespace fennel
