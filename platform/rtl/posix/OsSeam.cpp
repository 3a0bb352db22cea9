#include "sonolog/platform/rtl/OsSeam.h"

#include <dlfcn.h>
#include <langinfo.h>
#include <locale.h>

#include <system_error>

namespace sonolog::rtl::os {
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

} // namespace

std::filesystem::path ProgramFile() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

std::filesystem::path RuntimeLibraryFile() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&RuntimeLibraryFile), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  std::filesystem::path library = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::filesystem::path() : library;
}

void* OpenLibrary(const std::filesystem::path& File, std::string& Problem) {
  void* library = dlopen(File.c_str(), LoadMode);
  if (library == nullptr) Problem = DlError();
  return library;
}

void* LibrarySymbol(void* Library, const char* Name, std::string& Problem) {
  dlerror();
  void* symbol = dlsym(Library, Name);
  if (symbol == nullptr) Problem = DlError();
  return symbol;
}

bool NumberSeparators(std::string& Decimal, std::string& Thousand) {
  locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  const char* decimal = nl_langinfo_l(RADIXCHAR, locale);
  const char* thousand = nl_langinfo_l(THOUSEP, locale);
  Decimal = decimal != nullptr ? decimal : "";
  Thousand = thousand != nullptr ? thousand : "";
  freelocale(locale);
  return true;
}

} // namespace sonolog::rtl::os
