// The playback parse: header tests, data chunk search and format copy on any image.

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/SoundImage.h"

#include <cstddef>
#include <cstdint>

using namespace sonolog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  rtl::TMemoryStream image;
  image.WriteBuffer(Data, static_cast<std::int64_t>(Size));
  try {
    const recorder::TPlaybackParse parse = recorder::ParseForPlayback(image);
    // The position is left on the first sample byte, inside or at the end of the image.
    if (image.Position() > image.Size() || parse.DataSize <= 0) __builtin_trap();
  } catch (const rtl::EAssertionFailed&) {
  }
  return 0;
}
