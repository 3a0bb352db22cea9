// LoadFromFile of any file's bytes, through the component, as an application
// would load a WAV file from disk.

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/Sonolog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace sonolog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // An in-memory file, so the fuzzer does not wear the disk.
  static const int file = memfd_create("sonolog-fuzz", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(file);
  static recorder::TSonolog sonolog(nullptr);
  if (ftruncate(file, 0) != 0 || pwrite(file, Data, Size, 0) != static_cast<ssize_t>(Size)) return 0;
  try {
    sonolog.LoadFromFile(path);
  } catch (const rtl::Exception&) {
  }
  if (sonolog.Sound().Size() != static_cast<std::int64_t>(Size)) __builtin_trap();
  return 0;
}
