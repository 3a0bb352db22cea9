#pragma once
// The one interface between forms and the window system.
//
// A window host makes real windows for forms; the program chooses one
// (hosts/sdl is the one for X11 and Wayland) and installs it with
// SetWindowHost before it shows a form. Nothing in this layer outside hosts/
// knows which host runs.
//
// Contract, for every host:
// - Everything is called on the owner thread (the one that runs the message
//   loop).
// - CreateFormWindow makes a hidden window whose client area is Width x
//   Height pixels, titled Caption. A host that cannot reach its window system
//   raises an rtl::Exception that says why in the window system's own words;
//   it never falls back to another kind of window.
// - The window reports its events by posting messages (platform/app
//   Messages.h) to Target: mouse and key messages as described there;
//   WM_SIZE when the window system changed the client size, before the
//   window shows the new size painted; WM_CLOSE when the user asks to close
//   the window. It never calls the form directly, so that input is dispatched
//   in order with every other message and by the same loop.
// - Present copies the rectangles in Damage of Picture (the form's surface;
//   pixel (0, 0) is the client area's top-left pixel) onto the window. Parts
//   of a rectangle outside the picture or the window are left out. The window
//   keeps what it was given: pixels that the window system loses (an
//   uncovered window) are restored by the host without asking the form.
// - SetCursor shows the pointer as one of the platform's cursor shapes
//   (ControlTypes.h) while it is over the window, or as the nearest shape
//   the window system has; crDefault is the window system's own arrow.
// - Destroying the window object removes the window; no message is posted to
//   Target after that.

#include <memory>
#include <string>
#include <vector>

#include "sonolog/platform/app/WinTypes.h"
#include "sonolog/platform/controls/ControlTypes.h"
#include "sonolog/platform/gfx/Bitmap.h"
#include "sonolog/platform/gfx/Types.h"

namespace sonolog::controls {

class TFormWindow {
public:
  virtual ~TFormWindow() = default;
  virtual void SetCaption(const std::string& Caption) = 0;
  virtual void SetClientSize(int Width, int Height) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Present(const gfx::TBitmap& Picture, const std::vector<gfx::TRect>& Damage) = 0;
  virtual void SetCursor(TCursor Cursor) = 0;
};

class TWindowHost {
public:
  virtual ~TWindowHost() = default;
  virtual std::unique_ptr<TFormWindow> CreateFormWindow(app::HWND Target, int Width, int Height,
                                                        const std::string& Caption) = 0;
};

// Installs Host (nullptr: none) for the forms shown from now on and returns
// the one it replaces. The host must outlive every window it made.
TWindowHost* SetWindowHost(TWindowHost* Host);
TWindowHost* WindowHost();

} // namespace sonolog::controls
