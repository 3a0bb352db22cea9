#include "Commands.h"

#include "Journal.h"

#include "recorder/Sonolog.h"

#include <exception>

namespace sonolog {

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
