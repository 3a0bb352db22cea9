/*
 * Installs, once per process, an Xlib error handler that drops BadWindow errors from SendEvent
 * requests and passes every other error to the handler it replaced.
 */
#include "sonolog/platform/controls/hosts/sdl/X11LostWakeups.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <mutex>

namespace sonolog::controls::hosts {
namespace {

XErrorHandler PreviousHandler = nullptr;

int DropLostWakeups(Display* Connection, XErrorEvent* Error) {
  if (Error->error_code == BadWindow && Error->request_code == X_SendEvent) return 0;
  return PreviousHandler != nullptr ? PreviousHandler(Connection, Error) : 0;
}

} // namespace

void IgnoreLostX11Wakeups() {
  static std::once_flag installed;
  // call_once stops a second call from installing the handler over itself, which would leave
  // PreviousHandler pointing at DropLostWakeups.
  std::call_once(installed, [] { PreviousHandler = XSetErrorHandler(&DropLostWakeups); });
}

} // namespace sonolog::controls::hosts
