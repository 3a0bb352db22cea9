// SetSoundValid: the statistics text, the playable flag and the event, through
// images loaded into the component.

#include "RecorderFixture.h"
#include "WaveBytes.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace recorder::testing {
namespace {

struct TStatisticsCase {
  const char* Name;
  TWaveBytes Image;
  const char* Statistics;
};

void PrintTo(const TStatisticsCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SoundValidationTest : public RecorderFixture, public ::testing::WithParamInterface<TStatisticsCase> {};

TEST_P(SoundValidationTest, DescribesTheImage) {
  LoadImage(GetParam().Image.Bytes());
  EXPECT_EQ(Sonolog->Statistics(), GetParam().Statistics);
}

mm::WAVEFORMATEX WithCbSize(mm::WAVEFORMATEX Block, mm::WORD CbSize) {
  Block.cbSize = CbSize;
  return Block;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundValidationTest,
    ::testing::Values(
        TStatisticsCase{"EmptyImage", TWaveBytes{}, "No Sound bytes available"},
        TStatisticsCase{"FifteenBytesOfAnything", TWaveBytes{}.Fill(15, 'z'), "No Sound bytes available"},
        TStatisticsCase{"ElevenKiloHertzRoundsUp", WaveImage(PcmFormat(1, 8, 11025), 18, 11025, 11025),
                        "Length: 10 KB\rTime: 1.00 sec\r11.03 kHz, 1 Channel, 8-bit\r   [format Not compressed]"},
        // Exact halves that a 53-bit quotient would put just below the half.
        TStatisticsCase{"RateHalfRoundsAwayFromZero", WaveImage(PcmFormat(1, 8, 8045), 18, 8045, 8045),
                        "Length: 7 KB\rTime: 1.00 sec\r8.05 kHz, 1 Channel, 8-bit\r   [format Not compressed]"},
        TStatisticsCase{"TimeHalfRoundsAwayFromZero", WaveImage(PcmFormat(2, 16, 22050), 18, 3969, 3969),
                        "Length: 3 KB\rTime: 0.05 sec\r22.05 kHz, 2 Channel, 16-bit\r   [format Not compressed]"},
        TStatisticsCase{"KilobytesAreTruncated", WaveImage(PcmFormat(1, 8, 22050), 18, 1023, 1023),
                        "Length: 0 KB\rTime: 0.05 sec\r22.05 kHz, 1 Channel, 8-bit\r   [format Not compressed]"},
        TStatisticsCase{"SixteenByteFormatIsCalledCompressed", WaveImage(PcmFormat(2, 16, 44100), 16, 2048, 2048),
                        "Length: 1 KB\rTime: 0.01 sec\r44.10 kHz, 2 Channel, 16-bit\r   [known compression format]"},
        // Samples are counted from 46 + cbSize: 48 here, for an image of 48 + 2048 bytes.
        TStatisticsCase{"CbSizeMovesTheStartOfTheSamples",
                        WaveImage(WithCbSize(PcmFormat(2, 16, 44100), 2), 20, 2048, 2048),
                        "Length: 2 KB\rTime: 0.01 sec\r44.10 kHz, 2 Channel, 16-bit\r   [known compression format]"},
        // Shorter than 46 + cbSize: the magnitude of the negative count is shown.
        TStatisticsCase{"ShortImageShowsTheMagnitude", WaveImage(WithCbSize(PcmFormat(1, 8, 8000), 2000), 18, 0, 0),
                        "Length: 1 KB\rTime: 0.25 sec\r8.00 kHz, 1 Channel, 8-bit\r   [format Not compressed]"}),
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
  } catch (const rtl::Exception& E) {
    EXPECT_EQ(E.Message(), "Not a Valid Wave File");
  }
  EXPECT_EQ(Sonolog->Statistics(), "No Sound bytes available");
  EXPECT_FALSE(Sonolog->SoundValid());
  EXPECT_EQ(Sonolog->Sound().Size(), 100); // the loaded bytes stay
  EXPECT_EQ(Events, "");
}

TEST_F(SetSoundValidTest, NoBytesPerSecondIsAFloatingPointErrorAfterTheFirstLine) {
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
} // namespace recorder::testing
