#pragma once
// The sound engine that the recorder and its data-aware twin share: the
// notification window and its dispatch, the device state, the format search,
// recording, playback, the sound image, validation and statistics.
//
// Each component owns one engine through their common ancestor TCustomSonolog
// and tells it, through TSoundEngineHost, the little that differs between them. Everything runs on the owner thread,
// inside the application's message loop; re-entrancy comes only from the message dispatch that Stop, the stop request
// and Close run, and the running flags are cleared before each such dispatch.
//
// Failing wave calls. A buffer belongs to the driver while its header carries
// WHDR_INQUEUE, and the engine never frees it then. Releasing a device runs
// in this order: reset while any buffer is still queued (the returns of a
// recording are dispatched, so their bytes reach the image), unprepare every
// prepared header, close, free the buffer set. Each of these calls is tried
// up to ReleaseAttempts times, so a single failure heals at once and a device
// that keeps failing is never waited for. A device that still refuses after
// that is kept: with its buffer set while it holds or has prepared any of them,
// without it otherwise. DeviceNotReleasedText is shown, the close sequence goes
// on (image completed, validation, Done event), and the release is tried again
// at the next RecordWave or Play (which is refused while it still fails) and
// at destruction. Buffers that a device never gives back are left allocated on
// purpose: the driver may still write into them.
//
// While recording, a buffer whose requeue fails is shown and stays out, and the
// recording goes on with the others; once no buffer is left queued it ends as
// Stop does. A device lost with its sound server (WAVERR_DEVICELOST on a
// requeue or refill) ends the recording or playback as Stop does, with its
// text shown once. The results of Stop's own device calls stay ignored: the
// release above makes up for a stop or reset that failed.

#include "sonolog/platform/app/Messages.h"
#include "sonolog/platform/mm/MMSystem.h"
#include "sonolog/platform/rtl/Component.h"
#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/recorder/LevelTable.h"
#include "sonolog/recorder/SoundDevice.h"
#include "sonolog/recorder/SoundJournal.h"
#include "sonolog/recorder/SoundLevel.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonolog::recorder {

// Direction of a format query.
enum class TWaveInOut { wioWaveIn, wioWaveOut };

inline constexpr int BufferCount = 11;
// The largest image a recording may grow to: its RIFF size field (the image
// size - 8) is read as a signed 32-bit number, so it must stay below 2^31.
inline constexpr std::int64_t LargestValidImage = std::int64_t{0x7FFFFFFF} + 8;
inline constexpr int ErrorTextCapacity = 260;

inline constexpr app::UINT WM_RECORDSTOP = app::WM_USER + 100;
inline constexpr app::UINT WM_RECORDCLOSE = app::WM_USER + 101;
inline constexpr app::UINT WM_PLAYCLOSE = app::WM_USER + 102;

// The text shown when a start is asked for while a device is still open.
inline constexpr const char* DeviceBusyText =
    "The wave device is still in use: wait until the running recording or playback has closed";

// How often a failing reset, unprepare or close is tried while a device is released.
inline constexpr int ReleaseAttempts = 3;

// The text shown when a device could not be released after ReleaseAttempts tries.
inline constexpr const char* DeviceNotReleasedText =
    "The wave device could not be closed: it is tried again at the next start";

// The output or input format query: whether some device of that direction
// (or the device DeviceID) accepts the format, asked without opening one.
bool WaveFormatSupported(const mm::WAVEFORMATEX* WaveFormat, TWaveInOut InOut, mm::UINT DeviceID = mm::WAVE_MAPPER);

// The judgement and the statistics text of an image, as SetSoundValid makes
// them, from the image's first ValidationHeadSize bytes in Head (all of a
// shorter image; the whole image does too) and its size ImageSize. Both
// results are written as the steps go, so that a failure leaves what it
// leaves in the component: SoundValid false, and Statistics "No Sound bytes
// available" after a bad header (Exception "Not a Valid Wave File"), or only
// its first line after a format with no bytes per second (EZeroDivide, or
// EInvalidOp when there are no sample bytes either). Head's position moves
// as the validation parse moves it.
void ValidateSoundImage(rtl::TStream& Head, std::int64_t ImageSize, bool& SoundValid, std::string& Statistics);

