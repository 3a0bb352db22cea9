#pragma once
// The level a person sets a microphone by, as the program shows it: the
// component's level readings (OnLevel) through the meter's ballistics, the
// held peak on a -60 to 0 dBFS scale, and the clips counted over every
// reading taken, across the recordings or playbacks of a run.

#include "sonolog/meter/LevelBallistics.h"
#include "sonolog/recorder/SoundLevel.h"

#include <cstdint>
#include <string>

namespace sonolog {

// A level as "-12.3 dBFS", or "-inf dBFS" for silence.
std::string DbfsText(double Db);

class TProgrammeLevel {
public:
  // Forgets the held level and the clips, as for a new take.
  void Reset();
  // From here on readings come from a new recording or playback, whose clip
  // count starts at 0 again: the clips so far are kept beside it.
  void NextSound() { FClipsBefore = FClips; }
  // A component's reading of its last buffer.
  void Take(const recorder::TLevelReading& Reading);

  // The held peak in dBFS; -infinity for silence.
  double PeakDb() const { return FBallistics.HeldDb(); }
  // The held peak on the meter's 0 to 100 scale.
  int Position() const { return FBallistics.Position(); }
  std::uint64_t Clips() const { return FClips; }
  // "peak -12.3 dBFS   clips 0", with "-inf" for silence.
  std::string Text() const;

private:
  meter::TLevelBallistics FBallistics;
  std::uint64_t FClipsBefore = 0;
  std::uint64_t FClips = 0;
};

} // namespace sonolog
