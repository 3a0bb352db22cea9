/*
 * Runs `sonolog gui`. RunGui installs a loaded window host, runs either the recorder window or a
 * form read from a file, and then puts the previous host back. Both paths share Loop, which
 * processes messages, prints any new texts from the device problems to Err, and sleeps until a
 * message arrives or the wait runs out. TRecorderWindow builds its form in code and wires each
 * button and key to a command that ends in UpdateButtons. It depends on Turn being called after
 * each batch of messages, which redraws the meter at most once per MeterInterval. Recording over
 * an unsaved take swaps the buttons for a Yes/No question through Ask and Answer.
 */
#include "GuiCommand.h"

#include "Commands.h"
#include "DeviceProblems.h"
#include "FormClasses.h"
#include "GuiHostModule.h"
#include "LiveDisplay.h"
#include "SoundRun.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/Messages.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace sonolog {
namespace {

// The meter across the top, a row of six buttons under it, the status line,
// the devices' line and the statistics' four lines under them.
constexpr int WindowWidth = 400;
constexpr int Margin = 8;
constexpr int MeterHeight = 40;
// The worked layout is: buttons at 8+40+8=56, status at 56+25+8=89, devices at 109, statistics at
// 129, and the window 129+4*14+8=193 high.
constexpr int ButtonTop = Margin + MeterHeight + Margin;
constexpr int ButtonWidth = 59;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 6;
constexpr int StatusTop = ButtonTop + ButtonHeight + Margin;
constexpr int DevicesTop = StatusTop + 20;
constexpr int StatisticsTop = DevicesTop + 20;
constexpr int WindowHeight = StatisticsTop + 4 * 14 + Margin;
// 2*59+3*6+150=286. Layout uses this to right-align Yes and No, at lefts 8+286-118-6=170 and
// 8+286-59=235, which leaves a 6-pixel gap between them.
constexpr int QuestionWidth = 2 * ButtonWidth + 3 * ButtonGap + 150;
// How long the loop sleeps when nothing but a message can change the window:
// it is woken by the message, so the bound only keeps the wait finite.
constexpr std::chrono::milliseconds IdleWait = std::chrono::hours(1);

// Key is compared with the letter's own code, so callers pass uppercase letters. Only ssCtrl is
// tested, so Ctrl+Shift+Q also matches 'Q'.
bool CtrlKey(std::uint16_t Key, controls::TShiftState Shift, char Letter) {
  return Key == static_cast<std::uint16_t>(Letter) && (Shift & controls::ssCtrl) != 0;
}

// Dispatches messages until Done, sleeping in the loop's wait for as long as
// Wait says; reports each message of the components once, as it comes.
void Loop(const std::function<bool()>& Done, const std::function<std::chrono::milliseconds()>& Wait,
          TDeviceProblems& Problems, std::ostream& Err) {
  // Index of the first text in Problems.Texts() not yet printed, so each text is printed once as
  // long as the list only grows.
  std::size_t reported = 0;
  for (;;) {
    app::Application().ProcessMessages();
    // Wait runs after the messages are handled, so Turn sees the state they left. It also runs on
    // the pass that ends the loop.
    const std::chrono::milliseconds wait = Wait();
    const auto texts = Problems.Texts();
    for (; reported < texts.size(); ++reported) Err << "sonolog: " << texts[reported] << "\n" << std::flush;
    // Done is checked after printing, so problems from the last batch still reach Err before the
    // loop returns.
    if (Done()) return;
    app::WaitMessage(wait);
  }
}

int RunFormWindow(TSoundDevices& Devices, const TGuiSettings& Settings, std::ostream& Err) {
  std::string text;
  std::unique_ptr<rtl::TComponent> root;
  try {
    // The whole file is read first and then parsed from the text, so read errors and format errors
    // both end up in ReportError under the file's name.
    text = ReadFormFile(Settings.FormFile);
    root.reset(ReadFormOf(Settings.FormFile, text));
  } catch (const std::exception& error) {
    return ReportError(Err, Settings.FormFile, error.what());
  }
  // A form file may hold any component class; only a form can be shown as a window.
  auto* form = dynamic_cast<controls::TForm*>(root.get());
  if (form == nullptr)
    return ReportError(Err, Settings.FormFile, "the file holds a " + root->ClassName() + ", not a form");
  bool closed = false;
  // An empty caption falls back to the component's name. For example, a form named Main becomes
  // "Main — sound server".
  form->SetCaption((form->Caption().empty() ? root->Name() : form->Caption()) + " \u2014 " + DevicesTitle(Devices));
  form->SetKeyPreview(true);
  // With key preview on, the form sees keys before its controls do. Zeroing Key keeps Ctrl+Q from
  // reaching the focused control.
  form->SetOnKeyDown([&closed](rtl::TObject*, std::uint16_t& Key, controls::TShiftState Shift) {
    if (!CtrlKey(Key, Shift, 'Q')) return;
    closed = true;
    Key = 0;
  });
  form->SetOnClose([&closed](rtl::TObject*, controls::TCloseAction&) { closed = true; });
  TDeviceProblems problems;
  try {
    form->Show();
  } catch (const std::exception& error) {
    return ReportError(Err, Settings.FormFile, error.what());
  }
  // A form shown as stored has nothing running, so only messages change it and the loop can wait
  // IdleWait.
  Loop([&closed] { return closed; }, [] { return IdleWait; }, problems, Err);
  return 0;
}

int RunRecorderWindow(TSoundDevices& Devices, const TGuiSettings& Settings, std::ostream& Out, std::ostream& Err) {
  if (!Devices.Available()) return ReportError(Err, "gui", "no sound system is available: " + Devices.Problem());
  TDeviceProblems problems;
  // A device that --input or --output names and that is not there ends the
  // program before a window shows.
  std::optional<TRecorderWindow> window;
  try {
    window.emplace(Devices, Settings, Out);
    window->Show();
  } catch (const std::exception& error) {
    return ReportError(Err, "gui", error.what());
  }
  Loop([&window] { return window->Closed(); }, [&window] { return window->Turn(); }, problems, Err);
  return 0;
}

} // namespace

