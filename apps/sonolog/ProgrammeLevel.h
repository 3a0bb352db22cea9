#pragma once
// The level a person sets a microphone by: a peak programme level on a dBFS
// scale, with the samples that reached full scale counted.
//
// Attack is instant: a sample louder than the held level is held at once.
// Release is 20 dB per second, measured in the sound's own time (frames fed),
// not the wall clock, so that the same samples give the same level however
// they are cut into buffers and however fast the machine runs. A level that
// decays below one step of the format's smallest sample is silence (-inf).

#include "platform/mm/MMSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace sonolog {

class TProgrammeLevel {
public:
  // The range of the meter's scale: MinDb is Position 0, 0 dBFS Position 100.
  static constexpr double MinDb = -60;
  static constexpr double ReleaseDbPerSecond = 20;

  // Forgets the held level and the clips, as for a new recording.
  void Reset();
  // Takes the 8-bit (unsigned) or 16-bit (signed, little-endian) PCM samples
  // of Bytes, whole frames of Format; a trailing part frame is ignored.
  void Feed(const void* Bytes, std::size_t Count, const mm::WAVEFORMATEX& Format);

  // The held peak in dBFS; -infinity for silence.
  double PeakDb() const;
  // The held peak on the meter's 0 to 100 scale, MinDb and below being 0.
  int Position() const;
  // Samples fed at full scale: 32767 or -32768 in 16 bits, 255 or 0 in 8.
  std::uint64_t Clips() const { return FClips; }
  // "peak -12.3 dBFS   clips 0", with "-inf" for silence.
  std::string Text() const;

private:
  // The held peak as a fraction of full scale.
  double FHeld = 0;
  std::uint64_t FClips = 0;
};

} // namespace sonolog
