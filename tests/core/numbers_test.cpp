/*
 * Checks shortest text, two-decimal text and rounding to two decimals for doubles. Tables pin the
 * edge cases, and a seeded random test compares the two-decimal text with a slower reference that
 * works on decimal digits. Text and rounded value may differ, because round2 multiplies by 100
 * first: 2.675 gives "2.67" as text but 2.68 as a value.
 */
#include "orvanta/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using orvanta::formatFixed2;
using orvanta::formatShortest;
using orvanta::round2;

struct TextCase {
  double value;
  const char* text;
};

TEST(FormatShortest, KeepsPointZeroAndRoundTrips) {
  // Plain digits hold from 1e-6 up to 1e20; 1.5e-7 and 1e21 switch to an exponent, and those forms
  // get no ".0". The sum 0.1 + 0.2 needs 17 digits to be told apart from 0.3.
  const std::vector<TextCase> cases = {
      {12, "12.0"},
      {7.5, "7.5"},
      {0.1, "0.1"},
      {-3, "-3.0"},
      {0, "0.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789012.0, "123456789012.0"},
      {1e20, "100000000000000000000.0"},
      {1e-6, "0.000001"},
      {1e21, "1e+21"},
      {1.5e-7, "1.5e-7"},
      {-2.5e-10, "-2.5e-10"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatShortest(c.value), c.text) << c.text;
}

TEST(FormatFixed2, RoundsTheStoredValueWithHalvesAwayFromZero) {
  // Negative zero loses its sign, but -0.001 keeps it although its printed digits are all zeros.
  // Near 1e15 doubles are 0.125 apart, so the long case is still an exact half.
  const std::vector<TextCase> cases = {
      // Exact binary halves go away from zero.
      {0.125, "0.13"},
      {-0.125, "-0.13"},
      {0.375, "0.38"},
      {2.625, "2.63"},
      {-9.875, "-9.88"},
      {1000000000000000.125, "1000000000000000.13"},
      // Written as a half but stored below or above it.
      {1.005, "1.00"},
      {-1.005, "-1.00"},
      {2.675, "2.67"},
      {1.115, "1.11"},
      {0.005, "0.01"},
      {8.345, "8.35"},
      {123456.785, "123456.79"},
      // Carries into a new digit.
      {999.995, "1000.00"},
      {999.999, "1000.00"},
      {-9.999, "-10.00"},
      // Plain values and zeros.
      {12.5, "12.50"},
      {1500, "1500.00"},
      {0, "0.00"},
      {-0.0, "0.00"},
      {-0.001, "-0.00"},
      {5e-324, "0.00"},
      {1e22, "10000000000000000000000.00"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFixed2(c.value), c.text) << c.text;
}

// Independent reference: the exact decimal expansion (glibc prints every digit; 400 places are
// exact for every magnitude above 2^-340, which covers the values generated below), rounded up
// in magnitude when its third decimal is 5 or more.
std::string referenceFixed2(double value) {
  // Enough for the largest double too: a sign, 309 digits, the point, 400 decimals and the
  // terminator make 712.
  std::vector<char> buf(800);
  std::snprintf(buf.data(), buf.size(), "%.400f", value);
  std::string exact(buf.data());
  bool negative = exact.front() == '-';
  if (negative) exact.erase(0, 1);
  auto point = exact.find('.');
  std::string kept = exact.substr(0, point + 3);
  // One digit settles it: 5 or more means at or above the half, whatever follows.
  if (exact[point + 3] >= '5') {
    // Carries leftwards through nines, stepping over the point: 9.996 is kept as "9.99", turns
    // into "0.00" and gets a 1 in front, giving "10.00".
    std::size_t i = kept.size();
    while (i-- > 0) {
      if (kept[i] == '.') continue;
      if (kept[i] != '9') {
        ++kept[i];
        break;
      }
      kept[i] = '0';
      if (i == 0) kept.insert(kept.begin(), '1');
    }
  }
  // Tests the value rather than the digits, so -0.0 loses its sign and -0.001 gives "-0.00".
  return (negative && value != 0.0 ? "-" : "") + kept;
}

TEST(FormatFixed2, MatchesExactDecimalExpansionOnManyValues) {
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937_64 rng(20240501);
  std::uniform_int_distribution<long long> thousandths(-100000000, 100000000);
  std::uniform_int_distribution<long long> eighths(-1000000, 1000000);
  std::uniform_real_distribution<double> wide(-1e12, 1e12);
  std::uniform_real_distribution<double> small(-1.0, 1.0);
  for (int i = 0; i < 20000; ++i) {
    // Thousandths give decimal halves such as 1.005 that are mostly stored slightly off, and
    // eighths give exact ones such as 0.375. The other two cover large magnitudes and values near
    // zero.
    for (double value : {static_cast<double>(thousandths(rng)) / 1000.0,
                         static_cast<double>(eighths(rng)) / 8.0, wide(rng), small(rng)}) {
      ASSERT_EQ(formatFixed2(value), referenceFixed2(value)) << std::hexfloat << value;
      // round2 may differ from the exact-value text only where value x 100 lands on a half.
      ASSERT_LE(std::fabs(round2(value) - value), 0.005 + 1e-9 * std::fabs(value))
          << std::hexfloat << value;
      ASSERT_EQ(round2(round2(value)), round2(value)) << std::hexfloat << value;
    }
  }
}

TEST(Round2, RoundsTheValueTimesAHundredHalfAwayFromZero) {
  struct Case {
    double value;
    double expected;
  };
  // 1.005 x 100 stays just under 100.5, so it goes down. At 4503599627370495.5 doubles are 0.5
  // apart, so there is nothing to round and the value must come back unchanged.
  const std::vector<Case> cases = {
      {1.005, 1.0},      {0.125, 0.13},
      {-0.125, -0.13},   {2.675, 2.68},  // 267.49999... x 100 rounds to the exact half 267.5
      {1.115, 1.12},     {-2.675, -2.68},
      {8.345, 8.35},     {0.1 + 0.2, 0.3},
      {999.995, 1000.0}, {-1234.5678, -1234.57},
      {1e16, 1e16},      {4503599627370495.5, 4503599627370495.5},
      {1e300, 1e300},
  };
  for (const auto& c : cases) EXPECT_EQ(round2(c.value), c.expected) << c.value;

  // Signs are tested apart because EXPECT_EQ takes 0.0 and -0.0 as equal. Unlike formatFixed2,
  // round2 drops the sign of -0.001.
  EXPECT_FALSE(std::signbit(round2(-0.001)));
  EXPECT_FALSE(std::signbit(round2(-0.0)));
  EXPECT_EQ(round2(std::numeric_limits<double>::infinity()),
            std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(round2(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
