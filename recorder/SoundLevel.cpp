#include "sonolog/recorder/SoundLevel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sonolog::recorder {
namespace {

constexpr double Silence = -std::numeric_limits<double>::infinity();

// The samples are summed in Lanes lanes, lane k taking the samples whose
// index is k modulo Lanes, so that a block of them fits a vector register;
// a lane's samples all belong to one channel when the channel count divides
// Lanes. Other channel counts take one sample at a time (SumByChannel).
constexpr int Lanes = 8;

struct TSums {
  std::array<std::int32_t, Lanes> Low{};
  std::array<std::int32_t, Lanes> High{};
  std::array<std::uint64_t, Lanes> Squares{};
  std::array<std::uint64_t, Lanes> Clips{};
};

// A sample as a signed number on the scale of full scale (32768 or 128).
template <int Bits>
std::int32_t SampleAt(const std::uint8_t* At) {
  if constexpr (Bits == 8) {
    return std::int32_t{At[0]} - 128;
  } else if constexpr (std::endian::native == std::endian::little) {
    std::int16_t sample;
    std::memcpy(&sample, At, sizeof sample);
    return sample;
  } else {
    return static_cast<std::int16_t>(At[0] | At[1] << 8);
  }
}

template <int Bits>
void SumOne(std::int32_t Sample, int Lane, TSums& Sums) {
  constexpr std::int32_t highest = Bits == 8 ? 127 : 32767;
  Sums.Low[Lane] = std::min(Sums.Low[Lane], Sample);
  Sums.High[Lane] = std::max(Sums.High[Lane], Sample);
  Sums.Squares[Lane] += static_cast<std::uint64_t>(Sample * Sample);
  Sums.Clips[Lane] += static_cast<std::uint64_t>(Sample == highest || Sample == -highest - 1);
}

#if defined(__SSE2__)
// The vector kernel: eight 16-bit lanes, the 8-bit samples widened to them.
// Squares go through _mm_madd_epi16 with the odd and even samples kept
// apart, so that each 32-bit product is one sample's square (at most 2^30):
// two vectors' worth fit 32 bits, and are then widened into 64-bit sums.
// 8-bit samples square to at most 2^14, so their squares gather in 32 bits
// between two takings of the clips and are widened only then.
template <int Bits>
class TVectorSums {
public:
  TVectorSums() : FHighest(_mm_set1_epi16(Bits == 8 ? 127 : 32767)) {}

  // Two vectors of eight samples each, lane k of both being sample k of eight.
  void Add(__m128i A, __m128i B) {
    FLow = _mm_min_epi16(FLow, _mm_min_epi16(A, B));
    FHigh = _mm_max_epi16(FHigh, _mm_max_epi16(A, B));
    // Full scale either way: x ^ (x >> 15) folds -Highest - 1 onto Highest.
    const __m128i clipA = _mm_cmpeq_epi16(_mm_xor_si128(A, _mm_srai_epi16(A, 15)), FHighest);
    const __m128i clipB = _mm_cmpeq_epi16(_mm_xor_si128(B, _mm_srai_epi16(B, 15)), FHighest);
    FClips = _mm_sub_epi16(_mm_sub_epi16(FClips, clipA), clipB);
    const __m128i evenMask = _mm_set1_epi32(0xFFFF);
    const __m128i evenA = _mm_and_si128(A, evenMask), evenB = _mm_and_si128(B, evenMask);
    const __m128i oddA = _mm_srli_epi32(A, 16), oddB = _mm_srli_epi32(B, 16);
    const __m128i even = _mm_add_epi32(_mm_madd_epi16(evenA, evenA), _mm_madd_epi16(evenB, evenB));
    const __m128i odd = _mm_add_epi32(_mm_madd_epi16(oddA, oddA), _mm_madd_epi16(oddB, oddB));
    if constexpr (Bits == 8) {
      FEven32 = _mm_add_epi32(FEven32, even);
      FOdd32 = _mm_add_epi32(FOdd32, odd);
    } else {
      Widen(even, FEven);
      Widen(odd, FOdd);
    }
    // Each lane's clip count grows by at most 2 a call: taken out well before 2^15.
    if (++FCalls == 8192) TakeClips();
  }

