#include "Commands.h"

#include "FormClasses.h"
#include "LiveDisplay.h"
#include "SoundPump.h"
#include "dbrecorder/SonologDb.h"
#include "meter/dbmeter.h"
#include "platform/app/Application.h"
#include "platform/controls/Form.h"
#include "platform/db/Field.h"
#include "platform/db/sqlite/SqliteDataSet.h"
#include "platform/rtl/FormFiles.h"
#include "recorder/LevelTable.h"
#include "recorder/Sonolog.h"
#include "recorder/SoundImage.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>

namespace sonolog {

const char* const DemoForm = "object DemoForm: TForm\n"
                             "  Left = 0\n"
                             "  Top = 0\n"
                             "  Width = 240\n"
                             "  Height = 40\n"
                             "  object Meter: Tdbmeter\n"
                             "    Left = 8\n"
                             "    Top = 8\n"
                             "    Width = 224\n"
                             "    Height = 24\n"
                             "    Style = dsHorizontal\n"
                             "  end\n"
                             "  object Recorder: TSonolog\n"
                             "    RecordingLevel = 5\n"
                             "  end\n"
                             "  object Sounds: TSqliteDataSet\n"
                             "    DatabaseName = 'sonolog-demo.db'\n"
                             "    TableName = 'sounds'\n"
                             "    Active = False\n"
                             "  end\n"
                             "  object SoundsSource: TDataSource\n"
                             "    DataSet = Sounds\n"
                             "  end\n"
                             "  object StoredSound: TSonologDb\n"
                             "    RecordingLevel = 5\n"
                             "    DataField = 'sound'\n"
                             "    Datasource = SoundsSource\n"
                             "  end\n"
                             "end\n";

namespace {

constexpr double RecordSeconds = 3;

std::string Lines(std::string Text) {
  for (char& c : Text)
    if (c == '\r') c = '\n';
  return Text;
}

// A 440 Hz tone that swells and fades, for 16-bit stereo input, so that the
// recording holds a real sound and the meter moves.
std::uint8_t ToneByte(std::uint64_t Position) {
  const std::uint64_t frame = Position / 4;
  const double seconds = double(frame) / 44100.0;
  const double swell = 0.55 + 0.45 * std::sin(2.0 * std::numbers::pi * seconds / 1.5);
  const double value = 30000.0 * swell * std::sin(2.0 * std::numbers::pi * 440.0 * seconds);
  const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value)));
  return Position % 2 == 0 ? std::uint8_t(sample & 0xFF) : std::uint8_t(sample >> 8);
}

// The peak of the last tenth of a second of the image.
int RecentPeak(const rtl::TMemoryStream& Sound) {
  const mm::WAVEFORMATEX format = recorder::StoredFormat(Sound);
  const auto size = static_cast<std::size_t>(Sound.Size());
  const std::size_t header = recorder::ImageHeaderSize;
  if (size <= header) return 0;
  std::size_t span = std::min<std::size_t>(size - header, format.nAvgBytesPerSec / 10);
  span -= span % std::max<std::size_t>(format.nBlockAlign, 1);
  return PeakPercent(static_cast<const char*>(Sound.Memory()) + size - span, span, format);
}

// Gives the sound its time until Done, or fails after Limit seconds of sound
// (or, on a real device, of the clock).
bool RunUntil(TSoundPump& Pump, bool Recording, std::uint32_t BufferBytes, double BytesPerSecond,
              const std::function<bool()>& Done, double Limit) {
  double passed = 0;
  while (!Done()) {
    if (passed > Limit) return false;
    passed += Pump.Step(Recording, BufferBytes, BytesPerSecond);
  }
  return true;
}

