#include "Modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace sonolog {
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

} // namespace

void* LoadModule(const char* File, std::string& Problem) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path folder = program.parent_path();
    for (const std::filesystem::path& candidate : {folder / File, folder / ".." / "lib" / "sonolog" / File}) {
      if (std::filesystem::exists(candidate, error)) return Open(candidate.c_str(), Problem);
    }
  }
  return Open(File, Problem);
}

void* ModuleSymbol(void* Module, const char* Name, std::string& Problem) {
  dlerror();
  void* symbol = dlsym(Module, Name);
  if (symbol == nullptr) Problem = DlError();
  return symbol;
}

} // namespace sonolog