// What a component adds to the shared engine.
class TSoundEngineHost {
public:
  // Called first by RecordWave; raising refuses the start before anything is touched.
  virtual void BeforeRecord() {}
  // Called by RecordWave once the input device is open and its buffers are
  // queued, before it starts: from here on the recording's close sequence (and
  // RecordingCompleted) follows, even when the start then fails. A start that
  // is refused, or fails before this point, leaves no close sequence behind.
  virtual void RecordingOpened() {}
  // Called by the recording's close between the size completion and the validation.
  virtual void RecordingCompleted() {}
  // Called first by Play, before a paused playback is resumed; raising refuses
  // the start (or the resume) before anything is touched.
  virtual void BeforePlay() {}

protected:
  ~TSoundEngineHost() = default;
};

class TSoundEngine {
public:
  // Sender is the component that events name; it must outlive the engine.
  TSoundEngine(rtl::TObject& Sender, TSoundEngineHost& Host);
  // Runs Close if the component did not.
  ~TSoundEngine();
  TSoundEngine(const TSoundEngine&) = delete;
  TSoundEngine& operator=(const TSoundEngine&) = delete;

  // The first steps of the component's destruction, to be run while the
  // component is still whole: stops what runs, lets the close sequence with its
  // events run to its end, and gives the window back. Runs once.
  void Close();

  bool RecordWave();
  bool Play();
  // Ends what runs before the image is emptied or replaced: a recording is
  // stopped and its close sequence, events included, runs at once, so that its
  // appends and size completion never land in another sound; a playback is
  // stopped and closes later.
  void StopBeforeImageChange();
  void Stop();
  void Pause();
  bool Restart();

  void FillWaveFormatEx(int Channels, int SamplesPerSec, mm::WAVEFORMATEX& WaveFormat);
  bool IsWaveFormatSupported(const mm::WAVEFORMATEX* WaveFormat, TWaveInOut InOut) const;
  void SetSoundValid();
  void WaveWindowProc(app::TMessage& Message);

  // Events, fired with Sender.
  const rtl::TNotifyEvent& OnUpdateStatistics() const { return FOnUpdateStatistics; }
  void SetOnUpdateStatistics(rtl::TNotifyEvent Handler) { FOnUpdateStatistics = std::move(Handler); }
  const rtl::TNotifyEvent& OnRecordingDone() const { return FOnRecordingDone; }
  void SetOnRecordingDone(rtl::TNotifyEvent Handler) { FOnRecordingDone = std::move(Handler); }
  const rtl::TNotifyEvent& OnPlayingDone() const { return FOnPlayingDone; }
  void SetOnPlayingDone(rtl::TNotifyEvent Handler) { FOnPlayingDone = std::move(Handler); }
  // Fires once for each buffer whose level was read (see Level), after the
  // buffer has been handled.
  const rtl::TNotifyEvent& OnLevel() const { return FOnLevel; }
  void SetOnLevel(rtl::TNotifyEvent Handler) { FOnLevel = std::move(Handler); }

  // The level of the last buffer that a recording took into the image or
  // that the output device played and returned; its clips count from the
  // start of that recording or playback (a resume goes on counting). A
  // buffer of a format that SoundLevel.h cannot read leaves no reading and
  // fires no OnLevel.
  const TLevelReading& Level() const { return FLevel; }
  // The devices that recordings and playbacks open (SoundDevice.h); the
  // default ones until chosen. A recording or playback that runs keeps its
  // device; the choice counts from the next start. A start whose device,
  // chosen by name, is not there shows a message that names the devices
  // there are, and returns false.
  TSoundDevice& InputDevice() { return FInputDevice; }
  const TSoundDevice& InputDevice() const { return FInputDevice; }
  TSoundDevice& OutputDevice() { return FOutputDevice; }
  const TSoundDevice& OutputDevice() const { return FOutputDevice; }

