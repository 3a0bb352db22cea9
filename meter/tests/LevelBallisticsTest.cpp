// The meter's ballistics: attack, release in the sound's own time, the scale
// that a range of dB makes, and what falls off the bottom of it.

#include "sonolog/meter/LevelBallistics.h"
#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sonolog::meter {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

// A second of silence after a full-scale peak releases the level by 20 dB,
// however the second is cut into readings.
TEST(LevelBallisticsTest, ReleasesTwentyDecibelsASecondHoweverTheSoundIsCut) {
  for (const int pieces : {1, 16, 1000}) {
    SCOPED_TRACE(pieces);
    TLevelBallistics level;
    level.Feed(0, 0.01);
    for (int piece = 0; piece < pieces; ++piece) level.Feed(-Inf, 1.0 / pieces);
    EXPECT_NEAR(level.HeldDb(), -20, 1e-9);
    EXPECT_EQ(level.Position(), 67);
  }
}

// A louder reading lifts the held level at once; a quieter one shows only
// once the release has brought the held level below it.
TEST(LevelBallisticsTest, AttackIsImmediateAndAQuieterPeakWaitsForTheRelease) {
  TLevelBallistics level;
  level.Feed(-20, 0.1);
  EXPECT_DOUBLE_EQ(level.HeldDb(), -20);
  level.Feed(-6, 0.1);
  EXPECT_DOUBLE_EQ(level.HeldDb(), -6);
  level.Feed(-20, 0.1);
  EXPECT_DOUBLE_EQ(level.HeldDb(), -8);
  level.Feed(-20, 0.7);
  EXPECT_DOUBLE_EQ(level.HeldDb(), -20);
}

// A held level that falls below the scale is let go, while a reading below
// the scale is held as it is: a quiet sound is not silence.
TEST(LevelBallisticsTest, AReleasedLevelLeavesAtTheBottomOfTheScaleAndAQuietOneStays) {
  TLevelBallistics level;
  level.Feed(-50, 0.1);
  level.Feed(-Inf, 0.4);
  EXPECT_DOUBLE_EQ(level.HeldDb(), -58);
  level.Feed(-Inf, 0.2);
  EXPECT_EQ(level.HeldDb(), -Inf);
  EXPECT_EQ(level.Position(), 0);
  level.Feed(-66.2, 0.1);
  EXPECT_DOUBLE_EQ(level.HeldDb(), -66.2);
  EXPECT_EQ(level.Position(), 0);
  level.Reset();
  EXPECT_EQ(level.HeldDb(), -Inf);
}

// Position is linear in dB over the chosen range and clamped at its ends.
TEST(LevelBallisticsTest, PositionMapsTheChosenRange) {
  struct TCase {
    double MinDb, MaxDb, Level;
    int Position;
  } cases[] = {
      {-60, 0, -40, 33},   {-60, 0, 0, 100},     {-60, 0, 3, 100},   {-60, 0, -60, 0},
      {-40, -10, -25, 50}, {-40, -10, -10, 100}, {-40, -10, -41, 0}, {-90, 0, -45, 50},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.MinDb) + " to " + std::to_string(c.MaxDb) + ": " + std::to_string(c.Level));
    TLevelBallistics level(c.MinDb, c.MaxDb);
    level.Feed(c.Level, 0.05);
    EXPECT_EQ(level.Position(), c.Position);
  }
}

TEST(LevelBallisticsTest, AnEmptyOrReversedRangeOrNoReleaseIsRefused) {
  EXPECT_THROW(TLevelBallistics(-10, -10), rtl::ERangeError);
  EXPECT_THROW(TLevelBallistics(0, -60), rtl::ERangeError);
  EXPECT_THROW(TLevelBallistics(-60, 0, 0), rtl::ERangeError);
  EXPECT_THROW(TLevelBallistics(-Inf, 0), rtl::ERangeError);
}

// The dBFS zones put green to -18 dBFS and red above -6 dBFS: twenty
// segments of 3 dB.
TEST(LevelBallisticsTest, TheDbfsScaleLightsSegmentsOfThreeDecibels) {
  controls::TForm form(nullptr);
  auto& meter = *new Tdbmeter(&form);
  meter.SetParent(&form);
  ShowDbfsScale(meter);
  EXPECT_EQ(meter.Greens() + meter.Yellows() + meter.Reds(), 20);
  EXPECT_EQ(meter.GreenMax() + meter.YellowMax() + meter.RedMax(), 100);
  TLevelBallistics level;
  level.Feed(-18, 0.05);
  EXPECT_EQ(level.Position(), meter.GreenMax());
  level.Reset();
  level.Feed(-6, 0.05);
  EXPECT_EQ(level.Position(), meter.GreenMax() + meter.YellowMax());
}

} // namespace
} // namespace sonolog::meter
