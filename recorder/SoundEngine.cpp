#include "sonolog/recorder/SoundEngine.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/Dialogs.h"
#include "sonolog/platform/rtl/Assert.h"
#include "sonolog/platform/rtl/Checked.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Format.h"
#include "sonolog/recorder/SoundImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sonolog::recorder {
namespace {

// Lowers Size to a multiple of Align; an alignment of 0 is a division by zero.
std::int32_t AlignDown(std::int32_t Size, std::int32_t Align) {
  if (Align == 0) throw rtl::EDivByZero();
  while (Size % Align != 0) --Size;
  return Size;
}

} // namespace

TSoundEngine::TSoundEngine(rtl::TObject& Sender, TSoundEngineHost& Host)
  : FSender(Sender),
    FHost(Host),
    FWindowHandle(app::AllocateHWnd([this](app::TMessage& Message) { WaveWindowProc(Message); })) {}

TSoundEngine::~TSoundEngine() {
  Close();
  // A device that never gave its buffers back keeps them: the driver may still
  // write into them, so they are deliberately not freed.
  if (!FReleasePending) FreeBuffers();
}

void TSoundEngine::Close() {
  if (FClosed) return;
  FClosed = true;
  if (FRecording || FPlaying) Stop();
  // Also when nothing ran: a close request posted by an earlier Stop is still
  // to be handled, with its validation and events, while the component is whole.
  app::Application().ProcessMessages();
  // The last try for a device that refused its release.
  if (FReleasePending && ReleaseDevice(false)) FReleasePending = false;
  app::DeallocateHWnd(FWindowHandle);
}

void TSoundEngine::Fire(const rtl::TNotifyEvent& Event) {
  if (Event) Event(&FSender);
}

std::int64_t TSoundEngine::Position() const {
  const std::int64_t rate = FSoundFormat.nAvgBytesPerSec;
  if (rate == 0) return 0;
  if (FRecording) return std::max<std::int64_t>(FSound.Size() - ImageHeaderSize, 0) * 1000 / rate;
  if (!FPlaying) return 0;
  mm::MMTIME time{};
  time.wType = mm::TIME_BYTES;
  if (mm::waveOutGetPosition(OutDevice(), &time, sizeof time) != mm::MMSYSERR_NOERROR) return 0;
  return std::int64_t{time.u.cb} * 1000 / rate;
}

// ---------------------------------------------------------------- dispatch

void TSoundEngine::WaveWindowProc(app::TMessage& Message) {
  switch (Message.Msg) {
  case mm::MM_WIM_DATA: WimData(Message); return;
  case mm::MM_WOM_DONE: WomDone(Message); return;
  case WM_RECORDSTOP: RecordStop(Message); return;
  case WM_RECORDCLOSE: RecordClose(Message); return;
  case WM_PLAYCLOSE: PlayClose(Message); return;
  case app::WM_TIMER: TryReconnect(); return;
  default: Message.Result = 1;
  }
}

// A notification for a header of an earlier device, left in the queue when an
// abandoned start freed its buffers, must not touch the current buffer set.
bool TSoundEngine::OwnsBuffer(app::WPARAM Device, const mm::WAVEHDR* Header) const {
  if (Header == nullptr || Device != FDevice) return false;
  return std::find(FHeaders.begin(), FHeaders.end(), Header) != FHeaders.end();
}

// ---------------------------------------------------------------- control

void TSoundEngine::Stop() {
  // A recording that waits for its device has none to stop: its close
  // sequence finds the device released.
  EndWait();
  if (FRecording) {
    FRecording = false;
    mm::waveInStop(InDevice());
    app::Application().ProcessMessages();
    app::PostMessageA(FWindowHandle, WM_RECORDSTOP, FDevice, 0);
  } else if (FPlaying) {
    FPlaying = false;
    mm::waveOutReset(OutDevice());
    app::PostMessageA(FWindowHandle, WM_PLAYCLOSE, FDevice, 0);
  }
  FPaused = false;
}

void TSoundEngine::StopBeforeImageChange() {
  const bool recording = FDeviceUse == TDeviceUse::duRecording;
  Stop();
  // The stop and close requests of a recording are handled here and now.
  if (recording) app::Application().ProcessMessages();
}

void TSoundEngine::Pause() {
  if (!FPlaying) {
    FPaused = false;
    return;
  }
  // A second Pause keeps the device paused and the flag set, so that Play and
  // Restart, which trust the flag, still find the device as it says.
  if (FPaused) return;
  FPaused = true;
  mm::waveOutPause(OutDevice());
}

bool TSoundEngine::Restart() {
  if (!FPaused) return false;
  FPaused = false;
  return mm::waveOutRestart(OutDevice()) == mm::MMSYSERR_NOERROR;
}

// Both directions share FDevice and the one buffer set, so a start waits until
// the previous device's close sequence has freed them. A device kept after a
// failed release is tried again first.
bool TSoundEngine::RefusedWhileDeviceOpen() {
  if (FReleasePending) {
    if (!ReleaseDevice(false)) {
      app::ShowMessage(DeviceNotReleasedText);
      return true;
    }
    FReleasePending = false;
  }
  if (!DeviceOpen()) return false;
  app::ShowMessage(DeviceBusyText);
  return true;
}

