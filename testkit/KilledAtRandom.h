#pragma once
// Work in a forked child that the test kills at a random moment: a recording
// through a component, which, buffer after buffer, tells the parent how large
// its image has grown (with a journal that flushes every buffer, that is what
// the disk holds). The parent reads a random number of those reports (1 to
// 40) and kills the child with SIGKILL, on every path, so that no child
// outlives its test.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <random>

namespace sonolog::testing {

struct TKilledChild {
  // The seed of the random moment, for the failure's trace.
  unsigned Seed = 0;
  // The child's last report before the kill; -1 when it reported nothing.
  std::int64_t Flushed = -1;
  // Whether the child was still at work when it was killed: it reported as
  // often as asked and died by the SIGKILL.
  bool Killed = false;
};

// In the child: Start (false ends the child), then Step and a report of
// Report() after each, until the kill.
inline TKilledChild KillAtRandom(const std::function<bool()>& Start, const std::function<void()>& Step,
                                 const std::function<std::int64_t()>& Report) {
  TKilledChild result;
  result.Seed = std::random_device()();
  const int reports = 1 + static_cast<int>(std::mt19937(result.Seed)() % 40);
  int ends[2];
  if (::pipe(ends) != 0) return result;
  const pid_t child = ::fork();
  if (child < 0) return result;
  if (child == 0) {
    ::close(ends[0]);
    if (!Start()) ::_exit(2);
    for (;;) {
      Step();
      const std::int64_t size = Report();
      if (::write(ends[1], &size, sizeof size) != sizeof size) ::_exit(3);
    }
  }
  ::close(ends[1]);
  int report = 0;
  for (std::int64_t size = 0; report < reports && ::read(ends[0], &size, sizeof size) == ssize_t(sizeof size); ++report)
    result.Flushed = size;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ends[0]);
  result.Killed = report == reports && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return result;
}

} // namespace sonolog::testing
