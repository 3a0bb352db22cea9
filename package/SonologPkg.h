#pragma once
// The Sonolog component package: the units Sonolog, SonologDb and dbmeter,
// built as the shared library libsonologpkg.so, with their Register
// procedures and the package's entry points.
//
// A host loads the library (packages::LoadPackage, which runs Initialize),
// installs its RegisterComponents handler and calls the three Register
// procedures, which it finds by their C names; all three put their class on
// the palette page "Ruredu Vezov". Nothing registers itself when the library
// is loaded: attaching only adds the package's module record to the
// platform's module list (and detaching removes it).

#include "sonolog/platform/packages/Packages.h"

namespace sonolog::package {

inline constexpr const char* PaletteName = "Ruredu Vezov";
inline constexpr const char* FileName = "libsonologpkg.so";
// The C names of the units' Register procedures, in the order a host calls them.
inline constexpr const char* RegisterProcedures[] = {"dbmeter_Register", "SonologDb_Register", "Sonolog_Register"};

// The package's entry points and resources, found by their C names by a host
// that loads the library.
extern "C" {
void Initialize();
void Finalize();
const packages::TPackageInfoTable* GetPackageInfoTable();
void Sonolog_Register();
void SonologDb_Register();
void dbmeter_Register();
// The package's one-line description, a text resource.
extern const char DESCRIPTION[];
extern const packages::TPackageVersion PackageVersion;
}

} // namespace sonolog::package

// The Register procedure of each unit, in the unit's namespace.
namespace sonolog::recorder {
void Register();
}
namespace sonolog::dbrecorder {
void Register();
}
namespace sonolog::meter {
void Register();
}
