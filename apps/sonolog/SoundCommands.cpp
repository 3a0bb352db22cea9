#include "SoundCommands.h"

#include "DeviceProblems.h"
#include "Journal.h"
#include "Keyboard.h"
#include "LiveDisplay.h"
#include "SoundPump.h"
#include "StopSignals.h"

#include "platform/rtl/Exceptions.h"
#include "recorder/Sonolog.h"
#include "recorder/SoundEngine.h"
#include "recorder/SoundImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>

namespace sonolog {
namespace {

// The newest bytes that the live meter looks at.
constexpr std::int64_t PeakWindow = 4096;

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

double SecondsOf(std::chrono::steady_clock::duration Duration) {
  return std::chrono::duration<double>(Duration).count();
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

// Creates the journal of a recording into Target, after checking the target;
// the error text when either fails. Creating the journal checks, before a
// sample is recorded, that the recording can be written beside its target.
std::optional<std::string> OpenJournal(const std::string& Target, std::unique_ptr<TJournal>& Journal) {
  if (const auto problem = TargetProblem(Target)) return problem;
  const std::string path = JournalPathFor(Target);
  if (IsJournal(path)) return path + " holds an unfinished recording; 'sonolog repair " + path + "' completes it";
  try {
    Journal = std::make_unique<TJournal>(path);
  } catch (const rtl::EFCreateError& E) {
    return std::string(E.what());
  }
  return std::nullopt;
}

// The Number-th file of a recording that the format's limit split:
// "take.wav", "take-2.wav", "take-3.wav", ...
std::string NumberedFile(const std::string& Target, int Number) {
  if (Number <= 1) return Target;
  const std::size_t slash = Target.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = Target.find_last_of('.');
  if (dot == std::string::npos || dot <= nameStart) dot = Target.size();
  return Target.substr(0, dot) + "-" + std::to_string(Number) + Target.substr(dot);
}

int Record(TSoundDevices& Devices, const TRecordRequest& Request, std::ostream& Out, std::ostream& Err, bool Live) {
  // Caught until the last file is whole: a second Ctrl-C while saving is ignored.
  TStopSignals signals;
  TDeviceProblems problems;
  // Until Enter is a wall-clock matter, so the simulated devices then keep time.
  TSoundPump pump(Devices, Request.Realtime || !Request.Seconds);
  recorder::TSonolog sonolog(nullptr);
  bool done = false;
  auto doneAt = std::chrono::steady_clock::now();
  sonolog.SetOnRecordingDone([&done, &doneAt](rtl::TObject*) {
    done = true;
    doneAt = std::chrono::steady_clock::now();
  });
  sonolog.SetRecordingLevel(Request.Level);
  const std::int64_t sizeLimit = Request.MaxImageSize.value_or(recorder::LargestValidImage);
  sonolog.SetMaxImageSize(sizeLimit);

  std::string file = Request.File;
  std::unique_ptr<TJournal> journal;
  if (const auto problem = OpenJournal(file, journal)) return Fail(Err, file, *problem);

  TKeyboard keyboard;
  TLiveDisplay display(Out, Live);
  if (!Request.Seconds && Live) Out << "Recording; press Enter or Ctrl-C to stop.\n";
  // Sample bytes in the files before the current one, when the limit split the recording.
  std::int64_t earlier = 0;
  std::uint64_t lost = 0;
  bool journalFailed = false;
  // One file a round: a recording that the format's limit ended goes on into
  // the next file, as long as nothing else asked it to stop.
  for (int number = 1;; ++number) {
    done = false;
    try {
      if (!sonolog.RecordWave()) {
        journal->Discard();
        return Fail(Err, file, problems.Any() ? problems.First() : "not started");
      }
      journal->Flush(sonolog.Sound());
    } catch (...) {
      journal->Discard();
      throw;
    }
    const mm::WAVEFORMATEX format = recorder::StoredFormat(sonolog.Sound());
    const double bytesPerSecond = format.nAvgBytesPerSec;
    const auto wanted = static_cast<std::int64_t>(Request.Seconds.value_or(0) * bytesPerSecond);
    // A file is full after the last whole buffer that fits: the component
    // drops what a buffer brings beyond its limit, and so the next file goes
    // on with the very next sample the device delivered. A recording of a
    // given length ends exactly there, in whole frames, however many bytes
    // the device's last buffer brought. Set before the first buffer comes
    // back, once the buffer size is known.
    std::int64_t fileLimit = sizeLimit;
    const std::int64_t buffer = sonolog.BufferSize();
    if (buffer > 0 && sizeLimit - recorder::ImageHeaderSize >= buffer)
      fileLimit = recorder::ImageHeaderSize + (sizeLimit - recorder::ImageHeaderSize) / buffer * buffer;
    if (Request.Seconds) fileLimit = std::min(fileLimit, recorder::ImageHeaderSize + wanted - earlier);
    sonolog.SetMaxImageSize(fileLimit);
    if (number > 1) {
      const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - doneAt);
      Out << file << " begins at " << ClockText(double(earlier) / bytesPerSecond)
          << "; the switch took " << pause.count() << " ms\n";
      display.KeepDrawn();
    }

    std::string journalError;
    std::string stalled;
    bool stopAsked = false;
    // Closed by the component without the limit or a stop: the device ended it.
    bool endedByDevice = false;
    std::int64_t lastSize = sonolog.Sound().Size();
    auto lastGrowth = std::chrono::steady_clock::now();
    // Ends on the time asked for, Enter, a stop signal, a device message, and
    // when the recording closed by itself (a lost device, the format's limit).
    for (;;) {
      const std::int64_t recorded = earlier + sonolog.Sound().Size() - recorder::ImageHeaderSize;
      stopAsked = (Request.Seconds ? recorded >= wanted : keyboard.Key() == '\n') || signals.Requested();
      if (stopAsked || problems.Any()) break;
      if (done) {
        endedByDevice = !sonolog.ImageLimitReached();
        break;
      }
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
          journalFailed = true;
          Err << "sonolog: " << file << ": " << journalError << "; recording on without a journal\n";
        }
      }
      if (display.Due())
        display.Show(PeakBefore(sonolog.Sound(), sonolog.Sound().Size(), format),
                     "recording " + ClockText(double(recorded) / bytesPerSecond) +
                         "   overruns: " + std::to_string(lost + sonolog.LostInputBytes()) + " bytes");
      // Whole buffers, as a real device brings them: the limit set above cuts
      // the last one.
      pump.Step(true, static_cast<std::uint32_t>(sonolog.BufferSize()), bytesPerSecond);
    }
    lost += sonolog.LostInputBytes();
    if (!done) sonolog.Stop();
    const bool closed = WaitForDevice([&done] { return done; });

