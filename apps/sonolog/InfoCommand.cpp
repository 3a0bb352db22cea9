#include "Commands.h"

#include "DeviceProblems.h"
#include "LiveDisplay.h"

#include "platform/rtl/Streams.h"
#include "recorder/SoundEngine.h"
#include "recorder/SoundImage.h"
#include "recorder/SoundJournal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

namespace sonolog {
namespace {

// What the validation needs of a file: its first bytes and its size. The
// file is opened and measured as LoadFromFile opens and measures it, so that
// a file it cannot open, or cannot read to the end it measured (a file cut
// short meanwhile), fails with the same error; only the head is read, so a
// 1 GiB file costs what a 38-byte one does. A file that changes meanwhile is
// judged by what was read: read() never faults the program, as a mapping
// that outlives its file's end would.
struct TFileHead {
  rtl::TMemoryStream Head;
  std::int64_t Size = 0;
};

TFileHead ReadFileHead(const std::string& File) {
  rtl::TFileStream stream(File, rtl::fmOpenRead);
  stream.SetPosition(0);
  TFileHead file;
  file.Size = stream.Size();
  const std::int64_t count = std::min(file.Size, recorder::ValidationHeadSize);
  file.Head.SetSize(count);
  stream.ReadBuffer(file.Head.Memory(), count);
  return file;
}

// A RIFF WAVE file longer than the components accept. Such a file is
// refused from its header, instead of described with a size the components
// would never load.
bool Oversized(const TFileHead& File) {
  if (File.Size <= recorder::LargestValidImage || File.Head.Size() < 12) return false;
  const auto* bytes = static_cast<const char*>(File.Head.Memory());
  return std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

} // namespace

int RunInfo(TSoundDevices& Devices, const std::string& File, std::ostream& Out, std::ostream& Err) {
  // Without devices the file is still described; it only cannot be playable.
  if (!Devices.Available()) Err << "sonolog: no sound system is available: " << Devices.Problem() << "\n";

  // A journal's sizes are still open, so the statistics would describe an
  // empty sound; the user needs to hear what it is and what completes it.
  if (recorder::IsJournal(File)) {
    return ReportError(Err, File,
                       "an incomplete recording, the journal of a recording that did not end; 'sonolog repair " + File +
                           "' completes it");
  }
  bool playable = false;
  std::string statistics;
  try {
    TFileHead file = ReadFileHead(File);
    if (Oversized(file)) {
      return ReportError(Err, File,
                         "the file is larger than the components accept: " + std::to_string(file.Size) +
                             " bytes, at most " + std::to_string(recorder::LargestValidImage));
    }
    // The component's own validation, on the head alone.
    recorder::ValidateSoundImage(file.Head, file.Size, playable, statistics);
  } catch (const std::exception& e) {
    return ReportError(Err, File, e.what());
  }
  Out << StatisticsLines(statistics) << "\n"
      << "playable: " << (playable ? "yes" : "no") << "\n";
  return 0;
}

} // namespace sonolog
