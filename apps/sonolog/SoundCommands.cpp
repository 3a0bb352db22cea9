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
// raises rtl::Exception when the target cannot take the recording. The
// journal itself is created by the recording's start, which so checks,
// before a sample is recorded, that the recording can be written beside its
// target.
void PrepareJournal(const std::string& Target, recorder::TSonolog& Sonolog) {
  if (auto problem = TargetProblem(Target)) throw rtl::Exception(*problem);
  const std::string path = recorder::JournalPathFor(Target);
  if (recorder::IsJournal(path))
    throw rtl::Exception(path + " holds an unfinished recording; 'sonolog repair " + path + "' completes it");
  Sonolog.SetJournalFile(path);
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

// A recording into its file and, each time the format's limit fills one,
// on into the next, as long as nothing else asked it to stop.
class TFileRecording {
public:
  TFileRecording(TSoundDevices& Devices, const TRecordRequest& Request, std::ostream& Out, std::ostream& Err, bool Live)
    // Until Enter is a wall-clock matter, so the simulated devices then keep
    // time. The stop signals stay caught until the last file is whole: a
    // second Ctrl-C while saving is ignored.
    : FRun(Devices, Out,
           {.Realtime = Request.Realtime || !Request.Seconds, .Live = Live, .ReconnectGrace = Request.ReconnectGrace}),
      FRequest(Request),
      FOut(Out),
      FErr(Err),
      FLive(Live),
      FSizeLimit(Request.MaxImageSize.value_or(recorder::LargestValidImage)) {
    // A take that its file cannot hold goes there before the temporary folder.
    FSonolog.SetRecoveryFolders({DefaultStateFolder()});
    FRun.Attach(FSonolog);
    FSonolog.SetRecordingLevel(Request.Level);
    FSonolog.SetMaxImageSize(FSizeLimit);
  }

  int Run() {
    std::string file = FRequest.File;
    try {
      PrepareJournal(file, FSonolog);
      if (!FRequest.Seconds && FLive) FOut << "Recording; press Enter or Ctrl-C to stop.\n";
      for (int number = 1; TakeFile(file, number); ++number) {
        file = NumberedFile(FRequest.File, number + 1);
        PrepareJournal(file, FSonolog);
      }
    } catch (const std::exception& e) {
      return ReportError(FErr, file, e);
    }
    if (FRun.JournalFailed()) return 1;
    FOut << StatisticsLines(FSonolog.Statistics()) << "\n"
         << "overruns: " << FLost << " bytes\n";
    if (const std::string gaps = GapsText(FSonolog); !gaps.empty()) FOut << gaps << "\n";
    return 0;
  }

private:
  // Records the Number-th file, File, and saves it; whether the recording
  // goes on into the next file. Raises what went wrong, once what was
  // recorded is saved.
  bool TakeFile(const std::string& File, int Number) {
    FRun.ReportJournalTo(FErr, File);
    try {
      FRun.StartRecording(FSonolog);
    } catch (const rtl::EFCreateError&) {
      // The journal could not be made: there is none of ours to remove.
      throw;
    } catch (...) {
      FSonolog.DiscardJournal();
      throw;
    }
    const mm::WAVEFORMATEX format = recorder::StoredFormat(FSonolog.Sound());
    const double bytesPerSecond = format.nAvgBytesPerSec;
    // Whole frames: a length that ends inside one would leave the rest of that
    // frame to a next file, which cannot hold it.
    const std::int64_t wanted = WholeFramesOf(format, FRequest.Seconds.value_or(0));
    FSonolog.SetMaxImageSize(FileLimit(wanted));
    if (Number > 1) {
      const auto pause =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FRun.ClosedAt());
      FOut << File << " begins at " << ClockText(double(FEarlier) / bytesPerSecond) << "; the switch took "
           << pause.count() << " ms\n";
    }

    const auto recorded = [&] { return FEarlier + FSonolog.Sound().Size() - recorder::ImageHeaderSize; };
    const TRunEnd end = FRun.Run(
        FSonolog,
        {[&] { return FRequest.Seconds ? recorded() >= wanted : FRun.Key() == '\n'; },
         {},
         [&] { return RecordingStatus(double(recorded()) / bytesPerSecond, FLost + FSonolog.LostInputBytes()); }});
    FLost += FSonolog.LostInputBytes();
    const TRunOutcome outcome = FRun.Finish(FSonolog, end);

    if (const auto saveError = SaveRecording(FSonolog, File)) throw rtl::Exception(*saveError);
    const std::int64_t samples = FSonolog.Sound().Size() - recorder::ImageHeaderSize;
    outcome.Check("the " + ClockText(double(samples) / bytesPerSecond) + " recorded before it are saved in " + File);
    FEarlier += samples;
    const bool allRecorded = FRequest.Seconds && FEarlier >= wanted;
    // A limit that leaves no room for a frame would split the recording into
    // empty files for ever.
    if (samples == 0 && FSonolog.ImageLimitReached() && !allRecorded)
      throw rtl::Exception("a file of " + std::to_string(FSonolog.MaxImageSize()) + " bytes holds no sound");
    return end != TRunEnd::Asked && !allRecorded && FSonolog.ImageLimitReached();
  }

  // A file is full after the last whole buffer that fits: the component drops
  // what a buffer brings beyond its limit, and so the next file goes on with
  // the very next sample the device delivered. A recording of a given length
  // (Wanted bytes of sound in all) ends exactly there, in whole frames,
  // however many bytes the device's last buffer brought. Set before the first
  // buffer comes back, once the buffer size is known.
  std::int64_t FileLimit(std::int64_t Wanted) const {
    std::int64_t limit = FSizeLimit;
    const std::int64_t buffer = FSonolog.BufferSize();
    if (buffer > 0 && FSizeLimit - recorder::ImageHeaderSize >= buffer)
      limit = recorder::ImageHeaderSize + (FSizeLimit - recorder::ImageHeaderSize) / buffer * buffer;
    if (FRequest.Seconds) limit = std::min(limit, recorder::ImageHeaderSize + Wanted - FEarlier);
    return limit;
  }

  TSoundRun FRun;
  recorder::TSonolog FSonolog{nullptr};
  const TRecordRequest& FRequest;
  std::ostream& FOut;
  std::ostream& FErr;
  const bool FLive;
  const std::int64_t FSizeLimit;
  // Sample bytes in the files before the current one.
  std::int64_t FEarlier = 0;
  // Bytes the input lost, over every file.
  std::uint64_t FLost = 0;
};

int Record(TSoundDevices& Devices, const TRecordRequest& Request, std::ostream& Out, std::ostream& Err, bool Live) {
  return TFileRecording(Devices, Request, Out, Err, Live).Run();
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
  run.StartPlayback(sonolog);
  // Flushed at once: a reader of a pipe sees that the playback runs.
  if (Request.Verbose) Out << "buffer size: " << sonolog.BufferSize() << std::endl;

  // Ends when the sound has played or on a stop signal, and at once on a
  // device message (a failed write, a lost server) or a device that takes
  // nothing for a while: its buffers may never come back.
  const TRunOutcome outcome = run.Finish(sonolog, run.Run(sonolog, run.PlaybackTurn(sonolog)));
  outcome.Check(run.PlayedText(SoundSeconds(sonolog.Sound())));
  // Interrupted, as the shell counts it.
  if (outcome.Signal != 0) return 128 + outcome.Signal;
  Out << "played " << ClockText(SoundSeconds(sonolog.Sound())) << "\n";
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
    return ReportError(Err, Request.File, e);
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
