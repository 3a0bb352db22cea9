#include "GuiCommand.h"

#include "Commands.h"
#include "DeviceProblems.h"
#include "FormClasses.h"
#include "GuiHostModule.h"
#include "LiveDisplay.h"
#include "SoundRun.h"

#include "platform/app/Application.h"
#include "platform/app/Messages.h"
#include "platform/rtl/FormFiles.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace sonolog {
namespace {

constexpr int WindowWidth = 400;
constexpr int WindowHeight = 72;
// How long the loop sleeps when nothing but a message can change the window:
// it is woken by the message, so the bound only keeps the wait finite.
constexpr std::chrono::milliseconds IdleWait = std::chrono::hours(1);

bool CtrlKey(std::uint16_t Key, controls::TShiftState Shift, char Letter) {
  return Key == static_cast<std::uint16_t>(Letter) && (Shift & controls::ssCtrl) != 0;
}

// Dispatches messages until Done, sleeping in the loop's wait for as long as
// Wait says; reports each message of the components once, as it comes.
void Loop(const std::function<bool()>& Done, const std::function<std::chrono::milliseconds()>& Wait,
          TDeviceProblems& Problems, std::ostream& Err) {
  std::size_t reported = 0;
  for (;;) {
    app::Application().ProcessMessages();
    const std::chrono::milliseconds wait = Wait();
    const auto texts = Problems.Texts();
    for (; reported < texts.size(); ++reported) Err << "sonolog: " << texts[reported] << "\n" << std::flush;
    if (Done()) return;
    app::WaitMessage(wait);
  }
}

// Called before a shown form goes. SDL 2.26 remembers the window its last
// wait watched and, on a later event pushed by the host's Wake, sends that
// window a wake-up through the X server even once it is destroyed: the server
// answers BadWindow and Xlib ends the program. A wake-up sent while the
// window still lives makes SDL forget it.
void ForgetWaitWindow(controls::TForm& Form) {
  app::PostMessageA(Form.Handle(), app::WM_NULL, 0, 0);
  app::Application().ProcessMessages();
}

int RunFormWindow(TSoundDevices& Devices, const TGuiSettings& Settings, std::ostream& Err) {
  std::string text;
  std::unique_ptr<rtl::TComponent> root;
  try {
    text = ReadFormFile(Settings.FormFile);
    RegisterFormClasses();
    root.reset(rtl::ReadComponentText(text, nullptr));
  } catch (const std::exception& error) {
    return ReportError(Err, Settings.FormFile, error.what());
  }
  auto* form = dynamic_cast<controls::TForm*>(root.get());
  if (form == nullptr)
    return ReportError(Err, Settings.FormFile, "the file holds a " + root->ClassName() + ", not a form");
  bool closed = false;
  form->SetCaption((form->Caption().empty() ? root->Name() : form->Caption()) + " \u2014 " + DevicesTitle(Devices));
  form->SetKeyPreview(true);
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
  Loop([&closed] { return closed; }, [] { return IdleWait; }, problems, Err);
  ForgetWaitWindow(*form);
  return 0;
}

int RunRecorderWindow(TSoundDevices& Devices, const TGuiSettings& Settings, std::ostream& Out, std::ostream& Err) {
  if (!Devices.Available()) return ReportError(Err, "gui", "no sound system is available: " + Devices.Problem());
  TDeviceProblems problems;
  TRecorderWindow window(Devices, Settings, Out);
  try {
    window.Show();
  } catch (const std::exception& error) {
    return ReportError(Err, "gui", error.what());
  }
  Loop([&window] { return window.Closed(); }, [&window] { return window.Turn(); }, problems, Err);
  ForgetWaitWindow(window.Form());
  return 0;
}

} // namespace

std::string DevicesTitle(const TSoundDevices& Devices) {
  return Devices.Simulated() != nullptr ? "simulated devices" : "sound server";
}

