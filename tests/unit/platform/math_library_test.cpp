#include "platform/math_library.h"

#include <gtest/gtest.h>

#include <fenv.h>
#include <math.h>

#include <cstring>
#include <limits>

// The wrappers the games' executables call in place of the maths library's
// functions (this test program calls the library as usual, and the wrappers
// by name).
extern "C" {
#define QZ_MATH_WRAPPER_DECLARATION(type, name, parameters, arguments) type __wrap_##name parameters;
QZ_MATH_FUNCTIONS(QZ_MATH_WRAPPER_DECLARATION)
#undef QZ_MATH_WRAPPER_DECLARATION
}

namespace {

template <typename T>
bool SameBits(T a, T b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A wrapper and the library's own function of its name.
template <typename Function>
struct Twins {
  const char* name;
  Function* wrapped;
  Function* real;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const double kValues[] = {-kInfinity, -1e10, -2.5, -1.0, -0.75, -0.0, 0.0, 0.3,
                          0.5,        1.0,   2.5,  3.75, 1e10,  kInfinity, kNaN};

// Every wrapper gives, bit for bit, what the library's function gives: each
// is bound to the function of its name and type, and the first call (which
// loads the library) answers as the later ones do.
TEST(MathLibrary, EachWrapperGivesWhatTheLibrarysFunctionGives) {
  const Twins<double(double)> unary[] = {
      {"acos", __wrap_acos, ::acos},  {"asin", __wrap_asin, ::asin},    {"atan", __wrap_atan, ::atan},
      {"cos", __wrap_cos, ::cos},     {"exp", __wrap_exp, ::exp},       {"floor", __wrap_floor, ::floor},
      {"log", __wrap_log, ::log},     {"log10", __wrap_log10, ::log10}, {"nearbyint", __wrap_nearbyint, ::nearbyint},
      {"sin", __wrap_sin, ::sin},     {"sqrt", __wrap_sqrt, ::sqrt},    {"tan", __wrap_tan, ::tan}};
  const Twins<float(float)> unaryFloat[] = {{"floorf", __wrap_floorf, ::floorf},
                                            {"nearbyintf", __wrap_nearbyintf, ::nearbyintf},
                                            {"sqrtf", __wrap_sqrtf, ::sqrtf},
                                            {"tanf", __wrap_tanf, ::tanf}};
  const Twins<double(double, double)> binary[] = {{"atan2", __wrap_atan2, ::atan2},
                                                  {"fmax", __wrap_fmax, ::fmax},
                                                  {"fmod", __wrap_fmod, ::fmod},
                                                  {"pow", __wrap_pow, ::pow}};
  const Twins<float(float, float)> binaryFloat[] = {{"fmaxf", __wrap_fmaxf, ::fmaxf},
                                                    {"fminf", __wrap_fminf, ::fminf},
                                                    {"fmodf", __wrap_fmodf, ::fmodf},
                                                    {"hypotf", __wrap_hypotf, ::hypotf}};
  for (double x : kValues) {
    const float f = static_cast<float>(x);
    for (const auto& u : unary) EXPECT_TRUE(SameBits(u.wrapped(x), u.real(x))) << u.name << "(" << x << ")";
    for (const auto& u : unaryFloat) EXPECT_TRUE(SameBits(u.wrapped(f), u.real(f))) << u.name << "(" << f << ")";
    for (double y : kValues) {
      const float g = static_cast<float>(y);
      for (const auto& b : binary) {
        EXPECT_TRUE(SameBits(b.wrapped(x, y), b.real(x, y))) << b.name << "(" << x << ", " << y << ")";
      }
      for (const auto& b : binaryFloat) {
        EXPECT_TRUE(SameBits(b.wrapped(f, g), b.real(f, g))) << b.name << "(" << f << ", " << g << ")";
      }
    }
    // Whole numbers of what fits them (outside, the answer is unspecified).
    if (std::isfinite(x) && std::fabs(x) < 1e9) {
      EXPECT_EQ(__wrap_llround(x), ::llround(x)) << x;
      EXPECT_EQ(__wrap_lround(x), ::lround(x)) << x;
      EXPECT_EQ(__wrap_lrint(x), ::lrint(x)) << x;
    }
    int exponent = 0, realExponent = 0;
    EXPECT_TRUE(SameBits(__wrap_frexp(x, &exponent), ::frexp(x, &realExponent))) << x;
    EXPECT_EQ(exponent, realExponent) << x;
    double whole = 0, realWhole = 0;
    EXPECT_TRUE(SameBits(__wrap_modf(x, &whole), ::modf(x, &realWhole))) << x;
    EXPECT_TRUE(SameBits(whole, realWhole)) << x;
    double s = 0, c = 0;
    __wrap_sincos(x, &s, &c);
    EXPECT_TRUE(SameBits(s, ::sin(x)) && SameBits(c, ::cos(x))) << x;
    float sf = 0, cf = 0;
    __wrap_sincosf(f, &sf, &cf);
    EXPECT_TRUE(SameBits(sf, ::sinf(f)) && SameBits(cf, ::cosf(f))) << f;
  }
  // The rounding mode the wrappers set is the one the library reads.
  const int mode = ::fegetround();
  ASSERT_EQ(__wrap_fesetround(FE_UPWARD), 0);
  EXPECT_EQ(::fegetround(), FE_UPWARD);
  EXPECT_EQ(__wrap_fegetround(), FE_UPWARD);
  EXPECT_EQ(__wrap_lrint(2.25), 3);
  ::fesetround(mode);
  EXPECT_EQ(__wrap_fegetround(), mode);
}

}  // namespace
