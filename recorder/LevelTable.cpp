/*
 * Looks up a level's channel count and sample rate, refusing levels outside the table.
 */
#include "sonolog/recorder/LevelTable.h"

#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::recorder {

TLevelRow LevelRow(int Level) {
  if (Level < 0 || Level > HighestLevel) throw rtl::ERangeError();
  return {LevelChannels[Level], LevelSamplesPerSec[Level]};
}

} // namespace sonolog::recorder
