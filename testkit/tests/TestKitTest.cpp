// The kit's helpers are what every suite's assertions stand on: an image
// builder that lays out a wrong field, or a checker that lets a bad image
// pass, would make the tests of the readers and recorders pass for nothing.

#include "sonolog/testkit/PumpUntil.h"
#include "sonolog/testkit/Servers.h"
#include "sonolog/testkit/TempDir.h"
#include "sonolog/testkit/WaveImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace sonolog::testing {
namespace {

// Reads a size the way WholeWaveData does, by copying the four bytes into a value in host order,
// so the builder is checked the same way the checker reads it.
std::uint32_t U32At(const std::string& Image, std::size_t At) {
  std::uint32_t value = 0;
  std::memcpy(&value, Image.data() + At, 4);
  return value;
}

// 12 bytes of RIFF header, 8 for the fmt chunk's header, 18 for the format record and 8 for the
// data chunk's header make 46.
TEST(WaveImage, TheDefaultIsTheRecordersHeaderOfFortySixBytes) {
  const std::string image = WaveImage({.SampleBytes = 8, .Fill = 'a'}).Text();
  ASSERT_EQ(image.size(), 46u + 8);
  EXPECT_EQ(image.substr(0, 4), "RIFF");
  // The RIFF size counts everything after its own eight bytes: 54 - 8 = 46.
  EXPECT_EQ(U32At(image, 4), image.size() - 8);
  EXPECT_EQ(image.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32At(image, 16), 18u);
  mm::WAVEFORMATEX format{};
  // The record starts at offset 20, after "RIFF", its size, "WAVE", "fmt " and the chunk size.
  std::memcpy(&format, image.data() + 20, sizeof format);
  EXPECT_EQ(format.wFormatTag, mm::WAVE_FORMAT_PCM);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.nSamplesPerSec, 44100u);
  // PcmFormat derives a frame of 2 * 16 / 8 = 4 bytes, and 44100 * 4 = 176400 bytes a second.
  EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(format.nBlockAlign, 4);
  EXPECT_EQ(format.wBitsPerSample, 16);
  // 20 + 18 = 38, where the data chunk's tag begins.
  EXPECT_EQ(image.substr(38, 4), "data");
  EXPECT_EQ(U32At(image, 42), 8u);
  EXPECT_EQ(image.substr(46), "aaaaaaaa");
  EXPECT_EQ(WholeWaveData(image), 8u);
}

TEST(WaveImage, OddHeadersSayWhatTheyWereAskedTo) {
  // A 16-byte format chunk drops cbSize, a 20-byte one zero-extends the record.
  const std::string short16 = WaveImage({.FormatSize = 16, .SampleBytes = 3}).Text();
  ASSERT_EQ(short16.size(), 44u + 3);
  EXPECT_EQ(U32At(short16, 4), short16.size() - 8);
  EXPECT_EQ(short16.substr(36, 4), "data");
  // Samples writes i * 7 + 1, so i = 0, 1, 2 give 1, 8 and 15.
  EXPECT_EQ(short16.substr(44), "\x01\x08\x0f") << "the counting pattern";

  // A 20-byte format chunk ends at 40, which puts the data tag at 40, its size at 44 and the image
  // at 48 bytes plus 2 samples.
  const std::string long20 = WaveImage(WithCbSize(PcmFormat(1, 8, 8000), 7), 20, 1000, 2).Text();
  ASSERT_EQ(long20.size(), 48u + 2);
  // Offset 36 is 20 + 16, the first byte past the sixteen bytes every format record has.
  EXPECT_EQ(long20.substr(36, 4), std::string("\x07\0\0\0", 4)) << "cbSize, then the zeros that extend it";
  EXPECT_EQ(U32At(long20, 44), 1000u) << "the declared size, not the bytes present";

  // The default 18-byte format keeps the data tag at 38. Samples gives both the declared size, 3,
  // and the bytes.
  const std::string tagged = WaveImage({.Samples = std::string("xyz"), .DataTag = "junk"}).Text();
  EXPECT_EQ(tagged.substr(38), std::string("junk\x03\0\0\0xyz", 11));
}

TEST(WholeWaveData, FailsAnImageWhoseSizesDisagreeWithItsLength) {
  const std::string whole = WaveImage({.SampleBytes = 8}).Text();
  std::string longRiff = whole;
  // Raises the low byte of the RIFF size from 46 to 50, so it claims four bytes the image lacks.
  longRiff[4] = static_cast<char>(longRiff[4] + 4);
  EXPECT_NONFATAL_FAILURE(WholeWaveData(longRiff), "Image.size() - 8");
  // Each call breaks one check: a declared size of 4 with 8 bytes present, 6 bytes that are not
  // whole 4-byte frames, and 45 bytes, one short of a header.
  EXPECT_NONFATAL_FAILURE(WholeWaveData(WaveImage({.SampleBytes = 8, .DataSize = 4}).Text()), "Image.size() - 46");
  EXPECT_NONFATAL_FAILURE(WholeWaveData(WaveImage({.SampleBytes = 6}).Text()), "data % 4");
  EXPECT_NONFATAL_FAILURE(WholeWaveData(whole.substr(0, 45)), "46");
}

