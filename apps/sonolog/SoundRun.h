#pragma once
// Runs a component's recording or playback to its end, the one way that
// record, play, db record, db play and the demo share.
//
// A command starts the component through the run (StartRecording,
// StartPlayback), gives it its time (Run), ends it (Finish) and checks the
// outcome, which reports a failed run alike for every command: each message,
// then what else went wrong, then what became of the sound.
//
// Time: on a real device, or on the simulated devices paced in real time, the
// sound moves by itself and a turn waits a moment (LivePace with the live
// display, QuietPace without; a stop signal ends the wait at once) and
// handles the messages that came meanwhile.
// On the simulated devices unpaced, each turn moves the device by one buffer,
// so a recording of S seconds holds S seconds of samples however fast the
// machine runs.
//
// A run ends when the command asks (its own condition, or SIGINT / SIGTERM
// while the run catches them), at a message the component shows (but for
// its journal's failure, told at once and not ending the run), when the
// component closes the sound by itself, or when the device moves no sound
// for DeviceSilenceLimit. The live display (a level meter and the elapsed
// time, on a terminal) is drawn while the sound runs; its meter shows the
// programme level of the component's readings: every buffer recorded or
// played.

#include "DeviceProblems.h"
#include "Keyboard.h"
#include "LiveDisplay.h"
#include "ProgrammeLevel.h"
#include "SoundDevices.h"
#include "StopSignals.h"

#include "sonolog/platform/mm/MMSystem.h"
#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/recorder/SoundImage.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sonolog {

// How a run ended, in the order they are looked at each turn.
enum class TRunEnd {
  // The command's own condition, or a stop signal.
  Asked,
  // A message the component showed (a device error).
  Message,
  // The component closed the sound by itself: a playback at its end, a
  // recording at its size limit or ended by the device.
  Closed,
  // The device moved no sound for DeviceSilenceLimit.
  Stalled,
};

// How a run went, once its sound closed.
struct TRunOutcome {
  TRunEnd End = TRunEnd::Asked;
  // The component's messages (device errors), the shown ones first, each once.
  std::vector<std::string> Messages;
  // What else went wrong: the device moved no sound, the close never came,
  // the input device ended a recording. "" when nothing did.
  std::string Fault;
  // The stop signal that ended the run, or 0.
  int Signal = 0;

  bool Failed() const { return !Messages.empty() || !Fault.empty(); }
  // Raises EReportedLines when the run failed: each message, then the fault, the
  // last of them followed by Consequence, what became of the sound (see
  // WithConsequence).
  void Check(const std::string& Consequence) const;
};

struct TRunSettings {
  // Unless set, the simulated devices are moved a buffer a turn.
  bool Realtime = false;
  // Draws the live display on the run's output.
  bool Live = false;
  // How long a recording waits for a lost sound server or input device
  // before it ends (the component's reconnect grace); 0 ends it at once.
  std::chrono::milliseconds ReconnectGrace{std::chrono::seconds(30)};
};

// What a command adds to a run's turns; any of them may be empty.
struct TRunTurn {
  // Whether to stop now: the length asked for, a key.
  std::function<bool()> StopAsked;
  // Work done each turn, before the device moves: a journal brought up to date.
  std::function<void()> Each;
  // The status line under the meter, asked for only when it is drawn.
  std::function<std::string()> Status;
};

// How long a turn on a real device waits: the display's refresh, and without
// it a fifth of a second, well within the buffers the component keeps queued.
inline constexpr std::chrono::milliseconds LivePace{100};
inline constexpr std::chrono::milliseconds QuietPace{200};

// The seconds of sound an image holds, by the format its header gives; 0 for
// an image without a header or a rate.
double SoundSeconds(const rtl::TMemoryStream& Image);

// The bytes of Seconds of sound in Format, in whole frames: a length that
// ends inside a frame would cut a sample in two.
std::int64_t WholeFramesOf(const mm::WAVEFORMATEX& Format, double Seconds);

