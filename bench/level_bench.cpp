// Reading the level of a recording buffer (ReadLevel: peak, RMS and clips of
// every sample, per channel) against a memcpy of the same bytes, the copy
// that the recorder makes of each buffer anyway. The buffer is the
// recorder's own size for each format (a sixteenth of a second in 16 bits,
// an eighth in 8 bits, at 44.1 kHz), filled with a noisy signal. Both sides
// run in alternating batches and keep their fastest (FastestBatch.h).
//
// Goal: at most 0.2 of the memcpy. Both sides are printed, with the ratio;
// the program exits with 1 when the goal is missed, so that a slower change
// shows.

#include "FastestBatch.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sonolog/recorder/SoundLevel.h"

using namespace sonolog;

namespace {

mm::WAVEFORMATEX Pcm(int Channels, int Bits) {
  const int align = Channels * Bits / 8;
  return {mm::WAVE_FORMAT_PCM, mm::WORD(Channels), 44100, mm::DWORD(44100 * align), mm::WORD(align), mm::WORD(Bits), 0};
}

double Report(int Channels, int Bits) {
  const mm::WAVEFORMATEX format = Pcm(Channels, Bits);
  const std::size_t size = format.nAvgBytesPerSec / format.wBitsPerSample;
  std::vector<std::uint8_t> buffer(size), copy(size);
  std::uint32_t noise = 12345;
  for (auto& byte : buffer) {
    noise = noise * 1664525 + 1013904223;
    byte = static_cast<std::uint8_t>(noise >> 24);
  }
  recorder::TLevelReading reading;
  const auto memcpyOnce = [&](int I) {
    buffer[0] = static_cast<std::uint8_t>(I);
    std::memcpy(copy.data(), buffer.data(), size);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  };
  const auto levelOnce = [&](int I) {
    buffer[0] = static_cast<std::uint8_t>(I);
    recorder::ReadLevel(buffer.data(), size, format, reading);
    benchmark::DoNotOptimize(reading);
  };
  const auto [copySeconds, levelSeconds] = bench::Fastest(memcpyOnce, levelOnce);
  const double ratio = levelSeconds / copySeconds;
  std::printf("%2d-bit %-6s %6zu bytes   memcpy %7.3f us   level %7.3f us   ratio %5.2f\n", Bits,
              Channels == 1 ? "mono" : "stereo", size, copySeconds * 1e6, levelSeconds * 1e6, ratio);
  return ratio;
}

} // namespace

int main() {
  std::printf("level_bench: ReadLevel of a recording buffer against memcpy of it, fastest of %d batches each\n",
              bench::Batches);
  constexpr double goal = 0.2;
  double worst = 0;
  for (const int bits : {8, 16})
    for (const int channels : {1, 2}) worst = std::max(worst, Report(channels, bits));
  std::printf("worst ratio %.2f (goal <= %.1f)%s\n", worst, goal, worst <= goal ? "" : "  MISSED");
  return worst <= goal ? 0 : 1;
}
