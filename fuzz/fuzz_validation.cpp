// The validation parse with the statistics, as SetSoundValid runs them on any
// image: a bad header may raise the component's errors, nothing else may happen.
// The same validation on the image's first bytes and its size alone, as
// `sonolog info` runs it on a file, must come to the same text, flag and error.

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/recorder/SoundEngine.h"
#include "sonolog/recorder/SoundImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace sonolog;

namespace {

struct TNoHost : recorder::TSoundEngineHost {};

struct TVerdict {
  bool SoundValid = false;
  std::string Statistics;
  std::string Error;
  bool operator==(const TVerdict&) const = default;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static rtl::TObject sender;
  static TNoHost host;
  static recorder::TSoundEngine engine(sender, host);
  const auto size = static_cast<std::int64_t>(Size);
  engine.Sound().Clear();
  engine.Sound().WriteBuffer(Data, size);
  TVerdict whole;
  try {
    engine.SetSoundValid();
  } catch (const rtl::Exception& e) {
    // "Not a Valid Wave File" and the floating-point errors are answers, not faults.
    whole.Error = e.Message();
  }
  whole.SoundValid = engine.SoundValid();
  whole.Statistics = engine.Statistics();

  rtl::TMemoryStream head;
  head.WriteBuffer(Data, std::min(size, recorder::ValidationHeadSize));
  TVerdict fromHead;
  try {
    recorder::ValidateSoundImage(head, size, fromHead.SoundValid, fromHead.Statistics);
  } catch (const rtl::Exception& e) {
    fromHead.Error = e.Message();
  }
  if (!(whole == fromHead)) __builtin_trap();
  return 0;
}