// Makes a recording that has just started end by itself after exactly
// Seconds of sound (in whole frames; the component drops what the device's
// last buffer brings beyond): the way `record --seconds` and the demo record
// what they announce. Returns the bytes of sound it will hold.
template <class TComponent>
std::int64_t LimitRecordingTo(TComponent& Component, double Seconds) {
  const std::int64_t wanted = WholeFramesOf(recorder::StoredFormat(Component.Sound()), Seconds);
  Component.SetMaxImageSize(std::min(Component.MaxImageSize(), recorder::ImageHeaderSize + wanted));
  return wanted;
}

// "gaps: 2, 4.3 s of silence where the input was away", or "" without gaps.
template <class TComponent>
std::string GapsText(const TComponent& Component) {
  if (Component.Gaps() == 0) return {};
  return "gaps: " + std::to_string(Component.Gaps()) + ", " +
         ClockText(std::chrono::duration<double>(Component.GapTime()).count()) + " of silence where the input was away";
}

// The status line of a recording, with the bytes the input lost where the
// component counts them.
std::string RecordingStatus(double Seconds, std::optional<std::uint64_t> OverrunBytes = std::nullopt);

class TSoundRun {
public:
  // Collects the component's messages (Problems()) from here on; create it
  // before the component starts.
  TSoundRun(TSoundDevices& Devices, std::ostream& Out, const TRunSettings& Settings);
  TSoundRun(const TSoundRun&) = delete;
  TSoundRun& operator=(const TSoundRun&) = delete;

  // Gives the component the devices chosen for the run, and lets the run
  // see it close its sound and read its levels. Once, before it starts; a
  // chosen device that is not there raises rtl::Exception naming those that
  // are. The component may outlive the run (its close when it is destroyed
  // then finds the run's state, not the run).
  template <class TComponent>
  void Attach(TComponent& Component) {
    FDevices.Choose(Component);
    const auto closed = [state = FClose](rtl::TObject*) { state->Close(); };
    Component.SetOnRecordingDone(closed);
    Component.SetOnPlayingDone(closed);
    Component.SetOnLevel([level = FLevel, &Component](rtl::TObject*) { level->Take(Component.Level()); });
    Component.SetReconnectGrace(FReconnectGrace);
  }

  // Starts the attached component's recording or playback. Raises
  // rtl::Exception when it does not start: with the component's message, or
  // "the recording did not start" / "the playback did not start".
  template <class TComponent>
  void StartRecording(TComponent& Component) {
    Begin(true);
    CheckStarted(Component.RecordWave());
  }
  template <class TComponent>
  void StartPlayback(TComponent& Component) {
    Begin(false);
    CheckStarted(Component.Play());
  }

  // Tells a failure of the component's journal at once, as an error of
  // Where on Err, while the recording goes on in memory: a crash from there on
  // would lose it. Without this, the run leaves the journal to the command.
  void ReportJournalTo(std::ostream& Err, std::string Where) {
    FJournalErr = &Err;
    FJournalWhere = std::move(Where);
  }

  // Gives the started sound its time until it ends; see TRunEnd.
  template <class TComponent>
  TRunEnd Run(TComponent& Component, const TRunTurn& Turn) {
    const auto image = [&Component]() -> const rtl::TMemoryStream& { return Component.Sound(); };
    return RunLoop(
        TSound{image, [&Component] { return Component.BufferSize(); }, [&Component] { return Component.Paused(); },
               [&Component] { return Component.JournalError(); }, [&Component] { return Component.Reconnecting(); }},
        Turn);
  }

  // The turns of a playback: space pauses and resumes, and the status line
  // shows the time played of the whole.
  template <class TComponent>
  TRunTurn PlaybackTurn(TComponent& Component) {
    return TRunTurn{{},
                    [this, &Component] {
                      if (Key() != ' ') return;
                      if (Component.Paused())
                        Component.Restart();
                      else
                        Component.Pause();
                    },
                    [this, &Component] { return PlaybackStatus(Component.Paused(), SoundSeconds(Component.Sound())); }};
  }

