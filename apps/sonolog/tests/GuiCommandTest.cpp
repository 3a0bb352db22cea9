// sonolog gui in real windows of a private X server: the recorder window
// driven by clicks and keys that XTest makes, its meter and labels read back
// from the server, and the program itself run with a form file.
//
// Where no X server can be reached these tests skip and say why, unless
// SONOLOG_REQUIRE_X_SERVER=1 is set (as scripts/test sets it, having started
// one), in which case they fail. The simulated input is stepped by the test a
// buffer a turn; only the X server runs in real time, and each wait for it is
// bounded and sleeps in the message loop's own wait.
//
// With SONOLOG_SCREENSHOTS=FOLDER the tests also write what the server shows
// as PNG files there (docs/images/ holds the ones made so).

#include "Commands.h"
#include "GuiCommand.h"
#include "LiveDisplay.h"
#include "ProgramRun.h"
#include "TestHelpers.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/controls/Button.h"
#include "sonolog/platform/controls/hosts/sdl/SdlWindowHost.h"
#include "sonolog/platform/gfx/Bitmap.h"
#include "sonolog/platform/gfx/PictureFiles.h"
#include "sonolog/testkit/Servers.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

// SDL's video starts D-Bus, whose library keeps a buffer for the life of the
// process, and sets Xlib's locale modifiers, which Xlib keeps; the leak
// checker of the sanitizer build is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libX11.so\n"; }

