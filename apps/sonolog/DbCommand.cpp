#include "DbCommand.h"

#include "DatabaseProviders.h"
#include "DeviceProblems.h"
#include "SoundRun.h"
#include "StateFolder.h"

#include "sonolog/dbrecorder/DbJournal.h"
#include "sonolog/dbrecorder/SonologDb.h"
#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/db/DataLink.h"
#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/TableProvider.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/SoundImage.h"
#include "sonolog/recorder/SoundJournal.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace sonolog {

const std::array<TDbActionInfo, 8> DbActions{{
    {TDbAction::Init, "init", "Create the database file and a table sounds(id, name, sound)", false, false},
    {TDbAction::List, "list", "List each record's id, name, blob size and length", false, false},
    {TDbAction::Record, "record",
     "Record into the record's blob and post it; SIGINT or SIGTERM stops it early. The sound is journalled in "
     "$XDG_STATE_HOME/sonolog until posted",
     true, false},
    {TDbAction::Recover, "recover",
     "Post the sounds that interrupted recordings into DB left in $XDG_STATE_HOME/sonolog", false, false},
    {TDbAction::Play, "play", "Play the record's sound; space pauses and resumes", true, false},
    {TDbAction::Info, "info", "Describe the record's sound", true, false},
    {TDbAction::Load, "load", "Load a WAV file into the record's blob and post it", true, true},
    {TDbAction::Save, "save", "Save the record's blob to a WAV file", true, true},
}};

const TDbActionInfo& DbActionInfo(TDbAction Action) {
  return *std::find_if(DbActions.begin(), DbActions.end(),
                       [Action](const TDbActionInfo& Info) { return Info.Action == Action; });
}

std::string ShownDatabase(const std::string& Database) {
  RegisterDatabaseProviders();
  return db::ShownDatabase(Database);
}

namespace {

// An error of a db command: its text is printed after "sonolog: DB: ".
class EDbFailure : public rtl::Exception {
public:
  using sonolog::rtl::Exception::Exception;
};

std::string FirstLine(const std::string& Statistics) { return Statistics.substr(0, Statistics.find('\r')); }

// The db commands reach their database in these three functions only, each
// through the door to every database, which chooses the provider by the
// database's name: the table's creation (init), the check that the database
// is there (recover), and the table's data set (TBinding) for those that work
// on records.
void CreateTable(const TDbRequest& Request) {
  RegisterDatabaseProviders();
  db::CreateSoundTable(Request.Database, Request.Table);
}

// A file that is missing or no database, or a server that does not answer,
// is named at once.
void CheckDatabase(const TDbRequest& Request) {
  RegisterDatabaseProviders();
  db::CheckDatabase(Request.Database);
}

// The busy timeout is every provider's wait: for a locked file, for a record
// another station holds.
std::unique_ptr<db::TDataSet> OpenTable(const TDbRequest& Request) {
  RegisterDatabaseProviders();
  return db::OpenTable(Request.Database, Request.Table, {.WaitTimeout = Request.BusyTimeout});
}

void Init(const TDbRequest& Request, std::ostream& Out) {
  CreateTable(Request);
  Out << "table " << Request.Table << " ready in " << ShownDatabase(Request.Database) << "\n";
}

// The data set, its source and the component bound to the field.
class TBinding {
public:
  explicit TBinding(const TDbRequest& Request) : FDataSet(OpenTable(Request)), FKeyFieldName(FDataSet->KeyFieldName()) {
    FSource.SetDataSet(FDataSet.get());
    // A missing field is named by the binding itself; without one, the table
    // is all that is asked for.
    if (!Request.Field.empty()) FDataSet->FieldByName(Request.Field);
  }

  // Binds the component at the record Id: an existing one, or a new one.
  void BindAt(const TDbRequest& Request) {
    if (Request.Id == NewRecordId) {
      // A file that cannot be written takes no new record either.
      if (!FDataSet->CanModify()) throw rtl::Exception("Field can not be modified!");
      FDataSet->Append();
    } else {
      std::int64_t id = 0;
      const auto [end, error] = std::from_chars(Request.Id.data(), Request.Id.data() + Request.Id.size(), id);
      if (error != std::errc() || end != Request.Id.data() + Request.Id.size())
        throw rtl::Exception("'" + Request.Id + "' is no record id: give a rowid or " + NewRecordId);
      if (FKeyFieldName.empty())
        throw rtl::Exception("Table '" + Request.Table + "' has no INTEGER PRIMARY KEY column to find records by");
      if (!FDataSet->Locate(FKeyFieldName, id))
        throw rtl::Exception("Record " + Request.Id + " not found in table '" + Request.Table + "'");
    }
    Bind(Request.Field);
  }