  // Ends the run that ended with End: stops the sound unless the component
  // closed it, waits for the close (DeviceSilenceLimit at most, so that a
  // device that never answers cannot hang the program), and says how the run
  // went.
  template <class TComponent>
  TRunOutcome Finish(TComponent& Component, TRunEnd End) {
    // A recording the component closed below its limit, unasked: the device ended it.
    const bool endedByDevice = FRecording && End == TRunEnd::Closed && !Component.ImageLimitReached();
    if (!FClose->Closed) Component.Stop();
    const bool closed = WaitForClose();
    TellJournal(Component.JournalError());
    return Outcome(End, closed, endedByDevice);
  }

  // Whether a journal failure was told (ReportJournalTo) in any run of this object.
  bool JournalFailed() const { return FJournalFailed; }
  // When the component last closed its sound.
  std::chrono::steady_clock::time_point ClosedAt() const { return FClose->At; }
  // The level of what was recorded or played; it covers every run of this
  // object, so that a recording split across files keeps its clips.
  const TProgrammeLevel& Level() const { return *FLevel; }
  // How far the last playback of a sound of Total seconds went:
  // "stopped after 0:01.0 of 0:03.0".
  std::string PlayedText(double Total) const;
  // The next key on standard input, if one is waiting.
  std::optional<char> Key();

private:
  struct TSound {
    std::function<const rtl::TMemoryStream&()> Image;
    std::function<int()> BufferSize;
    std::function<bool()> Paused;
    // The component's journal failure, which the command handles itself: the
    // recording goes on in memory.
    std::function<std::string()> JournalError;
    // The component waits for its lost device (its own grace time): not a stall.
    std::function<bool()> Reconnecting;
  };

  // Whether and when the component closed its sound.
  struct TCloseState {
    bool Closed = false;
    std::chrono::steady_clock::time_point At{};
    void Close() {
      Closed = true;
      At = std::chrono::steady_clock::now();
    }
  };

  void Begin(bool Recording);
  void CheckStarted(bool Started);
  // Tells Text once a run when it is a journal failure; see ReportJournalTo.
  void TellJournal(const std::string& Text);
  TRunOutcome Outcome(TRunEnd End, bool Closed, bool EndedByDevice);
  std::string StallText() const;
  TRunEnd RunLoop(const TSound& Sound, const TRunTurn& Turn);
  // Moves the device by a buffer, or waits for its next message, then handles
  // the messages; returns the seconds of sound that went by.
  double Step(std::uint32_t BufferBytes, double BytesPerSecond);
  bool WaitForClose();
  std::string PlaybackStatus(bool Paused, double Total) const;

  const TSoundDevices& FDevices;
  std::chrono::milliseconds FReconnectGrace;
  mm::drivers::TVirtualWaveDriver* FStepped = nullptr;
  // SIGINT, SIGTERM and SIGHUP end a run as Asked, and stay caught while the
  // run lives, so that the sound is saved before the program ends.
  TStopSignals FSignals;
  TDeviceProblems FProblems;
  TLiveDisplay FDisplay;
  std::shared_ptr<TProgrammeLevel> FLevel = std::make_shared<TProgrammeLevel>();
  std::optional<TKeyboard> FKeyboard;
  std::chrono::milliseconds FPace;
  bool FRecording = false;
  std::shared_ptr<TCloseState> FClose = std::make_shared<TCloseState>();
  // The seconds of sound that went by in the last run; a playback's pauses
  // do not count.
  double FElapsed = 0;
  std::ostream* FJournalErr = nullptr;
  std::string FJournalWhere;
  bool FJournalTold = false;
  bool FJournalFailed = false;
};

} // namespace sonolog