    const auto saveError = SaveRecording(sonolog, *journal, !journalError.empty(), file);
    if (saveError) return Fail(Err, file, *saveError);
    const std::int64_t samples = sonolog.Sound().Size() - recorder::ImageHeaderSize;
    const std::string kept =
        "the " + ClockText(double(samples) / bytesPerSecond) + " recorded before it are saved in " + file;
    if (problems.Any()) return Fail(Err, file, WithConsequence(problems.First(), kept));
    if (!stalled.empty()) return Fail(Err, file, WithConsequence(stalled, kept));
    if (!closed) return Fail(Err, file, WithConsequence("the recording did not close", kept));
    if (endedByDevice) return Fail(Err, file, WithConsequence("the input device ended the recording", kept));
    earlier += samples;
    const bool allRecorded = Request.Seconds && earlier >= wanted;
    // A limit that leaves no room for a frame would split the recording into
    // empty files for ever.
    if (samples == 0 && sonolog.ImageLimitReached() && !allRecorded)
      return Fail(Err, file, "a file of " + std::to_string(sonolog.MaxImageSize()) + " bytes holds no sound");
    if (stopAsked || allRecorded || !sonolog.ImageLimitReached()) break;

    file = NumberedFile(Request.File, number + 1);
    if (const auto problem = OpenJournal(file, journal)) return Fail(Err, file, *problem);
  }
  if (journalFailed) return 1;
  Out << Lines(sonolog.Statistics()) << "\n" << "overruns: " << lost << " bytes\n";
  return 0;
}

int Play(TSoundDevices& Devices, const TPlayRequest& Request, std::ostream& Out, std::ostream& Err, bool Live) {
  // Ctrl-C ends the playback through the normal close, so that the device is
  // released and the terminal gets its settings back.
  TStopSignals signals;
  TDeviceProblems problems;
  TSoundPump pump(Devices, Request.Realtime);
  recorder::TSonolog sonolog(nullptr);
  bool done = false;
  sonolog.SetOnPlayingDone([&done](rtl::TObject*) { done = true; });
  sonolog.LoadFromFile(Request.File);
  if (!sonolog.Play()) return Fail(Err, Request.File, problems.Any() ? problems.First() : "not started");
  // Flushed at once: a reader of a pipe sees that the playback runs.
  if (Request.Verbose) Out << "buffer size: " << sonolog.BufferSize() << std::endl;

  const mm::WAVEFORMATEX format = recorder::StoredFormat(sonolog.Sound());
  const double bytesPerSecond = format.nAvgBytesPerSec > 0 ? format.nAvgBytesPerSec : 1;
  const double total = double(sonolog.Sound().Size() - recorder::ImageHeaderSize) / bytesPerSecond;
  double elapsed = 0;
  TKeyboard keyboard;
  TLiveDisplay display(Out, Live);
  std::string stalled;
  std::int64_t lastPosition = sonolog.Sound().Position();
  auto lastMove = std::chrono::steady_clock::now();
  // Ends when the sound has played or on a stop signal, and at once on a
  // device message (a failed write, a lost server) or a device that takes
  // nothing for a while: its buffers may never come back.
  while (!done && !problems.Any() && !signals.Requested()) {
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
    if (display.Due())
      display.Show(sonolog.Paused() ? 0 : PeakBefore(sonolog.Sound(), sonolog.Sound().Position(), format),
                   (sonolog.Paused() ? "paused  " : "playing ") + ClockText(std::min(elapsed, total)) + " / " +
                       ClockText(total) + "   space pauses");
    const double passed = pump.Step(false, static_cast<std::uint32_t>(sonolog.BufferSize()), bytesPerSecond);
    if (!sonolog.Paused()) elapsed += passed;
  }
  if (!done) {
    sonolog.Stop();
    WaitForDevice([&done] { return done; });
  }
  const std::string played = "stopped after " + ClockText(std::min(elapsed, total)) + " of " + ClockText(total);
  if (problems.Any()) return Fail(Err, Request.File, WithConsequence(problems.First(), played));
  if (!stalled.empty()) return Fail(Err, Request.File, WithConsequence(stalled, played));
  // Interrupted, as the shell counts it.
  if (signals.Requested()) return 128 + signals.Signal();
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
