#include "SoundDevices.h"

#include "Modules.h"

#include "platform/mm/drivers/pulse/PulseModule.h"

namespace sonolog {
namespace {

// The module's factory, loaded once; nullptr with Problem set when the module
// cannot be had.
mm::drivers::TPulseModuleFactory PulseFactory(std::string& Problem) {
  static mm::drivers::TPulseModuleFactory factory = nullptr;
  if (factory != nullptr) return factory;
  void* module = LoadModule(mm::drivers::PulseModuleFile, Problem);
  if (module == nullptr) return nullptr;
  factory = reinterpret_cast<mm::drivers::TPulseModuleFactory>(
      ModuleSymbol(module, mm::drivers::PulseModuleFactory, Problem));
  return factory;
}

} // namespace

TSoundDevices::TSoundDevices(const std::string& Device) {
  if (Device == VirtualDevice) {
    UseSimulatedDevices();
    return;
  }
  if (Device != DefaultDevice) {
    FProblem = "there are no sound devices called \"" + Device + "\"";
    return;
  }
  std::string problem;
  const mm::drivers::TPulseModuleFactory factory = PulseFactory(problem);
  std::unique_ptr<mm::TWaveDriver> server(factory != nullptr ? factory(problem) : nullptr);
  if (server == nullptr) {
    FProblem = "cannot connect to the sound server: " + problem;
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
