#pragma once
// For tests that wait on something that happens in real time (a server's
// notice, a window's event, a reconnection): the application's messages
// dispatched until Done holds, for at most Limit, waiting in the message
// loop's own wait between turns. Tests on the simulated devices never need
// it: those are driven step by step.

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace sonolog::testing {

// Done is looked at after every turn, and at least every Turn while nothing
// is posted, since it may wait on something that posts no message (another
// thread's state, a file). False when Limit passed and Done still fails.
inline bool PumpUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit = std::chrono::seconds(10),
                      std::chrono::milliseconds Turn = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  for (;;) {
    app::Application().ProcessMessages();
    if (Done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    app::WaitMessage(std::min(left, Turn));
  }
}

// Dispatches the messages that arrive during Time.
inline void PumpFor(std::chrono::milliseconds Time) {
  PumpUntil([] { return false; }, Time);
}

} // namespace sonolog::testing
