#include "SoundDevices.h"

#include "platform/mm/drivers/pulse/PulseModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace sonolog {
namespace {

std::string DlError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown error";
}

// Lazy binding, as for a library the program links: the client library's
// two dozen dependencies have thousands of functions that a recording never
// calls, and binding them all at the load costs more CPU than the rest of a
// short recording's start.
constexpr int LoadMode = RTLD_LAZY | RTLD_LOCAL;

// The module's handle, or nullptr with Problem set. Where a candidate file
// exists, its load decides: a module that is there but broken is reported as
// such rather than passed over for another one elsewhere.
void* LoadPulseModule(std::string& Problem) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path folder = program.parent_path();
    for (const std::filesystem::path& candidate :
         {folder / mm::drivers::PulseModuleFile, folder / ".." / "lib" / "sonolog" / mm::drivers::PulseModuleFile}) {
      if (!std::filesystem::exists(candidate, error)) continue;
      void* module = dlopen(candidate.c_str(), LoadMode);
      if (module == nullptr) Problem = DlError();
      return module;
    }
  }
  void* module = dlopen(mm::drivers::PulseModuleFile, LoadMode);
  if (module == nullptr) Problem = DlError();
  return module;
}

// The module's factory, loaded once; nullptr with Problem set when the module
// cannot be had. The module stays loaded: libpulse leaves thread-local data
// and exit handlers behind that must not outlive its code.
mm::drivers::TPulseModuleFactory PulseFactory(std::string& Problem) {
  static mm::drivers::TPulseModuleFactory factory = nullptr;
  if (factory != nullptr) return factory;
  void* module = LoadPulseModule(Problem);
  if (module == nullptr) return nullptr;
  dlerror();
  factory = reinterpret_cast<mm::drivers::TPulseModuleFactory>(dlsym(module, mm::drivers::PulseModuleFactory));
  if (factory == nullptr) Problem = DlError();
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
