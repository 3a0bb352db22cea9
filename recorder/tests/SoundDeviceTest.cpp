// The devices a recorder opens: the default ones, one chosen by number or by
// name, a name that is not there, and a device that goes away before a start.

#include "RecorderFixture.h"

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/SoundImage.h"

namespace sonolog::recorder::testing {
namespace {

class SoundDeviceTest : public RecorderFixture {
protected:
  SoundDeviceTest() {
    Driver.SetDevices(TWaveDirection::wdIn, {{"Built-in Microphone", "builtin", false, true},
                                             {"USB Microphone", "usb", false, false},
                                             {"Monitor of Speakers", "speakers.monitor", true, false}});
    Driver.SetDevices(TWaveDirection::wdOut,
                      {{"Speakers", "speakers", false, true}, {"Headset", "headset", false, false}});
  }

  // Records a buffer and stops; the Id of the input device that was opened.
  std::string RecordedFrom() {
    RecordAndClose(11024);
    return Driver.OpenedDeviceId(TWaveDirection::wdIn);
  }
  std::string PlayedTo() {
    EXPECT_TRUE(Sonolog->Play());
    PlayToTheEnd();
    return Driver.OpenedDeviceId(TWaveDirection::wdOut);
  }
};

TEST_F(SoundDeviceTest, TheDefaultDevicesUntilOthersAreChosenByNumberOrName) {
  EXPECT_EQ(Sonolog->InputDeviceName(), "Built-in Microphone");
  EXPECT_EQ(RecordedFrom(), "");
  EXPECT_EQ(PlayedTo(), "");

  struct TCase {
    const char* Input;
    const char* Output;
    const char* InputId;
    const char* OutputId;
  } cases[] = {{"USB Microphone", "Headset", "usb", "headset"},
               {"speakers.monitor", "speakers", "speakers.monitor", "speakers"},
               {"1", "0", "usb", "speakers"},
               {"default", "", "", ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Input);
    Sonolog->SetInputDevice(std::string(c.Input));
    Sonolog->SetOutputDevice(std::string(c.Output));
    EXPECT_EQ(RecordedFrom(), c.InputId);
    EXPECT_EQ(PlayedTo(), c.OutputId);
  }
  Sonolog->SetInputDevice(2);
  EXPECT_EQ(Sonolog->InputDeviceName(), "Monitor of Speakers");
  EXPECT_EQ(RecordedFrom(), "speakers.monitor");
  EXPECT_TRUE(Messages.Texts().empty());
}

// A name or number that is not there is refused at once, naming the devices
// there are, and the choice stays as it was.
TEST_F(SoundDeviceTest, AnUnknownDeviceIsRefusedNamingTheDevicesThereAre) {
  Sonolog->SetInputDevice(std::string("USB Microphone"));
  try {
    Sonolog->SetInputDevice(std::string("Webcam"));
    ADD_FAILURE() << "no exception";
  } catch (const rtl::Exception& error) {
    EXPECT_EQ(error.Message(), "There is no input device \"Webcam\": the input devices are Built-in Microphone, "
                               "USB Microphone, Monitor of Speakers (monitor)");
  }
  EXPECT_THROW(Sonolog->SetOutputDevice(2), rtl::ERangeError);
  EXPECT_EQ(Sonolog->InputDeviceName(), "USB Microphone");
  EXPECT_EQ(RecordedFrom(), "usb");
}

// A microphone unplugged since it was chosen: the start shows why and
// leaves the image as it was; plugged in again, under another number, it is
// found by its name.
TEST_F(SoundDeviceTest, ADeviceThatWentAwayRefusesTheStartAndIsFoundWhenBack) {
  Sonolog->SetInputDevice(std::string("USB Microphone"));
  Driver.SetDevices(TWaveDirection::wdIn, {{"Built-in Microphone", "builtin", false, true}});
  EXPECT_FALSE(Sonolog->RecordWave());
  ASSERT_EQ(Messages.Texts().size(), 1u);
  EXPECT_EQ(Messages.Texts()[0],
            "There is no input device \"USB Microphone\": the input devices are Built-in Microphone");
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdIn), 0);
  EXPECT_EQ(Sonolog->InputDeviceName(), "");

  Driver.SetDevices(TWaveDirection::wdIn,
                    {{"USB Microphone", "usb-2", false, false}, {"Built-in Microphone", "builtin", false, true}});
  EXPECT_EQ(RecordedFrom(), "usb-2");
}

// A device that goes away while it records (unplugged) ends the recording
// with what it captured, and the message names it; a device that is still
// listed when lost means the sound server went away, which says so.
TEST_F(SoundDeviceTest, ADeviceThatGoesAwayMidRecordingIsNamed) {
  Sonolog->SetInputDevice(std::string("USB Microphone"));
  Sonolog->SetRecordingLevel(5);
  RecordBytes(2 * 11024);
  Driver.SetDevices(TWaveDirection::wdIn, {{"Built-in Microphone", "builtin", false, true}});
  ASSERT_TRUE(Driver.LoseDevice(TWaveDirection::wdIn));
  Pump();
  EXPECT_FALSE(Sonolog->Recording());
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{"The input device \"USB Microphone\" went away: the recording "
                                                       "ended. What was recorded or played so far is kept."});
  EXPECT_EQ(Sonolog->Sound().Size(), ImageHeaderSize + std::int64_t{2} * 11024);
}

} // namespace
} // namespace sonolog::recorder::testing
