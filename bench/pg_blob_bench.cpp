// A 100 MiB sound's round trip through TSonologDb on a PostgreSQL table,
// against libpq's own bound binary write and read of the same bytes, in the
// same run. Needs a server:
//
//   bash scripts/db-server run build/dev/bench/pg_blob_bench
//
// Measured for the component: the recording's close (the image written into
// the bytea field), the post, a move to another record and the move back,
// which reloads the image from the bytea. The recording itself, made on the
// simulated devices beforehand, is not measured. Baseline: one UPDATE with
// the bytes as a bound binary parameter in a transaction, then a SELECT of
// them as a binary result into memory. Both sides start from the same record
// holding no sound; the time of a side is the fastest of its runs, the sides
// alternating.
//
// Target: time ratio <= 1.3. The program exits with 1 when it is missed.

#include "dbrecorder/SonologDb.h"
#include "platform/app/Application.h"
#include "platform/db/DataSource.h"
#include "platform/db/postgres/PostgresDataSet.h"
#include "platform/mm/drivers/virtual/VirtualWaveDriver.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t SampleBytes = 100u << 20;
constexpr int Runs = 3;
constexpr double MiB = 1 << 20;

using TClock = std::chrono::steady_clock;

void Check(bool Ok, const char* What) {
  if (Ok) return;
  std::fprintf(stderr, "pg_blob_bench: %s\n", What);
  std::exit(2);
}

double Seconds(TClock::time_point Start) { return std::chrono::duration<double>(TClock::now() - Start).count(); }

void Exec(PGconn* Connection, const std::string& Sql) {
  PGresult* result = PQexec(Connection, Sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) std::fprintf(stderr, "%s", PQerrorMessage(Connection));
  PQclear(result);
  Check(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK, Sql.c_str());
}

// The component's side: returns the measured seconds, and the image's bytes.
double ThroughTheComponent(const std::string& Uri, const std::string& Table, std::vector<char>& Image) {
  mm::drivers::TVirtualWaveDriver driver;
  // A cheap signal keeps the unmeasured recording short.
  driver.SetInputSignal([](std::uint64_t Position) { return static_cast<std::uint8_t>(Position * 7); });
  mm::TWaveDriver* previous = mm::SetWaveDriver(&driver);
  double seconds = 0;
  {
    db::postgres::TPostgresDataSet dataSet(nullptr);
    dataSet.SetConnectionString(Uri);
    dataSet.SetTableName(Table);
    dataSet.Open();
    db::TDataSource source(nullptr);
    source.SetDataSet(&dataSet);
    dbrecorder::TSonologDb sonolog(nullptr);
    sonolog.SetDatasource(&source);
    sonolog.SetFieldName("sound");
    bool done = false;
    sonolog.SetOnRecordingDone([&done](rtl::TObject*) { done = true; });

    Check(sonolog.RecordWave(), "the recording did not start");
    const auto buffer = static_cast<std::uint32_t>(sonolog.BufferSize());
    for (std::uint32_t left = SampleBytes; left > 0;) {
      const std::uint32_t chunk = std::min(left, buffer);
      if (driver.DeliverInput(chunk)) left -= chunk;
      app::Application().ProcessMessages();
    }

    const auto start = TClock::now();
    sonolog.Stop();
    app::Application().ProcessMessages();
    dataSet.Post();
    dataSet.Next();
    dataSet.Prior();
    seconds = Seconds(start);

    Check(done, "the recording did not close");
    Check(sonolog.Sound().Size() == 46 + SampleBytes, "the image was not reloaded whole");
    const auto* bytes = static_cast<const char*>(sonolog.Sound().Memory());
    Image.assign(bytes, bytes + sonolog.Sound().Size());
  }
  mm::SetWaveDriver(previous);
  return seconds;
}

double ThroughLibpq(PGconn* Connection, const std::string& Table, const std::vector<char>& Image) {
  const auto start = TClock::now();
  Exec(Connection, "BEGIN");
  const char* values[] = {Image.data()};
  const int lengths[] = {static_cast<int>(Image.size())};
  const int formats[] = {1};
  const Oid types[] = {17};
  PGresult* update = PQexecParams(Connection, ("UPDATE \"" + Table + "\" SET sound = $1 WHERE id = 1").c_str(), 1,
                                  types, values, lengths, formats, 1);
  Check(PQresultStatus(update) == PGRES_COMMAND_OK, "update");
  PQclear(update);
  Exec(Connection, "COMMIT");

  PGresult* select = PQexecParams(Connection, ("SELECT sound FROM \"" + Table + "\" WHERE id = 1").c_str(), 0, nullptr,
                                  nullptr, nullptr, nullptr, 1);
  Check(PQresultStatus(select) == PGRES_TUPLES_OK && PQntuples(select) == 1, "select");
  const char* bytes = PQgetvalue(select, 0, 0);
  std::vector<char> read(bytes, bytes + PQgetlength(select, 0, 0));
  PQclear(select);
  const double seconds = Seconds(start);
  Check(read == Image, "libpq read back other bytes");
  return seconds;
}

} // namespace

int main() {
  const char* uri = std::getenv("SONOLOG_TEST_POSTGRES");
  if (uri == nullptr) {
    std::fprintf(stderr, "pg_blob_bench: SONOLOG_TEST_POSTGRES is not set "
                         "(bash scripts/db-server run build/dev/bench/pg_blob_bench)\n");
    return 2;
  }
  PGconn* connection = PQconnectdb(uri);
  if (PQstatus(connection) != CONNECTION_OK) std::fprintf(stderr, "%s", PQerrorMessage(connection));
  Check(PQstatus(connection) == CONNECTION_OK, "cannot connect");
  const std::string table = "blob_bench_" + std::to_string(::getpid());
  Exec(connection, "CREATE TABLE \"" + table +
                       "\"(id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                       "name text, sound bytea)");
  Exec(connection, "INSERT INTO \"" + table + "\"(name) VALUES ('recorded'), ('other')");

  std::printf("pg_blob_bench: a %.0f MiB recording, best of %d runs each\n", SampleBytes / MiB, Runs);
  double component = 1e9, baseline = 1e9;
  std::vector<char> image;
  for (int run = 0; run < Runs; ++run) {
    Exec(connection, "UPDATE \"" + table + "\" SET sound = NULL");
    component = std::min(component, ThroughTheComponent(uri, table, image));
    Exec(connection, "UPDATE \"" + table + "\" SET sound = NULL");
    baseline = std::min(baseline, ThroughLibpq(connection, table, image));
  }
  Exec(connection, "DROP TABLE \"" + table + "\"");
  PQfinish(connection);

  const double ratio = component / baseline;
  const bool ok = ratio <= 1.3;
  std::printf("baseline (libpq: bound binary UPDATE, then binary SELECT): %.3f s\n", baseline);
  std::printf("TSonologDb (close write, Post, move away and back):        %.3f s\n", component);
  std::printf("round-trip ratio: %.2f (target <= 1.3)%s\n", ratio, ok ? "" : "  MISSED");
  return ok ? 0 : 1;
}
