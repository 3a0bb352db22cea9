#include "Commands.h"

#include "DeviceProblems.h"

#include "sonolog/package/SonologPkg.h"
#include "sonolog/platform/packages/Packages.h"
#include "sonolog/platform/rtl/ClassRegistry.h"
#include "sonolog/platform/rtl/FormFiles.h"
#include "sonolog/platform/rtl/Modules.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

namespace sonolog {
namespace {

std::string DefaultText(const rtl::TPropInfo& Property) {
  const std::int64_t value = *Property.Default;
  if (Property.Kind == rtl::TTypeKind::tkInteger) {
    if (Property.Idents != nullptr)
      if (auto name = rtl::IntToIdent(*Property.Idents, value)) return *name;
    return std::to_string(value);
  }
  if (Property.Kind == rtl::TTypeKind::tkSet) return rtl::SetToString(Property, value);
  const std::string name = rtl::GetEnumName(Property, value);
  return name.empty() ? std::to_string(value) : name;
}

// One line per property: its type, and its declared default or, for a
// property that declares none (the components declare none, so that forms
// store every value), the value that a new component has.
void PrintClass(const rtl::TComponentClass& Class, std::ostream& Out) {
  Out << "  " << Class.Name << "\n";
  if (Class.Properties == nullptr) return;
  const std::unique_ptr<rtl::TComponent> sample(Class.Create(nullptr));
  for (const rtl::TPropInfo& property : *Class.Properties) {
    Out << "    " << property.Name << ": " << property.TypeName;
    if (property.Default) {
      Out << ", default " << DefaultText(property) << "\n";
      continue;
    }
    if (property.Kind == rtl::TTypeKind::tkMethod) {
      Out << "\n";
      continue;
    }
    Out << ", default " << rtl::PropertyValueText(property, *sample).value_or("(none)") << "\n";
  }
}

// The loader searches the library path for a name without a slash, so
// "bad.so" would never be the file in the current folder that the user
// named; "./bad.so" is.
std::string LibraryPath(const std::string& File) { return File.find('/') == std::string::npos ? "./" + File : File; }

} // namespace

std::string DefaultPackageFile() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path beside = program.parent_path() / package::FileName;
  if (std::filesystem::exists(beside, error)) return beside.string();
  // Installed, the package has a folder of its own among the modules.
  const std::filesystem::path installed = rtl::FindModule(std::string("packages/") + package::FileName);
  return installed.empty() ? beside.string() : installed.string();
}

int RunPalette(const std::string& PackageFile, std::ostream& Out, std::ostream& Err) {
  const std::string file = PackageFile.empty() ? DefaultPackageFile() : PackageFile;
  void* instance = nullptr;
  std::vector<std::pair<std::string, std::vector<std::string>>> pages;
  auto previous =
      rtl::SetRegisterComponentsProc([&pages](const std::string& Page, const std::vector<std::string>& Classes) {
        pages.emplace_back(Page, Classes);
      });
  int status = 0;
  try {
    Out << "Loading package " << file << "\n";
    instance = packages::LoadPackage(LibraryPath(file));
    const packages::TPackageVersion version = packages::PackageVersion(instance);
    Out << packages::LoadResourceText(instance, "DESCRIPTION") << "\n"
        << "Version " << version.Major << "." << version.Minor << "." << version.Release << "." << version.Build
        << "\n";
    for (const char* name : package::RegisterProcedures) {
      const packages::TProcedure procedure = packages::GetProcedure(instance, name);
      if (procedure == nullptr) throw packages::EPackageError("The package has no procedure " + std::string(name));
      procedure();
    }
    // Classes registered on the same page are shown together, in their order.
    std::vector<std::pair<std::string, std::vector<std::string>>> palette;
    for (const auto& registered : pages) {
      const std::string& page = registered.first;
      auto found = std::find_if(palette.begin(), palette.end(), [&page](const auto& P) { return P.first == page; });
      if (found == palette.end()) found = palette.insert(palette.end(), {page, {}});
      found->second.insert(found->second.end(), registered.second.begin(), registered.second.end());
    }
    for (const auto& [page, classes] : palette) {
      Out << "Palette page \"" << page << "\":\n";
      for (const std::string& name : classes)
        if (const rtl::TComponentClass* cls = rtl::FindClass(name)) PrintClass(*cls, Out);
    }
  } catch (const std::exception& e) {
    status = ReportError(Err, file, e.what());
  }
  rtl::SetRegisterComponentsProc(std::move(previous));
  // The classes' code leaves with the library.
  for (const auto& [page, classes] : pages)
    for (const std::string& name : classes) rtl::UnRegisterClass(name);
  if (instance != nullptr) packages::UnloadPackage(instance);
  return status;
}

} // namespace sonolog

// A loaded package carries its own copy of the platform, built from the same
// sources; its globals bind to the program's (which exports them), so both
// copies register the same objects with the address sanitizer. Same-size
// duplicates are that deliberate sharing, not a fault; other sizes still are.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=1"; }
