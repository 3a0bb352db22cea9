// `sonolog info` of a 1 GiB WAV file against `cat` of the file's first 64 KiB,
// both as whole processes (fork, exec, wait), alternated in one run. info
// reads only the file's head and its size, so it should cost about what any
// small program that reads a little of a file costs: the process start and the
// loading of its libraries dominate both sides. The file is sparse: info must
// not read it, and the page cache plays no part.
//
// The simulated devices are used (--device virtual), so that a sound server
// that is slow to answer, or missing, does not enter the measure. The
// program's start alone (`sonolog --help`) is measured beside them, to show
// how much of info's time is the start: loading and relocating the program's
// libraries before main runs. The sound server's client library and the two
// dozen libraries behind it are not among them: the program loads its driver
// module only when it chooses the sound server, which info here does not.
//
// Targets: median time ratio info / cat <= 4, and info's peak resident memory
// (the child's ru_maxrss from wait4) under 16 MB. The program exits with 1
// when a target is missed and with 2 when the measurement itself fails.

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

#include "platform/mm/MMSystem.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "recorder/SoundImage.h"

#include "CompletedHeader.h"

namespace {

constexpr std::int64_t ImageBytes = std::int64_t{1} << 30;
constexpr std::int64_t HeadBytes = 64 << 10;
constexpr int Runs = 41;
constexpr double MaxRatio = 4.0;
constexpr double MaxPeakMB = 16.0;

[[noreturn]] void Fail(const char* What) {
  std::perror(What);
  std::exit(2);
}

// Removes the files however the program ends, std::exit included.
struct TTempFiles {
  std::vector<std::string> Names;
  ~TTempFiles() {
    for (const std::string& Name : Names) ::unlink(Name.c_str());
  }
} TempFiles;

std::string TempFile(const char* Stem) {
  std::string Name = (std::filesystem::temp_directory_path() / (std::string(Stem) + "-XXXXXX")).string();
  const int Handle = ::mkstemp(Name.data());
  if (Handle < 0) Fail("mkstemp");
  ::close(Handle);
  TempFiles.Names.push_back(Name);
  return Name;
}

// The recorder's header for an image of Size bytes, then a hole up to Size.
void WriteSparseImage(const std::string& Name, std::int64_t Size) {
  rtl::TMemoryStream Header = bench::CompletedHeader(Size);
  const auto* Bytes = static_cast<const unsigned char*>(Header.Memory());
  const int Handle = ::open(Name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (Handle < 0) Fail("open for writing");
  if (::write(Handle, Bytes, static_cast<std::size_t>(Header.Size())) != Header.Size()) Fail("write");
  if (::ftruncate(Handle, Size) != 0) Fail("ftruncate");
  ::close(Handle);
}

// The first Count bytes of From, as a file of their own.
void CopyHead(const std::string& From, const std::string& To, std::int64_t Count) {
  std::vector<char> Bytes(static_cast<std::size_t>(Count));
  const int In = ::open(From.c_str(), O_RDONLY | O_CLOEXEC);
  const int Out = ::open(To.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (In < 0 || Out < 0) Fail("open");
  if (::read(In, Bytes.data(), Bytes.size()) != Count || ::write(Out, Bytes.data(), Bytes.size()) != Count)
    Fail("copy");
  ::close(In);
  ::close(Out);
}

struct TRun {
  double Seconds;
  long PeakKB;
};

// Runs Argv with standard output and error on /dev/null; it must exit with 0.
TRun RunProcess(const std::vector<std::string>& Argv) {
  std::vector<char*> Args;
  for (const std::string& Arg : Argv) Args.push_back(const_cast<char*>(Arg.c_str()));
  Args.push_back(nullptr);
  const auto Start = std::chrono::steady_clock::now();
  const pid_t Child = ::fork();
  if (Child < 0) Fail("fork");
  if (Child == 0) {
    const int Null = ::open("/dev/null", O_WRONLY);
    ::dup2(Null, STDOUT_FILENO);
    ::dup2(Null, STDERR_FILENO);
    ::execv(Args[0], Args.data());
    ::_exit(127);
  }
  int Status = 0;
  struct rusage Usage {};
  if (::wait4(Child, &Status, 0, &Usage) != Child) Fail("wait4");
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    std::fprintf(stderr, "info_bench: %s failed with status %d\n", Argv[0].c_str(), Status);
    std::exit(2);
  }
  return {Seconds, Usage.ru_maxrss};
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

} // namespace

int main() {
  const std::string Image = TempFile("info_bench");
  const std::string Head = TempFile("info_bench-head");
  try {
    WriteSparseImage(Image, ImageBytes);
  } catch (const rtl::Exception& Error) {
    std::fprintf(stderr, "info_bench: %s\n", Error.Message().c_str());
    return 2;
  }
  CopyHead(Image, Head, HeadBytes);

  const std::vector<std::string> Info{SONOLOG_PROGRAM, "--device", "virtual", "info", Image};
  const std::vector<std::string> Cat{"/bin/cat", Head};
  const std::vector<std::string> Start{SONOLOG_PROGRAM, "--help"};
  std::printf("info_bench: %s info of a %.0f GiB sparse file against cat of its first %lld KiB, "
              "median of %d runs each\n",
              SONOLOG_PROGRAM, static_cast<double>(ImageBytes) / (1 << 30), static_cast<long long>(HeadBytes >> 10),
              Runs);
  std::fflush(stdout);

  // One run of each first, so that both programs and their libraries are cached.
  RunProcess(Info), RunProcess(Cat), RunProcess(Start);
  std::vector<double> InfoTimes, CatTimes, StartTimes;
  long InfoPeakKB = 0, CatPeakKB = 0;
  for (int Run = 0; Run < Runs; ++Run) {
    // Alternating the two sides spreads any drift of the machine over both.
    const TRun I = RunProcess(Info);
    const TRun C = RunProcess(Cat);
    const TRun S = RunProcess(Start);
    InfoTimes.push_back(I.Seconds), CatTimes.push_back(C.Seconds), StartTimes.push_back(S.Seconds);
    InfoPeakKB = std::max(InfoPeakKB, I.PeakKB), CatPeakKB = std::max(CatPeakKB, C.PeakKB);
  }

  const double InfoTime = Median(InfoTimes), CatTime = Median(CatTimes);
  const double Ratio = InfoTime / CatTime;
  const double PeakMB = InfoPeakKB / 1024.0;
  const bool Ok = Ratio <= MaxRatio && PeakMB < MaxPeakMB;
  std::printf("baseline (cat of the first 64 KiB): %.2f ms, peak %.1f MB\n", CatTime * 1e3, CatPeakKB / 1024.0);
  std::printf("sonolog info of the 1 GiB file:     %.2f ms, peak %.1f MB\n", InfoTime * 1e3, PeakMB);
  std::printf("sonolog --help (the program's start): %.2f ms\n", Median(StartTimes) * 1e3);
  std::printf("info/cat time ratio: %.2f (target <= %.0f)%s\n", Ratio, MaxRatio, Ratio <= MaxRatio ? "" : "  MISSED");
  std::printf("info peak memory: %.1f MB (target < %.0f MB)%s\n", PeakMB, MaxPeakMB,
              PeakMB < MaxPeakMB ? "" : "  MISSED");
  return Ok ? 0 : 1;
}
