// The validation parse with the statistics, as SetSoundValid runs them on any
// image: a bad header may raise the component's errors, nothing else may happen.

#include "platform/rtl/Exceptions.h"
#include "recorder/SoundEngine.h"

#include <cstddef>
#include <cstdint>

namespace {

struct TNoHost : recorder::TSoundEngineHost {};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static rtl::TObject sender;
  static TNoHost host;
  static recorder::TSoundEngine engine(sender, host);
  engine.Sound().Clear();
  engine.Sound().WriteBuffer(Data, static_cast<std::int64_t>(Size));
  try {
    engine.SetSoundValid();
  } catch (const rtl::Exception&) {
    // "Not a Valid Wave File" and the floating-point errors are answers, not faults.
  }
  return 0;
}
