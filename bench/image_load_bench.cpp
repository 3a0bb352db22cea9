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

#include "sonolog/platform/mm/MMSystem.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/recorder/SoundImage.h"

#include "CompletedHeader.h"

using namespace sonolog;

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
  const auto* p = static_cast<const char*>(Bytes);
  while (Count > 0) {
    const ssize_t n = ::write(Handle, p, Count);
    if (n <= 0) {
      Fail("write");
    }
    p += n;
    Count -= static_cast<std::size_t>(n);
  }
}

// The recorder's own 46-byte header for 44100 Hz 16-bit stereo PCM with both
// size fields filled in, then samples that are not all zero.
void WriteImage(const std::string& Name) {
  rtl::TMemoryStream header = bench::CompletedHeader(ImageBytes);
  const auto* headerBytes = static_cast<const unsigned char*>(header.Memory());

  const int handle = ::open(Name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (handle < 0) {
    Fail("open for writing");
  }
  WriteAll(handle, headerBytes, static_cast<std::size_t>(header.Size()));
  std::vector<unsigned char> chunk(8 << 20);
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    chunk[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
  }
  for (std::int64_t left = ImageBytes - header.Size(); left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, chunk.size()));
    WriteAll(handle, chunk.data(), n);
    left -= static_cast<std::int64_t>(n);
  }
  // Written back now, so that no write-back competes with the measured runs.
  if (::fdatasync(handle) != 0 || ::close(handle) != 0) {
    Fail("fdatasync");
  }
}

// Reads the whole file through one small buffer, which brings every page of
// it into the cache without the page faults of a block of its size.
void WarmCache(const std::string& Name) {
  const int handle = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) {
    Fail("open for reading");
  }
  std::vector<char> chunk(8 << 20);
  std::int64_t total = 0;
  for (ssize_t n; (n = ::read(handle, chunk.data(), chunk.size())) > 0;) {
    total += n;
  }
  ::close(handle);
  if (total != ImageBytes) {
    Fail("read");
  }
}

double Since(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double ReadWithSyscall(const std::string& Name) {
  const auto start = std::chrono::steady_clock::now();
  const int handle = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (handle < 0 || ::fstat(handle, &info) != 0) {
    Fail("open for reading");
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  auto* block = static_cast<char*>(std::malloc(size));
  if (block == nullptr) {
    Fail("malloc");
  }
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::read(handle, block + done, size - done);
    if (n <= 0) {
      Fail("read");
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(handle);
  benchmark::DoNotOptimize(block);
  benchmark::ClobberMemory();
  const double seconds = Since(start);
  std::free(block);
  return seconds;
}

double LoadAndValidate(const std::string& Name) {
  const auto start = std::chrono::steady_clock::now();
  rtl::TMemoryStream image;
  image.LoadFromFile(Name);
  const recorder::TValidationParse parse = recorder::ParseForValidation(image);
  benchmark::DoNotOptimize(image.Memory());
  benchmark::ClobberMemory();
  const double seconds = Since(start);
  if (image.Size() != ImageBytes || parse.SampleBytes != ImageBytes - recorder::ImageHeaderSize ||
      parse.Format.Block.nSamplesPerSec != 44100) {
    std::fprintf(stderr, "the loaded image is not the one written\n");
    std::exit(2);
  }
  return seconds;
}

} // namespace

int main() {
  ImageFile.Name = (std::filesystem::temp_directory_path() / "image_load_bench-XXXXXX").string();
  const int handle = ::mkstemp(ImageFile.Name.data());
  if (handle < 0) {
    ImageFile.Name.clear();
    Fail("mkstemp");
  }
  ::close(handle);

  std::printf("image_load_bench: %.2f GiB image in %s, best of %d runs each\n",
              static_cast<double>(ImageBytes) / (1 << 30), ImageFile.Name.c_str(), Runs);
  std::fflush(stdout);
  try {
    WriteImage(ImageFile.Name);
    WarmCache(ImageFile.Name);

    double baseline = 1e9, stream = 1e9;
    for (int run = 0; run < Runs; ++run) {
      // Alternating the two sides spreads any drift of the machine over both.
      baseline = std::min(baseline, ReadWithSyscall(ImageFile.Name));
      stream = std::min(stream, LoadAndValidate(ImageFile.Name));
    }

    const double ratio = stream / baseline;
    const bool ok = ratio <= 1.2;
    std::printf("baseline (read() of the cached file into a malloc'd block): %.3f s, %.2f GB/s\n", baseline,
                ImageBytes / baseline / GB);
    std::printf("TMemoryStream.LoadFromFile + ParseForValidation:            %.3f s, %.2f GB/s\n", stream,
                ImageBytes / stream / GB);
    std::printf("load+validate ratio: %.2f (target <= 1.2)%s\n", ratio, ok ? "" : "  MISSED");
    return ok ? 0 : 1;
  } catch (const rtl::Exception& error) {
    std::fprintf(stderr, "image_load_bench: %s\n", error.Message().c_str());
    return 2;
  }
}
