#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "MessageOf.h"
#include "TempDir.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace rtl {
namespace {

using testing_support::TTempDir;

using testing_support::MessageOf;

TEST(FileStream, OpenAndCreateErrorsNameTheFileAndTheReason) {
  TTempDir Dir;
  const std::string Missing = Dir.File("missing.wav");
  const std::string InMissingDir = Dir.File("no/such/dir.wav");
  const std::string Folder = Dir.Path().string();

  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream F(Missing, fmOpenRead); }),
            "Cannot open file \"" + Missing + "\". No such file or directory");
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream F(Folder, fmOpenRead); }),
            "Cannot open file \"" + Folder + "\". Is a directory");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream F(InMissingDir, fmCreate); }),
            "Cannot create file \"" + InMissingDir + "\". No such file or directory");
  EXPECT_EQ(MessageOf<EFileStreamError>([&] { TMemoryStream().SaveToFile(Folder); }),
            "Cannot create file \"" + Folder + "\". Is a directory");
}

TEST(FileStream, ModesDecideAccessAndShareBitsAreIgnored) {
  TTempDir Dir;
  const std::string Name = Dir.File("take.raw");
  {
    TFileStream Create(Name, fmCreate);
    Create.WriteBuffer("0123456789", 10);
  }
  {
    TFileStream Truncate(Name, fmCreate | 0x0010);
    EXPECT_EQ(Truncate.Size(), 0) << "fmCreate empties an existing file";
    Truncate.WriteBuffer("abc", 3);
  }
  {
    TFileStream Reader(Name, fmOpenRead | 0x0020);
    EXPECT_THROW(Reader.WriteBuffer("x", 1), EWriteError);
    char Buffer[3];
    Reader.ReadBuffer(Buffer, 3);
    EXPECT_EQ(std::string(Buffer, 3), "abc");
  }
  {
    TFileStream Writer(Name, fmOpenWrite);
    Writer.Seek(0, TSeekOrigin::soEnd);
    Writer.WriteBuffer("de", 2);
    char Byte;
    Writer.SetPosition(0);
    EXPECT_EQ(Writer.Read(&Byte, 1), 0) << "a write-only stream delivers nothing";
  }
  std::ifstream Check(Name, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(Check), {}), "abcde");
}

} // namespace
} // namespace rtl
