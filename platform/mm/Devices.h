#pragma once
// The choice of the sound devices, for applications that do not install a
// driver of their own (WaveDriver.h).
//
// The first wave function that needs a driver, in a process that has never
// called SetWaveDriver, chooses one by itself from the environment variable
// SONOLOG_DEVICE:
//   - unset, empty or "default": the machine's sound server (PulseAudio or
//     PipeWire's pulse server), through the module libsonolog-pulse.so;
//   - "virtual": the simulated devices, paced in real time.
// When the server cannot be reached, or SONOLOG_DEVICE names nothing known,
// nothing is installed: the wave functions fail with MMSYSERR_NODRIVER, the
// components show their messages, and DevicesProblem() says why. Nothing
// falls back to other devices, and the choice is not tried again; an
// application that wants to try again calls UseSoundServer.
//
// An application that calls SetWaveDriver, UseSoundServer or
// UseSimulatedDevices before its first sound has chosen itself, and the
// environment is not read. All of these run on the owner thread, with no
// device open (SetWaveDriver's rule).

#include "sonolog/platform/mm/WaveDriver.h"
#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"

#include <memory>
#include <string>

namespace sonolog::mm {

inline constexpr const char* DeviceVariable = "SONOLOG_DEVICE";

// Installs the simulated devices, paced in real time (a test may turn the
// pacing off and step them), in place of any other driver. The driver is kept
// for the rest of the process.
drivers::TVirtualWaveDriver& UseSimulatedDevices();

// Installs the sound server's driver; false, having installed nothing, with
// the reason in DevicesProblem() when no server answers or the module cannot
// be loaded.
bool UseSoundServer();

// Why the last choice installed nothing ("cannot connect to the sound server:
// Connection refused"), or empty.
std::string DevicesProblem();

// A new driver connected to the sound server, owned by the caller, for a
// program that manages its drivers itself; nullptr with Problem set when the
// module cannot be loaded or no server answers. The module is loaded once and
// never unloaded.
std::unique_ptr<TWaveDriver> ConnectSoundServer(std::string& Problem);

} // namespace sonolog::mm
