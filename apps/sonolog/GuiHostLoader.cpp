#include "GuiHostModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace sonolog {
namespace {

std::string DlError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown error";
}

// Every symbol bound at the load: a platform function that the program lacks
// is then a load that fails with its name, not a crash at the first call.
constexpr int LoadMode = RTLD_NOW | RTLD_LOCAL;

void* LoadModule(std::string& Problem) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path folder = program.parent_path();
    for (const std::filesystem::path& candidate :
         {folder / GuiHostModuleFile, folder / ".." / "lib" / "sonolog" / GuiHostModuleFile}) {
      if (!std::filesystem::exists(candidate, error)) continue;
      void* module = dlopen(candidate.c_str(), LoadMode);
      if (module == nullptr) Problem = DlError();
      return module;
    }
  }
  void* module = dlopen(GuiHostModuleFile, LoadMode);
  if (module == nullptr) Problem = DlError();
  return module;
}

} // namespace

std::unique_ptr<controls::TWindowHost> LoadGuiHost(std::string& Problem) {
  // Loaded once and kept: SDL leaves threads and exit handlers behind that
  // must not outlive its code.
  static TGuiHostFactory factory = nullptr;
  if (factory == nullptr) {
    void* module = LoadModule(Problem);
    if (module == nullptr) return nullptr;
    dlerror();
    factory = reinterpret_cast<TGuiHostFactory>(dlsym(module, GuiHostFactory));
    if (factory == nullptr) {
      Problem = DlError();
      return nullptr;
    }
  }
  return std::unique_ptr<controls::TWindowHost>(factory());
}

} // namespace sonolog
