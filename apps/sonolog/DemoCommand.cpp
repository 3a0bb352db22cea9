#include "Commands.h"

#include "DatabaseProviders.h"
#include "DbCommand.h"
#include "DeviceProblems.h"
#include "FormClasses.h"
#include "SoundRun.h"
#include "sonolog/dbrecorder/SonologDb.h"
#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/Field.h"
#include "sonolog/platform/db/TableProvider.h"
#include "sonolog/platform/rtl/FormFiles.h"
#include "sonolog/recorder/LevelTable.h"
#include "sonolog/recorder/Sonolog.h"
#include "sonolog/recorder/SoundImage.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>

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

// A stop signal ended the demo's recording or playback: the demo ends there,
// with the status the shell gives an interrupted program.
class EStopped : public std::exception {
public:
  explicit EStopped(int Signal) : FSignal(Signal) {}
  int Signal() const { return FSignal; }
  const char* what() const noexcept override { return "stopped by a signal"; }

private:
  int FSignal;
};

// Raises what a run of the demo came to: its failure, or its stop.
void CheckRun(const TRunOutcome& Outcome, const std::string& Consequence) {
  Outcome.Check(Consequence);
  if (Outcome.Signal != 0) throw EStopped(Outcome.Signal);
}

// The demo's steps, each a method that tells on Out what it does and raises
// what fails.
class TDemo {
public:
  TDemo(TSoundDevices& Devices, const TDemoSettings& Settings, std::ostream& Out)
    : FDevices(Devices), FSettings(Settings), FOut(Out) {}

  void ChooseDevices();
  void PrepareDatabase();
  void LoadForm();
  void OpenTable();
  void Record();
  void Store();
  void PlayBack();
  void ShowStatistics();
  void WritePicture();
  void WriteFormFile();

private:
  // The database as given, or the demo's own file in its folder.
  std::string Database() const { return FSettings.Database.empty() ? InFolder(DemoDatabase) : FSettings.Database; }
  std::string InFolder(const std::string& Name) const {
    return (std::filesystem::path(FSettings.Folder) / Name).string();
  }
  template <class TComponent>
  TComponent& Component(const std::string& Name) const {
    return dynamic_cast<TComponent&>(*FRoot->FindComponent(Name));
  }
  // The form meter's position for a level on the 0 to 100 scale of -60 to 0 dBFS.
  int MeterPosition(int Level) const;

  TSoundDevices& FDevices;
  const TDemoSettings& FSettings;
  std::ostream& FOut;
  // Created once the devices are chosen. A stop signal ends the sound that
  // runs, and then the demo (EStopped).
  std::optional<TSoundRun> FRun;
  std::unique_ptr<rtl::TComponent> FRoot;
  double FLoudest = -std::numeric_limits<double>::infinity();
};

void TDemo::ChooseDevices() {
  if (!FDevices.Available()) {
    FOut << "No sound system is available: " << FDevices.Problem() << ".\n"
         << "The demo uses the simulated devices instead.\n";
    FDevices.UseSimulatedDevices();
  }
  FOut << "Sound devices: " << FDevices.DriverName() << "\n";
  if (auto* simulated = FDevices.Simulated()) simulated->SetInputSignal(ToneByte);
  FRun.emplace(FDevices, FOut, TRunSettings{FSettings.Realtime, FSettings.Live});
}

// The demo's own file is emptied, so that it holds the last demo only; a
// database the user names keeps what it holds.
void TDemo::PrepareDatabase() {
  FOut << "Creating the table sounds(id, name, sound) in " << ShownDatabase(Database()) << " unless it is there...\n";
  db::CreateSoundTable(Database(), "sounds");
  if (!FSettings.Database.empty()) return;
  const std::unique_ptr<db::TDataSet> sounds = db::OpenTable(Database(), "sounds");
  while (sounds->RecordCount() > 0) sounds->Delete();
}

void TDemo::LoadForm() {
  FOut << "Loading the embedded form: a TSonolog, a TSonologDb bound through a TDataSource to the table, "
          "and a Tdbmeter...\n";
  RegisterFormClasses();
  FRoot.reset(rtl::ReadComponentText(DemoForm, nullptr));
  FRun->Attach(Component<recorder::TSonolog>("Recorder"));
  FRun->Attach(Component<dbrecorder::TSonologDb>("StoredSound"));
}

void TDemo::OpenTable() {
  FOut << "Opening the table sounds of " << ShownDatabase(Database()) << " and adding a record named demo...\n";
  // The form names a SQLite file; the table is the one of the database
  // given, whichever provider serves it, so the door's data set takes the
  // form's place, and the form file written at the end holds it.
  std::unique_ptr<db::TDataSet> opened = db::OpenTable(Database(), "sounds");
  delete FRoot->FindComponent("Sounds");
  opened->SetName("Sounds");
  db::TDataSet& sounds = *opened;
  FRoot->InsertComponent(opened.release());
  Component<db::TDataSource>("SoundsSource").SetDataSet(&sounds);
  sounds.Append();
  sounds.FieldByName("name").SetAsString("demo");
  sounds.Post();
}