  // Adds the lanes' sums into Sums.
  void Into(TSums& Sums) {
    TakeClips();
    alignas(16) std::int16_t low[Lanes], high[Lanes];
    alignas(16) std::uint64_t even[4], odd[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(low), FLow);
    _mm_store_si128(reinterpret_cast<__m128i*>(high), FHigh);
    _mm_store_si128(reinterpret_cast<__m128i*>(even), FEven[0]);
    _mm_store_si128(reinterpret_cast<__m128i*>(even + 2), FEven[1]);
    _mm_store_si128(reinterpret_cast<__m128i*>(odd), FOdd[0]);
    _mm_store_si128(reinterpret_cast<__m128i*>(odd + 2), FOdd[1]);
    for (int lane = 0; lane < Lanes; ++lane) {
      Sums.Low[lane] = std::min<std::int32_t>(Sums.Low[lane], low[lane]);
      Sums.High[lane] = std::max<std::int32_t>(Sums.High[lane], high[lane]);
      Sums.Squares[lane] += lane % 2 == 0 ? even[lane / 2] : odd[lane / 2];
      Sums.Clips[lane] += FClipTotals[lane];
    }
  }

private:
  static void Widen(__m128i Squares, __m128i (&Sum)[2]) {
    const __m128i zero = _mm_setzero_si128();
    Sum[0] = _mm_add_epi64(Sum[0], _mm_unpacklo_epi32(Squares, zero));
    Sum[1] = _mm_add_epi64(Sum[1], _mm_unpackhi_epi32(Squares, zero));
  }

  void TakeClips() {
    if constexpr (Bits == 8) {
      Widen(FEven32, FEven);
      Widen(FOdd32, FOdd);
      FEven32 = FOdd32 = _mm_setzero_si128();
    }
    alignas(16) std::int16_t clips[Lanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(clips), FClips);
    for (int lane = 0; lane < Lanes; ++lane) FClipTotals[lane] += static_cast<std::uint16_t>(clips[lane]);
    FClips = _mm_setzero_si128();
    FCalls = 0;
  }

  const __m128i FHighest;
  __m128i FLow = _mm_set1_epi16(32767);
  __m128i FHigh = _mm_set1_epi16(-32768);
  __m128i FClips = _mm_setzero_si128();
  __m128i FEven[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
  __m128i FOdd[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
  __m128i FEven32 = _mm_setzero_si128();
  __m128i FOdd32 = _mm_setzero_si128();
  std::array<std::uint64_t, Lanes> FClipTotals{};
  int FCalls = 0;
};

// Sums the leading samples in 16-byte steps; returns how many it took.
template <int Bits>
std::size_t SumVectors(const std::uint8_t* Bytes, std::size_t Samples, TSums& Sums) {
  TVectorSums<Bits> vectors;
  constexpr std::size_t step = 16;
  const std::size_t bytes = Samples * (Bits / 8) / step * step;
  if constexpr (Bits == 8) {
    const __m128i zero = _mm_setzero_si128(), middle = _mm_set1_epi16(128);
    for (std::size_t at = 0; at < bytes; at += step) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + at));
      vectors.Add(_mm_sub_epi16(_mm_unpacklo_epi8(v, zero), middle), _mm_sub_epi16(_mm_unpackhi_epi8(v, zero), middle));
    }
  } else {
    static_assert(std::endian::native == std::endian::little, "the vector kernel reads little-endian samples");
    std::size_t at = 0;
    for (; at + 2 * step <= bytes; at += 2 * step)
      vectors.Add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + at)),
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + at + step)));
    // An odd vector at the end pairs with silence, which changes no sum.
    if (at < bytes) vectors.Add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + at)), _mm_setzero_si128());
  }
  vectors.Into(Sums);
  return bytes / (Bits / 8);
}
#endif

