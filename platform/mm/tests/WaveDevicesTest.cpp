// The devices through the wave functions: their numbering, their
// capabilities, opening one by its DeviceID, and finding one by a name.

#include "sonolog/platform/mm/WaveDevices.h"
#include "sonolog/platform/mm/tests/WaveFixture.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

namespace sonolog::mm::tests {
namespace {

using WaveDevicesTest = TWaveFixture;

const std::vector<TWaveDeviceInfo> Microphones = {
    {"Built-in Audio Analog Stereo with a name longer than thirty-one", "alsa_input.builtin", false, false},
    {"USB Microphone", "alsa_input.usb", false, true},
    {"Monitor of Null sink", "nullsink.monitor", true, false},
};

TEST_F(WaveDevicesTest, TheNumberingIsTheLastListingAndCapsDescribeEachDevice) {
  FDriver.SetDevices(wdIn, Microphones);
  ASSERT_EQ(waveInGetNumDevs(), 3u);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  WAVEINCAPSA caps{};
  ASSERT_EQ(waveInGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  // The record's name is cut to 31 characters; WaveDevices has it whole.
  EXPECT_STREQ(caps.szPname, "Built-in Audio Analog Stereo wi");
  EXPECT_EQ(WaveDevices(wdIn)[0].Name, Microphones[0].Name);
  // Every standard format within the default filter: 8 and 16 bits, mono and stereo.
  EXPECT_EQ(DWORD{caps.dwFormats}, 0xFFFu);
  ASSERT_EQ(waveInGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "USB Microphone");
  EXPECT_EQ(waveInGetDevCapsA(3, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveInGetDevCapsA(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);

  // Only what the filter takes counts; a short record gets what fits.
  FDriver.AcceptOnly(wdOut, {Pcm(44100, 2, 16)});
  WAVEOUTCAPSA out{};
  std::memset(&out, 0x55, sizeof out);
  ASSERT_EQ(waveOutGetDevCapsA(0, &out, offsetof(WAVEOUTCAPSA, dwFormats)), MMSYSERR_NOERROR);
  EXPECT_STREQ(out.szPname, "Simulated output");
  EXPECT_EQ(DWORD{out.dwFormats}, 0x55555555u);
  ASSERT_EQ(waveOutGetDevCapsA(0, &out, sizeof out), MMSYSERR_NOERROR);
  EXPECT_EQ(DWORD{out.dwFormats}, WAVE_FORMAT_4S16);
  EXPECT_EQ(DWORD{out.dwSupport}, WAVECAPS_SAMPLEACCURATE);
}

// An open by DeviceID opens that device; the mapper the driver's default.
// A device that went away after the listing fails its open.
TEST_F(WaveDevicesTest, AnOpenByDeviceIdOpensThatDevice) {
  FDriver.SetDevices(wdIn, Microphones);
  ASSERT_EQ(waveInGetNumDevs(), 3u);
  struct TCase {
    UINT DeviceID;
    MMRESULT Result;
    std::string Opened;
  } cases[] = {
      {2, MMSYSERR_NOERROR, "nullsink.monitor"}, {WAVE_MAPPER, MMSYSERR_NOERROR, ""}, {3, MMSYSERR_BADDEVICEID, ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.DeviceID);
    HWAVEIN handle{};
    const WAVEFORMATEX format = Pcm(8000, 1, 8);
    ASSERT_EQ(waveInOpen(&handle, c.DeviceID, &format, 0, 0, CALLBACK_NULL), c.Result);
    EXPECT_EQ(waveInOpen(nullptr, c.DeviceID, &format, 0, 0, WAVE_FORMAT_QUERY), c.Result);
    if (c.Result != MMSYSERR_NOERROR) continue;
    EXPECT_EQ(FDriver.OpenedDeviceId(wdIn), c.Opened);
    ASSERT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  }
  FDriver.SetDevices(wdIn, {Microphones[0]});
  HWAVEIN handle{};
  const WAVEFORMATEX format = Pcm(8000, 1, 8);
  EXPECT_EQ(waveInOpen(&handle, 1, &format, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  // The next listing numbers what is there now.
  EXPECT_EQ(waveInGetNumDevs(), 1u);
}

TEST(WaveDeviceNames, APersonNamesADeviceByNameIdNumberOrDefault) {
  struct TCase {
    const char* Name;
    std::optional<UINT> Found;
  } cases[] = {{"", WAVE_MAPPER},
               {"default", WAVE_MAPPER},
               {"USB Microphone", 1},
               {"nullsink.monitor", 2},
               {"2", 2},
               {"3", std::nullopt},
               {"usb microphone", std::nullopt},
               {"Monitor of Null", std::nullopt}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FindWaveDevice(Microphones, c.Name), c.Found);
  }
  EXPECT_EQ(WaveDeviceNames(Microphones), Microphones[0].Name + ", USB Microphone, Monitor of Null sink (monitor)");
  EXPECT_EQ(WaveDeviceNames({}), "none");
}

} // namespace
} // namespace sonolog::mm::tests