  // The journal of each recording (SoundJournal.h): with a path set, a
  // recording creates the file (and its side file, with SideText) before
  // anything else is touched (a path that cannot be created raises
  // EFCreateError, and nothing starts), writes the image into it as the
  // buffers come and flushes it to the disk at least once an Interval, and
  // at its end flushes the rest. The journal then holds the take until the
  // take is stored: CommitJournal moves it onto a file, SaveToFile of the
  // image, Clear, LoadFromFile and the next recording remove it, and
  // DiscardJournal removes it when the application has stored the take
  // elsewhere. A component destroyed with its take unstored leaves the
  // journal, which RepairJournal completes. A journal that fails to write is
  // shown through ShowMessage (JournalError() holds the text) and no longer
  // written, but kept, with what reached it, until the take is stored; the
  // recording goes on in memory. "" (the default): no journal.
  void SetJournalFile(std::string Path, std::chrono::milliseconds Interval = TJournal::DefaultInterval,
                      std::string SideText = {});
  const std::string& JournalFile() const { return FJournalFile; }
  // Whether a journal holds every byte of the running or last recording.
  bool JournalIntact() const { return FJournal != nullptr && FJournalError.empty(); }
  // The last journal failure's text; "" since the recording began without one.
  const std::string& JournalError() const { return FJournalError; }
  // Moves the intact journal of the last recording, which has ended, onto
  // FileName as TJournal::Commit does; raises when there is none (Exception)
  // or the move fails (the journal then stays).
  void CommitJournal(const std::string& FileName);
  // Removes the journal file of the last recording, intact or not.
  void DiscardJournal();
  // Where a take goes when it cannot be stored where it was meant to
  // (StoreTake): these folders, in this order, after the target's own and
  // the journal's, and before the temporary folder and the current folder,
  // which always come last. None by default.
  void SetRecoveryFolders(std::vector<std::string> Folders) { FRecoveryFolders = std::move(Folders); }
  const std::vector<std::string>& RecoveryFolders() const { return FRecoveryFolders; }
  // Stores the finished take with Store and never loses it: when Store
  // raises, the take goes to the file SaveRecovery makes (and the journal is
  // removed), or, when that fails too, stays in the journal; either way
  // ETakeNotStored says where. Raises Exception, with nothing stored or
  // kept, while a recording runs or closes.
  void StoreTake(const std::function<void()>& Store, const std::function<std::string()>& SaveRecovery);
  // Lets go of the journal of the last recording, intact or not, leaving it
  // and its side file on the disk for a recovery: for a take that lost the
  // place where it was to be stored.
  void LeaveJournal();

  // How long a recording waits for its device when the sound server goes
  // away (stopped, killed, restarted) or the device leaves it (unplugged):
  // the device is closed, and every quarter of a second an open is tried
  // again, of the same device and format. When one succeeds within the grace
  // time the recording goes on into the same image, the time it was away
  // filled with silence of its true length (by the message loop's timer
  // clock), so that the timeline stays right; Gaps() and GapTime() tell of
  // it. Past the grace time the recording ends as Stop ends it, with the
  // message of the loss. 0 (the default) ends it at once, as before. Stop
  // during the wait ends it too.
  void SetReconnectGrace(std::chrono::milliseconds Grace) { FReconnectGrace = Grace; }
  std::chrono::milliseconds ReconnectGrace() const { return FReconnectGrace; }
  // The same grace covers a device that stops delivering without an error
  // (a sound server that hangs): after StallLimit without a buffer the
  // recording counts as stalled, and the first buffer after it is put after
  // the silence of the time nothing came; past the grace time the recording
  // ends. The stall is watched on the message loop's timer, so an owner
  // thread that was busy itself (its buffers then come late, not lost) is
  // never taken for a stalled device.
  static constexpr std::chrono::milliseconds StallLimit{2000};
  // Whether the running recording waits for its device: lost, or stalled.
  bool Reconnecting() const { return FReconnecting || FStalled; }
  // The gaps of the running or last recording, and their time together.
  int Gaps() const { return FGaps; }
  std::chrono::milliseconds GapTime() const { return FGapTime; }

