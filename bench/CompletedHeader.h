#pragma once
// The recorder's own 46-byte header for 44100 Hz 16-bit stereo PCM, with both
// size fields filled in for an image of ImageSize bytes: what the benchmarks
// put in front of the large images they write.

#include "platform/mm/MMSystem.h"
#include "platform/rtl/Streams.h"
#include "recorder/SoundImage.h"

#include <cstdint>

namespace bench {

inline void PutInt32(unsigned char* At, std::uint32_t Value) {
  for (int I = 0; I < 4; ++I) At[I] = static_cast<unsigned char>(Value >> (8 * I));
}

inline rtl::TMemoryStream CompletedHeader(std::int64_t ImageSize) {
  mm::WAVEFORMATEX Format{};
  Format.wFormatTag = mm::WAVE_FORMAT_PCM;
  Format.nChannels = 2;
  Format.nSamplesPerSec = 44100;
  Format.wBitsPerSample = 16;
  Format.nBlockAlign = 4;
  Format.nAvgBytesPerSec = 44100 * 4;
  rtl::TMemoryStream Header;
  recorder::WriteImageHeader(Header, Format);
  auto* Bytes = static_cast<unsigned char*>(Header.Memory());
  PutInt32(Bytes + 4, static_cast<std::uint32_t>(ImageSize - 8));
  PutInt32(Bytes + 42, static_cast<std::uint32_t>(ImageSize - recorder::ImageHeaderSize));
  return Header;
}

} // namespace bench
