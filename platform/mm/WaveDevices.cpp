// The numbering of the devices and the functions that read it.

#include "sonolog/platform/mm/WaveDevices.h"

#include "sonolog/platform/mm/MMSystem.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace sonolog::mm {
namespace {

// Keeps each direction's last listing, indexed by Index, under Lock; every reader copies a listing
// out, so callers never hold a reference into it.
struct TNumbering {
  std::mutex Lock;
  // The last listing of each direction, and whether one was taken.
  std::array<std::vector<TWaveDeviceInfo>, 2> Devices;
  // An empty listing is a valid answer. Taken tells "listed, no devices" apart from "never
  // listed", so a driver with no devices is not asked again on every lookup.
  std::array<bool, 2> Taken{};
};

TNumbering& Numbering() {
  static TNumbering numbering;
  return numbering;
}

int Index(TWaveDirection Direction) { return static_cast<int>(Direction); }

// Concurrent callers may each store their own listing; the one that stores last is kept.
std::vector<TWaveDeviceInfo> TakeNumbering(TWaveDriver& Driver, TWaveDirection Direction) {
  // The driver may wait for its server: it is asked without the lock.
  std::vector<TWaveDeviceInfo> devices = Driver.ListDevices(Direction);
  TNumbering& numbering = Numbering();
  std::lock_guard guard(numbering.Lock);
  numbering.Devices[Index(Direction)] = devices;
  numbering.Taken[Index(Direction)] = true;
  return devices;
}

// The inner scope releases the lock before TakeNumbering asks the driver.
std::vector<TWaveDeviceInfo> LastNumbering(TWaveDriver& Driver, TWaveDirection Direction) {
  {
    TNumbering& numbering = Numbering();
    std::lock_guard guard(numbering.Lock);
    if (numbering.Taken[Index(Direction)]) return numbering.Devices[Index(Direction)];
  }
  return TakeNumbering(Driver, Direction);
}

// The device that DeviceID names, the default one for WAVE_MAPPER; false
// when there is none.
bool Describe(TWaveDirection Direction, UINT DeviceID, TWaveDeviceInfo& Device, MMRESULT& Result) {
  TWaveDriver* driver = WaveDriver();
  if (driver == nullptr) {
    Result = MMSYSERR_NODRIVER;
    return false;
  }
  const std::vector<TWaveDeviceInfo> devices = LastNumbering(*driver, Direction);
  // Set before the lookup, so every false return below reports a bad device ID.
  Result = MMSYSERR_BADDEVICEID;
  if (DeviceID == WAVE_MAPPER) {
    // WAVE_MAPPER names the first device marked Default; with none marked, it names nothing.
    const auto found = std::find_if(devices.begin(), devices.end(), [](const auto& Info) { return Info.Default; });
    if (found == devices.end()) return false;
    Device = *found;
    return true;
  }
  if (DeviceID >= devices.size()) return false;
  Device = devices[DeviceID];
  return true;
}

// The standard formats that the driver takes for the direction.
DWORD StandardFormats(TWaveDirection Direction) {
  TWaveDriver* driver = WaveDriver();
  DWORD formats = 0;
  DWORD flag = WAVE_FORMAT_1M08;
  for (const DWORD rate : {11025u, 22050u, 44100u})
    for (const WORD bits : {8, 16})
      for (const WORD channels : {1, 2}) {
        const WORD align = static_cast<WORD>(channels * bits / 8);
        const WAVEFORMATEX format{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
        if (driver != nullptr && driver->QueryFormat(Direction, format) == MMSYSERR_NOERROR) formats |= flag;
        flag <<= 1;
      }
  return formats;
}

template <class TCaps>
MMRESULT GetCaps(TWaveDirection Direction, UINT DeviceID, TCaps* Caps, UINT Size) {
  if (Caps == nullptr) return MMSYSERR_INVALPARAM;
  TWaveDeviceInfo device;
  MMRESULT result = MMSYSERR_NOERROR;
  if (!Describe(Direction, DeviceID, device, result)) return result;
  TCaps caps{};
  caps.vDriverVersion = 0x0100;
  // caps is zero-filled, so the name, cut to MAXPNAMELEN-1 bytes, always ends in a zero.
  const std::size_t length = std::min<std::size_t>(device.Name.size(), MAXPNAMELEN - 1);
  std::memcpy(caps.szPname, device.Name.data(), length);
  caps.dwFormats = StandardFormats(Direction);
  caps.wChannels = 2;
  // Only the capability type that has dwSupport gets it set.
  if constexpr (requires { caps.dwSupport; }) caps.dwSupport = WAVECAPS_SAMPLEACCURATE;
  // A caller whose Size is smaller gets only the leading part of the record, and a Size of 0
  // copies nothing but still succeeds.
  std::memcpy(Caps, &caps, std::min<std::size_t>(Size, sizeof caps));
  return MMSYSERR_NOERROR;
}

UINT CountDevices(TWaveDirection Direction) {
  TWaveDriver* driver = WaveDriver();
  // Counting takes the numbering anew, so the DeviceIDs used afterwards index this listing.
  return driver == nullptr ? 0 : static_cast<UINT>(TakeNumbering(*driver, Direction).size());
}

} // namespace

std::vector<TWaveDeviceInfo> WaveDevices(TWaveDirection Direction) {
  TWaveDriver* driver = WaveDriver();
  return driver == nullptr ? std::vector<TWaveDeviceInfo>{} : TakeNumbering(*driver, Direction);
}

std::vector<TWaveDeviceInfo> NumberedWaveDevices(TWaveDirection Direction) {
  TWaveDriver* driver = WaveDriver();
  return driver == nullptr ? std::vector<TWaveDeviceInfo>{} : LastNumbering(*driver, Direction);
}

std::optional<UINT> FindWaveDevice(const std::vector<TWaveDeviceInfo>& Devices, const std::string& Name) {
  if (Name.empty() || Name == "default") return WAVE_MAPPER;
  // Fewer than six digits keeps stoul far from overflow, and "007" reads as 7. A number past the
  // list falls through to the name match, so a device named "7" is still found.
  if (std::all_of(Name.begin(), Name.end(), [](char C) { return C >= '0' && C <= '9'; }) && Name.size() < 6) {
    const auto index = static_cast<std::size_t>(std::stoul(Name));
    if (index < Devices.size()) return static_cast<UINT>(index);
  }
  for (std::size_t i = 0; i < Devices.size(); ++i)
    if (Devices[i].Name == Name || Devices[i].Id == Name) return static_cast<UINT>(i);
  return std::nullopt;
}

std::string WaveDeviceNames(const std::vector<TWaveDeviceInfo>& Devices) {
  if (Devices.empty()) return "none";
  std::string names;
  for (const TWaveDeviceInfo& device : Devices) {
    if (!names.empty()) names += ", ";
    names += device.Name;
    if (device.Monitor) names += " (monitor)";
  }
  return names;
}

bool detail::WaveDeviceId(TWaveDriver& Driver, TWaveDirection Direction, UINT DeviceID, std::string& Id) {
  if (DeviceID == WAVE_MAPPER) {
    Id.clear();
    return true;
  }
  // Uses the stored numbering, the same one a DeviceID from an earlier count refers to.
  const std::vector<TWaveDeviceInfo> devices = LastNumbering(Driver, Direction);
  if (DeviceID >= devices.size()) return false;
  Id = devices[DeviceID].Id;
  return true;
}

void detail::ForgetWaveNumbering() {
  TNumbering& numbering = Numbering();
  std::lock_guard guard(numbering.Lock);
  // With Taken cleared, the next lookup asks the driver for a new listing.
  numbering.Devices = {};
  numbering.Taken = {};
}

UINT waveInGetNumDevs() { return CountDevices(TWaveDirection::wdIn); }
UINT waveOutGetNumDevs() { return CountDevices(TWaveDirection::wdOut); }

MMRESULT waveInGetDevCapsA(UINT DeviceID, WAVEINCAPSA* Caps, UINT Size) {
  return GetCaps(TWaveDirection::wdIn, DeviceID, Caps, Size);
}

MMRESULT waveOutGetDevCapsA(UINT DeviceID, WAVEOUTCAPSA* Caps, UINT Size) {
  return GetCaps(TWaveDirection::wdOut, DeviceID, Caps, Size);
}

} // namespace sonolog::mm