int TDemo::MeterPosition(int Level) const {
  const auto& meter = Component<meter::Tdbmeter>("Meter");
  return Level * (meter.GreenMax() + meter.YellowMax() + meter.RedMax()) / 100;
}

void TDemo::Record() {
  auto& sonolog = Component<recorder::TSonolog>("Recorder");
  auto& meter = Component<meter::Tdbmeter>("Meter");
  FOut << "Recording " << RecordSeconds << " s at level " << sonolog.RecordingLevel()
       << " or the best level below it that the input accepts...\n";
  FRun->StartRecording(sonolog);
  // As long as announced: the recording ends itself there.
  const std::int64_t wanted = recorder::ImageHeaderSize + LimitRecordingTo(sonolog, RecordSeconds);
  const TRunEnd end = FRun->Run(sonolog, {[&] { return sonolog.Sound().Size() >= wanted; },
                                          [&] {
                                            // The form's meter follows the programme level.
                                            FLoudest = std::max(FLoudest, FRun->Level().PeakDb());
                                            meter.setposition(MeterPosition(FRun->Level().Position()));
                                          },
                                          [&] { return RecordingStatus(SoundSeconds(sonolog.Sound())); }});
  CheckRun(FRun->Finish(sonolog, end), "");
  FOut << "Recorded " << sonolog.Sound().Size() << " bytes, loudest " << DbfsText(FLoudest) << ".\n";
}

void TDemo::Store() {
  const std::string waveFile = InFolder("sonolog-demo.wav");
  FOut << "Storing the sound into the record: saved to " << waveFile
       << ", loaded into the TSonologDb, which writes the blob, and posted...\n";
  Component<recorder::TSonolog>("Recorder").SaveToFile(waveFile);
  Component<dbrecorder::TSonologDb>("StoredSound").LoadFromFile(waveFile);
  auto& sounds = Component<db::TDataSet>("Sounds");
  sounds.Post();
  FOut << "The record holds " << static_cast<const db::TBlobField&>(sounds.FieldByName("sound")).BlobSize()
       << " bytes of sound.\n";
}

void TDemo::PlayBack() {
  auto& stored = Component<dbrecorder::TSonologDb>("StoredSound");
  FOut << "Playing it back from the record...\n";
  FRun->StartPlayback(stored);
  CheckRun(FRun->Finish(stored, FRun->Run(stored, FRun->PlaybackTurn(stored))),
           FRun->PlayedText(SoundSeconds(stored.Sound())));
  FOut << "Played back to the end.\n";
}

void TDemo::ShowStatistics() {
  FOut << "Statistics of the stored sound:\n"
       << StatisticsLines(Component<dbrecorder::TSonologDb>("StoredSound").Statistics()) << "\n";
}

void TDemo::WritePicture() {
  const std::string picture = InFolder("meter.png");
  FOut << "Writing " << picture << ": the form with the meter at the loudest level...\n";
  Component<meter::Tdbmeter>("Meter").setposition(MeterPosition(FLoudest));
  auto& form = dynamic_cast<controls::TForm&>(*FRoot);
  form.Repaint();
  form.SaveToFile(picture);
}

void TDemo::WriteFormFile() {
  const std::string formFile = InFolder("sonolog-demo.dfm");
  FOut << "Writing the form file " << formFile << "...\n";
  std::ofstream(formFile, std::ios::binary) << rtl::WriteComponentText(*FRoot);
}

} // namespace

int RunDemo(TSoundDevices& Devices, const TDemoSettings& Settings, std::ostream& Out, std::ostream& Err) {
  RegisterDatabaseProviders();
  TDemo demo(Devices, Settings, Out);
  try {
    demo.ChooseDevices();
    demo.PrepareDatabase();
    demo.LoadForm();
    demo.OpenTable();
    demo.Record();
    demo.Store();
    demo.PlayBack();
    demo.ShowStatistics();
    demo.WritePicture();
    demo.WriteFormFile();
  } catch (const EStopped& e) {
    return 128 + e.Signal();
  } catch (const std::exception& e) {
    return ReportError(
        Err,
        ShownDatabase(Settings.Database.empty() ? (std::filesystem::path(Settings.Folder) / DemoDatabase).string()
                                                : Settings.Database),
        e);
  }
  Out << "Done.\n";
  return 0;
}

int RunDemo(TSoundDevices& Devices, std::ostream& Out, std::ostream& Err) {
  return RunDemo(Devices, TDemoSettings{isatty(STDOUT_FILENO) != 0, true, "."}, Out, Err);
}

} // namespace sonolog
