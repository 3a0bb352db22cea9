#include "ProgrammeLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace sonolog {

void TProgrammeLevel::Reset() {
  FHeld = 0;
  FClips = 0;
}

void TProgrammeLevel::Feed(const void* Bytes, std::size_t Count, const mm::WAVEFORMATEX& Format) {
  const int channels = std::max<int>(Format.nChannels, 1);
  const bool wide = Format.wBitsPerSample == 16;
  const std::size_t frameBytes = std::size_t(channels) * (wide ? 2 : 1);
  if (Format.nSamplesPerSec == 0) return;
  // The release as a factor a frame, so that decay and attack stay in the
  // linear domain and cost a multiplication and a comparison a sample.
  const double release = std::pow(10.0, -ReleaseDbPerSecond / 20.0 / Format.nSamplesPerSec);
  // One step of the smallest sample: below it nothing of the sound is left.
  const double floor = wide ? 1.0 / 32768 : 1.0 / 128;
  const auto* bytes = static_cast<const std::uint8_t*>(Bytes);
  double held = FHeld;
  std::uint64_t clips = FClips;
  for (std::size_t frame = 0; frame + frameBytes <= Count; frame += frameBytes) {
    held *= release;
    int peak = 0;
    for (int c = 0; c < channels; ++c) {
      if (wide) {
        const std::uint8_t* at = bytes + frame + 2 * static_cast<std::size_t>(c);
        const int sample = static_cast<std::int16_t>(at[0] | at[1] << 8);
        clips += sample == 32767 || sample == -32768;
        peak = std::max(peak, sample < 0 ? -sample : sample);
      } else {
        const int sample = bytes[frame + c];
        clips += sample == 255 || sample == 0;
        peak = std::max(peak, sample < 128 ? 128 - sample : sample - 128);
      }
    }
    held = std::max(held, peak * (wide ? 1.0 / 32768 : 1.0 / 128));
  }
  FHeld = held < floor ? 0 : held;
  FClips = clips;
}

double TProgrammeLevel::PeakDb() const {
  return FHeld > 0 ? 20 * std::log10(FHeld) : -std::numeric_limits<double>::infinity();
}

int TProgrammeLevel::Position() const {
  const double db = PeakDb();
  if (db <= MinDb) return 0;
  return std::clamp(static_cast<int>(std::lround((db - MinDb) * 100 / -MinDb)), 0, 100);
}

std::string TProgrammeLevel::Text() const {
  char text[64];
  if (FHeld > 0)
    std::snprintf(text, sizeof text, "peak %.1f dBFS   clips %llu", PeakDb(), static_cast<unsigned long long>(FClips));
  else
    std::snprintf(text, sizeof text, "peak -inf dBFS   clips %llu", static_cast<unsigned long long>(FClips));
  return text;
}

} // namespace sonolog