namespace sonolog {
namespace {

using namespace std::chrono_literals;
using namespace sonolog::testing;

// The server's pixels of Window from (X, Y), Width x Height, as a bitmap.
std::unique_ptr<gfx::TBitmap> ReadBack(Display* Server, Window Window, int X, int Y, int Width, int Height) {
  auto picture = std::make_unique<gfx::TBitmap>();
  picture->SetSize(Width, Height);
  XImage* image = XGetImage(Server, Window, X, Y, Width, Height, AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      picture->ScanLine(y)[x] = ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
    }
  XDestroyImage(image);
  return picture;
}

bool SamePixels(const gfx::TBitmap& A, const gfx::TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int y = 0; y < A.Height(); ++y)
    if (!std::equal(A.ScanLine(y), A.ScanLine(y) + A.Width(), B.ScanLine(y))) return false;
  return true;
}

// Writes Picture as NAME.png into SONOLOG_SCREENSHOTS, when it is set.
void Screenshot(const gfx::TBitmap& Picture, const std::string& Name) {
  const char* folder = std::getenv("SONOLOG_SCREENSHOTS");
  if (folder == nullptr || *folder == '\0') return;
  gfx::SaveBitmapToFile(Picture, std::string(folder) + "/" + Name + ".png");
}

class GuiTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDisplay = XOpenDisplay(nullptr);
    if (FDisplay == nullptr) {
      const char* name = std::getenv("DISPLAY");
      const std::string reason = std::string("XOpenDisplay failed for DISPLAY=") + (name ? name : "(unset)");
      SONOLOG_WITHOUT_SERVER(X, reason);
    }
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(FDisplay, &event, &error, &major, &minor)) << "the X server has no XTest";
    // The pointer, the keyboard and the screen are shared by every test
    // program on the server: one test at a time uses them.
    const std::string lock = "/tmp/sonolog-x-server" + std::string(DisplayString(FDisplay)) + ".lock";
    FLock = ::open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (FLock >= 0) ::flock(FLock, LOCK_EX);
  }

  void TearDown() override {
    if (FDisplay != nullptr) XCloseDisplay(FDisplay);
    if (FLock >= 0) ::close(FLock);
  }

  // Moves the pointer to (X, Y) of Target: without a window manager the
  // keyboard follows the pointer.
  void PointAt(Window Target, int X, int Y) {
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(FDisplay, Target, DefaultRootWindow(FDisplay), X, Y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(FDisplay, -1, rootX, rootY, CurrentTime);
    XFlush(FDisplay);
  }
  // Clicks the left mouse button at (X, Y) of Target.
  void ClickAt(Window Target, int X, int Y) {
    PointAt(Target, X, Y);
    XTestFakeButtonEvent(FDisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(FDisplay, 1, False, CurrentTime);
    XFlush(FDisplay);
  }
  // Types Symbol, with Control held when Ctrl.
  void Type(KeySym Symbol, bool Ctrl = false) {
    const KeyCode control = XKeysymToKeycode(FDisplay, XK_Control_L);
    if (Ctrl) XTestFakeKeyEvent(FDisplay, control, True, CurrentTime);
    XTestFakeKeyEvent(FDisplay, XKeysymToKeycode(FDisplay, Symbol), True, CurrentTime);
    XTestFakeKeyEvent(FDisplay, XKeysymToKeycode(FDisplay, Symbol), False, CurrentTime);
    if (Ctrl) XTestFakeKeyEvent(FDisplay, control, False, CurrentTime);
    XFlush(FDisplay);
  }

  // The shown window of the running program titled Title, found on the
  // server within 10 s; 0 when there is none.
  Window FindWindow(const std::string& Title, TProgramRun& Run) {
    Window found = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (found == 0 && std::chrono::steady_clock::now() < deadline && Run.Running()) {
      Window root, parent, *children = nullptr;
      unsigned count = 0;
      XQueryTree(FDisplay, DefaultRootWindow(FDisplay), &root, &parent, &children, &count);
      for (unsigned i = 0; i < count && found == 0; ++i) {
        XTextProperty name{};
        if (XGetWMName(FDisplay, children[i], &name) == 0 || name.value == nullptr) continue;
        XWindowAttributes attributes;
        if (std::string(reinterpret_cast<char*>(name.value)) == Title &&
            XGetWindowAttributes(FDisplay, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
          found = children[i];
        XFree(name.value);
      }
      if (children != nullptr) XFree(children);
      if (found == 0) std::this_thread::sleep_for(20ms);
    }
    return found;
  }

  Display* FDisplay = nullptr;

private:
  int FLock = -1;
};

// The recorder window in this process: its loop turns are the test's.
class RecorderWindowTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app::Application().ProcessMessages();
    controls::SetWindowHost(&FHost);
    auto& driver = *Devices.Simulated();
    driver.SetPaced(false);
    // A 440 Hz tone at about -9 dBFS in both channels of 16-bit stereo
    // (byte P of the stream: lane P % 4, frame P / 4).
    driver.SetInputSignal([](std::uint64_t P) {
      const std::uint64_t frame = P / 4;
      const double phase = 2 * std::numbers::pi * 440.0 * static_cast<double>(frame) / 44100;
      const auto sample = static_cast<std::int16_t>(std::lround(11600 * std::sin(phase)));
      return static_cast<std::uint8_t>(P % 2 == 0 ? sample & 0xFF : (sample >> 8) & 0xFF);
    });
    Window_ = std::make_unique<TRecorderWindow>(Devices, TGuiSettings{{}, Folder + "/saved.wav", {}}, Out);
  }

  void TearDown() override {
    Window_.reset();
    controls::SetWindowHost(nullptr);
    app::Application().ProcessMessages();
    std::filesystem::remove_all(Folder);
    GuiTest::TearDown();
  }

  Window XWindow() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    EXPECT_EQ(SDL_GetWindowWMInfo(controls::hosts::TSdlWindowHost::SdlWindow(*Window_->Form().Window()), &info),
              SDL_TRUE)
        << SDL_GetError();
    return info.info.x11.window;
  }

  // Runs the program's loop turns, the simulated input bringing a buffer a
  // turn while the component records, until Done or 10 s.
  bool Until(const std::function<bool()>& Done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      auto& sonolog = Window_->Sonolog();
      if (sonolog.Recording()) Devices.Simulated()->DeliverInput(static_cast<std::uint32_t>(sonolog.BufferSize()));
      if (sonolog.Playing() && !sonolog.Paused()) Devices.Simulated()->FinishOutput();
      app::Application().ProcessMessages();
      app::WaitMessage(std::min<std::chrono::milliseconds>(Window_->Turn(), 20ms));
    }
    return true;
  }

  std::unique_ptr<gfx::TBitmap> Shown() {
    const auto& form = Window_->Form();
    return ReadBack(FDisplay, XWindow(), 0, 0, form.Width(), form.Height());
  }
  std::unique_ptr<gfx::TBitmap> MeterShown() {
    const auto& meter = Window_->Meter();
    return ReadBack(FDisplay, XWindow(), meter.Left(), meter.Top(), meter.Width(), meter.Height());
  }
  // What the server shows of Control, and what the form's picture holds there.
  std::unique_ptr<gfx::TBitmap> ControlShown(const controls::TControl& Control) {
    return ReadBack(FDisplay, XWindow(), Control.Left(), Control.Top(), Control.Width(), Control.Height());
  }
  std::unique_ptr<gfx::TBitmap> ControlPainted(const controls::TControl& Control) {
    auto picture = std::make_unique<gfx::TBitmap>();
    picture->SetSize(Control.Width(), Control.Height());
    for (int y = 0; y < Control.Height(); ++y)
      for (int x = 0; x < Control.Width(); ++x)
        picture->ScanLine(y)[x] = Window_->Form().Picture().ScanLine(Control.Top() + y)[Control.Left() + x];
    return picture;
  }
  void Click(const controls::TControl& Control) {
    ClickAt(XWindow(), Control.Left() + Control.Width() / 2, Control.Top() + Control.Height() / 2);
  }
  // The enabled buttons, by their names: "Record Play Save ".
  std::string EnabledButtons() {
    std::string names;
    for (controls::TButton* button : {&Window_->RecordButton(), &Window_->StopButton(), &Window_->PlayButton(),
                                      &Window_->PauseButton(), &Window_->SaveButton(), &Window_->OpenButton()})
      if (button->Enabled()) names += button->Caption() + " ";
    return names;
  }

  void ShowAndWait() {
    Window_->Show();
    const Window shown = XWindow();
    ASSERT_TRUE(Until([&] {
      XWindowAttributes attributes;
      return !Window_->Form().PaintPending() && XGetWindowAttributes(FDisplay, shown, &attributes) != 0 &&
             attributes.map_state == IsViewable && SamePixels(*Shown(), Window_->Form().Picture());
    })) << "the window was not shown and painted within 10 s";
  }

  TTempDir Temp{"sonolog-gui"};
  const std::string Folder = Temp.Text();
  TSoundDevices Devices{VirtualDevice};
  controls::hosts::TSdlWindowHost FHost;
  std::ostringstream Out;
  std::unique_ptr<TRecorderWindow> Window_;
};

