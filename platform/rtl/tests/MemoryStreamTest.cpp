#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace rtl {
namespace {

std::string Contents(const TMemoryStream& S) {
  return std::string(static_cast<const char*>(S.Memory()), static_cast<std::size_t>(S.Size()));
}

TEST(MemoryStream, AppendingKeepsOneBlockWithBoundedSlackAndFewMoves) {
  TMemoryStream S;
  EXPECT_EQ(S.Memory(), nullptr);
  EXPECT_EQ(S.Capacity(), 0);

  // Blocks of a size that never lines up with the 64 KiB steps.
  std::vector<unsigned char> Block(11024);
  std::set<std::int64_t> Capacities;
  constexpr int Blocks = 2000; // about 22 MB
  for (int I = 0; I < Blocks; ++I) {
    std::memset(Block.data(), I & 0xFF, Block.size());
    S.WriteBuffer(Block.data(), static_cast<std::int64_t>(Block.size()));
    // Never close to twice the data: a quarter plus one step at most.
    ASSERT_LE(S.Capacity(), S.Size() + S.Size() / 4 + 64 * 1024) << "after block " << I;
    Capacities.insert(S.Capacity());
  }
  // Geometric growth: about log(22 MB / 64 KiB) / log(1.25) = 26 steps, where
  // growing by a fixed amount would take hundreds.
  EXPECT_LE(Capacities.size(), 30u);

  const auto* Bytes = static_cast<const unsigned char*>(S.Memory());
  for (int I = 0; I < Blocks; I += 97) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Bytes[I * 11024], I & 0xFF);
    EXPECT_EQ(Bytes[I * 11024 + 11023], I & 0xFF);
  }
}

TEST(MemoryStream, ClearReleasesTheBlock) {
  TMemoryStream S;
  S.WriteBuffer("data", 4);
  ASSERT_NE(S.Memory(), nullptr);
  S.Clear();
  EXPECT_EQ(S.Memory(), nullptr);
  EXPECT_EQ(S.Capacity(), 0);
  EXPECT_EQ(S.Size(), 0);
  EXPECT_EQ(S.Position(), 0);
  S.WriteBuffer("x", 1);
  EXPECT_EQ(Contents(S), "x");
}

TEST(MemoryStream, MovingHandsTheBlockOverAndLeavesTheSourceEmpty) {
  TMemoryStream Source;
  Source.WriteBuffer("sound", 5);
  const void* Block = Source.Memory();

  TMemoryStream Moved(std::move(Source));
  EXPECT_EQ(Moved.Memory(), Block);
  EXPECT_EQ(Moved.Position(), 5);
  EXPECT_EQ(Contents(Moved), "sound");
  EXPECT_EQ(Source.Memory(), nullptr);
  EXPECT_EQ(Source.Size(), 0);

  TMemoryStream Target;
  Target.WriteBuffer("old", 3);
  Target = std::move(Moved); // the old block must be freed, or LeakSanitizer reports it
  EXPECT_EQ(Contents(Target), "sound");
  EXPECT_EQ(Moved.Capacity(), 0);
}

TEST(MemoryStream, ShrinkingReleasesMemoryAndCapacityNeverDropsBelowSize) {
  TMemoryStream S;
  S.SetSize(10 << 20);
  S.SetSize(100);
  EXPECT_EQ(S.Capacity(), 64 * 1024);
  S.SetCapacity(0);
  EXPECT_EQ(S.Capacity(), 64 * 1024);
  S.SetCapacity(1 << 20);
  EXPECT_EQ(S.Capacity(), 1 << 20);
  EXPECT_EQ(S.Size(), 100);
}

TEST(MemoryStream, OutOfMemoryLeavesTheStreamAsItWas) {
  TMemoryStream S;
  S.WriteBuffer("keep", 4);
  const void* Block = S.Memory();
  EXPECT_THROW(S.SetSize(std::int64_t{1} << 50), EOutOfMemory);
  EXPECT_THROW(S.SetCapacity(std::int64_t{1} << 50), EOutOfMemory);
  S.SetPosition(std::int64_t{1} << 50);
  EXPECT_THROW(S.Write("x", 1), EOutOfMemory);
  EXPECT_EQ(S.Memory(), Block);
  EXPECT_EQ(S.Size(), 4);
  EXPECT_EQ(Contents(S), "keep");
}

// Claims more bytes than it delivers, as a file truncated while being read.
class TShortStream : public TStream {
public:
  std::int64_t Read(void* Buffer, std::int64_t Count) override {
    const std::int64_t N = std::min<std::int64_t>(Count, 3 - FPosition);
    std::memset(Buffer, 'z', static_cast<std::size_t>(std::max<std::int64_t>(N, 0)));
    FPosition += std::max<std::int64_t>(N, 0);
    return std::max<std::int64_t>(N, 0);
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin) override { return FPosition = Offset; }
  std::int64_t Size() const override { return 100; }

private:
  std::int64_t FPosition = 0;
};

TEST(MemoryStream, FailedLoadKeepsTheOldContents) {
  testing_support::TTempDir Dir;
  TMemoryStream S;
  S.WriteBuffer("old", 3);
  S.SetPosition(1);

  TShortStream Short;
  EXPECT_THROW(S.LoadFromStream(Short), EReadError);
  EXPECT_THROW(S.LoadFromFile(Dir.File("missing.wav")), EFOpenError);
  EXPECT_THROW(S.LoadFromFile(Dir.Path().string()), EFOpenError);
  EXPECT_EQ(Contents(S), "old");
  EXPECT_EQ(S.Position(), 1);
}

TEST(MemoryStream, SavesAndLoadsWholeFilesWhateverThePosition) {
  testing_support::TTempDir Dir;
  TMemoryStream Out;
  Out.WriteBuffer("RIFF\0\0WAVE", 10);
  Out.SetPosition(4);
  Out.SaveToFile(Dir.File("a.wav"));

  TMemoryStream In;
  In.WriteBuffer("previous contents, longer", 25);
  In.LoadFromFile(Dir.File("a.wav"));
  EXPECT_EQ(Contents(In), std::string("RIFF\0\0WAVE", 10));
  EXPECT_EQ(In.Position(), 0);
}

} // namespace
} // namespace rtl
