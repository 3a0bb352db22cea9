// A sound recorder in Qt Widgets: a level meter fed by the level readings,
// Record, Stop, Play and Pause, the input device to record from, the time
// recorded, Save and Open through Qt's file dialogs, and the takes kept in
// a SQLite table (takes.db, or the file named on the command line) through
// TSonologDb and a TDataSource. The components' message loop runs in Qt's.
// The devices: the sound server, or the simulated ones with
// SONOLOG_DEVICE=virtual.
//
// For a test that drives it: with SONOLOG_EXAMPLE_LAYOUT=FILE it writes the
// centre of each button ("record X Y", in the window's pixels) once it is
// shown, and with SONOLOG_EXAMPLE_SCREENSHOT=FILE.png a picture of the
// window each time a take is stored.
#include <sonolog/sonolog.h>
#include <sonolog/toolkits/qt/MessageLoopNotifier.h>
#include <sonolog/toolkits/qt/MeterWidget.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace sonolog;

namespace {

const char* Environment(const char* Name) {
  const char* value = std::getenv(Name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

class TRecorderWindow : public QWidget {
public:
  explicit TRecorderWindow(const std::string& Database) {
    setWindowTitle("Sonolog recorder");
    OpenTakes(Database);
    FRecorder.SetDatasource(&FSource);
    FRecorder.SetFieldName("sound");
    // Each take is journalled until it is posted: a crash loses at most a second.
    FRecorder.SetJournalFolder(Database + ".journals");
    meter::ShowDbfsScale(FMeter->Meter());
    FRecorder.SetOnLevel([this](rtl::TObject*) { ShowLevel(); });
    FRecorder.SetOnRecordingDone([this](rtl::TObject*) { StoreTake(); });
    FRecorder.SetOnPlayingDone([this](rtl::TObject*) { UpdateButtons(); });

    for (const mm::TWaveDeviceInfo& device : mm::WaveDevices(mm::TWaveDirection::wdIn))
      FInputs->addItem(QString::fromStdString(device.Name), QString::fromStdString(device.Id));
    FMeter->setMinimumSize(320, 24);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {FRecord, FStop, FPlay, FPause, FSave, FOpen}) buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FInputs);
    layout->addWidget(FMeter);
    layout->addWidget(FElapsed);
    layout->addLayout(buttons);
    layout->addWidget(FList);

    connect(FRecord, &QPushButton::clicked, this, [this] { Record(); });
    connect(FStop, &QPushButton::clicked, this, [this] { FRecorder.Stop(); });
    connect(FPlay, &QPushButton::clicked, this, [this] { Play(); });
    connect(FPause, &QPushButton::clicked, this, [this] {
      FRecorder.Pause();
      UpdateButtons();
    });
    connect(FSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(FOpen, &QPushButton::clicked, this, [this] { Open(); });
    connect(FList, &QListWidget::currentRowChanged, this, [this](int Row) { ShowTake(Row); });
    ListTakes();
    UpdateButtons();
  }

  // The buttons' centres, for a test that clicks them.
  void WriteLayout(const std::string& File) const {
    std::ofstream out(File);
    const std::pair<const char*, QPushButton*> buttons[] = {
        {"record", FRecord}, {"stop", FStop}, {"play", FPlay}, {"pause", FPause}};
    for (const auto& [name, button] : buttons) {
      const QPoint centre = button->mapTo(this, button->rect().center());
      out << name << " " << centre.x() << " " << centre.y() << "\n";
    }
  }

private:
  void OpenTakes(const std::string& Database) {
    db::sqlite::TSqliteDatabase(Database, db::sqlite::TOpenMode::omCreate)
        .Execute("CREATE TABLE IF NOT EXISTS takes(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
    FTakes.SetDatabaseName(Database);
    FTakes.SetTableName("takes");
    FTakes.Open();
    FSource.SetDataSet(&FTakes);
    // What earlier runs left unposted (a crash, a failed post) goes in first.
    dbrecorder::RecoverJournals(FTakes, recorder::RecoveryPlaces({Database + ".journals"}));
  }

  void Record() {
    FRecorder.SetInputDevice(FInputs->currentData().toString().toStdString());
    FTakes.Append();
    FTakes.FieldByName("name").SetAsString("take " + std::to_string(FTakes.RecordCount() + 1));
    FBallistics = meter::TLevelBallistics();
    FElapsedSeconds = 0;
    if (!FRecorder.RecordWave()) FTakes.Cancel();
    UpdateButtons();
  }

  void Play() {
    if (FRecorder.Paused()) {
      FRecorder.Restart();
    } else {
      FElapsedSeconds = 0;
      FRecorder.Play();
    }
    UpdateButtons();
  }

  void StoreTake() {
    try {
      FRecorder.PostTake();
    } catch (const recorder::ETakeNotStored& e) {
      QMessageBox::warning(this, "Sonolog recorder", QString::fromStdString(e.Message()));
    }
    ListTakes();
    UpdateButtons();
    Snapshot();
  }

  void ShowLevel() {
    const recorder::TLevelReading& reading = FRecorder.Level();
    FBallistics.Feed(reading.LoudestPeakDb(), reading.Seconds);
    FMeter->Meter().setposition(FBallistics.Position());
    // Each reading is of one buffer: their times add up to the time recorded or played.
    FElapsedSeconds += reading.Seconds;
    FElapsed->setText(QString::fromStdString(recorder::ClockText(FElapsedSeconds)));
  }

  void Save() {
    const QString file = QFileDialog::getSaveFileName(this, "Save the take", "take.wav", "WAV files (*.wav)");
    if (!file.isEmpty()) FRecorder.SaveToFile(file.toStdString());
  }

  void Open() {
    const QString file = QFileDialog::getOpenFileName(this, "Open a WAV file", "", "WAV files (*.wav)");
    if (file.isEmpty()) return;
    FTakes.Append();
    FTakes.FieldByName("name").SetAsString(QFileInfo(file).fileName().toStdString());
    FRecorder.LoadFromFile(file.toStdString());
    FTakes.Post();
    ListTakes();
    UpdateButtons();
    Snapshot();
  }

  void ListTakes() {
    const QSignalBlocker quiet(FList);
    FList->clear();
    for (FTakes.First(); !FTakes.Eof(); FTakes.Next())
      FList->addItem(
          QString::fromStdString(FTakes.FieldByName("id").AsString() + "  " + FTakes.FieldByName("name").AsString()));
    if (FTakes.RecordCount() > 0) {
      FTakes.Last();
      FList->setCurrentRow(FTakes.RecordCount() - 1);
    }
  }

  void Snapshot() {
    if (const char* screenshot = Environment("SONOLOG_EXAMPLE_SCREENSHOT")) grab().save(screenshot);
  }

  void ShowTake(int Row) {
    if (Row < 0 || FRecorder.Recording()) return;
    FTakes.First();
    FTakes.MoveBy(Row);
    UpdateButtons();
  }

  void UpdateButtons() {
    const bool busy = FRecorder.Recording() || FRecorder.Playing();
    FRecord->setEnabled(!busy);
    FStop->setEnabled(busy);
    FPlay->setEnabled((!busy || FRecorder.Paused()) && FRecorder.SoundValid());
    FPause->setEnabled(FRecorder.Playing() && !FRecorder.Paused());
    FSave->setEnabled(!busy && FRecorder.SoundValid());
    FOpen->setEnabled(!busy);
    FInputs->setEnabled(!busy);
  }

  db::sqlite::TSqliteDataSet FTakes{nullptr};
  db::TDataSource FSource{nullptr};
  dbrecorder::TSonologDb FRecorder{nullptr};
  meter::TLevelBallistics FBallistics;
  double FElapsedSeconds = 0;
  QComboBox* FInputs = new QComboBox;
  sonolog::qt::TMeterWidget* FMeter = new sonolog::qt::TMeterWidget;
  QLabel* FElapsed = new QLabel("0:00.0");
  QPushButton* FRecord = new QPushButton("Record");
  QPushButton* FStop = new QPushButton("Stop");
  QPushButton* FPlay = new QPushButton("Play");
  QPushButton* FPause = new QPushButton("Pause");
  QPushButton* FSave = new QPushButton("Save…");
  QPushButton* FOpen = new QPushButton("Open…");
  QListWidget* FList = new QListWidget;
};

} // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  sonolog::qt::TMessageLoopNotifier loop;
  app::SetMessagePresenter(
      [](const std::string& Text) { QMessageBox::warning(nullptr, "Sonolog recorder", QString::fromStdString(Text)); });
  TRecorderWindow window(argc > 1 ? argv[1] : "takes.db");
  window.show();
  if (const char* layout = Environment("SONOLOG_EXAMPLE_LAYOUT")) window.WriteLayout(layout);
  return QApplication::exec();
}
