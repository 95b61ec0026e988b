// Handlers of the "Math.." group of built-in script functions, which
// Math_Register (vm/math_register.cpp) registers in one ordered table. Each
// lives beside the cores of its kind; the random-number handlers live beside
// the generator (world/random_functions.h).
#pragma once

#include "core/function_table.h"

// type_functions.cpp: kind tests and the conversions real, int64, ptr.
QZ_HANDLER(F_IsBool);
QZ_HANDLER(F_IsReal);
QZ_HANDLER(F_IsString);
QZ_HANDLER(F_IsArray);
QZ_HANDLER(F_IsUndefined);
QZ_HANDLER(F_IsInt32);
QZ_HANDLER(F_IsInt64);
QZ_HANDLER(F_IsPtr);
QZ_HANDLER(F_IsVec3);
QZ_HANDLER(F_IsVec4);
QZ_HANDLER(F_IsMatrix);
QZ_HANDLER(F_Real);
QZ_HANDLER(F_Int64);
QZ_HANDLER(F_Ptr);

// array_functions.cpp
QZ_HANDLER(F_ArrayLength1D);
QZ_HANDLER(F_ArrayLength2D);
QZ_HANDLER(F_ArrayHeight2D);
QZ_HANDLER(F_ArrayGet);
QZ_HANDLER(F_ArraySet);
QZ_HANDLER(F_ArraySetPre);
QZ_HANDLER(F_ArraySetPost);
QZ_HANDLER(F_ArrayGet2D);
QZ_HANDLER(F_ArraySet2D);
QZ_HANDLER(F_ArraySet2DPre);
QZ_HANDLER(F_ArraySet2DPost);

// math_functions.cpp
QZ_HANDLER(F_Abs);
QZ_HANDLER(F_Round);
QZ_HANDLER(F_Floor);
QZ_HANDLER(F_Ceil);
QZ_HANDLER(F_Sign);
QZ_HANDLER(F_Frac);
QZ_HANDLER(F_Sqrt);
QZ_HANDLER(F_Sqr);
QZ_HANDLER(F_Exp);
QZ_HANDLER(F_Ln);
QZ_HANDLER(F_Log2);
QZ_HANDLER(F_Log10);
QZ_HANDLER(F_Sin);
QZ_HANDLER(F_Cos);
QZ_HANDLER(F_Tan);
QZ_HANDLER(F_ArcSin);
QZ_HANDLER(F_ArcCos);
QZ_HANDLER(F_ArcTan);
QZ_HANDLER(F_ArcTan2);
QZ_HANDLER(F_DSin);
QZ_HANDLER(F_DCos);
QZ_HANDLER(F_DTan);
QZ_HANDLER(F_DArcSin);
QZ_HANDLER(F_DArcCos);
QZ_HANDLER(F_DArcTan);
QZ_HANDLER(F_DArcTan2);
QZ_HANDLER(F_DegToRad);
QZ_HANDLER(F_RadToDeg);
QZ_HANDLER(F_Power);
QZ_HANDLER(F_Logn);
QZ_HANDLER(F_Min);
QZ_HANDLER(F_Max);
QZ_HANDLER(F_Mean);
QZ_HANDLER(F_Median);
QZ_HANDLER(F_Clamp);
QZ_HANDLER(F_Lerp);
QZ_HANDLER(F_PointDistance);
QZ_HANDLER(F_PointDirection);
QZ_HANDLER(F_LengthDirX);
QZ_HANDLER(F_LengthDirY);
QZ_HANDLER(F_PointDistance3D);
QZ_HANDLER(F_DotProduct);
QZ_HANDLER(F_DotProductNormalised);
QZ_HANDLER(F_DotProduct3D);
QZ_HANDLER(F_DotProduct3DNormalised);
QZ_HANDLER(F_MathSetEpsilon);
QZ_HANDLER(F_MathGetEpsilon);
QZ_HANDLER(F_AngleDifference);

// string_functions.cpp
QZ_HANDLER(F_String);
QZ_HANDLER(F_StringFormat);
QZ_HANDLER(F_Chr);
QZ_HANDLER(F_AnsiChar);
QZ_HANDLER(F_Ord);
QZ_HANDLER(F_StringLength);
QZ_HANDLER(F_StringPos);
QZ_HANDLER(F_StringCopy);
QZ_HANDLER(F_StringCharAt);
QZ_HANDLER(F_StringOrdAt);
QZ_HANDLER(F_StringByteLength);
QZ_HANDLER(F_StringByteAt);
QZ_HANDLER(F_StringSetByteAt);
QZ_HANDLER(F_StringDelete);
QZ_HANDLER(F_StringInsert);
QZ_HANDLER(F_StringLower);
QZ_HANDLER(F_StringUpper);
QZ_HANDLER(F_StringRepeat);
QZ_HANDLER(F_StringLetters);
QZ_HANDLER(F_StringDigits);
QZ_HANDLER(F_StringLettersDigits);
QZ_HANDLER(F_StringReplace);
QZ_HANDLER(F_StringReplaceAll);
QZ_HANDLER(F_StringCount);

// The result of a handler that reports an error and writes no number: a real
// that keeps the payload its caller prepared.
void Math_ResultKeepsPayload(RValue* result);
