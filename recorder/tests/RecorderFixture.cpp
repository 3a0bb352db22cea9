/*
 * Copies the recorded image's sample bytes out from behind its header; an image no longer than the
 * header yields an empty vector.
 */
#include "RecorderFixture.h"

#include "sonolog/recorder/SoundImage.h"

namespace sonolog::recorder::testing {

std::vector<std::uint8_t> RecorderFixture::ImageSamples() const {
  const auto& sound = Sonolog->Sound();
  const auto* bytes = static_cast<const std::uint8_t*>(sound.Memory());
  if (sound.Size() <= ImageHeaderSize) return {};
  return {bytes + ImageHeaderSize, bytes + sound.Size()};
}

} // namespace sonolog::recorder::testing
