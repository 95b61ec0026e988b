// What the vertex format and vertex buffer handlers share.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/value.h"

// The number a value holds; 0 for anything else (the unchecked forms read
// their arguments through this without looking at them first).
inline double Vertex_Number(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return v.real;
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return static_cast<double>(v.v64);
    default: return 0.0;
  }
}

// Truncation toward zero to 64 bits; NaN is 0, the ends of the range hold.
inline int64_t Vertex_Int64(const RValue& v) {
  if (v.Kind() == VALUE_INT64) return v.v64;
  const double d = std::trunc(Vertex_Number(v));
  if (!(d == d)) return 0;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  if (d >= 9223372036854775807.0) return INT64_MAX;
  return static_cast<int64_t>(d);
}

// Installs the checked (true) or unchecked (false) handlers of the vertex
// writers, vertex_submit and vertex_freeze.
void Vertex_RegisterWriters(bool checked);
