// The web build's floating-point from_chars / to_chars (platform/compat/float_chars.h) must
// read and write exactly what libstdc++ does, or JSON, logs and driver answers would differ
// between the builds. Natively both exist, so each is checked against the other here.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/compat/float_chars.h"

namespace {

// Without a format or precision, to_chars writes the shortest text that reads back as the same
// value. It adds no terminator, so the string ends at r.ptr. 64 characters are plenty, as a double
// needs 24 at most.
template <class T>
std::string StdShortest(T v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
template <class T>
std::string OurShortest(T v) {
  char buf[64];
  auto r = ml::compat::ToChars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Mixes hand-picked edge values with powers and random numbers. Infinities are included, but NaN
// is not.
std::vector<double> InterestingDoubles() {
  std::vector<double> out = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.1,
                             0.2,
                             0.3,
                             1e21,
                             1e22,
                             1e23,
                             9007199254740992.0,
                             9007199254740993.0 * 2,
                             123456789012345680000.0,
                             5e-324,
                             2.2250738585072014e-308,
                             2.2250738585072009e-308,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             1.5,
                             0.000123,
                             1e-5,
                             1e-7,
                             1234567.0,
                             12345678.9,
                             1e15,
                             1e16,
                             1e17};
  // Just below a power of two, normal doubles lie half as far apart as just above it. The range of
  // numbers that round to it is therefore lopsided, a classic source of wrong shortest digits. The
  // exponents run from the smallest denormal to the largest finite power.
  for (int e = -1074; e <= 1023; ++e) out.push_back(std::ldexp(1.0, e));  // the narrow intervals
  for (int e = -30; e <= 30; ++e) out.push_back(std::pow(10.0, e));
  // A fixed seed makes each run test the same values, so a mismatch can be reproduced.
  std::mt19937_64 rng(16);
  for (int i = 0; i < 200000; ++i) {
    // Random bits spread the values over all exponents. About one pattern in 2048 has the exponent
    // of infinity or NaN and is dropped.
    double d = std::bit_cast<double>(rng());
    if (std::isfinite(d)) out.push_back(d);
  }
  for (int i = 0; i < 50000; ++i) {
    // Shifting by 11 leaves 53 bits, which a double holds exactly; the scale runs from 2^-70 to
    // 2^69. This fills the middle range that raw bit patterns seldom hit.
    out.push_back(std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 140) - 70));
    // Ordinary two-decimal numbers from 0 to 999.99.
    out.push_back(static_cast<double>(rng() % 100000) / 100.0);
  }
  return out;
}

TEST(FloatChars, ShortestDoublesMatchLibstdcxx) {
  int bad = 0;
  for (double d : InterestingDoubles()) {
    // The count rises only on a mismatch, and the first nine are printed. Later ones still count
    // towards `bad` without flooding the output.
    if (StdShortest(d) != OurShortest(d) && ++bad < 10)
      ADD_FAILURE() << StdShortest(d) << " vs " << OurShortest(d);
  }
  EXPECT_EQ(bad, 0);
}

TEST(FloatChars, ShortestFloatsMatchLibstdcxx) {
  std::mt19937 rng(7);
  std::vector<float> values = {0.f,           -0.f,       1.f,  0.1f, 1e-45f, 1.17549435e-38f,
                               3.4028235e38f, 16777216.f, 1e10f};
  // From the smallest denormal float, 2^-149, to the largest power of two a float can hold.
  for (int e = -149; e <= 127; ++e) values.push_back(std::ldexp(1.0f, e));
  for (int i = 0; i < 300000; ++i) {
    // The generator's result type may be wider than 32 bits, and bit_cast needs a source of
    // exactly four bytes.
    float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
    if (std::isfinite(f)) values.push_back(f);
  }
  int bad = 0;
  for (float f : values) {
    if (StdShortest(f) != OurShortest(f) && ++bad < 10)
      ADD_FAILURE() << StdShortest(f) << " vs " << OurShortest(f);
  }
  EXPECT_EQ(bad, 0);
}

TEST(FloatChars, ScientificPrecisionMatchesLibstdcxx) {
  int bad = 0;
  for (double d : InterestingDoubles()) {
    // 0 leaves out the decimal point, and 16 gives 17 significant digits, enough to tell any two
    // doubles apart.
    for (int precision : {0, 6, 16}) {
      char a[400], b[400];
      auto ra = std::to_chars(a, a + sizeof a, d, std::chars_format::scientific, precision);
      auto rb = ml::compat::ToChars(b, b + sizeof b, d, std::chars_format::scientific, precision);
      if (std::string(a, ra.ptr) != std::string(b, rb.ptr) && ++bad < 10)
        ADD_FAILURE() << std::string(a, ra.ptr) << " vs " << std::string(b, rb.ptr);
    }
  }
  EXPECT_EQ(bad, 0);
}

