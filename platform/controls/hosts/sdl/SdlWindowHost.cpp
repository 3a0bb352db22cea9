#include "sonolog/platform/controls/hosts/sdl/SdlWindowHost.h"

#include "sonolog/platform/controls/hosts/sdl/X11LostWakeups.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::controls::hosts {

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
    SDL_Surface* surface = SDL_GetWindowSurface(FWindow);
    if (surface == nullptr) {
      throw rtl::Exception(std::string("Cannot draw in the window: ") + SDL_GetError());
    }
    const gfx::TRect bounds = gfx::IntersectRect(Picture.BoundsRect(), {0, 0, surface->w, surface->h});
    std::vector<SDL_Rect> rects;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const int bytesPerPixel = surface->format->BytesPerPixel;
    for (const gfx::TRect& each : Damage) {
      const gfx::TRect rect = gfx::IntersectRect(each, bounds);
      if (rect.IsEmpty()) continue;
      // The picture's pixels are 0x00BBGGRR words: SDL's XBGR8888.
      const void* source = Picture.ScanLine(rect.Top) + rect.Left;
      void* target = static_cast<std::uint8_t*>(surface->pixels) + std::ptrdiff_t{rect.Top} * surface->pitch +
                     std::ptrdiff_t{rect.Left} * bytesPerPixel;
      SDL_ConvertPixels(rect.Width(), rect.Height(), SDL_PIXELFORMAT_XBGR8888, source,
                        Picture.Width() * static_cast<int>(sizeof(gfx::TColor)), surface->format->format, target,
                        surface->pitch);
      rects.push_back({rect.Left, rect.Top, rect.Width(), rect.Height()});
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!rects.empty()) {
      SDL_UpdateWindowSurfaceRects(FWindow, rects.data(), static_cast<int>(rects.size()));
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
  app::WPARAM keys = 0;
  if (Mod & KMOD_SHIFT) keys |= app::MK_SHIFT;
  if (Mod & KMOD_CTRL) keys |= app::MK_CONTROL;
  if (Mod & KMOD_ALT) keys |= app::MK_ALT;
  return keys;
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
  const char* variable = Driver == "x11" ? "DISPLAY" : Driver == "wayland" ? "WAYLAND_DISPLAY" : "SDL_VIDEODRIVER";
  const char* value = std::getenv(variable);
  return value != nullptr ? std::string(variable) + "=" + value : std::string(variable) + " is not set";
}

// Why Driver cannot reach its window system, when that shows before asking
// it. libwayland looks for its socket in XDG_RUNTIME_DIR (unless
// WAYLAND_DISPLAY is a path), and without that folder it writes a complaint
// of its own to standard error before failing.
std::optional<std::string> Unreachable(const std::string& Driver) {
  if (Driver != "wayland") return std::nullopt;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if ((display != nullptr && display[0] == '/') || (runtime != nullptr && runtime[0] == '/')) return std::nullopt;
  return "wayland not available (XDG_RUNTIME_DIR is not set)";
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
  for (auto& [shape, cursor] : FCursors) SDL_FreeCursor(cursor);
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
  const char* named = std::getenv("SDL_VIDEODRIVER");
  const std::vector<std::string> drivers =
      named != nullptr && *named != '\0' ? std::vector<std::string>{named} : std::vector<std::string>{"x11", "wayland"};
  std::string reasons;
  bool started = false;
  for (const std::string& driver : drivers) {
    if (const std::optional<std::string> reason = Unreachable(driver)) {
      reasons += (reasons.empty() ? "" : "; ") + *reason;
      continue;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      started = true;
      break;
    }
    reasons += (reasons.empty() ? "" : "; ") + std::string(SDL_GetError()) + " (" + EnvironmentOf(driver) + ")";
  }
  if (!started) {
    throw rtl::Exception("Cannot open a window: " + reasons);
  }
  if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11") IgnoreLostX11Wakeups();
  FWakeEvent = SDL_RegisterEvents(1);
  FOwner = std::this_thread::get_id();
  FStarted = true;
}

std::unique_ptr<TFormWindow> TSdlWindowHost::CreateFormWindow(app::HWND Target, int Width, int Height,
                                                              const std::string& Caption) {
  Start();
  SDL_Window* window =
      SDL_CreateWindow(Caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, std::max(Width, 1),
                       std::max(Height, 1), SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    throw rtl::Exception(std::string("Cannot open a window: ") + SDL_GetError());
  }
  return std::make_unique<TSdlFormWindow>(*this, window, Target);
}

