// Lit counts: the rounded share and the zone rules.

#include "sonolog/meter/MeterScale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace sonolog::meter {
namespace {

TEST(MeterScaleTest, RoundedShareDividesFirstInExtendedPrecisionAndRoundsHalvesToEven) {
  const struct {
    std::int64_t A, B, D, Share;
  } cases[] = {
      {1, 2, 1, 0},  // 0.5
      {3, 2, 1, 2},  // 1.5
      {5, 2, 1, 2},  // 2.5
      {-1, 2, 1, 0}, // -0.5
      {3, 50, -9, -1},
      {3, 94, 47, 2}, // exactly 1.5 with a 64-bit significand
      {2147483647, 1, -2147483647 - 1LL, -4611686016279904256LL},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(RoundedShare(testCase.A, testCase.B, testCase.D), testCase.Share)
        << testCase.A << " / " << testCase.B << " * " << testCase.D;
  }
  // The same sum in doubles lands below the half: the precision matters.
  EXPECT_EQ(std::nearbyint(3.0 / 94.0 * 47.0), 1.0);
}

struct TScaleCase {
  TMeterScale Scale;
  int Position;
  int Lit;
};

TEST(MeterScaleTest, LitCountFollowsTheZones) {
  constexpr TMeterScale defaults{3, 2, 1, 50, 25, 25};
  const TScaleCase cases[] = {
      {defaults, INT_MIN, -128849019},
      {defaults, -100, -6},
      {defaults, -9, -1},
      {defaults, -8, 0},
      {defaults, -1, 0},
      {defaults, 0, 0},
      {defaults, 1, 0}, // paint raises it to 1
      {defaults, 24, 1},
      {defaults, 25, 2}, // 1.5
      {defaults, 41, 2},
      {defaults, 42, 3},
      {defaults, 50, 3},
      {defaults, 51, 4}, // 3, raised to the zone's first segment
      {defaults, 68, 4},
      {defaults, 69, 5},
      {defaults, 75, 5},
      {defaults, 76, 6}, // 5, raised
      {defaults, 100, 6},
      {defaults, INT_MAX, 6},
      {{5, 2, 1, 2, 25, 25}, 1, 2}, // 2.5 goes to the even 2
      {{3, 2, 1, 94, 25, 25}, 47, 2},
      {{3, 2, 0, 50, 25, 25}, 80, 5}, // no red segments: the red zone lights all
      {{3, 2, 0, 50, 25, 25}, 76, 5},
      {{0, 2, 1, 50, 25, 25}, -5, 0}, // no green span
      {{0, 2, 1, 50, 25, 25}, 1, 1},  // yellow from the start, raised
      {{3, 0, 1, 50, 25, 25}, 60, 4}, // no yellow span: 60 is red
      {{3, 2, 1, 50, 25, 0}, 75, 6},  // at the full scale of 75
      {{3, 2, 1, 50, 25, -10}, 70, 6},
      // Spans whose 32-bit sum would wrap are summed as they are.
      {{3, 2, 1, INT_MAX, INT_MAX, INT_MAX}, INT_MAX, 3},
      {{-3, 2, 1, 50, 25, 25}, 10, -1},
      {{3, 2, 1, -50, 25, 25}, -100, 6},
  };
  for (const TScaleCase& testCase : cases) {
    const TMeterScale& s = testCase.Scale;
    const int total = s.Greens + s.Yellows + s.Reds;
    EXPECT_EQ(LitCount(s, testCase.Position, total), testCase.Lit)
        << "counts " << s.Greens << "/" << s.Yellows << "/" << s.Reds << ", spans " << s.GreenMax << "/" << s.YellowMax
        << "/" << s.RedMax << ", Position " << testCase.Position;
  }
}

} // namespace
} // namespace sonolog::meter
