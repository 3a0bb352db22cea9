#pragma once
// The statistics table: images and the text that SetSoundValid gives for
// each. The recorder's tests check the component against it; the program's
// tests check that `sonolog info`, which reads only a file's head, gives the
// same for every row.

#include "sonolog/testkit/WaveImage.h"

#include <ostream>
#include <vector>

namespace sonolog::recorder::testing {

struct TStatisticsCase {
  const char* Name;
  sonolog::testing::TWaveBytes Image;
  const char* Statistics;
};

inline void PrintTo(const TStatisticsCase& Case, std::ostream* Out) { *Out << Case.Name; }

inline const std::vector<TStatisticsCase>& StatisticsCases() {
  using namespace sonolog::testing;
  static const std::vector<TStatisticsCase> cases{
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
                      "Length: 1 KB\rTime: 0.25 sec\r8.00 kHz, 1 Channel, 8-bit\r   [format Not compressed]"},
  };
  return cases;
}

} // namespace sonolog::recorder::testing
