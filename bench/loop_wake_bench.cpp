// The delay from a post on another thread (as a sound driver's thread posts
// MM_WIM_DATA) to the handler's run on the owner thread, in three loops:
//
//  1. our own (Application().HandleMessage, waiting in the queue),
//  2. a poll() loop on the loop descriptor with its timeout, and
//  3. GLib's (g_main_context_iteration with the message loop's source).
//
// Each post comes after the owner has gone back to waiting. The median and
// the 99th percentile of each loop are reported, and their ratio to our own
// loop's in the same run. Goal: the descriptor's loops within 1.5 times ours
// at the median. The program exits with 1 when the goal is missed.

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/toolkits/glib/MessageLoopSource.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace sonolog;

namespace {

using TClock = std::chrono::steady_clock;
constexpr int Posts = 2000;

struct TDelays {
  double Median = 0;
  double P99 = 0;
};

// Posts Posts messages from a thread of its own, one each time the owner has
// handled the last one and gone back to its wait (Wait runs one turn of the
// loop under test), and returns the delays in microseconds.
TDelays Measure(const std::function<void()>& Wait) {
  std::vector<double> delays;
  delays.reserve(Posts);
  std::atomic<TClock::rep> postedAt{0};
  std::atomic<int> handled{0};
  const app::HWND window = app::AllocateHWnd([&](app::TMessage&) {
    delays.push_back(
        std::chrono::duration<double, std::micro>(TClock::now().time_since_epoch() - TClock::duration(postedAt.load()))
            .count());
    handled.fetch_add(1);
  });
  std::thread poster([&] {
    for (int n = 0; n < Posts; ++n) {
      while (handled.load() < n) std::this_thread::yield();
      // Long enough for the owner to be asleep in its wait again.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      postedAt.store(TClock::now().time_since_epoch().count());
      app::PostMessageA(window, app::WM_USER, 0, 0);
    }
  });
  while (handled.load() < Posts) Wait();
  poster.join();
  app::DeallocateHWnd(window);
  std::sort(delays.begin(), delays.end());
  return {delays[delays.size() / 2], delays[delays.size() * 99 / 100]};
}

} // namespace

int main() {
  const TDelays own = Measure([] { app::Application().HandleMessage(); });

  const int descriptor = app::MessageLoopDescriptor();
  const TDelays polled = Measure([descriptor] {
    const auto timeout = app::MessageLoopTimeout();
    pollfd ready{descriptor, POLLIN, 0};
    ::poll(&ready, 1, timeout ? static_cast<int>(timeout->count()) : -1);
    app::Application().DispatchPending();
  });

  GSource* source = sonolog::glib::AttachMessageLoop(nullptr);
  const TDelays glib = Measure([] { g_main_context_iteration(nullptr, TRUE); });
  g_source_destroy(source);
  g_source_unref(source);

  std::printf("post to handler, %d posts    median (us)   99th (us)   median / own loop's\n", Posts);
  std::printf("own loop (HandleMessage)     %10.1f  %10.1f\n", own.Median, own.P99);
  std::printf("poll() on the descriptor     %10.1f  %10.1f  %8.2f\n", polled.Median, polled.P99,
              polled.Median / own.Median);
  std::printf("GLib's loop                  %10.1f  %10.1f  %8.2f\n", glib.Median, glib.P99, glib.Median / own.Median);
  const bool met = polled.Median <= 1.5 * own.Median && glib.Median <= 1.5 * own.Median;
  std::printf("goal (within 1.5 times our own loop's median): %s\n", met ? "met" : "missed");
  return met ? 0 : 1;
}