// A requeue or refill that failed. A lost device takes no buffer again, so
// what runs ends as Stop ends it, and its text is shown once; any other
// failure only leaves that buffer out.
void TSoundEngine::ShowRequeueError(mm::MMRESULT Error, mm::MMRESULT (*GetErrorText)(mm::MMRESULT, char*, app::UINT)) {
  if (Error == mm::WAVERR_DEVICELOST) {
    if (!FRecording && !FPlaying) return;
    // A device that is gone while its server is not (a microphone
    // unplugged) is named; otherwise the server went away.
    const std::string gone = (FRecording ? FInputDevice : FOutputDevice).GoneText(FOpenedDevice);
    Stop();
    if (!gone.empty()) {
      app::ShowMessage(gone);
      return;
    }
  }
  ShowDeviceError(Error, GetErrorText);
}

void TSoundEngine::ShowDeviceError(mm::MMRESULT Error, mm::MMRESULT (*GetErrorText)(mm::MMRESULT, char*, app::UINT)) {
  FErrorText.fill('\0');
  GetErrorText(Error, FErrorText.data(), ErrorTextCapacity);
  app::ShowMessage(std::string(FErrorText.data()));
}

// ---------------------------------------------------------------- formats

void TSoundEngine::FillWaveFormatEx(int Channels, int SamplesPerSec, mm::WAVEFORMATEX& WaveFormat) {
  using sonolog::rtl::CheckedMul;
  using sonolog::rtl::RangeChecked;
  WaveFormat.nChannels = RangeChecked<app::WORD>(Channels);
  WaveFormat.nSamplesPerSec = RangeChecked<app::DWORD>(SamplesPerSec);
  WaveFormat.wFormatTag = mm::WAVE_FORMAT_PCM;
  // The channel count doubles as the bytes per sample: mono 8-bit, stereo 16-bit.
  WaveFormat.wBitsPerSample = RangeChecked<app::WORD>(CheckedMul(Channels, 8));
  WaveFormat.nBlockAlign = RangeChecked<app::WORD>(CheckedMul(WaveFormat.nChannels, WaveFormat.wBitsPerSample) / 8);
  WaveFormat.nAvgBytesPerSec = RangeChecked<app::DWORD>(
      CheckedMul(static_cast<std::int32_t>(WaveFormat.nSamplesPerSec), WaveFormat.nBlockAlign));
  WaveFormat.cbSize = 0;
  // A buffer holds 1/8 s of 8-bit and 1/16 s of 16-bit sound.
  FBufferSize = rtl::CheckedDiv(static_cast<std::int32_t>(WaveFormat.nAvgBytesPerSec), WaveFormat.wBitsPerSample);
  FBufferSize = AlignDown(FBufferSize, WaveFormat.nBlockAlign);
  rtl::Assert(FBufferSize % WaveFormat.nBlockAlign == 0, "Bytes Allign OFF");
}

bool TSoundEngine::IsWaveFormatSupported(const mm::WAVEFORMATEX* WaveFormat, TWaveInOut InOut) const {
  return WaveFormatSupported(WaveFormat, InOut);
}

bool WaveFormatSupported(const mm::WAVEFORMATEX* WaveFormat, TWaveInOut InOut, mm::UINT DeviceID) {
  if (InOut == TWaveInOut::wioWaveOut)
    return mm::waveOutOpen(nullptr, DeviceID, WaveFormat, 0, 0, mm::WAVE_FORMAT_QUERY) == mm::MMSYSERR_NOERROR;
  return mm::waveInOpen(nullptr, DeviceID, WaveFormat, 0, 0, mm::WAVE_FORMAT_QUERY) == mm::MMSYSERR_NOERROR;
}

// Tries RecordingLevel and every lower level; the first that the input accepts wins.
bool TSoundEngine::SearchLevel(mm::WAVEFORMATEX& Format, mm::UINT DeviceID) {
  for (int level = FRecordingLevel; level >= 0; --level) {
    const TLevelRow row = LevelRow(level);
    FillWaveFormatEx(row.Channels, row.SamplesPerSec, Format);
    if (WaveFormatSupported(&Format, TWaveInOut::wioWaveIn, DeviceID)) return true;
  }
  return false;
}

std::optional<mm::UINT> TSoundEngine::DeviceToOpen(const TSoundDevice& Device, mm::TWaveDeviceInfo& Opened) {
  std::string problem;
  const std::optional<mm::UINT> id = Device.Resolve(problem, Opened);
  if (!id) app::ShowMessage(problem);
  return id;
}

// ---------------------------------------------------------------- buffers

void TSoundEngine::AllocateBuffer(int Index) {
  auto* header = static_cast<mm::WAVEHDR*>(std::calloc(1, sizeof(mm::WAVEHDR)));
  if (header == nullptr) throw rtl::EOutOfMemory();
  header->lpData = static_cast<char*>(std::calloc(std::max(FBufferSize, 1), 1));
  if (header->lpData == nullptr) {
    std::free(header);
    throw rtl::EOutOfMemory();
  }
  header->dwBufferLength = static_cast<app::DWORD>(FBufferSize);
  header->dwFlags = 0;
  FHeaders[Index] = header;
}