TEST_F(RecorderWindowTest, RecordFromTheKeyboardLightsTheMeterAndStopPrintsTheStatistics) {
  ShowAndWait();
  EXPECT_EQ(Window_->Form().Caption(), "Sonolog \u2014 simulated devices");
  const auto before = MeterShown();
  PointAt(XWindow(), 5, 5);
  Type(XK_r);
  ASSERT_TRUE(Until([&] { return Window_->Sonolog().Recording(); })) << Out.str();
  // The server shows the lit meter: the tone stands at about -9 dBFS, so
  // green and yellow segments light and the red ones stay dark.
  ASSERT_TRUE(Until([&] { return !SamePixels(*MeterShown(), *before); })) << "the meter did not change on the screen";
  ASSERT_TRUE(Until([&] { return SamePixels(*Shown(), Window_->Form().Picture()); }));
  EXPECT_EQ(Window_->Level().Text().substr(0, 12), "peak -9.0 dB") << Window_->Level().Text();
  EXPECT_EQ(Window_->Meter().Position(), 85);

  Type(XK_s);
  ASSERT_TRUE(Until([&] { return !Window_->Sonolog().Recording(); })) << Out.str();
  EXPECT_NE(Out.str().find("recording\nrecorded: peak -9.0 dBFS   clips 0\nLength: "), std::string::npos) << Out.str();
  EXPECT_NE(Out.str().find("44.10 kHz, 2 Channel, 16-bit"), std::string::npos) << Out.str();
  // A stopped sound shows an empty meter again.
  EXPECT_TRUE(Until([&] { return SamePixels(*MeterShown(), *before); }));

  // P plays it back: the level is the played sound's, the tone's.
  Type(XK_p);
  ASSERT_TRUE(Until([&] { return Out.str().find("played\n") != std::string::npos; })) << Out.str();
  EXPECT_GT(Devices.Simulated()->Played().size(), 0u);
  EXPECT_NEAR(Window_->Level().PeakDb(), -9, 1.5) << Window_->Level().Text();
  EXPECT_EQ(Window_->Level().Clips(), 0u);

  // Ctrl+S saves what was recorded; Ctrl+Q ends the program's loop.
  Type(XK_s, true);
  ASSERT_TRUE(Until([&] { return Out.str().find("saved ") != std::string::npos; })) << Out.str();
  EXPECT_GT(WholeWaveData(FileText(Folder + "/saved.wav")), 0u);
  Type(XK_q, true);
  EXPECT_TRUE(Until([&] { return Window_->Closed(); }));
}

