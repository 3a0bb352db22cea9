#include "platform/controls/hosts/sdl/SdlWindowHost.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/app/MessageQueue.h"
#include "platform/rtl/Exceptions.h"

namespace controls::hosts {

class TSdlFormWindow final : public TFormWindow {
public:
  TSdlFormWindow(TSdlWindowHost& Host, SDL_Window* Window, app::HWND Target)
    : FHost(Host), FWindow(Window), FTarget(Target) {
    FHost.Attach(SDL_GetWindowID(FWindow), this);
  }
  ~TSdlFormWindow() override {
    FHost.Detach(SDL_GetWindowID(FWindow));
    SDL_DestroyWindow(FWindow);
  }

  void SetCaption(const std::string& Caption) override { SDL_SetWindowTitle(FWindow, Caption.c_str()); }
  void SetClientSize(int Width, int Height) override {
    SDL_SetWindowSize(FWindow, std::max(Width, 1), std::max(Height, 1));
  }
  void Show() override { SDL_ShowWindow(FWindow); }
  void Hide() override { SDL_HideWindow(FWindow); }

  void Present(const gfx::TBitmap& Picture, const std::vector<gfx::TRect>& Damage) override {
    SDL_Surface* Surface = SDL_GetWindowSurface(FWindow);
    if (Surface == nullptr) {
      throw rtl::Exception(std::string("Cannot draw in the window: ") + SDL_GetError());
    }
    const gfx::TRect Bounds = gfx::IntersectRect(Picture.BoundsRect(), {0, 0, Surface->w, Surface->h});
    std::vector<SDL_Rect> Rects;
    if (SDL_MUSTLOCK(Surface)) SDL_LockSurface(Surface);
    const int BytesPerPixel = Surface->format->BytesPerPixel;
    for (const gfx::TRect& Each : Damage) {
      const gfx::TRect Rect = gfx::IntersectRect(Each, Bounds);
      if (Rect.IsEmpty()) continue;
      // The picture's pixels are 0x00BBGGRR words: SDL's XBGR8888.
      const void* Source = Picture.ScanLine(Rect.Top) + Rect.Left;
      void* Target =
          static_cast<std::uint8_t*>(Surface->pixels) + Rect.Top * Surface->pitch + Rect.Left * BytesPerPixel;
      SDL_ConvertPixels(Rect.Width(), Rect.Height(), SDL_PIXELFORMAT_XBGR8888, Source,
                        Picture.Width() * static_cast<int>(sizeof(gfx::TColor)), Surface->format->format, Target,
                        Surface->pitch);
      Rects.push_back({Rect.Left, Rect.Top, Rect.Width(), Rect.Height()});
    }
    if (SDL_MUSTLOCK(Surface)) SDL_UnlockSurface(Surface);
    if (!Rects.empty()) {
      SDL_UpdateWindowSurfaceRects(FWindow, Rects.data(), static_cast<int>(Rects.size()));
    }
    FPresented = true;
  }

  void SetCursor(TCursor Cursor) override { FHost.ShowCursor(Cursor); }

  void Restore() {
    // Only a surface that exists holds what was presented; after a resize it
    // does not, and the form's repaint presents anew.
    if (FPresented) SDL_UpdateWindowSurface(FWindow);
  }
  void Resized() { FPresented = false; }

