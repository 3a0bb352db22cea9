/*
 * Runs the repair command, which completes a recording journal into its target file and reports
 * the result. The target defaults to the name derived from the journal's name; RepairJournal does
 * the work, and its result or its error becomes one line on Out or Err.
 */
#include "Commands.h"

#include "DeviceProblems.h"
#include "LiveDisplay.h"

#include "sonolog/recorder/SoundJournal.h"

#include <exception>

namespace sonolog {
namespace {

std::string FormatText(const mm::WAVEFORMATEX& Format) {
  return std::to_string(Format.nSamplesPerSec) + " Hz " + std::to_string(Format.wBitsPerSample) + "-bit " +
         (Format.nChannels == 1 ? "mono" : "stereo");
}

} // namespace

int RunRepair(const std::string& Journal, const std::string& Target, bool Force, std::ostream& Out, std::ostream& Err) {
  // An empty result means Journal does not end in the journal suffix, so no target can be derived
  // from it.
  const std::string target = Target.empty() ? recorder::TargetOfJournal(Journal) : Target;
  if (target.empty())
    return ReportError(
        Err, Journal,
        std::string("the name does not end in ") + recorder::JournalSuffix + "; name the file to write after it");
  try {
    // Without --force an existing target is kept, and RepairJournal raises ETargetExists instead
    // of replacing it.
    const recorder::TRepairResult result = recorder::RepairJournal(
        Journal, target, Force ? recorder::TExistingTarget::Replace : recorder::TExistingTarget::Keep);
    Out << Journal << ": " << ClockText(result.Seconds) << " (" << result.SampleBytes << " sample bytes) completed";
    if (result.HeaderRebuilt) Out << ", its damaged header rebuilt for " << FormatText(result.Format);
    if (result.CutBytes > 0) Out << ", " << result.CutBytes << " bytes of an unfinished frame cut off";
    Out << ", moved to " << result.Target << "\n";
    return 0;
  } catch (const recorder::ETargetExists& e) {
    return ReportError(Err, Journal,
                       std::string(e.what()) + "; the journal is left as it is ('--force' replaces the file)");
  } catch (const std::exception& e) {
    return ReportError(Err, Journal, e.what());
  }
}

} // namespace sonolog
