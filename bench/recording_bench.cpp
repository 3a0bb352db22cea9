// The recording path of TSonolog on the simulated devices, unpaced.
//
//  1. Append path: the time the component's message handling spends per
//     recorded byte (MM_WIM_DATA through the message queue: append to the image
//     and queue the buffer again), against memcpy of the same bytes into a block
//     reserved in advance. Target: at most 2.
//  2. CPU cost: the CPU seconds that the component spends on one hour of
//     level-5 sound (its message handling, page faults of the growing image
//     included). The simulated device's filling of the buffers stands in for
//     the sound card's DMA and is shown apart. Target: under 1 s.
//  3. Peak memory of a 10-minute level-5 recording over its image size, in a
//     fresh child process. Target: at most 1.1, plus 16 MB.
//
// The program exits with 1 when a target is missed.

#include "ResidentMemory.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"
#include "sonolog/recorder/Sonolog.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace sonolog;

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::int64_t BytesPerSecond = 176400; // level 5: 44100 Hz, 16-bit stereo
constexpr std::int64_t BufferBytes = 11024;

double Seconds(TClock::duration Duration) { return std::chrono::duration<double>(Duration).count(); }

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct TRecording {
  double HandlingSeconds = 0; // wall time inside the message loop
  double HandlingCpu = 0;     // CPU time inside the message loop
  double CpuSeconds = 0;      // the whole recording, the device's filling included
  std::int64_t ImageBytes = 0;
};

// Records Bytes of level-5 sound whole buffer by whole buffer, as fast as the
// component takes them back.
TRecording Record(std::int64_t Bytes) {
  mm::drivers::TVirtualWaveDriver driver;
  mm::SetWaveDriver(&driver);
  TRecording result;
  {
    recorder::TSonolog sonolog(nullptr);
    const double cpuStart = CpuSeconds();
    if (!sonolog.RecordWave()) std::exit(2);
    for (std::int64_t recorded = 0; recorded < Bytes;) {
      while (recorded < Bytes && driver.DeliverInput(BufferBytes)) recorded += BufferBytes;
      const auto start = TClock::now();
      const double cpu = CpuSeconds();
      app::Application().ProcessMessages();
      result.HandlingCpu += CpuSeconds() - cpu;
      result.HandlingSeconds += Seconds(TClock::now() - start);
    }
    sonolog.Stop();
    app::Application().ProcessMessages();
    result.CpuSeconds = CpuSeconds() - cpuStart;
    result.ImageBytes = sonolog.Sound().Size();
  }
  mm::SetWaveDriver(nullptr);
  return result;
}

double MemcpySeconds(std::int64_t Bytes) {
  char block[BufferBytes];
  std::memset(block, 0x5A, sizeof block);
  auto* target = static_cast<char*>(std::malloc(static_cast<std::size_t>(Bytes)));
  const auto start = TClock::now();
  for (std::int64_t at = 0; at < Bytes; at += BufferBytes)
    std::memcpy(target + at, block, static_cast<std::size_t>(std::min(BufferBytes, Bytes - at)));
  const double seconds = Seconds(TClock::now() - start);
  volatile char sink = target[Bytes / 2];
  (void)sink;
  std::free(target);
  return seconds;
}

// Runs Measure in a fresh child process and returns its result, so that every
// run starts with the allocator's defaults and no pages of an earlier run.
double InChild(double (*Measure)()) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::exit(2);
  const pid_t child = fork();
  if (child == 0) {
    const double result = Measure();
    _exit(write(pipeEnds[1], &result, sizeof result) == sizeof result ? 0 : 1);
  }
  double result = 0;
  if (read(pipeEnds[0], &result, sizeof result) != sizeof result) std::exit(2);
  waitpid(child, nullptr, 0);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  return result;
}

constexpr std::int64_t AppendBytes = 60 * BytesPerSecond;

// Runs a 10-minute recording in a child, so that nothing else counts in its peak.
bool MeasurePeakMemory() {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    const TRecording recording = Record(600 * BytesPerSecond);
    const long peak[2] = {bench::StatusKb("VmHWM"), long(recording.ImageBytes / 1024)};
    if (write(pipeEnds[1], peak, sizeof peak) != sizeof peak) _exit(1);
    _exit(0);
  }
  long peak[2] = {0, 0};
  const bool read = ::read(pipeEnds[0], peak, sizeof peak) == sizeof peak;
  waitpid(child, nullptr, 0);
  if (!read) return false;
  const double imageMb = double(peak[1]) / 1024, peakMb = double(peak[0]) / 1024;
  const bool met = peakMb <= 1.1 * imageMb + 16;
  std::printf("peak memory of 10 minutes: %.0f MB for a %.0f MB image, %.2f x (target <= 1.1 x + 16 MB)%s\n", peakMb,
              imageMb, peakMb / imageMb, met ? "" : "  MISSED");
  return met;
}

} // namespace

int main() {
  bool met = true;

  const std::int64_t appendBytes = AppendBytes;
  double handling = 1e9, copying = 1e9;
  for (int run = 0; run < 3; ++run) {
    handling = std::min(handling, InChild([] { return Record(AppendBytes).HandlingSeconds; }));
    copying = std::min(copying, InChild([] { return MemcpySeconds(AppendBytes); }));
  }
  const double appendRatio = handling / copying;
  met &= appendRatio <= 2;
  std::printf("append path: %.2f ns per byte against memcpy %.2f ns, ratio %.2f (target <= 2)%s\n",
              handling * 1e9 / double(appendBytes), copying * 1e9 / double(appendBytes), appendRatio,
              appendRatio <= 2 ? "" : "  MISSED");

  const TRecording hour = Record(3600 * BytesPerSecond);
  met &= hour.HandlingCpu < 1;
  std::printf("one hour at level 5: %.2f CPU seconds in the component for %.0f MB (target < 1 s)%s; "
              "%.2f s with the simulated device's filling\n",
              hour.HandlingCpu, double(hour.ImageBytes) / 1e6, hour.HandlingCpu < 1 ? "" : "  MISSED", hour.CpuSeconds);

  met &= MeasurePeakMemory();
  return met ? 0 : 1;
}
