// The C library's maths (libm), loaded the first time a game's executable
// calls one of its functions rather than when the process starts: mapping,
// relocating and starting the library took about 0.2 ms of every start here,
// near a tenth of the whole start of a game that computes nothing.
//
// The games' executables are linked with their references to these functions
// turned to the wrappers here (the linker's --wrap, see qz_static_cxx_runtime
// in the top CMakeLists.txt), so that nothing they hold names the library.
// Each wrapper calls through a pointer that first leads to the loader and
// then straight to the library's function: after the first call, a call
// costs what a call through the linkage table costs. The sanitizers' builds
// link the library as usual.
//
// X(return type, name, parameters, arguments): every function of the library
// that the run-time or the libraries it carries call. One missing from here
// still works (the linker then binds it as usual), but brings the library
// back into every start.
#pragma once

#define QZ_MATH_FUNCTIONS(X)                                   \
  X(double, acos, (double a), (a))                             \
  X(double, asin, (double a), (a))                             \
  X(double, atan, (double a), (a))                             \
  X(double, atan2, (double a, double b), (a, b))               \
  X(double, cos, (double a), (a))                              \
  X(double, exp, (double a), (a))                              \
  X(int, fegetround, (), ())                                   \
  X(int, fesetround, (int a), (a))                             \
  X(double, floor, (double a), (a))                            \
  X(float, floorf, (float a), (a))                             \
  X(double, fmax, (double a, double b), (a, b))                \
  X(float, fmaxf, (float a, float b), (a, b))                  \
  X(float, fminf, (float a, float b), (a, b))                  \
  X(double, fmod, (double a, double b), (a, b))                \
  X(float, fmodf, (float a, float b), (a, b))                  \
  X(double, frexp, (double a, int* b), (a, b))                 \
  X(float, hypotf, (float a, float b), (a, b))                 \
  X(long long, llround, (double a), (a))                       \
  X(double, log, (double a), (a))                              \
  X(double, log10, (double a), (a))                            \
  X(long, lrint, (double a), (a))                              \
  X(long, lround, (double a), (a))                             \
  X(double, modf, (double a, double* b), (a, b))               \
  X(double, nearbyint, (double a), (a))                        \
  X(float, nearbyintf, (float a), (a))                         \
  X(double, pow, (double a, double b), (a, b))                 \
  X(double, sin, (double a), (a))                              \
  X(void, sincos, (double a, double* b, double* c), (a, b, c)) \
  X(void, sincosf, (float a, float* b, float* c), (a, b, c))   \
  X(double, sqrt, (double a), (a))                             \
  X(float, sqrtf, (float a), (a))                              \
  X(double, tan, (double a), (a))                              \
  X(float, tanf, (float a), (a))

// Loads the library now (when no call has yet), among the program's own: a
// game's extension library that calls its functions without naming it
// finds them there, as when every start loaded it.
void Math_LoadLibrary();
