#include "Commands.h"

#include "recorder/Sonolog.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>

namespace sonolog {
namespace {

// The validation refuses a RIFF chunk size with its top bit set, and a WAV
// file's RIFF chunk size is its length less the 8 bytes of the chunk's tag and
// size: so the largest WAV file the components accept has 2^31 - 1 + 8 bytes.
constexpr std::uintmax_t LargestWaveFile = 0x7FFFFFFFu + 8u;

// The length of File when it is a RIFF WAVE file longer than the components
// accept. Only the first 12 bytes are read, so that such a file is refused
// at once instead of after loading gigabytes that the validation then
// refuses. Anything else (a file that cannot be read included) is left to
// the component, which says what is wrong with it.
std::optional<std::uintmax_t> OversizedWaveFile(const std::string& File) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(File, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(File, error);
  if (error || size <= LargestWaveFile) return std::nullopt;
  char header[12] = {};
  std::ifstream in(File, std::ios::binary);
  if (!in.read(header, sizeof header)) return std::nullopt;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return std::nullopt;
  return size;
}

} // namespace

int RunInfo(TSoundDevices& Devices, const std::string& File, std::ostream& Out, std::ostream& Err) {
  // Without devices the file is still described; it only cannot be playable.
  if (!Devices.Available()) Err << "sonolog: no sound system is available: " << Devices.Problem() << "\n";

  if (const auto size = OversizedWaveFile(File)) {
    Err << "sonolog: " << File << ": the file is larger than the components accept: " << *size
        << " bytes, at most " << LargestWaveFile << "\n";
    return 1;
  }
  recorder::TSonolog sonolog(nullptr);
  try {
    sonolog.LoadFromFile(File);
  } catch (const std::exception& E) {
    Err << "sonolog: " << File << ": " << E.what() << "\n";
    return 1;
  }
  std::string statistics = sonolog.Statistics();
  for (char& c : statistics)
    if (c == '\r') c = '\n';
  Out << statistics << "\n" << "playable: " << (sonolog.SoundValid() ? "yes" : "no") << "\n";
  return 0;
}

} // namespace sonolog
