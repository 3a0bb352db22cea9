#include "sonolog/meter/LevelBallistics.h"

#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sonolog::meter {
namespace {
constexpr double Nothing = -std::numeric_limits<double>::infinity();
}

TLevelBallistics::TLevelBallistics(double MinDb, double MaxDb, double ReleaseDbPerSecond)
  : FMinDb(MinDb), FMaxDb(MaxDb), FRelease(ReleaseDbPerSecond), FHeld(Nothing) {
  if (!(MinDb < MaxDb) || !(ReleaseDbPerSecond > 0) || !std::isfinite(MinDb) || !std::isfinite(MaxDb))
    throw rtl::ERangeError();
}

void TLevelBallistics::Reset() { FHeld = Nothing; }

void TLevelBallistics::Feed(double PeakDb, double Seconds) {
  const double released = FHeld - FRelease * std::max(Seconds, 0.0);
  FHeld = std::max(released < FMinDb ? Nothing : released, PeakDb);
}

int TLevelBallistics::Position() const {
  if (FHeld <= FMinDb) return 0;
  return std::clamp(static_cast<int>(std::lround((FHeld - FMinDb) * 100 / (FMaxDb - FMinDb))), 0, 100);
}

void ShowDbfsScale(Tdbmeter& Meter) {
  Meter.setgreenmax(70);
  Meter.setyellowmax(20);
  Meter.setredmax(10);
  Meter.setgreens(14);
  Meter.setyellows(4);
  Meter.setreds(2);
}

} // namespace sonolog::meter
