#include "Commands.h"

#include "DeviceProblems.h"
#include "LiveDisplay.h"

#include "recorder/SoundJournal.h"

#include <exception>

namespace sonolog {

int RunRepair(const std::string& Journal, const std::string& Target, std::ostream& Out, std::ostream& Err) {
  const std::string target = Target.empty() ? recorder::TargetOfJournal(Journal) : Target;
  if (target.empty())
    return ReportError(
        Err, Journal,
        std::string("the name does not end in ") + recorder::JournalSuffix + "; name the file to write after it");
  try {
    const recorder::TRepairResult result = recorder::RepairJournal(Journal, target);
    Out << Journal << ": " << ClockText(result.Seconds) << " (" << result.SampleBytes << " sample bytes) completed";
    if (result.CutBytes > 0) Out << ", " << result.CutBytes << " bytes of an unfinished frame cut off";
    Out << ", moved to " << result.Target << "\n";
    return 0;
  } catch (const std::exception& e) {
    return ReportError(Err, Journal, e.what());
  }
}

} // namespace sonolog