// Chosen only by whether Devices holds a simulated set.
std::string DevicesTitle(const TSoundDevices& Devices) {
  return Devices.Simulated() != nullptr ? "simulated devices" : "sound server";
}

// FForm is declared before FMeter, so the form exists when the meter is made with it as owner.
TRecorderWindow::TRecorderWindow(const TSoundDevices& Devices, TGuiSettings Settings, std::ostream& Out)
  : FOut(Out), FSettings(std::move(Settings)), FMeter(new meter::Tdbmeter(&FForm)) {
  FForm.SetName("RecorderWindow");
  FForm.SetCaption("Sonolog \u2014 " + DevicesTitle(Devices));
  FForm.SetBounds(0, 0, WindowWidth, WindowHeight);
  FMeter->SetName("Meter");
  FMeter->SetParent(&FForm);
  FMeter->SetBounds(Margin, Margin, WindowWidth - 2 * Margin, MeterHeight);
  meter::ShowDbfsScale(*FMeter);
  FMeter->setposition(0);
  // Button i sits at left 8+i*65. The sixth, Open, spans 333 to 392, ending one margin short of
  // the 400-pixel width.
  FRecordButton = AddButton("Record", 0, &TRecorderWindow::Record);
  FStopButton = AddButton("Stop", 1, &TRecorderWindow::Stop);
  FPlayButton = AddButton("Play", 2, &TRecorderWindow::Play);
  FPauseButton = AddButton("Pause", 3, &TRecorderWindow::PauseOrResume);
  FSaveButton = AddButton("Save", 4, &TRecorderWindow::Save);
  FOpenButton = AddButton("Open", 5, &TRecorderWindow::Open);
  FStatus = new controls::TLabel(&FForm);
  FStatus->SetName("Status");
  FStatus->SetParent(&FForm);
  FStatus->SetBounds(Margin, StatusTop, 0, 0);
  FStatus->SetCaption(FilesText());
  FDevices = new controls::TLabel(&FForm);
  FDevices->SetName("Devices");
  FDevices->SetParent(&FForm);
  FDevices->SetBounds(Margin, DevicesTop, 0, 0);
  FStatistics = new controls::TLabel(&FForm);
  FStatistics->SetName("Statistics");
  FStatistics->SetParent(&FForm);
  FStatistics->SetBounds(Margin, StatisticsTop, 0, 0);
  FStatistics->SetCaption(FSonolog.Statistics());
  FQuestion = new controls::TLabel(&FForm);
  FQuestion->SetName("Question");
  FQuestion->SetParent(&FForm);
  // The question takes the row the buttons leave, five pixels lower.
  FQuestion->SetBounds(Margin, ButtonTop + 5, 0, 0);
  FQuestion->SetCaption("Record over the unsaved take?");
  // Yes and No get no command from AddButton; their handlers go through Answer instead. They start
  // at index 0, and Layout moves them to the right.
  FYesButton = AddButton("Yes", 0, nullptr);
  FNoButton = AddButton("No", 0, nullptr);
  FYesButton->SetOnClick([this](rtl::TObject*) { Answer(true); });
  FNoButton->SetOnClick([this](rtl::TObject*) { Answer(false); });
  // Hides the question, so Asking() starts false; UpdateButtons then sets the first enabled
  // states.
  Ask(false);
  UpdateButtons();
  FForm.SetKeyPreview(true);
  FForm.SetOnKeyDown([this](rtl::TObject*, std::uint16_t& Key, controls::TShiftState Shift) { KeyDown(Key, Shift); });
  FForm.SetOnClose([this](rtl::TObject*, controls::TCloseAction&) { FClosed = true; });
  FForm.SetOnResize([this](rtl::TObject*) { Layout(); });
  // A finished take is marked unsaved, so the next Record asks first. The level and statistics go
  // both to Out and to the labels.
  FSonolog.SetOnRecordingDone([this](rtl::TObject*) {
    FUnsaved = true;
    Report("recorded: " + FLevel.Text());
    Report(StatisticsLines(FSonolog.Statistics()));
    FStatus->SetCaption("Recorded: " + FLevel.Text());
    FStatistics->SetCaption(FSonolog.Statistics());
  });
  FSonolog.SetOnPlayingDone([this](rtl::TObject*) {
    Report("played");
    FStatus->SetCaption("Played");
  });
  // Each reading goes into FLevel only. The meter is redrawn in Turn, so readings that come faster
  // than MeterInterval are combined there rather than drawn one by one.
  FSonolog.SetOnLevel([this](rtl::TObject*) { FLevel.Take(FSonolog.Level()); });
  // This can throw for a missing device. It runs after all handlers are set, and the caller then
  // reports the error instead of showing the window.
  Devices.Choose(FSonolog);
  FDevices->SetCaption(DevicesText());
  // Places the meter for the form's width and moves Yes and No from index 0 to their places.
  Layout();
}