bool TSoundEngine::HeaderQueued() const {
  return std::any_of(FHeaders.begin(), FHeaders.end(), [](const mm::WAVEHDR* Header) {
    return Header != nullptr && (Header->dwFlags & mm::WHDR_INQUEUE) != 0;
  });
}

// Takes every buffer back from the open device, unprepares them, frees the set
// and closes the device, each call tried up to ReleaseAttempts times. Returns
// false, keeping what the device may still use, when it keeps refusing. With
// CollectReturns the returns of a reset are dispatched at once, so that a
// recording's bytes reach the image before it is completed.
bool TSoundEngine::ReleaseDevice(bool CollectReturns) {
  const bool input = FDeviceUse == TDeviceUse::duRecording;
  constexpr app::UINT headerSize = sizeof(mm::WAVEHDR);
  auto reset = [&] { input ? mm::waveInReset(InDevice()) : mm::waveOutReset(OutDevice()); };

  for (int attempt = 0; attempt < ReleaseAttempts && HeaderQueued(); ++attempt) {
    reset();
    if (CollectReturns) app::Application().ProcessMessages();
  }
  if (HeaderQueued()) return false;

  // Before the close: a prepared header belongs to its device until unprepared.
  bool prepared = false;
  for (mm::WAVEHDR* header : FHeaders) {
    if (header == nullptr) continue;
    for (int attempt = 0; attempt < ReleaseAttempts && (header->dwFlags & mm::WHDR_PREPARED) != 0; ++attempt) {
      if (input)
        mm::waveInUnprepareHeader(InDevice(), header, headerSize);
      else
        mm::waveOutUnprepareHeader(OutDevice(), header, headerSize);
    }
    prepared = prepared || (header->dwFlags & mm::WHDR_PREPARED) != 0;
  }
  if (prepared) return false;
  // Nothing of the set is the device's any more.
  FreeBuffers();

  for (int attempt = 0; attempt < ReleaseAttempts; ++attempt) {
    const mm::MMRESULT result = input ? mm::waveInClose(InDevice()) : mm::waveOutClose(OutDevice());
    if (result == mm::MMSYSERR_NOERROR) {
      FDeviceUse = TDeviceUse::duNone;
      return true;
    }
    if (result == mm::WAVERR_STILLPLAYING) reset();
  }
  return false;
}

void TSoundEngine::ReleaseOrKeep(bool CollectReturns) {
  if (ReleaseDevice(CollectReturns)) return;
  FReleasePending = true;
  app::ShowMessage(DeviceNotReleasedText);
}

void TSoundEngine::FreeBuffers() {
  for (mm::WAVEHDR*& header : FHeaders) {
    if (header == nullptr) continue;
    std::free(header->lpData);
    std::free(header);
    header = nullptr;
  }
}

// ---------------------------------------------------------------- validation

void ValidateSoundImage(rtl::TStream& Head, std::int64_t ImageSize, bool& SoundValid, std::string& Statistics) {
  SoundValid = false;
  Statistics = "No Sound bytes available";
  if (ImageSize < ShortestParsedImage) return;
  const TValidationParse parse = ParseForValidation(Head, ImageSize);
  const mm::WAVEFORMATEX& block = parse.Format.Block;
  const std::int64_t sampleBytes = parse.SampleBytes;
  Statistics = rtl::Format("Length: %d KB", {std::llabs(sampleBytes) / 1024}) + '\r';
  const auto bytesPerSec = static_cast<std::int32_t>(block.nAvgBytesPerSec);
  if (bytesPerSec == 0) {
    if (sampleBytes == 0) throw rtl::EInvalidOp();
    throw rtl::EZeroDivide();
  }
  // Both quotients are taken with a 64-bit significand, as the platform's
  // floating-point unit takes them: in 53 bits an exact half such as 0.045
  // or 8.045 lands below the half and rounds the wrong way.
  const long double seconds = static_cast<long double>(sampleBytes) / bytesPerSec;
  Statistics += rtl::Format("Time: %.2f sec", {std::fabs(seconds)}) + '\r';
  Statistics += rtl::Format("%.2f kHz, %d Channel, %d-bit", {static_cast<std::int32_t>(block.nSamplesPerSec) * 0.001L,
                                                             block.nChannels, block.wBitsPerSample}) +
                '\r';
  Statistics +=
      parse.Format.Size == sizeof(mm::WAVEFORMATEX) ? "   [format Not compressed]" : "   [known compression format]";
  SoundValid = WaveFormatSupported(&parse.Format.Head, TWaveInOut::wioWaveOut);
}

void TSoundEngine::SetSoundValid() {
  ValidateSoundImage(FSound, FSound.Size(), FSoundValid, FStatistics);
  Fire(FOnUpdateStatistics);
}

} // namespace sonolog::recorder
