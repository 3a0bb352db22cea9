#include "recorder/SoundDevice.h"

#include "platform/mm/WaveDevices.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>

namespace recorder {

void TSoundDevice::Choose(mm::UINT DeviceID) {
  if (DeviceID != mm::WAVE_MAPPER && DeviceID >= mm::WaveDevices(FDirection).size()) throw rtl::ERangeError();
  FDeviceID = DeviceID;
  FName.clear();
}

void TSoundDevice::Choose(const std::string& Name) {
  const std::vector<mm::TWaveDeviceInfo> devices = mm::WaveDevices(FDirection);
  const std::optional<mm::UINT> found = mm::FindWaveDevice(devices, Name);
  if (!found) throw rtl::Exception(UnknownText(Name, devices));
  FDeviceID = *found;
  FName = *found == mm::WAVE_MAPPER ? std::string() : Name;
}

std::optional<mm::UINT> TSoundDevice::Resolve(std::string& Problem) const {
  if (FName.empty()) return FDeviceID;
  const std::vector<mm::TWaveDeviceInfo> devices = mm::WaveDevices(FDirection);
  const std::optional<mm::UINT> found = mm::FindWaveDevice(devices, FName);
  if (!found) Problem = UnknownText(FName, devices);
  return found;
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

} // namespace recorder
