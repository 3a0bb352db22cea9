#include "StopSignals.h"

#include "sonolog/platform/app/MessageQueue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <system_error>

namespace sonolog {
namespace {

// Read by the owner thread, written by the handler on whatever thread the
// kernel picks; lock-free atomics are the only shared state a handler may touch.
std::atomic<int> FirstSignal{0};
std::atomic<int> SignalCount{0};
std::atomic<bool> Installed{false};
static_assert(std::atomic<int>::is_always_lock_free);
// Readable once a stop signal arrived, so that a wait ends at once. Made by
// the first TStopSignals and kept for the life of the process: a handler
// still running on another thread when an object goes can never write into a
// descriptor number that was closed and given to a file meanwhile.
std::atomic<int> WakeDescriptor{-1};

extern "C" void OnStopSignal(int Number) {
  int none = 0;
  FirstSignal.compare_exchange_strong(none, Number);
  SignalCount.fetch_add(1);
  const int saved = errno;
  const std::uint64_t one = 1;
  if (const int wake = WakeDescriptor.load(); wake >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
  }
  errno = saved;
}

// The wake descriptor, made unreadable: a signal of an earlier object is answered.
int ClearedWakeDescriptor() {
  if (WakeDescriptor.load() < 0) {
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) throw std::system_error(errno, std::system_category(), "cannot catch the stop signals");
    WakeDescriptor = wake;
  }
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(WakeDescriptor.load(), &count, sizeof count);
  return WakeDescriptor.load();
}

// Waits until one of Descriptors is readable or Timeout (negative: none) passed.
void WaitReadable(std::initializer_list<int> Descriptors, int TimeoutMilliseconds) {
  pollfd polled[2]{};
  nfds_t count = 0;
  for (const int descriptor : Descriptors) polled[count++] = {descriptor, POLLIN, 0};
  // EINTR is the signal itself, or another one: either way the caller looks again.
  ::poll(polled, count, TimeoutMilliseconds);
}

void Install(int Number, struct sigaction& Previous) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep a write of the file from failing with EINTR halfway.
  action.sa_flags = SA_RESTART;
  if (sigaction(Number, &action, &Previous) != 0)
    throw std::system_error(errno, std::system_category(), "cannot catch the stop signals");
}

} // namespace

TStopSignals::TStopSignals() {
  if (Installed.exchange(true)) throw std::logic_error("TStopSignals: the stop signals are already caught");
  FirstSignal = 0;
  SignalCount = 0;
  try {
    ClearedWakeDescriptor();
    Install(SIGINT, FPreviousInterrupt);
    Install(SIGTERM, FPreviousTerminate);
    Install(SIGHUP, FPreviousHangUp);
  } catch (...) {
    sigaction(SIGTERM, &FPreviousTerminate, nullptr);
    sigaction(SIGINT, &FPreviousInterrupt, nullptr);
    Installed = false;
    throw;
  }
}

TStopSignals::~TStopSignals() {
  sigaction(SIGHUP, &FPreviousHangUp, nullptr);
  sigaction(SIGTERM, &FPreviousTerminate, nullptr);
  sigaction(SIGINT, &FPreviousInterrupt, nullptr);
  Installed = false;
}

int TStopSignals::Signal() const { return FirstSignal.load(); }

int TStopSignals::Count() const { return SignalCount.load(); }

bool TStopSignals::WaitFor(std::chrono::milliseconds Timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  for (auto left = Timeout; !Requested() && left > std::chrono::milliseconds::zero();
       left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()))
    WaitReadable({WakeDescriptor.load()}, static_cast<int>(left.count()));
  return Requested();
}

void TStopSignals::WaitMessage() const {
  if (Requested()) return;
  const auto timeout = app::MessageLoopTimeout();
  WaitReadable({app::MessageLoopDescriptor(), WakeDescriptor.load()},
               timeout ? static_cast<int>(timeout->count()) : -1);
}

} // namespace sonolog
