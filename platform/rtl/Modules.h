#pragma once
// Modules: the parts that bring big client libraries with them (the sound
// server's, the database server's, the window system's), loaded at run time
// (dlopen, LoadLibrary) by the code that uses them, so that a program starts
// without those libraries, and the component package, which a host loads the
// same way.

#include <filesystem>
#include <string>
#include <vector>

namespace sonolog::rtl {

// The folders a module is looked for in, in this order: beside the program
// (the folder of the program's file); the folder sonolog/ beside the library that
// holds this code (an installed tree: lib/sonolog/ beside
// lib/libsonolog-rtl.so.1); and ../lib/sonolog/ from the program. In the
// build tree the program's modules are written beside it. Folders that cannot
// be determined are left out.
std::vector<std::filesystem::path> ModuleFolders();

// The first file File (a name, or a path below a module folder) that exists in
// one of ModuleFolders(), or an empty path when there is none.
std::filesystem::path FindModule(const std::string& File);

// Loads the module File, which is never unloaded: the client libraries
// leave thread-local data and exit handlers behind that must not outlive
// their code (the callers keep what they take from it for the rest of the
// process). Where a candidate file of FindModule exists, its load decides: a
// module that is there but broken is reported as such rather than passed over
// for another one elsewhere; with none, the name goes through the library
// path. Returns the handle, or nullptr with the system's reason in Problem.
void* LoadModule(const char* File, std::string& Problem);

// The module's symbol Name, or nullptr with the system's reason in Problem.
void* ModuleSymbol(void* Module, const char* Name, std::string& Problem);

} // namespace sonolog::rtl