// Sets an environment variable for the test's length, or removes it.
class TVariable {
public:
  // The old value is saved before the change, so the destructor can put it back.
  TVariable(const char* Name, const char* Value) : FName(Name) {
    if (const char* old = std::getenv(Name)) FOld = old;
    if (Value != nullptr)
      ::setenv(Name, Value, 1);
    else
      ::unsetenv(Name);
  }
  ~TVariable() {
    if (FOld)
      ::setenv(FName, FOld->c_str(), 1);
    else
      ::unsetenv(FName);
  }
  TVariable(const TVariable&) = delete;
  TVariable& operator=(const TVariable&) = delete;

private:
  // Only the pointer is kept, so Name must outlive the object, as the literals in these tests do.
  const char* FName;
  // Empty when the variable was unset, and the destructor then removes it again.
  std::optional<std::string> FOld;
};

TEST(Servers, OnlyOneRequiresAServer) {
  struct TCase {
    TServer Server;
    const char* Variable;
  };
  for (const TCase c :
       {TCase{TServer::Sound, "SONOLOG_REQUIRE_SOUND_SERVER"}, TCase{TServer::Db, "SONOLOG_REQUIRE_DB_SERVER"},
        TCase{TServer::X, "SONOLOG_REQUIRE_X_SERVER"}}) {
    SCOPED_TRACE(c.Variable);
    // Each value other than exactly "1" leaves the server optional, so the text takes the skip
    // form that names the script.
    for (const char* value : {static_cast<const char*>(nullptr), "", "0", "yes", "10"}) {
      TVariable variable(c.Variable, value);
      EXPECT_FALSE(ServerRequired(c.Server)) << (value ? value : "unset");
      EXPECT_THAT(ServerMissingText(c.Server, "no socket"), ::testing::HasSubstr("no socket (scripts/"));
    }
    // The inner loop's variables have already restored the original value by the time this one
    // sets "1".
    TVariable variable(c.Variable, "1");
    EXPECT_TRUE(ServerRequired(c.Server));
    EXPECT_THAT(ServerMissingText(c.Server, "no socket"),
                ::testing::EndsWith(std::string(", which ") + c.Variable + "=1 requires: no socket"));
  }
}

TEST(Servers, AMissingServerSkipsWhereItIsNotRequired) {
  TVariable variable("SONOLOG_REQUIRE_X_SERVER", nullptr);
  SONOLOG_WITHOUT_SERVER(X, "this test is the server's absence");
  // Reached only if the macro failed to return from the test.
  ADD_FAILURE() << "the test went on past its skip";
}

// What a test that needs the database server does where it is required.
void MissingRequiredDbServer() {
  // This lives in its own function because EXPECT_FATAL_FAILURE cannot refer to a test's local
  // variables. The variable is restored when FAIL returns from here.
  TVariable variable("SONOLOG_REQUIRE_DB_SERVER", "1");
  SONOLOG_WITHOUT_SERVER(Db, "no socket");
}

TEST(Servers, AMissingServerFailsWhereItIsRequired) {
  EXPECT_FATAL_FAILURE(MissingRequiredDbServer(), "which SONOLOG_REQUIRE_DB_SERVER=1 requires: no socket");
}

TEST(TempDir, IsRemovedWithItsFilesAlsoWhenATestThrows) {
  std::filesystem::path kept;
  try {
    TTempDir dir("kit");
    kept = dir.Path();
    // rfind at position 0 returns 0 only when the folder's name starts with the prefix followed by
    // a dash.
    EXPECT_EQ(kept.filename().string().rfind("kit-", 0), 0u);
    std::filesystem::create_directories(dir.File("a/b"));
    std::ofstream(dir.File("a/b/c.txt")) << "left behind";
    throw std::runtime_error("the test's end");
  } catch (const std::runtime_error&) {
  }
  // Makes sure the folder existed before the throw, so the check below cannot pass vacuously.
  ASSERT_FALSE(kept.empty());
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(PumpUntil, DispatchesWhatAnotherThreadPostsUntilDoneHolds) {
  int handled = 0;
  const app::HWND window = app::AllocateHWnd([&handled](app::TMessage&) { ++handled; });
  std::thread poster([window] {
    for (int i = 0; i < 3; ++i) app::PostMessageA(window, app::WM_USER, 0, 0);
  });
  // Pumps until the third message posted from the other thread has been handled.
  EXPECT_TRUE(PumpUntil([&handled] { return handled == 3; }));
  poster.join();
  // Once nothing more is posted, the 20 ms limit runs out and PumpUntil returns false, with no
  // extra message handled.
  EXPECT_FALSE(PumpUntil([&handled] { return handled > 3; }, std::chrono::milliseconds(20)));
  EXPECT_EQ(handled, 3);
  app::DeallocateHWnd(window);
}

} // namespace
} // namespace sonolog::testing