template <int Bits>
void SumSamples(const std::uint8_t* Bytes, std::size_t Samples, TSums& Sums) {
  std::size_t i = 0;
#if defined(__SSE2__)
  i = SumVectors<Bits>(Bytes, Samples, Sums);
#endif
  for (; i < Samples; ++i) SumOne<Bits>(SampleAt<Bits>(Bytes + i * (Bits / 8)), static_cast<int>(i % Lanes), Sums);
}

// One sample at a time, each counted straight into its channel.
template <int Bits>
void SumByChannel(const std::uint8_t* Bytes, std::size_t Frames, int Channels, TSums& Sums) {
  for (std::size_t frame = 0; frame < Frames; ++frame)
    for (int channel = 0; channel < Channels; ++channel)
      SumOne<Bits>(SampleAt<Bits>(Bytes + (frame * Channels + channel) * (Bits / 8)), channel, Sums);
}

double Decibels(double Fraction) { return Fraction > 0 ? 20 * std::log10(Fraction) : Silence; }

} // namespace

TLevelReading::TLevelReading() {
  PeakDb.fill(Silence);
  RmsDb.fill(Silence);
}

double TLevelReading::LoudestPeakDb() const {
  double loudest = Silence;
  for (int channel = 0; channel < Channels; ++channel) loudest = std::max(loudest, PeakDb[channel]);
  return loudest;
}

std::uint64_t TLevelReading::TotalClips() const {
  std::uint64_t clips = 0;
  for (const std::uint64_t count : Clips) clips += count;
  return clips;
}

bool ReadLevel(const void* Bytes, std::size_t Count, const mm::WAVEFORMATEX& Format, TLevelReading& Reading) {
  const int channels = Format.nChannels;
  const int bits = Format.wBitsPerSample;
  const bool readable = Format.wFormatTag == mm::WAVE_FORMAT_PCM && (bits == 8 || bits == 16) && channels >= 1 &&
                        channels <= MaxLevelChannels && Format.nBlockAlign == channels * bits / 8;
  Reading.PeakDb.fill(Silence);
  Reading.RmsDb.fill(Silence);
  if (!readable) {
    Reading.Channels = 0;
    Reading.Frames = 0;
    Reading.Seconds = 0;
    return false;
  }
  const std::size_t frames = Count / Format.nBlockAlign;
  const auto* bytes = static_cast<const std::uint8_t*>(Bytes);
  TSums sums;
  // Lanes hold one channel each only when the channel count divides them.
  const bool laned = Lanes % channels == 0;
  if (laned)
    bits == 8 ? SumSamples<8>(bytes, frames * channels, sums) : SumSamples<16>(bytes, frames * channels, sums);
  else
    bits == 8 ? SumByChannel<8>(bytes, frames, channels, sums) : SumByChannel<16>(bytes, frames, channels, sums);

  const double full = bits == 8 ? 128 : 32768;
  for (int channel = 0; channel < channels; ++channel) {
    std::int32_t peak = 0;
    std::uint64_t squares = 0;
    std::uint64_t clips = 0;
    for (int lane = channel; lane < (laned ? Lanes : channel + 1); lane += channels) {
      peak = std::max({peak, -sums.Low[lane], sums.High[lane]});
      squares += sums.Squares[lane];
      clips += sums.Clips[lane];
    }
    Reading.PeakDb[channel] = Decibels(peak / full);
    Reading.RmsDb[channel] = frames == 0 ? Silence : Decibels(std::sqrt(double(squares) / double(frames)) / full);
    Reading.Clips[channel] += clips;
  }
  Reading.Channels = channels;
  Reading.Frames = static_cast<std::uint32_t>(frames);
  Reading.Seconds = Format.nSamplesPerSec == 0 ? 0 : double(frames) / Format.nSamplesPerSec;
  return true;
}

} // namespace sonolog::recorder
