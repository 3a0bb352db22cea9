#pragma once
// Hands a RIFF WAVE image to the system's sound player, which reads as many
// bytes as the image's RIFF header declares. An image that declares more than
// it holds, or is too short to declare anything, is not handed over: the
// player would read past its end. Such a sound, like any the player cannot
// play, is not reported. An empty image stops the player instead.

#include <cstdint>

namespace sonolog::recorder {

void PlayWithSystemPlayer(const void* Image, std::int64_t Size);

} // namespace sonolog::recorder
