#include "sonolog/recorder/SystemPlayer.h"

#include "sonolog/platform/mm/MMSystem.h"

#include <cstring>

namespace sonolog::recorder {

void PlayWithSystemPlayer(const void* Image, std::int64_t Size) {
  if (Size <= 0) {
    mm::PlaySoundA(nullptr, nullptr, mm::SND_MEMORY);
    return;
  }
  // "RIFF", the chunk size and the form type at least.
  if (Size < 12) return;
  std::uint32_t declared = 0;
  std::memcpy(&declared, static_cast<const char*>(Image) + 4, 4);
  if (std::int64_t{declared} + 8 > Size) return;
  mm::PlaySoundA(static_cast<const char*>(Image), nullptr, mm::SND_MEMORY);
}

} // namespace sonolog::recorder
