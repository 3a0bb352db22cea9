#pragma once
// TCustomSonolog: the common ancestor of the recorder TSonolog and its
// data-aware twin TSonologDb.
//
// It owns the sound engine, forwards the controls, the format helpers, the
// state and the statistics to it, and publishes what both components publish.
// A descendant adds only what differs, and tells the engine about it through
// the TSoundEngineHost hooks that it overrides: what to check before a
// recording or playback starts, what to remember once an input device is open,
// and what to do when a recording closes. The class is never created itself:
// where the sound lives (the image alone, or a blob field behind it) is the
// descendant's, and so are the four operations on it that are declared here
// without a body.
//
// What one twin has and the other lacks, on purpose:
//  - FileName belongs to TSonolog only. Its file operations remember the last
//    name given to them; the data-aware twin reads and writes the blob field
//    and remembers no file name, since the record it shows may change at any
//    moment and a name would describe a sound that is no longer there.
//  - DataField, Datasource and the data link belong to TSonologDb only.
//  - LostInputBytes belongs to both: a recording into a blob loses bytes to a
//    slow owner thread just as one into the image does, and losses are never
//    silent.
//
// Threads: the owner thread only, like the engine.

#include "sonolog/platform/rtl/Component.h"
#include "sonolog/platform/rtl/TypInfo.h"
#include "sonolog/recorder/SoundEngine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sonolog::recorder {

class TCustomSonolog : public rtl::TComponent, protected TSoundEngineHost {
public:
  // Each descendant closes the engine (FEngine.Close()) first thing in its own
  // destructor: the close sequence runs hooks and events, and they must find
  // the component whole, its own members and class included. The close here
  // then does nothing; it is the last resort for a descendant that did not.
  ~TCustomSonolog() override;

  // Starts a recording into a new image, at the highest level from
  // RecordingLevel down that the input accepts. True once the device runs.
  // False, with the reason shown through ShowMessage, when this component's
  // device is still open or no input device takes any of those formats (the
  // image is untouched then), or when the open fails (the image then holds
  // only the new header). A descendant's refusal raises Exception before
  // anything is touched; a device that opens but will not start raises
  // Exception, and the recording closes as after Stop. The bytes arrive only
  // while the owner thread runs the message loop.
  bool RecordWave() { return FEngine.RecordWave(); }
  // Plays the image from its start, or resumes a paused playback. True once
  // the device runs; false, with the reason shown, as RecordWave. Playing()
  // turns false and OnPlayingDone fires, in the message loop, at the end.
  bool Play() { return FEngine.Play(); }
  // Stops the recording or playback. The device returns its buffers at once,
  // but the close (image completed, blob written, validation, OnRecordingDone
  // or OnPlayingDone) runs in the message loop: call ProcessMessages after it
  // to have it done before going on. Nothing running, nothing happens.
  void Stop() { FEngine.Stop(); }
  // Holds a playback; Play or Restart resumes it. Does nothing to a recording.
  void Pause() { FEngine.Pause(); }
  // Resumes a paused playback; false when nothing was paused or the device refused.
  bool Restart() { return FEngine.Restart(); }

  // Stops what runs, then empties the sound.
  virtual void Clear() = 0;
  // Hands the sound to the system's sound player and returns once it has
  // been played. Uses none of the component's devices, flags or events.
  virtual void PlaySound() = 0;
  // Writes the sound's bytes, unchanged, to the file; no validation, no event.
  virtual void SaveToFile(const std::string& FileName) = 0;
  // Makes the file's bytes the sound and validates them; what runs is stopped first.
  virtual void LoadFromFile(const std::string& FileName) = 0;

  void FillWaveFormatEx(int Channels, int SamplesPerSec, mm::WAVEFORMATEX& WaveFormat) {
    FEngine.FillWaveFormatEx(Channels, SamplesPerSec, WaveFormat);
  }
  bool IsWaveFormatSupported(const mm::WAVEFORMATEX* WaveFormat, TWaveInOut InOut) const {
    return FEngine.IsWaveFormatSupported(WaveFormat, InOut);
  }
  void SetSoundValid() { FEngine.SetSoundValid(); }
  void WaveWindowProc(app::TMessage& Message) { FEngine.WaveWindowProc(Message); }

