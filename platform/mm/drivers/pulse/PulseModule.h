#pragma once
// The pulse driver as a module of its own (libsonolog-pulse.so), which a
// program loads with dlopen when it chooses the machine's sound server, so
// that the sound server's client library and the two dozen libraries behind
// it are loaded only by the runs that play or record on it. Internal to the
// driver and its loader (mm::UseSoundServer).
//
// The module exports one C function, PulseModuleFactory, of the type
// TPulseModuleFactory: it creates the driver, connects it to the server
// (PULSE_SERVER, or libpulse's own choice) and returns it through the wave
// driver interface, or returns nullptr and sets Problem to libpulse's reason
// when no server answers. The caller owns the driver and deletes it before
// anything could unload the module; the module's code runs the destructor.
// Program and module share one C++ runtime (both link libstdc++ dynamically),
// so the std::string and the driver cross between them as they are.

#include "sonolog/platform/mm/WaveDriver.h"

#include <string>

namespace sonolog::mm::drivers {

inline constexpr const char* PulseModuleFile = "libsonolog-pulse.so";
inline constexpr const char* PulseModuleFactory = "SonologCreatePulseDriver";
using TPulseModuleFactory = TWaveDriver* (*)(std::string& Problem);

} // namespace sonolog::mm::drivers
