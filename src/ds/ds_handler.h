// The definition forms of the ds_* handlers (inside the *_functions.cpp files).
#pragma once

#include "core/args.h"
#include "core/function_table.h"
#include "ds/ds_functions.h"
#include "ds/ds_value.h"

// A handler that reads its first `need` arguments: those the caller did not
// pass (a bytecode call with too few) read as undefined, so the readers report
// them instead of the handler reading past the caller's arguments.
#define DS_FUNCTION(name, need)                                                                   \
  static void name##_Body(RValue* result, int argc, const RValue* args);                         \
  QZ_HANDLER(name) {                                                                              \
    const HandlerArgs<need> given(argc, args);                                                    \
    name##_Body(result, argc, given);                                                             \
  }                                                                                               \
  static void name##_Body([[maybe_unused]] RValue* result, [[maybe_unused]] int argc,            \
                          [[maybe_unused]] const RValue* args)

