// The definition form of a ds_* handler (inside the *_functions.cpp files).
#pragma once

#include "core/args.h"
#include "ds/ds_functions.h"
#include "ds/ds_value.h"

#define DS_FUNCTION(name)                                                                               \
  void name([[maybe_unused]] RValue* result, CInstance* /*self*/, CInstance* /*other*/, \
            [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)
