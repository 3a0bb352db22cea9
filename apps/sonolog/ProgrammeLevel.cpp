/*
 * Passes each reading's loudest peak through the meter ballistics and keeps a clip total that
 * carries across sounds.
 */
#include "ProgrammeLevel.h"

#include <cmath>
#include <cstdio>

namespace sonolog {

std::string DbfsText(double Db) {
  if (std::isinf(Db)) return "-inf dBFS";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f dBFS", Db);
  return text;
}

void TProgrammeLevel::Reset() {
  FBallistics.Reset();
  FClipsBefore = 0;
  FClips = 0;
}

void TProgrammeLevel::Take(const recorder::TLevelReading& Reading) {
  FBallistics.Feed(Reading.LoudestPeakDb(), Reading.Seconds);
  // Replaced rather than added to, since a reading's TotalClips counts from its own sound's start;
  // NextSound saves the earlier sounds' total in FClipsBefore.
  FClips = FClipsBefore + Reading.TotalClips();
}

std::string TProgrammeLevel::Text() const {
  return "peak " + DbfsText(PeakDb()) + "   clips " + std::to_string(FClips);
}

} // namespace sonolog
