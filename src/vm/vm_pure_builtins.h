// The built-in functions that only compute a number from numbers (sqrt,
// abs, floor, sin, point_distance, min, max ...) or from a string
// (string_length): when every argument is a finite real (or a string), the plain loop and native code work them out in place, with
// exactly the handler's result, instead of calling the handler. Every other
// case (another kind, a value a handler would report, an infinity) is the
// handler's.
//
// The text functions that only compute a text or a number from texts and
// numbers, and never report anything for arguments of the kinds they take
// (string_char_at, string_copy, string_pos, string_upper, chr, ord,
// string(x) ...): when every argument is of its kind (a string where a
// text is read, a real where a number is), the plain loop and native code
// call the handler itself, without the general call's checks and reloads.
// The common ones skip the handler too: string_char_at and string_ord_at of
// a text of one byte per character are worked out in place (a shared
// one-character value); string_copy, string_delete, string_insert,
// string_upper, string_lower, string_pos, ord and chr of texts that hold a
// text and of reals are their work as the handler does it after reading
// its arguments (string_values.h).
#pragma once

#include <cstdint>

#include "core/function_table.h"
#include "core/value.h"

// Which computation a built-in is (0: none of them).
enum VMPureBuiltin : uint8_t {
  kPureNone = 0,
  kPureAbs,
  kPureRound,
  kPureFloor,
  kPureCeil,
  kPureSign,
  kPureFrac,
  kPureSqrt,
  kPureSqr,
  kPureExp,
  kPureLn,
  kPureLog2,
  kPureLog10,
  kPureSin,
  kPureCos,
  kPureTan,
  kPureDSin,
  kPureDCos,
  kPureDTan,
  kPureArcTan,
  kPureArcTan2,
  kPureDegToRad,
  kPureRadToDeg,
  kPurePower,
  kPureMin,
  kPureMax,
  kPureClamp,
  kPureLerp,
  kPurePointDistance,
  kPurePointDirection,
  kPureLengthDirX,
  kPureLengthDirY,
  kPureStringLength,  // of a string, which the call releases
  // The text functions (the handler called directly).
  kPureStringCharAt,
  kPureStringOrdAt,
  kPureStringByteAt,
  kPureStringByteLength,
  kPureStringCopy,
  kPureStringPos,
  kPureStringCount,
  kPureStringDelete,
  kPureStringInsert,
  kPureStringUpper,
  kPureStringLower,
  kPureStringReplace,
  kPureStringReplaceAll,
  kPureStringLetters,
  kPureStringDigits,
  kPureStringLettersDigits,
  kPureChr,
  kPureOrd,
  kPureString,  // of a real or a string
  kPureCount,
};

// The computation that a handler called with argc arguments is, or kPureNone
// (a handler of another kind, or a count it does not take in place).
uint8_t VM_PureBuiltinOf(TRoutine handler, int argc);
// The handler of a computation.
TRoutine VM_PureBuiltinHandler(uint8_t pure);
// Works a computation out over argc values (as the handler would be given
// them); false, with nothing written, when an argument is not a finite real
// or the handler would take another path (sqrt of a negative number). Of the
// text functions, string_length, string_char_at and string_ord_at of a
// string, and those the header names above, are worked out here (a string
// result holds one more reference, or is a new value).
bool VM_PureBuiltinRun(uint8_t pure, int argc, const RValue* args, RValue* result);
// Whether every argument of a text function is of the kind it takes (false
// for the number-only computations).
bool VM_PureBuiltinTextArgs(uint8_t pure, int argc, const RValue* args);

// A call of built-in function id with argc arguments on the value stack at
// sp, that the decoder found to be the computation pure: when that function's
// handler is still the computation's, the profiler is off and every argument
// is a finite real (of a text function: of its kind), the arguments are
// replaced by the result as the call would leave it; the new stack pointer,
// or null with nothing changed.
uint8_t* VM_PureBuiltinCall(int32_t id, uint8_t pure, int argc, uint8_t* sp);
// The same call made for one computation alone (its own code, without the
// choice among all of them), for native code that knows the computation;
// null for kPureNone and past the last.
using VMPureCall = uint8_t* (*)(int32_t id, int argc, uint8_t* sp);
VMPureCall VM_PureBuiltinCallOf(uint8_t pure);
