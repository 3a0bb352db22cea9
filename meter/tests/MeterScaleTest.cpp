// Lit counts: the rounded share and the zone rules.

#include "meter/MeterScale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace meter {
namespace {

TEST(MeterScaleTest, RoundedShareDividesFirstInExtendedPrecisionAndRoundsHalvesToEven) {
  const struct {
    std::int64_t A, B, D, Share;
  } Cases[] = {
      {1, 2, 1, 0},  // 0.5
      {3, 2, 1, 2},  // 1.5
      {5, 2, 1, 2},  // 2.5
      {-1, 2, 1, 0}, // -0.5
      {3, 50, -9, -1},
      {3, 94, 47, 2}, // exactly 1.5 with a 64-bit significand
      {2147483647, 1, -2147483647 - 1LL, -4611686016279904256LL},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(RoundedShare(Case.A, Case.B, Case.D), Case.Share) << Case.A << " / " << Case.B << " * " << Case.D;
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
  constexpr TMeterScale Default{3, 2, 1, 50, 25, 25};
  const TScaleCase Cases[] = {
      {Default, INT_MIN, -128849019},
      {Default, -100, -6},
      {Default, -9, -1},
      {Default, -8, 0},
      {Default, -1, 0},
      {Default, 0, 0},
      {Default, 1, 0}, // paint raises it to 1
      {Default, 24, 1},
      {Default, 25, 2}, // 1.5
      {Default, 41, 2},
      {Default, 42, 3},
      {Default, 50, 3},
      {Default, 51, 4}, // 3, raised to the zone's first segment
      {Default, 68, 4},
      {Default, 69, 5},
      {Default, 75, 5},
      {Default, 76, 6}, // 5, raised
      {Default, 100, 6},
      {Default, INT_MAX, 6},
      {{5, 2, 1, 2, 25, 25}, 1, 2},  // 2.5 goes to the even 2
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
  for (const TScaleCase& Case : Cases) {
    const TMeterScale& S = Case.Scale;
    const int Total = S.Greens + S.Yellows + S.Reds;
    EXPECT_EQ(LitCount(S, Case.Position, Total), Case.Lit)
        << "counts " << S.Greens << "/" << S.Yellows << "/" << S.Reds << ", spans " << S.GreenMax << "/"
        << S.YellowMax << "/" << S.RedMax << ", Position " << Case.Position;
  }
}

} // namespace
} // namespace meter
