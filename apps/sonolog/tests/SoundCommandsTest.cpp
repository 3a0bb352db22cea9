// sonolog record and play on the simulated devices, unpaced: the device's
// clock is the number of samples, so the tests run as fast as they can.

#include "SoundCommands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace sonolog {
namespace {

std::vector<char> FileBytes(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A WAV image with an 18-byte format chunk: 46 bytes of header, then the samples.
std::vector<char> WaveFile(std::uint16_t Channels, std::uint16_t Bits, std::uint32_t Rate, std::uint32_t DataSize,
                           std::uint32_t SampleBytes, const char* DataTag = "data") {
  std::vector<char> bytes;
  auto raw = [&bytes](const void* Data, std::size_t Size) {
    bytes.insert(bytes.end(), static_cast<const char*>(Data), static_cast<const char*>(Data) + Size);
  };
  auto u32 = [&raw](std::uint32_t Value) { raw(&Value, 4); };
  auto u16 = [&raw](std::uint16_t Value) { raw(&Value, 2); };
  const std::uint16_t align = Channels * Bits / 8;
  raw("RIFF", 4), u32(38 + SampleBytes), raw("WAVEfmt ", 8), u32(18);
  u16(1), u16(Channels), u32(Rate), u32(Rate * align), u16(align), u16(Bits), u16(0);
  raw(DataTag, 4), u32(DataSize);
  for (std::uint32_t i = 0; i < SampleBytes; ++i) bytes.push_back(char(i % 251));
  return bytes;
}

class SoundCommandsTest : public ::testing::Test {
protected:
  ~SoundCommandsTest() override {
    for (const auto& file : Files) std::remove(file.c_str());
  }
  std::string Path(const std::string& Name) {
    Files.push_back(::testing::TempDir() + "sonolog_sound_" + Name);
    return Files.back();
  }
  std::string Write(const std::string& Name, const std::vector<char>& Bytes) {
    const std::string path = Path(Name);
    std::ofstream(path, std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    return path;
  }

  TSoundDevices Devices{VirtualDevice};
  std::ostringstream Out, Err;
  std::vector<std::string> Files;
};

TEST_F(SoundCommandsTest, RecordHoldsTheSecondsAskedForByTheDevicesClockAndSavesThem) {
  TRecordRequest request;
  request.File = Path("two.wav");
  request.Seconds = 2;
  ASSERT_EQ(RunRecord(Devices, request, Out, Err, false), 0) << Err.str();
  EXPECT_EQ(FileBytes(request.File).size(), 46u + 2 * 176400);
  EXPECT_EQ(Out.str(), "Length: 344 KB\nTime: 2.00 sec\n44.10 kHz, 2 Channel, 16-bit\n"
                       "   [format Not compressed]\noverruns: 0 bytes\n");
}

TEST_F(SoundCommandsTest, RecordReportsARefusalAsAnErrorOfTheFile) {
  TRecordRequest request;
  request.File = Path("none.wav");
  request.Seconds = 1;
  request.Level = -1;
  EXPECT_EQ(RunRecord(Devices, request, Out, Err, false), 1);
  EXPECT_EQ(Err.str(), "sonolog: " + request.File + ": There are no suitable input devices\n");
}

TEST_F(SoundCommandsTest, PlayPlaysTheWholeSoundAndTellsItsBufferSize) {
  const std::vector<char> image = WaveFile(2, 16, 44100, 30000, 30000);
  TPlayRequest request;
  request.File = Write("play.wav", image);
  request.Verbose = true;
  ASSERT_EQ(RunPlay(Devices, request, Out, Err, false), 0) << Err.str();
  EXPECT_EQ(Out.str(), "buffer size: 11024\nplayed 0:00.2\n");
  const std::vector<std::uint8_t> played = Devices.Simulated()->Played();
  EXPECT_EQ(std::vector<char>(played.begin(), played.end()), std::vector<char>(image.begin() + 46, image.end()));
}

TEST_F(SoundCommandsTest, PlayErrorsNameTheFileAndTheMessage) {
  struct TCase {
    const char* Name;
    std::vector<char> Bytes;
    const char* Message;
  };
  const TCase cases[] = {
      {"text.wav", std::vector<char>(100, 't'), "Not a Valid Wave File"},
      {"nodata.wav", WaveFile(1, 8, 11025, 100, 100, "junk"), "data marker not found"},
      {"tiny.wav", WaveFile(1, 8, 11025, 1, 1), "fBufferSize invalid"},
      {"refused.wav", WaveFile(2, 16, 96000, 1000, 1000), "There are no suitable output devices"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Err.str("");
    TPlayRequest request;
    request.File = Write(c.Name, c.Bytes);
    EXPECT_EQ(RunPlay(Devices, request, Out, Err, false), 1);
    EXPECT_EQ(Err.str(), "sonolog: " + request.File + ": " + c.Message + "\n");
  }
}

} // namespace
} // namespace sonolog
