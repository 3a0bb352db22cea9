// Recording, playback and files against the blob of the current record.

#include "SonologDbFixture.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace sonolog::dbrecorder::testing {
namespace {

using DataAwareRecordingTest = SonologDbFixture;
using sonolog::mm::TWaveDirection;

// The stream is a temporary, so it is closed and flushed at the end of this statement, before the
// caller opens the file by the returned path.
std::string WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
  return Path;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Each writer starts from the stored record in browse state and must leave it in edit state, with
// the blob and the image equal and the database row unchanged, so that posting stays with the
// application.
TEST_F(DataAwareRecordingTest, EachBlobWriteEditsWritesAndHandsOverWithoutPosting) {
  const std::string stored = LevelFiveImage(500, 's');
  AddRecord("one", stored);
  OpenAndBind();
  const std::string loaded = LevelFiveImage(700, 'f');
  const std::string file = WriteFile(Db.File("in.wav"), loaded);
  struct TWriter {
    const char* Name;
    std::function<void()> Write;
    const char* Events;
    std::function<std::string()> Expected;
  };
  // Expected is a function because what the recording close leaves can only be read from the image
  // after that writer has run.
  const TWriter writers[] = {
      {"Clear", [&] { Sonolog->Clear(); }, "Stats;", [] { return std::string(); }},
      {"LoadFromFile", [&] { Sonolog->LoadFromFile(file); }, "Stats;", [&]() -> const std::string& { return loaded; }},
      {"recording close", [&] { RecordBytes(3000), StopRecording(); }, "Stats;Done;", [&] { return Image(); }},
  };
  for (const TWriter& writer : writers) {
    SCOPED_TRACE(writer.Name);
    // The cancel throws away the previous writer's pending edit, and the data change it raises
    // reloads the image from the stored blob, as the next line checks.
    DataSet.Cancel();
    ASSERT_EQ(Image(), stored);
    Events.clear();
    Notes.clear();
    writer.Write();
    EXPECT_EQ(Take(Events), writer.Events);
    EXPECT_EQ(Take(Notes), "Editing;Data;");
    EXPECT_EQ(DataSet.State(), db::TDataSetState::dsEdit);
    EXPECT_EQ(Blob(), writer.Expected());
    EXPECT_EQ(Image(), writer.Expected());
    // Had the component posted, row 1 would already hold the written value instead of the stored
    // one.
    EXPECT_EQ(Db.Get("sounds", "sound", 1), stored) << "the component posted";
  }
  // The application posts; the image is the blob already and stays.
  DataSet.Post();
  EXPECT_EQ(Take(Events), "");
  EXPECT_EQ(Db.Get("sounds", "sound", 1), Image());
  EXPECT_EQ(Image().size(), 46u + 3000);
}

// The record stays in browse state while the recording runs, and the close of the recording puts
// it into edit. The bytes after the 46-byte header must match the simulated signal from its first
// sample onward.
TEST_F(DataAwareRecordingTest, ARecordingOnABrowsedRecordEndsInItsBlob) {
  AddRecord("one", LevelFiveImage(10));
  OpenAndBind();
  RecordBytes(3 * 11024 + 77);
  EXPECT_EQ(DataSet.State(), db::TDataSetState::dsBrowse);
  StopRecording();
  EXPECT_EQ(Events, "Stats;Done;");
  EXPECT_EQ(DataSet.State(), db::TDataSetState::dsEdit);
  const std::string image = Image();
  ASSERT_EQ(image.size(), 46u + 3 * 11024 + 77);
  EXPECT_EQ(TVirtualWaveDriver::FirstSignalMismatch(reinterpret_cast<const std::uint8_t*>(image.data()) + 46,
                                                    image.size() - 46, 0),
            std::nullopt);
  DataSet.Post();
  EXPECT_EQ(Db.Get("sounds", "sound", 1), image);
}

// The simulated driver, with input devices that report Lost dropped bytes, as a
// real device reports an overrun that the stepped devices never have.
class TOverrunDriver final : public mm::TWaveDriver {
public:
  // Forwards every call to the wrapped driver and only replaces the device that a successful open
  // returns, so the recording behaves as usual apart from the reported overrun.
  TOverrunDriver(mm::TWaveDriver& Inner, std::uint64_t Lost) : FInner(Inner), FLost(Lost) {}

