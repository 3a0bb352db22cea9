#pragma once
// What the runtime library asks of the operating system beyond the C++
// library, in one place: each function has one definition per system, in
// posix/OsSeam.cpp and win32/OsSeam.cpp, and the build compiles the one for its
// target. The larger differences (file streams, the replacing save, the page
// hint) are whole files in the same folders.
//
// Internal to platform/rtl: nothing outside it includes this header.

#include <filesystem>
#include <string>

namespace sonolog::rtl::os {

// The running program's file, or an empty path when it cannot be found.
std::filesystem::path ProgramFile();

// The file of the library or program that holds the runtime library's code,
// or an empty path when it cannot be found.
std::filesystem::path RuntimeLibraryFile();

// Loads the shared library File (a path, or a bare name that the system's own
// search resolves) for good. Returns its handle, or nullptr with the system's
// reason in Problem.
void* OpenLibrary(const std::filesystem::path& File, std::string& Problem);

// The library's symbol Name, or nullptr with the system's reason in Problem.
void* LibrarySymbol(void* Library, const char* Name, std::string& Problem);

// The decimal and thousand separators of the user's number format, each as
// the system spells it in UTF-8 (possibly several bytes, or empty). Returns
// false when the system has no number format to give.
bool NumberSeparators(std::string& Decimal, std::string& Thousand);

} // namespace sonolog::rtl::os
