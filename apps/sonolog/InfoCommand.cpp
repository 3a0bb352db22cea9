#include "Commands.h"

#include "recorder/Sonolog.h"

#include <exception>

namespace sonolog {

int RunInfo(TSoundDevices& Devices, const std::string& File, std::ostream& Out, std::ostream& Err) {
  // Without devices the file is still described; it only cannot be playable.
  if (!Devices.Available()) Err << "sonolog: no sound system is available: " << Devices.Problem() << "\n";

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
