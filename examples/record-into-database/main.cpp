// Records two seconds into a new record of the table sounds of a SQLite file
// (sounds.db, or the file named on the command line) and prints the
// statistics of the sound. Each take is journalled in FILE.journals until it
// is posted; a take that a crash or a failed post left is posted first. The devices:
// the sound server, or the simulated ones with SONOLOG_DEVICE=virtual.
#include <sonolog/sonolog.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

using namespace sonolog;

namespace {

// Whether a component has shown a message: the run then fails.
bool Shown = false;

void ShowAndFail(const std::string& Text) {
  std::cerr << "record-into-database: " << Text << "\n";
  Shown = true;
}

// Creates the table in a new or existing file and opens it.
void OpenTable(db::sqlite::TSqliteDataSet& Sounds, const std::string& File) {
  db::sqlite::TSqliteDatabase(File, db::sqlite::TOpenMode::omCreate)
      .Execute("CREATE TABLE IF NOT EXISTS sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
  Sounds.SetDatabaseName(File);
  Sounds.SetTableName("sounds");
  Sounds.Open();
}

// Runs the message loop, through which the device returns its buffers, for
// Seconds; then stops, and the close writes the sound into the record's blob.
void RecordFor(dbrecorder::TSonologDb& Recorder, int Seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
  while (Recorder.Recording() && !Shown && std::chrono::steady_clock::now() < end) app::Application().HandleMessage();
  Recorder.Stop();
  app::Application().ProcessMessages();
}

// The statistics text separates its lines with carriage returns.
std::string Lines(std::string Text) {
  std::replace(Text.begin(), Text.end(), '\r', '\n');
  return Text;
}

} // namespace

int main(int argc, char** argv) try {
  app::SetMessagePresenter(ShowAndFail);
  const std::string file = argc > 1 ? argv[1] : "sounds.db";
  db::sqlite::TSqliteDataSet sounds(nullptr);
  OpenTable(sounds, file);
  // Where a take may have been kept: its journal folder, and where a failed
  // post put its recovery file when that folder could not take it.
  const std::vector<std::string> kept = recorder::RecoveryPlaces({file + ".journals"});
  for (const dbrecorder::TRecoveredTake& take : dbrecorder::RecoverJournals(sounds, kept))
    std::cout << take.Journal << ": " << (take.Error.empty() ? "recovered into record " + take.Record : take.Error)
              << "\n";
  db::TDataSource source(nullptr);
  source.SetDataSet(&sounds);
  dbrecorder::TSonologDb recorder(nullptr);
  recorder.SetDatasource(&source);
  recorder.SetFieldName("sound");
  recorder.SetJournalFolder(file + ".journals");
  sounds.Append();
  sounds.FieldByName("name").SetAsString("first");
  if (!recorder.RecordWave()) return 1;
  RecordFor(recorder, 2);
  recorder.PostTake(); // or raises recorder::ETakeNotStored, saying where the take is instead
  std::cout << Lines(recorder.Statistics()) << "\n";
  return Shown ? 1 : 0;
} catch (const std::exception& e) {
  std::cerr << "record-into-database: " << e.what() << "\n";
  return 1;
}