void TRecorderWindow::Layout() {
  const int width = FForm.Width();
  // Keeps the meter at least 1 pixel wide. For example, a form 10 pixels wide gives max(10-16, 1)
  // = 1.
  FMeter->SetBounds(Margin, Margin, std::max(width - 2 * Margin, 1), MeterHeight);
  FYesButton->SetLeft(Margin + QuestionWidth - 2 * ButtonWidth - ButtonGap);
  FNoButton->SetLeft(Margin + QuestionWidth - ButtonWidth);
}

std::string TRecorderWindow::DevicesText() const {
  const auto shown = [](const std::string& Name) { return Name.empty() ? std::string("none") : Name; };
  return "Input: " + shown(FSonolog.InputDeviceName()) + "   Output: " + shown(FSonolog.OutputDeviceName());
}

// The question label's visibility is the asking state itself, since Asking() reads it.
void TRecorderWindow::Ask(bool Asking) {
  for (controls::TButton* button : {FRecordButton, FStopButton, FPlayButton, FPauseButton, FSaveButton, FOpenButton})
    button->SetVisible(!Asking);
  FQuestion->SetVisible(Asking);
  FYesButton->SetVisible(Asking);
  FNoButton->SetVisible(Asking);
}

void TRecorderWindow::Answer(bool Yes) {
  // Keys or clicks that arrive when no question is shown do nothing.
  if (!Asking()) return;
  Ask(false);
  if (Yes) {
    StartRecording();
    return;
  }
  FStatus->SetCaption("The unsaved take is kept");
}

// With a null Command the button gets no click handler, and the caller sets its own. Otherwise
// each click runs the command and then UpdateButtons, so the enabled states follow the command's
// effect.
controls::TButton* TRecorderWindow::AddButton(const char* Name, int Index, void (TRecorderWindow::*Command)()) {
  auto* button = new controls::TButton(&FForm);
  button->SetName(Name);
  button->SetCaption(Name);
  button->SetParent(&FForm);
  button->SetBounds(Margin + Index * (ButtonWidth + ButtonGap), ButtonTop, ButtonWidth, ButtonHeight);
  if (Command == nullptr) return button;
  button->SetOnClick([this, Command](rtl::TObject*) {
    (this->*Command)();
    UpdateButtons();
  });
  return button;
}

