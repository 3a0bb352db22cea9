/*
 * Tests TFileStream against real files in a temporary directory. A failed open or create must
 * raise the matching exception, whose message names the file and the system's reason. The open
 * mode alone must decide read and write access, while extra bits or-ed into it are ignored. Each
 * block closes its stream before the next one reopens the same file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/testkit/MessageOf.h"
#include "sonolog/testkit/TempDir.h"

namespace sonolog::rtl {
namespace {

using sonolog::testing::TTempDir;

using sonolog::testing::MessageOf;

TEST(FileStream, OpenAndCreateErrorsNameTheFileAndTheReason) {
  TTempDir dir;
  const std::string missing = dir.File("missing.wav");
  const std::string inMissingDir = dir.File("no/such/dir.wav");
  const std::string folder = dir.Path().string();

  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream F(missing, fmOpenRead); }),
            "Cannot open file \"" + missing + "\". No such file or directory");
  // Opening a directory for reading fails with the reason "Is a directory".
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream F(folder, fmOpenRead); }),
            "Cannot open file \"" + folder + "\". Is a directory");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream F(inMissingDir, fmCreate); }),
            "Cannot create file \"" + inMissingDir + "\". No such file or directory");
  // SaveToFile reports its failure as a create error; the test only requires the base
  // EFileStreamError.
  EXPECT_EQ(MessageOf<EFileStreamError>([&] { TMemoryStream().SaveToFile(folder); }),
            "Cannot create file \"" + folder + "\". Is a directory");
}

TEST(FileStream, ModesDecideAccessAndShareBitsAreIgnored) {
  TTempDir dir;
  const std::string name = dir.File("take.raw");
  {
    TFileStream create(name, fmCreate);
    create.WriteBuffer("0123456789", 10);
  }
  {
    // The extra bit does not change creation: the existing file is still emptied.
    TFileStream truncate(name, fmCreate | 0x0010);
    EXPECT_EQ(truncate.Size(), 0) << "fmCreate empties an existing file";
    truncate.WriteBuffer("abc", 3);
  }
  {
    TFileStream reader(name, fmOpenRead | 0x0020);
    // A read-only stream rejects writes with EWriteError.
    EXPECT_THROW(reader.WriteBuffer("x", 1), EWriteError);
    char buffer[3];
    reader.ReadBuffer(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
  }
  {
    TFileStream writer(name, fmOpenWrite);
    writer.Seek(0, TSeekOrigin::soEnd);
    writer.WriteBuffer("de", 2);
    char byte;
    writer.SetPosition(0);
    // Read on a write-only stream returns 0 bytes instead of throwing, unlike WriteBuffer on a
    // read-only stream.
    EXPECT_EQ(writer.Read(&byte, 1), 0) << "a write-only stream delivers nothing";
  }
  std::ifstream check(name, std::ios::binary);
  // The file holds "abc" from the truncated write plus "de" appended at the end.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(check), {}), "abcde");
}

} // namespace
} // namespace sonolog::rtl
