#pragma once
// sonolog gui: a recorder in a real window, or a form file shown as stored.
//
// The recorder window holds a level meter across its width that follows what
// is recorded or played, by the programme level of the component's readings
// (ProgrammeLevel.h), redrawn at most 30 times a second however fast the
// buffers come. Below the meter, buttons Record, Stop, Play, Pause (Resume
// while paused), Save and Open, each enabled only while its command can do
// something; keys stand for them: R records, S stops, P plays, space pauses
// and resumes, Ctrl+S saves, Ctrl+O opens, and Escape, Ctrl+Q or closing the
// window ends the program. There is no file dialog: Save writes the file
// --save names and Open reads the one --open names, as a status line under
// the buttons says. While a sound runs the status line shows how far it has
// got (the component's Position) and its level; a line under it names the
// input and output devices, and a label under that the component's
// statistics of the last recording or opened file. The meter follows the
// window's width when a person resizes it.
//
// Record over a take that was recorded and not saved asks first, in the
// window: the buttons give way to "Record over the unsaved take?" with Yes
// and No (Y or Enter, N or Escape). The statistics are also written to Out,
// with a line for each command.

#include "ProgrammeLevel.h"
#include "SoundDevices.h"

#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/controls/Button.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/controls/Label.h"
#include "sonolog/recorder/Sonolog.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

namespace sonolog {

struct TGuiSettings {
  // A form file to show as it is stored; empty: the recorder window.
  std::string FormFile;
  // Where Ctrl+S saves the sound.
  std::string SaveFile = "sonolog-gui.wav";
  // What Ctrl+O opens; empty: Ctrl+O does nothing.
  std::string OpenFile;
};

// The title's note of the devices in use: "simulated devices" or "sound server".
std::string DevicesTitle(const TSoundDevices& Devices);

// The recorder window. Made hidden; Show() shows it through the installed
// window host. The program's message loop drives it: Turn() after each batch
// of messages brings the meter up to date and tells how long the loop may
// sleep before the next look.
class TRecorderWindow {
public:
  // The meter's most frequent redraw.
  static constexpr std::chrono::milliseconds MeterInterval{33};

  // Devices' choice of input and output (--input, --output) goes to the
  // component; a device that is not there raises rtl::Exception.
  TRecorderWindow(const TSoundDevices& Devices, TGuiSettings Settings, std::ostream& Out);
  ~TRecorderWindow();
  TRecorderWindow(const TRecorderWindow&) = delete;
  TRecorderWindow& operator=(const TRecorderWindow&) = delete;

  void Show() { FForm.Show(); }
  controls::TForm& Form() { return FForm; }
  meter::Tdbmeter& Meter() { return *FMeter; }
  // The buttons, named Record, Stop, Play, Pause, Save and Open on the form.
  controls::TButton& RecordButton() { return *FRecordButton; }
  controls::TButton& StopButton() { return *FStopButton; }
  controls::TButton& PlayButton() { return *FPlayButton; }
  controls::TButton& PauseButton() { return *FPauseButton; }
  controls::TButton& SaveButton() { return *FSaveButton; }
  controls::TButton& OpenButton() { return *FOpenButton; }
  controls::TLabel& StatusLabel() { return *FStatus; }
  controls::TLabel& DevicesLabel() { return *FDevices; }
  controls::TLabel& StatisticsLabel() { return *FStatistics; }
  // The question before a recording over an unsaved take, and its answers;
  // hidden unless asked.
  controls::TLabel& QuestionLabel() { return *FQuestion; }
  controls::TButton& YesButton() { return *FYesButton; }
  controls::TButton& NoButton() { return *FNoButton; }
  bool Asking() const { return FQuestion->Visible(); }
  recorder::TSonolog& Sonolog() { return FSonolog; }
  const TProgrammeLevel& Level() const { return FLevel; }
  // Set once Ctrl+Q or the window's close asked the program to end.
  bool Closed() const { return FClosed; }

  // The commands behind the keys. Record asks first over an unsaved take.
  void Record();
  void Stop();
  void Play();
  void PauseOrResume();
  void Save();
  void Open();

  // While a sound runs, redraws the meter and the status line when
  // MeterInterval has passed since the last redraw. Returns how
  // long the loop may wait for the next message: until the next redraw while
  // a redraw waits, else as long as it likes.
  std::chrono::milliseconds Turn();

private:
  void KeyDown(std::uint16_t& Key, controls::TShiftState Shift);
  // Places the controls for the form's width.
  void Layout();
  void StartRecording();
  // Shows the question over the buttons, or the buttons again.
  void Ask(bool Asking);
  void Answer(bool Yes);
  // The status line of a running sound: how far it has got and its level.
  std::string RunningText() const;
  std::string DevicesText() const;
  void Report(const std::string& Line);
  controls::TButton* AddButton(const char* Name, int Index, void (TRecorderWindow::*Command)());
  // Enables each button whose command can act now, and names Pause after
  // what it does.
  void UpdateButtons();
  // What the status line says before anything runs.
  std::string FilesText() const;

  std::ostream& FOut;
  TGuiSettings FSettings;
  controls::TForm FForm{nullptr};
  meter::Tdbmeter* FMeter;
  controls::TButton* FRecordButton = nullptr;
  controls::TButton* FStopButton = nullptr;
  controls::TButton* FPlayButton = nullptr;
  controls::TButton* FPauseButton = nullptr;
  controls::TButton* FSaveButton = nullptr;
  controls::TButton* FOpenButton = nullptr;
  controls::TLabel* FStatus = nullptr;
  controls::TLabel* FDevices = nullptr;
  controls::TLabel* FStatistics = nullptr;
  controls::TLabel* FQuestion = nullptr;
  controls::TButton* FYesButton = nullptr;
  controls::TButton* FNoButton = nullptr;
  recorder::TSonolog FSonolog{nullptr};
  TProgrammeLevel FLevel;
  // Whether the sound that runs is a recording or a playback.
  bool FRecording = false;
  // A take was recorded and has not been saved since.
  bool FUnsaved = false;
  std::chrono::steady_clock::time_point FLastDrawn{};
  bool FClosed = false;
};

// Runs `sonolog gui`: loads the SDL window host (GuiHostModule.h), shows the window (or the
// form file's form) and runs the message loop until the window is closed or
// Ctrl+Q is pressed. Without a display: the host's reason on Err, status 1.
int RunGui(TSoundDevices& Devices, const TGuiSettings& Settings, std::ostream& Out, std::ostream& Err);

} // namespace sonolog
