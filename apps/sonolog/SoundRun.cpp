#include "SoundRun.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/recorder/SoundImage.h"

#include <algorithm>

namespace sonolog {
namespace {

double SecondsOf(std::chrono::steady_clock::duration Duration) {
  return std::chrono::duration<double>(Duration).count();
}

} // namespace

double SoundSeconds(const rtl::TMemoryStream& Image) {
  if (Image.Size() < recorder::ImageHeaderSize) return 0;
  const std::uint32_t bytesPerSecond = recorder::StoredFormat(Image).nAvgBytesPerSec;
  return bytesPerSecond == 0 ? 0 : double(Image.Size() - recorder::ImageHeaderSize) / bytesPerSecond;
}

std::int64_t WholeFramesOf(const mm::WAVEFORMATEX& Format, double Seconds) {
  const std::int64_t frame = std::max<std::int64_t>(Format.nBlockAlign, 1);
  return static_cast<std::int64_t>(Seconds * Format.nAvgBytesPerSec) / frame * frame;
}

std::string RecordingStatus(double Seconds, std::optional<std::uint64_t> OverrunBytes) {
  const std::string status = "recording " + ClockText(Seconds);
  return OverrunBytes ? status + "   overruns: " + std::to_string(*OverrunBytes) + " bytes" : status;
}

TSoundRun::TSoundRun(TSoundDevices& Devices, std::ostream& Out, const TRunSettings& Settings)
  : FDevices(Devices),
    FReconnectGrace(Settings.ReconnectGrace),
    FDisplay(Out, Settings.Live),
    FPace(Settings.Live ? LivePace : QuietPace) {
  // Keys typed while the display is drawn would echo into it; otherwise the
  // keyboard is taken at the first look for a key.
  if (Settings.Live) FKeyboard.emplace();
  if (Settings.Realtime || Devices.Simulated() == nullptr) return;
  FStepped = Devices.Simulated();
  FStepped->SetPaced(false);
}

void TRunOutcome::Check(const std::string& Consequence) const {
  if (!Failed()) return;
  std::vector<std::string> lines = Messages;
  if (!Fault.empty()) lines.push_back(Fault);
  lines.back() = WithConsequence(lines.back(), Consequence);
  throw EReportedLines(std::move(lines));
}

void TSoundRun::Begin(bool Recording) {
  FRecording = Recording;
  FClose->Closed = false;
  FElapsed = 0;
  FJournalTold = false;
  FLevel->NextSound();
}

void TSoundRun::CheckStarted(bool Started) {
  if (Started) return;
  if (FProblems.Any()) throw rtl::Exception(FProblems.First());
  throw rtl::Exception(FRecording ? "the recording did not start" : "the playback did not start");
}

void TSoundRun::TellJournal(const std::string& Text) {
  if (Text.empty()) return;
  FProblems.Ignore(Text);
  if (FJournalErr == nullptr || FJournalTold) return;
  ReportError(*FJournalErr, FJournalWhere, Text);
  FJournalTold = FJournalFailed = true;
}

TRunOutcome TSoundRun::Outcome(TRunEnd End, bool Closed, bool EndedByDevice) {
  TRunOutcome outcome{End, FProblems.Texts(), {}, FSignals.Signal()};
  if (End == TRunEnd::Stalled)
    outcome.Fault = StallText();
  else if (!Closed)
    outcome.Fault = FRecording ? "the recording did not close" : "the playback did not close";
  else if (EndedByDevice)
    outcome.Fault = "the input device ended the recording";
  return outcome;
}

std::optional<char> TSoundRun::Key() {
  if (!FKeyboard) FKeyboard.emplace();
  return FKeyboard->Key();
}

std::string TSoundRun::StallText() const {
  return std::string(FRecording ? "the input device delivered no sound for " : "the output device took no sound for ") +
         ClockText(SecondsOf(DeviceSilenceLimit)) + ": the sound server may be lost";
}

std::string TSoundRun::PlayedText(double Total) const {
  return "stopped after " + ClockText(std::min(FElapsed, Total)) + " of " + ClockText(Total);
}

std::string TSoundRun::PlaybackStatus(bool Paused, double Total) const {
  return (Paused ? "paused  " : "playing ") + ClockText(std::min(FElapsed, Total)) + " / " + ClockText(Total) +
         "   space pauses";
}

TRunEnd TSoundRun::RunLoop(const TSound& Sound, const TRunTurn& Turn) {
  const double bytesPerSecond = std::max<double>(recorder::StoredFormat(Sound.Image()).nAvgBytesPerSec, 1);
  // A recording moves by growing, a playback by its position; a paused
  // playback is not stalled.
  const auto progress = [&] { return FRecording ? Sound.Image().Size() : Sound.Image().Position(); };
  std::int64_t lastProgress = progress();
  auto lastMove = std::chrono::steady_clock::now();
  TRunEnd end = TRunEnd::Asked;
  for (;;) {
    if ((Turn.StopAsked && Turn.StopAsked()) || FSignals.Requested()) {
      end = TRunEnd::Asked;
      break;
    }
    TellJournal(Sound.JournalError());
    if (FProblems.Any()) {
      end = TRunEnd::Message;
      break;
    }
    if (FClose->Closed) {
      end = TRunEnd::Closed;
      break;
    }
    const bool paused = !FRecording && Sound.Paused();
    if (paused || Sound.Reconnecting() || progress() != lastProgress) {
      lastProgress = progress();
      lastMove = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - lastMove > DeviceSilenceLimit) {
      end = TRunEnd::Stalled;
      break;
    }
    if (Turn.Each) Turn.Each();
    if (FDisplay.Due()) FDisplay.Show(FLevel->Position(), (Turn.Status ? Turn.Status() + "   " : "") + FLevel->Text());
    // A recording takes whole buffers, as a real device brings them.
    const double passed = Step(static_cast<std::uint32_t>(Sound.BufferSize()), bytesPerSecond);
    if (FRecording || !Sound.Paused()) FElapsed += passed;
  }
  // Lines written after the run stay, and a later drawing starts below them.
  FDisplay.KeepDrawn();
  return end;
}

double TSoundRun::Step(std::uint32_t BufferBytes, double BytesPerSecond) {
  double passed = 0;
  if (FStepped == nullptr) {
    // The component keeps over half a second of buffers with the device, so
    // those that came back are handled a few at a time at a steady pace
    // rather than at a wake-up each: on a virtual machine a wake-up a buffer
    // costs the program as much CPU as all the rest of a recording. The pace
    // is the display's when one is drawn, and a stop signal ends it at once.
    const auto start = std::chrono::steady_clock::now();
    FSignals.WaitFor(FPace);
    passed = SecondsOf(std::chrono::steady_clock::now() - start);
  } else {
    // The output's buffers may be shorter than BufferBytes at the end; the
    // played record tells what really went out.
    const std::size_t before = FRecording ? 0 : FStepped->Played().size();
    const bool moved = FRecording ? FStepped->DeliverInput(BufferBytes) : FStepped->FinishOutput();
    const double bytes = !moved ? 0 : FRecording ? BufferBytes : double(FStepped->Played().size() - before);
    passed = bytes / BytesPerSecond;
  }
  app::Application().ProcessMessages();
  return passed;
}

bool TSoundRun::WaitForClose() {
  // The close arrives as messages (the device's last buffers, then its
  // close): the loop sleeps until one is posted.
  const auto deadline = std::chrono::steady_clock::now() + DeviceSilenceLimit;
  for (;;) {
    app::Application().ProcessMessages();
    const auto now = std::chrono::steady_clock::now();
    if (FClose->Closed || now >= deadline) break;
    app::WaitMessage(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
  }
  return FClose->Closed;
}

} // namespace sonolog
