#include "SoundCommands.h"

#include "Keyboard.h"
#include "LiveDisplay.h"
#include "SoundPump.h"

#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "recorder/Sonolog.h"
#include "recorder/SoundImage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>

namespace sonolog {
namespace {

constexpr std::int64_t FormatBlockOffset = 20;
// The newest bytes that the live meter looks at.
constexpr std::int64_t PeakWindow = 4096;

// What the component showed (device errors, refusals) and what left its
// message handlers, collected so that the command can report them.
class TProblems {
public:
  TProblems()
    : FPreviousHandler(app::Application().SetOnException(
          [this](const std::exception& E) { FTexts.push_back(E.what()); })) {}
  ~TProblems() { app::Application().SetOnException(std::move(FPreviousHandler)); }

  bool Any() const { return !FCapture.Texts().empty() || !FTexts.empty(); }
  std::string First() const { return !FCapture.Texts().empty() ? FCapture.Texts().front() : FTexts.front(); }

private:
  app::TMessageCapture FCapture;
  std::vector<std::string> FTexts;
  app::TApplication::TExceptionEvent FPreviousHandler;
};

mm::WAVEFORMATEX StoredFormat(const rtl::TMemoryStream& Image) {
  mm::WAVEFORMATEX format{};
  if (Image.Size() >= FormatBlockOffset + std::int64_t(sizeof format))
    std::memcpy(&format, static_cast<const char*>(Image.Memory()) + FormatBlockOffset, sizeof format);
  return format;
}

int PeakBefore(const rtl::TMemoryStream& Image, std::int64_t End, const mm::WAVEFORMATEX& Format) {
  End = std::min(End, Image.Size());
  const std::int64_t start = std::max(recorder::ImageHeaderSize, End - PeakWindow);
  if (End <= start) return 0;
  return PeakPercent(static_cast<const char*>(Image.Memory()) + start, static_cast<std::size_t>(End - start), Format);
}

std::string Lines(std::string Text) {
  for (char& c : Text)
    if (c == '\r') c = '\n';
  return Text;
}

// Runs the message loop until Done, giving up after a generous while so that
// a device that never answers cannot hang the program.
bool WaitFor(const std::function<bool()>& Done) {
  for (int round = 0; round < 2000 && !Done(); ++round) {
    app::Application().ProcessMessages();
    if (!Done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Done();
}

int Fail(std::ostream& Err, const std::string& File, const std::string& Message) {
  Err << "sonolog: " << File << ": " << Message << "\n";
  return 1;
}

int Record(TSoundDevices& Devices, const TRecordRequest& Request, std::ostream& Out, std::ostream& Err, bool Live) {
  TProblems problems;
  // Until Enter is a wall-clock matter, so the simulated devices then keep time.
  TSoundPump pump(Devices, Request.Realtime || !Request.Seconds);
  recorder::TSonolog sonolog(nullptr);
  bool done = false;
  sonolog.SetOnRecordingDone([&done](rtl::TObject*) { done = true; });
  sonolog.SetRecordingLevel(Request.Level);
  if (!sonolog.RecordWave()) return Fail(Err, Request.File, problems.Any() ? problems.First() : "not started");

  const mm::WAVEFORMATEX format = StoredFormat(sonolog.Sound());
  const double bytesPerSecond = format.nAvgBytesPerSec;
  const auto wanted = static_cast<std::int64_t>(Request.Seconds.value_or(0) * bytesPerSecond);
  TKeyboard keyboard;
  TLiveDisplay display(Out, Live);
  if (!Request.Seconds && Live) Out << "Recording; press Enter to stop.\n";
  for (;;) {
    const std::int64_t recorded = sonolog.Sound().Size() - recorder::ImageHeaderSize;
    if (Request.Seconds ? recorded >= wanted : keyboard.Key() == '\n') break;
    display.Show(PeakBefore(sonolog.Sound(), sonolog.Sound().Size(), format),
                 "recording " + ClockText(double(recorded) / bytesPerSecond) +
                     "   overruns: " + std::to_string(sonolog.LostInputBytes()) + " bytes");
    // Unpaced, the last buffer brings just what is still wanted.
    const std::int64_t step = Request.Seconds ? std::min<std::int64_t>(sonolog.BufferSize(), wanted - recorded)
                                              : sonolog.BufferSize();
    pump.Step(true, static_cast<std::uint32_t>(step), bytesPerSecond);
  }
  const std::uint64_t lost = sonolog.LostInputBytes();
  sonolog.Stop();
  if (!WaitFor([&done] { return done; })) return Fail(Err, Request.File, "the recording did not close");
  if (problems.Any()) return Fail(Err, Request.File, problems.First());
  sonolog.SaveToFile(Request.File);
  Out << Lines(sonolog.Statistics()) << "\n" << "overruns: " << lost << " bytes\n";
  return 0;
}

int Play(TSoundDevices& Devices, const TPlayRequest& Request, std::ostream& Out, std::ostream& Err, bool Live) {
  TProblems problems;
  TSoundPump pump(Devices, Request.Realtime);
  recorder::TSonolog sonolog(nullptr);
  bool done = false;
  sonolog.SetOnPlayingDone([&done](rtl::TObject*) { done = true; });
  sonolog.LoadFromFile(Request.File);
  if (!sonolog.Play()) return Fail(Err, Request.File, problems.Any() ? problems.First() : "not started");
  if (Request.Verbose) Out << "buffer size: " << sonolog.BufferSize() << "\n";

  const mm::WAVEFORMATEX format = StoredFormat(sonolog.Sound());
  const double bytesPerSecond = format.nAvgBytesPerSec > 0 ? format.nAvgBytesPerSec : 1;
  const double total = double(sonolog.Sound().Size() - recorder::ImageHeaderSize) / bytesPerSecond;
  double elapsed = 0;
  TKeyboard keyboard;
  TLiveDisplay display(Out, Live);
  while (!done) {
    if (keyboard.Key() == ' ') {
      if (sonolog.Paused())
        sonolog.Restart();
      else
        sonolog.Pause();
    }
    // The newest bytes handed to the device stand for what is heard.
    display.Show(sonolog.Paused() ? 0 : PeakBefore(sonolog.Sound(), sonolog.Sound().Position(), format),
                 (sonolog.Paused() ? "paused  " : "playing ") + ClockText(std::min(elapsed, total)) + " / " +
                     ClockText(total) + "   space pauses");
    const double passed = pump.Step(false, static_cast<std::uint32_t>(sonolog.BufferSize()), bytesPerSecond);
    if (!sonolog.Paused()) elapsed += passed;
  }
  if (problems.Any()) return Fail(Err, Request.File, problems.First());
  Out << "played " << ClockText(total) << "\n";
  return 0;
}

// Runs a sound command on available devices and turns what it raises into an
// error of its file.
template <class TRequest, class TCommand>
int Guarded(TSoundDevices& Devices, const TRequest& Request, std::ostream& Out, std::ostream& Err, bool Live,
            TCommand Command) {
  if (!Devices.Available()) return Fail(Err, Request.File, "no sound system is available: " + Devices.Problem());
  try {
    return Command(Devices, Request, Out, Err, Live);
  } catch (const std::exception& E) {
    return Fail(Err, Request.File, E.what());
  }
}

} // namespace

int RunRecord(TSoundDevices& Devices, const TRecordRequest& Request, std::ostream& Out, std::ostream& Err, bool Live) {
  return Guarded(Devices, Request, Out, Err, Live, Record);
}

int RunPlay(TSoundDevices& Devices, const TPlayRequest& Request, std::ostream& Out, std::ostream& Err, bool Live) {
  return Guarded(Devices, Request, Out, Err, Live, Play);
}

} // namespace sonolog
