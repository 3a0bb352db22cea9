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

#include "ResidentMemory.h"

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

#include "sonolog/platform/rtl/Streams.h"

using namespace sonolog;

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

using bench::StatusKb;

std::vector<unsigned char> MakeBlock() {
  std::vector<unsigned char> block(BlockSize);
  for (std::size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<unsigned char>(i * 31 + 7);
  }
  return block;
}

TResult AppendToStream() {
  const std::vector<unsigned char> block = MakeBlock();
  TResult r;
  r.StartKb = StatusKb("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  rtl::TMemoryStream stream;
  for (std::int64_t i = 0; i < Blocks; ++i) {
    stream.WriteBuffer(block.data(), BlockSize);
  }
  benchmark::DoNotOptimize(stream.Memory());
  benchmark::ClobberMemory();
  r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.PeakKb = StatusKb("VmHWM");
  r.Capacity = stream.Capacity();
  return r;
}

TResult CopyIntoReservedBlock() {
  const std::vector<unsigned char> block = MakeBlock();
  TResult r;
  r.StartKb = StatusKb("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  auto* memory = static_cast<unsigned char*>(std::malloc(FinalBytes));
  if (memory == nullptr) {
    std::exit(2);
  }
  for (std::int64_t i = 0; i < Blocks; ++i) {
    std::memcpy(memory + i * BlockSize, block.data(), BlockSize);
  }
  benchmark::DoNotOptimize(memory);
  benchmark::ClobberMemory();
  r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.PeakKb = StatusKb("VmHWM");
  r.Capacity = FinalBytes;
  std::free(memory);
  return r;
}

// Runs Measure in a child process and returns what it measured.
TResult InChild(TResult (*Measure)()) {
  int pipe[2];
  if (::pipe(pipe) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (child == 0) {
    ::close(pipe[0]);
    const TResult r = Measure();
    const bool sent = ::write(pipe[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    ::_exit(sent ? 0 : 2);
  }
  ::close(pipe[1]);
  TResult r;
  const bool received = ::read(pipe[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "measurement child failed\n");
    std::exit(2);
  }
  return r;
}

} // namespace

int main() {
  std::printf("memory_stream_bench: %lld blocks of %lld bytes = %.1f MiB, best of %d runs each\n",
              static_cast<long long>(Blocks), static_cast<long long>(BlockSize), FinalBytes / MiB, Runs);

  TResult stream, baseline;
  stream.Seconds = baseline.Seconds = 1e9;
  for (int run = 0; run < Runs; ++run) {
    // Alternating the two sides spreads any drift of the machine over both.
    const TResult s = InChild(AppendToStream);
    const TResult b = InChild(CopyIntoReservedBlock);
    stream.Seconds = std::min(stream.Seconds, s.Seconds);
    baseline.Seconds = std::min(baseline.Seconds, b.Seconds);
    if (s.PeakKb - s.StartKb > stream.PeakKb - stream.StartKb) {
      stream.PeakKb = s.PeakKb;
      stream.StartKb = s.StartKb;
      stream.Capacity = s.Capacity;
    }
  }

  const double ratio = stream.Seconds / baseline.Seconds;
  const double grown = (stream.PeakKb - stream.StartKb) * 1024.0 / FinalBytes;
  const double startMb = stream.StartKb * 1024.0 / 1e6;
  const double peakLimitKb = 1.1 * FinalBytes / 1024.0 + 16e6 / 1024.0;
  const bool timeOk = ratio <= 1.5;
  const bool memoryOk = stream.PeakKb <= peakLimitKb;

  std::printf("baseline (memcpy into a malloc'd block, not pre-touched): %.3f s\n", baseline.Seconds);
  std::printf("TMemoryStream.WriteBuffer:                                %.3f s, capacity %.1f MiB\n", stream.Seconds,
              stream.Capacity / MiB);
  std::printf("append ratio: %.2f (target <= 1.5)%s\n", ratio, timeOk ? "" : "  MISSED");
  std::printf("peak memory / final size: %.2f + %.0f MB (target <= 1.1 + 16 MB)%s\n", grown, startMb,
              memoryOk ? "" : "  MISSED");
  return timeOk && memoryOk ? 0 : 1;
}
