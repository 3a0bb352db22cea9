// Every wave call failing in turn, at each position of the record and play
// sequences: what is shown and raised, which events fire, that no device stays
// open where the driver lets it close, and that every captured byte reaches the
// image. Under the sanitizer build a buffer freed while the driver holds it, or
// one never freed, fails the run as well.

#include "RecorderFixture.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <algorithm>

namespace sonolog::recorder::testing {
namespace {

struct TFaultRow {
  const char* Name;
  TWaveCall Call;
  int First; // the first call number that fails
  int Times; // how many calls in a row fail from there
  mm::MMRESULT Result;
  const char* Raised; // the exception's message, "" for none
  // One letter per message shown: 'E' the device's text for Result,
  // 'R' DeviceNotReleasedText.
  const char* Shown;
  const char* Events; // "Stop;" marks the sequence's Stop of a recording or playback still running
  bool Kept;          // the device refused its release and stays open until destruction
};

void PrintTo(const TFaultRow& Row, std::ostream* Out) { *Out << Row.Name; }

bool IsInputCall(TWaveCall Call) { return Call <= TWaveCall::waveInReset; }

constexpr mm::MMRESULT NoMem = mm::MMSYSERR_NOMEM;
constexpr mm::MMRESULT Lost = mm::WAVERR_DEVICELOST;
constexpr int Portion = 11024; // the buffer size at level 5

class WaveFaultTest : public RecorderFixture, public ::testing::WithParamInterface<TFaultRow> {
protected:
  // RecordWave, up to twelve full buffers, a partly filled one, Stop.
  void RunRecordSequence() {
    if (!Start([this] { return Sonolog->RecordWave(); })) return;
    for (int buffer = 0; buffer < 12 && Driver.DeliverInput(Portion); ++buffer) Pump();
    Driver.FillInput(100);
    if (Sonolog->Recording()) Events += "Stop;";
    Sonolog->Stop();
    Pump();
  }

  // Play, three portions, Pause and Restart, three more, Stop.
  void RunPlaySequence() {
    if (!Start([this] { return Sonolog->Play(); })) return;
    FinishOutputs(3);
    Sonolog->Pause();
    Sonolog->Restart();
    FinishOutputs(3);
    if (Sonolog->Playing()) Events += "Stop;";
    Sonolog->Stop();
    Pump();
  }

  std::vector<std::string> ExpectedTexts(const TFaultRow& Row) const {
    char text[ErrorTextCapacity + 1] = {};
    if (IsInputCall(Row.Call))
      mm::waveInGetErrorTextA(Row.Result, text, ErrorTextCapacity);
    else
      mm::waveOutGetErrorTextA(Row.Result, text, ErrorTextCapacity);
    std::vector<std::string> texts;
    for (const char* code = Row.Shown; *code != '\0'; ++code)
      texts.push_back(*code == 'E' ? std::string(text) : std::string(DeviceNotReleasedText));
    return texts;
  }

  std::string Raised;

private:
  template <class TStart>
  bool Start(TStart StartIt) {
    try {
      return StartIt();
    } catch (const rtl::Exception& e) {
      Raised = e.Message();
      Pump();
      return false;
    }
  }

