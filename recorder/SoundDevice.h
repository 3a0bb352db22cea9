#pragma once
// The device a recorder records from or plays to: the default one
// (WAVE_MAPPER) until the application chooses another, by its DeviceID or
// by a name as WaveDevices.h finds it (the full name, the driver's id, a
// number, "default").
//
// A name is looked up again each time a device is opened, so that a device
// that comes back under another number (a microphone plugged in again) is
// still found; a DeviceID is used as it stands, numbered as the last listing
// numbered it.

#include "sonolog/platform/mm/MMSystem.h"
#include "sonolog/platform/mm/WaveDriver.h"

#include <optional>
#include <string>
#include <vector>

namespace sonolog::recorder {

class TSoundDevice {
public:
  explicit TSoundDevice(mm::TWaveDirection Direction) : FDirection(Direction) {}

  // WAVE_MAPPER, or an ID below the number of devices there are now;
  // otherwise rtl::ERangeError and nothing changes.
  void Choose(mm::UINT DeviceID);
  // A device there is now; otherwise rtl::Exception with UnknownText and
  // nothing changes. "" or "default" chooses the default device.
  void Choose(const std::string& Name);

  // The DeviceID to open now; empty, with the reason in Problem, when the
  // device chosen by name is not there. Device receives what is known of
  // the device that the ID opens (nothing for a default that is not listed).
  std::optional<mm::UINT> Resolve(std::string& Problem, mm::TWaveDeviceInfo& Device) const;
  // The full name of the device that would be opened now; "" when there is
  // none (no driver, no such device).
  std::string Name() const;

  // "The input device "X" went away: the recording ended. ..." when the
  // device that Opened describes is no longer listed while others are;
  // empty otherwise (the whole sound server went away, or the device is
  // still there).
  std::string GoneText(const mm::TWaveDeviceInfo& Opened) const;

private:
  // "There is no input device "X": the input devices are A, B".
  std::string UnknownText(const std::string& Name, const std::vector<mm::TWaveDeviceInfo>& Devices) const;

  mm::TWaveDirection FDirection;
  mm::UINT FDeviceID = mm::WAVE_MAPPER;
  // Set when chosen by a name, which is looked up at each open.
  std::string FName;
};

} // namespace sonolog::recorder
