#pragma once
// The six recording formats, from the poorest (level 0) to the best (level 5).
// Only the channel count and the sample rate are stored: the bit depth, block
// alignment, byte rate and buffer size follow from them (FillWaveFormatEx).

#include <array>

namespace sonolog::recorder {

inline constexpr int LevelCount = 6;
inline constexpr int HighestLevel = LevelCount - 1;

// Even levels are 8-bit mono, odd levels 16-bit stereo; the rate doubles every two levels.
inline constexpr std::array<int, LevelCount> LevelChannels{1, 2, 1, 2, 1, 2};
inline constexpr std::array<int, LevelCount> LevelSamplesPerSec{11025, 11025, 22050, 22050, 44100, 44100};

// The row of a level; raises ERangeError outside 0 to 5.
struct TLevelRow {
  int Channels;
  int SamplesPerSec;
};
TLevelRow LevelRow(int Level);

} // namespace sonolog::recorder
