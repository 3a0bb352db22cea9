#pragma once
// The level of a buffer of sound: per channel the peak and the RMS in dBFS,
// and the samples at full scale counted across buffers.
//
// dBFS is relative to the largest magnitude a sample can have (32768 in 16
// bits, 128 in 8 bits): a sample of -32768 peaks at 0 dBFS, a full-scale
// square wave has an RMS of 0 dBFS and a full-scale sine one of -3.01 dBFS.
// Digital silence is -infinity. A sample at full scale is a clip: 32767 or
// -32768 in 16 bits, 255 or 0 in 8 bits.
//
// The formats read are 8-bit (unsigned) and 16-bit (signed, little-endian)
// PCM of 1 to MaxLevelChannels channels: those that the recorder records. For
// any other format a reading has no channels.

#include "sonolog/platform/mm/MMSystem.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace sonolog::recorder {

inline constexpr int MaxLevelChannels = 8;

struct TLevelReading {
  // The channels read: 0 before the first buffer, or for a format that has
  // no reading.
  int Channels = 0;
  // The whole frames the buffer held, and their playing time.
  std::uint32_t Frames = 0;
  double Seconds = 0;
  // Per channel; the entries past Channels are -infinity and 0.
  std::array<double, MaxLevelChannels> PeakDb;
  std::array<double, MaxLevelChannels> RmsDb;
  // Per channel, since the recording or playback began.
  std::array<std::uint64_t, MaxLevelChannels> Clips{};

  TLevelReading();
  // The peak of the loudest channel; -infinity without channels.
  double LoudestPeakDb() const;
  // The clips of all channels.
  std::uint64_t TotalClips() const;
};

// Reads the whole frames of the Count bytes at Bytes, in Format, into
// Reading: its peaks, RMS, frames and time are replaced, its clips grow by
// those found. A trailing part frame is ignored. Returns false, and leaves
// Reading with no channels, for a format that has no reading.
bool ReadLevel(const void* Bytes, std::size_t Count, const mm::WAVEFORMATEX& Format, TLevelReading& Reading);

} // namespace sonolog::recorder
