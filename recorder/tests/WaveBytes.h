#pragma once
// Builds RIFF WAVE byte images field by field, so that a test shows exactly
// which bytes it feeds to a reader.

#include "sonolog/platform/mm/MMSystem.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sonolog::recorder::testing {

class TWaveBytes {
public:
  TWaveBytes& Tag(const char (&Text)[5]) { return Raw(Text, 4); }
  TWaveBytes& U32(std::uint32_t Value) {
    for (int i = 0; i < 4; ++i) FBytes.push_back(std::uint8_t(Value >> (8 * i)));
    return *this;
  }
  TWaveBytes& Format(const mm::WAVEFORMATEX& Block, std::size_t Bytes = sizeof(mm::WAVEFORMATEX)) {
    return Raw(&Block, Bytes);
  }
  TWaveBytes& Raw(const void* Data, std::size_t Bytes) {
    const std::size_t at = FBytes.size();
    FBytes.resize(at + Bytes);
    if (Bytes > 0) std::memcpy(FBytes.data() + at, Data, Bytes);
    return *this;
  }
  TWaveBytes& Fill(std::size_t Bytes, std::uint8_t Value = 0x80) {
    FBytes.resize(FBytes.size() + Bytes, Value);
    return *this;
  }
  // A counting pattern, so that played bytes can be matched to their offsets.
  TWaveBytes& Samples(std::size_t Bytes) {
    for (std::size_t i = 0; i < Bytes; ++i) FBytes.push_back(std::uint8_t(i * 7 + 1));
    return *this;
  }
  const std::vector<std::uint8_t>& Bytes() const { return FBytes; }
  std::size_t Size() const { return FBytes.size(); }

private:
  std::vector<std::uint8_t> FBytes;
};

inline mm::WAVEFORMATEX PcmFormat(int Channels, int Bits, int Rate) {
  const int align = Channels * Bits / 8;
  return {mm::WAVE_FORMAT_PCM,
          mm::WORD(Channels),
          mm::DWORD(Rate),
          mm::DWORD(Rate * align),
          mm::WORD(align),
          mm::WORD(Bits),
          0};
}

// A complete image: RIFF header, a format chunk of FormatSize bytes (the block,
// cut or zero-extended), a data chunk declaring DataSize, then SampleBytes bytes.
inline TWaveBytes WaveImage(const mm::WAVEFORMATEX& Block, std::uint32_t FormatSize, std::uint32_t DataSize,
                            std::size_t SampleBytes) {
  TWaveBytes body;
  body.Tag("fmt ").U32(FormatSize);
  const std::size_t kept = std::min<std::size_t>(FormatSize, sizeof Block);
  body.Format(Block, kept).Fill(FormatSize - kept, 0);
  body.Tag("data").U32(DataSize).Samples(SampleBytes);
  TWaveBytes image;
  image.Tag("RIFF").U32(std::uint32_t(4 + body.Size())).Tag("WAVE").Raw(body.Bytes().data(), body.Size());
  return image;
}

} // namespace sonolog::recorder::testing