void TRecorderWindow::UpdateButtons() {
  const bool recording = FSonolog.Recording();
  const bool playing = FSonolog.Playing();
  const bool paused = FSonolog.Paused();
  const bool sound = FSonolog.SoundValid();
  FRecordButton->SetEnabled(!recording && !playing);
  FStopButton->SetEnabled(recording || playing);
  // Play stays enabled during playback only while paused, where it resumes. When stopped, it needs
  // a valid sound.
  FPlayButton->SetEnabled(!recording && (playing ? paused : sound));
  FPauseButton->SetEnabled(playing);
  FPauseButton->SetCaption(paused ? "Resume" : "Pause");
  FSaveButton->SetEnabled(!recording && sound);
  // Open needs a name from --open, since there is no file dialog.
  FOpenButton->SetEnabled(!recording && !playing && !FSettings.OpenFile.empty());
}

std::string TRecorderWindow::FilesText() const {
  const std::string open =
      FSettings.OpenFile.empty() ? "Open: no file named (--open FILE)" : "Open reads " + FSettings.OpenFile;
  return "Save writes " + FSettings.SaveFile + "; " + open;
}

TRecorderWindow::~TRecorderWindow() {
  // The component's close runs its events, which write to this window.
  FSonolog.SetOnRecordingDone({});
  FSonolog.SetOnPlayingDone({});
  FSonolog.SetOnLevel({});
  FForm.SetOnResize({});
  FSonolog.Stop();
}

// Each line is flushed so Out stays current while the loop sleeps for up to IdleWait.
void TRecorderWindow::Report(const std::string& Line) { FOut << Line << "\n" << std::flush; }

// Key is copied and zeroed so every key handled here is consumed. Branches that do not act put it
// back for the focused control. Ctrl+Q always closes. While asking, only Y or Enter and N or
// Escape without Ctrl answer, and every other key is swallowed without UpdateButtons. Escape
// therefore answers No rather than closing. Ctrl with any other letter passes through, so Ctrl+R
// does not record, and plain S stops while Ctrl+S saves.
void TRecorderWindow::KeyDown(std::uint16_t& Key, controls::TShiftState Shift) {
  const std::uint16_t key = Key;
  Key = 0;
  if (CtrlKey(key, Shift, 'Q'))
    FClosed = true;
  else if (Asking() && (Shift & controls::ssCtrl) == 0 && (key == 'Y' || key == app::VK_RETURN))
    Answer(true);
  else if (Asking() && (Shift & controls::ssCtrl) == 0 && (key == 'N' || key == app::VK_ESCAPE))
    Answer(false);
  else if (Asking())
    return;
  else if (key == app::VK_ESCAPE)
    FClosed = true;
  else if (CtrlKey(key, Shift, 'S'))
    Save();
  else if (CtrlKey(key, Shift, 'O'))
    Open();
  else if ((Shift & controls::ssCtrl) != 0)
    Key = key;
  else if (key == 'R')
    Record();
  else if (key == 'S')
    Stop();
  else if (key == 'P')
    Play();
  else if (key == app::VK_SPACE)
    PauseOrResume();
  else
    Key = key;
  // Runs after every key except a swallowed one during the question.
  UpdateButtons();
}

void TRecorderWindow::Record() {
  // Ignored while a sound runs or the question is already up.
  if (FSonolog.Recording() || FSonolog.Playing() || Asking()) return;
  if (FUnsaved) {
    Ask(true);
    FStatus->SetCaption("The take recorded last is not saved");
    return;
  }
  StartRecording();
}

void TRecorderWindow::StartRecording() {
  // The level is reset and FRecording set before the start, so the first redraw shows only this
  // recording. If RecordWave fails, FUnsaved stays set and the earlier take stays protected.
  FLevel.Reset();
  FRecording = true;
  if (!FSonolog.RecordWave()) return;
  FUnsaved = false;
  // Refreshed once the recording has started, showing the device names the component reports then.
  FDevices->SetCaption(DevicesText());
  Report("recording");
  FStatus->SetCaption("Recording");
  UpdateButtons();
}

void TRecorderWindow::Stop() {
  if (FSonolog.Recording() || FSonolog.Playing()) FSonolog.Stop();
}

