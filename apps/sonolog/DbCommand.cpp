#include "DbCommand.h"

#include "dbrecorder/SonologDb.h"
#include "platform/app/Application.h"
#include "platform/db/DataSource.h"
#include "platform/db/sqlite/SqliteDataSet.h"
#include "platform/rtl/Exceptions.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <thread>

namespace sonolog {
namespace {

// A message handler's exception ends the wait and fails the command, instead
// of being shown and forgotten by the message loop.
class TLoopErrors {
public:
  TLoopErrors()
    : FPrevious(app::Application().SetOnException([this](const std::exception& E) {
        if (!FError) FError = E.what();
      })) {}
  ~TLoopErrors() { app::Application().SetOnException(FPrevious); }
  TLoopErrors(const TLoopErrors&) = delete;
  TLoopErrors& operator=(const TLoopErrors&) = delete;

  const std::optional<std::string>& Error() const { return FError; }

private:
  app::TApplication::TExceptionEvent FPrevious;
  std::optional<std::string> FError;
};

std::string Lines(std::string Statistics) {
  for (char& c : Statistics)
    if (c == '\r') c = '\n';
  return Statistics;
}

std::string FirstLine(const std::string& Statistics) { return Statistics.substr(0, Statistics.find('\r')); }

void Init(const TDbRequest& Request, std::ostream& Out) {
  db::sqlite::TSqliteDatabase database(Request.Database, db::sqlite::TOpenMode::omCreate);
  database.Execute("CREATE TABLE IF NOT EXISTS " + db::sqlite::QuoteIdentifier(Request.Table) +
                   "(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
  Out << "table " << Request.Table << " ready in " << Request.Database << "\n";
}

// The data set, its source and the component bound to the field.
class TBinding {
public:
  explicit TBinding(const TDbRequest& Request) {
    FDataSet.SetDatabaseName(Request.Database);
    FDataSet.SetTableName(Request.Table);
    FDataSet.Open();
    FSource.SetDataSet(&FDataSet);
    // A missing field is named by the binding itself.
    FDataSet.FieldByName(Request.Field);
  }

  // Binds the component at the record Id: an existing one, or a new one.
  void BindAt(const TDbRequest& Request) {
    if (Request.Id == NewRecordId) {
      // A file that cannot be written takes no new record either.
      if (!FDataSet.CanModify()) throw rtl::Exception("Field can not be modified!");
      FDataSet.Append();
    } else {
      std::int64_t id = 0;
      const auto [end, error] = std::from_chars(Request.Id.data(), Request.Id.data() + Request.Id.size(), id);
      if (error != std::errc() || end != Request.Id.data() + Request.Id.size())
        throw rtl::Exception("'" + Request.Id + "' is no record id: give a rowid or " + NewRecordId);
      if (FDataSet.KeyFieldName().empty())
        throw rtl::Exception("Table '" + Request.Table + "' has no INTEGER PRIMARY KEY column to find records by");
      if (!FDataSet.Locate(FDataSet.KeyFieldName(), id))
        throw rtl::Exception("Record " + Request.Id + " not found in table '" + Request.Table + "'");
    }
    Bind(Request.Field);
  }

  void Bind(const std::string& Field) {
    Sonolog.SetDatasource(&FSource);
    Sonolog.SetFieldName(Field);
  }

  db::sqlite::TSqliteDataSet& DataSet() { return FDataSet; }

private:
  db::sqlite::TSqliteDataSet FDataSet{nullptr};
  db::TDataSource FSource{nullptr};

public:
  // Declared last, so it is destroyed first, while its source still exists.
  dbrecorder::TSonologDb Sonolog{nullptr};
};

void List(const TDbRequest& Request, std::ostream& Out) {
  TBinding binding(Request);
  db::TDataSet& dataSet = binding.DataSet();
  const db::TField* name = dataSet.FindField("name");
  // A blob that is no sound is listed with the reason, not skipped.
  std::optional<std::string> error;
  try {
    binding.Bind(Request.Field);
  } catch (const rtl::Exception& E) {
    if (dataSet.FieldByName(Request.Field).DataType() != db::TFieldType::ftBlob) throw;
    error = E.Message();
  }
  for (int recno = 0; recno < dataSet.RecordCount(); ++recno) {
    if (recno > 0) {
      error.reset();
      try {
        dataSet.Next();
      } catch (const rtl::Exception& E) {
        error = E.Message();
      }
    }
    const auto& blob = static_cast<const db::TBlobField&>(dataSet.FieldByName(Request.Field));
    Out << dataSet.Bookmark() << "\t" << (name != nullptr ? name->AsString() : "") << "\t" << blob.BlobSize()
        << " bytes\t" << (error ? *error : FirstLine(binding.Sonolog.Statistics())) << "\n";
  }
}

void Describe(dbrecorder::TSonologDb& Sonolog, std::ostream& Out) {
  Out << Lines(Sonolog.Statistics()) << "\n" << "playable: " << (Sonolog.SoundValid() ? "yes" : "no") << "\n";
}

void Post(TBinding& Binding, std::ostream& Out) {
  Binding.DataSet().CheckBrowseMode();
  Out << "record " << Binding.DataSet().Bookmark() << " saved\n";
}

void CheckDevices(TSoundDevices& Devices) {
  if (!Devices.Available()) throw rtl::Exception("no sound system is available: " + Devices.Problem());
}

void Record(TSoundDevices& Devices, const TDbRequest& Request, std::ostream& Out, TSoundClock& Clock) {
  CheckDevices(Devices);
  TBinding binding(Request);
  binding.BindAt(Request);
  dbrecorder::TSonologDb& sonolog = binding.Sonolog;
  bool done = false;
  sonolog.SetOnRecordingDone([&done](rtl::TObject*) { done = true; });
  sonolog.SetRecordingLevel(Request.Level);
  TLoopErrors errors;
  if (!sonolog.RecordWave()) throw rtl::Exception("the recording did not start");
  Clock.RunFor(Request.Seconds);
  sonolog.Stop();
  Clock.RunUntil([&] { return done || errors.Error(); });
  if (errors.Error()) throw rtl::Exception(*errors.Error());
  Post(binding, Out);
  Describe(sonolog, Out);
}

void Play(TSoundDevices& Devices, const TDbRequest& Request, TSoundClock& Clock) {
  CheckDevices(Devices);
  TBinding binding(Request);
  binding.BindAt(Request);
  bool done = false;
  binding.Sonolog.SetOnPlayingDone([&done](rtl::TObject*) { done = true; });
  TLoopErrors errors;
  if (!binding.Sonolog.Play()) throw rtl::Exception("the playback did not start");
  Clock.RunUntil([&] { return done || errors.Error(); });
  if (errors.Error()) throw rtl::Exception(*errors.Error());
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

} // namespace

void TSoundClock::RunFor(double Seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
  while (std::chrono::steady_clock::now() < end) {
    app::Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  app::Application().ProcessMessages();
}

void TSoundClock::RunUntil(const std::function<bool()>& Done) {
  for (app::Application().ProcessMessages(); !Done(); app::Application().ProcessMessages())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

int RunDb(TSoundDevices& Devices, const TDbRequest& Request, std::ostream& Out, std::ostream& Err,
          TSoundClock& Clock) {
  const bool needsId = Request.Action != "init" && Request.Action != "list";
  if (needsId && Request.Id.empty()) {
    Err << "sonolog: db " << Request.Action << " needs --id ROWID or --id " << NewRecordId << "\n";
    return 2;
  }
  if (Request.Action == "save" && Request.Id == NewRecordId) {
    Err << "sonolog: db save needs the id of a stored record\n";
    return 2;
  }
  try {
    if (Request.Action == "init") {
      Init(Request, Out);
    } else if (Request.Action == "list") {
      List(Request, Out);
    } else if (Request.Action == "record") {
      Record(Devices, Request, Out, Clock);
    } else if (Request.Action == "play") {
      Play(Devices, Request, Clock);
    } else if (Request.Action == "info") {
      TBinding binding(Request);
      binding.BindAt(Request);
      Describe(binding.Sonolog, Out);
    } else if (Request.Action == "load") {
      Load(Request, Out);
    } else if (Request.Action == "save") {
      TBinding binding(Request);
      binding.BindAt(Request);
      binding.Sonolog.SaveToFile(Request.File);
      Out << "record " << Request.Id << " saved to " << Request.File << "\n";
    } else {
      Err << "sonolog: unknown db command '" << Request.Action << "'\n";
      return 2;
    }
  } catch (const std::exception& E) {
    Err << "sonolog: " << E.what() << "\n";
    return 1;
  }
  return 0;
}

} // namespace sonolog