void PrepareDatabase(const std::string& File, std::ostream& Out) {
  Out << "Creating the database " << File << " with a table sounds(id, name, sound) and one record...\n";
  db::sqlite::TSqliteDatabase database(File, db::sqlite::TOpenMode::omCreate);
  database.Execute("CREATE TABLE IF NOT EXISTS sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
  database.Execute("DELETE FROM sounds");
  database.Execute("INSERT INTO sounds(name) VALUES('demo')");
}

int Demo(TSoundDevices& Devices, const TDemoSettings& Settings, std::ostream& Out) {
  const std::filesystem::path folder = Settings.Folder;
  if (!Devices.Available()) {
    Out << "No sound system is available: " << Devices.Problem() << ".\n"
        << "The demo uses the simulated devices instead.\n";
    Devices.UseSimulatedDevices();
  }
  Out << "Sound devices: " << Devices.DriverName() << "\n";
  if (auto* simulated = Devices.Simulated()) simulated->SetInputSignal(ToneByte);
  TSoundPump pump(Devices, Settings.Realtime);

  const std::string databaseFile = (folder / "sonolog-demo.db").string();
  PrepareDatabase(databaseFile, Out);

  Out << "Loading the embedded form: a TSonolog, a TSonologDb bound through a TDataSource to the table, "
         "and a Tdbmeter...\n";
  RegisterFormClasses();
  const std::unique_ptr<rtl::TComponent> root(rtl::ReadComponentText(DemoForm, nullptr));
  auto& form = dynamic_cast<controls::TForm&>(*root);
  auto& sonolog = dynamic_cast<recorder::TSonolog&>(*root->FindComponent("Recorder"));
  auto& stored = dynamic_cast<dbrecorder::TSonologDb&>(*root->FindComponent("StoredSound"));
  auto& sounds = dynamic_cast<db::sqlite::TSqliteDataSet&>(*root->FindComponent("Sounds"));
  auto& meter = dynamic_cast<meter::Tdbmeter&>(*root->FindComponent("Meter"));

  Out << "Opening the table sounds of " << databaseFile << "...\n";
  sounds.SetDatabaseName(databaseFile);
  sounds.Open();

  bool recorded = false;
  bool played = false;
  sonolog.SetOnRecordingDone([&recorded](rtl::TObject*) { recorded = true; });
  stored.SetOnPlayingDone([&played](rtl::TObject*) { played = true; });

  Out << "Recording " << RecordSeconds << " s at level " << sonolog.RecordingLevel()
      << " or the best level below it that the input accepts...\n";
  if (!sonolog.RecordWave()) return 1;
  const mm::WAVEFORMATEX format = recorder::StoredFormat(sonolog.Sound());
  const auto rate = double(format.nAvgBytesPerSec);
  const auto wanted = std::int64_t(recorder::ImageHeaderSize + RecordSeconds * rate);
  const int fullScale = meter.GreenMax() + meter.YellowMax() + meter.RedMax();
  int loudest = 0;
  {
    TLiveDisplay display(Out, Settings.Live);
    const bool done = RunUntil(
        pump, true, std::uint32_t(sonolog.BufferSize()), rate,
        [&] {
          const int peak = RecentPeak(sonolog.Sound());
          loudest = std::max(loudest, peak);
          meter.setposition(peak * fullScale / 100);
          display.Show(peak, "recording " + ClockText(double(sonolog.Sound().Size() - recorder::ImageHeaderSize) / rate));
          return sonolog.Sound().Size() >= wanted;
        },
        RecordSeconds + 5);
    sonolog.Stop();
    if (!done || !RunUntil(pump, true, 0, rate, [&] { return recorded; }, 5)) {
      Out << "The recording did not close.\n";
      return 1;
    }
  }
  Out << "Recorded " << sonolog.Sound().Size() << " bytes, loudest " << loudest << " % of full scale.\n";

  const std::string waveFile = (folder / "sonolog-demo.wav").string();
  Out << "Storing the sound into the record: saved to " << waveFile
      << ", loaded into the TSonologDb, which writes the blob, and posted...\n";
  sonolog.SaveToFile(waveFile);
  stored.LoadFromFile(waveFile);
  sounds.Post();
  Out << "The record holds " << static_cast<const db::TBlobField&>(sounds.FieldByName("sound")).BlobSize() << " bytes of sound.\n";

  Out << "Playing it back from the record...\n";
  if (!stored.Play()) return 1;
  if (!RunUntil(pump, false, std::uint32_t(stored.BufferSize()), rate, [&] { return played; }, RecordSeconds + 5)) {
    Out << "The playback did not end.\n";
    return 1;
  }
  Out << "Played back to the end.\n";

  Out << "Statistics of the stored sound:\n" << Lines(stored.Statistics()) << "\n";

  const std::string picture = (folder / "meter.png").string();
  Out << "Writing " << picture << ": the form with the meter at the loudest level...\n";
  meter.setposition(loudest * fullScale / 100);
  form.Repaint();
  form.SaveToFile(picture);

  const std::string formFile = (folder / "sonolog-demo.dfm").string();
  Out << "Writing the form file " << formFile << "...\n";
  std::ofstream(formFile, std::ios::binary) << rtl::WriteComponentText(*root);
  Out << "Done.\n";
  return 0;
}

} // namespace

int RunDemo(TSoundDevices& Devices, const TDemoSettings& Settings, std::ostream& Out) {
  try {
    return Demo(Devices, Settings, Out);
  } catch (const std::exception& E) {
    Out << "sonolog: " << E.what() << "\n";
    return 1;
  }
}

int RunDemo(TSoundDevices& Devices, std::ostream& Out) {
  return RunDemo(Devices, TDemoSettings{isatty(STDOUT_FILENO) != 0, true, "."}, Out);
}

} // namespace sonolog