  // Published. The events run on the owner thread, inside the message loop
  // (or inside the call that validates), with the component as Sender; a
  // handler may start another recording or playback, but must not destroy
  // the component that calls it.
  const rtl::TNotifyEvent& OnUpdateStatistics() const { return FEngine.OnUpdateStatistics(); }
  void SetOnUpdateStatistics(rtl::TNotifyEvent Handler) { FEngine.SetOnUpdateStatistics(std::move(Handler)); }
  const rtl::TNotifyEvent& OnRecordingDone() const { return FEngine.OnRecordingDone(); }
  void SetOnRecordingDone(rtl::TNotifyEvent Handler) { FEngine.SetOnRecordingDone(std::move(Handler)); }
  const rtl::TNotifyEvent& OnPlayingDone() const { return FEngine.OnPlayingDone(); }
  void SetOnPlayingDone(rtl::TNotifyEvent Handler) { FEngine.SetOnPlayingDone(std::move(Handler)); }
  int RecordingLevel() const { return FEngine.RecordingLevel(); }
  void SetRecordingLevel(int Level) { FEngine.SetRecordingLevel(Level); }

  // Read access for applications.
  // The description of the image that the last validation made, its lines
  // separated by carriage returns: "Length: N KB", "Time: S.SS sec", the
  // rate, channels and bits, and the compression; "No Sound bytes available"
  // for an image that is not a wave image.
  const std::string& Statistics() const { return FEngine.Statistics(); }
  bool SoundValid() const { return FEngine.SoundValid(); }
  bool Recording() const { return FEngine.Recording(); }
  bool Playing() const { return FEngine.Playing(); }
  bool Paused() const { return FEngine.Paused(); }
  int BufferSize() const { return FEngine.BufferSize(); }
  // The RIFF WAVE image, owned by the component and valid while it lives. A
  // recording appends to it as the message loop hands over each buffer, and
  // RecordWave, LoadFromFile, Clear and, in TSonologDb, a data change replace
  // it; keep no pointer into its memory across those.
  const rtl::TMemoryStream& Sound() const { return FEngine.Sound(); }
  app::HWND WindowHandle() const { return FEngine.WindowHandle(); }
  // The overrun count of the running recording: bytes the input device could
  // not hand over because no buffer was queued.
  std::uint64_t LostInputBytes() const { return FEngine.LostInputBytes(); }
  // The image size at which a recording stops by itself, and whether the last
  // recording was ended by it (see TSoundEngine::SetMaxImageSize).
  void SetMaxImageSize(std::int64_t Bytes) { FEngine.SetMaxImageSize(Bytes); }
  std::int64_t MaxImageSize() const { return FEngine.MaxImageSize(); }
  bool ImageLimitReached() const { return FEngine.ImageLimitReached(); }

  // The level of each buffer recorded or played: OnLevel fires on the owner
  // thread once a buffer has been handled, and Level() reads it (peak and RMS
  // per channel in dBFS, the clips so far; see SoundLevel.h). Not published.
  const rtl::TNotifyEvent& OnLevel() const { return FEngine.OnLevel(); }
  void SetOnLevel(rtl::TNotifyEvent Handler) { FEngine.SetOnLevel(std::move(Handler)); }
  const TLevelReading& Level() const { return FEngine.Level(); }
  // Milliseconds recorded, or played (pauses hold it); 0 when nothing runs.
  std::int64_t Position() const { return FEngine.Position(); }

