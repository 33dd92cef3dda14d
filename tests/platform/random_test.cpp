// Ranges of the engine generator and the per-operation generator, replay seeds, uniformity.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/random.h"

namespace ml {
namespace {

// Checks two generators by drawing many values from fixed seeds and testing bounds, repeatability
// and spread. Random is one static generator shared by its callers, whereas each SysRandom carries
// its own sequence. A replay seed ties them together: it restarts Random and also decides the
// seeds of SysRandom objects made without one. Tests that need a known sequence therefore seed
// first and draw in a fixed order.
TEST(Random, IntRangeExcludesMaxAndReachesMin) {
  Random::InitState(12345);
  struct Case {
    int min, max;
  };
  // The range {3, 4} holds a single value, which must count as both lowest and highest.
  const Case cases[] = {{0, 2}, {-5, 5}, {3, 4}, {-10, -7}, {0, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "[" << c.min << ", " << c.max << ")");
    bool sawMin = false, sawTop = false;
    for (int i = 0; i < 20000; ++i) {
      const int v = Random::Range(c.min, c.max);
      ASSERT_GE(v, c.min);
      ASSERT_LT(v, c.max);
      sawMin |= v == c.min;
      sawTop |= v == c.max - 1;
    }
    EXPECT_TRUE(sawMin);
    EXPECT_TRUE(sawTop);
  }
  for (int i = 0; i < 1000; ++i) {
    // The width of this range does not fit in an int, so a plain max - min would overflow. Only
    // the upper bound can fail here.
    const int v = Random::Range(INT_MIN, INT_MAX);
    ASSERT_LT(v, INT_MAX);
  }
}

TEST(Random, EmptyOrReversedIntRangeGivesMin) {
  EXPECT_EQ(Random::Range(5, 5), 5);
  EXPECT_EQ(Random::Range(7, 3), 7);
  EXPECT_EQ(Random::Range(-1, -2), -1);
  // Equal float ends give exactly that value, with no rounding.
  EXPECT_EQ(Random::Range(2.5f, 2.5f), 2.5f);
}

TEST(Random, FloatRangeStaysInsideBothEnds) {
  Random::InitState(99);
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 100000; ++i) {
    const float v = Random::Range(-2.f, 3.f);
    ASSERT_GE(v, -2.f);
    // Unlike the int range, the float range may return its upper end.
    ASSERT_LE(v, 3.f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // A slice of 0.01 out of a width of 5 should get about 200 of the 100000 draws, so both ends are
  // really approached.
  EXPECT_LT(lo, -1.99f);
  EXPECT_GT(hi, 2.99f);
  for (int i = 0; i < 1000; ++i) {
    const float v = Random::value();
    ASSERT_GE(v, 0.f);
    ASSERT_LE(v, 1.f);
  }
}

TEST(SysRandom, NextStaysInHalfOpenRanges) {
  SysRandom r(7);
  bool sawZero = false, sawTop = false;
  for (int i = 0; i < 10000; ++i) {
    const int v = r.Next(6);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 6);
    sawZero |= v == 0;
    sawTop |= v == 5;
    const int w = r.Next(-3, 2);
    ASSERT_GE(w, -3);
    ASSERT_LT(w, 2);
    const double d = r.NextDouble();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
  }
  EXPECT_TRUE(sawZero);
  EXPECT_TRUE(sawTop);
  EXPECT_EQ(r.Next(0), 0);
  // A zero or negative bound gives 0, and an empty or reversed pair gives its first argument.
  EXPECT_EQ(r.Next(-4), 0);
  EXPECT_EQ(r.Next(4, 4), 4);
  EXPECT_EQ(r.Next(9, 1), 9);
}

TEST(SysRandom, SameSeedSameSequence) {
  SysRandom a(2024), b(2024), c(2025);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const int x = a.Next(1000000);
    EXPECT_EQ(x, b.Next(1000000));
    // The |= does not short-circuit, so c draws on every pass and stays in step with a and b.
    differs |= x != c.Next(1000000);
  }
  EXPECT_TRUE(differs);
}

// The positions matter to the caller: 0 to 49 come from Random, 50 to 99 from s1, 100 to 149 from
// s2, and the last is a float draw.
std::vector<int> Draw() {
  std::vector<int> out;
  for (int i = 0; i < 50; ++i) out.push_back(Random::Range(0, 1000000));
  SysRandom s1, s2;  // seeded "from the clock", which a replay seed overrides
  for (int i = 0; i < 50; ++i) out.push_back(s1.Next(1000000));
  for (int i = 0; i < 50; ++i) out.push_back(s2.Next(1000000));
  out.push_back(static_cast<int>(Random::Range(0.f, 1e6f)));
  return out;
}

TEST(Random, ReplaySeedRepeatsEveryGenerator) {
  Random::SetReplaySeed(77);
  const std::vector<int> first = Draw();
  Random::SetReplaySeed(77);
  // Draw makes new SysRandom objects here, so setting the seed must also restart the seeds they
  // are given.
  EXPECT_EQ(Draw(), first);
  EXPECT_TRUE(Random::HasReplaySeed());
  // Two clock-seeded generators within one run still differ from each other.
  EXPECT_NE(std::vector<int>(first.begin() + 50, first.begin() + 100),
            std::vector<int>(first.begin() + 100, first.begin() + 150));
  Random::SetReplaySeed(78);
  EXPECT_NE(Draw(), first);
}

// Chi-square over k buckets; with a fixed seed the result is fixed, the bound only guards
// against gross bias (p < 1e-4 for 9 or 19 degrees of freedom).
double ChiSquare(const std::vector<int>& counts, int n) {
  const double expected = static_cast<double>(n) / static_cast<double>(counts.size());
  double chi = 0;
  // With 20000 expected, a bucket of 20200 adds 200 * 200 / 20000 = 2.
  for (int c : counts) chi += (c - expected) * (c - expected) / expected;
  return chi;
}

TEST(Random, RoughlyUniform) {
  Random::InitState(4242);
  const int n = 200000;
  std::vector<int> ints(10), floats(20), sys(10);
  SysRandom s(31337);
  for (int i = 0; i < n; ++i) {
    ++ints[static_cast<size_t>(Random::Range(0, 10))];
    const float f = Random::Range(0.f, 1.f);
    // The float may be exactly 1, which would index bucket 20 of 20, so it is counted in the last
    // one.
    ++floats[std::min<size_t>(19, static_cast<size_t>(f * 20.f))];
    ++sys[static_cast<size_t>(s.Next(10))];
  }
  EXPECT_LT(ChiSquare(ints, n), 33.7);
  EXPECT_LT(ChiSquare(floats, n), 45.3);
  EXPECT_LT(ChiSquare(sys, n), 33.7);
}

}  // namespace
}  // namespace ml