SDL_Window* TSdlWindowHost::SdlWindow(const TFormWindow& Window) {
  return dynamic_cast<const TSdlFormWindow&>(Window).Window();
}

void TSdlWindowHost::ShowCursor(TCursor Cursor) {
  // SDL has one pointer for all windows: the last form to ask sets it.
  SDL_ShowCursor(Cursor == crNone ? SDL_DISABLE : SDL_ENABLE);
  if (Cursor == crNone) return;
  const SDL_SystemCursor shape = SystemCursor(Cursor);
  SDL_Cursor*& made = FCursors[shape];
  if (made == nullptr) made = SDL_CreateSystemCursor(shape);
  // A window system without the shape leaves the pointer as it is.
  if (made != nullptr) SDL_SetCursor(made);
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
  SDL_Event event{};
  event.type = FWakeEvent;
  if (SDL_PushEvent(&event) != 1) FWakePending = false;
}

void TSdlWindowHost::Poll() {
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) Handle(event);
}

void TSdlWindowHost::Wait(std::optional<std::chrono::milliseconds> Timeout) {
  SDL_Event event;
  const int got =
      Timeout ? SDL_WaitEventTimeout(
                    &event, static_cast<int>(std::min<std::chrono::milliseconds::rep>(Timeout->count(), 0x7FFFFFFF)))
              : SDL_WaitEvent(&event);
  if (got == 1) Handle(event);
  Poll();
}

void TSdlWindowHost::Handle(const SDL_Event& Event) {
  if (Event.type == FWakeEvent) {
    FWakePending = false;
    return;
  }
  auto windowOf = [this](Uint32 WindowID) -> TSdlFormWindow* {
    auto found = FWindows.find(WindowID);
    return found == FWindows.end() ? nullptr : found->second;
  };
  switch (Event.type) {
  case SDL_MOUSEMOTION: {
    if (TSdlFormWindow* window = windowOf(Event.motion.windowID)) {
      app::PostMessageA(window->Target(), app::WM_MOUSEMOVE, FButtons | ModifierKeys(SDL_GetModState()),
                        app::MakeLParam(Event.motion.x, Event.motion.y));
    }
    return;
  }
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: {
    const bool down = Event.type == SDL_MOUSEBUTTONDOWN;
    const app::WPARAM bit = ButtonBit(Event.button.button);
    if (bit == 0) return;
    FButtons = down ? (FButtons | bit) : (FButtons & ~bit);
    TSdlFormWindow* window = windowOf(Event.button.windowID);
    if (window == nullptr) return;
    // The three buttons' messages lie three apart: down, up, double click.
    const app::UINT first = bit == app::MK_LBUTTON   ? app::WM_LBUTTONDOWN
                            : bit == app::MK_RBUTTON ? app::WM_RBUTTONDOWN
                                                     : app::WM_MBUTTONDOWN;
    const app::UINT msg = !down ? first + 1 : Event.button.clicks % 2 == 0 ? first + 2 : first;
    app::PostMessageA(window->Target(), msg, FButtons | ModifierKeys(SDL_GetModState()),
                      app::MakeLParam(Event.button.x, Event.button.y));
    return;
  }
  case SDL_KEYDOWN: {
    TSdlFormWindow* window = windowOf(Event.key.windowID);
    const app::WORD key = VirtualKey(Event.key.keysym.sym);
    if (window == nullptr || key == 0) return;
    app::PostMessageA(window->Target(), app::WM_KEYDOWN, key,
                      static_cast<app::LPARAM>(ModifierKeys(static_cast<SDL_Keymod>(Event.key.keysym.mod))));
    return;
  }
  case SDL_WINDOWEVENT: {
    TSdlFormWindow* window = windowOf(Event.window.windowID);
    if (window == nullptr) return;
    switch (Event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      window->Resized();
      app::PostMessageA(window->Target(), app::WM_SIZE, 0, app::MakeLParam(Event.window.data1, Event.window.data2));
      return;
    case SDL_WINDOWEVENT_CLOSE: app::PostMessageA(window->Target(), app::WM_CLOSE, 0, 0); return;
    case SDL_WINDOWEVENT_EXPOSED: window->Restore(); return;
    default: return;
    }
  }
  default: return;
  }
}

} // namespace sonolog::controls::hosts
