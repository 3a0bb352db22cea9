// The recording half of the sound engine: start, buffer returns and the stop in
// three steps (Stop, WM_RECORDSTOP, WM_RECORDCLOSE).

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/Dialogs.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/ClockText.h"
#include "sonolog/recorder/SoundEngine.h"
#include "sonolog/recorder/SoundImage.h"

#include <sys/stat.h>

#include <algorithm>

namespace sonolog::recorder {
namespace {
constexpr app::UINT HeaderSize = sizeof(mm::WAVEHDR);
}

bool TSoundEngine::RecordWave() {
  FHost.BeforeRecord();
  if (RefusedWhileDeviceOpen()) return false;
  FImageLimitReached = false;

  const std::optional<mm::UINT> deviceId = DeviceToOpen(FInputDevice, FOpenedDevice);
  if (!deviceId) return false;
  mm::WAVEFORMATEX format{};
  if (!SearchLevel(format, *deviceId)) {
    app::ShowMessage("There are no suitable input devices");
    return false;
  }
  // Raises before the image is touched when the journal cannot be made.
  OpenJournal();
  WriteImageHeader(FSound, format);
  FSoundFormat = format;
  FLevel = TLevelReading{};
  FGaps = 0;
  FGapTime = {};
  FCheckingBackfill = false;
  FRecordBlockAlign = std::max<int>(format.nBlockAlign, 1);

  mm::HWAVEIN device{};
  const mm::MMRESULT opened =
      mm::waveInOpen(&device, *deviceId, &format, static_cast<app::DWORD_PTR>(FWindowHandle), 0, mm::CALLBACK_WINDOW);
  if (opened != mm::MMSYSERR_NOERROR) {
    DiscardJournal();
    ShowDeviceError(opened, mm::waveInGetErrorTextA);
    return false;
  }
  FDevice = static_cast<std::uintptr_t>(device);
  FDeviceUse = TDeviceUse::duRecording;
  FCollectingSamples = true;

  try {
    QueueRecordBuffers();
  } catch (...) {
    DiscardJournal();
    throw;
  }
  FHost.RecordingOpened();
  UpdateJournal(true);
  WatchForStall();
  FRecording = true;
  if (mm::waveInStart(InDevice()) != mm::MMSYSERR_NOERROR) {
    Stop();
    throw rtl::Exception("StartRecording: WaveInStart() failed!");
  }
  return true;
}

// A start that fails while queueing leaves no open device and no buffer behind
// (unless the device refuses its release). The notifications of the buffers
// that the release returns stay queued and are ignored, since their headers no
// longer belong to the buffer set.
void TSoundEngine::QueueRecordBuffers() {
  FQueuedRecordBuffers = 0;
  try {
    for (int index = 0; index < BufferCount; ++index) {
      AllocateBuffer(index);
      if (mm::waveInPrepareHeader(InDevice(), FHeaders[index], HeaderSize) != mm::MMSYSERR_NOERROR)
        throw rtl::Exception("AddRecBuffer: WaveInPrepareHeader() failed!");
      if (mm::waveInAddBuffer(InDevice(), FHeaders[index], HeaderSize) != mm::MMSYSERR_NOERROR)
        throw rtl::Exception("AddRecBuffer: WaveInAddBuffer() failed!");
      ++FQueuedRecordBuffers;
    }
  } catch (...) {
    FCollectingSamples = false;
    ReleaseOrKeep(false);
    throw;
  }
}

// ---------------------------------------------------------------- journal

void TSoundEngine::SetJournalFile(std::string Path, std::chrono::milliseconds Interval, std::string SideText) {
  FJournalFile = std::move(Path);
  FJournalInterval = Interval;
  FJournalSideText = std::move(SideText);
}

void TSoundEngine::OpenJournal() {
  // The last take's journal goes with the take that the recording replaces.
  DiscardJournal();
  FJournalError.clear();
  if (FJournalFile.empty()) return;
  FJournal = std::make_unique<TJournal>(FJournalFile, FJournalInterval, FJournalSideText);
}

void TSoundEngine::UpdateJournal(bool Now) {
  // Silence that may be taken out again is not written yet (CheckBackfill).
  if (!JournalIntact() || (FCheckingBackfill && FRecording)) return;
  try {
    if (Now)
      FJournal->Flush(FSound);
    else
      FJournal->Update(FSound);
  } catch (const std::exception& error) {
    JournalFailed(error);
  }
}

void TSoundEngine::JournalFailed(const std::exception& Error) {
  // The file keeps what reached it, and its lock; it no longer holds the
  // whole take, which goes on in memory.
  FJournalError = std::string(Error.what()) + "; the recording goes on without its journal";
  app::ShowMessage(FJournalError);
}

void TSoundEngine::CommitJournal(const std::string& FileName) {
  if (!JournalIntact() || FRecording || FCollectingSamples)
    throw rtl::Exception("No journal holds a finished recording to commit to \"" + FileName + "\"");
  FJournal->Commit(FSound, FileName);
  FJournal.reset();
}

void TSoundEngine::DiscardJournal() {
  if (FJournal) FJournal->Discard();
  FJournal.reset();
}

void TSoundEngine::LeaveJournal() { FJournal.reset(); }

void TSoundEngine::StoreTake(const std::function<void()>& Store, const std::function<std::string()>& SaveRecovery) {
  // A recovery now would be of part of the take, and would drop the journal
  // that the rest of it is still going into.
  if (FRecording || FCollectingSamples)
    throw rtl::Exception("The take cannot be stored before its recording has closed");
  std::string failure;
  try {
    Store();
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  std::string recovery;
  try {
    recovery = SaveRecovery();
  } catch (const std::exception& e) {
    failure += "; ";
    failure += e.what();
  }
  if (!recovery.empty()) {
    DiscardJournal();
    throw ETakeNotStored(failure + "; the recording is saved in " + recovery + " instead", recovery, true);
  }
  if (JournalIntact())
    throw ETakeNotStored(failure + "; what was recorded stays in " + FJournal->Path(), FJournal->Path(), true);
  // A journal that failed on the way holds only what reached it before: the
  // text says how much, never that it holds the recording.
  struct stat status {};
  const std::uint32_t bytesPerSecond = std::max<std::uint32_t>(StoredFormat(FSound).nAvgBytesPerSec, 1);
  const std::string recorded = ClockText(double(FSound.Size() - ImageHeaderSize) / bytesPerSecond);
  if (FJournal && ::stat(FJournal->Path().c_str(), &status) == 0 && status.st_size > ImageHeaderSize) {
    const double kept = double(status.st_size - ImageHeaderSize) / bytesPerSecond;
    throw ETakeNotStored(failure + "; only the first " + ClockText(kept) + " of the " + recorded +
                             " recorded stay in " + FJournal->Path(),
                         FJournal->Path(), false);
  }
  throw ETakeNotStored(failure + "; the " + recorded + " recorded could not be kept", "", false);
}

std::uint64_t TSoundEngine::LostInputBytes() const {
  std::uint64_t lost = 0;
  if (FDeviceUse == TDeviceUse::duRecording) mm::waveInGetLostBytes(InDevice(), &lost);
  return lost;
}

void TSoundEngine::SetMaxImageSize(std::int64_t Bytes) {
  if (Bytes < ImageHeaderSize || Bytes > LargestValidImage) throw rtl::ERangeError();
  FMaxImageSize = Bytes;
}

// How many of Bytes further sample bytes fit below the image size limit, in
// whole frames; sets FImageLimitReached once the image is full.
std::int64_t TSoundEngine::KeepWithinLimit(std::int64_t Bytes) {
  const std::int64_t samples = FSound.Size() - ImageHeaderSize;
  std::int64_t room = FMaxImageSize - ImageHeaderSize;
  room -= room % FRecordBlockAlign;
  room = std::max<std::int64_t>(room - samples, 0);
  if (Bytes < room) return Bytes;
  FImageLimitReached = true;
  return room;
}

void TSoundEngine::WimData(app::TMessage& Message) {
  // The device posts the header's address in LParam, as the platform does;
  // OwnsBuffer checks it is one of ours before anything reads through it.
  auto* header = reinterpret_cast<mm::WAVEHDR*>(Message.LParam); // NOLINT(performance-no-int-to-ptr)
  if (!OwnsBuffer(Message.WParam, header)) return;
  --FQueuedRecordBuffers;
  // The bytes count whether or not the recording still runs, so that the
  // buffers returned by the stop reach the image; once the image is completed
  // (a device kept after a failed release may still return some), they do not.
  bool measured = false;
  if (FCollectingSamples) {
    const std::int64_t kept = KeepWithinLimit(header->dwBytesRecorded);
    if (kept > 0) {
      if (FRecording && FCheckingBackfill) CheckBackfill(kept);
      if (FRecording) StallEnded(kept);
      AppendSamples(FSound, header->lpData, kept);
      measured = ReadLevel(header->lpData, static_cast<std::size_t>(kept), FSoundFormat, FLevel);
      UpdateJournal(false);
    }
  }
  if (FRecording) ContinueRecording(mm::HWAVEIN{Message.WParam}, header);
  // Last, so that a handler that stops or starts finds the buffer handled.
  if (measured) Fire(FOnLevel);
}

void TSoundEngine::ContinueRecording(mm::HWAVEIN Device, mm::WAVEHDR* Header) {
  // A full image ends the recording as Stop does; this buffer is not queued again.
  if (FImageLimitReached) {
    Stop();
    return;
  }
  // The lost device is giving its buffers back before it is released.
  if (FReconnecting) {
    WaitForDevice();
    return;
  }
  mm::MMRESULT result = mm::waveInPrepareHeader(Device, Header, HeaderSize);
  if (result == mm::MMSYSERR_NOERROR) result = mm::waveInAddBuffer(Device, Header, HeaderSize);
  if (result == mm::MMSYSERR_NOERROR) {
    ++FQueuedRecordBuffers;
    return;
  }
  if (result == mm::WAVERR_DEVICELOST && FReconnectGrace.count() > 0) {
    WaitForDevice();
    return;
  }
  ShowRequeueError(result, mm::waveInGetErrorTextA);
  // With no buffer left the device could only drop what it captures.
  if (FRecording && FQueuedRecordBuffers == 0) Stop();
}

// The result of the reset is not looked at here: the close request resets
// again while any buffer is still queued.
void TSoundEngine::RecordStop(app::TMessage& Message) {
  mm::waveInReset(InDevice());
  app::Application().ProcessMessages();
  app::PostMessageA(FWindowHandle, WM_RECORDCLOSE, Message.WParam, 0);
}

void TSoundEngine::RecordClose(app::TMessage&) {
  // A device kept after a failed release is not released twice.
  if (FDeviceUse == TDeviceUse::duRecording && !FReleasePending) ReleaseOrKeep(true);
  FCollectingSamples = false;

  CompleteImageSizes(FSound);
  // Every byte reaches the disk before anyone is told the recording ended.
  UpdateJournal(true);
  FHost.RecordingCompleted();
  SetSoundValid();
  Fire(FOnRecordingDone);
}

} // namespace sonolog::recorder
