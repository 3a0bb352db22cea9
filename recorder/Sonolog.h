#pragma once
// Unit Sonolog: TSonolog, the sound recorder component.
//
// It records from the default input device into an in-memory RIFF WAVE image,
// plays the image through the default output device with pause, resume and
// stop, and describes it in a statistics text. All of it runs in the shared
// sound engine; TSonolog adds nothing to it but the component around it.

#include "platform/rtl/Component.h"
#include "platform/rtl/TypInfo.h"
#include "recorder/SoundEngine.h"

namespace recorder {

class TSonolog : public rtl::TComponent, private TSoundEngineHost {
public:
  explicit TSonolog(rtl::TComponent* AOwner);
  // A running recording or playback is stopped and its close sequence, events
  // included, runs to its end before the component is gone.
  ~TSonolog() override;

  std::string ClassName() const override { return "TSonolog"; }

  bool RecordWave() { return FEngine.RecordWave(); }
  bool Play() { return FEngine.Play(); }
  void Stop() { FEngine.Stop(); }
  void Pause() { FEngine.Pause(); }
  bool Restart() { return FEngine.Restart(); }

  // Stops what runs, empties the image and validates it.
  void Clear();
  // Writes the image's bytes, unchanged, to the file; no validation, no event.
  void SaveToFile(const std::string& FileName);
  // Replaces the image by the file's bytes and validates them. What runs is
  // stopped first; a file that cannot be read leaves the image as it was.
  void LoadFromFile(const std::string& FileName);
  // Hands the image to the system's sound player and returns when it has been
  // played; an empty image stops the player instead, and an image that
  // declares more bytes than it holds is not handed over. Uses none of the
  // component's devices, flags or events, and reports nothing.
  void PlaySound();

  void FillWaveFormatEx(int Channels, int SamplesPerSec, mm::WAVEFORMATEX& WaveFormat) {
    FEngine.FillWaveFormatEx(Channels, SamplesPerSec, WaveFormat);
  }
  bool IsWaveFormatSupported(const mm::WAVEFORMATEX* WaveFormat, TWaveInOut InOut) const {
    return FEngine.IsWaveFormatSupported(WaveFormat, InOut);
  }
  void SetSoundValid() { FEngine.SetSoundValid(); }
  void WaveWindowProc(app::TMessage& Message) { FEngine.WaveWindowProc(Message); }

  // Published.
  const rtl::TNotifyEvent& OnUpdateStatistics() const { return FEngine.OnUpdateStatistics(); }
  void SetOnUpdateStatistics(rtl::TNotifyEvent Handler) { FEngine.SetOnUpdateStatistics(std::move(Handler)); }
  const rtl::TNotifyEvent& OnRecordingDone() const { return FEngine.OnRecordingDone(); }
  void SetOnRecordingDone(rtl::TNotifyEvent Handler) { FEngine.SetOnRecordingDone(std::move(Handler)); }
  const rtl::TNotifyEvent& OnPlayingDone() const { return FEngine.OnPlayingDone(); }
  void SetOnPlayingDone(rtl::TNotifyEvent Handler) { FEngine.SetOnPlayingDone(std::move(Handler)); }
  int RecordingLevel() const { return FEngine.RecordingLevel(); }
  void SetRecordingLevel(int Level) { FEngine.SetRecordingLevel(Level); }

  // Read access for applications.
  const std::string& Statistics() const { return FEngine.Statistics(); }
  bool SoundValid() const { return FEngine.SoundValid(); }
  bool Recording() const { return FEngine.Recording(); }
  bool Playing() const { return FEngine.Playing(); }
  bool Paused() const { return FEngine.Paused(); }
  const std::string& FileName() const { return FEngine.FileName(); }
  int BufferSize() const { return FEngine.BufferSize(); }
  const rtl::TMemoryStream& Sound() const { return FEngine.Sound(); }
  app::HWND WindowHandle() const { return FEngine.WindowHandle(); }
  // The overrun count of the running recording: bytes the input device could
  // not hand over because no buffer was queued. Losses are never silent.
  std::uint64_t LostInputBytes() const { return FEngine.LostInputBytes(); }
  // The image size at which a recording stops by itself, and whether the last
  // recording was ended by it (see TSoundEngine::SetMaxImageSize).
  void SetMaxImageSize(std::int64_t Bytes) { FEngine.SetMaxImageSize(Bytes); }
  std::int64_t MaxImageSize() const { return FEngine.MaxImageSize(); }
  bool ImageLimitReached() const { return FEngine.ImageLimitReached(); }

  // OnUpdateStatistics, OnRecordingDone, OnPlayingDone, RecordingLevel, in this
  // order. RecordingLevel declares no default, so it is always stored.
  static const rtl::TPropList& PublishedProperties();

private:
  TSoundEngine FEngine;
};

} // namespace recorder
