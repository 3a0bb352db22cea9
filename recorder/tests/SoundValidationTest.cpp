// SetSoundValid: the statistics text, the playable flag and the event, through
// images loaded into the component.

#include "RecorderFixture.h"
#include "StatisticsCases.h"

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Format.h"

namespace sonolog::recorder::testing {
namespace {

class SoundValidationTest : public RecorderFixture, public ::testing::WithParamInterface<TStatisticsCase> {};

TEST_P(SoundValidationTest, DescribesTheImage) {
  LoadImage(GetParam().Image.Bytes());
  EXPECT_EQ(Sonolog->Statistics(), GetParam().Statistics);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundValidationTest, ::testing::ValuesIn(StatisticsCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

using SetSoundValidTest = RecorderFixture;

TEST_F(SetSoundValidTest, FiresOnceAndJudgesTheFormatWithTheOutputQuery) {
  LoadImage(WaveImage(PcmFormat(2, 16, 44100), 18, 8, 8).Bytes());
  EXPECT_TRUE(Sonolog->SoundValid());
  Driver.AcceptNothing(TWaveDirection::wdOut);
  Sonolog->SetSoundValid();
  EXPECT_FALSE(Sonolog->SoundValid());
  EXPECT_EQ(Events, "Stats;");
  EXPECT_NE(Sonolog->Statistics(), "No Sound bytes available"); // a refused format is no error
}

TEST_F(SetSoundValidTest, ABadHeaderRaisesClearsTheTextAndFiresNothing) {
  LoadImage(WaveImage(PcmFormat(2, 16, 44100), 18, 8, 8).Bytes());
  try {
    LoadImage(TWaveBytes{}.Fill(100, 't').Bytes());
    FAIL() << "no exception";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "Not a Valid Wave File");
  }
  EXPECT_EQ(Sonolog->Statistics(), "No Sound bytes available");
  EXPECT_FALSE(Sonolog->SoundValid());
  EXPECT_EQ(Sonolog->Sound().Size(), 100); // the loaded bytes stay
  EXPECT_EQ(Events, "");
}

// The statistics divide by the byte rate as they always have: a format that
// gives none raises the division by zero that callers and stored behaviour
// know, after the first line, and is kept so.
TEST_F(SetSoundValidTest, NoBytesPerSecondKeepsTheDivisionByZeroAfterTheFirstLine) {
  mm::WAVEFORMATEX block = PcmFormat(1, 8, 11025);
  block.nAvgBytesPerSec = 0;
  EXPECT_THROW(LoadImage(WaveImage(block, 18, 10, 10).Bytes()), rtl::EZeroDivide);
  EXPECT_EQ(Sonolog->Statistics(), "Length: 0 KB\r");
  EXPECT_FALSE(Sonolog->SoundValid());
  EXPECT_THROW(LoadImage(WaveImage(block, 18, 0, 0).Bytes()), rtl::EInvalidOp);
  EXPECT_EQ(Events, "");
}

TEST_F(SetSoundValidTest, NumbersUseTheDecimalSeparatorOfTheSettings) {
  const char separator = rtl::FormatSettings.DecimalSeparator;
  rtl::FormatSettings.DecimalSeparator = ',';
  LoadImage(WaveImage(PcmFormat(1, 8, 11025), 18, 5000, 5000).Bytes());
  rtl::FormatSettings.DecimalSeparator = separator;
  EXPECT_EQ(Sonolog->Statistics(),
            "Length: 4 KB\rTime: 0,45 sec\r11,03 kHz, 1 Channel, 8-bit\r   [format Not compressed]");
}

} // namespace
} // namespace sonolog::recorder::testing
