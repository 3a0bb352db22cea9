#include "Commands.h"

#include "Journal.h"

#include "recorder/Sonolog.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>

namespace sonolog {
namespace {

// The length of File when it is a RIFF WAVE file longer than the components
// accept. Only the first 12 bytes are read, so that such a file is refused
// at once instead of after loading gigabytes that the validation then
// refuses. Anything else (a file that cannot be read included) is left to
// the component, which says what is wrong with it.
std::optional<std::uintmax_t> OversizedWaveFile(const std::string& File) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(File, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(File, error);
  if (error || size <= static_cast<std::uintmax_t>(recorder::LargestValidImage)) return std::nullopt;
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

  // A journal's sizes are still open, so the statistics would describe an
  // empty sound; the user needs to hear what it is and what completes it.
  if (IsJournal(File)) {
    Err << "sonolog: " << File << ": an incomplete recording, the journal of a recording that did not end; "
        << "'sonolog repair " << File << "' completes it\n";
    return 1;
  }
  if (const auto size = OversizedWaveFile(File)) {
    Err << "sonolog: " << File << ": the file is larger than the components accept: " << *size
        << " bytes, at most " << recorder::LargestValidImage << "\n";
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