  void Bind(const std::string& Field) {
    Sonolog.SetDatasource(&FSource);
    Sonolog.SetFieldName(Field);
  }

  db::TDataSet& DataSet() { return *FDataSet; }
  db::TDataSource& Source() { return FSource; }
  // The column records are found by; "" when the table has none.
  const std::string& KeyFieldName() const { return FKeyFieldName; }
  // Tells the data set to follow others' changes to its table (which its
  // provider may not do: db::TDataSet::CanFollow); OnServer hears, in a
  // sentence, when the store is lost and when it is back.
  void Follow(const std::function<void(const std::string& Text)>& OnServer) {
    FDataSet->SetOnFollowState([OnServer](db::TFollowState, const std::string& Text) { OnServer(Text); });
    FDataSet->SetFollow(true);
  }

private:
  std::unique_ptr<db::TDataSet> FDataSet;
  std::string FKeyFieldName;
  db::TDataSource FSource{nullptr};

public:
  // Declared last, so it is destroyed first, while its source still exists.
  dbrecorder::TSonologDb Sonolog{nullptr};
};

// Notes that the data set was refreshed, posted or cancelled: while a table
// is followed, only a notice of another station's change does that.
class TChangeSpy final : public db::TDataLink {
public:
  bool Changed = false;

protected:
  void DataSetChanged() override { Changed = true; }
  // The listing's own moves are no change.
  void DataSetScrolled(int) override {}
};

void List(const TDbRequest& Request, std::ostream& Out, std::ostream& Err) {
  TBinding binding(Request);
  if (Request.Follow && !binding.DataSet().CanFollow())
    throw rtl::Exception("only a table on a PostgreSQL server can be followed");
  db::TDataSet& dataSet = binding.DataSet();
  const db::TField* name = dataSet.FindField("name");
  // A blob that is no sound is listed with the reason, not skipped.
  std::optional<std::string> error;
  try {
    binding.Bind(Request.Field);
  } catch (const rtl::Exception& e) {
    if (dataSet.FieldByName(Request.Field).DataType() != db::TFieldType::ftBlob) throw;
    error = e.Message();
  }
  const auto listAll = [&] {
    for (int recno = 0; recno < dataSet.RecordCount(); ++recno) {
      if (recno > 0) {
        error.reset();
        try {
          dataSet.Next();
        } catch (const rtl::Exception& e) {
          error = e.Message();
        }
      }
      const auto& blob = static_cast<const db::TBlobField&>(dataSet.FieldByName(Request.Field));
      Out << dataSet.Bookmark() << "\t" << (name != nullptr ? name->AsString() : "") << "\t" << blob.BlobSize()
          << " bytes\t" << (error ? *error : FirstLine(binding.Sonolog.Statistics())) << "\n";
    }
  };
  listAll();
  if (!Request.Follow) return;

  // Following: each post or delete of another station refreshes the data set
  // (on the message loop), and the table is listed again after a "--" line,
  // until SIGINT or SIGTERM. A server that goes is waited for, and said so;
  // once it is back the table is listed again.
  TChangeSpy spy;
  spy.SetDataSource(&binding.Source());
  binding.Follow([&](const std::string& Text) {
    Err << "sonolog: " << ShownDatabase(Request.Database) << ": " << Text << "\n" << std::flush;
  });
  const TStopSignals stop;
  Out << std::flush;
  for (;;) {
    app::ClearMessageLoopDescriptor();
    app::Application().ProcessMessages();
    if (stop.Requested()) return;
    if (std::exchange(spy.Changed, false)) {
      error.reset();
      try {
        dataSet.First();
      } catch (const rtl::Exception& e) {
        error = e.Message();
      }
      Out << "--\n";
      listAll();
      Out << std::flush;
    }
    stop.WaitMessage();
  }
}

void Describe(dbrecorder::TSonologDb& Sonolog, std::ostream& Out) {
  Out << StatisticsLines(Sonolog.Statistics()) << "\n"
      << "playable: " << (Sonolog.SoundValid() ? "yes" : "no") << "\n";
}

void Post(TBinding& Binding, std::ostream& Out) {
  Binding.DataSet().CheckBrowseMode();
  Out << "record " << Binding.DataSet().Bookmark() << " saved\n";
}

void CheckDevices(TSoundDevices& Devices) {
  if (!Devices.Available()) throw rtl::Exception("no sound system is available: " + Devices.Problem());
}

std::string StateFolderOf(const TDbRequest& Request) {
  return Request.StateFolder.empty() ? DefaultStateFolder() : Request.StateFolder;
}

// Posts the recording (TSonologDb::PostTake, which removes its journal, or
// keeps the take elsewhere when the post fails).
void PostRecording(TBinding& Binding, const TDbRequest& Request, std::ostream& Out) {
  dbrecorder::TSonologDb& sonolog = Binding.Sonolog;
  try {
    sonolog.PostTake();
  } catch (const recorder::ETakeNotStored& e) {
    // What holds the take with a side file is what "db recover" finds.
    const bool recoverable = !e.KeptIn().empty() && (e.KeptIn() == sonolog.JournalFile() ||
                                                     std::filesystem::exists(recorder::SideFileOf(e.KeptIn())));
    if (!recoverable) throw EDbFailure(e.Message());
    throw EDbFailure(e.Message() + " ('sonolog db recover " + ShownDatabase(Request.Database) + "' posts it)");
  }
  Out << "record " << Binding.DataSet().Bookmark() << " saved\n";
}

int Record(TSoundDevices& Devices, const TDbRequest& Request, std::ostream& Out, std::ostream& Err, bool Live) {
  CheckDevices(Devices);
  TBinding binding(Request);
  binding.BindAt(Request);
  dbrecorder::TSonologDb& sonolog = binding.Sonolog;
  if (!binding.DataSet().CanModify()) throw rtl::Exception("Field can not be modified!");
  // The component journals the take until its post; the start creates the
  // journal, which checks, before a sample is recorded, that the recording
  // can be kept while it runs.
  sonolog.SetJournalFolder(StateFolderOf(Request));
  // The stop signals stay caught until the sound is stored: a second Ctrl-C
  // while posting is ignored.
  TSoundRun run(Devices, Out, {.Realtime = Request.Realtime, .Live = Live, .ReconnectGrace = Request.ReconnectGrace});
  run.Attach(sonolog);
  sonolog.SetRecordingLevel(Request.Level);
  run.ReportJournalTo(Err, ShownDatabase(Request.Database));
  run.StartRecording(sonolog);
  // The record gets exactly the length asked for, in whole frames: the
  // component ends the recording there by itself, whatever the device's last
  // buffer brought.
  const std::int64_t wanted = LimitRecordingTo(sonolog, Request.Seconds);
  const std::uint32_t bytesPerSecond = recorder::StoredFormat(sonolog.Sound()).nAvgBytesPerSec;
  const auto recorded = [&sonolog] { return sonolog.Sound().Size() - recorder::ImageHeaderSize; };
  // Ends on the time asked for, a stop signal, a device message, and when the
  // recording closed by itself (a lost device, the format's limit).
  const TRunEnd end = run.Run(
      sonolog,
      {[&] { return recorded() >= wanted; }, {}, [&] { return RecordingStatus(double(recorded()) / bytesPerSecond); }});
  const TRunOutcome outcome = run.Finish(sonolog, end);

  PostRecording(binding, Request, Out);
  Describe(sonolog, Out);
  outcome.Check("the " + ClockText(SoundSeconds(sonolog.Sound())) + " recorded before it are saved in record " +
                binding.DataSet().Bookmark());
  return run.JournalFailed() ? 1 : 0;
}

// Plays the record's sound to its end, as "sonolog play" plays a file; a stop
// signal ends it with 128 + the signal.
int Play(TSoundDevices& Devices, const TDbRequest& Request, std::ostream& Out, bool Live) {
  CheckDevices(Devices);
  TBinding binding(Request);
  binding.BindAt(Request);
  dbrecorder::TSonologDb& sonolog = binding.Sonolog;
  TSoundRun run(Devices, Out, {Request.Realtime, Live});
  run.Attach(sonolog);
  run.StartPlayback(sonolog);
  const TRunOutcome outcome = run.Finish(sonolog, run.Run(sonolog, run.PlaybackTurn(sonolog)));
  outcome.Check(run.PlayedText(SoundSeconds(sonolog.Sound())));
  return outcome.Signal != 0 ? 128 + outcome.Signal : 0;
}

void Load(const TDbRequest& Request, std::ostream& Out) {
  TBinding binding(Request);
  binding.BindAt(Request);
  // The component stays silent when it may not write; the program may not.
  if (!binding.Sonolog.DataLink().CanModify()) throw rtl::Exception("Field can not be modified!");
  binding.Sonolog.LoadFromFile(Request.File);
  Post(binding, Out);
  Describe(binding.Sonolog, Out);
}

// Posts the takes of the journals that recordings into the database left,
// table by table, each into its record or a new one (dbrecorder::RecoverJournals),
// and says what became of each.
int Recover(const TDbRequest& Request, std::ostream& Out, std::ostream& Err) {
  // A file that is missing or no database is named at once, not taken for
  // one without journals.
  CheckDatabase(Request);
  // Where "db record" leaves journals and recovery files.
  const std::vector<std::string> folders = recorder::RecoveryPlaces({StateFolderOf(Request)});
  std::vector<std::string> tables;
  bool anyLeft = false;
  // The journals' locks go with this list, before the recovery takes them.
  for (const dbrecorder::TLeftJournal& left : dbrecorder::LeftJournals(folders, DatabaseKey(Request.Database))) {
    anyLeft = true;
    if (std::find(tables.begin(), tables.end(), left.Target().Table) == tables.end())
      tables.push_back(left.Target().Table);
  }
  int status = 0;
  for (const std::string& table : tables) {
    TDbRequest request = Request;
    request.Table = table;
    request.Field.clear();
    std::vector<dbrecorder::TRecoveredTake> takes;
    try {
      TBinding binding(request);
      takes = dbrecorder::RecoverJournals(binding.DataSet(), folders);
    } catch (const std::exception& e) {
      status = ReportError(Err, ShownDatabase(Request.Database), "table '" + table + "': " + e.what());
      continue;
    }
    for (const dbrecorder::TRecoveredTake& take : takes) {
      if (take.InUse)
        Out << take.Journal << ": still being recorded by a running sonolog; left alone\n";
      else if (take.AlreadyStored)
        Out << take.Journal << ": " << ClockText(take.Seconds) << " already stored in record " << take.Record
            << "; removed\n";
      else if (!take.Error.empty())
        status = ReportError(Err, ShownDatabase(Request.Database), take.Journal + ": " + take.Error);
      else
        Out << take.Journal << ": " << ClockText(take.Seconds) << " recorded into "
            << (take.IntoOriginal ? "record " : "new record ") << take.Record
            << (take.WhyNew.empty() ? "" : " (" + take.WhyNew + ")") << "\n";
    }
  }
  if (!anyLeft) Out << "no unfinished recordings of " << ShownDatabase(Request.Database) << "\n";
  return status;
}

} // namespace

