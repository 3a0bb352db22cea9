#include "sonolog/platform/mm/Devices.h"

#include "sonolog/platform/mm/drivers/pulse/PulseModule.h"
#include "sonolog/platform/rtl/Modules.h"

#include <cstdlib>
#include <mutex>

namespace sonolog::mm {
namespace {

std::mutex& ChoiceLock() {
  static std::mutex lock;
  return lock;
}

std::string& Problem() {
  static std::string problem;
  return problem;
}

// The driver chosen here, kept for the rest of the process: a device opened
// through it may be closed as late as the exit handlers, and the sound
// server's driver is code of a module that is never unloaded.
TWaveDriver*& Owned() {
  static TWaveDriver* owned = nullptr;
  return owned;
}

// Installs Driver, which this unit owns from now on; the driver it replaces
// is deleted once nothing can use it any more.
void Adopt(std::unique_ptr<TWaveDriver> Driver) {
  SetWaveDriver(Driver.get());
  delete Owned();
  Owned() = Driver.release();
}

std::unique_ptr<drivers::TVirtualWaveDriver> NewSimulated() {
  auto simulated = std::make_unique<drivers::TVirtualWaveDriver>();
  simulated->SetPaced(true);
  return simulated;
}

} // namespace

std::unique_ptr<TWaveDriver> ConnectSoundServer(std::string& Problem) {
  static drivers::TPulseModuleFactory factory = nullptr;
  std::string reason;
  if (factory == nullptr) {
    void* module = rtl::LoadModule(drivers::PulseModuleFile, reason);
    if (module != nullptr)
      factory = reinterpret_cast<drivers::TPulseModuleFactory>(
          rtl::ModuleSymbol(module, drivers::PulseModuleFactory, reason));
  }
  std::unique_ptr<TWaveDriver> server(factory != nullptr ? factory(reason) : nullptr);
  if (server == nullptr) Problem = "cannot connect to the sound server: " + reason;
  return server;
}

drivers::TVirtualWaveDriver& UseSimulatedDevices() {
  const std::lock_guard<std::mutex> hold(ChoiceLock());
  auto simulated = NewSimulated();
  drivers::TVirtualWaveDriver& installed = *simulated;
  Adopt(std::move(simulated));
  Problem().clear();
  return installed;
}

bool UseSoundServer() {
  const std::lock_guard<std::mutex> hold(ChoiceLock());
  std::string problem;
  std::unique_ptr<TWaveDriver> server = ConnectSoundServer(problem);
  if (server == nullptr) {
    Problem() = problem;
    return false;
  }
  Adopt(std::move(server));
  Problem().clear();
  return true;
}

std::string DevicesProblem() {
  const std::lock_guard<std::mutex> hold(ChoiceLock());
  return Problem();
}

namespace detail {

TWaveDriver* ChooseDevices() {
  const std::lock_guard<std::mutex> hold(ChoiceLock());
  const char* variable = std::getenv(DeviceVariable);
  const std::string chosen = variable != nullptr ? variable : "";
  std::unique_ptr<TWaveDriver> driver;
  if (chosen == "virtual") {
    driver = NewSimulated();
  } else if (chosen.empty() || chosen == "default") {
    driver = ConnectSoundServer(Problem());
  } else {
    Problem() = std::string(DeviceVariable) + ": there are no sound devices called \"" + chosen + "\"";
  }
  if (driver == nullptr) return nullptr;
  delete Owned();
  Owned() = driver.release();
  return Owned();
}

} // namespace detail
} // namespace sonolog::mm
