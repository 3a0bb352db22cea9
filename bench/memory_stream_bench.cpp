// Appending a long recording to a TMemoryStream, block by block, against the
// best a caller could do by hand: memcpy of the same blocks into one block
// allocated in advance. The baseline block is malloc'd and NOT pre-touched, so
// both sides pay the same page faults for the same final size and the ratio
// shows only what growing costs.
//
// Each measurement runs in a forked child, so every run starts from a fresh
// address space and the stream's peak resident memory (VmHWM) is not mixed
// with the baseline's. The time of a side is the fastest of its runs.
//
// Targets: time ratio <= 1.5; peak resident memory <= 1.1 x final size plus
// 16 MB. The program exits with 1 when a target is missed.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"

namespace {

constexpr std::int64_t BlockSize = 11024;
constexpr std::int64_t TargetBytes = 635LL << 20;
constexpr std::int64_t Blocks = (TargetBytes + BlockSize - 1) / BlockSize;
constexpr std::int64_t FinalBytes = Blocks * BlockSize;
constexpr int Runs = 3;
constexpr double MiB = 1 << 20;

struct TResult {
  double Seconds = 0;
  long StartKb = 0; // resident memory when the run began
  long PeakKb = 0;  // VmHWM when it ended
  std::int64_t Capacity = 0;
};

long StatusKb(const char* Field) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  const std::size_t Length = std::strlen(Field);
  while (std::getline(Status, Line)) {
    if (Line.compare(0, Length, Field) == 0 && Line.size() > Length && Line[Length] == ':') {
      return std::atol(Line.c_str() + Length + 1);
    }
  }
  return -1;
}

std::vector<unsigned char> MakeBlock() {
  std::vector<unsigned char> Block(BlockSize);
  for (std::size_t I = 0; I < Block.size(); ++I) {
    Block[I] = static_cast<unsigned char>(I * 31 + 7);
  }
  return Block;
}

TResult AppendToStream() {
  const std::vector<unsigned char> Block = MakeBlock();
  TResult R;
  R.StartKb = StatusKb("VmRSS");
  const auto Start = std::chrono::steady_clock::now();
  rtl::TMemoryStream Stream;
  for (std::int64_t I = 0; I < Blocks; ++I) {
    Stream.WriteBuffer(Block.data(), BlockSize);
  }
  benchmark::DoNotOptimize(Stream.Memory());
  benchmark::ClobberMemory();
  R.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  R.PeakKb = StatusKb("VmHWM");
  R.Capacity = Stream.Capacity();
  return R;
}

TResult CopyIntoReservedBlock() {
  const std::vector<unsigned char> Block = MakeBlock();
  TResult R;
  R.StartKb = StatusKb("VmRSS");
  const auto Start = std::chrono::steady_clock::now();
  auto* Memory = static_cast<unsigned char*>(std::malloc(FinalBytes));
  if (Memory == nullptr) {
    std::exit(2);
  }
  for (std::int64_t I = 0; I < Blocks; ++I) {
    std::memcpy(Memory + I * BlockSize, Block.data(), BlockSize);
  }
  benchmark::DoNotOptimize(Memory);
  benchmark::ClobberMemory();
  R.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  R.PeakKb = StatusKb("VmHWM");
  R.Capacity = FinalBytes;
  std::free(Memory);
  return R;
}

// Runs Measure in a child process and returns what it measured.
TResult InChild(TResult (*Measure)()) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  const pid_t Child = ::fork();
  if (Child < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (Child == 0) {
    ::close(Pipe[0]);
    const TResult R = Measure();
    const bool Sent = ::write(Pipe[1], &R, sizeof R) == static_cast<ssize_t>(sizeof R);
    ::_exit(Sent ? 0 : 2);
  }
  ::close(Pipe[1]);
  TResult R;
  const bool Received = ::read(Pipe[0], &R, sizeof R) == static_cast<ssize_t>(sizeof R);
  ::close(Pipe[0]);
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  if (!Received || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    std::fprintf(stderr, "measurement child failed\n");
    std::exit(2);
  }
  return R;
}

} // namespace

int main() {
  std::printf("memory_stream_bench: %lld blocks of %lld bytes = %.1f MiB, best of %d runs each\n",
              static_cast<long long>(Blocks), static_cast<long long>(BlockSize), FinalBytes / MiB, Runs);

  TResult Stream, Baseline;
  Stream.Seconds = Baseline.Seconds = 1e9;
  for (int Run = 0; Run < Runs; ++Run) {
    // Alternating the two sides spreads any drift of the machine over both.
    const TResult S = InChild(AppendToStream);
    const TResult B = InChild(CopyIntoReservedBlock);
    Stream.Seconds = std::min(Stream.Seconds, S.Seconds);
    Baseline.Seconds = std::min(Baseline.Seconds, B.Seconds);
    if (S.PeakKb - S.StartKb > Stream.PeakKb - Stream.StartKb) {
      Stream.PeakKb = S.PeakKb;
      Stream.StartKb = S.StartKb;
      Stream.Capacity = S.Capacity;
    }
  }

  const double Ratio = Stream.Seconds / Baseline.Seconds;
  const double Grown = (Stream.PeakKb - Stream.StartKb) * 1024.0 / FinalBytes;
  const double StartMb = Stream.StartKb * 1024.0 / 1e6;
  const double PeakLimitKb = 1.1 * FinalBytes / 1024.0 + 16e6 / 1024.0;
  const bool TimeOk = Ratio <= 1.5;
  const bool MemoryOk = Stream.PeakKb <= PeakLimitKb;

  std::printf("baseline (memcpy into a malloc'd block, not pre-touched): %.3f s\n", Baseline.Seconds);
  std::printf("TMemoryStream.WriteBuffer:                                %.3f s, capacity %.1f MiB\n", Stream.Seconds,
              Stream.Capacity / MiB);
  std::printf("append ratio: %.2f (target <= 1.5)%s\n", Ratio, TimeOk ? "" : "  MISSED");
  std::printf("peak memory / final size: %.2f + %.0f MB (target <= 1.1 + 16 MB)%s\n", Grown, StartMb,
              MemoryOk ? "" : "  MISSED");
  return TimeOk && MemoryOk ? 0 : 1;
}
