// Behaviour every stream must share, run against each concrete stream.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/testkit/TempDir.h"

namespace sonolog::rtl {
namespace {

using sonolog::testing::TTempDir;

// Name labels the test instance. Make builds the stream from the fixture's temporary directory, so
// file streams are created inside it.
struct TStreamKind {
  const char* Name;
  std::function<std::unique_ptr<TStream>(const TTempDir&)> Make;
};

// Lets googletest print a parameter by its name instead of by its raw bytes.
void PrintTo(const TStreamKind& Kind, std::ostream* Out) { *Out << Kind.Name; }

class StreamSemantics : public ::testing::TestWithParam<TStreamKind> {
protected:
  // Rewinds and reads exactly Size bytes with ReadBuffer. It leaves the position at the end and
  // raises if fewer bytes arrive.
  std::string ReadAll() {
    const std::int64_t size = FStream->Size();
    std::string text(static_cast<std::size_t>(size), '?');
    FStream->SetPosition(0);
    FStream->ReadBuffer(text.data(), size);
    return text;
  }

  TTempDir FDir;
  // Declared after FDir, so it is built once the directory exists and destroyed before the
  // directory is removed.
  std::unique_ptr<TStream> FStream = GetParam().Make(FDir);
};

TEST_P(StreamSemantics, ReadsAndWritesShareOnePositionAndReadsStopAtTheEnd) {
  FStream->WriteBuffer("hello world", 11);
  EXPECT_EQ(FStream->Position(), 11);
  FStream->SetPosition(6);
  char buffer[16] = {};
  // Read reports a short count instead of raising: 5 of 16 here, then 0 at the end.
  EXPECT_EQ(FStream->Read(buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "world");
  EXPECT_EQ(FStream->Position(), 11);
  EXPECT_EQ(FStream->Read(buffer, sizeof buffer), 0);

  // A write in the middle overwrites and moves the shared position.
  FStream->Seek(-5, TSeekOrigin::soEnd);
  FStream->WriteBuffer("W", 1);
  EXPECT_EQ(FStream->Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "orld");
  EXPECT_EQ(ReadAll(), "hello World");
}

TEST_P(StreamSemantics, WritingPastTheEndGrowsWithZeroBytes) {
  FStream->WriteBuffer("ab", 2);
  EXPECT_EQ(FStream->Seek(3, TSeekOrigin::soCurrent), 5);
  EXPECT_EQ(FStream->Size(), 2) << "seeking alone must not grow the stream";
  FStream->WriteBuffer("c", 1);
  EXPECT_EQ(FStream->Size(), 6);
  EXPECT_EQ(ReadAll(), std::string("ab\0\0\0c", 6));
}

TEST_P(StreamSemantics, ShortTransfersRaiseOnlyFromTheBufferCalls) {
  FStream->WriteBuffer("abc", 3);
  FStream->SetPosition(1);
  char buffer[8];
  // Only 2 bytes remain after position 1. The partial read still consumes them, which is why the
  // position reads 3 after the refused seek to -1.
  EXPECT_THROW(FStream->ReadBuffer(buffer, 3), EReadError);
  EXPECT_THROW(FStream->SetPosition(-1), EStreamError);
  EXPECT_EQ(FStream->Position(), 3) << "a refused seek keeps the position";
}

TEST_P(StreamSemantics, SetSizeTruncatesAndExtendsWithZeros) {
  FStream->WriteBuffer("abcdef", 6);
  FStream->SetSize(2);
  // Truncating to 2 pulls the position from 6 back to the new end.
  EXPECT_EQ(FStream->Position(), 2) << "a position past the new end moves to it";
  FStream->SetSize(4);
  EXPECT_EQ(ReadAll(), std::string("ab\0\0", 4)) << "the cut bytes must not come back";
}

TEST_P(StreamSemantics, CopyFromZeroTakesTheWholeSourceFromItsStart) {
  TMemoryStream source;
  source.WriteBuffer("0123456789", 10);
  FStream->WriteBuffer(">", 1);
  // A count of 0 rewinds the source and copies all 10 bytes. A nonzero count starts at the
  // source's current position: 2 bytes from position 7 give "78". Asking for 5 with only 1 left
  // raises EReadError.
  EXPECT_EQ(FStream->CopyFrom(source, 0), 10);
  source.SetPosition(7);
  EXPECT_EQ(FStream->CopyFrom(source, 2), 2);
  EXPECT_EQ(ReadAll(), ">012345678978");
  EXPECT_THROW(FStream->CopyFrom(source, 5), EReadError);
}

// Runs every test once on a memory stream and once on a file freshly created with fmCreate, naming
// each instance by its kind.
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamSemantics,
    ::testing::Values(TStreamKind{"Memory", [](const TTempDir&) { return std::make_unique<TMemoryStream>(); }},
                      TStreamKind{"File",
                                  [](const TTempDir& Dir) {
                                    return std::make_unique<TFileStream>(Dir.File("stream.bin"), fmCreate);
                                  }}),
    [](const ::testing::TestParamInfo<TStreamKind>& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace sonolog::rtl
