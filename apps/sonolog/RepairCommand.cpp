#include "Commands.h"

#include "DeviceProblems.h"

#include "Journal.h"
#include "LiveDisplay.h"

#include <exception>

namespace sonolog {

int RunRepair(const std::string& Journal, const std::string& Target, std::ostream& Out, std::ostream& Err) {
  const std::string target = Target.empty() ? TargetOfJournal(Journal) : Target;
  if (target.empty())
    return ReportError(Err, Journal,
                       std::string("the name does not end in ") + JournalSuffix + "; name the file to write after it");
  try {
    const TRepairResult result = RepairJournal(Journal, target);
    Out << Journal << ": " << ClockText(result.Seconds) << " (" << result.SampleBytes << " sample bytes) completed";
    if (result.CutBytes > 0) Out << ", " << result.CutBytes << " bytes of an unfinished frame cut off";
    Out << ", moved to " << result.Target << "\n";
    return 0;
  } catch (const std::exception& e) {
    return ReportError(Err, Journal, e.what());
  }
}

} // namespace sonolog
