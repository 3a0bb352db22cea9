/*
 * Holds one direction's device choice, either an ID or a name, and resolves it against the current
 * device list on each call. A name is looked up afresh each time, while an ID is used as given.
 * GoneText and UnknownText compose the messages shown to the user.
 */
#include "sonolog/recorder/SoundDevice.h"

#include "sonolog/platform/mm/WaveDevices.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <algorithm>

namespace sonolog::recorder {

void TSoundDevice::Choose(mm::UINT DeviceID) {
  // WAVE_MAPPER is accepted without a list; any other ID must index a device listed now, and
  // clearing the name makes this ID the choice.
  if (DeviceID != mm::WAVE_MAPPER && DeviceID >= mm::WaveDevices(FDirection).size()) throw rtl::ERangeError();
  FDeviceID = DeviceID;
  FName.clear();
}

void TSoundDevice::Choose(const std::string& Name) {
  const std::vector<mm::TWaveDeviceInfo> devices = mm::WaveDevices(FDirection);
  const std::optional<mm::UINT> found = mm::FindWaveDevice(devices, Name);
  if (!found) throw rtl::Exception(UnknownText(Name, devices));
  FDeviceID = *found;
  // A name that finds the mapper is stored as none, so the choice stays the mapper rather than a
  // name looked up again at each start.
  FName = *found == mm::WAVE_MAPPER ? std::string() : Name;
}

std::optional<mm::UINT> TSoundDevice::Resolve(std::string& Problem, mm::TWaveDeviceInfo& Device) const {
  std::optional<mm::UINT> id = FDeviceID;
  const std::vector<mm::TWaveDeviceInfo> devices =
      FName.empty() ? mm::NumberedWaveDevices(FDirection) : mm::WaveDevices(FDirection);
  if (!FName.empty()) id = mm::FindWaveDevice(devices, FName);
  // A name no longer listed yields no ID, and Problem then names the devices there are.
  if (!id) {
    Problem = UnknownText(FName, devices);
    return id;
  }
  Device = {};
  // An ID past the list's end leaves Device empty; the mapper is described by the default device
  // when one is listed.
  if (*id != mm::WAVE_MAPPER && *id < devices.size()) Device = devices[*id];
  if (*id == mm::WAVE_MAPPER) {
    const auto found = std::find_if(devices.begin(), devices.end(), [](const auto& Info) { return Info.Default; });
    if (found != devices.end()) Device = *found;
  }
  return id;
}

std::string TSoundDevice::GoneText(const mm::TWaveDeviceInfo& Opened) const {
  // Only a non-empty list that lacks the opened device's Id counts as gone; an opened device
  // without an Id, or an empty list, gives no text.
  if (Opened.Id.empty()) return {};
  const std::vector<mm::TWaveDeviceInfo> devices = mm::WaveDevices(FDirection);
  const bool listed =
      std::any_of(devices.begin(), devices.end(), [&](const auto& Device) { return Device.Id == Opened.Id; });
  if (devices.empty() || listed) return {};
  const bool input = FDirection == mm::TWaveDirection::wdIn;
  return std::string("The ") + (input ? "input" : "output") + " device \"" + Opened.Name + "\" went away: the " +
         (input ? "recording" : "playback") + " ended. What was recorded or played so far is kept.";
}

std::string TSoundDevice::Name() const {
  const std::vector<mm::TWaveDeviceInfo> devices = mm::WaveDevices(FDirection);
  const std::optional<mm::UINT> id = FName.empty() ? std::optional(FDeviceID) : mm::FindWaveDevice(devices, FName);
  if (!id) return {};
  if (*id != mm::WAVE_MAPPER) return *id < devices.size() ? devices[*id].Name : std::string();
  const auto found = std::find_if(devices.begin(), devices.end(), [](const auto& Device) { return Device.Default; });
  return found == devices.end() ? std::string() : found->Name;
}

std::string TSoundDevice::UnknownText(const std::string& Name, const std::vector<mm::TWaveDeviceInfo>& Devices) const {
  const char* direction = FDirection == mm::TWaveDirection::wdIn ? "input" : "output";
  return std::string("There is no ") + direction + " device \"" + Name + "\": the " + direction + " devices are " +
         mm::WaveDeviceNames(Devices);
}

} // namespace sonolog::recorder
