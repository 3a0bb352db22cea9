// Loading a 1 GiB sound image from a file and validating it, as
// TSonolog::LoadFromFile does (TMemoryStream::LoadFromFile, then the
// validation parse), against the least any loader must do: read() of the same
// file into one malloc'd block of its size. The file is written once and read
// once before the runs, so both sides read it from the page cache, and both
// buffers are fresh and untouched, so both pay the same page faults. The
// clock stops before the memory is freed on either side.
//
// Target: time ratio <= 1.2 (best of 3 each). The program exits with 1 when
// the target is missed and with 2 when the measurement itself fails.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
constexpr int Runs = 3;
constexpr double GB = 1e9;

[[noreturn]] void Fail(const char* What) {
  std::perror(What);
  std::exit(2);
}

// Removes the image file however the program ends, std::exit included, which
// runs the destructors of static objects.
struct TImageFile {
  std::string Name;
  ~TImageFile() {
    if (!Name.empty()) {
      ::unlink(Name.c_str());
    }
  }
} ImageFile;

void WriteAll(int Handle, const void* Bytes, std::size_t Count) {
  const auto* P = static_cast<const char*>(Bytes);
  while (Count > 0) {
    const ssize_t N = ::write(Handle, P, Count);
    if (N <= 0) {
      Fail("write");
    }
    P += N;
    Count -= static_cast<std::size_t>(N);
  }
}

// The recorder's own 46-byte header for 44100 Hz 16-bit stereo PCM with both
// size fields filled in, then samples that are not all zero.
void WriteImage(const std::string& Name) {
  rtl::TMemoryStream Header = bench::CompletedHeader(ImageBytes);
  const auto* HeaderBytes = static_cast<const unsigned char*>(Header.Memory());

  const int Handle = ::open(Name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (Handle < 0) {
    Fail("open for writing");
  }
  WriteAll(Handle, HeaderBytes, static_cast<std::size_t>(Header.Size()));
  std::vector<unsigned char> Chunk(8 << 20);
  for (std::size_t I = 0; I < Chunk.size(); ++I) {
    Chunk[I] = static_cast<unsigned char>(I * 131 + (I >> 9));
  }
  for (std::int64_t Left = ImageBytes - Header.Size(); Left > 0;) {
    const std::size_t N = static_cast<std::size_t>(std::min<std::int64_t>(Left, Chunk.size()));
    WriteAll(Handle, Chunk.data(), N);
    Left -= static_cast<std::int64_t>(N);
  }
  // Written back now, so that no write-back competes with the measured runs.
  if (::fdatasync(Handle) != 0 || ::close(Handle) != 0) {
    Fail("fdatasync");
  }
}

// Reads the whole file through one small buffer, which brings every page of
// it into the cache without the page faults of a block of its size.
void WarmCache(const std::string& Name) {
  const int Handle = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) {
    Fail("open for reading");
  }
  std::vector<char> Chunk(8 << 20);
  std::int64_t Total = 0;
  for (ssize_t N; (N = ::read(Handle, Chunk.data(), Chunk.size())) > 0;) {
    Total += N;
  }
  ::close(Handle);
  if (Total != ImageBytes) {
    Fail("read");
  }
}

double Since(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double ReadWithSyscall(const std::string& Name) {
  const auto Start = std::chrono::steady_clock::now();
  const int Handle = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat Info;
  if (Handle < 0 || ::fstat(Handle, &Info) != 0) {
    Fail("open for reading");
  }
  const auto Size = static_cast<std::size_t>(Info.st_size);
  auto* Block = static_cast<char*>(std::malloc(Size));
  if (Block == nullptr) {
    Fail("malloc");
  }
  for (std::size_t Done = 0; Done < Size;) {
    const ssize_t N = ::read(Handle, Block + Done, Size - Done);
    if (N <= 0) {
      Fail("read");
    }
    Done += static_cast<std::size_t>(N);
  }
  ::close(Handle);
  benchmark::DoNotOptimize(Block);
  benchmark::ClobberMemory();
  const double Seconds = Since(Start);
  std::free(Block);
  return Seconds;
}

double LoadAndValidate(const std::string& Name) {
  const auto Start = std::chrono::steady_clock::now();
  rtl::TMemoryStream Image;
  Image.LoadFromFile(Name);
  const recorder::TValidationParse Parse = recorder::ParseForValidation(Image);
  benchmark::DoNotOptimize(Image.Memory());
  benchmark::ClobberMemory();
  const double Seconds = Since(Start);
  if (Image.Size() != ImageBytes || Parse.SampleBytes != ImageBytes - recorder::ImageHeaderSize ||
      Parse.Format.Block.nSamplesPerSec != 44100) {
    std::fprintf(stderr, "the loaded image is not the one written\n");
    std::exit(2);
  }
  return Seconds;
}

} // namespace

int main() {
  ImageFile.Name = (std::filesystem::temp_directory_path() / "image_load_bench-XXXXXX").string();
  const int Handle = ::mkstemp(ImageFile.Name.data());
  if (Handle < 0) {
    ImageFile.Name.clear();
    Fail("mkstemp");
  }
  ::close(Handle);

  std::printf("image_load_bench: %.2f GiB image in %s, best of %d runs each\n",
              static_cast<double>(ImageBytes) / (1 << 30), ImageFile.Name.c_str(), Runs);
  std::fflush(stdout);
  try {
    WriteImage(ImageFile.Name);
    WarmCache(ImageFile.Name);

    double Baseline = 1e9, Stream = 1e9;
    for (int Run = 0; Run < Runs; ++Run) {
      // Alternating the two sides spreads any drift of the machine over both.
      Baseline = std::min(Baseline, ReadWithSyscall(ImageFile.Name));
      Stream = std::min(Stream, LoadAndValidate(ImageFile.Name));
    }

    const double Ratio = Stream / Baseline;
    const bool Ok = Ratio <= 1.2;
    std::printf("baseline (read() of the cached file into a malloc'd block): %.3f s, %.2f GB/s\n", Baseline,
                ImageBytes / Baseline / GB);
    std::printf("TMemoryStream.LoadFromFile + ParseForValidation:            %.3f s, %.2f GB/s\n", Stream,
                ImageBytes / Stream / GB);
    std::printf("load+validate ratio: %.2f (target <= 1.2)%s\n", Ratio, Ok ? "" : "  MISSED");
    return Ok ? 0 : 1;
  } catch (const rtl::Exception& Error) {
    std::fprintf(stderr, "image_load_bench: %s\n", Error.Message().c_str());
    return 2;
  }
}
