#include "SoundCommands.h"

#include "Journal.h"
#include "Keyboard.h"
#include "LiveDisplay.h"
#include "SoundPump.h"
#include "StopSignals.h"

#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "recorder/Sonolog.h"
#include "platform/rtl/Exceptions.h"
#include "recorder/SoundImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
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

// How long a running device may deliver or take nothing before the command
// gives up on it, and how long a closing device may take.
constexpr std::chrono::seconds DeviceSilenceLimit{3};

double SecondsOf(std::chrono::steady_clock::duration Duration) {
  return std::chrono::duration<double>(Duration).count();
}

// Runs the message loop until Done, giving up after a while so that a device
// that never answers cannot hang the program.
bool WaitFor(const std::function<bool()>& Done) {
  const auto deadline = std::chrono::steady_clock::now() + DeviceSilenceLimit;
  while (!Done() && std::chrono::steady_clock::now() < deadline) {
    app::Application().ProcessMessages();
    if (!Done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Done();
}

int Fail(std::ostream& Err, const std::string& File, const std::string& Message) {
  Err << "sonolog: " << File << ": " << Message << "\n";
  return 1;
}

// A target that is a folder, or an existing file that may not be written,
// is refused before the recording starts, with the words a save would use.
std::optional<std::string> TargetProblem(const std::string& Target) {
  struct stat status {};
  if (::stat(Target.c_str(), &status) != 0) return std::nullopt;
  int error = 0;
  if (S_ISDIR(status.st_mode))
    error = EISDIR;
  else if (::faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0)
    error = errno;
  if (error == 0) return std::nullopt;
  return "Cannot create file \"" + Target + "\". " + std::system_category().message(error);
}

// Saves the finished recording: the journal completed and renamed over the
// target, or, when the journal broke down on the way, the image itself. What
// cannot be saved there goes to a recovery file. Returns the error text, or
// nothing when the target holds the recording.
std::optional<std::string> SaveRecording(const recorder::TSonolog& Sonolog, TJournal& Journal, bool JournalBroken,
                                         const std::string& Target) {
  std::string failure;
  try {
    if (JournalBroken)
      Sonolog.Sound().SaveToFile(Target);
    else
      Journal.Commit(Sonolog.Sound(), Target);
    if (JournalBroken) Journal.Discard();
    return std::nullopt;
  } catch (const std::exception& E) {
    failure = E.what();
  }
  try {
    const std::string recovery = SaveRecoveryFile(Sonolog.Sound(), Target);
    Journal.Discard();
    return failure + "; the recording is saved in " + recovery + " instead";
  } catch (const std::exception& E) {
    return failure + "; " + E.what() + "; what was recorded stays in " + Journal.Path() +
           " ('sonolog repair " + Journal.Path() + "' completes it)";
  }
}

int Record(TSoundDevices& Devices, const TRecordRequest& Request, std::ostream& Out, std::ostream& Err, bool Live) {
  const std::string& target = Request.File;
  if (const auto problem = TargetProblem(target)) return Fail(Err, target, *problem);
  const std::string journalPath = JournalPathFor(target);
  if (IsJournal(journalPath))
    return Fail(Err, target, journalPath + " holds an unfinished recording; 'sonolog repair " + journalPath +
                                 "' completes it");
  // Creating the journal checks, before a sample is recorded, that the
  // recording can be written beside its target.
  std::unique_ptr<TJournal> journal;
  try {
    journal = std::make_unique<TJournal>(journalPath);
  } catch (const rtl::EFCreateError& E) {
    return Fail(Err, target, E.what());
  }
  // Caught until the file is whole: a second Ctrl-C while saving is ignored.
  TStopSignals signals;
  TProblems problems;
  // Until Enter is a wall-clock matter, so the simulated devices then keep time.
  TSoundPump pump(Devices, Request.Realtime || !Request.Seconds);
  recorder::TSonolog sonolog(nullptr);
  bool done = false;
  sonolog.SetOnRecordingDone([&done](rtl::TObject*) { done = true; });
  sonolog.SetRecordingLevel(Request.Level);
  try {
    if (!sonolog.RecordWave()) {
      journal->Discard();
      return Fail(Err, target, problems.Any() ? problems.First() : "not started");
    }
    journal->Flush(sonolog.Sound());
  } catch (...) {
    journal->Discard();
    throw;
  }

  const mm::WAVEFORMATEX format = StoredFormat(sonolog.Sound());
  const double bytesPerSecond = format.nAvgBytesPerSec;
  const auto wanted = static_cast<std::int64_t>(Request.Seconds.value_or(0) * bytesPerSecond);
  TKeyboard keyboard;
  TLiveDisplay display(Out, Live);
  if (!Request.Seconds && Live) Out << "Recording; press Enter to stop.\n";
  std::string journalError;
  std::string stalled;
  std::int64_t lastSize = sonolog.Sound().Size();
  auto lastGrowth = std::chrono::steady_clock::now();
  // Ends on the time asked for, Enter, a stop signal, a device message, and
  // when the recording closed by itself (a lost device, the format's limit).
  for (;;) {
    const std::int64_t recorded = sonolog.Sound().Size() - recorder::ImageHeaderSize;
    if (Request.Seconds ? recorded >= wanted : keyboard.Key() == '\n') break;
    if (signals.Requested() || problems.Any() || done) break;
    if (sonolog.Sound().Size() != lastSize) {
      lastSize = sonolog.Sound().Size();
      lastGrowth = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - lastGrowth > DeviceSilenceLimit) {
      stalled = "the input device delivered no sound for " + ClockText(SecondsOf(DeviceSilenceLimit)) +
                ": the sound server may be lost";
      break;
    }
    if (journalError.empty()) {
      try {
        journal->Update(sonolog.Sound());
      } catch (const std::exception& E) {
        // The recording goes on in memory; the error is told at once, since
        // a crash from here on would lose it.
        journalError = E.what();
        Err << "sonolog: " << target << ": " << journalError << "; recording on without a journal\n";
      }
    }
    display.Show(PeakBefore(sonolog.Sound(), sonolog.Sound().Size(), format),
                 "recording " + ClockText(double(recorded) / bytesPerSecond) +
                     "   overruns: " + std::to_string(sonolog.LostInputBytes()) + " bytes");
    // Unpaced, the last buffer brings just what is still wanted.
    const std::int64_t step = Request.Seconds ? std::min<std::int64_t>(sonolog.BufferSize(), wanted - recorded)
                                              : sonolog.BufferSize();
    pump.Step(true, static_cast<std::uint32_t>(step), bytesPerSecond);
  }
  const std::uint64_t lost = sonolog.LostInputBytes();
  if (!done) sonolog.Stop();
  const bool closed = WaitFor([&done] { return done; });

  const auto saveError = SaveRecording(sonolog, *journal, !journalError.empty(), target);
  if (saveError) return Fail(Err, target, *saveError);
  const double seconds = double(sonolog.Sound().Size() - recorder::ImageHeaderSize) / bytesPerSecond;
  const std::string kept = "; the " + ClockText(seconds) + " recorded before it are saved";
  if (problems.Any()) return Fail(Err, target, problems.First() + kept);
  if (!stalled.empty()) return Fail(Err, target, stalled + kept);
  if (!closed) return Fail(Err, target, "the recording did not close" + kept);
  if (!journalError.empty()) return 1;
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
  std::string stalled;
  std::int64_t lastPosition = sonolog.Sound().Position();
  auto lastMove = std::chrono::steady_clock::now();
  // Ends when the sound has played, and at once on a device message (a
  // failed write, a lost server) or a device that takes nothing for a while:
  // its buffers may never come back.
  while (!done && !problems.Any()) {
    if (keyboard.Key() == ' ') {
      if (sonolog.Paused())
        sonolog.Restart();
      else
        sonolog.Pause();
    }
    if (sonolog.Paused() || sonolog.Sound().Position() != lastPosition) {
      lastPosition = sonolog.Sound().Position();
      lastMove = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - lastMove > DeviceSilenceLimit) {
      stalled = "the output device took no sound for " + ClockText(SecondsOf(DeviceSilenceLimit)) +
                ": the sound server may be lost";
      break;
    }
    // The newest bytes handed to the device stand for what is heard.
    display.Show(sonolog.Paused() ? 0 : PeakBefore(sonolog.Sound(), sonolog.Sound().Position(), format),
                 (sonolog.Paused() ? "paused  " : "playing ") + ClockText(std::min(elapsed, total)) + " / " +
                     ClockText(total) + "   space pauses");
    const double passed = pump.Step(false, static_cast<std::uint32_t>(sonolog.BufferSize()), bytesPerSecond);
    if (!sonolog.Paused()) elapsed += passed;
  }
  if (!done) {
    sonolog.Stop();
    WaitFor([&done] { return done; });
  }
  const std::string played = "; stopped after " + ClockText(std::min(elapsed, total)) + " of " + ClockText(total);
  if (problems.Any()) return Fail(Err, Request.File, problems.First() + played);
  if (!stalled.empty()) return Fail(Err, Request.File, stalled + played);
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
