/*
 * Loads packages through the POSIX dynamic linker: LoadPackage opens a library with dlopen, checks
 * that it exports all three entry points, runs its Initialize, and closes the library again on any
 * failure. InitializePackage and FinalizePackage walk a package's unit table forwards and
 * backwards. A process-wide list of raw TLibModule pointers lets packages register and remove
 * their records, and LoadResourceText uses that list to prefer a module's resource companion. The
 * resource locale is read from the environment on its first use and can be replaced before
 * LoadResourceModule runs.
 */
#include "sonolog/platform/packages/Packages.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

namespace sonolog::packages {
namespace {

// Never destroyed: a package still loaded at exit is detached after the
// program's static objects are gone, and it removes its record then.
std::vector<TLibModule*>& Modules() {
  static auto* modules = new std::vector<TLibModule*>;
  return *modules;
}

// Takes the first variable that is set and non-empty, so an LC_ALL of "C" gives "" without looking
// at LANG. Example: LANG="de_AT.UTF-8@euro" has '.' at index 5, which gives "de_AT". With neither
// '.' nor '@', find_first_of returns npos and substr keeps the whole value.
std::string EnvironmentLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::string locale = value;
    locale = locale.substr(0, locale.find_first_of(".@"));
    return locale == "C" || locale == "POSIX" ? std::string() : locale;
  }
  return {};
}

// Set up once, on the first call, so later changes to the environment are not seen;
// SetResourceLocale writes through this reference.
std::string& Locale() {
  static std::string locale = EnvironmentLocale();
  return locale;
}

// dlerror returns the pending error and clears it, and it gives null when there is none.
std::string DlError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown error";
}

// Yields nullptr when Instance does not export Name.
template <class T>
T Symbol(void* Instance, const char* Name) {
  return reinterpret_cast<T>(dlsym(Instance, Name));
}

} // namespace

void InitializePackage(const TPackageInfoTable& Table) {
  // When a routine throws, started holds the index of the failing unit, so the unwinding below
  // starts one unit earlier and never finalises the unit that failed.
  int started = 0;
  try {
    for (; started < Table.UnitCount; ++started)
      if (Table.UnitInfo[started].Init != nullptr) Table.UnitInfo[started].Init();
  } catch (...) {
    // The units that did start are ended again, so a failed load leaves no
    // unit half alive.
    for (int i = started - 1; i >= 0; --i)
      if (Table.UnitInfo[i].FInit != nullptr) Table.UnitInfo[i].FInit();
    throw;
  }
}

void FinalizePackage(const TPackageInfoTable& Table) {
  // A UnitCount of zero or less runs nothing.
  for (int i = Table.UnitCount - 1; i >= 0; --i)
    if (Table.UnitInfo[i].FInit != nullptr) Table.UnitInfo[i].FInit();
}

void RegisterModule(TLibModule* Module) { Modules().push_back(Module); }

// std::erase removes every copy of the pointer; a pointer that was never registered changes
// nothing.
void UnregisterModule(TLibModule* Module) { std::erase(Modules(), Module); }

// A copy of the pointers: registering or unregistering afterwards does not change the vector
// returned here.
std::vector<const TLibModule*> LibModules() { return {Modules().begin(), Modules().end()}; }

const TLibModule* FindModule(void* Instance) {
  const auto& modules = Modules();
  const auto found =
      std::find_if(modules.begin(), modules.end(), [Instance](const TLibModule* M) { return M->Instance == Instance; });
  return found == modules.end() ? nullptr : *found;
}

const std::string& ResourceLocale() { return Locale(); }

void SetResourceLocale(std::string Value) { Locale() = std::move(Value); }

// Example: "libx.so" with locale "de_AT" tries "libx.so.de_AT" and then "libx.so.de". A locale
// without '_' gives only the first name, and an empty locale tries nothing.
void* LoadResourceModule(const std::string& FileName) {
  const std::string& locale = Locale();
  if (locale.empty()) return nullptr;
  std::vector<std::string> candidates{FileName + "." + locale};
  const auto country = locale.find('_');
  if (country != std::string::npos) candidates.push_back(FileName + "." + locale.substr(0, country));
  for (const std::string& candidate : candidates)
    if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  return nullptr;
}

std::string ModuleFileName(const void* Address) {
  Dl_info info{};
  if (dladdr(Address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

std::string LoadResourceText(void* Instance, const char* Name) {
  const TLibModule* module = FindModule(Instance);
  // The companion is searched only when it is a different handle from Instance, so a package that
  // serves itself is not searched twice.
  if (module != nullptr && module->ResInstance != nullptr && module->ResInstance != Instance)
    if (const auto* text = static_cast<const char*>(dlsym(module->ResInstance, Name))) return text;
  const auto* text = static_cast<const char*>(dlsym(Instance, Name));
  return text != nullptr ? text : "";
}

void* LoadPackage(const std::string& FileName) {
  // RTLD_NOW resolves all symbols here, so a missing dependency fails the load instead of a later
  // call.
  void* instance = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (instance == nullptr) throw EPackageError("Cannot load package " + FileName + ": " + DlError());
  auto initialize = Symbol<TProcedure>(instance, "Initialize");
  if (initialize == nullptr || Symbol<TProcedure>(instance, "Finalize") == nullptr ||
      Symbol<TProcedure>(instance, "GetPackageInfoTable") == nullptr) {
    dlclose(instance);
    throw EPackageError("Cannot load package " + FileName + ": it is not a package (an entry point is missing)");
  }
  try {
    initialize();
  } catch (...) {
    dlclose(instance);
    throw;
  }
  return instance;
}

void UnloadPackage(void* Instance) {
  if (auto finalize = Symbol<TProcedure>(Instance, "Finalize")) finalize();
  dlclose(Instance);
}

const TPackageInfoTable& PackageInfoTable(void* Instance) {
  auto table = Symbol<const TPackageInfoTable* (*)()>(Instance, "GetPackageInfoTable");
  if (table == nullptr) throw EPackageError("The module has no unit table");
  return *table();
}

TPackageVersion PackageVersion(void* Instance) {
  // A data symbol, not a function; without it the version is all zeros.
  const auto* version = static_cast<const TPackageVersion*>(dlsym(Instance, "PackageVersion"));
  return version != nullptr ? *version : TPackageVersion{0, 0, 0, 0};
}

TProcedure GetProcedure(void* Instance, const char* Name) { return Symbol<TProcedure>(Instance, Name); }

} // namespace sonolog::packages