int RunDb(TSoundDevices& Devices, const TDbRequest& Request, std::ostream& Out, std::ostream& Err, bool Live) {
  const auto usage = [&](const std::string& Message) {
    return ReportError(Err, ShownDatabase(Request.Database), Message, 2);
  };
  const std::string name = DbActionInfo(Request.Action).Name;
  if (DbActionInfo(Request.Action).TakesId && Request.Id.empty())
    return usage("db " + name + " needs --id ROWID or --id " + NewRecordId);
  if (Request.Action == TDbAction::Save && Request.Id == NewRecordId)
    return usage("db save needs the id of a stored record");
  try {
    switch (Request.Action) {
    case TDbAction::Init: Init(Request, Out); break;
    case TDbAction::List: List(Request, Out, Err); break;
    case TDbAction::Record: return Record(Devices, Request, Out, Err, Live);
    case TDbAction::Recover: return Recover(Request, Out, Err);
    case TDbAction::Play: return Play(Devices, Request, Out, Live);
    case TDbAction::Info: {
      TBinding binding(Request);
      binding.BindAt(Request);
      Describe(binding.Sonolog, Out);
      break;
    }
    case TDbAction::Load: Load(Request, Out); break;
    case TDbAction::Save: {
      TBinding binding(Request);
      binding.BindAt(Request);
      binding.Sonolog.SaveToFile(Request.File);
      Out << "record " << Request.Id << " saved to " << Request.File << "\n";
      break;
    }
    }
  } catch (const std::exception& e) {
    return ReportError(Err, ShownDatabase(Request.Database), e);
  }
  return 0;
}

} // namespace sonolog
