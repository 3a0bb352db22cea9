#pragma once
// TSdlWindowHost: forms in real windows through SDL2, on X11 and Wayland alike.
//
// The program that shows forms makes one host and installs it
// (controls::SetWindowHost). Making the host costs nothing and needs no
// display: SDL's video starts with the first window, on X11 or else on
// Wayland (or on the driver that SDL_VIDEODRIVER names), never on SDL's
// memory-only fallback. A failure there (no display, say) raises
// rtl::Exception "Cannot open a window: " followed by SDL's own reason for
// each driver tried and the variable that points it at its display, from the
// TForm::Show that asked for the window.
//
// While it has windows, the host is the message loop's event pump
// (platform/app/EventPump.h): the loop then sleeps in SDL_WaitEvent, which
// waits on the window system's connection itself, and a message posted from
// another thread wakes it with an SDL user event. An idle window costs no
// CPU: nothing polls. SDL's events become window messages posted to the form
// (WindowHost.h): the mouse with SDL's click count (an even count is a double
// click), keys as the platform's virtual keys, size changes, close requests.
// An uncovered window is redrawn from SDL's copy of what was presented,
// without the form. SDL's own signal handlers are left out, so that the
// program's stay in force.
//
// Owner thread only, except Wake. Destroy every window (every shown form)
// before the host; the host gives the event pump back and stops SDL's video.

#include <atomic>
#include <cstdint>
#include <thread>
#include <unordered_map>

#include "sonolog/platform/app/EventPump.h"
#include "sonolog/platform/controls/WindowHost.h"

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

namespace sonolog::controls::hosts {

class TSdlFormWindow;

class TSdlWindowHost final : public TWindowHost, public app::TEventPump {
public:
  TSdlWindowHost();
  ~TSdlWindowHost() override;
  TSdlWindowHost(const TSdlWindowHost&) = delete;
  TSdlWindowHost& operator=(const TSdlWindowHost&) = delete;

  std::unique_ptr<TFormWindow> CreateFormWindow(app::HWND Target, int Width, int Height,
                                                const std::string& Caption) override;

  void Wake() override;
  void Poll() override;
  void Wait(std::optional<std::chrono::milliseconds> Timeout) override;

  // The SDL window behind a window this host made; for tests that look at
  // the real window.
  static SDL_Window* SdlWindow(const TFormWindow& Window);

private:
  friend class TSdlFormWindow;
  void Start();
  void Attach(std::uint32_t WindowID, TSdlFormWindow* Window);
  void Detach(std::uint32_t WindowID);
  void Handle(const SDL_Event& Event);
  void ShowCursor(TCursor Cursor);

  bool FStarted = false;
  std::uint32_t FWakeEvent = 0;
  std::atomic<bool> FWakePending{false};
  std::thread::id FOwner;
  app::TEventPump* FPreviousPump = nullptr;
  std::unordered_map<std::uint32_t, TSdlFormWindow*> FWindows;
  // The buttons held, as MK_ bits, followed from SDL's events in order.
  app::WPARAM FButtons = 0;
  // Made on first use, by SDL's shape number, and freed with the host.
  std::unordered_map<int, SDL_Cursor*> FCursors;
};

} // namespace sonolog::controls::hosts
