// Forms in real windows of a real X server: what the window shows is read
// back through Xlib, and the pointer is moved and pressed through XTest.
//
// Where no X server can be reached these tests skip and say why, unless
// SONOLOG_REQUIRE_X_SERVER=1 is set (as scripts/test sets it, having started
// one), in which case they fail. They run against the server in real time:
// each waits for what it expects with a bound, sleeping in the message loop's
// own wait.

#include "sonolog/platform/controls/hosts/sdl/SdlWindowHost.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "../../../tests/TestControls.h"
#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/testkit/PumpUntil.h"
#include "sonolog/testkit/Servers.h"

// SDL's video starts D-Bus (for input methods and the screen saver), whose
// library keeps a buffer for the life of the process. It is not ours to free:
// the leak checker of the sanitizer build is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace sonolog::controls::hosts {
namespace {

using namespace std::chrono_literals;

using sonolog::testing::PumpUntil;

// A control that logs its mouse and drag events with its name.
class TLoggingControl : public testing::TFillingControl {
public:
  TLoggingControl(TForm& Form, const std::string& Name, gfx::TColor Color, std::string& Log)
    : TFillingControl(&Form, Color) {
    SetName(Name);
    SetParent(&Form);
    const std::string& me = Name;
    auto where = [](int X, int Y) { return "(" + std::to_string(X) + "," + std::to_string(Y) + ")"; };
    SetOnMouseDown([&Log, me, where](rtl::TObject*, TMouseButton B, TShiftState, int X, int Y) {
      Log += me + ".Down" + std::to_string(int(B)) + where(X, Y) + ";";
    });
    SetOnMouseUp([&Log, me, where](rtl::TObject*, TMouseButton B, TShiftState, int X, int Y) {
      Log += me + ".Up" + std::to_string(int(B)) + where(X, Y) + ";";
    });
    SetOnClick([&Log, me](rtl::TObject*) { Log += me + ".Click;"; });
    SetOnStartDrag([&Log, me](rtl::TObject*, rtl::TObject*&) { Log += me + ".StartDrag;"; });
    SetOnDragOver([&Log, me](rtl::TObject*, rtl::TObject*, int, int, TDragState State, bool& Accept) {
      // Moves come as many as the pointer makes; enter and leave tell the path.
      if (State != TDragState::dsDragMove) Log += me + ".Over" + std::to_string(int(State)) + ";";
      Accept = me == "Target";
    });
    SetOnDragDrop([&Log, me, where](rtl::TObject*, rtl::TObject* Source, int X, int Y) {
      Log += me + ".Drop(" + dynamic_cast<rtl::TComponent*>(Source)->Name() + ")" + where(X, Y) + ";";
    });
    SetOnEndDrag([&Log, me, where](rtl::TObject*, rtl::TObject* Target, int X, int Y) {
      Log += me + ".EndDrag(" + (Target ? dynamic_cast<rtl::TComponent*>(Target)->Name() : "nil") + ")" + where(X, Y) +
             ";";
    });
  }
};

class SdlWindowHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDisplay = XOpenDisplay(nullptr);
    if (FDisplay == nullptr) {
      const char* name = std::getenv("DISPLAY");
      SONOLOG_WITHOUT_SERVER(X, std::string("XOpenDisplay failed for DISPLAY=") + (name ? name : "(unset)"));
    }
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(FDisplay, &event, &error, &major, &minor)) << "the X server has no XTest";
    // The pointer and the screen are shared by every test program on the
    // server: one test at a time uses them.
    const std::string lock = "/tmp/sonolog-x-server" + std::string(DisplayString(FDisplay)) + ".lock";
    FLock = ::open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (FLock >= 0) ::flock(FLock, LOCK_EX);
    app::Application().ProcessMessages();
    SetWindowHost(&FHost);
    Form = std::make_unique<TForm>(nullptr);
    Form->SetName("Form");
    Form->SetColor(gfx::clWhite);
  }

  void TearDown() override {
    Form.reset();
    SetWindowHost(nullptr);
    app::Application().ProcessMessages();
    if (FDisplay != nullptr) XCloseDisplay(FDisplay);
    if (FLock >= 0) ::close(FLock);
  }

  Window XWindow() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    EXPECT_EQ(SDL_GetWindowWMInfo(TSdlWindowHost::SdlWindow(*Form->Window()), &info), SDL_TRUE) << SDL_GetError();
    EXPECT_EQ(info.subsystem, SDL_SYSWM_X11);
    return info.info.x11.window;
  }

  // Shows the form and waits until its window is on the screen, painted.
  void ShowAndWait() {
    Form->Show();
    const Window shown = XWindow();
    ASSERT_TRUE(PumpUntil([&] {
      XWindowAttributes Attributes;
      return !Form->PaintPending() && XGetWindowAttributes(FDisplay, shown, &Attributes) != 0 &&
             Attributes.map_state == IsViewable;
    })) << "the window was not shown and painted within 10 s";
  }

  // The first pixel where the window differs from the form's picture, or "".
  std::string Difference() {
    const gfx::TBitmap& picture = Form->Picture();
    XImage* image = XGetImage(FDisplay, XWindow(), 0, 0, picture.Width(), picture.Height(), AllPlanes, ZPixmap);
    if (image == nullptr) return "no image";
    std::string found;
    for (int y = 0; y < picture.Height() && found.empty(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        const gfx::TColor shown = ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
        if (shown != picture.ScanLine(y)[x]) {
          found = "pixel (" + std::to_string(x) + "," + std::to_string(y) + ")";
          break;
        }
      }
    }
    XDestroyImage(image);
    return found;
  }

  // Moves the pointer to (X, Y) of the form's window.
  void PointAt(int X, int Y) {
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(FDisplay, XWindow(), DefaultRootWindow(FDisplay), X, Y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(FDisplay, -1, rootX, rootY, CurrentTime);
    XFlush(FDisplay);
  }
  void Button(bool Down) {
    XTestFakeButtonEvent(FDisplay, 1, Down ? True : False, CurrentTime);
    XFlush(FDisplay);
  }

  TSdlWindowHost FHost;
  std::unique_ptr<TForm> Form;
  std::string Log;
  Display* FDisplay = nullptr;

private:
  int FLock = -1;
};

