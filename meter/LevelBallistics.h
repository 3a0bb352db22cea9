#pragma once
// Turns level readings in dBFS into a meter Position, with the ballistics of
// a peak programme meter: a louder reading shows at once (attack), the shown
// level then falls by ReleaseDbPerSecond (about 20 dB a second) until a
// reading lifts it again, so that a short peak stays visible long enough to
// be read.
//
// Time is the sound's own, given with each reading (its buffer's playing
// time), not the wall clock: the same sound gives the same movement however
// fast the machine runs or the buffers come. The release is applied per
// reading, so a peak counts as heard at its buffer's end.
//
// The scale: MinDb is Position 0 and MaxDb Position 100, linear in dB
// between them. A held level that has fallen below MinDb is let go
// (-infinity); a reading below MinDb is still held as it is, so that a quiet
// sound reads as quiet rather than as silence.
//
// ShowDbfsScale gives a Tdbmeter the zones of the default scale, so that a
// meter fed from Position shows green, yellow and red where a person setting
// a microphone expects them.
//
// The ballistics are defined here, in the header, so that a program that
// reads levels without drawing a meter (sonolog record) has them without
// loading the meter's library and the drawing libraries it brings.

#include "sonolog/platform/rtl/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sonolog::meter {

class Tdbmeter;

class TLevelBallistics {
public:
  static constexpr double DefaultMinDb = -60;
  static constexpr double DefaultMaxDb = 0;
  static constexpr double DefaultReleaseDbPerSecond = 20;

  // MinDb must lie below MaxDb, and the release be positive; otherwise
  // rtl::ERangeError.
  explicit TLevelBallistics(double MinDb = DefaultMinDb, double MaxDb = DefaultMaxDb,
                            double ReleaseDbPerSecond = DefaultReleaseDbPerSecond)
    : FMinDb(MinDb), FMaxDb(MaxDb), FRelease(ReleaseDbPerSecond) {
    if (!(MinDb < MaxDb) || !(ReleaseDbPerSecond > 0) || !std::isfinite(MinDb) || !std::isfinite(MaxDb))
      throw rtl::ERangeError();
  }

  // Forgets the held level, as for a new sound.
  void Reset() { FHeld = Nothing; }
  // A reading: Seconds of sound whose loudest sample was PeakDb dBFS
  // (-infinity for digital silence).
  void Feed(double PeakDb, double Seconds) {
    const double released = FHeld - FRelease * std::max(Seconds, 0.0);
    FHeld = std::max(released < FMinDb ? Nothing : released, PeakDb);
  }

  // The level shown, in dBFS; -infinity when nothing is held.
  double HeldDb() const { return FHeld; }
  // The held level on the 0 to 100 scale: MinDb and below 0, MaxDb and above 100.
  int Position() const {
    if (FHeld <= FMinDb) return 0;
    return std::clamp(static_cast<int>(std::lround((FHeld - FMinDb) * 100 / (FMaxDb - FMinDb))), 0, 100);
  }
  double MinDb() const { return FMinDb; }
  double MaxDb() const { return FMaxDb; }

private:
  static constexpr double Nothing = -std::numeric_limits<double>::infinity();
  double FMinDb;
  double FMaxDb;
  double FRelease;
  double FHeld = Nothing;
};

// Twenty segments of 3 dB over the default scale (-60 to 0 dBFS): green to
// -18 dBFS, yellow to -6 dBFS (the headroom a microphone is set to keep) and
// red above. Sets the six zone properties; the meter's Position stays.
void ShowDbfsScale(Tdbmeter& Meter);

} // namespace sonolog::meter
