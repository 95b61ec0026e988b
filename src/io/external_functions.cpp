/*
 * Turns the script's define, call and free functions into External_* calls, mainly by checking
 * counts and laying out arguments. Every define form ends in Define, which hands back an index;
 * the script keeps it and gives it to a call form, which passes it on with the values behind it.
 * The numbered forms are templates over the argument count, while the unnumbered ones take the
 * count from the script and check it themselves.
 */
#include "io/external_functions.h"

#include <cmath>

#include "core/args.h"
#include "core/value.h"
#include "io/external_call.h"
#include "core/runtime_error.h"

namespace {

constexpr const char* kDefineFailed = "Error defining an external function.";

// Defines and answers the index, reporting a failure.
void Define(RValue* result, const RValue* args, int32_t callType, int32_t count, const int32_t* types,
            int32_t resultType) {
  const int32_t index = External_Define(Arg_GetString(args, 0), Arg_GetString(args, 1), callType, count, types,
                                        resultType == kExternalTypeString);
  // The index goes out even when it is -1, so a script can test the result after the report.
  if (index < 0) Error_Report(kDefineFailed, false);
  RValue_SetReal(result, index);
}

// external_define1 to 4: dll, name, the argument types, the result type.
template <int N>
void DefineTyped(RValue* result, int argc, RValue* args) {
  const HandlerArgs<N + 3> a(argc, args);
  int32_t types[N];
  // With N 2 the layout is dll, name, type, type, result type: the types sit at 2 and 3 and the
  // result type at 4.
  for (int i = 0; i < N; ++i) types[i] = Arg_GetInt32(a, 2 + i);
  Define(result, a, 0, N, types, Arg_GetInt32(a, 2 + N));
}

// external_define0 and 5 to 8: dll, name, the result type; every argument real.
template <int N>
void DefineReals(RValue* result, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  // Zero is kExternalTypeReal, so the empty initializer marks every argument real. C++ has no
  // arrays of length 0, hence the one spare element when N is 0.
  int32_t types[N > 0 ? N : 1] = {};
  Define(result, a, 0, N, types, Arg_GetInt32(a, 2));
}

// external_call0 to 8: the id, then exactly N arguments.
template <int N>
void CallFixed(RValue* result, int argc, RValue* args) {
  const HandlerArgs<N + 1> a(argc, args);
  External_Call(Arg_GetInt32(a, 0), N, N > 0 ? &a[1] : nullptr, result);
}

}  // namespace

QZ_HANDLER(F_ExternalDefine) {
  if (argc < 5 || !args) {
    Error_Report("Wrong number of arguments to external_define()", false);
    return;
  }
  const int32_t n = Arg_GetInt32(args, 4);
  // Five fixed arguments come before the types, so n 2 needs argc 7.
  if (n < 0 || argc != n + 5) {
    Error_Report("Wrong number of arguments to external_define()", false);
    return;
  }
  // Has to come before the loop below, which fills an array of kExternalArgumentMax elements.
  if (n > kExternalArgumentMax) {
    Error_Report("DLL functions can have at most 16 arguments", false);
    RValue_SetReal(result, -1);
    return;
  }
  int32_t types[kExternalArgumentMax] = {};
  for (int32_t i = 0; i < n; ++i) {
    types[i] = Arg_GetInt32(args, 5 + i);
    if (n > kExternalTextArgumentMax && types[i] != kExternalTypeReal) {
      Error_Report("DLL functions with more than 4 arguments cannot have string arguments", false);
      RValue_SetReal(result, -1);
      return;
    }
  }
  Define(result, args, Arg_GetInt32(args, 2), n, types, Arg_GetInt32(args, 3));
}

QZ_HANDLER(F_ExternalDefine0) { DefineReals<0>(result, argc, args); }
QZ_HANDLER(F_ExternalDefine1) { DefineTyped<1>(result, argc, args); }
QZ_HANDLER(F_ExternalDefine2) { DefineTyped<2>(result, argc, args); }
QZ_HANDLER(F_ExternalDefine3) { DefineTyped<3>(result, argc, args); }
QZ_HANDLER(F_ExternalDefine4) { DefineTyped<4>(result, argc, args); }
QZ_HANDLER(F_ExternalDefine5) { DefineReals<5>(result, argc, args); }
QZ_HANDLER(F_ExternalDefine6) { DefineReals<6>(result, argc, args); }
QZ_HANDLER(F_ExternalDefine7) { DefineReals<7>(result, argc, args); }
QZ_HANDLER(F_ExternalDefine8) { DefineReals<8>(result, argc, args); }

QZ_HANDLER(F_ExternalCall) {
  RValue_SetReal(result, 0.0);
  if (argc < 1 || !args || argc - 1 > kExternalArgumentMax) return;
  const double id = Arg_GetReal(args, 0);
  // Checked before the conversion, as NaN, infinity or a value beyond 32 bits has no int32_t to
  // round to. lround takes halves away from zero: 2.5 calls entry 3.
  if (!std::isfinite(id) || std::fabs(id) > 2147483647.0) return;
  External_Call(static_cast<int32_t>(std::lround(id)), argc - 1, args + 1, result);
}

QZ_HANDLER(F_ExternalCall0) { CallFixed<0>(result, argc, args); }
QZ_HANDLER(F_ExternalCall1) { CallFixed<1>(result, argc, args); }
QZ_HANDLER(F_ExternalCall2) { CallFixed<2>(result, argc, args); }
QZ_HANDLER(F_ExternalCall3) { CallFixed<3>(result, argc, args); }
QZ_HANDLER(F_ExternalCall4) { CallFixed<4>(result, argc, args); }
QZ_HANDLER(F_ExternalCall5) { CallFixed<5>(result, argc, args); }
QZ_HANDLER(F_ExternalCall6) { CallFixed<6>(result, argc, args); }
QZ_HANDLER(F_ExternalCall7) { CallFixed<7>(result, argc, args); }
QZ_HANDLER(F_ExternalCall8) { CallFixed<8>(result, argc, args); }

QZ_HANDLER(F_ExternalFree) {
  const HandlerArgs<1> a(argc, args);
  External_Free(Arg_GetString(a, 0));
}
