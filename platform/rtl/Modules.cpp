/*
 * Locates and opens run-time modules: ModuleFolders lists candidate folders from the program's and
 * this library's locations, FindModule takes the first existing file among them, and LoadModule
 * opens that file, or the bare name when none exists.
 */
#include "sonolog/platform/rtl/Modules.h"

#include "sonolog/platform/rtl/OsSeam.h"

namespace sonolog::rtl {

std::vector<std::filesystem::path> ModuleFolders() {
  std::vector<std::filesystem::path> folders;
  const std::filesystem::path program = os::ProgramFile();
  if (!program.empty()) folders.push_back(program.parent_path());
  const std::filesystem::path library = os::RuntimeLibraryFile();
  if (!library.empty()) folders.push_back(library.parent_path() / "sonolog");
  if (!program.empty()) folders.push_back(program.parent_path() / ".." / "lib" / "sonolog");
  return folders;
}

std::filesystem::path FindModule(const std::string& File) {
  std::error_code error;
  for (const std::filesystem::path& folder : ModuleFolders()) {
    std::filesystem::path candidate = folder / File;
    // The error_code overload makes an unreadable folder count as absent rather than throw, so the
    // search moves on.
    if (std::filesystem::exists(candidate, error)) return candidate;
  }
  return {};
}

void* LoadModule(const char* File, std::string& Problem) {
  const std::filesystem::path found = FindModule(File);
  // A file that is found but broken is reported here, not skipped.
  return os::OpenLibrary(found.empty() ? std::filesystem::path(File) : found, Problem);
}

void* ModuleSymbol(void* Module, const char* Name, std::string& Problem) {
  return os::LibrarySymbol(Module, Name, Problem);
}

} // namespace sonolog::rtl
