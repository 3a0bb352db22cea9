#pragma once
// The program's modules: the parts that bring big client libraries with them
// (the sound server's, the database server's, the window system's), loaded
// with dlopen by the commands that use them, so that every other command
// starts without those libraries.

#include <string>

namespace sonolog {

// Loads the module File, which is never unloaded: the client libraries
// leave thread-local data and exit handlers behind that must not outlive
// their code (the callers keep what they take from it for the rest of the
// process). Looks beside the program (the folder of
// /proc/self/exe), then in ../lib/sonolog/ from there (an installed layout),
// then by its name through the library path. Where a candidate file exists,
// its load decides: a module that is there but broken is reported as such
// rather than passed over for another one elsewhere. Returns the handle, or
// nullptr with dlerror's reason in Problem.
void* LoadModule(const char* File, std::string& Problem);

// The module's symbol Name, or nullptr with dlerror's reason in Problem.
void* ModuleSymbol(void* Module, const char* Name, std::string& Problem);

} // namespace sonolog
