// sonolog gui's window on a real X server (run it beside a private one:
// bash scripts/x-server run build/dev/bench/gui_bench).
//
//  1. Idle: the CPU time of the recorder window's loop, shown and painted,
//     over 10 s with nothing happening. Target: under 10 ms.
//  2. Recording: the CPU time of 10 s of level-5 recording on the simulated
//     devices paced in real time, with the window and its live meter, against
//     the same recording without a window, as a share of one core. Target:
//     under 2 % more.
//  3. Repaint: the time from a meter change (its Invalidate) to the frame
//     presented on the window, against one fill of the form's pixels.
//
// The program exits with 1 when the first two targets are missed, 2 without a
// display.

#include "GuiCommand.h"
#include "SoundDevices.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/controls/hosts/sdl/SdlWindowHost.h"
#include "sonolog/recorder/Sonolog.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>

using namespace sonolog;

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libX11.so\n"; }

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The program's loop for Span: messages, then the window's turn, then the wait.
void RunLoop(sonolog::TRecorderWindow* Window, TClock::duration Span) {
  const auto end = TClock::now() + Span;
  while (TClock::now() < end) {
    app::Application().ProcessMessages();
    auto wait = Window != nullptr ? Window->Turn() : std::chrono::milliseconds(1h);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now());
    app::WaitMessage(std::clamp(wait, 0ms, std::max(left, 0ms)));
  }
}

} // namespace

int main() {
  sonolog::TSoundDevices devices{sonolog::VirtualDevice};
  controls::hosts::TSdlWindowHost host;
  controls::SetWindowHost(&host);
  std::ostringstream out;
  bool ok = true;
  {
    sonolog::TRecorderWindow window(devices, {}, out);
    try {
      window.Show();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gui_bench: %s\n", e.what());
      return 2;
    }
    RunLoop(&window, 1s);

    // 1. Idle, the window alone: the simulated devices' pacing thread is
    // the devices' cost, not the window's, and is measured apart.
    devices.Simulated()->SetPaced(false);
    double before = CpuSeconds();
    RunLoop(&window, 10s);
    const double idle = CpuSeconds() - before;
    std::printf("idle window, 10 s:              %7.2f ms CPU (target < 10 ms)\n", idle * 1e3);
    ok = ok && idle < 0.010;
    devices.Simulated()->SetPaced(true);
    before = CpuSeconds();
    RunLoop(&window, 10s);
    std::printf("idle window and paced devices:  %7.2f ms CPU\n", (CpuSeconds() - before) * 1e3);

    // 2. Recording with the window.
    before = CpuSeconds();
    window.Record();
    RunLoop(&window, 10s);
    window.Stop();
    RunLoop(&window, 200ms);
    const double withWindow = CpuSeconds() - before;

    // 3. Invalidate to the presented frame, against one fill of the form.
    constexpr int rounds = 200;
    auto& meter = window.Meter();
    const auto start = TClock::now();
    for (int i = 0; i < rounds; ++i) {
      meter.setposition(i % 2 == 0 ? 90 : 10);
      meter.Invalidate();
      while (window.Form().PaintPending()) app::Application().ProcessMessages();
    }
    const double repaint = std::chrono::duration<double>(TClock::now() - start).count() / rounds;
    gfx::TBitmap surface;
    surface.SetSize(window.Form().Width(), window.Form().Height());
    const auto fillStart = TClock::now();
    constexpr int fills = 20000;
    for (int i = 0; i < fills; ++i) {
      for (int y = 0; y < surface.Height(); ++y)
        std::fill(surface.ScanLine(y), surface.ScanLine(y) + surface.Width(), gfx::TColor(i));
    }
    const double fill = std::chrono::duration<double>(TClock::now() - fillStart).count() / fills;
    std::printf("invalidate to presented frame:  %7.1f us, one fill of the form %.2f us, ratio %.0f\n", repaint * 1e6,
                fill * 1e6, repaint / fill);

    // 2. The same recording without a window.
    recorder::TSonolog bare(nullptr);
    before = CpuSeconds();
    bare.RecordWave();
    RunLoop(nullptr, 10s);
    bare.Stop();
    RunLoop(nullptr, 200ms);
    const double withoutWindow = CpuSeconds() - before;
    const double share = (withWindow - withoutWindow) / 10.0 * 100;
    std::printf("10 s recording: %.1f ms CPU with the window, %.1f ms without: %+.2f %% of one core (target < 2 %%)\n",
                withWindow * 1e3, withoutWindow * 1e3, share);
    ok = ok && share < 2;
  }
  controls::SetWindowHost(nullptr);
  return ok ? 0 : 1;
}