// Texts read as the standard library reads them: same value, same end, same error.
template <class T>
void ExpectSameRead(const std::string& s, int& bad) {
  // from_chars leaves its target alone on failure, so both start from the same value; a reader
  // that writes despite an error then shows up. -7.25 is exact in float and double.
  T a = T(-7.25), b = T(-7.25);
  auto ra = std::from_chars(s.data(), s.data() + s.size(), a);
  auto rb = ml::compat::FromChars(s.data(), s.data() + s.size(), b);
  // Values are compared by their bits, which tells -0 from 0. Two NaNs count as equal whatever
  // their bits are.
  const bool same = ra.ec == rb.ec && ra.ptr == rb.ptr &&
                    (std::bit_cast<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>(a) ==
                         std::bit_cast<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>(b) ||
                     (std::isnan(a) && std::isnan(b)));
  if (!same && ++bad < 10)
    ADD_FAILURE() << "'" << s << "' (" << sizeof(T) << " bytes): " << a << " " << int(ra.ec) << " "
                  << (ra.ptr - s.data()) << " vs " << b << " " << int(rb.ec) << " "
                  << (rb.ptr - s.data());
}

// No expected results are listed, because the library's answer is the reference. The texts cover
// unfinished exponents, signs and spaces that must be refused, and digit runs too long for a
// 64-bit integer. 2.4e-324 and 2.5e-324 lie on either side of half the smallest double, where
// rounding turns from zero to that double.
TEST(FloatChars, ReadsMatchLibstdcxx) {
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "1",
                                    "1.",
                                    ".5",
                                    "-.5",
                                    ".",
                                    "-",
                                    "+1",
                                    " 1",
                                    "1e",
                                    "1e+",
                                    "1e-5",
                                    "1E5",
                                    "1e400",
                                    "-1e400",
                                    "1e-400",
                                    "0e-400",
                                    "0.0000e999999",
                                    "4.9e-324",
                                    "2.4e-324",
                                    "2.5e-324",
                                    "1e-310",
                                    "1e-45",
                                    "1e-46",
                                    "7e-46",
                                    "3.4028236e38",
                                    "3.5e38",
                                    "inf",
                                    "-Infinity",
                                    "infinit",
                                    "INF",
                                    "nan",
                                    "nan(123)",
                                    "nan(",
                                    "-nan",
                                    "0x1p3",
                                    "00012",
                                    "1.5.2",
                                    "1e5e5",
                                    "123456789012345678901234567890",
                                    "0.000000000000000000000000000000000000000000000000000000001",
                                    "1_000",
                                    "9" + std::string(400, '9'),
                                    "2.2250738585072011e-308",
                                    "1.17549421e-38",
                                    "1." + std::string(800, '0') + "1e-330"};
  std::mt19937_64 rng(3);
  for (double d : InterestingDoubles()) {
    // Keeps about one value in eight, which holds down the running time while still giving tens of
    // thousands of texts.
    if (rng() % 8 != 0) continue;
    char buf[64];
    texts.push_back(std::string(buf, std::to_chars(buf, buf + sizeof buf, d).ptr));
    // 25 decimals are more than a double needs, so the reader must round a long tail correctly.
    // Reusing `buf` is fine, as the text before it has already been copied.
    texts.push_back(std::string(
        buf, std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 25).ptr));
  }
  int bad = 0;
  for (const std::string& s : texts) {
    ExpectSameRead<double>(s, bad);
    // Reading a double's text as float also exercises overflow and underflow: 1e-310 is a denormal
    // double but far below the smallest float.
    ExpectSameRead<float>(s, bad);
  }
  EXPECT_EQ(bad, 0);
}

// "0.125" needs five characters and the buffer has three. As with std::to_chars, the error comes
// with a pointer to the buffer's end, and the buffer's content is not to be relied on.
TEST(FloatChars, SmallBufferIsTooLarge) {
  char buf[3];
  auto r = ml::compat::ToChars(buf, buf + sizeof buf, 0.125);
  EXPECT_EQ(r.ec, std::errc::value_too_large);
  EXPECT_EQ(r.ptr, buf + sizeof buf);
}

}  // namespace