// The recorder window worked by the mouse: XTest clicks Record at its place
// on the screen, the meter lights while it records, Stop ends the recording
// and the statistics show in their label. Each button is enabled only while
// its command can act.
TEST_F(RecorderWindowTest, ClickingRecordLightsTheMeterAndClickingStopShowsTheStatistics) {
  ShowAndWait();
  EXPECT_EQ(EnabledButtons(), "Record ");
  EXPECT_EQ(Window_->StatusLabel().Caption(),
            "Save writes " + Folder + "/saved.wav; Open: no file named (--open FILE)");
  const auto& statistics = Window_->StatisticsLabel();
  const auto meterBefore = MeterShown();

  // A click on a disabled button reaches no button, and Stop's commands do
  // nothing idle: nothing starts.
  Click(Window_->StopButton());
  Click(Window_->RecordButton());
  ASSERT_TRUE(Until([&] { return Window_->Sonolog().Recording(); })) << Out.str();
  EXPECT_EQ(Out.str(), "recording\n");
  EXPECT_EQ(EnabledButtons(), "Stop ");
  ASSERT_TRUE(Until([&] { return !SamePixels(*MeterShown(), *meterBefore); }))
      << "the meter did not change on the screen";
  ASSERT_TRUE(Until([&] {
    return std::regex_match(Window_->StatusLabel().Caption(),
                            std::regex(R"(Recording   0:0\d\.\d   peak -9\.0 dBFS   clips 0)")) &&
           SamePixels(*Shown(), Window_->Form().Picture());
  })) << Window_->StatusLabel().Caption();
  EXPECT_EQ(Window_->DevicesLabel().Caption(), "Input: Simulated input   Output: Simulated output");
  // Sound enough that its playback lasts over the turns a click takes to
  // arrive, a buffer being played each turn.
  const auto buffer = static_cast<std::int64_t>(Window_->Sonolog().BufferSize());
  ASSERT_TRUE(Until([&] { return Window_->Sonolog().Sound().Size() > 50 * buffer; }));

  Click(Window_->StopButton());
  ASSERT_TRUE(Until([&] { return !Window_->Sonolog().Recording(); })) << Out.str();
  EXPECT_EQ(EnabledButtons(), "Record Play Save ");
  EXPECT_EQ(statistics.Caption(), Window_->Sonolog().Statistics());
  EXPECT_NE(statistics.Caption().find("Time: "), std::string::npos) << statistics.Caption();
  // The statistics' four lines, as the server shows them.
  EXPECT_EQ(statistics.Height(), 4 * Window_->StatusLabel().Height());
  ASSERT_TRUE(Until([&] {
    return !Window_->Form().PaintPending() && SamePixels(*ControlShown(statistics), *ControlPainted(statistics));
  })) << "the statistics were not shown";
  EXPECT_NE(Window_->StatusLabel().Caption().find("Recorded: peak -9.0 dBFS"), std::string::npos);
  EXPECT_TRUE(Until([&] { return SamePixels(*MeterShown(), *meterBefore); }));

  // Play, then Pause, which becomes Resume; Save writes the named file.
  Click(Window_->PlayButton());
  ASSERT_TRUE(Until([&] { return Window_->Sonolog().Playing(); })) << Out.str();
  EXPECT_EQ(EnabledButtons(), "Stop Pause Save ");
  Click(Window_->PauseButton());
  ASSERT_TRUE(Until([&] { return Window_->Sonolog().Paused(); })) << Out.str();
  EXPECT_EQ(EnabledButtons(), "Stop Play Resume Save ");
  Click(Window_->StopButton());
  ASSERT_TRUE(Until([&] { return !Window_->Sonolog().Playing(); })) << Out.str();
  Click(Window_->SaveButton());
  ASSERT_TRUE(Until([&] { return Out.str().find("saved ") != std::string::npos; })) << Out.str();
  EXPECT_EQ(Window_->StatusLabel().Caption(), "Saved " + Folder + "/saved.wav (the file --save names)");
  EXPECT_GT(WholeWaveData(FileText(Folder + "/saved.wav")), 0u);

  // A second recording: the last one's statistics stay until it stops.
  Click(Window_->RecordButton());
  ASSERT_TRUE(Until([&] {
    return Window_->StatusLabel().Caption().find("   peak -9.0 dBFS") != std::string::npos &&
           SamePixels(*Shown(), Window_->Form().Picture());
  })) << Window_->StatusLabel().Caption();
  EXPECT_NE(statistics.Caption().find("Time: "), std::string::npos) << statistics.Caption();
  Screenshot(*Shown(), "sonolog-gui-recording");
  Click(Window_->StopButton());
  EXPECT_TRUE(Until([&] { return !Window_->Sonolog().Recording(); }));
}

