// The game's one random generator (WELL512a over 16 words, seeded by a linear
// congruential expansion of a 32-bit seed) and the draws built on it.
#pragma once

#include <cstdint>

struct RValue;

constexpr uint32_t kRandomMask = 0xDA442D24;
constexpr uint32_t kRandomMaskOld = 0xDA442D20;

// Seeds the generator; returns the seed.
uint32_t Random_Seed(uint32_t seed);
// The seed last given (random_get_seed).
uint32_t Random_GetSeed();
void Random_UseOldVersion(bool old);
uint32_t Random_Next();
// A real in [0, x).
double Random_Real(double x);
// A whole number in [0, |n|); 0 without a draw when n is 0.
uint32_t Random_Int(int32_t n);
// A whole number in [0, |n|) with the sign of n, from a 63-bit draw; 0
// without a draw when n is 0.
int64_t Random_Below(int64_t n);
// A whole number from the smaller of a and b to the larger, both included.
int32_t Random_IntRange(int32_t a, int32_t b);
// A whole number from 0 to n included (n may be negative).
int32_t Random_IntUpTo(int32_t n);
// result becomes a copy of one of the count values, picked at random; real 0
// when there are none.
void Random_Choose(RValue* result, int32_t count, RValue** values);
// The position that choose picks among count values (count > 0).
int32_t Random_ChooseIndex(int32_t count);
// The seed that randomize derives from a clock reading in microseconds.
uint32_t Random_SeedFromClock(uint64_t micros);
// The clock randomize reads (the monotonic clock unless a build of the game
// for tests gives it a fixed one); null restores the monotonic clock.
using RandomClock = int64_t (*)();
void Random_SetRandomizeClock(RandomClock clock);
int64_t Random_RandomizeClock();

// The process's static set-up: the generator seeded with 0.
void Random_StaticInit();

// The generator's words and current index (tests and save games).
const uint32_t* Random_State();
uint32_t Random_Index();