  void FinishOutputs(int Count) {
    for (int buffer = 0; buffer < Count && Driver.FinishOutput(); ++buffer) Pump();
  }
};

// Each portion played is a whole portion of the image, in the image's order
// (a portion whose refill failed is skipped, never repeated or cut).
::testing::AssertionResult PlayedInOrder(const std::vector<std::uint8_t>& Played,
                                         const std::vector<std::uint8_t>& Samples) {
  std::size_t from = 0;
  for (std::size_t at = 0; at < Played.size(); at += Portion) {
    const std::size_t length = std::min<std::size_t>(Portion, Played.size() - at);
    bool found = false;
    for (; from + length <= Samples.size(); from += Portion)
      if (std::equal(Played.begin() + at, Played.begin() + at + length, Samples.begin() + from)) {
        found = true;
        from += Portion;
        break;
      }
    if (!found) return ::testing::AssertionFailure() << "played portion at " << at << " is not the image's next";
  }
  return ::testing::AssertionSuccess();
}

TEST_P(WaveFaultTest, ShowsReportsAndReleasesAsDecidedAndKeepsEveryByte) {
  const TFaultRow& row = GetParam();
  const bool input = IsInputCall(row.Call);
  const TWaveDirection direction = input ? TWaveDirection::wdIn : TWaveDirection::wdOut;
  if (!input) RecordAndClose(30 * Portion);
  const auto recorded = ImageSamples();

  for (int number = row.First; number < row.First + row.Times; ++number)
    Driver.InjectFault(row.Call, number, row.Result);
  if (input)
    RunRecordSequence();
  else
    RunPlaySequence();

  EXPECT_EQ(Raised, row.Raised);
  EXPECT_EQ(Messages.Texts(), ExpectedTexts(row));
  EXPECT_EQ(Events, row.Events);
  EXPECT_FALSE(Sonolog->Recording());
  EXPECT_FALSE(Sonolog->Playing());
  EXPECT_EQ(Driver.DeviceOpen(direction), row.Kept);

  if (input) {
    // Every byte the device captured, in order, and nothing else.
    const auto samples = ImageSamples();
    EXPECT_EQ(samples.size(), Driver.SignalPosition());
    EXPECT_EQ(TVirtualWaveDriver::FirstSignalMismatch(samples.data(), samples.size(), 0), std::nullopt);
  } else {
    EXPECT_EQ(ImageSamples(), recorded);
    EXPECT_TRUE(PlayedInOrder(Driver.Played(), recorded));
  }

  // A kept device gets its last try at destruction, where the driver heals.
  Sonolog.reset();
  Pump();
  EXPECT_FALSE(Driver.DeviceOpen(direction));
}

const char* const PrepareRaised = "AddRecBuffer: WaveInPrepareHeader() failed!";
const char* const AddRaised = "AddRecBuffer: WaveInAddBuffer() failed!";
const char* const OutPrepareRaised = "AddRecBuffer: WaveOutPrepareHeader() failed!";
const char* const WriteRaised = "AddRecBuffer: WaveOutWrite() failed!";
const char* const Done = "Stop;Stats;Done;";
const char* const Played = "Stop;Played;";
// Ended by the engine itself, before the sequence's Stop.
const char* const EndedDone = "Stats;Done;";
const char* const EndedPlayed = "Played;";

// Recording: 11 prepares and adds, start; requeues from call 12 on; stop,
// reset, 11 unprepares, close. Playback: pause, 11 prepares and writes,
// restart; refills from call 12 on; Pause (pause 2), Restart (restart 2),
// reset, 11 unprepares, close. A release tries each call three times.
INSTANTIATE_TEST_SUITE_P(
    Rows, WaveFaultTest,
    ::testing::Values(
        TFaultRow{"InOpen", TWaveCall::waveInOpen, 1, 1, NoMem, "", "E", "", false},
        TFaultRow{"InFirstPrepare", TWaveCall::waveInPrepareHeader, 1, 1, NoMem, PrepareRaised, "", "", false},
        TFaultRow{"InLastPrepare", TWaveCall::waveInPrepareHeader, 11, 1, NoMem, PrepareRaised, "", "", false},
        TFaultRow{"InFirstAdd", TWaveCall::waveInAddBuffer, 1, 1, NoMem, AddRaised, "", "", false},
        TFaultRow{"InLastAdd", TWaveCall::waveInAddBuffer, 11, 1, NoMem, AddRaised, "", "", false},
        TFaultRow{"InStart", TWaveCall::waveInStart, 1, 1, NoMem, "StartRecording: WaveInStart() failed!", "",
                  EndedDone, false},
        TFaultRow{"InRequeuePrepare", TWaveCall::waveInPrepareHeader, 12, 1, NoMem, "", "E", Done, false},
        TFaultRow{"InRequeueAdd", TWaveCall::waveInAddBuffer, 12, 1, NoMem, "", "E", Done, false},
        // With no buffer left queued the recording ends by itself.
        TFaultRow{"InEveryRequeue", TWaveCall::waveInAddBuffer, 12, 11, NoMem, "", "EEEEEEEEEEE", EndedDone, false},
        TFaultRow{"InRequeueDeviceLost", TWaveCall::waveInAddBuffer, 12, 1, Lost, "", "E", EndedDone, false},
        // The partly filled buffer comes back with the reset instead.
        TFaultRow{"InStop", TWaveCall::waveInStop, 1, 1, NoMem, "", "", Done, false},
        TFaultRow{"InReset", TWaveCall::waveInReset, 1, 1, NoMem, "", "", Done, false},
        TFaultRow{"InResetForGood", TWaveCall::waveInReset, 1, 4, NoMem, "", "R", Done, true},
        TFaultRow{"InUnprepare", TWaveCall::waveInUnprepareHeader, 1, 1, NoMem, "", "", Done, false},
        TFaultRow{"InUnprepareForGood", TWaveCall::waveInUnprepareHeader, 1, 3, NoMem, "", "R", Done, true},
        TFaultRow{"InClose", TWaveCall::waveInClose, 1, 1, NoMem, "", "", Done, false},
        TFaultRow{"InCloseForGood", TWaveCall::waveInClose, 1, 3, NoMem, "", "R", Done, true},

        TFaultRow{"OutOpen", TWaveCall::waveOutOpen, 1, 1, NoMem, "", "E", "", false},
        TFaultRow{"OutPauseWhilePriming", TWaveCall::waveOutPause, 1, 1, NoMem, "", "", Played, false},
        TFaultRow{"OutFirstPrepare", TWaveCall::waveOutPrepareHeader, 1, 1, NoMem, OutPrepareRaised, "", "", false},
        TFaultRow{"OutLastWrite", TWaveCall::waveOutWrite, 11, 1, NoMem, WriteRaised, "", "", false},
        TFaultRow{"OutStart", TWaveCall::waveOutRestart, 1, 1, NoMem, "StartPlaying: WaveOutStart() failed!", "",
                  EndedPlayed, false},
        TFaultRow{"OutRefillPrepare", TWaveCall::waveOutPrepareHeader, 12, 1, NoMem, "", "E", Played, false},
        TFaultRow{"OutRefillWrite", TWaveCall::waveOutWrite, 12, 1, NoMem, "", "E", Played, false},
        TFaultRow{"OutRefillDeviceLost", TWaveCall::waveOutWrite, 12, 1, Lost, "", "E", EndedPlayed, false},
        TFaultRow{"OutPause", TWaveCall::waveOutPause, 2, 1, NoMem, "", "", Played, false},
        TFaultRow{"OutRestart", TWaveCall::waveOutRestart, 2, 1, NoMem, "", "", Played, false},
        TFaultRow{"OutReset", TWaveCall::waveOutReset, 1, 1, NoMem, "", "", Played, false},
        TFaultRow{"OutResetForGood", TWaveCall::waveOutReset, 1, 4, NoMem, "", "R", Played, true},
        TFaultRow{"OutUnprepare", TWaveCall::waveOutUnprepareHeader, 1, 1, NoMem, "", "", Played, false},
        TFaultRow{"OutUnprepareForGood", TWaveCall::waveOutUnprepareHeader, 1, 3, NoMem, "", "R", Played, true},
        TFaultRow{"OutClose", TWaveCall::waveOutClose, 1, 1, NoMem, "", "", Played, false},
        TFaultRow{"OutCloseForGood", TWaveCall::waveOutClose, 1, 3, NoMem, "", "R", Played, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace sonolog::recorder::testing
