// The playback parse of an image whose "data" chunk lies 100 MiB behind the
// format chunk (a large "junk" chunk between them), so that nearly all of its
// time goes into searching the data tag. The same-run baseline is memchr over
// the same bytes: the junk never holds the byte 0xFF, so memchr for it scans
// the whole range, as fast as the C library can look at memory.
//
// The junk is pseudo-random bytes, like recorded samples: the first byte of
// the tag turns up about every 255 bytes, and the tag itself never.
//
// Target: the search runs at >= 1 GB/s (best of 5). The program exits with 1
// when the target is missed and with 2 when the parse goes wrong.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/recorder/SoundImage.h"

using namespace sonolog;

namespace {

constexpr std::int64_t JunkBytes = 100 << 20;
constexpr std::int64_t SampleBytes = 4096;
constexpr int Runs = 5;
constexpr double GB = 1e9;
constexpr unsigned char Absent = 0xFF;

// Where the search starts: behind the RIFF header and the 18-byte format chunk.
constexpr std::int64_t SearchStart = 12 + 8 + 18;
constexpr std::int64_t DataTagAt = SearchStart + 8 + JunkBytes;
constexpr std::int64_t ImageBytes = DataTagAt + 8 + SampleBytes;

void Put(unsigned char*& At, const char* Tag) {
  std::memcpy(At, Tag, 4);
  At += 4;
}

void Put(unsigned char*& At, std::uint32_t Value) {
  for (int i = 0; i < 4; ++i) {
    *At++ = static_cast<unsigned char>(Value >> (8 * i));
  }
}

void MakeImage(rtl::TMemoryStream& Image) {
  Image.SetSize(ImageBytes);
  auto* bytes = static_cast<unsigned char*>(Image.Memory());
  unsigned char* at = bytes;
  Put(at, "RIFF");
  Put(at, static_cast<std::uint32_t>(ImageBytes - 8));
  Put(at, "WAVE");
  Put(at, "fmt ");
  Put(at, 18u);
  const unsigned char format[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
  std::memcpy(at, format, sizeof format);
  at += sizeof format;
  Put(at, "junk");
  Put(at, static_cast<std::uint32_t>(JunkBytes));

  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  unsigned char* const junkEnd = at + JunkBytes;
  while (at < junkEnd) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    *at++ = static_cast<unsigned char>(state % 255); // never Absent
  }
  // Random bytes spell "data" about once in 4 GB; make sure they never do.
  for (unsigned char* p = bytes + SearchStart; p + 4 <= junkEnd; ++p) {
    if (std::memcmp(p, "data", 4) == 0) {
      p[1] = 'A';
    }
  }

  Put(at, "data");
  Put(at, static_cast<std::uint32_t>(SampleBytes));
  for (std::int64_t i = 0; i < SampleBytes; ++i) {
    *at++ = static_cast<unsigned char>(i);
  }
}

double Since(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

} // namespace

int main() {
  rtl::TMemoryStream image;
  MakeImage(image);
  const auto* bytes = static_cast<const unsigned char*>(image.Memory());
  // The search reads from the start of the junk chunk to the end of the tag.
  const std::int64_t searched = DataTagAt + 4 - SearchStart;
  std::printf("data_search_bench: data tag at %lld, %.1f MiB searched, best of %d runs each\n",
              static_cast<long long>(DataTagAt), searched / double(1 << 20), Runs);

  double search = 1e9, scan = 1e9;
  try {
    for (int run = 0; run < Runs; ++run) {
      auto start = std::chrono::steady_clock::now();
      const recorder::TPlaybackParse parse = recorder::ParseForPlayback(image);
      search = std::min(search, Since(start));
      if (parse.DataSize != SampleBytes || image.Position() != DataTagAt + 8) {
        std::fprintf(stderr, "the parse did not find the data chunk where it is\n");
        return 2;
      }

      start = std::chrono::steady_clock::now();
      const void* found = std::memchr(bytes + SearchStart, Absent, static_cast<std::size_t>(DataTagAt - SearchStart));
      benchmark::DoNotOptimize(found);
      scan = std::min(scan, Since(start));
      if (found != nullptr) {
        std::fprintf(stderr, "the junk holds the byte the baseline scans for\n");
        return 2;
      }
    }
  } catch (const rtl::Exception& error) {
    std::fprintf(stderr, "data_search_bench: %s\n", error.Message().c_str());
    return 2;
  }

  const double searchSpeed = searched / search / GB;
  const double scanSpeed = (DataTagAt - SearchStart) / scan / GB;
  const bool ok = searchSpeed >= 1.0;
  std::printf("baseline (memchr over the same bytes): %.2f GB/s\n", scanSpeed);
  std::printf("ParseForPlayback:                      %.3f s\n", search);
  std::printf("data search: %.2f GB/s (target >= 1 GB/s)%s\n", searchSpeed, ok ? "" : "  MISSED");
  std::printf("data search / memchr: %.2f\n", searchSpeed / scanSpeed);
  return ok ? 0 : 1;
}
