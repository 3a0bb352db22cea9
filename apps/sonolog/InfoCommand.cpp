#include "Commands.h"

#include "DeviceProblems.h"
#include "LiveDisplay.h"
#include "SoundFileHead.h"

#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/recorder/SoundEngine.h"
#include "sonolog/recorder/SoundImage.h"
#include "sonolog/recorder/SoundJournal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

namespace sonolog {

int RunInfo(TSoundDevices& Devices, const std::string& File, std::ostream& Out, std::ostream& Err) {
  // Without devices the file is still described; it only cannot be playable.
  if (!Devices.Available()) Err << "sonolog: no sound system is available: " << Devices.Problem() << "\n";

  // A journal's sizes are still open, so the statistics would describe an
  // empty sound; the user needs to hear what it is and what completes it.
  switch (recorder::JournalHeadKindOf(File)) {
  case recorder::TJournalHeadKind::Whole:
    if (recorder::JournalInUse(File)) return ReportError(Err, File, "the journal of a recording still in progress");
    return ReportError(Err, File,
                       "an incomplete recording, the journal of a recording that did not end; 'sonolog repair " + File +
                           "' completes it");
  case recorder::TJournalHeadKind::Damaged:
    return ReportError(Err, File,
                       "the journal of a recording that did not end, its header damaged; 'sonolog repair " + File +
                           "' rebuilds the header from the format it kept and completes it");
  case recorder::TJournalHeadKind::FormatLost:
    return ReportError(Err, File,
                       "the journal of a recording that did not end, its header damaged and the format of its "
                       "sound lost with it");
  case recorder::TJournalHeadKind::NoJournal: break;
  }
  bool playable = false;
  std::string statistics;
  try {
    TFileHead file = ReadFileHead(File);
    if (const auto problem = SoundFileProblem(file)) return ReportError(Err, File, *problem);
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