TRecorderWindow::TRecorderWindow(const TSoundDevices& Devices, TGuiSettings Settings, std::ostream& Out)
  : FOut(Out), FSettings(std::move(Settings)), FMeter(new meter::Tdbmeter(&FForm)) {
  FForm.SetName("RecorderWindow");
  FForm.SetCaption("Sonolog \u2014 " + DevicesTitle(Devices));
  FForm.SetBounds(0, 0, WindowWidth, WindowHeight);
  FMeter->SetName("Meter");
  FMeter->SetParent(&FForm);
  FMeter->SetBounds(8, 8, WindowWidth - 16, WindowHeight - 16);
  ShowDbfsScale(*FMeter);
  FMeter->setposition(0);
  FForm.SetKeyPreview(true);
  FForm.SetOnKeyDown([this](rtl::TObject*, std::uint16_t& Key, controls::TShiftState Shift) { KeyDown(Key, Shift); });
  FForm.SetOnClose([this](rtl::TObject*, controls::TCloseAction&) { FClosed = true; });
  FSonolog.SetOnRecordingDone([this](rtl::TObject*) {
    Report("recorded: " + FLevel.Text());
    Report(StatisticsLines(FSonolog.Statistics()));
  });
  FSonolog.SetOnPlayingDone([this](rtl::TObject*) { Report("played"); });
}

TRecorderWindow::~TRecorderWindow() {
  // The component's close runs its events, which write to this window.
  FSonolog.SetOnRecordingDone({});
  FSonolog.SetOnPlayingDone({});
  FSonolog.Stop();
}

void TRecorderWindow::Report(const std::string& Line) { FOut << Line << "\n" << std::flush; }

void TRecorderWindow::KeyDown(std::uint16_t& Key, controls::TShiftState Shift) {
  const std::uint16_t key = Key;
  Key = 0;
  if (CtrlKey(key, Shift, 'Q'))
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
}

void TRecorderWindow::Record() {
  if (FSonolog.Recording() || FSonolog.Playing()) return;
  FLevel.Reset();
  FRecording = true;
  FFed = 0;
  if (FSonolog.RecordWave()) Report("recording");
}

void TRecorderWindow::Stop() {
  if (FSonolog.Recording() || FSonolog.Playing()) FSonolog.Stop();
}

void TRecorderWindow::Play() {
  if (FSonolog.Recording()) return;
  if (FSonolog.Paused()) {
    FSonolog.Restart();
    return;
  }
  if (FSonolog.Playing()) return;
  FLevel.Reset();
  FRecording = false;
  FFed = 0;
  if (FSonolog.Play()) Report("playing");
}

void TRecorderWindow::PauseOrResume() {
  if (FSonolog.Paused())
    FSonolog.Restart();
  else if (FSonolog.Playing())
    FSonolog.Pause();
}

void TRecorderWindow::Save() {
  if (FSonolog.Recording()) return;
  FSonolog.SaveToFile(FSettings.Output);
  Report("saved " + FSettings.Output);
}

void TRecorderWindow::Open() {
  if (FSettings.Input.empty()) {
    Report("nothing to open: sonolog gui --input FILE names the file");
    return;
  }
  FSonolog.LoadFromFile(FSettings.Input);
  Report("opened " + FSettings.Input);
  Report(StatisticsLines(FSonolog.Statistics()));
}

std::chrono::milliseconds TRecorderWindow::Turn() {
  const bool running = FSonolog.Recording() || FSonolog.Playing();
  if (running) {
    const rtl::TMemoryStream& image = FSonolog.Sound();
    const std::int64_t progress = FRecording ? image.Size() : image.Position();
    FFed = FeedLevel(FLevel, image, std::min(FFed, progress), progress);
  }
  // A stopped sound shows nothing; a paused one holds its level, since no
  // sound passes while it waits.
  const int position = running ? FLevel.Position() : 0;
  if (position == FMeter->Position()) return IdleWait;
  const auto now = std::chrono::steady_clock::now();
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - FLastDrawn);
  if (since < MeterInterval) return MeterInterval - since;
  FLastDrawn = now;
  FMeter->setposition(position);
  return IdleWait;
}

int RunGui(TSoundDevices& Devices, const TGuiSettings& Settings, std::ostream& Out, std::ostream& Err) {
  const std::string subject = Settings.FormFile.empty() ? "gui" : Settings.FormFile;
  std::string problem;
  const std::unique_ptr<controls::TWindowHost> host = LoadGuiHost(problem);
  if (host == nullptr) return ReportError(Err, subject, "cannot load the window host: " + problem);
  controls::TWindowHost* previous = controls::SetWindowHost(host.get());
  // Every window goes before the host.
  const int status = Settings.FormFile.empty() ? RunRecorderWindow(Devices, Settings, Out, Err)
                                               : RunFormWindow(Devices, Settings, Err);
  controls::SetWindowHost(previous);
  return status;
}

} // namespace sonolog
