#pragma once
// Internal to the SDL window host.
//
// SDL wakes its wait from another thread (TSdlWindowHost::Wake) by sending a
// message to the window the wait watched, over an X connection of its own.
// The X server may take that send after the owner thread's own connection
// destroyed the window, and answer BadWindow, which Xlib's default handler
// turns into the end of the program. A wake-up for a window that is gone has
// nothing left to wake, so that one error is dropped.

namespace sonolog::controls::hosts {

// Installs, once per process, an Xlib error handler that drops BadWindow for
// a SendEvent request and hands every other error to the handler that was
// there before.
void IgnoreLostX11Wakeups();

} // namespace sonolog::controls::hosts
