#include "StopSignals.h"

#include <atomic>
#include <cerrno>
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

extern "C" void OnStopSignal(int Number) {
  int none = 0;
  FirstSignal.compare_exchange_strong(none, Number);
  SignalCount.fetch_add(1);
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

} // namespace sonolog