  SDL_Window* Window() const { return FWindow; }
  app::HWND Target() const { return FTarget; }

private:
  TSdlWindowHost& FHost;
  SDL_Window* FWindow;
  app::HWND FTarget;
  bool FPresented = false;
};

namespace {

app::WPARAM ModifierKeys(SDL_Keymod Mod) {
  app::WPARAM Keys = 0;
  if (Mod & KMOD_SHIFT) Keys |= app::MK_SHIFT;
  if (Mod & KMOD_CTRL) Keys |= app::MK_CONTROL;
  if (Mod & KMOD_ALT) Keys |= app::MK_ALT;
  return Keys;
}

app::WPARAM ButtonBit(Uint8 Button) {
  switch (Button) {
  case SDL_BUTTON_LEFT: return app::MK_LBUTTON;
  case SDL_BUTTON_RIGHT: return app::MK_RBUTTON;
  case SDL_BUTTON_MIDDLE: return app::MK_MBUTTON;
  default: return 0;
  }
}

// The platform's virtual key for an SDL key, or 0 for one it has none for.
app::WORD VirtualKey(SDL_Keycode Key) {
  if (Key >= SDLK_a && Key <= SDLK_z) return static_cast<app::WORD>('A' + (Key - SDLK_a));
  if (Key >= SDLK_0 && Key <= SDLK_9) return static_cast<app::WORD>(Key);
  if (Key >= SDLK_F1 && Key <= SDLK_F12) return static_cast<app::WORD>(app::VK_F1 + (Key - SDLK_F1));
  switch (Key) {
  case SDLK_BACKSPACE: return app::VK_BACK;
  case SDLK_TAB: return app::VK_TAB;
  case SDLK_RETURN:
  case SDLK_KP_ENTER: return app::VK_RETURN;
  case SDLK_LSHIFT:
  case SDLK_RSHIFT: return app::VK_SHIFT;
  case SDLK_LCTRL:
  case SDLK_RCTRL: return app::VK_CONTROL;
  case SDLK_LALT:
  case SDLK_RALT: return app::VK_MENU;
  case SDLK_ESCAPE: return app::VK_ESCAPE;
  case SDLK_SPACE: return app::VK_SPACE;
  case SDLK_PAGEUP: return app::VK_PRIOR;
  case SDLK_PAGEDOWN: return app::VK_NEXT;
  case SDLK_END: return app::VK_END;
  case SDLK_HOME: return app::VK_HOME;
  case SDLK_LEFT: return app::VK_LEFT;
  case SDLK_UP: return app::VK_UP;
  case SDLK_RIGHT: return app::VK_RIGHT;
  case SDLK_DOWN: return app::VK_DOWN;
  case SDLK_INSERT: return app::VK_INSERT;
  case SDLK_DELETE: return app::VK_DELETE;
  default: return 0;
  }
}

// What tells a driver where its window system is, for the message of a failure.
std::string EnvironmentOf(const std::string& Driver) {
  const char* Variable = Driver == "x11" ? "DISPLAY" : Driver == "wayland" ? "WAYLAND_DISPLAY" : "SDL_VIDEODRIVER";
  const char* Value = std::getenv(Variable);
  return Value != nullptr ? std::string(Variable) + "=" + Value : std::string(Variable) + " is not set";
}

} // namespace

// The nearest of SDL's shapes to each of the platform's cursors.
SDL_SystemCursor SystemCursor(TCursor Cursor) {
  switch (Cursor) {
  case crCross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
  case crIBeam: return SDL_SYSTEM_CURSOR_IBEAM;
  case crSizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
  case crSizeNS:
  case crVSplit: return SDL_SYSTEM_CURSOR_SIZENS;
  case crSizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
  case crSizeWE:
  case crHSplit: return SDL_SYSTEM_CURSOR_SIZEWE;
  case crSizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
  case crHourGlass:
  case crSQLWait: return SDL_SYSTEM_CURSOR_WAIT;
  case crAppStart: return SDL_SYSTEM_CURSOR_WAITARROW;
  case crNo:
  case crNoDrop: return SDL_SYSTEM_CURSOR_NO;
  case crHandPoint: return SDL_SYSTEM_CURSOR_HAND;
  default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

TSdlWindowHost::TSdlWindowHost() = default;

TSdlWindowHost::~TSdlWindowHost() {
  if (!FStarted) return;
  for (auto& [Shape, Cursor] : FCursors) SDL_FreeCursor(Cursor);
  if (app::EventPump() == this) app::SetEventPump(FPreviousPump);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void TSdlWindowHost::Start() {
  if (FStarted) return;
  // The program handles its own signals (a stop signal ends a recording).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's surface stays in memory the host writes and X11 (or
  // Wayland) shows as it is. With acceleration SDL would put a GL renderer
  // behind it, remaking the window with a new identity on the first present.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The click that gives a window the focus is a click as well, as on the
  // platform; SDL would drop a press that comes within 10 ms of the focus.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // A small tool window has no reason to turn the desktop's compositor off.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Left to itself SDL falls back to a window that exists only in memory,
  // where a form would show to nobody: only a real window system is asked
  // for, unless the user names a driver in SDL_VIDEODRIVER.
  const char* Named = std::getenv("SDL_VIDEODRIVER");
  const std::vector<std::string> Drivers =
      Named != nullptr && *Named != '\0' ? std::vector<std::string>{Named} : std::vector<std::string>{"x11", "wayland"};
  std::string Reasons;
  bool Started = false;
  for (const std::string& Driver : Drivers) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, Driver.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      Started = true;
      break;
    }
    Reasons += (Reasons.empty() ? "" : "; ") + std::string(SDL_GetError()) + " (" + EnvironmentOf(Driver) + ")";
  }
  if (!Started) {
    throw rtl::Exception("Cannot open a window: " + Reasons);
  }
  FWakeEvent = SDL_RegisterEvents(1);
  FOwner = std::this_thread::get_id();
  FStarted = true;
}

std::unique_ptr<TFormWindow> TSdlWindowHost::CreateFormWindow(app::HWND Target, int Width, int Height,
                                                              const std::string& Caption) {
  Start();
  SDL_Window* Window =
      SDL_CreateWindow(Caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, std::max(Width, 1),
                       std::max(Height, 1), SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (Window == nullptr) {
    throw rtl::Exception(std::string("Cannot open a window: ") + SDL_GetError());
  }
  return std::make_unique<TSdlFormWindow>(*this, Window, Target);
}

SDL_Window* TSdlWindowHost::SdlWindow(const TFormWindow& Window) {
  return dynamic_cast<const TSdlFormWindow&>(Window).Window();
}

void TSdlWindowHost::ShowCursor(TCursor Cursor) {
  // SDL has one pointer for all windows: the last form to ask sets it.
  SDL_ShowCursor(Cursor == crNone ? SDL_DISABLE : SDL_ENABLE);
  if (Cursor == crNone) return;
  const SDL_SystemCursor Shape = SystemCursor(Cursor);
  SDL_Cursor*& Made = FCursors[Shape];
  if (Made == nullptr) Made = SDL_CreateSystemCursor(Shape);
  // A window system without the shape leaves the pointer as it is.
  if (Made != nullptr) SDL_SetCursor(Made);
}

void TSdlWindowHost::Attach(std::uint32_t WindowID, TSdlFormWindow* Window) {
  FWindows[WindowID] = Window;
  // SDL waits on the window system only while it has a window to be woken
  // through; without one it would poll, so the queue's own wait serves then.
  if (FWindows.size() == 1) FPreviousPump = app::SetEventPump(this);
}

void TSdlWindowHost::Detach(std::uint32_t WindowID) {
  FWindows.erase(WindowID);
  if (FWindows.empty() && app::EventPump() == this) app::SetEventPump(FPreviousPump);
}

void TSdlWindowHost::Wake() {
  // The owner thread posts only from inside the loop, which looks at the
  // queue before it waits again: only other threads need to wake it. One
  // wake event pending is enough for any number of posts.
  if (std::this_thread::get_id() == FOwner || FWakePending.exchange(true)) return;
  SDL_Event Event{};
  Event.type = FWakeEvent;
  if (SDL_PushEvent(&Event) != 1) FWakePending = false;
}

void TSdlWindowHost::Poll() {
  SDL_Event Event;
  while (SDL_PollEvent(&Event) == 1) Handle(Event);
}

void TSdlWindowHost::Wait(std::optional<std::chrono::milliseconds> Timeout) {
  SDL_Event Event;
  const int Got =
      Timeout ? SDL_WaitEventTimeout(
                    &Event, static_cast<int>(std::min<std::chrono::milliseconds::rep>(Timeout->count(), 0x7FFFFFFF)))
              : SDL_WaitEvent(&Event);
  if (Got == 1) Handle(Event);
  Poll();
}

void TSdlWindowHost::Handle(const SDL_Event& Event) {
  if (Event.type == FWakeEvent) {
    FWakePending = false;
    return;
  }
  auto WindowOf = [this](Uint32 WindowID) -> TSdlFormWindow* {
    auto Found = FWindows.find(WindowID);
    return Found == FWindows.end() ? nullptr : Found->second;
  };
  switch (Event.type) {
  case SDL_MOUSEMOTION: {
    if (TSdlFormWindow* Window = WindowOf(Event.motion.windowID)) {
      app::PostMessageA(Window->Target(), app::WM_MOUSEMOVE, FButtons | ModifierKeys(SDL_GetModState()),
                        app::MakeLParam(Event.motion.x, Event.motion.y));
    }
    return;
  }
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: {
    const bool Down = Event.type == SDL_MOUSEBUTTONDOWN;
    const app::WPARAM Bit = ButtonBit(Event.button.button);
    if (Bit == 0) return;
    FButtons = Down ? (FButtons | Bit) : (FButtons & ~Bit);
    TSdlFormWindow* Window = WindowOf(Event.button.windowID);
    if (Window == nullptr) return;
    // The three buttons' messages lie three apart: down, up, double click.
    const app::UINT First = Bit == app::MK_LBUTTON   ? app::WM_LBUTTONDOWN
                            : Bit == app::MK_RBUTTON ? app::WM_RBUTTONDOWN
                                                     : app::WM_MBUTTONDOWN;
    const app::UINT Msg = !Down ? First + 1 : Event.button.clicks % 2 == 0 ? First + 2 : First;
    app::PostMessageA(Window->Target(), Msg, FButtons | ModifierKeys(SDL_GetModState()),
                      app::MakeLParam(Event.button.x, Event.button.y));
    return;
  }
  case SDL_KEYDOWN: {
    TSdlFormWindow* Window = WindowOf(Event.key.windowID);
    const app::WORD Key = VirtualKey(Event.key.keysym.sym);
    if (Window == nullptr || Key == 0) return;
    app::PostMessageA(Window->Target(), app::WM_KEYDOWN, Key,
                      static_cast<app::LPARAM>(ModifierKeys(static_cast<SDL_Keymod>(Event.key.keysym.mod))));
    return;
  }
  case SDL_WINDOWEVENT: {
    TSdlFormWindow* Window = WindowOf(Event.window.windowID);
    if (Window == nullptr) return;
    switch (Event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      Window->Resized();
      app::PostMessageA(Window->Target(), app::WM_SIZE, 0, app::MakeLParam(Event.window.data1, Event.window.data2));
      return;
    case SDL_WINDOWEVENT_CLOSE: app::PostMessageA(Window->Target(), app::WM_CLOSE, 0, 0); return;
    case SDL_WINDOWEVENT_EXPOSED: Window->Restore(); return;
    default: return;
    }
  }
  default: return;
  }
}

} // namespace controls::hosts
