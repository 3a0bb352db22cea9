// TMemoryStream::SaveToFile on Windows replaces a file only through a flushed
// file beside it, keeps what it must of the old file and refuses what its
// owner protected.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/testkit/MessageOf.h"
#include "sonolog/testkit/TempDir.h"

namespace sonolog::rtl {
namespace {

using sonolog::testing::MessageOf;
using sonolog::testing::TTempDir;

// Binary mode returns CR, LF and 0x1a bytes exactly as stored; a missing file reads as an empty
// string.
std::string ReadFile(const std::string& Name) {
  std::ifstream file(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

void WriteFile(const std::string& Name, const std::string& Text) { std::ofstream(Name, std::ios::binary) << Text; }

// The tests compare this set against the expected names to show that a save left no temporary file
// in the folder.
std::set<std::string> Entries(const std::filesystem::path& Folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The explicit size keeps embedded NUL bytes, which a C-string constructor would cut off.
TMemoryStream StreamOf(const std::string& Text) {
  TMemoryStream s;
  s.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  return s;
}

TEST(SaveToFile, AReplacedFileGetsTheNewBytesAndKeepsItsHiddenAttribute) {
  TTempDir dir;
  const std::string name = dir.File("take.wav");
  WriteFile(name, "a longer old recording");
  // SetFileAttributesA replaces the whole attribute set, so the file is hidden and not read-only,
  // and the save may replace it.
  ASSERT_TRUE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_HIDDEN));
  // Bytes that text mode would change on the way to the disk.
  const std::string bytes("new\r\n\n\x1a\0end", 11);
  StreamOf(bytes).SaveToFile(name);
  // The comparison uses all 11 bytes, the NUL and everything after it included, so any translation
  // or truncation on the way to the disk fails here.
  EXPECT_EQ(ReadFile(name), bytes);
  EXPECT_NE(GetFileAttributesA(name.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"take.wav"});

  // A new file has no old attributes to keep, so it must not come out hidden.
  StreamOf("fresh").SaveToFile(dir.File("fresh.wav"));
  EXPECT_EQ(ReadFile(dir.File("fresh.wav")), "fresh");
  EXPECT_EQ(GetFileAttributesA(dir.File("fresh.wav").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"take.wav", "fresh.wav"}));
}

TEST(SaveToFile, AReadOnlyFileIsNotReplaced) {
  TTempDir dir;
  const std::string name = dir.File("take.wav");
  WriteFile(name, "keep me");
  ASSERT_TRUE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));
  // The refusal carries the EACCES text and comes before any temporary file exists, which the
  // Entries check below confirms.
  EXPECT_EQ(MessageOf<EFCreateError>([&] { StreamOf("new").SaveToFile(name); }),
            "Cannot create file \"" + name + "\". Permission denied");
  EXPECT_EQ(ReadFile(name), "keep me");
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"take.wav"});
  // Windows deletes no read-only file, so the temporary folder could not go.
  SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(SaveToFile, UncreatableNamesRaiseEFCreateErrorNamingTheFile) {
  TTempDir dir;
  // "folder" exists for the plain "Is a directory" case; "folder-name" never exists, so its two
  // cases are refused for the trailing separator alone, and the empty name reports ENOENT.
  std::filesystem::create_directory(dir.Path() / "folder");
  const struct {
    std::string Name;
    std::string Reason;
  } cases[] = {
      {dir.File("no-such-folder\\take.wav"), "No such file or directory"},
      {dir.File("folder"), "Is a directory"},
      {dir.File("folder-name\\"), "Is a directory"},
      {dir.File("folder-name/"), "Is a directory"},
      {"", "No such file or directory"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(MessageOf<EFCreateError>([&] { StreamOf("x").SaveToFile(testCase.Name); }),
              "Cannot create file \"" + testCase.Name + "\". " + testCase.Reason);
  }
  // Only the folder remains, so no failed save left a file or a temporary file behind.
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"folder"});
}

} // namespace
} // namespace sonolog::rtl
