/*
 * Checks that TMemoryStream keeps its data in one contiguous block. The block grows geometrically
 * with bounded slack, is released by Clear, is handed over on move, and shrinks to 64 KiB steps. A
 * failed allocation or a failed load leaves the contents and position as they were. Contents reads
 * the block as text through Memory and Size. TShortStream is a source that reports more bytes than
 * it delivers. TTempDir provides files for saving and loading.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/testkit/TempDir.h"

namespace sonolog::rtl {
namespace {

std::string Contents(const TMemoryStream& S) {
  // Copies exactly Size bytes, so embedded NUL bytes survive the comparison.
  return std::string(static_cast<const char*>(S.Memory()), static_cast<std::size_t>(S.Size()));
}

TEST(MemoryStream, AppendingKeepsOneBlockWithBoundedSlackAndFewMoves) {
  TMemoryStream s;
  EXPECT_EQ(s.Memory(), nullptr);
  EXPECT_EQ(s.Capacity(), 0);

  // Blocks of a size that never lines up with the 64 KiB steps.
  std::vector<unsigned char> block(11024);
  std::set<std::int64_t> capacities;
  constexpr int blocks = 2000; // about 22 MB
  for (int i = 0; i < blocks; ++i) {
    // Each block is filled with the low byte of its index, so the check below can find every block
    // at offset i * 11024.
    std::memset(block.data(), i & 0xFF, block.size());
    s.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
    // Never close to twice the data: a quarter plus one step at most.
    ASSERT_LE(s.Capacity(), s.Size() + s.Size() / 4 + std::int64_t{64} * 1024) << "after block " << i;
    capacities.insert(s.Capacity());
  }
  // Geometric growth: about log(22 MB / 64 KiB) / log(1.25) = 26 steps, where
  // growing by a fixed amount would take hundreds.
  EXPECT_LE(capacities.size(), 30u);

  const auto* bytes = static_cast<const unsigned char*>(s.Memory());
  // Checks every 97th block at its first and last byte, confirming that data written before each
  // reallocation moved with the block.
  for (int i = 0; i < blocks; i += 97) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bytes[std::size_t(i) * 11024], i & 0xFF);
    EXPECT_EQ(bytes[std::size_t(i) * 11024 + 11023], i & 0xFF);
  }
}

TEST(MemoryStream, ClearReleasesTheBlock) {
  TMemoryStream s;
  s.WriteBuffer("data", 4);
  ASSERT_NE(s.Memory(), nullptr);
  s.Clear();
  EXPECT_EQ(s.Memory(), nullptr);
  EXPECT_EQ(s.Capacity(), 0);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
  s.WriteBuffer("x", 1);
  EXPECT_EQ(Contents(s), "x");
}

TEST(MemoryStream, MovingHandsTheBlockOverAndLeavesTheSourceEmpty) {
  TMemoryStream source;
  source.WriteBuffer("sound", 5);
  const void* block = source.Memory();

  TMemoryStream moved(std::move(source));
  EXPECT_EQ(moved.Memory(), block);
  EXPECT_EQ(moved.Position(), 5);
  EXPECT_EQ(Contents(moved), "sound");
  // The moved-from stream is what this test is about.
  EXPECT_EQ(source.Memory(), nullptr); // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(source.Size(), 0);

  TMemoryStream target;
  target.WriteBuffer("old", 3);
  target = std::move(moved); // the old block must be freed, or LeakSanitizer reports it
  EXPECT_EQ(Contents(target), "sound");
  EXPECT_EQ(moved.Capacity(), 0); // NOLINT(bugprone-use-after-move): the moved-from side
}

TEST(MemoryStream, ShrinkingReleasesMemoryAndCapacityNeverDropsBelowSize) {
  TMemoryStream s;
  // Shrinking from 10 MiB to 100 bytes drops the capacity to one 64 KiB step. SetCapacity(0) is
  // then raised back to that step because it must still hold the 100 bytes.
  s.SetSize(10 << 20);
  s.SetSize(100);
  EXPECT_EQ(s.Capacity(), 64 * 1024);
  s.SetCapacity(0);
  EXPECT_EQ(s.Capacity(), 64 * 1024);
  s.SetCapacity(1 << 20);
  EXPECT_EQ(s.Capacity(), 1 << 20);
  EXPECT_EQ(s.Size(), 100);
}

TEST(MemoryStream, OutOfMemoryLeavesTheStreamAsItWas) {
  TMemoryStream s;
  s.WriteBuffer("keep", 4);
  const void* block = s.Memory();
  // Requests of 2^50 bytes fail, while a seek that far succeeds because seeking allocates nothing.
  // The Write needs the block to grow, so it raises instead.
  EXPECT_THROW(s.SetSize(std::int64_t{1} << 50), EOutOfMemory);
  EXPECT_THROW(s.SetCapacity(std::int64_t{1} << 50), EOutOfMemory);
  s.SetPosition(std::int64_t{1} << 50);
  EXPECT_THROW(s.Write("x", 1), EOutOfMemory);
  EXPECT_EQ(s.Memory(), block);
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(Contents(s), "keep");
}

// Claims more bytes than it delivers, as a file truncated while being read.
class TShortStream : public TStream {
public:
  // Delivers at most three 'z' bytes in total, then 0. The count is clamped at zero when a Seek
  // has moved the position past 3.
  std::int64_t Read(void* Buffer, std::int64_t Count) override {
    const std::int64_t n = std::min<std::int64_t>(Count, 3 - FPosition);
    std::memset(Buffer, 'z', static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
    FPosition += std::max<std::int64_t>(n, 0);
    return std::max<std::int64_t>(n, 0);
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  // Ignores the origin and treats every offset as absolute.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin) override { return FPosition = Offset; }
  // Reports 100 bytes, so a loader that trusts Size comes up 97 short.
  std::int64_t Size() const override { return 100; }

private:
  std::int64_t FPosition = 0;
};

TEST(MemoryStream, FailedLoadKeepsTheOldContents) {
  sonolog::testing::TTempDir dir;
  TMemoryStream s;
  s.WriteBuffer("old", 3);
  s.SetPosition(1);

  TShortStream shortStream;
  // A short source raises EReadError, and a missing file or a directory raises EFOpenError. All
  // three leave "old" and position 1 intact.
  EXPECT_THROW(s.LoadFromStream(shortStream), EReadError);
  EXPECT_THROW(s.LoadFromFile(dir.File("missing.wav")), EFOpenError);
  EXPECT_THROW(s.LoadFromFile(dir.Path().string()), EFOpenError);
  EXPECT_EQ(Contents(s), "old");
  EXPECT_EQ(s.Position(), 1);
}

TEST(MemoryStream, SavesAndLoadsWholeFilesWhateverThePosition) {
  sonolog::testing::TTempDir dir;
  TMemoryStream out;
  // Saving from position 4 must still write all ten bytes, including the two NULs, and loading
  // must replace the longer old contents and rewind to 0.
  out.WriteBuffer("RIFF\0\0WAVE", 10);
  out.SetPosition(4);
  out.SaveToFile(dir.File("a.wav"));

  TMemoryStream in;
  in.WriteBuffer("previous contents, longer", 25);
  in.LoadFromFile(dir.File("a.wav"));
  EXPECT_EQ(Contents(in), std::string("RIFF\0\0WAVE", 10));
  EXPECT_EQ(in.Position(), 0);
}

} // namespace
} // namespace sonolog::rtl