  // How far the sound has got, in milliseconds: while recording, the playing
  // time of what the image holds; while playing (paused too), what the device
  // reports played (waveOutGetPosition); 0 otherwise.
  std::int64_t Position() const;

  // Any integer is accepted; the format search judges it.
  int RecordingLevel() const { return FRecordingLevel; }
  void SetRecordingLevel(int Level) { FRecordingLevel = Level; }

  // The size at which a recording stops by itself (default LargestValidImage).
  // The image then ends with the last whole sample frame that fits, is
  // completed and validated, and OnRecordingDone fires as after Stop; the
  // bytes of the buffer that crossed the limit beyond it are dropped. A value
  // below the 46-byte header or above LargestValidImage raises ERangeError. A
  // change applies from the next buffer that comes back.
  void SetMaxImageSize(std::int64_t Bytes);
  std::int64_t MaxImageSize() const { return FMaxImageSize; }
  // True when the last recording was ended by that limit; cleared when the
  // next recording starts.
  bool ImageLimitReached() const { return FImageLimitReached; }

  const std::string& Statistics() const { return FStatistics; }
  bool SoundValid() const { return FSoundValid; }
  bool Recording() const { return FRecording; }
  bool Playing() const { return FPlaying; }
  bool Paused() const { return FPaused; }
  int BufferSize() const { return FBufferSize; }
  // True from a device's open until its close sequence has ended (a device
  // kept after a failed release does not count: the next start retries it).
  bool DeviceOpen() const { return FDeviceUse != TDeviceUse::duNone && !FReleasePending; }
  std::uintptr_t Device() const { return FDevice; }
  // Bytes the input device had no queued buffer for while this recording ran;
  // 0 when no recording device is open.
  std::uint64_t LostInputBytes() const;
  app::HWND WindowHandle() const { return FWindowHandle; }
  const rtl::TMemoryStream& Sound() const { return FSound; }
  rtl::TMemoryStream& Sound() { return FSound; }

private:
  bool RefusedWhileDeviceOpen();
  bool SearchLevel(mm::WAVEFORMATEX& Format, mm::UINT DeviceID);
  // The DeviceID of Device to open now; empty, with the message shown, when it is not there.
  // Device receives what is known of the device it opens.
  static std::optional<mm::UINT> DeviceToOpen(const TSoundDevice& Device, mm::TWaveDeviceInfo& Opened);
  void ShowDeviceError(mm::MMRESULT Error, mm::MMRESULT (*GetErrorText)(mm::MMRESULT, char*, app::UINT));
  void AllocateBuffer(int Index);
  void FreeBuffers();
  void QueueRecordBuffers();
  void PrimePlayBuffers();
  bool OwnsBuffer(app::WPARAM Device, const mm::WAVEHDR* Header) const;
  bool HeaderQueued() const;
  bool ReleaseDevice(bool CollectReturns);
  void ReleaseOrKeep(bool CollectReturns);
  void ShowRequeueError(mm::MMRESULT Error, mm::MMRESULT (*GetErrorText)(mm::MMRESULT, char*, app::UINT));
  void EndPlaybackWhenDrained();
  void DeriveBufferSize(const mm::WAVEFORMATEX& Block, std::int32_t DataSize);
  void Fire(const rtl::TNotifyEvent& Event);

  std::int64_t KeepWithinLimit(std::int64_t Bytes);
  // The journal's steps; a failure drops the journal and is shown.
  void OpenJournal();
  void UpdateJournal(bool Now);
  void JournalFailed(const std::exception& Error);
  void WimData(app::TMessage& Message);
  void ContinueRecording(mm::HWAVEIN Device, mm::WAVEHDR* Header);
  // The wait for a lost input device (SoundReconnect.cpp).
  void WaitForDevice();
  void TryReconnect();
  void EndWait();
  void WatchForStall();
  void StallEnded(std::int64_t Bytes);
  void CheckBackfill(std::int64_t Bytes);
  // Appends the silence of Bytes (whole frames) within the size limit;
  // returns the bytes appended.
  std::int64_t AppendSilence(std::int64_t Bytes);
  void RecordStop(app::TMessage& Message);
  void RecordClose(app::TMessage& Message);
  void WomDone(app::TMessage& Message);
  void PlayClose(app::TMessage& Message);

