#pragma once
// The wave driver that the program's --device option names.

#include "platform/mm/drivers/pulse/PulseWaveDriver.h"
#include "platform/mm/drivers/virtual/VirtualWaveDriver.h"

#include <memory>
#include <string>

namespace sonolog {

inline constexpr const char* DefaultDevice = "default";
inline constexpr const char* VirtualDevice = "virtual";

// The installed driver of a run; it is removed again when this is destroyed.
class TSoundDevices {
public:
  // "virtual" installs the simulated devices; "default" the machine's sound
  // server (PulseAudio or PipeWire, through the pulse driver), and when it
  // cannot be reached it installs nothing: Available() is false and Problem()
  // says why ("cannot connect to the sound server: Connection refused"). The
  // caller decides what to do then, never this class.
  explicit TSoundDevices(const std::string& Device);
  ~TSoundDevices();
  TSoundDevices(const TSoundDevices&) = delete;
  TSoundDevices& operator=(const TSoundDevices&) = delete;

  bool Available() const { return FDriver != nullptr; }
  const std::string& Problem() const { return FProblem; }

  // Replaces whatever was chosen by the simulated devices, paced in real time.
  mm::drivers::TVirtualWaveDriver& UseSimulatedDevices();
  // The simulated driver in use, or nullptr when another driver is installed.
  mm::drivers::TVirtualWaveDriver* Simulated() const { return FSimulated.get(); }
  std::string DriverName() const;

private:
  std::unique_ptr<mm::drivers::TVirtualWaveDriver> FSimulated;
  std::unique_ptr<mm::drivers::TPulseWaveDriver> FServer;
  mm::TWaveDriver* FDriver = nullptr;
  std::string FProblem;
};

} // namespace sonolog
