#pragma once
// Packages: shared libraries that carry component units, as a designer or a
// program loads them at run time.
//
// A package exports, under plain C names, three entry points that the loader
// looks up: "Initialize" and "Finalize" (void(void)), and "GetPackageInfoTable"
// (const TPackageInfoTable*(void)). The ELF symbol table cannot carry the
// at sign that a Windows package puts before the last one, so the plain name
// is the one a package exports.
//
// Module list. Every loaded package adds its module record when the operating
// system attaches the library and removes it on detach; the list is the
// platform's, shared by the host and every package, because a package binds
// the host's copy of these functions when the host exports them (CMake's
// ENABLE_EXPORTS). A host that does not export them leaves each package with
// a list of its own.
//
// Resource modules. A package's resources (its description text) are looked
// up in a localised companion library beside the package file when one is
// installed, else in the package itself. The companion is named after the
// package file with the locale added: "libx.so.de_AT", then "libx.so.de".
//
// Owner thread only: loading, unloading and the module list are not locked.

#include "sonolog/platform/rtl/Exceptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sonolog::packages {

class EPackageError : public rtl::Exception {
public:
  using sonolog::rtl::Exception::Exception;
};

// One unit of a package: its name, and its initialisation and finalisation
// routines, either of which may be empty.
struct TPackageUnitEntry {
  const char* Name;
  void (*Init)();
  void (*FInit)();
};

// The units of a package in initialisation order, every unit after the units
// it depends on.
struct TPackageInfoTable {
  int UnitCount;
  const TPackageUnitEntry* UnitInfo;
};

struct TPackageVersion {
  std::uint16_t Major, Minor, Release, Build;
};

// A loaded module as the module list knows it. Instance is the handle that
// dlopen gives for the library, ResInstance the handle of its resource module
// (equal to Instance when the package serves itself).
struct TLibModule {
  void* Instance = nullptr;
  void* ResInstance = nullptr;
  std::string FileName;
};

// Runs the initialisation routines in table order. A routine that raises
// stops the start: the units already started are finalised, in reverse
// order, and the exception goes on to the caller.
void InitializePackage(const TPackageInfoTable& Table);
// Runs the finalisation routines in reverse table order, so that a unit ends
// before the units it depends on.
void FinalizePackage(const TPackageInfoTable& Table);

// The module list, in the order of registration.
void RegisterModule(TLibModule* Module);
void UnregisterModule(TLibModule* Module);
std::vector<const TLibModule*> LibModules();
// The module record of a library handle, or nullptr.
const TLibModule* FindModule(void* Instance);

// The locale whose companion libraries are used; initially the one of the
// environment's LC_ALL, LC_MESSAGES or LANG (encoding and modifier dropped),
// "" for none or "C"/"POSIX".
const std::string& ResourceLocale();
void SetResourceLocale(std::string Value);
// Loads the companion resource library of the package file FileName for the
// current locale, or returns nullptr when none is installed.
void* LoadResourceModule(const std::string& FileName);

// The path of the loaded library that holds Address ("" if none).
std::string ModuleFileName(const void* Address);

// A text resource: the C string that the module's resource module exports as
// Name, else the one the module exports itself; "" when neither does.
std::string LoadResourceText(void* Instance, const char* Name);

// Loads a package library and runs its Initialize; raises EPackageError
// naming the file when it cannot be loaded or lacks an entry point, leaving
// nothing loaded.
void* LoadPackage(const std::string& FileName);
// Runs the package's Finalize and unloads it.
void UnloadPackage(void* Instance);
// The package's unit table, its version (from the exported "PackageVersion"),
// and an exported procedure by name (nullptr if absent).
const TPackageInfoTable& PackageInfoTable(void* Instance);
TPackageVersion PackageVersion(void* Instance);
using TProcedure = void (*)();
TProcedure GetProcedure(void* Instance, const char* Name);

} // namespace sonolog::packages