  std::string Name() const override { return "overrun"; }
  mm::MMRESULT QueryFormat(TWaveDirection Direction, const mm::WAVEFORMATEX& Format) override {
    return FInner.QueryFormat(Direction, Format);
  }
  std::vector<mm::TWaveDeviceInfo> ListDevices(TWaveDirection Direction) override {
    return FInner.ListDevices(Direction);
  }
  mm::MMRESULT Open(TWaveDirection Direction, const mm::WAVEFORMATEX& Format, const std::string& DeviceId,
                    mm::TWaveBufferSink& Sink, std::unique_ptr<mm::TWaveDevice>& Device) override {
    const mm::MMRESULT result = FInner.Open(Direction, Format, DeviceId, Sink, Device);
    // A failed open leaves Device as the inner driver set it, without the wrapper.
    if (result == mm::MMSYSERR_NOERROR) Device = std::make_unique<TDevice>(std::move(Device), FLost);
    return result;
  }
  mm::MMRESULT BeforeCall(mm::TWaveCall Call) override { return FInner.BeforeCall(Call); }

private:
  class TDevice final : public mm::TWaveDevice {
  public:
    TDevice(std::unique_ptr<mm::TWaveDevice> Inner, std::uint64_t Lost) : FInner(std::move(Inner)), FLost(Lost) {}
    mm::MMRESULT Queue(mm::WAVEHDR* Header) override { return FInner->Queue(Header); }
    mm::MMRESULT Start() override { return FInner->Start(); }
    mm::MMRESULT Stop() override { return FInner->Stop(); }
    mm::MMRESULT Pause() override { return FInner->Pause(); }
    mm::MMRESULT Restart() override { return FInner->Restart(); }
    mm::MMRESULT Reset() override { return FInner->Reset(); }
    mm::MMRESULT Close() override { return FInner->Close(); }
    void HeaderPrepared(mm::WAVEHDR* Header, bool Prepared) override { FInner->HeaderPrepared(Header, Prepared); }
    // Reports the same fixed count for the whole life of the device, whatever was delivered.
    std::uint64_t LostInputBytes() const override { return FLost; }
    std::uint64_t PlayedBytes() const override { return FInner->PlayedBytes(); }

  private:
    std::unique_ptr<mm::TWaveDevice> FInner;
    std::uint64_t FLost;
  };