// Record over a take that was not saved asks in the window: No (N, or a
// click) keeps the take and records nothing, Yes records over it; a saved
// take is recorded over without a question. Escape then ends the program.
TEST_F(RecorderWindowTest, RecordOverAnUnsavedTakeAsksFirstAndEscapeQuits) {
  ShowAndWait();
  PointAt(XWindow(), 5, 5);
  Type(XK_r);
  ASSERT_TRUE(Until([&] { return Window_->Sonolog().Recording(); }));
  Type(XK_s);
  ASSERT_TRUE(Until([&] { return !Window_->Sonolog().Recording(); }));
  const std::int64_t take = Window_->Sonolog().Sound().Size();

  Type(XK_r);
  ASSERT_TRUE(Until([&] { return Window_->Asking(); }));
  EXPECT_FALSE(Window_->RecordButton().Visible());
  EXPECT_TRUE(Window_->YesButton().Visible());
  EXPECT_EQ(Window_->QuestionLabel().Caption(), "Record over the unsaved take?");
  // While it asks, other keys do nothing; Escape answers No and does not quit.
  Type(XK_p);
  Type(XK_Escape);
  ASSERT_TRUE(Until([&] { return !Window_->Asking(); }));
  EXPECT_FALSE(Window_->Closed());
  EXPECT_FALSE(Window_->Sonolog().Playing());
  EXPECT_EQ(Window_->StatusLabel().Caption(), "The unsaved take is kept");
  EXPECT_EQ(Window_->Sonolog().Sound().Size(), take);

  Click(Window_->RecordButton());
  ASSERT_TRUE(Until([&] { return Window_->Asking(); }));
  Click(Window_->YesButton());
  ASSERT_TRUE(Until([&] { return Window_->Sonolog().Recording(); })) << Out.str();
  EXPECT_TRUE(Window_->RecordButton().Visible());
  Type(XK_s);
  ASSERT_TRUE(Until([&] { return !Window_->Sonolog().Recording(); }));
  Type(XK_s, true);
  ASSERT_TRUE(Until([&] { return Out.str().find("saved ") != std::string::npos; })) << Out.str();
  Type(XK_r);
  ASSERT_TRUE(Until([&] { return Window_->Sonolog().Recording(); }));
  EXPECT_FALSE(Window_->Asking());
  Type(XK_s);
  ASSERT_TRUE(Until([&] { return !Window_->Sonolog().Recording(); }));

  Type(XK_Escape);
  EXPECT_TRUE(Until([&] { return Window_->Closed(); }));
}

// The meter follows the window's width when the window is resized.
TEST_F(RecorderWindowTest, TheMeterFollowsTheWindowsWidth) {
  ShowAndWait();
  SDL_SetWindowSize(controls::hosts::TSdlWindowHost::SdlWindow(*Window_->Form().Window()), 600, 200);
  ASSERT_TRUE(Until([&] { return Window_->Form().Width() == 600; })) << Window_->Form().Width();
  EXPECT_EQ(Window_->Meter().Width(), 600 - 2 * 8);
  ASSERT_TRUE(
      Until([&] { return !Window_->Form().PaintPending() && SamePixels(*Shown(), Window_->Form().Picture()); }));
}

