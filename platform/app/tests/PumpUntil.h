#pragma once
// For tests that wait on something that happens in real time (a server's
// notice, a reconnection): the application's messages pumped until Done
// holds, for at most Limit. Tests on the simulated devices never need it:
// those are driven step by step.

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"

#include <chrono>
#include <functional>

namespace sonolog::app::testing {

inline bool PumpUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    WaitMessage(std::chrono::milliseconds(50));
    Application().ProcessMessages();
  }
  return true;
}

} // namespace sonolog::app::testing
