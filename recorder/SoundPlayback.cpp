// The playback half of the sound engine: start, priming, refills, the end of
// the data and the close.
//
// The whole sound is heard: a buffer carries only bytes that the image
// supplied, the last one may be short, and the playback ends when the device
// has returned every queued buffer after the image ran out, so OnPlayingDone
// comes after the last sample.

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/Dialogs.h"
#include "sonolog/platform/rtl/Assert.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/SoundEngine.h"
#include "sonolog/recorder/SoundImage.h"

namespace sonolog::recorder {
namespace {
constexpr app::UINT HeaderSize = sizeof(mm::WAVEHDR);
}

bool TSoundEngine::Play() {
  FHost.BeforePlay();
  if (FPaused) return Restart();
  if (RefusedWhileDeviceOpen()) return false;

  const std::optional<mm::UINT> deviceId = DeviceToOpen(FOutputDevice, FOpenedDevice);
  if (!deviceId) return false;
  const TPlaybackParse parse = ParseForPlayback(FSound);
  if (!WaveFormatSupported(&parse.Format.Head, TWaveInOut::wioWaveOut, *deviceId)) {
    app::ShowMessage("There are no suitable output devices");
    return false;
  }
  DeriveBufferSize(parse.Format.Block, parse.DataSize);
  FSoundFormat = parse.Format.Head;
  FLevel = TLevelReading{};

  mm::HWAVEOUT device{};
  const mm::MMRESULT opened = mm::waveOutOpen(&device, *deviceId, &parse.Format.Head,
                                              static_cast<app::DWORD_PTR>(FWindowHandle), 0, mm::CALLBACK_WINDOW);
  if (opened != mm::MMSYSERR_NOERROR) {
    ShowDeviceError(opened, mm::waveOutGetErrorTextA);
    return false;
  }
  FDevice = static_cast<std::uintptr_t>(device);
  FDeviceUse = TDeviceUse::duPlaying;

  // Nothing plays while the buffers are queued, so the playback starts with a full queue.
  mm::waveOutPause(OutDevice());
  PrimePlayBuffers();
  FPlaying = true;
  if (mm::waveOutRestart(OutDevice()) != mm::MMSYSERR_NOERROR) {
    Stop();
    throw rtl::Exception("StartPlaying: WaveOutStart() failed!");
  }
  EndPlaybackWhenDrained();
  return true;
}

void TSoundEngine::DeriveBufferSize(const mm::WAVEFORMATEX& Block, std::int32_t DataSize) {
  const auto bytesPerSec = static_cast<std::int32_t>(Block.nAvgBytesPerSec);
  if (Block.wBitsPerSample == 0) {
    // A compressed or short format: one eighth of a second, neither halved nor aligned.
    FBufferSize = bytesPerSec / 8;
  } else {
    FBufferSize = bytesPerSec / Block.wBitsPerSample;
    // A sound spans at least two buffers.
    while (FBufferSize > DataSize / 2) FBufferSize /= 2;
    if (Block.nBlockAlign == 0) throw rtl::EDivByZero();
    while (FBufferSize % Block.nBlockAlign != 0) --FBufferSize;
    rtl::Assert(FBufferSize % Block.nBlockAlign == 0, "Bytes Allign OFF");
  }
  // Also guards the first rule, whose size is 0 below 8 bytes per second.
  rtl::Assert(FBufferSize > 0, "fBufferSize invalid");
}

void TSoundEngine::PrimePlayBuffers() {
  FQueuedPlayBuffers = 0;
  try {
    for (int index = 0; index < BufferCount; ++index) {
      AllocateBuffer(index);
      mm::WAVEHDR* header = FHeaders[index];
      const std::int64_t read = FSound.Read(header->lpData, FBufferSize);
      // An image shorter than the buffer set leaves the rest of the buffers unqueued.
      if (read == 0) continue;
      header->dwBufferLength = static_cast<app::DWORD>(read);
      if (mm::waveOutPrepareHeader(OutDevice(), header, HeaderSize) != mm::MMSYSERR_NOERROR)
        throw rtl::Exception("AddRecBuffer: WaveOutPrepareHeader() failed!");
      if (mm::waveOutWrite(OutDevice(), header, HeaderSize) != mm::MMSYSERR_NOERROR)
        throw rtl::Exception("AddRecBuffer: WaveOutWrite() failed!");
      ++FQueuedPlayBuffers;
    }
  } catch (...) {
    // A start that fails while priming leaves no open device and no buffer
    // behind, unless the device refuses its release.
    ReleaseOrKeep(false);
    throw;
  }
}

// Ends the playback once the device holds no more buffers: the image is
// exhausted and everything it supplied has been played.
void TSoundEngine::EndPlaybackWhenDrained() {
  if (!FPlaying || FQueuedPlayBuffers > 0) return;
  FPlaying = false;
  FPaused = false;
  app::PostMessageA(FWindowHandle, WM_PLAYCLOSE, FDevice, 0);
}

void TSoundEngine::WomDone(app::TMessage& Message) {
  // The device posts the header's address in LParam, as the platform does;
  // OwnsBuffer checks it is one of ours before anything reads through it.
  auto* header = reinterpret_cast<mm::WAVEHDR*>(Message.LParam); // NOLINT(performance-no-int-to-ptr)
  if (!FPlaying || !OwnsBuffer(Message.WParam, header)) return;
  --FQueuedPlayBuffers;
  // Read before the refill overwrites what has just been played.
  const bool measured = ReadLevel(header->lpData, header->dwBufferLength, FSoundFormat, FLevel);

  const std::int64_t read = FSound.Read(header->lpData, FBufferSize);
  if (read > 0) {
    header->dwBufferLength = static_cast<app::DWORD>(read);
    const mm::HWAVEOUT device{Message.WParam};
    mm::MMRESULT result = mm::waveOutPrepareHeader(device, header, HeaderSize);
    if (result == mm::MMSYSERR_NOERROR) result = mm::waveOutWrite(device, header, HeaderSize);
    if (result == mm::MMSYSERR_NOERROR)
      ++FQueuedPlayBuffers;
    else
      ShowRequeueError(result, mm::waveOutGetErrorTextA);
  }
  EndPlaybackWhenDrained();
  // Last, so that a handler that stops or starts finds the buffer handled.
  if (measured) Fire(FOnLevel);
}

// The reset that Stop made may have failed, and a device may keep refusing:
// the release resets while any buffer is queued and gives up after a few
// tries instead of spinning.
void TSoundEngine::PlayClose(app::TMessage&) {
  if (FDeviceUse == TDeviceUse::duPlaying && !FReleasePending) ReleaseOrKeep(false);
  Fire(FOnPlayingDone);
}

} // namespace sonolog::recorder
