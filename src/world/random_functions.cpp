// Script handlers of the random-number functions over the game's one
// generator (core/random.h).
#include "world/random_functions.h"

#include <cstdint>
#include <limits>

#include "core/args.h"
#include "core/math_handlers.h"
#include "core/value.h"
#include "core/random.h"

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// n moved one step away from zero, so that 0 .. n is drawn inclusively; the
// ends of the 64-bit range stay where they are.
int64_t AwayFromZero(int64_t n) {
  if (n >= 0) return n == kInt64Max ? n : n + 1;
  return n == kInt64Min ? n : n - 1;
}

// lo + a draw below hi - lo + 1, in unsigned arithmetic so that no span can
// overflow; spans beyond 63 bits draw from the 63-bit range.
int64_t DrawBetween(int64_t lo, int64_t hi) {
  const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
  const int64_t below = span == 0 || span > static_cast<uint64_t>(kInt64Max) ? kInt64Max : static_cast<int64_t>(span);
  return static_cast<int64_t>(static_cast<uint64_t>(lo) + static_cast<uint64_t>(Random_Below(below)));
}

}  // namespace

void F_Random(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const double x = Arg_GetReal(a, 0);
  RValue_SetReal(result, x * Random_Real(1.0));
}

void F_RandomRange(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const double first = Arg_GetReal(a, 0);
  const double second = Arg_GetReal(a, 1);
  const double lo = second > first ? first : second;
  const double hi = second > first ? second : first;
  RValue_SetReal(result, lo + Random_Real(1.0) * (hi - lo));
}

void F_IRandom(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int64_t n = Arg_GetInt64(a, 0);
  RValue_SetReal(result, static_cast<double>(Random_Below(AwayFromZero(n))));
}

void F_IRandomRange(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int64_t first = Arg_GetInt64(a, 0);
  const int64_t second = Arg_GetInt64(a, 1);
  const int64_t lo = first < second ? first : second;
  const int64_t hi = first < second ? second : first;
  RValue_SetReal(result, static_cast<double>(DrawBetween(lo, hi)));
}

void F_RandomUseOldVersion(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Random_UseOldVersion(Arg_GetInt32(a, 0) >= 1);
  RValue_SetReal(result, 0.0);
}

// Read as unsigned, so that a seed that random_get_seed gave back (up to
// 4294967295) seeds the same sequence again; -1 still means 4294967295.
void F_RandomSetSeed(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Random_Seed(Arg_GetUInt32(a, 0));
  RValue_SetReal(result, 0.0);
}

void F_RandomGetSeed(RValue* result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(result, static_cast<double>(Random_GetSeed()));
}

void F_Randomize(RValue* result, CInstance*, CInstance*, int, RValue*) {
  const uint32_t seed = Random_Seed(Random_SeedFromClock(static_cast<uint64_t>(Random_RandomizeClock())));
  RValue_SetReal(result, static_cast<int32_t>(seed));
}

void F_Choose(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc <= 0) {
    RValue_SetReal(result, 0.0);
    return;
  }
  const int32_t k = Random_ChooseIndex(argc);
  RValue_Clear(result);
  RValue_Copy(result, &args[k]);
}
