#pragma once
// Process state that a test changes for a scope and puts back: an
// environment variable, and a file-size limit under which writes fail with
// EFBIG (SIGXFSZ ignored meanwhile, as a program that handles the error does).

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

namespace sonolog::recorder::testing {

class TScopedVariable {
public:
  TScopedVariable(std::string Name, const std::string& Value) : FName(std::move(Name)) {
    if (const char* previous = std::getenv(FName.c_str())) FPrevious = previous;
    setenv(FName.c_str(), Value.c_str(), 1);
  }
  ~TScopedVariable() {
    if (FPrevious)
      setenv(FName.c_str(), FPrevious->c_str(), 1);
    else
      unsetenv(FName.c_str());
  }
  TScopedVariable(const TScopedVariable&) = delete;
  TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
  std::string FName;
  std::optional<std::string> FPrevious;
};

class TScopedFileSizeLimit {
public:
  explicit TScopedFileSizeLimit(rlim_t Bytes) : FHandler(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit limit = FOld;
    limit.rlim_cur = Bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FHandler);
  }
  TScopedFileSizeLimit(const TScopedFileSizeLimit&) = delete;
  TScopedFileSizeLimit& operator=(const TScopedFileSizeLimit&) = delete;

private:
  rlimit FOld{};
  sighandler_t FHandler;
};

} // namespace sonolog::recorder::testing
