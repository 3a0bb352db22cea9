#include "SoundDevices.h"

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
  auto server = std::make_unique<mm::drivers::TPulseWaveDriver>();
  if (!server->Connect()) {
    FProblem = "cannot connect to the sound server: " + server->Problem();
    return;
  }
  FDriver = server.get();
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
  FServer.reset();
  FProblem.clear();
  return *FSimulated;
}

std::string TSoundDevices::DriverName() const { return FDriver != nullptr ? FDriver->Name() : "none"; }

} // namespace sonolog
