#pragma once
// A forked child process running a piece of a test, and a line-based channel
// between it and the test, so that the test can order what several processes
// do to one database file: "hold your lock now", "I have read the record".
//
// The child runs Work and ends with its return value through _exit, so that
// nothing of the parent (the test framework, open connections) runs twice.
// An exception in Work is written to standard error and ends the child with
// status 99.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sonolog::db::testing {

class TChildProcess {
public:
  explicit TChildProcess(const std::function<int(TChildProcess&)>& Work) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    FPid = ::fork();
    if (FPid < 0) throw std::runtime_error("fork failed");
    if (FPid == 0) {
      ::close(down[1]);
      ::close(up[0]);
      FIn = down[0];
      FOut = up[1];
      int status = 99;
      try {
        status = Work(*this);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "child: %s\n", e.what());
      }
      std::fflush(nullptr);
      ::_exit(status);
    }
    ::close(down[0]);
    ::close(up[1]);
    FIn = up[0];
    FOut = down[1];
  }
  ~TChildProcess() {
    if (FPid > 0 && !FWaited) {
      ::close(FOut);
      FOut = -1;
      Wait();
    }
    if (FIn >= 0) ::close(FIn);
    if (FOut >= 0) ::close(FOut);
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Sends one line to the other side.
  void Tell(const std::string& Line) {
    const std::string text = Line + "\n";
    if (::write(FOut, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("the other process is gone");
  }
  // The next line from the other side; "" once it has closed its end.
  std::string Hear() {
    std::string line;
    char c = 0;
    while (::read(FIn, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }
  // The child's exit status (-1 when a signal ended it); in the parent only.
  int Wait() {
    if (FWaited) return FStatus;
    int status = 0;
    while (::waitpid(FPid, &status, 0) < 0)
      if (errno != EINTR) return FStatus;
    FWaited = true;
    FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return FStatus;
  }

private:
  pid_t FPid = -1;
  int FIn = -1;
  int FOut = -1;
  bool FWaited = false;
  int FStatus = -1;
};

} // namespace sonolog::db::testing
