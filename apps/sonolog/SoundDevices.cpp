/*
 * Installs the wave driver that a device name selects, either simulated or the sound server's, and
 * keeps ownership of it here. An unknown name or an unreachable server leaves no driver and sets
 * FProblem.
 */
#include "SoundDevices.h"

#include "sonolog/platform/mm/Devices.h"

namespace sonolog {

TSoundDevices::TSoundDevices(const std::string& Device) {
  if (Device == VirtualDevice) {
    UseSimulatedDevices();
    return;
  }
  if (Device != DefaultDevice) {
    FProblem = "there are no sound devices called \"" + Device + "\"";
    return;
  }
  std::unique_ptr<mm::TWaveDriver> server = mm::ConnectSoundServer(FProblem);
  if (server == nullptr) return;
  FDriver = server.get();
  // Installed before ownership moves to FServer; FDriver is a plain pointer to whichever of
  // FServer or FSimulated owns the driver.
  mm::SetWaveDriver(FDriver);
  FServer = std::move(server);
}

TSoundDevices::~TSoundDevices() {
  if (FDriver != nullptr) mm::SetWaveDriver(nullptr);
}

mm::drivers::TVirtualWaveDriver& TSoundDevices::UseSimulatedDevices() {
  auto simulated = std::make_unique<mm::drivers::TVirtualWaveDriver>();
  simulated->SetPaced(true);
  FDriver = simulated.get();
  mm::SetWaveDriver(FDriver);
  FSimulated = std::move(simulated);
  // The server driver is dropped only after the simulated one is installed, and FProblem is
  // cleared so that Available() reports the new driver.
  FServer.reset();
  FProblem.clear();
  return *FSimulated;
}

void TSoundDevices::SetChoice(std::string Input, std::string Output) {
  FInput = std::move(Input);
  FOutput = std::move(Output);
}

std::string TSoundDevices::DriverName() const { return FDriver != nullptr ? FDriver->Name() : "none"; }

} // namespace sonolog