void TRecorderWindow::Play() {
  if (FSonolog.Recording()) return;
  // A paused playback resumes here rather than starting over; a running one is left alone.
  if (FSonolog.Paused()) {
    FSonolog.Restart();
    FStatus->SetCaption("Playing");
    return;
  }
  if (FSonolog.Playing()) return;
  FLevel.Reset();
  // FRecording false makes RunningText show the position against the sound's length.
  FRecording = false;
  if (!FSonolog.Play()) return;
  FDevices->SetCaption(DevicesText());
  Report("playing");
  FStatus->SetCaption("Playing");
}

void TRecorderWindow::PauseOrResume() {
  if (FSonolog.Paused()) {
    FSonolog.Restart();
    FStatus->SetCaption("Playing");
  } else if (FSonolog.Playing()) {
    FSonolog.Pause();
    FStatus->SetCaption("Paused");
  }
}

// Allowed during playback, but not while recording. Saving clears FUnsaved, so Record will not
// ask.
void TRecorderWindow::Save() {
  if (FSonolog.Recording()) return;
  FSonolog.SaveToFile(FSettings.SaveFile);
  FUnsaved = false;
  Report("saved " + FSettings.SaveFile);
  FStatus->SetCaption("Saved " + FSettings.SaveFile + " (the file --save names)");
}

void TRecorderWindow::Open() {
  if (FSettings.OpenFile.empty()) {
    Report("nothing to open: sonolog gui --open FILE names the file");
    FStatus->SetCaption(FilesText());
    return;
  }
  // Replaces the component's sound and clears FUnsaved, without the question Record asks.
  FSonolog.LoadFromFile(FSettings.OpenFile);
  FUnsaved = false;
  Report("opened " + FSettings.OpenFile);
  Report(StatisticsLines(FSonolog.Statistics()));
  FStatus->SetCaption("Opened " + FSettings.OpenFile + " (the file --open names)");
  FStatistics->SetCaption(FSonolog.Statistics());
}

std::string TRecorderWindow::RunningText() const {
  // The component's Position divided by 1000 gives the seconds ClockText takes. For example, 61500
  // gives 61.5.
  const double position = double(FSonolog.Position()) / 1000;
  // A recording has no length yet, so only the elapsed time is shown.
  if (FRecording) return "Recording   " + ClockText(position) + "   " + FLevel.Text();
  const std::string played = ClockText(position) + " / " + ClockText(SoundSeconds(FSonolog.Sound()));
  return (FSonolog.Paused() ? "Paused   " : "Playing   ") + played + "   " + FLevel.Text();
}

std::chrono::milliseconds TRecorderWindow::Turn() {
  // A sound may have ended by itself since the last turn.
  UpdateButtons();
  // A paused playback still counts as running, so the meter keeps its last level.
  const bool running = FSonolog.Recording() || FSonolog.Playing();
  // A stopped sound shows nothing; a paused one holds its level, since no
  // sound passes while it waits.
  const int position = running ? FLevel.Position() : 0;
  if (!running) {
    // The meter is set only on a change, so an idle window is not redrawn on every turn.
    if (position != FMeter->Position()) FMeter->setposition(position);
    return IdleWait;
  }
  const auto now = std::chrono::steady_clock::now();
  // FLastDrawn starts at the clock's epoch, so the first running turn draws at once.
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - FLastDrawn);
  // For example, drawn 20 ms ago, this returns 33-20=13 without drawing, and the loop sleeps at
  // most 13 ms before the next turn.
  if (since < MeterInterval) return MeterInterval - since;
  FLastDrawn = now;
  if (position != FMeter->Position()) FMeter->setposition(position);
  FStatus->SetCaption(RunningText());
  return MeterInterval;
}

int RunGui(TSoundDevices& Devices, const TGuiSettings& Settings, std::ostream& Out, std::ostream& Err) {
  // Errors name the form file when there is one, otherwise "gui".
  const std::string subject = Settings.FormFile.empty() ? "gui" : Settings.FormFile;
  std::string problem;
  const std::unique_ptr<controls::TWindowHost> host = LoadGuiHost(problem);
  if (host == nullptr) return ReportError(Err, subject, "cannot load the window host: " + problem);
  // SetWindowHost returns the host it replaces, which is put back once the window has run.
  controls::TWindowHost* previous = controls::SetWindowHost(host.get());
  // Every window goes before the host.
  const int status = Settings.FormFile.empty() ? RunRecorderWindow(Devices, Settings, Out, Err)
                                               : RunFormWindow(Devices, Settings, Err);
  controls::SetWindowHost(previous);
  return status;
}

} // namespace sonolog
