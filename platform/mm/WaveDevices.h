#pragma once
// The devices of the installed driver, by full name, numbered as the wave
// functions' DeviceID numbers them (MMSystem.h): waveInGetDevCapsA cuts a
// name to 31 characters, these give it whole, with whether an input is a
// monitor and which device WAVE_MAPPER opens.
//
// The numbering is the last listing of the direction: WaveDevices and
// waveInGetNumDevs / waveOutGetNumDevs take it anew; an open, a query or a
// capabilities call with a DeviceID uses the last one (and takes one if none
// was taken). A device that went away since fails its open with
// MMSYSERR_BADDEVICEID. Owner thread, like the wave functions.

#include "sonolog/platform/mm/WaveDriver.h"

#include <optional>
#include <string>
#include <vector>

namespace sonolog::mm {

// The devices of a direction, device i being DeviceID i; empty without a driver.
std::vector<TWaveDeviceInfo> WaveDevices(TWaveDirection Direction);
// The last listing, as DeviceID numbers the devices now, without taking the
// numbering anew (one is taken when none was).
std::vector<TWaveDeviceInfo> NumberedWaveDevices(TWaveDirection Direction);

// The DeviceID of the device a person names in Devices: WAVE_MAPPER for ""
// or "default", the index for a number within the list, and otherwise the
// device whose Name or Id is Name exactly. Empty when none is.
std::optional<UINT> FindWaveDevice(const std::vector<TWaveDeviceInfo>& Devices, const std::string& Name);

// The devices' names for a message: "Built-in Audio, Monitor of Null sink
// (monitor)"; "none" for an empty list.
std::string WaveDeviceNames(const std::vector<TWaveDeviceInfo>& Devices);

namespace detail {
// The driver's Id of DeviceID in the direction's numbering ("" for
// WAVE_MAPPER); false when the numbering has no such device.
bool WaveDeviceId(TWaveDriver& Driver, TWaveDirection Direction, UINT DeviceID, std::string& Id);
// Drops the numbering of both directions, as when another driver is installed.
void ForgetWaveNumbering();
} // namespace detail

} // namespace sonolog::mm
