// Recording from the real sound server through TSonolog under load.
//
//   server_recording_bench [SECONDS]   (default 600)
//
// Records SECONDS of level-5 sound (44100 Hz, 16-bit stereo) from the
// server's default source through the pulse driver and recorder::TSonolog,
// as an application does: the message loop waits for the buffers and the
// component queues each one again. Meanwhile two child processes spin, one
// for each core, so that the owner thread and libpulse's loop thread must
// win the processor against them. It reports:
//
//  1. Lost bytes: what the input dropped for want of a queued buffer, over the
//     whole recording. Target: 0.
//  2. Sound: the bytes in the image against the rate times the recording's
//     wall-clock length (the ratio shows a silent gap as well as a loss).
//  3. CPU: the process's CPU time (owner thread, libpulse's thread and all)
//     against the recording's length, as CPU seconds per hour of sound, and
//     the owner thread's part of it. The spinning children's CPU time, against
//     the same length, shows that they loaded the cores.
//
// It needs a server: run it as
//   bash scripts/sound-server run build/dev/bench/server_recording_bench
// The program exits with 1 when a byte was lost, 2 when it could not record.

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/mm/drivers/pulse/PulseWaveDriver.h"
#include "sonolog/recorder/Sonolog.h"
#include "sonolog/recorder/SoundImage.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace sonolog;

namespace {

using TClock = std::chrono::steady_clock;

constexpr double BytesPerSecond = 176400; // level 5

double Seconds(TClock::duration Duration) { return std::chrono::duration<double>(Duration).count(); }

double CpuSeconds(int Who) {
  rusage usage{};
  getrusage(Who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A child that spins until it is killed, or until its parent dies.
pid_t StartSpinner() {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  volatile std::uint64_t turns = 0;
  for (;;) turns = turns + 1;
}

} // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 600;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: server_recording_bench [SECONDS]\n");
    return 2;
  }
  mm::drivers::TPulseWaveDriver driver;
  if (!driver.Connect()) {
    std::fprintf(stderr, "cannot connect to the sound server: %s\n", driver.Problem().c_str());
    return 2;
  }
  mm::SetWaveDriver(&driver);

  std::vector<pid_t> spinners;
  spinners.reserve(2);
  for (int core = 0; core < 2; ++core) spinners.push_back(StartSpinner());

  double wall = 0, processCpu = 0, ownerCpu = 0;
  std::int64_t soundBytes = 0;
  bool recorded = false;
  {
    recorder::TSonolog sonolog(nullptr);
    sonolog.SetRecordingLevel(5);
    sonolog.SetOnRecordingDone([&recorded](rtl::TObject*) {
      recorded = true;
      app::Application().Terminate();
    });
    const double processStart = CpuSeconds(RUSAGE_SELF);
    const double ownerStart = CpuSeconds(RUSAGE_THREAD);
    const auto start = TClock::now();
    if (!sonolog.RecordWave()) {
      std::fprintf(stderr, "the recording did not start\n");
      for (pid_t pid : spinners) kill(pid, SIGKILL);
      return 2;
    }
    std::thread timer([seconds] {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      app::Application().Terminate();
    });
    app::Application().Run();
    timer.join();
    sonolog.Stop();
    // Until the close sequence has run and the recording is done.
    while (!recorded) app::Application().Run();
    wall = Seconds(TClock::now() - start);
    processCpu = CpuSeconds(RUSAGE_SELF) - processStart;
    ownerCpu = CpuSeconds(RUSAGE_THREAD) - ownerStart;
    soundBytes = sonolog.Sound().Size() - recorder::ImageHeaderSize;
  }
  mm::SetWaveDriver(nullptr);

  for (pid_t pid : spinners) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  const double spinnerCpu = CpuSeconds(RUSAGE_CHILDREN);
  const std::uint64_t lost = driver.LostInputBytes();

  std::printf("server recording, level 5, %.1f s with two spinning processes\n", wall);
  std::printf("  lost bytes:         %llu (target 0)\n", static_cast<unsigned long long>(lost));
  std::printf("  sound:              %lld bytes = %.4f x rate x length\n", static_cast<long long>(soundBytes),
              double(soundBytes) / (BytesPerSecond * wall));
  std::printf("  CPU, whole process: %.3f s = %.2f s per hour of sound (%.5f of the length)\n", processCpu,
              processCpu / wall * 3600, processCpu / wall);
  std::printf("  CPU, owner thread:  %.3f s = %.2f s per hour of sound\n", ownerCpu, ownerCpu / wall * 3600);
  std::printf("  CPU, spinners:      %.1f s = %.2f cores busy\n", spinnerCpu, spinnerCpu / wall);
  return lost == 0 ? 0 : 1;
}
