// Filling format records from the level table and the downward level search.

#include "RecorderFixture.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <cstring>
#include <optional>

namespace sonolog::recorder::testing {
namespace {

// The formats the levels choose from: 8 bits a channel.
mm::WAVEFORMATEX Pcm(int Channels, int Rate) { return PcmFormat(Channels, Channels * 8, Rate); }

// Compares every byte of the two records, so any field that FillWaveFormatEx leaves unwritten
// (still 0xAB from the memset below) makes the formats differ.
bool SameFormat(const mm::WAVEFORMATEX& A, const mm::WAVEFORMATEX& B) { return std::memcmp(&A, &B, sizeof A) == 0; }

using FillWaveFormatExTest = RecorderFixture;

TEST_F(FillWaveFormatExTest, EachLevelGivesItsFormatAndBufferSize) {
  struct TRow {
    int Level, BlockAlign, BytesPerSec, BufferSize;
  };
  // Each level's block alignment is channels times channels, because Pcm gives 8 bits a channel.
  // Level 3, for example, is stereo 22050 Hz: 16 bits, 4-byte blocks, 88200 bytes a second. The
  // buffer sizes double every two levels (1378, 2756, 5512, 11024) and are always whole blocks:
  // 11024 is 2756 blocks of 4 bytes.
  const TRow rows[] = {{0, 1, 11025, 1378}, {1, 4, 44100, 2756}, {2, 1, 22050, 2756},
                       {3, 4, 88200, 5512}, {4, 1, 44100, 5512}, {5, 4, 176400, 11024}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Level);
    mm::WAVEFORMATEX format;
    // Fills the record with junk first, so a field that is not written cannot pass as equal by
    // chance.
    std::memset(&format, 0xAB, sizeof format);
    Sonolog->FillWaveFormatEx(LevelChannels[row.Level], LevelSamplesPerSec[row.Level], format);
    EXPECT_TRUE(SameFormat(format, Pcm(LevelChannels[row.Level], LevelSamplesPerSec[row.Level])));
    // The unary plus hands EXPECT_EQ a plain value instead of a reference to the record's field.
    EXPECT_EQ(+format.nBlockAlign, row.BlockAlign);
    EXPECT_EQ(+format.nAvgBytesPerSec, mm::DWORD(row.BytesPerSec));
    EXPECT_EQ(Sonolog->BufferSize(), row.BufferSize);
    EXPECT_EQ(Sonolog->BufferSize() % format.nBlockAlign, 0);
  }
}

// Zero bits give no bytes per sample, and the block alignment has always been
// divided by them: the division by zero is kept.
TEST_F(FillWaveFormatExTest, ValuesOutsideTheFieldsRaiseAndZeroBitsKeepTheDivisionByZero) {
  mm::WAVEFORMATEX format{};
  EXPECT_THROW(Sonolog->FillWaveFormatEx(-1, 11025, format), rtl::ERangeError);
  EXPECT_THROW(Sonolog->FillWaveFormatEx(8192, 11025, format), rtl::ERangeError);   // 65536 bits
  EXPECT_THROW(Sonolog->FillWaveFormatEx(1, -5, format), rtl::ERangeError);         // negative rate
  // Two channels give 16 bits, or 4 bytes a frame, and 600000000 times 4 is 2.4e9, which is past
  // the largest int.
  EXPECT_THROW(Sonolog->FillWaveFormatEx(2, 600000000, format), rtl::EIntOverflow); // rate x 4
  EXPECT_THROW(Sonolog->FillWaveFormatEx(0, 11025, format), rtl::EDivByZero);       // no bytes per sample
}

// One level-search scenario: the recording level asked for, the only level the input accepts,
// whether RecordWave starts, how many input format queries it makes and the buffer size left
// afterwards.
struct TSearchCase {
  const char* Name;
  int Level;
  std::optional<int> OnlyAcceptedLevel; // nothing: the input accepts nothing at all
  bool Started;
  int Queries;
  int BufferSize;
};

// Lets googletest print a case by its name in failure output.
void PrintTo(const TSearchCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LevelSearchTest : public RecorderFixture, public ::testing::WithParamInterface<TSearchCase> {};

TEST_P(LevelSearchTest, TriesFromRecordingLevelDownward) {
  const TSearchCase& c = GetParam();
  if (c.OnlyAcceptedLevel)
    Driver.AcceptOnly(TWaveDirection::wdIn,
                      {Pcm(LevelChannels[*c.OnlyAcceptedLevel], LevelSamplesPerSec[*c.OnlyAcceptedLevel])});
  else
    Driver.AcceptNothing(TWaveDirection::wdIn);
  Sonolog->SetRecordingLevel(c.Level);

  EXPECT_EQ(Sonolog->RecordWave(), c.Started);
  EXPECT_EQ(Driver.QueryCount(TWaveDirection::wdIn), c.Queries);
  EXPECT_EQ(Driver.QueryCount(TWaveDirection::wdOut), 0);
  EXPECT_EQ(Sonolog->BufferSize(), c.BufferSize);
  // The search runs on a local level, so RecordingLevel still reads the requested level even when
  // a lower one was taken.
  EXPECT_EQ(Sonolog->RecordingLevel(), c.Level); // the taken level is not remembered

  // Query i must be level Level - i, so the search steps down one level per refusal and never
  // skips or repeats a level.
  const auto queries = Driver.Queries(TWaveDirection::wdIn);
  for (int i = 0; i < static_cast<int>(queries.size()); ++i)
    EXPECT_TRUE(SameFormat(queries[i], Pcm(LevelChannels[c.Level - i], LevelSamplesPerSec[c.Level - i])));

  if (c.Started) {
    EXPECT_TRUE(Messages.Texts().empty());
    // In a RIFF image the fmt chunk body starts after "RIFF", the size, "WAVE", "fmt " and the
    // chunk size (5 × 4 = 20 bytes), so the stored format must be the one last accepted.
    EXPECT_TRUE(SameFormat(queries.back(), *reinterpret_cast<const mm::WAVEFORMATEX*>(
                                               static_cast<const char*>(Sonolog->Sound().Memory()) + 20)));
    return;
  }
  // A failed search shows one message, leaves the image empty and opens no device.
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{"There are no suitable input devices"});
  EXPECT_EQ(Sonolog->Sound().Size(), 0);
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdIn), 0);
}