TEST_F(SdlWindowHostTest, TheWindowShowsTheFormsPicturePixelForPixelAndFollowsItsSize) {
  Form->SetBounds(0, 0, 64, 48);
  auto* red = new testing::TFillingControl(Form.get(), gfx::clRed);
  auto* blue = new testing::TFillingControl(Form.get(), 0x00C08040);
  red->SetParent(Form.get());
  blue->SetParent(Form.get());
  red->SetBounds(3, 5, 20, 10);
  blue->SetBounds(15, 9, 30, 30);
  ShowAndWait();
  EXPECT_TRUE(PumpUntil([&] { return Difference().empty(); })) << Difference();

  // Pixels drawn outside a repaint reach the window too.
  blue->Canvas().SetPixels(1, 1, gfx::clLime);
  EXPECT_TRUE(PumpUntil([&] { return Difference().empty(); })) << Difference();

  // The user (here the test) resizes the window: the form takes the size and repaints.
  XResizeWindow(FDisplay, XWindow(), 90, 70);
  XFlush(FDisplay);
  EXPECT_TRUE(PumpUntil([&] { return Form->Width() == 90 && Form->Height() == 70 && !Form->PaintPending(); }));
  EXPECT_TRUE(PumpUntil([&] { return Difference().empty(); })) << Difference();
}

TEST_F(SdlWindowHostTest, AClickOfTheRealPointerFiresDownClickUpOnTheControlUnderIt) {
  Form->SetBounds(0, 0, 80, 60);
  auto* pad = new TLoggingControl(*Form, "Pad", gfx::clRed, Log);
  pad->SetBounds(20, 10, 40, 30);
  ShowAndWait();
  PointAt(30, 25);
  Button(true);
  PointAt(31, 27);
  Button(false);
  EXPECT_TRUE(PumpUntil([&] { return Log.find("Up") != std::string::npos; })) << Log;
  EXPECT_EQ(Log, "Pad.Down0(10,15);Pad.Click;Pad.Up0(11,17);");
}