  // The devices that recordings and playbacks open: WAVE_MAPPER (the
  // default ones) until set. By DeviceID (as platform/mm/WaveDevices.h
  // numbers them; rtl::ERangeError beyond the list) or by name (the full
  // name, the server's name, a number or "default"; rtl::Exception naming
  // the devices there are when there is no such device). A name is looked up
  // again at each start; a start whose device is gone shows that message
  // and returns false. Not published. InputDeviceName and OutputDeviceName
  // give the full name of the device a start would open ("" when none).
  void SetInputDevice(mm::UINT DeviceID) { FEngine.InputDevice().Choose(DeviceID); }
  void SetInputDevice(const std::string& Name) { FEngine.InputDevice().Choose(Name); }
  void SetOutputDevice(mm::UINT DeviceID) { FEngine.OutputDevice().Choose(DeviceID); }
  void SetOutputDevice(const std::string& Name) { FEngine.OutputDevice().Choose(Name); }
  std::string InputDeviceName() const { return FEngine.InputDevice().Name(); }
  std::string OutputDeviceName() const { return FEngine.OutputDevice().Name(); }

  // A crash-safe take: with a journal file set, each recording writes its
  // sound into that file as it arrives, flushed to the disk at least once a
  // second, so that a crash, a kill or a power cut loses at most the last
  // second (RepairJournal in recorder/SoundJournal.h completes what is left
  // into a WAV file). The journal holds the take until it is stored:
  // CommitJournal moves it onto a file (replacing that file only once the
  // new one is whole), SaveToFile, Clear, LoadFromFile and the next
  // recording remove it, and DiscardJournal removes it once the application
  // has stored the take elsewhere (a posted record). A path that cannot be
  // created refuses RecordWave with EFCreateError before anything is
  // touched; a journal that fails to write is shown (ShowMessage, the text
  // in JournalError) and the recording goes on in memory. Not published;
  // off ("") by default. See TSoundEngine::SetJournalFile.
  void SetJournalFile(std::string Path, std::chrono::milliseconds Interval = TJournal::DefaultInterval) {
    FEngine.SetJournalFile(std::move(Path), Interval);
  }
  const std::string& JournalFile() const { return FEngine.JournalFile(); }
  bool JournalIntact() const { return FEngine.JournalIntact(); }
  const std::string& JournalError() const { return FEngine.JournalError(); }
  void CommitJournal(const std::string& FileName) { FEngine.CommitJournal(FileName); }
  void DiscardJournal() { FEngine.DiscardJournal(); }
  // Folders where a take that cannot be stored where it was meant to
  // (StoreTake, PostTake) goes, in this order, after the target's own and
  // the journal's and before the temporary folder and the current folder,
  // which always come last. None by default. Not published.
  void SetRecoveryFolders(std::vector<std::string> Folders) { FEngine.SetRecoveryFolders(std::move(Folders)); }
  const std::vector<std::string>& RecoveryFolders() const { return FEngine.RecoveryFolders(); }

  // How long a recording waits for its input device when the sound server
  // goes away or the device leaves it, the gap then filled with silence of
  // its true length (see TSoundEngine::SetReconnectGrace). 0, the default,
  // ends the recording at once. Not published.
  void SetReconnectGrace(std::chrono::milliseconds Grace) { FEngine.SetReconnectGrace(Grace); }
  std::chrono::milliseconds ReconnectGrace() const { return FEngine.ReconnectGrace(); }
  bool Reconnecting() const { return FEngine.Reconnecting(); }
  int Gaps() const { return FEngine.Gaps(); }
  std::chrono::milliseconds GapTime() const { return FEngine.GapTime(); }

  // OnUpdateStatistics, OnRecordingDone, OnPlayingDone, RecordingLevel, in this
  // order; none declares a default, so each is always stored. A descendant
  // that publishes more appends its own after these.
  static const rtl::TPropList& PublishedProperties();

protected:
  explicit TCustomSonolog(rtl::TComponent* AOwner);

  // The descendants reach the engine directly for what they add: the image,
  // the stop before it changes, the validation, whether a device is open.
  TSoundEngine FEngine;
};

} // namespace sonolog::recorder
