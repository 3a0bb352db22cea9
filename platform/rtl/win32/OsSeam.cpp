#include "sonolog/platform/rtl/OsSeam.h"

#include <windows.h>

#include <string>

namespace sonolog::rtl::os {
namespace {

// The system's text for a Win32 error code, without the line end that
// FormatMessage puts after it.
std::string ErrorText(DWORD Error) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, Error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = length > 0 ? std::string(text, length) : "error " + std::to_string(Error);
  LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
    result.pop_back();
  }
  return result;
}

// GetModuleFileNameW truncates without saying so other than by filling the
// whole buffer; the buffer grows until the name fits.
std::filesystem::path ModuleFile(HMODULE Module) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(Module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(name.size() * 2);
  }
}

std::string Utf8(const wchar_t* Text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text, -1, result.data(), size, nullptr, nullptr);
  result.pop_back();
  return result;
}

bool LocaleText(LCTYPE Item, std::string& Text) {
  wchar_t buffer[16];
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, Item, buffer, static_cast<int>(std::size(buffer))) == 0) {
    return false;
  }
  Text = Utf8(buffer);
  return true;
}

} // namespace

std::filesystem::path ProgramFile() { return ModuleFile(nullptr); }

std::filesystem::path RuntimeLibraryFile() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&RuntimeLibraryFile), &module)) {
    return {};
  }
  return ModuleFile(module);
}

void* OpenLibrary(const std::filesystem::path& File, std::string& Problem) {
  // A library found in a module folder brings the libraries it needs from its
  // own folder, as $ORIGIN does on Linux; a bare name is searched for as the
  // system searches.
  const DWORD flags = File.has_parent_path() ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
  HMODULE library = LoadLibraryExW(File.c_str(), nullptr, flags);
  if (library == nullptr) Problem = File.string() + ": " + ErrorText(GetLastError());
  return library;
}

void* LibrarySymbol(void* Library, const char* Name, std::string& Problem) {
  FARPROC symbol = GetProcAddress(static_cast<HMODULE>(Library), Name);
  if (symbol == nullptr) {
    Problem = std::string(Name) + ": " + ErrorText(GetLastError());
    return nullptr;
  }
  return reinterpret_cast<void*>(symbol);
}

bool NumberSeparators(std::string& Decimal, std::string& Thousand) {
  return LocaleText(LOCALE_SDECIMAL, Decimal) && LocaleText(LOCALE_STHOUSAND, Thousand);
}

} // namespace sonolog::rtl::os