// In the second case the input refuses levels 5, 4 and 3 and accepts level 2 on the fourth query,
// which gives level 2's 2756. When nothing is accepted, all six levels are asked and level 0's
// 1378 remains. A negative level asks nothing and leaves a buffer size of 0.
INSTANTIATE_TEST_SUITE_P(Cases, LevelSearchTest,
                         ::testing::Values(TSearchCase{"BestLevelAcceptedAtOnce", 5, 5, true, 1, 11024},
                                           TSearchCase{"Mono22050TakenAfterThreeRefusals", 5, 2, true, 4, 2756},
                                           TSearchCase{"LevelZeroQueriesOnlyLevelZero", 0, 0, true, 1, 1378},
                                           TSearchCase{"NoInputDeviceRefusesAllSix", 5, std::nullopt, false, 6, 1378},
                                           TSearchCase{"BetterFormatThanAskedIsNeverTried", 1, 4, false, 2, 1378},
                                           TSearchCase{"NegativeLevelTriesNothing", -1, 5, false, 0, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// SetRecordingLevel accepts 6 without raising; the range is checked only when RecordWave looks the
// level up.
TEST_F(RecorderFixture, LevelAboveFiveRaisesARangeErrorBeforeAnyQuery) {
  Sonolog->SetRecordingLevel(6);
  EXPECT_THROW(Sonolog->RecordWave(), rtl::ERangeError);
  EXPECT_EQ(Driver.QueryCount(TWaveDirection::wdIn), 0);
  EXPECT_TRUE(Messages.Texts().empty());
  EXPECT_EQ(Sonolog->Sound().Size(), 0);
}

TEST_F(RecorderFixture, FormatQueryAsksOnlyTheDirectionItIsGiven) {
  const mm::WAVEFORMATEX best = Pcm(2, 44100);
  // Only the input refuses, so the output query succeeding shows that wioWaveOut is routed to the
  // output side. Neither query opens a device.
  Driver.AcceptNothing(TWaveDirection::wdIn);
  EXPECT_TRUE(Sonolog->IsWaveFormatSupported(&best, TWaveInOut::wioWaveOut));
  EXPECT_FALSE(Sonolog->IsWaveFormatSupported(&best, TWaveInOut::wioWaveIn));
  EXPECT_EQ(Driver.QueryCount(TWaveDirection::wdOut), 1);
  EXPECT_EQ(Driver.QueryCount(TWaveDirection::wdIn), 1);
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdOut) + Driver.OpenCount(TWaveDirection::wdIn), 0);
}

} // namespace
} // namespace sonolog::recorder::testing
