// The package as a host meets it: the built libsonologpkg.so, loaded at run
// time, started, registered on a palette, and unloaded.

#include "sonolog/package/SonologPkg.h"
#include "sonolog/platform/packages/Packages.h"
#include "sonolog/platform/rtl/ClassRegistry.h"
#include "sonolog/testkit/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace sonolog::package {
namespace {

namespace fs = std::filesystem;
using sonolog::packages::TLibModule;

const TLibModule* ModuleOf(const std::string& FileName) {
  for (const TLibModule* module : packages::LibModules())
    if (fs::path(module->FileName) == fs::path(FileName)) return module;
  return nullptr;
}

// Sets the resource locale for one test and puts the old one back.
class TLocale {
public:
  explicit TLocale(std::string Locale) : FSaved(packages::ResourceLocale()) {
    packages::SetResourceLocale(std::move(Locale));
  }
  ~TLocale() { packages::SetResourceLocale(FSaved); }

private:
  std::string FSaved;
};

// A private folder holding a copy of the package file, where a test may
// install a companion resource library.
class TPackageFolder {
public:
  TPackageFolder() : FFolder("pkg") { fs::copy_file(SONOLOG_PACKAGE, Package()); }
  std::string Package() const { return FFolder.File(package::FileName); }
  void InstallCompanion(const std::string& Suffix) const {
    fs::copy_file(SONOLOG_RESOURCES_DE, Package() + "." + Suffix);
  }

private:
  sonolog::testing::TTempDir FFolder;
};

TEST(PackageTest, LoadingAddsTheModuleRecordAndReadsDescriptionAndVersion) {
  TLocale locale("");
  void* instance = packages::LoadPackage(SONOLOG_PACKAGE);
  const TLibModule* module = ModuleOf(SONOLOG_PACKAGE);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->Instance, instance);
  EXPECT_EQ(packages::FindModule(instance), module);

  // The project's version, with build number 0.
  const packages::TPackageVersion version = packages::PackageVersion(instance);
  std::ostringstream text;
  text << version.Major << "." << version.Minor << "." << version.Release << "." << version.Build;
  EXPECT_EQ(text.str(), SONOLOG_VERSION ".0");
  EXPECT_EQ(packages::LoadResourceText(instance, "DESCRIPTION"),
            "Sonolog: sound recorder, data-aware sound recorder and level meter components");

  packages::UnloadPackage(instance);
}

// glibc keeps the first library that defines a unique symbol (the C++
// library's inline statics) mapped until the process ends, so only a second
// package file is really detached by its unloading. The original stays loaded
// for the whole test, as in a host that loaded it first.
TEST(PackageTest, UnloadingASecondPackageFileRemovesItsModuleRecord) {
  TLocale locale("");
  void* first = packages::LoadPackage(SONOLOG_PACKAGE);
  TPackageFolder folder;
  void* second = packages::LoadPackage(folder.Package());
  ASSERT_NE(second, first);
  EXPECT_NE(ModuleOf(folder.Package()), nullptr);
  packages::UnloadPackage(second);
  EXPECT_EQ(ModuleOf(folder.Package()), nullptr);
  EXPECT_NE(ModuleOf(SONOLOG_PACKAGE), nullptr);
  packages::UnloadPackage(first);
}

TEST(PackageTest, RegisterProceduresPutTheThreeClassesOnOnePalettePage) {
  void* instance = packages::LoadPackage(SONOLOG_PACKAGE);
  std::vector<std::pair<std::string, std::vector<std::string>>> palette;
  auto previous =
      rtl::SetRegisterComponentsProc([&palette](const std::string& Page, const std::vector<std::string>& Classes) {
        palette.emplace_back(Page, Classes);
      });
  for (const char* name : package::RegisterProcedures) {
    auto procedure = packages::GetProcedure(instance, name);
    ASSERT_NE(procedure, nullptr) << name;
    procedure();
  }
  rtl::SetRegisterComponentsProc(previous);

  const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
      {"Ruredu Vezov", {"Tdbmeter"}}, {"Ruredu Vezov", {"TSonologDb"}}, {"Ruredu Vezov", {"TSonolog"}}};
  EXPECT_EQ(palette, expected);

  // The classes are the package's own: the host creates components through
  // them and reads their published properties.
  for (const char* name : {"TSonolog", "TSonologDb", "Tdbmeter"}) {
    const rtl::TComponentClass* cls = rtl::FindClass(name);
    ASSERT_NE(cls, nullptr) << name;
    std::unique_ptr<rtl::TComponent> component(cls->Create(nullptr));
    EXPECT_EQ(component->ClassName(), name);
    ASSERT_NE(cls->Properties, nullptr);
    EXPECT_FALSE(cls->Properties->empty());
    component.reset();
    // The class's code goes with the library.
    rtl::UnRegisterClass(name);
  }
  packages::UnloadPackage(instance);
}

TEST(PackageTest, UnitTableListsDependenciesFirstAndComponentUnitsWithoutStartOrEnd) {
  void* instance = packages::LoadPackage(SONOLOG_PACKAGE);
  const packages::TPackageInfoTable& table = packages::PackageInfoTable(instance);
  std::vector<std::string> names;
  names.reserve(table.UnitCount);
  for (int i = 0; i < table.UnitCount; ++i) names.emplace_back(table.UnitInfo[i].Name);
  const auto at = [&names](const char* Name) {
    const auto found = std::find(names.begin(), names.end(), Name);
    EXPECT_NE(found, names.end()) << Name;
    return found - names.begin();
  };
  EXPECT_LT(at("gfx"), at("dbmeter"));
  EXPECT_LT(at("controls"), at("dbmeter"));
  EXPECT_LT(at("db"), at("SonologDb"));
  EXPECT_LT(at("dbmeter"), at("SonologDb"));
  EXPECT_LT(at("SonologDb"), at("Sonolog"));
  EXPECT_EQ(at("Sonolog"), table.UnitCount - 2) << "the recorders come last, before the package's own unit";
  for (const char* unit : {"dbmeter", "SonologDb", "Sonolog"}) {
    EXPECT_EQ(table.UnitInfo[at(unit)].Init, nullptr) << unit;
    EXPECT_EQ(table.UnitInfo[at(unit)].FInit, nullptr) << unit;
  }
  packages::UnloadPackage(instance);
}

TEST(PackageTest, WithoutACompanionForTheLocaleThePackageServesItsOwnResources) {
  TPackageFolder folder;
  folder.InstallCompanion("fr");
  TLocale locale("de_AT");
  void* instance = packages::LoadPackage(folder.Package());
  const TLibModule* module = packages::FindModule(instance);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->ResInstance, instance);
  EXPECT_EQ(packages::LoadResourceText(instance, "DESCRIPTION").rfind("Sonolog: sound recorder", 0), 0u);
  packages::UnloadPackage(instance);
}

TEST(PackageTest, AnInstalledCompanionForTheLanguageServesTheResources) {
  TPackageFolder folder;
  folder.InstallCompanion("de");
  TLocale locale("de_AT");
  void* instance = packages::LoadPackage(folder.Package());
  const TLibModule* module = packages::FindModule(instance);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(module->ResInstance, instance);
  EXPECT_EQ(packages::LoadResourceText(instance, "DESCRIPTION").rfind("Sonolog: Tonaufnahme", 0), 0u);
  packages::UnloadPackage(instance);
}

} // namespace
} // namespace sonolog::package
