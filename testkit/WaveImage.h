#pragma once
// RIFF WAVE images for tests: TWaveBytes lays one out field by field, so that
// a test shows exactly which bytes it feeds a reader (broken headers among
// them); WaveImage builds the usual whole image from a few choices; WaveChunk
// and RiffWave put one together chunk by chunk; and WholeWaveData checks an
// image a recorder wrote.

#include "sonolog/platform/mm/MMSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace sonolog::testing {

class TWaveBytes {
public:
  TWaveBytes& Tag(const char (&Text)[5]) { return Raw(Text, 4); }
  TWaveBytes& U16(std::uint16_t Value) {
    for (int i = 0; i < 2; ++i) FBytes.push_back(std::uint8_t(Value >> (8 * i)));
    return *this;
  }
  TWaveBytes& U32(std::uint32_t Value) {
    for (int i = 0; i < 4; ++i) FBytes.push_back(std::uint8_t(Value >> (8 * i)));
    return *this;
  }
  // The record as a "fmt " chunk holds it, the first Bytes of it.
  TWaveBytes& Format(const mm::WAVEFORMATEX& Block, std::size_t Bytes = sizeof(mm::WAVEFORMATEX)) {
    return Raw(&Block, Bytes);
  }
  TWaveBytes& Raw(const void* Data, std::size_t Bytes) {
    const std::size_t at = FBytes.size();
    FBytes.resize(at + Bytes);
    if (Bytes > 0) std::memcpy(FBytes.data() + at, Data, Bytes);
    return *this;
  }
  TWaveBytes& Raw(const std::string& Text) { return Raw(Text.data(), Text.size()); }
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
  // The same bytes in the containers that streams, files and blobs take.
  std::string Text() const { return {FBytes.begin(), FBytes.end()}; }
  std::vector<char> Chars() const { return {FBytes.begin(), FBytes.end()}; }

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

inline mm::WAVEFORMATEX WithCbSize(mm::WAVEFORMATEX Block, mm::WORD CbSize) {
  Block.cbSize = CbSize;
  return Block;
}

// What a whole image holds. The defaults give what the recorders write: 44100 Hz
// 16-bit stereo behind an 18-byte format chunk, the 46-byte header.
struct TWave {
  mm::WAVEFORMATEX Format = PcmFormat(2, 16, 44100);
  // The format chunk's size: the record cut to it, or zero-extended.
  std::uint32_t FormatSize = 18;
  // The bytes behind the data chunk's header, which give its declared size
  // unless DataSize says otherwise.
  std::uint32_t SampleBytes = 0;
  std::optional<std::uint32_t> DataSize{};
  // Every sample byte Fill, or the counting pattern of TWaveBytes::Samples;
  // Samples, where given, stands for both SampleBytes and Fill.
  std::optional<std::uint8_t> Fill{};
  std::optional<std::string> Samples{};
  const char* DataTag = "data";
};

// A complete image: RIFF header, the format chunk, the data chunk, its RIFF
// size counting all of them.
inline TWaveBytes WaveImage(const TWave& Wave) {
  TWaveBytes body;
  body.Tag("fmt ").U32(Wave.FormatSize);
  const std::size_t kept = std::min<std::size_t>(Wave.FormatSize, sizeof Wave.Format);
  body.Format(Wave.Format, kept).Fill(Wave.FormatSize - kept, 0);
  const std::uint32_t sampleBytes = Wave.Samples ? std::uint32_t(Wave.Samples->size()) : Wave.SampleBytes;
  body.Raw(Wave.DataTag, 4).U32(Wave.DataSize.value_or(sampleBytes));
  if (Wave.Samples)
    body.Raw(*Wave.Samples);
  else if (Wave.Fill)
    body.Fill(sampleBytes, *Wave.Fill);
  else
    body.Samples(sampleBytes);
  TWaveBytes image;
  image.Tag("RIFF").U32(std::uint32_t(4 + body.Size())).Tag("WAVE").Raw(body.Bytes().data(), body.Size());
  return image;
}

// The image a recorder writes at level 5 (44100 Hz 16-bit stereo): the
// 46-byte header, then SampleBytes bytes of Fill.
inline std::string LevelFiveImage(std::uint32_t SampleBytes, char Fill = 'a') {
  return WaveImage({.SampleBytes = SampleBytes, .Fill = static_cast<std::uint8_t>(Fill)}).Text();
}

// The same, written as the tests of the readers write it: the format Block, a
// format chunk of FormatSize bytes, DataSize declared, SampleBytes present.
inline TWaveBytes WaveImage(const mm::WAVEFORMATEX& Block, std::uint32_t FormatSize, std::uint32_t DataSize,
                            std::size_t SampleBytes) {
  return WaveImage(
      {.Format = Block, .FormatSize = FormatSize, .SampleBytes = std::uint32_t(SampleBytes), .DataSize = DataSize});
}

// Chunk by chunk, for the readers that walk a file's chunks: the pieces as
// strings, which a test joins in any order, with any size it likes.
inline std::string Le16(std::uint16_t Value) { return TWaveBytes().U16(Value).Text(); }
inline std::string Le32(std::uint32_t Value) { return TWaveBytes().U32(Value).Text(); }

// A chunk as it is stored: tag, size (the body's unless given), body, and the
// pad byte after an odd-sized body.
inline std::string WaveChunk(const std::string& Tag, const std::string& Body, std::optional<std::uint32_t> Size = {}) {
  std::string chunk = Tag + Le32(Size.value_or(static_cast<std::uint32_t>(Body.size()))) + Body;
  if (Body.size() % 2 != 0) chunk += '\0';
  return chunk;
}

// The format record as a "fmt " chunk stores it without cbSize, followed by
// Extra zero bytes (cbSize and beyond).
inline std::string FormatBody(const mm::WAVEFORMATEX& Format, std::size_t Extra = 0) {
  return TWaveBytes().Format(Format, 16).Text() + std::string(Extra, '\0');
}

// "RIFF", its size (counting "WAVE" and Chunks unless given), "WAVE", Chunks.
inline std::string RiffWave(const std::string& Chunks, std::optional<std::uint32_t> RiffSize = {}) {
  return "RIFF" + Le32(RiffSize.value_or(static_cast<std::uint32_t>(4 + Chunks.size()))) + "WAVE" + Chunks;
}

// The data size of a whole recorder's image, after checking both sizes
// against its length and that it holds whole frames of 16-bit stereo; 0 when
// it is shorter than the header. Image is a std::string or a vector of bytes.
template <class TBytes>
std::uint32_t WholeWaveData(const TBytes& Image) {
  EXPECT_GE(Image.size(), 46u);
  if (Image.size() < 46) return 0;
  std::uint32_t riff = 0, data = 0;
  std::memcpy(&riff, Image.data() + 4, 4);
  std::memcpy(&data, Image.data() + 42, 4);
  EXPECT_EQ(riff, Image.size() - 8);
  EXPECT_EQ(data, Image.size() - 46);
  EXPECT_EQ(data % 4, 0u);
  return data;
}

} // namespace sonolog::testing