// The program itself, with the demo's form: shown as it is stored, titled
// with the devices, and ended by Ctrl+Q with status 0.
TEST_F(GuiTest, TheProgramShowsAFormFileAndCtrlQEndsIt) {
  const std::string folder = std::filesystem::temp_directory_path() / ("sonolog-gui-form-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string form = folder + "/sonolog-demo.dfm";
  std::ofstream(form) << DemoForm;
  TProgramRun run;
  run.Start({"gui", form, "--device", "virtual"}, folder + "/out", folder + "/err");
  const Window found = FindWindow("DemoForm \u2014 simulated devices", run);
  ASSERT_NE(found, 0u) << FileText(folder + "/err");
  // The demo form's meter, unlit, on the form's face.
  XWindowAttributes attributes;
  XGetWindowAttributes(FDisplay, found, &attributes);
  EXPECT_EQ(attributes.width, 240);
  EXPECT_EQ(attributes.height, 40);
  std::unique_ptr<gfx::TBitmap> shown;
  const auto until = std::chrono::steady_clock::now() + 10s;
  do {
    std::this_thread::sleep_for(20ms);
    shown = ReadBack(FDisplay, found, 0, 0, 240, 40);
  } while (shown->ScanLine(20)[120] == shown->ScanLine(2)[2] && std::chrono::steady_clock::now() < until);
  EXPECT_EQ(shown->ScanLine(2)[2], 0x00F0F0F0u) << "the form's face";
  EXPECT_NE(shown->ScanLine(20)[120], 0x00F0F0F0u) << "the meter";
  Screenshot(*shown, "sonolog-gui-demo-form");

  PointAt(found, 5, 5);
  Type(XK_q, true);
  EXPECT_EQ(run.Finish(), 0) << FileText(folder + "/err");
  std::filesystem::remove_all(folder);
}

// The program's recorder window, worked by keys: R records on the simulated
// devices (paced in real time, as the program runs them), S stops and the
// statistics are printed, Ctrl+S saves, Ctrl+Q ends the program.
TEST_F(GuiTest, TheProgramsRecorderWindowRecordsSavesAndQuitsFromTheKeyboard) {
  const std::string folder = std::filesystem::temp_directory_path() / ("sonolog-gui-rec-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  TProgramRun run;
  run.Start({"gui", "--device", "virtual", "--save", folder + "/take.wav"}, folder + "/out", folder + "/err");
  const Window found = FindWindow("Sonolog \u2014 simulated devices", run);
  ASSERT_NE(found, 0u) << FileText(folder + "/err");
  PointAt(found, 5, 5);
  const auto waitFor = [&](const std::string& Text) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (FileText(folder + "/out").find(Text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  };
  Type(XK_r);
  ASSERT_TRUE(waitFor("recording\n")) << FileText(folder + "/out") << FileText(folder + "/err");
  // Some sound, so that the statistics have a length.
  std::this_thread::sleep_for(300ms);
  Type(XK_s);
  ASSERT_TRUE(waitFor("Time: ")) << FileText(folder + "/out") << FileText(folder + "/err");
  EXPECT_NE(FileText(folder + "/out").find("recorded: peak "), std::string::npos) << FileText(folder + "/out");
  Type(XK_s, true);
  ASSERT_TRUE(waitFor("saved " + folder + "/take.wav\n")) << FileText(folder + "/out");
  Type(XK_q, true);
  EXPECT_EQ(run.Finish(), 0) << FileText(folder + "/err");
  EXPECT_GT(WholeWaveData(FileText(folder + "/take.wav")), 0u);
  std::filesystem::remove_all(folder);
}

// Without a display the program says why, in the window host's words, in
// one line and nothing else, and fails: with a runtime folder and without
// one (where the Wayland client library would add a complaint of its own).
TEST(GuiProgramTest, WithoutADisplayTheProgramFailsWithTheHostsReasonAlone) {
  const std::string folder = std::filesystem::temp_directory_path() / ("sonolog-gui-none-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const std::string& runtime : {folder, std::string()}) {
    TProgramRun run;
    run.Start({"gui", "--device", "virtual"}, folder + "/out", folder + "/err",
              {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + runtime});
    EXPECT_EQ(run.Finish(), 1);
    const std::string err = FileText(folder + "/err");
    EXPECT_EQ(err.rfind("sonolog: gui: Cannot open a window: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  std::filesystem::remove_all(folder);
}

} // namespace
} // namespace sonolog
