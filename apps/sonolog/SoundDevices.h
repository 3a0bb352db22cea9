#pragma once
// The wave driver that the program's --device option names.

#include "sonolog/platform/mm/WaveDriver.h"
#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"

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
  //
  // The pulse driver is a module, libsonolog-pulse.so, loaded the first time
  // the sound server is chosen and kept loaded for the rest of the process.
  // It is looked for beside the program (the folder of /proc/self/exe), then
  // in ../lib/sonolog/ from there (an installed layout), then by its name
  // through the library path. A module that cannot be found or loaded is a
  // server that cannot be reached, with dlerror's reason as the problem.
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

  // The input and output devices that --input and --output name (empty: the
  // default ones), which Choose gives a component.
  void SetChoice(std::string Input, std::string Output);
  // Gives Component the chosen devices; rtl::Exception naming the devices
  // there are when one of them is not there.
  template <class TComponent>
  void Choose(TComponent& Component) const {
    if (!FInput.empty()) Component.SetInputDevice(FInput);
    if (!FOutput.empty()) Component.SetOutputDevice(FOutput);
  }

private:
  std::string FInput;
  std::string FOutput;
  std::unique_ptr<mm::drivers::TVirtualWaveDriver> FSimulated;
  // The sound server's driver, made by the module, which is never unloaded.
  std::unique_ptr<mm::TWaveDriver> FServer;
  mm::TWaveDriver* FDriver = nullptr;
  std::string FProblem;
};

} // namespace sonolog
