#include "SonologDbFixture.h"

#include <algorithm>
#include <cstring>

namespace sonolog::dbrecorder::testing {

std::string WaveImage(std::uint32_t SampleBytes, char Fill) {
  std::string image;
  auto u32 = [&image](std::uint32_t Value) { image.append(reinterpret_cast<const char*>(&Value), 4); };
  auto u16 = [&image](std::uint16_t Value) { image.append(reinterpret_cast<const char*>(&Value), 2); };
  image += "RIFF", u32(38 + SampleBytes), image += "WAVEfmt ", u32(18);
  u16(1), u16(2), u32(44100), u32(176400), u16(4), u16(16), u16(0);
  image += "data", u32(SampleBytes);
  image.append(SampleBytes, Fill);
  return image;
}

SonologDbFixture::SonologDbFixture() : FPreviousDriver(mm::SetWaveDriver(&Driver)) {
  Pump();
  Db.Exec("CREATE TABLE sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
  DataSet.SetDatabaseName(Db.Path());
  DataSet.SetTableName("sounds");
  Source.SetDataSet(&DataSet);
  Spy.SetOnDataChange([this](rtl::TObject*) { Notes += "Data;"; });
  Spy.SetOnEditingChange([this](rtl::TObject*) { Notes += "Editing;"; });
  Spy.SetOnActiveChange([this](rtl::TObject*) { Notes += "Active;"; });
  Spy.SetFieldName("sound");
  Spy.SetDataSource(&Source);

  Sonolog = std::make_unique<TSonologDb>(nullptr);
  rtl::TObject* const component = Sonolog.get();
  Sonolog->SetOnUpdateStatistics([this, component](rtl::TObject* Sender) {
    EXPECT_EQ(Sender, component);
    Events += "Stats;";
  });
  Sonolog->SetOnRecordingDone([this](rtl::TObject*) { Events += "Done;"; });
  Sonolog->SetOnPlayingDone([this](rtl::TObject*) { Events += "Played;"; });
}

SonologDbFixture::~SonologDbFixture() {
  Sonolog.reset();
  Pump();
  mm::SetWaveDriver(FPreviousDriver);
}

std::int64_t SonologDbFixture::AddRecord(const std::string& Name, const std::string& Sound) {
  Db.Exec("INSERT INTO sounds(name) VALUES ('" + Name + "')");
  const std::int64_t id = sqlite3_last_insert_rowid(Db.Handle());
  if (!Sound.empty()) Db.PutBlob("sounds", "sound", id, Sound);
  return id;
}

void SonologDbFixture::OpenAndBind() {
  DataSet.Open();
  Sonolog->SetDatasource(&Source);
  Sonolog->SetFieldName("sound");
  Events.clear();
  Notes.clear();
}

void SonologDbFixture::RecordBytes(std::uint32_t Bytes) {
  ASSERT_TRUE(Sonolog->RecordWave());
  const auto bufferSize = static_cast<std::uint32_t>(Sonolog->BufferSize());
  while (Bytes > 0) {
    const std::uint32_t chunk = std::min(Bytes, bufferSize);
    if (!Driver.DeliverInput(chunk)) {
      ASSERT_GT(app::QueuedMessageCount(), 0u) << "no buffer queued and none coming back";
      Pump();
      continue;
    }
    Bytes -= chunk;
  }
  Pump();
}

void SonologDbFixture::StopRecording() {
  Sonolog->Stop();
  Pump();
}

std::string SonologDbFixture::Image() const {
  const auto& sound = Sonolog->Sound();
  return sound.Size() == 0 ? std::string() : std::string(static_cast<const char*>(sound.Memory()), sound.Size());
}

} // namespace sonolog::dbrecorder::testing
