#pragma once
// The SDL window host as a module of its own (libsonolog-sdl.so), which
// `sonolog gui` loads with dlopen, so that SDL and the libraries behind it
// (the sound server's client library among them) are loaded only by the runs
// that show a window.
//
// The module holds the host's code alone: every platform function it calls
// (the message loop, the event pump, the forms' messages) is the program's
// own, which the program exports, so that there is one message queue and one
// event pump. It exports one C function, GuiHostFactory, of the type
// TGuiHostFactory, which makes a host. The caller owns it and deletes it
// before anything could unload the module (which stays loaded).

#include "sonolog/platform/controls/WindowHost.h"

#include <memory>
#include <string>

namespace sonolog {

inline constexpr const char* GuiHostModuleFile = "libsonolog-sdl.so";
inline constexpr const char* GuiHostFactory = "SonologCreateSdlWindowHost";
using TGuiHostFactory = controls::TWindowHost* (*)();

// The host made by the module, or nullptr with Problem set (dlerror's reason)
// when the module cannot be found or loaded. Looked for beside the program,
// then in ../lib/sonolog/ from there, then through the library path, as the
// sound server's driver is.
std::unique_ptr<controls::TWindowHost> LoadGuiHost(std::string& Problem);

} // namespace sonolog
