#pragma once
// The built sonolog program run as a child process, for the tests that need a
// process of its own: exit statuses, the messages as they reach standard
// error, signals and a kill -9. Standard input is at its end (/dev/null) and
// standard output and error go to files the test names.

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sonolog::testing {

// Waits, at most Limit, until File holds more than Bytes bytes.
inline bool WaitForSize(const std::string& File, std::uintmax_t Bytes, std::chrono::milliseconds Limit) {
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  std::error_code error;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::uintmax_t size = std::filesystem::file_size(File, error);
    if (!error && size > Bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// As the Out or Err of a run: a pipe whose reader has gone, so that every
// write fails with EPIPE (or raises SIGPIPE).
inline constexpr const char* ClosedPipe = "<closed pipe>";

// One run of the program at a time; a run still going when the next starts
// or when this is destroyed is killed.
class TProgramRun {
public:
  TProgramRun() = default;
  ~TProgramRun() { Kill(); }
  TProgramRun(const TProgramRun&) = delete;
  TProgramRun& operator=(const TProgramRun&) = delete;

  // The largest file the next runs may write (RLIMIT_FSIZE), set in the
  // child alone; RLIM_INFINITY by default.
  void SetFileSizeLimit(rlim_t Bytes) { FFileSizeLimit = Bytes; }

  // Starts SONOLOG_PROGRAM with Arguments, its output in the files Out and
  // Err (removed first, so that what an earlier run wrote cannot pass for
  // this one's), or ClosedPipe, and Environment's NAME=VALUE settings for it
  // alone.
  void Start(std::vector<std::string> Arguments, const std::string& Out, const std::string& Err,
             std::vector<std::string> Environment = {}) {
    Kill();
    FEnded = -1;
    std::filesystem::remove(Out), std::filesystem::remove(Err);
    int closedPipe[2] = {-1, -1};
    ASSERT_EQ(pipe(closedPipe), 0);
    close(closedPipe[0]);
    // Everything the child needs is made before the fork: between the fork
    // and the exec it may only make system calls.
    Arguments.insert(Arguments.begin(), SONOLOG_PROGRAM);
    std::vector<char*> argv;
    argv.reserve(Arguments.size() + 1);
    for (std::string& argument : Arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The test's environment with Environment's settings in place of its own.
    for (char** setting = environ; *setting != nullptr; ++setting) {
      const std::string name = std::string(*setting).substr(0, std::string(*setting).find('=') + 1);
      const bool replaced = std::any_of(Environment.begin(), Environment.end(),
                                        [&name](const std::string& Own) { return Own.starts_with(name); });
      if (!replaced) Environment.emplace_back(*setting);
    }
    std::vector<char*> envp;
    envp.reserve(Environment.size() + 1);
    for (std::string& setting : Environment) envp.push_back(setting.data());
    envp.push_back(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int input = open("/dev/null", O_RDONLY);
      const int output = Out == ClosedPipe ? closedPipe[1] : open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errors = Err == ClosedPipe ? closedPipe[1] : open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(input, 0), dup2(output, 1), dup2(errors, 2);
      const rlimit limit{FFileSizeLimit, FFileSizeLimit};
      if (FFileSizeLimit != RLIM_INFINITY) setrlimit(RLIMIT_FSIZE, &limit);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(closedPipe[1]);
    FChild = child;
  }

  // The exit status; 256 + the signal when a signal ended the program, so
  // that a death by a signal is never taken for the status a program returns
  // on one (128 + the signal, as the shell counts it); -1 when it did not end
  // within Limit (it is then killed).
  int Finish(std::chrono::milliseconds Limit = std::chrono::seconds(10)) {
    if (FChild <= 0) return std::exchange(FEnded, -1);
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    int status = 0;
    while (waitpid(FChild, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        Kill();
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FChild = -1;
    return StatusOf(status);
  }

  // Whether the program still runs; an end it finds is kept for Finish.
  bool Running() {
    if (FChild <= 0) return false;
    int status = 0;
    const pid_t ended = waitpid(FChild, &status, WNOHANG);
    if (ended != FChild) return ended == 0;
    FChild = -1;
    FEnded = StatusOf(status);
    return false;
  }
  void Signal(int Number) const {
    if (FChild > 0) kill(FChild, Number);
  }
  // Waits, at most Limit, until the running program catches the signal
  // Number (its handler is installed, as /proc tells); false when it did not.
  bool WaitUntilCatching(int Number, std::chrono::milliseconds Limit) {
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    while (Running() && std::chrono::steady_clock::now() < deadline) {
      std::ifstream status("/proc/" + std::to_string(FChild) + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigCgt:") && (std::stoull(line.substr(7), nullptr, 16) >> (Number - 1) & 1) != 0)
          return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Kills a run still going and waits for its end.
  void Kill() {
    if (FChild <= 0) return;
    kill(FChild, SIGKILL);
    waitpid(FChild, nullptr, 0);
    FChild = -1;
  }

private:
  static int StatusOf(int Status) { return WIFEXITED(Status) ? WEXITSTATUS(Status) : 256 + WTERMSIG(Status); }

  pid_t FChild = -1;
  rlim_t FFileSizeLimit = RLIM_INFINITY;
  // The status of a run that Running saw end.
  int FEnded = -1;
};

} // namespace sonolog::testing