TEST_F(SdlWindowHostTest, ADragFromOneControlToAnotherFiresTheDragEventsInOrder) {
  Form->SetBounds(0, 0, 120, 60);
  auto* source = new TLoggingControl(*Form, "Source", gfx::clRed, Log);
  auto* target = new TLoggingControl(*Form, "Target", gfx::clLime, Log);
  source->SetBounds(10, 10, 30, 30);
  target->SetBounds(70, 10, 30, 30);
  source->SetDragMode(TDragMode::dmAutomatic);
  ShowAndWait();
  PointAt(20, 20);
  Button(true);
  EXPECT_TRUE(PumpUntil([&] { return source->Dragging(); }));
  PointAt(50, 22);
  PointAt(80, 25);
  EXPECT_TRUE(PumpUntil([&] { return Log.find("Target.Over0") != std::string::npos; })) << Log;
  Button(false);
  EXPECT_TRUE(PumpUntil([&] { return Log.find("EndDrag") != std::string::npos; })) << Log;
  EXPECT_EQ(Log, "Source.StartDrag;Source.Over0;Source.Over1;Target.Over0;Target.Over1;"
                 "Target.Drop(Source)(10,15);Source.EndDrag(Target)(10,15);");
}

TEST_F(SdlWindowHostTest, KeysOfTheRealKeyboardArriveAsThePlatformsVirtualKeys) {
  Form->SetOnKeyDown([this](rtl::TObject*, std::uint16_t& Key, TShiftState Shift) {
    Log += std::to_string(Key) + "/" + std::to_string(Shift) + ";";
  });
  ShowAndWait();
  // Without a window manager the keyboard follows the pointer.
  PointAt(5, 5);
  auto press = [this](KeySym Symbol, bool Down) {
    XTestFakeKeyEvent(FDisplay, XKeysymToKeycode(FDisplay, Symbol), Down ? True : False, CurrentTime);
    XFlush(FDisplay);
  };
  press(XK_a, true);
  press(XK_a, false);
  press(XK_Shift_L, true);
  press(XK_Return, true);
  press(XK_Return, false);
  press(XK_Shift_L, false);
  press(XK_F5, true);
  press(XK_F5, false);
  EXPECT_TRUE(PumpUntil([&] { return Log.find("116/") != std::string::npos; })) << Log;
  EXPECT_EQ(Log, "65/0;16/1;13/1;116/0;");
}

TEST_F(SdlWindowHostTest, AnIdleShownFormsLoopWakesWhenAnotherThreadPosts) {
  ShowAndWait();
  EXPECT_EQ(app::EventPump(), &FHost);
  std::promise<app::UINT> received;
  const app::HWND window = app::AllocateHWnd([&received](app::TMessage& Message) { received.set_value(Message.Msg); });
  auto arrived = received.get_future();
  // The post comes once the loop sleeps in SDL's wait, whose only bound is
  // the test's own: no timer is due. Only the post's wake ends that wait
  // early, unless the window system has something to say, and then the loop
  // waits again.
  std::thread poster([window] {
    std::this_thread::sleep_for(200ms);
    app::PostMessageA(window, app::WM_USER + 5, 0, 0);
  });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (arrived.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
    EXPECT_EQ(app::MessageLoopTimeout(), std::nullopt) << "a timer would bound the wait";
    app::WaitMessage(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    app::Application().ProcessMessages();
  }
  poster.join();
  ASSERT_EQ(arrived.wait_for(0s), std::future_status::ready) << "the post did not wake the loop";
  EXPECT_EQ(arrived.get(), app::WM_USER + 5);
  app::DeallocateHWnd(window);
}

TEST(SdlWindowHostWithoutDisplay, ShowRaisesWithSdlsReasonAndShowsNothing) {
  // A display that no server serves, and no other way to one.
  const char* saved = std::getenv("DISPLAY");
  const std::string display = saved ? saved : "";
  ::setenv("DISPLAY", ":65000", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("SDL_VIDEODRIVER");
  TSdlWindowHost host;
  SetWindowHost(&host);
  std::string message;
  {
    TForm form(nullptr);
    try {
      form.Show();
    } catch (const rtl::Exception& e) {
      message = e.Message();
    }
    EXPECT_FALSE(form.Showing());
  }
  SetWindowHost(nullptr);
  if (saved) ::setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(message.rfind("Cannot open a window: ", 0), 0u) << message;
  EXPECT_GT(message.size(), std::string("Cannot open a window: ").size()) << "SDL's reason is missing";
  EXPECT_EQ(app::EventPump(), nullptr);
}

} // namespace
} // namespace sonolog::controls::hosts
