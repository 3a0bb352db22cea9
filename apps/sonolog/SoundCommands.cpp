#include "SoundCommands.h"

#include "DeviceProblems.h"
#include "SoundFileHead.h"
#include "SoundRun.h"
#include "StateFolder.h"

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/Sonolog.h"
#include "sonolog/recorder/SoundEngine.h"
#include "sonolog/recorder/SoundImage.h"
#include "sonolog/recorder/SoundJournal.h"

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

// Saves the finished recording (TSonolog::StoreTake); the error text, with
// how to repair a journal that keeps the recording, or nothing when the
// target holds it.
std::optional<std::string> SaveRecording(recorder::TSonolog& Sonolog, const std::string& Target) {
  try {
    Sonolog.StoreTake(Target);
    return std::nullopt;
  } catch (const recorder::ETakeNotStored& e) {
    if (e.KeptIn().empty() || e.KeptIn() != Sonolog.JournalFile()) return e.Message();
    return e.Message() + " ('sonolog repair " + e.KeptIn() + "' completes " + (e.KeptWhole() ? "it" : "them") + ")";
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Checks a recording's target and gives the component the journal beside it;
// the error text when the target cannot take the recording. The journal
// itself is created by the recording's start, which so checks, before a
// sample is recorded, that the recording can be written beside its target.
std::optional<std::string> PrepareJournal(const std::string& Target, recorder::TSonolog& Sonolog) {
  if (auto problem = TargetProblem(Target)) return problem;
  const std::string path = recorder::JournalPathFor(Target);
  if (recorder::IsJournal(path))
    return path + " holds an unfinished recording; 'sonolog repair " + path + "' completes it";
  Sonolog.SetJournalFile(path);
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
  // Until Enter is a wall-clock matter, so the simulated devices then keep
  // time. The stop signals stay caught until the last file is whole: a second
  // Ctrl-C while saving is ignored.
  TSoundRun run(
      Devices, Out,
      {.Realtime = Request.Realtime || !Request.Seconds, .Live = Live, .ReconnectGrace = Request.ReconnectGrace});
  recorder::TSonolog sonolog(nullptr);
  // A take that its file cannot hold goes there before the temporary folder.
  sonolog.SetRecoveryFolders({DefaultStateFolder()});
  run.Attach(sonolog);
  sonolog.SetRecordingLevel(Request.Level);
  const std::int64_t sizeLimit = Request.MaxImageSize.value_or(recorder::LargestValidImage);
  sonolog.SetMaxImageSize(sizeLimit);

  std::string file = Request.File;
  if (const auto problem = PrepareJournal(file, sonolog)) return ReportError(Err, file, *problem);

  if (!Request.Seconds && Live) Out << "Recording; press Enter or Ctrl-C to stop.\n";
  // Sample bytes in the files before the current one, when the limit split the recording.
  std::int64_t earlier = 0;
  std::uint64_t lost = 0;
  bool journalFailed = false;
  // One file a round: a recording that the format's limit ended goes on into
  // the next file, as long as nothing else asked it to stop.
  for (int number = 1;; ++number) {
    try {
      if (!run.Record(sonolog)) {
        sonolog.DiscardJournal();
        return ReportError(Err, file, run.Problems().Any() ? run.Problems().First() : "not started");
      }
    } catch (const rtl::EFCreateError& e) {
      return ReportError(Err, file, e.what());
    }
    const mm::WAVEFORMATEX format = recorder::StoredFormat(sonolog.Sound());
    const double bytesPerSecond = format.nAvgBytesPerSec;
    // Whole frames: a length that ends inside one would leave the rest of that
    // frame to a next file, which cannot hold it.
    const std::int64_t wanted = WholeFramesOf(format, Request.Seconds.value_or(0));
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
      const auto pause =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - run.ClosedAt());
      Out << file << " begins at " << ClockText(double(earlier) / bytesPerSecond) << "; the switch took "
          << pause.count() << " ms\n";
    }

    // A journal that fails is told at once: a crash from there on would lose
    // the recording, which goes on in memory.
    bool journalTold = false;
    const auto tellJournal = [&] {
      if (sonolog.JournalError().empty() || journalTold) return;
      run.Problems().Ignore(sonolog.JournalError());
      ReportError(Err, file, sonolog.JournalError());
      journalTold = journalFailed = true;
    };
    const auto recorded = [&] { return earlier + sonolog.Sound().Size() - recorder::ImageHeaderSize; };
    const TRunEnd end = run.Run(
        sonolog,
        {[&] { return Request.Seconds ? recorded() >= wanted : run.Key() == '\n'; }, tellJournal,
         [&] { return RecordingStatus(double(recorded()) / bytesPerSecond, lost + sonolog.LostInputBytes()); }});
    // Closed by the component without the limit or a stop: the device ended it.
    const bool endedByDevice = end == TRunEnd::Closed && !sonolog.ImageLimitReached();
    lost += sonolog.LostInputBytes();
    const bool closed = run.Close(sonolog);
    tellJournal();

    const auto saveError = SaveRecording(sonolog, file);
    if (saveError) return ReportError(Err, file, *saveError);
    const std::int64_t samples = sonolog.Sound().Size() - recorder::ImageHeaderSize;
    const std::string kept =
        "the " + ClockText(double(samples) / bytesPerSecond) + " recorded before it are saved in " + file;
    if (run.Problems().Any()) return ReportError(Err, file, WithConsequence(run.Problems().First(), kept));
    if (end == TRunEnd::Stalled) return ReportError(Err, file, WithConsequence(run.StallText(), kept));
    if (!closed) return ReportError(Err, file, WithConsequence("the recording did not close", kept));
    if (endedByDevice) return ReportError(Err, file, WithConsequence("the input device ended the recording", kept));
    earlier += samples;
    const bool allRecorded = Request.Seconds && earlier >= wanted;
    // A limit that leaves no room for a frame would split the recording into
    // empty files for ever.
    if (samples == 0 && sonolog.ImageLimitReached() && !allRecorded)
      return ReportError(Err, file, "a file of " + std::to_string(sonolog.MaxImageSize()) + " bytes holds no sound");
    if (end == TRunEnd::Asked || allRecorded || !sonolog.ImageLimitReached()) break;

    file = NumberedFile(Request.File, number + 1);
    if (const auto problem = PrepareJournal(file, sonolog)) return ReportError(Err, file, *problem);
  }
  if (journalFailed) return 1;
  Out << StatisticsLines(sonolog.Statistics()) << "\n"
      << "overruns: " << lost << " bytes\n";
  if (const std::string gaps = GapsText(sonolog); !gaps.empty()) Out << gaps << "\n";
  return 0;
}

