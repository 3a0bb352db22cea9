#include "recorder/LevelTable.h"

#include "platform/rtl/Exceptions.h"

namespace recorder {

TLevelRow LevelRow(int Level) {
  if (Level < 0 || Level > HighestLevel) throw rtl::ERangeError();
  return {LevelChannels[Level], LevelSamplesPerSec[Level]};
}

} // namespace recorder
