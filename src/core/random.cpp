/*
 * Holds one process-wide generator and turns its 32-bit outputs into reals, bounded integers,
 * ranges and picks from a list. Each draw goes through Random_Next, which changes the shared words
 * and index, so the number and order of draws decide all later results. Reseeding resets the words
 * and the index but keeps the mask chosen through Random_UseOldVersion.
 */
#include "core/random.h"

#include <cmath>

#include "core/value.h"
#include "core/game_clock.h"

namespace {

struct Generator {
  uint32_t state[16] = {};
  uint32_t index = 0;
  uint32_t seed = 0;
  uint32_t mask = kRandomMask;
};

Generator g_random;

}  // namespace

uint32_t Random_Seed(uint32_t seed) {
  g_random.seed = seed;
  uint32_t w = seed;
  for (uint32_t& word : g_random.state) {
    // The recurrence keeps only bits 16..30 of each product, and feeds that
    // (not the full product) to the next word.
    const int32_t product = static_cast<int32_t>(w * 214013u + 2531011u);
    // Seed 0 gives the sum 2531011 and the word 38; 38 then gives 10663505 and the word 162.
    w = static_cast<uint32_t>(product >> 16) & 0x7FFF;
    word = w;
  }
  g_random.index = 0;
  return seed;
}

uint32_t Random_GetSeed() { return g_random.seed; }

void Random_UseOldVersion(bool old) { g_random.mask = old ? kRandomMaskOld : kRandomMask; }

uint32_t Random_Next() {
  uint32_t* s = g_random.state;
  uint32_t i = g_random.index;
  uint32_t a = s[i];
  // The index walks downwards and unsigned wrap keeps it in the ring: at index 0, i - 3 lands on
  // word 13 and i - 7 on word 9.
  uint32_t c = s[(i - 3) & 15];
  const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(i - 7) & 15];
  c ^= c >> 11;
  a = s[i] = b ^ c;
  const uint32_t d = a ^ ((a << 5) & g_random.mask);
  i = (i - 1) & 15;
  g_random.index = i;
  a = s[i];
  // The returned word stays in the state and is the next call's s[i].
  s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  return s[i];
}

double Random_Real(double x) {
  // The scaling is exact in a double, so r stays below 1. A draw is spent even when x is 0.
  const double r = static_cast<double>(Random_Next()) * (1.0 / 4294967296.0);
  return x == 1.0 ? r : r * x;
}

uint32_t Random_Int(int32_t n) {
  if (n == 0) return 0;
  // Negating as unsigned avoids signed overflow: the lowest int32_t gives 2147483648.
  const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  return Random_Next() % magnitude;
}

int64_t Random_Below(int64_t n) {
  if (n == 0) return 0;
  // Separate statements fix the order: the first draw is the low half.
  const uint64_t lo = Random_Next();
  const uint64_t hi = Random_Next();
  const uint64_t r = ((hi << 32) | lo) & 0x7FFFFFFFFFFFFFFFull;
  const uint64_t magnitude = n < 0 ? 0ull - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const int64_t k = static_cast<int64_t>(r % magnitude);
  return n < 0 ? -k : k;
}

int32_t Random_IntRange(int32_t a, int32_t b) {
  const int64_t lo = a < b ? a : b;
  // With a = 7 and b = 3 the span is 4, so Random_Below(5) adds 0 to 4 to 3. Equal bounds still
  // spend two draws.
  const int64_t span = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  return static_cast<int32_t>(lo + Random_Below((span < 0 ? -span : span) + 1));
}

int32_t Random_IntUpTo(int32_t n) {
  const int64_t wide = n;
  // The bound moves one away from zero to include n: -3 becomes -4, giving 0 down to -3.
  return static_cast<int32_t>(Random_Below(wide >= 0 ? wide + 1 : wide - 1));
}

int32_t Random_ChooseIndex(int32_t count) {
  // The draw passes through single precision, which can round it up to count.
  const float drawn = static_cast<float>(Random_Int(count));
  int32_t k = static_cast<int32_t>(std::floor(drawn));
  // For count 16777220, a draw of 16777219 rounds to 16777220 and is brought back to 16777219.
  if (k >= count) k = count - 1;
  return k;
}

void Random_Choose(RValue* result, int32_t count, RValue** values) {
  // An empty list spends no draw.
  if (count <= 0 || !values) {
    RValue_SetReal(result, 0.0);
    return;
  }
  const int32_t k = Random_ChooseIndex(count);
  RValue_Clear(result);
  if (values[k]) RValue_Copy(result, values[k]);
  else RValue_SetReal(result, 0.0);
}

namespace {
RandomClock g_randomizeClock = nullptr;
}  // namespace

void Random_SetRandomizeClock(RandomClock clock) { g_randomizeClock = clock; }

int64_t Random_RandomizeClock() { return g_randomizeClock ? g_randomizeClock() : Clock_MonotonicMicros(); }

uint32_t Random_SeedFromClock(uint64_t micros) {
  const uint32_t lo = static_cast<uint32_t>(micros);
  const uint32_t hi = static_cast<uint32_t>(micros >> 32);
  // For 0x100020003 the sum is 0x20004, middle is 2 and the shifted low half is 0x30000, giving
  // 0x10006.
  const uint32_t middle = (lo >> 16) & 0xFFFF;
  return (hi + lo) ^ middle ^ (lo << 16);
}

// Before any seeding all words are 0, and every draw from them would be 0.
void Random_StaticInit() { Random_Seed(0); }

// Points at the live words, so later draws change what the caller sees.
const uint32_t* Random_State() { return g_random.state; }
uint32_t Random_Index() { return g_random.index; }
