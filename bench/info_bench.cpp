// `sonolog info` of a 1 GiB WAV file against `head -c 65536` of the same file,
// both as whole processes (fork, exec, wait), alternated in one run. info
// reads only the file's head and its size, so it should cost about what any
// small program that reads a little of a file costs: the process start and the
// loading of its libraries dominate both sides. The file is sparse: info must
// not read it, and the page cache plays no part.
//
// The simulated devices are used (--device virtual), so that a sound server
// that is slow to answer, or missing, does not enter the measure. The start of
// a C++ program that does nothing but write a line (cxx_start) is measured
// beside them: the standard C++ library's loading and relocation, which
// every C++ program pays and head, a C program, does not. The sound server's
// client library and the two dozen libraries behind it are not loaded: the
// program loads its driver module only when it chooses the sound server,
// which info here does not.
//
// Targets: median time ratio info / head <= 1.5, and info's peak resident
// memory (the child's ru_maxrss from wait4) under 16 MB. The program exits
// with 1 when a target is missed and with 2 when the measurement itself
// fails.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sonolog/platform/mm/MMSystem.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/recorder/SoundImage.h"

#include "CompletedHeader.h"

using namespace sonolog;

namespace {

constexpr std::int64_t ImageBytes = std::int64_t{1} << 30;
constexpr std::int64_t HeadBytes = 64 << 10;
constexpr int Runs = 41;
constexpr double MaxRatio = 1.5;
constexpr double MaxPeakMB = 16.0;

[[noreturn]] void Fail(const char* What) {
  std::perror(What);
  std::exit(2);
}

// Removes the files however the program ends, std::exit included.
struct TTempFiles {
  std::vector<std::string> Names;
  ~TTempFiles() {
    for (const std::string& name : Names) ::unlink(name.c_str());
  }
} TempFiles;

std::string TempFile(const char* Stem) {
  std::string name = (std::filesystem::temp_directory_path() / (std::string(Stem) + "-XXXXXX")).string();
  const int handle = ::mkstemp(name.data());
  if (handle < 0) Fail("mkstemp");
  ::close(handle);
  TempFiles.Names.push_back(name);
  return name;
}

// The recorder's header for an image of Size bytes, then a hole up to Size.
void WriteSparseImage(const std::string& Name, std::int64_t Size) {
  rtl::TMemoryStream header = bench::CompletedHeader(Size);
  const auto* bytes = static_cast<const unsigned char*>(header.Memory());
  const int handle = ::open(Name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (handle < 0) Fail("open for writing");
  if (::write(handle, bytes, static_cast<std::size_t>(header.Size())) != header.Size()) Fail("write");
  if (::ftruncate(handle, Size) != 0) Fail("ftruncate");
  ::close(handle);
}

struct TRun {
  double Seconds;
  long PeakKB;
};

// Runs Argv with standard output and error on /dev/null; it must exit with 0.
TRun RunProcess(const std::vector<std::string>& Argv) {
  std::vector<char*> args;
  args.reserve(Argv.size() + 1);
  for (const std::string& arg : Argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) Fail("wait4");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "info_bench: %s failed with status %d\n", Argv[0].c_str(), status);
    std::exit(2);
  }
  return {seconds, usage.ru_maxrss};
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

} // namespace

int main() {
  const std::string image = TempFile("info_bench");
  try {
    WriteSparseImage(image, ImageBytes);
  } catch (const rtl::Exception& error) {
    std::fprintf(stderr, "info_bench: %s\n", error.Message().c_str());
    return 2;
  }

  const std::vector<std::string> info{SONOLOG_PROGRAM, "--device", "virtual", "info", image};
  const std::vector<std::string> head{"/usr/bin/head", "-c", std::to_string(HeadBytes), image};
  const std::vector<std::string> start{CXX_START_PROGRAM};
  std::printf("info_bench: %s info of a %.0f GiB sparse file against head -c of its first %lld KiB, "
              "median of %d runs each\n",
              SONOLOG_PROGRAM, static_cast<double>(ImageBytes) / (1 << 30), static_cast<long long>(HeadBytes >> 10),
              Runs);
  std::fflush(stdout);

  // One run of each first, so that both programs and their libraries are cached.
  RunProcess(info), RunProcess(head), RunProcess(start);
  std::vector<double> infoTimes, headTimes, startTimes;
  long infoPeakKb = 0, headPeakKb = 0;
  for (int run = 0; run < Runs; ++run) {
    // Alternating the two sides spreads any drift of the machine over both.
    const TRun i = RunProcess(info);
    const TRun h = RunProcess(head);
    const TRun s = RunProcess(start);
    infoTimes.push_back(i.Seconds), headTimes.push_back(h.Seconds), startTimes.push_back(s.Seconds);
    infoPeakKb = std::max(infoPeakKb, i.PeakKB), headPeakKb = std::max(headPeakKb, h.PeakKB);
  }

  const double infoTime = Median(infoTimes), headTime = Median(headTimes), startTime = Median(startTimes);
  const double ratio = infoTime / headTime;
  const double peakMb = infoPeakKb / 1024.0;
  const bool ok = ratio <= MaxRatio && peakMb < MaxPeakMB;
  std::printf("baseline (head -c of the first 64 KiB): %.2f ms, peak %.1f MB\n", headTime * 1e3, headPeakKb / 1024.0);
  std::printf("sonolog info of the 1 GiB file:         %.2f ms, peak %.1f MB\n", infoTime * 1e3, peakMb);
  std::printf("a C++ program's start (cxx_start):      %.2f ms, %.2f times head\n", startTime * 1e3,
              startTime / headTime);
  std::printf("info/head time ratio: %.2f (target <= %.1f)%s\n", ratio, MaxRatio, ratio <= MaxRatio ? "" : "  MISSED");
  std::printf("info peak memory: %.1f MB (target < %.0f MB)%s\n", peakMb, MaxPeakMB,
              peakMb < MaxPeakMB ? "" : "  MISSED");
  return ok ? 0 : 1;
}
