#include "sonolog/platform/rtl/Modules.h"

#include <dlfcn.h>

#include <system_error>

namespace sonolog::rtl {
namespace {

std::string DlError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown error";
}

// Lazy binding, as for a library the program links: the client libraries'
// dependencies have thousands of functions that a run never calls, and
// binding them all at the load costs more CPU than the rest of a short
// run's start.
constexpr int LoadMode = RTLD_LAZY | RTLD_LOCAL;

void* Open(const char* Path, std::string& Problem) {
  void* module = dlopen(Path, LoadMode);
  if (module == nullptr) Problem = DlError();
  return module;
}

// The folder of the shared object that holds this function: the runtime
// library, or the program itself when the runtime is linked statically.
std::filesystem::path ThisLibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ThisLibraryFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  const std::filesystem::path library = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::filesystem::path() : library.parent_path();
}

} // namespace

std::vector<std::filesystem::path> ModuleFolders() {
  std::vector<std::filesystem::path> folders;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) folders.push_back(program.parent_path());
  const std::filesystem::path library = ThisLibraryFolder();
  if (!library.empty()) folders.push_back(library / "sonolog");
  if (!error) folders.push_back(program.parent_path() / ".." / "lib" / "sonolog");
  return folders;
}

std::filesystem::path FindModule(const std::string& File) {
  std::error_code error;
  for (const std::filesystem::path& folder : ModuleFolders()) {
    std::filesystem::path candidate = folder / File;
    if (std::filesystem::exists(candidate, error)) return candidate;
  }
  return {};
}

void* LoadModule(const char* File, std::string& Problem) {
  const std::filesystem::path found = FindModule(File);
  return Open(found.empty() ? File : found.c_str(), Problem);
}

void* ModuleSymbol(void* Module, const char* Name, std::string& Problem) {
  dlerror();
  void* symbol = dlsym(Module, Name);
  if (symbol == nullptr) Problem = DlError();
  return symbol;
}

} // namespace sonolog::rtl