int Play(TSoundDevices& Devices, const TPlayRequest& Request, std::ostream& Out, std::ostream& Err, bool Live) {
  // Ctrl-C ends the playback through the normal close, so that the device is
  // released and the terminal gets its settings back.
  TSoundRun run(Devices, Out, {Request.Realtime, Live});
  // What info refuses, play refuses alike, before the file is loaded.
  if (const auto problem = SoundFileProblem(ReadFileHead(Request.File)))
    return ReportError(Err, Request.File, *problem);
  recorder::TSonolog sonolog(nullptr);
  run.Attach(sonolog);
  sonolog.LoadFromFile(Request.File);
  if (!run.Play(sonolog))
    return ReportError(Err, Request.File, run.Problems().Any() ? run.Problems().First() : "not started");
  // Flushed at once: a reader of a pipe sees that the playback runs.
  if (Request.Verbose) Out << "buffer size: " << sonolog.BufferSize() << std::endl;

  const double total = SoundSeconds(sonolog.Sound());
  // Ends when the sound has played or on a stop signal, and at once on a
  // device message (a failed write, a lost server) or a device that takes
  // nothing for a while: its buffers may never come back.
  const TRunEnd end = run.Run(sonolog, run.PlaybackTurn(sonolog));
  run.Close(sonolog);
  const std::string played = "stopped after " + ClockText(std::min(run.Elapsed(), total)) + " of " + ClockText(total);
  if (run.Problems().Any()) return ReportError(Err, Request.File, WithConsequence(run.Problems().First(), played));
  if (end == TRunEnd::Stalled) return ReportError(Err, Request.File, WithConsequence(run.StallText(), played));
  // Interrupted, as the shell counts it.
  if (run.Signal() != 0) return 128 + run.Signal();
  Out << "played " << ClockText(total) << "\n";
  return 0;
}

// Runs a sound command on available devices and turns what it raises into an
// error of its file.
template <class TRequest, class TCommand>
int Guarded(TSoundDevices& Devices, const TRequest& Request, std::ostream& Out, std::ostream& Err, bool Live,
            TCommand Command) {
  if (!Devices.Available()) return ReportError(Err, Request.File, "no sound system is available: " + Devices.Problem());
  try {
    return Command(Devices, Request, Out, Err, Live);
  } catch (const std::exception& e) {
    return ReportError(Err, Request.File, e.what());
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
