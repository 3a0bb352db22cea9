// The package's start-up: its unit table, its entry points, its resources and
// the attach and detach of the library.

#include "sonolog/package/SonologPkg.h"

#include <dlfcn.h>

namespace sonolog::package {
namespace {

// The units in initialisation order: the platform units the package uses,
// each after those it depends on, then its own. The meter comes after the
// graphics and control units, and the recorders last, SonologDb before
// Sonolog. No unit has anything to start or end: the platform keeps its state
// in objects made on first use, and the components register only when the
// host calls their Register procedures.
constexpr packages::TPackageUnitEntry Units[] = {
    {"rtl", nullptr, nullptr},     {"packages", nullptr, nullptr},   {"app", nullptr, nullptr},
    {"mm", nullptr, nullptr},      {"gfx", nullptr, nullptr},        {"controls", nullptr, nullptr},
    {"db", nullptr, nullptr},      {"dbmeter", nullptr, nullptr},    {"SonologDb", nullptr, nullptr},
    {"Sonolog", nullptr, nullptr}, {"SonologPkg", nullptr, nullptr},
};
constexpr packages::TPackageInfoTable PackageInfo{static_cast<int>(std::size(Units)), Units};

packages::TLibModule& Module() {
  static packages::TLibModule module;
  return module;
}

// The operating system's notification that the library is mapped. The
// library's own handle is taken without keeping a reference, so that the
// host's dlclose can still unload it.
__attribute__((constructor)) void Attach() {
  packages::TLibModule& module = Module();
  module.FileName = packages::ModuleFileName(reinterpret_cast<const void*>(&Attach));
  module.Instance = dlopen(module.FileName.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (module.Instance != nullptr) dlclose(module.Instance);
  // A missing localised companion is no error: the package serves itself.
  module.ResInstance = packages::LoadResourceModule(module.FileName);
  if (module.ResInstance == nullptr) module.ResInstance = module.Instance;
  packages::RegisterModule(&module);
}

__attribute__((destructor)) void Detach() {
  packages::TLibModule& module = Module();
  packages::UnregisterModule(&module);
  if (module.ResInstance != nullptr && module.ResInstance != module.Instance) dlclose(module.ResInstance);
  module.ResInstance = nullptr;
}

} // namespace

extern "C" {

void Initialize() { packages::InitializePackage(PackageInfo); }
void Finalize() { packages::FinalizePackage(PackageInfo); }
const packages::TPackageInfoTable* GetPackageInfoTable() { return &PackageInfo; }

const char DESCRIPTION[] = "Sonolog: sound recorder, data-aware sound recorder and level meter components";
// Major, minor and release are the project's version; the build number is 0.
const packages::TPackageVersion PackageVersion{SONOLOG_VERSION_MAJOR, SONOLOG_VERSION_MINOR, SONOLOG_VERSION_PATCH, 0};
}

} // namespace sonolog::package
