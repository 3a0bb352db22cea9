// The decisions for a recording whose record changes or goes away before it
// closes: no recorded byte lost, no other record's blob changed.

#include "SonologDbFixture.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <functional>

namespace sonolog::dbrecorder::testing {
namespace {

using RecordChangeTest = SonologDbFixture;

// The recorded bytes of an image are the simulated signal from Start on.
bool HoldsSignal(const std::string& Image, std::size_t SampleBytes, std::uint64_t Start = 0) {
  // Only the size and the bytes after the first 46 are checked; FirstSignalMismatch returning zero
  // means every sample byte matches the simulated signal from Start on.
  if (Image.size() != 46 + SampleBytes) return false;
  return !TVirtualWaveDriver::FirstSignalMismatch(reinterpret_cast<const std::uint8_t*>(Image.data()) + 46, SampleBytes,
                                                  Start);
}

// Every way of leaving record 1 stops the recording, and the bytes recorded plus the 50 still in
// the device (2*11024+300 + 50 = 2*11024+350) go into record 1 before the data set moves.
TEST_F(RecordChangeTest, LeavingTheRecordStoresTheWholeRecordingInItFirst) {
  const std::string other = LevelFiveImage(9000, 'o');
  AddRecord("one", LevelFiveImage(100));
  AddRecord("two", other);
  OpenAndBind();
  const struct {
    const char* Name;
    std::function<void()> Prepare;
    std::function<void()> Leave;
  } leavings[] = {
      {"next", [] {}, [&] { DataSet.Next(); }},
      {"post", [&] { DataSet.Edit(); }, [&] { DataSet.Post(); }},
      {"insert", [] {}, [&] { DataSet.Insert(); }},
      {"refresh", [] {}, [&] { DataSet.Refresh(); }},
  };
  for (const auto& leaving : leavings) {
    SCOPED_TRACE(leaving.Name);
    // Cancel drops the insert or edit that the previous case left open, and First returns to
    // record 1, so every case starts from the same place.
    DataSet.Cancel();
    DataSet.First();
    leaving.Prepare();
    Events.clear();
    // The signal position is taken before recording so the stored bytes can be matched from the
    // sample where this take began.
    const std::uint64_t start = Driver.SignalPosition();
    RecordBytes(2 * 11024 + 300);
    Driver.FillInput(50); // still in the device when the record is left
    leaving.Leave();
    EXPECT_FALSE(Sonolog->Recording());
    EXPECT_TRUE(HoldsSignal(Db.Get("sounds", "sound", 1), 2 * 11024 + 350, start));
    EXPECT_EQ(Db.Get("sounds", "sound", 2), other);
    // Only the first 11 characters are compared, because landing on the other record may add more
    // events after them.
    EXPECT_EQ(Events.substr(0, 11), "Stats;Done;");
  }
  // The move itself went on to the other record, whose sound is shown.
  DataSet.Cancel();
  DataSet.Last();
  EXPECT_EQ(Image(), other);
}

// When the recording cannot be stored, the move that would end it is refused with an exception.
TEST_F(RecordChangeTest, AMoveTheRecordingCannotBeStoredForIsRefused) {
  AddRecord("one", LevelFiveImage(100));
  AddRecord("two", LevelFiveImage(200));
  OpenAndBind();
  RecordBytes(4000);
  // Now nothing may be written: the close's write fails.
  DataSet.SetReadOnly(true);
  EXPECT_EQ(
      [&] {
        try {
          DataSet.Next();
        } catch (const rtl::Exception& e) {
          return e.Message();
        }
        return std::string("moved");
      }(),
      "The recording could not be written to the record");
  // The refusal leaves the cursor on the first record, and the recording is still in the image.
  EXPECT_EQ(DataSet.RecNo(), 0);
  EXPECT_TRUE(HoldsSignal(Image(), 4000));
  ASSERT_EQ(Messages.Texts().size(), 1u);
  // The failed write is also reported once through the message presenter, with the data set's own
  // text.
  EXPECT_EQ(Messages.Texts()[0], "Dataset not in edit or insert mode");
  EXPECT_EQ(Db.Get("sounds", "sound", 1), LevelFiveImage(100));
}

// In each of these losses the recording keeps running; once stopped, its 3000 + 20 bytes stay in
// the image alone, while record 1 and the data set stay as they were.
TEST_F(RecordChangeTest, ARecordingThatLostItsRecordStaysInTheImageOnly) {
  const std::string first = LevelFiveImage(100);
  AddRecord("one", first);
  OpenAndBind();
  const struct {
    const char* Name;
    std::function<void()> Lose;
  } losses[] = {
      {"data set closed", [&] { DataSet.Close(); }},
      {"closed and opened again", [&] { DataSet.Close(), DataSet.Open(); }},
      {"inserted record cancelled", [&] { DataSet.Cancel(); }},
      {"field unbound", [&] { Sonolog->SetFieldName(""); }},
      {"source changed", [&] { Sonolog->SetDatasource(nullptr); }},
  };
  for (const auto& loss : losses) {
    SCOPED_TRACE(loss.Name);
    DataSet.Open();
    Sonolog->SetDatasource(&Source);
    Sonolog->SetFieldName("sound");
    // Only this case needs an inserted record for its Cancel to discard.
    if (std::string(loss.Name) == "inserted record cancelled") DataSet.Insert();
    Events.clear();
    const std::uint64_t start = Driver.SignalPosition();
    RecordBytes(3000);
    loss.Lose();
    // Losing the record does not stop the recording; the explicit StopRecording below ends it.
    EXPECT_TRUE(Sonolog->Recording());
    Driver.FillInput(20);
    StopRecording();
    EXPECT_EQ(Events, "Stats;Done;");
    EXPECT_TRUE(HoldsSignal(Image(), 3020, start));
    EXPECT_EQ(Db.Get("sounds", "sound", 1), first);
    if (DataSet.Active()) {
      EXPECT_EQ(DataSet.State(), db::TDataSetState::dsBrowse);
      EXPECT_EQ(DataSet.RecordCount(), 1);
    }
  }
}

// The cancel throws away the rename, but the recording keeps running; once it stops, the blob
// field holds the image again.
TEST_F(RecordChangeTest, ACancelOfTheRecordsOwnEditLeavesTheImageToTheRecording) {
  AddRecord("one", LevelFiveImage(100));
  OpenAndBind();
  DataSet.Edit();
  DataSet.FieldByName("name").SetAsString("renamed");
  RecordBytes(3000);
  DataSet.Cancel();
  StopRecording();
  EXPECT_EQ(Events, "Stats;Done;");
  EXPECT_TRUE(HoldsSignal(Image(), 3000));
  EXPECT_EQ(Blob(), Image());
  // The Post works, so stopping the recording must have left the data set in an editing state
  // again; the stored name is still "one" because of the earlier cancel.
  DataSet.Post();
  EXPECT_EQ(Db.Get("sounds", "sound", 1), Image());
  EXPECT_EQ(Db.Get("sounds", "name", 1), "one");
}

TEST_F(RecordChangeTest, DestroyingTheComponentWhileRecordingStoresTheRecording) {
  AddRecord("one", LevelFiveImage(100));
  OpenAndBind();
  RecordBytes(2500);
  // Destroying the component stops the recording and writes it into the blob field, leaving the
  // data set in edit state without posting.
  Sonolog.reset();
  EXPECT_EQ(Events, "Stats;Done;");
  EXPECT_EQ(DataSet.State(), db::TDataSetState::dsEdit);
  EXPECT_TRUE(HoldsSignal(Blob(), 2500));
}

} // namespace
} // namespace sonolog::dbrecorder::testing
