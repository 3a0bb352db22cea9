#pragma once
// The recorder's own 46-byte header for 44100 Hz 16-bit stereo PCM, with both
// size fields filled in for an image of ImageSize bytes: what the benchmarks
// put in front of the large images they write.

#include "sonolog/platform/mm/MMSystem.h"
#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/recorder/SoundImage.h"

#include <cstdint>

namespace sonolog::bench {

inline void PutInt32(unsigned char* At, std::uint32_t Value) {
  for (int i = 0; i < 4; ++i) At[i] = static_cast<unsigned char>(Value >> (8 * i));
}

inline rtl::TMemoryStream CompletedHeader(std::int64_t ImageSize) {
  mm::WAVEFORMATEX format{};
  format.wFormatTag = mm::WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 44100;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = 44100 * 4;
  rtl::TMemoryStream header;
  recorder::WriteImageHeader(header, format);
  auto* bytes = static_cast<unsigned char*>(header.Memory());
  PutInt32(bytes + 4, static_cast<std::uint32_t>(ImageSize - 8));
  PutInt32(bytes + 42, static_cast<std::uint32_t>(ImageSize - recorder::ImageHeaderSize));
  return header;
}

} // namespace sonolog::bench
