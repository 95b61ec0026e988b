/*
 * Pins down the random generator and the functions that turn its 32-bit draws into reals, whole
 * numbers, ranges and choices. The generator is one shared state, so a test seeds it first and
 * then compares with known words. Those comparisons depend on the order and number of draws: a
 * function that drew once more or once less would shift the results after it. The fixture puts
 * seed, version and clock back after each test.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/value.h"
#include "platform/clock.h"
#include "world/random_functions.h"

namespace {

// Advances the shared generator by n words.
std::vector<uint32_t> Draw(int n) {
  std::vector<uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(Random_Next());
  return out;
}

class RandomTest : public ::testing::Test {
 protected:
  // Runs after a failed test as well, so a changed mask version or a test clock does not reach the
  // next one.
  void TearDown() override {
    Random_UseOldVersion(false);
    Random_Seed(0);
    Random_SetRandomizeClock(nullptr);
  }
};

// Seeding fills 16 state words and sets the index back to 0.
TEST_F(RandomTest, SeedZeroExpandsToTheKnownWords) {
  Random_Seed(0);
  const uint32_t expected[16] = {38, 162, 567, 1890, 6210, 20317, 849, 2811,
                                 9218, 30140, 159, 557, 1857, 6102, 19965, 32467};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(Random_State()[k], expected[k]) << k;
  EXPECT_EQ(Random_Index(), 0u);
  EXPECT_EQ(Random_GetSeed(), 0u);
}

TEST_F(RandomTest, SequencesAfterASeed) {
  struct Case {
    uint32_t seed;
    std::vector<uint32_t> words;
  };
  const Case cases[] = {
      {0, {667285549u, 363950863u, 3029101428u, 1843928084u, 2799978701u, 590879650u}},
      {12345, {3527472578u, 1874148488u, 3885052726u, 1091570812u}},
      {0xFFFFFFFFu, {589101529u, 1826095846u, 145776647u}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Random_Seed(c.seed), c.seed);
    EXPECT_EQ(Draw(static_cast<int>(c.words.size())), c.words) << c.seed;
    // The seed is remembered as given, and drawing does not change it.
    EXPECT_EQ(Random_GetSeed(), c.seed);
  }
}

TEST_F(RandomTest, TheSameSeedGivesTheSameNumbersAndTheMasksAgree) {
  Random_Seed(777);
  const std::vector<uint32_t> first = Draw(100);
  Random_Seed(777);
  EXPECT_EQ(Draw(100), first);
  // The old version is switched on before seeding again, and seed 777 must still give the same 100
  // words.
  Random_UseOldVersion(true);
  Random_Seed(777);
  EXPECT_EQ(Draw(100), first);
}

TEST_F(RandomTest, RealsStayBelowTheirLimit) {
  Random_Seed(0);
  // 667285549 / 2^32 is the first draw after seed 0.
  EXPECT_DOUBLE_EQ(Random_Real(1.0), 667285549.0 / 4294967296.0);
  // The second draw divided by 2^32 is about 0.0847, so a limit of 10 gives about 0.847. A draw is
  // at most 2^32 - 1, which keeps the quotient below 1.
  EXPECT_DOUBLE_EQ(Random_Real(10.0), 363950863.0 / 4294967296.0 * 10.0);
  for (int i = 0; i < 1000; ++i) {
    const double r = Random_Real(3.0);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 3.0);
  }
}

// The sign of the limit is dropped: -10 gives 363950863 % 10, which is 3. INT32_MIN has the
// magnitude 2147483648, which fits only an unsigned 32-bit number.
TEST_F(RandomTest, WholeNumbersBelowAMagnitude) {
  Random_Seed(0);
  EXPECT_EQ(Random_Int(10), 667285549u % 10);
  EXPECT_EQ(Random_Int(-10), 363950863u % 10);
  EXPECT_EQ(Random_Int(INT32_MIN), 3029101428u % 2147483648u);
  // 0 is no range: nothing is drawn.
  EXPECT_EQ(Random_Int(0), 0u);
  // This is the fourth word after seed 0, so the three calls with a range drew one word each and
  // the call with 0 drew none.
  EXPECT_EQ(Random_Next(), 1843928084u);
}

TEST_F(RandomTest, BelowTakesTwoDrawsLowWordFirst) {
  Random_Seed(0);
  // The first draw is the low word and the second the high word; the mask clears the top bit so
  // that the number is not negative as a signed value.
  const uint64_t r = ((uint64_t{363950863u} << 32) | 667285549u) & 0x7FFFFFFFFFFFFFFFull;
  EXPECT_EQ(Random_Below(10), static_cast<int64_t>(r % 10));
  Random_Seed(0);
  EXPECT_EQ(Random_Below(-10), -static_cast<int64_t>(r % 10));
  Random_Seed(0);
  // The magnitude 2^63 is greater than any masked r, so the remainder is r itself, with the sign
  // turned.
  EXPECT_EQ(Random_Below(INT64_MIN), static_cast<int64_t>(0) - static_cast<int64_t>(r));
  EXPECT_EQ(Random_Below(0), 0);
}

// The ends may come in either order and both can be drawn. With five possible values, 2000 draws
// from a fixed seed are plenty to meet 3 and 7, and the outcome is the same on each run.
TEST_F(RandomTest, RangesIncludeBothEndsInEitherOrder) {
  Random_Seed(42);
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 2000; ++i) {
    const int32_t v = Random_IntRange(7, 3);
    ASSERT_GE(v, 3);
    ASSERT_LE(v, 7);
    sawLow |= v == 3;
    sawHigh |= v == 7;
    const int32_t up = Random_IntUpTo(-4);
    ASSERT_GE(up, -4);
    ASSERT_LE(up, 0);
  }
  EXPECT_TRUE(sawLow);
  EXPECT_TRUE(sawHigh);
  // The full 32-bit span does not overflow.
  for (int i = 0; i < 100; ++i) (void)Random_IntRange(INT32_MIN, INT32_MAX);
  EXPECT_EQ(Random_IntRange(5, 5), 5);
}

TEST_F(RandomTest, ChooseCopiesOneValueInItsOwnKind) {
  RValue a, b, c, result;
  // The locals start with undefined contents, so they are marked empty before a setter writes to
  // them.
  RValue_MarkEmpty(&a);
  RValue_MarkEmpty(&b);
  RValue_MarkEmpty(&c);
  RValue_MarkEmpty(&result);
  RValue_SetReal(&a, 1.5);
  RValue_SetString(&b, "two");
  RValue_SetInt32(&c, 3);
  RValue* values[] = {&a, &b, &c};
  Random_Seed(0);
  Random_Choose(&result, 3, values);
  // 667285549 % 3 == 1.
  ASSERT_EQ(result.Kind(), VALUE_STRING);
  // The chosen text is shared, not duplicated: both values point to one string with two
  // references.
  EXPECT_EQ(result.str, b.str);
  EXPECT_EQ(b.str->refCount, 2);
  // With nothing to choose from the result is real 0, and overwriting the result gives up its
  // reference to the text.
  Random_Choose(&result, 0, values);
  EXPECT_EQ(result.Kind(), VALUE_REAL);
  EXPECT_EQ(result.real, 0.0);
  EXPECT_EQ(b.str->refCount, 1);
  RValue_Clear(&b);
}

TEST_F(RandomTest, ChooseIndexRoundsThroughSinglePrecisionAndStaysInRange) {
  Random_Seed(9);
  for (int i = 0; i < 1000; ++i) {
    // Single precision cannot hold 2147483647 and rounds it to 2147483648, so this count is where
    // an index could come out too large.
    const int32_t k = Random_ChooseIndex(INT32_MAX);
    ASSERT_GE(k, 0);
    ASSERT_LT(k, INT32_MAX);
  }
}

TEST_F(RandomTest, ClockSeedMixesBothHalves) {
  const uint64_t t = 0x0000000512345678ull;
  const uint32_t lo = 0x12345678u, hi = 5u;
  // Worked through: hi + lo is 0x1234567D, the upper half of lo turns it into 0x12344449, and lo
  // shifted left by 16 gives 0x444C4449.
  EXPECT_EQ(Random_SeedFromClock(t), (hi + lo) ^ 0x1234u ^ (lo << 16));
}

TEST_F(RandomTest, RandomizeSeedsFromTheClockItIsGiven) {
  // A fixed clock makes the seed predictable, so a second F_Randomize must repeat the same draws.
  Random_SetRandomizeClock([]() -> int64_t { return 0x0000000512345678ll; });
  RValue result = {};
  RValue_MarkEmpty(&result);
  F_Randomize(&result, nullptr, nullptr, 0, nullptr);
  const uint32_t seed = Random_SeedFromClock(0x0000000512345678ull);
  EXPECT_EQ(Random_GetSeed(), seed);
  // The script gets the seed as a signed 32-bit number, so a seed with its top bit set would read
  // as negative.
  EXPECT_EQ(result.real, static_cast<int32_t>(seed));
  const std::vector<uint32_t> first = Draw(4);
  F_Randomize(&result, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Draw(4), first);
  // Without a clock of its own, the monotonic clock.
  Random_SetRandomizeClock(nullptr);
  const int64_t before = Platform_GetTimeMicros();
  const int64_t read = Random_RandomizeClock();
  // The default reading must fall between two readings of the monotonic clock taken around it.
  EXPECT_GE(read, before);
  EXPECT_LE(read, Platform_GetTimeMicros());
}

TEST_F(RandomTest, TheStaticSetUpSeedsWithZero) {
  // Another seed comes first, so a set-up that did nothing would be noticed.
  Random_Seed(99);
  Random_StaticInit();
  EXPECT_EQ(Random_GetSeed(), 0u);
  EXPECT_EQ(Draw(2), (std::vector<uint32_t>{667285549u, 363950863u}));
}

}  // namespace
