#include "SoundDevices.h"

namespace sonolog {

TSoundDevices::TSoundDevices(const std::string& Device) {
  if (Device == VirtualDevice) {
    UseSimulatedDevices();
    return;
  }
  FProblem = "this build has no driver for the machine's sound server";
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
  FProblem.clear();
  return *FSimulated;
}

std::string TSoundDevices::DriverName() const { return FDriver != nullptr ? FDriver->Name() : "none"; }

} // namespace sonolog