  mm::TWaveDriver& FInner;
  std::uint64_t FLost;
};

// The data-aware twin reports an overrun of its recording as TSonolog does,
// and nothing once the input device is closed.
TEST_F(DataAwareRecordingTest, ARecordingReportsTheBytesItsInputDeviceLost) {
  AddRecord("one", LevelFiveImage(10));
  OpenAndBind();
  // The wrapper is installed only for this test, and the last line puts the fixture's driver back.
  TOverrunDriver overrun(Driver, 4410);
  mm::SetWaveDriver(&overrun);
  EXPECT_EQ(Sonolog->LostInputBytes(), 0u);
  RecordBytes(1000);
  EXPECT_EQ(Sonolog->LostInputBytes(), 4410u);
  StopRecording();
  EXPECT_EQ(Events, "Stats;Done;");
  // Once the input device is closed, the count reads zero again instead of the wrapper's 4410.
  EXPECT_EQ(Sonolog->LostInputBytes(), 0u);
  mm::SetWaveDriver(&Driver);
}

// The component's image size limit is the engine's: a recording that reaches it
// ends by itself and its complete image goes into the blob.
TEST_F(DataAwareRecordingTest, ARecordingEndedByTheSizeLimitEndsInItsBlob) {
  AddRecord("one", LevelFiveImage(10));
  OpenAndBind();
  // The two deliveries of 11024 bytes together go past this limit. The image that results holds
  // 11424 data bytes, two fewer than the limit allows, and that whole image is what ends up in the
  // blob.
  Sonolog->SetMaxImageSize(46 + 11024 + 402);
  EXPECT_EQ(Sonolog->MaxImageSize(), 46 + 11024 + 402);
  ASSERT_TRUE(Sonolog->RecordWave());
  ASSERT_TRUE(Driver.DeliverInput(11024));
  ASSERT_TRUE(Driver.DeliverInput(11024));
  Pump();
  EXPECT_FALSE(Sonolog->Recording());
  EXPECT_TRUE(Sonolog->ImageLimitReached());
  EXPECT_EQ(Events, "Stats;Done;");
  ASSERT_EQ(Image().size(), 46u + 11024 + 400);
  EXPECT_EQ(Blob(), Image());
}

// Events are cleared after the append, so that only the recording's own events are counted.
// Because the inserted record is already being edited, the close writes the blob without calling
// Edit, and the state stays dsInsert.
TEST_F(DataAwareRecordingTest, ARecordingOnAnInsertedRecordIsValidatedTwice) {
  OpenAndBind();
  DataSet.Append();
  Events.clear();
  RecordBytes(5000);
  StopRecording();
  EXPECT_EQ(Events, "Stats;Stats;Done;");
  EXPECT_EQ(DataSet.State(), db::TDataSetState::dsInsert);
  EXPECT_EQ(Blob(), Image());
  DataSet.Post();
  EXPECT_EQ(Db.Get("sounds", "sound", 1), Image());
  EXPECT_EQ(Image().size(), 46u + 5000);
}

// The read-only check in BeforeRecord runs before any format is queried, so the input driver is
// never asked.
TEST_F(DataAwareRecordingTest, RefusalsComeBeforeAnythingIsTouched) {
  AddRecord("one", LevelFiveImage(100));
  OpenAndBind();
  DataSet.SetReadOnly(true);
  EXPECT_EQ(MessageOf([&] { Sonolog->RecordWave(); }), "Field can not be modified!");
  EXPECT_EQ(Driver.QueryCount(TWaveDirection::wdIn), 0);

  // A read-only load does nothing and says nothing.
  Sonolog->LoadFromFile(WriteFile(Db.File("x.wav"), LevelFiveImage(7)));
  EXPECT_EQ(Image(), LevelFiveImage(100));
  EXPECT_EQ(DataSet.State(), db::TDataSetState::dsBrowse);

  // A read-only clear only stops the playback.
  ASSERT_TRUE(Sonolog->Play());
  // Clear stops playback before it checks whether the field can be modified, so the playback ends
  // while the image stays as it was.
  Sonolog->Clear();
  EXPECT_FALSE(Sonolog->Playing());
  EXPECT_EQ(Image(), LevelFiveImage(100));
  Pump();
  EXPECT_EQ(Take(Events), "Played;");
  DataSet.SetReadOnly(false);

  // Without a field: the refusal wins over the range error and over a resume.
  Sonolog->SetRecordingLevel(9);
  ASSERT_TRUE(Sonolog->Play());
  Sonolog->Pause();
  // With no field name the link cannot modify anything, so RecordWave is refused for that reason,
  // not because the level of 9 is out of range.
  Sonolog->SetFieldName("");
  EXPECT_EQ(MessageOf([&] { Sonolog->RecordWave(); }), "Field can not be modified!");
  EXPECT_EQ(MessageOf([&] { Sonolog->Play(); }), "Blob invalid");
  EXPECT_TRUE(Sonolog->Paused());
  EXPECT_EQ(MessageOf([&] { Sonolog->PlaySound(); }), "Blob invalid");
  EXPECT_EQ(MessageOf([&] { Sonolog->SaveToFile(Db.File("out.wav")); }), "Blob invalid");
  EXPECT_EQ(Driver.QueryCount(TWaveDirection::wdIn), 0);
  EXPECT_TRUE(Messages.Texts().empty());
}

TEST_F(DataAwareRecordingTest, LoadSaveAndClearWorkOnTheBlob) {
  AddRecord("one", LevelFiveImage(100, 'a'));
  OpenAndBind();
  // Saving writes the blob, not the image.
  DataSet.Edit();
  DataSet.FieldByName("sound").SetAsString(LevelFiveImage(5, 'z'));
  // The edit state makes DoDataChange return early, so the image keeps the old 'a' sound while
  // SaveToFile writes the blob's new 'z' content.
  Sonolog->SaveToFile(Db.File("blob.wav"));
  EXPECT_EQ(ReadFile(Db.File("blob.wav")), LevelFiveImage(5, 'z'));
  EXPECT_EQ(Image(), LevelFiveImage(100, 'a'));
  DataSet.Cancel();
  Events.clear();

  // A file that is no sound still becomes blob and image; the error follows.
  const std::string text(100, 't');
  // LoadFromFile writes the blob and the image before its last step raises the message, so both
  // already hold the text.
  EXPECT_EQ(MessageOf([&] { Sonolog->LoadFromFile(WriteFile(Db.File("text.wav"), text)); }), "Not a Valid Wave File");
  EXPECT_EQ(Blob(), text);
  EXPECT_EQ(Image(), text);
  EXPECT_EQ(Sonolog->Statistics(), "No Sound bytes available");
  EXPECT_FALSE(Sonolog->SoundValid());
  EXPECT_EQ(Take(Events), "");

  // A file that cannot be opened changes neither.
  EXPECT_THROW(Sonolog->LoadFromFile(Db.File("missing.wav")), rtl::EFOpenError);
  EXPECT_EQ(Blob(), text);

  Sonolog->Clear();
  EXPECT_EQ(Blob(), "");
  EXPECT_EQ(Image(), "");
  EXPECT_EQ(Sonolog->Statistics(), "No Sound bytes available");
  EXPECT_EQ(Take(Events), "Stats;");
  // An empty blob still produces a file; it exists and has zero bytes.
  Sonolog->SaveToFile(Db.File("empty.wav"));
  struct stat status {};
  ASSERT_EQ(::stat(Db.File("empty.wav").c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 0);
}

// Plays through the simulated output, finishing its buffers from another
// thread while PlaySound blocks; returns the bytes played.
std::vector<std::uint8_t> PlayedBy(TVirtualWaveDriver& Driver, const std::function<void()>& PlaySound) {
  // The helper thread keeps finishing output buffers until PlaySound returns, and it is joined
  // before Played is read.
  Driver.ClearPlayed();
  std::atomic<bool> done{false};
  std::thread player([&] {
    while (!done) Driver.FinishOutput();
  });
  PlaySound();
  done = true;
  player.join();
  return Driver.Played();
}

TEST_F(DataAwareRecordingTest, PlaySoundPlaysTheBlobWithItsUnsavedChanges) {
  AddRecord("one", LevelFiveImage(3000, 'a'));
  OpenAndBind();
  DataSet.Edit();
  DataSet.FieldByName("sound").SetAsString(LevelFiveImage(2000, 'b'));
  const auto played = PlayedBy(Driver, [&] { Sonolog->PlaySound(); });
  // Only the 2000 data bytes of the edited, unsaved blob are played, not its header, and PlaySound
  // raises no event.
  EXPECT_EQ(played, std::vector<std::uint8_t>(2000, 'b'));
  EXPECT_FALSE(Sonolog->Playing());
  EXPECT_EQ(Events, "");

  // An image that declares more than the blob holds never reaches the player.
  std::string cut = LevelFiveImage(2000, 'c');
  // The header still declares 2000 data bytes, but only 1000 bytes remain, so the output device
  // must not be opened at all.
  cut.resize(1000);
  DataSet.FieldByName("sound").SetAsString(cut);
  const int opened = Driver.OpenCount(TWaveDirection::wdOut);
  EXPECT_TRUE(PlayedBy(Driver, [&] { Sonolog->PlaySound(); }).empty());
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdOut), opened);
}

} // namespace
} // namespace sonolog::dbrecorder::testing