  mm::HWAVEIN InDevice() const { return mm::HWAVEIN{FDevice}; }
  mm::HWAVEOUT OutDevice() const { return mm::HWAVEOUT{FDevice}; }

  rtl::TObject& FSender;
  TSoundEngineHost& FHost;

  std::uintptr_t FDevice = 0;
  bool FRecording = false;
  bool FPlaying = false;
  bool FSoundValid = false;
  rtl::TNotifyEvent FOnRecordingDone;
  rtl::TNotifyEvent FOnUpdateStatistics;
  rtl::TNotifyEvent FOnPlayingDone;
  rtl::TNotifyEvent FOnLevel;
  TLevelReading FLevel;
  std::string FJournalFile;
  std::chrono::milliseconds FJournalInterval = TJournal::DefaultInterval;
  std::string FJournalSideText;
  std::vector<std::string> FRecoveryFolders;
  // The journal of the running or last recording until it is committed or
  // removed; written only while FJournalError is empty.
  std::unique_ptr<TJournal> FJournal;
  std::string FJournalError;
  TSoundDevice FInputDevice{mm::TWaveDirection::wdIn};
  TSoundDevice FOutputDevice{mm::TWaveDirection::wdOut};
  std::chrono::milliseconds FReconnectGrace{0};
  bool FReconnecting = false;
  std::chrono::steady_clock::time_point FLostAt{};
  // The last buffer's arrival, and whether nothing has come for StallLimit.
  std::chrono::steady_clock::time_point FLastBufferAt{};
  bool FStalled = false;
  // After a stall's silence: a server that kept what it captured meanwhile
  // (PulseAudio does) sends it now, faster than real time; that much of the
  // silence is taken out again, so that nothing is counted twice. While this
  // is watched the journal waits, so that it never holds silence taken out.
  bool FCheckingBackfill = false;
  std::chrono::steady_clock::time_point FStallEndAt{};
  std::int64_t FSilenceEnd = 0;
  std::int64_t FSilenceBytes = 0;
  std::int64_t FAfterStall = 0;
  int FGaps = 0;
  std::chrono::milliseconds FGapTime{0};
  // The device that the running (or last) recording or playback opened, so
  // that a device that goes away is named.
  mm::TWaveDeviceInfo FOpenedDevice;
  // The format of the running (or last) recording or playback.
  mm::WAVEFORMATEX FSoundFormat{};
  app::HWND FWindowHandle{};
  int FRecordingLevel = HighestLevel;
  int FBufferSize = 0;
  std::string FStatistics;
  std::array<char, ErrorTextCapacity + 1> FErrorText{};
  std::array<mm::WAVEHDR*, BufferCount> FHeaders{};
  rtl::TMemoryStream FSound;
  bool FPaused = false;

  // What FDevice is open for, until its close sequence has freed the buffer set.
  enum class TDeviceUse { duNone, duRecording, duPlaying };
  TDeviceUse FDeviceUse = TDeviceUse::duNone;
  // Buffers handed to the output device and not yet returned.
  int FQueuedPlayBuffers = 0;
  // Buffers handed to the input device whose return has not been handled yet.
  int FQueuedRecordBuffers = 0;
  // The recording's image takes returned bytes until its sizes are completed.
  bool FCollectingSamples = false;
  // The device refused its release and is kept for another try.
  bool FReleasePending = false;
  bool FClosed = false;
  std::int64_t FMaxImageSize = LargestValidImage;
  bool FImageLimitReached = false;
  // The frame size of the running recording: the limit never cuts a frame.
  int FRecordBlockAlign = 1;
};

} // namespace sonolog::recorder
