// Stations: several processes, each a recording station, store one-minute
// level-5 recordings (44.1 kHz 16-bit stereo, 10.6 MB each) into one table at
// once, through TSonologDb on the simulated devices:
//
//   bash scripts/db-server run build/release/bench/stations_bench [STATIONS [TAKES [SECONDS]]]
//
// 8 stations of 20 takes of 60 s unless the arguments say otherwise. Three
// runs, one after the other, each with the same stations, takes and sounds:
//
//   files     baseline: each station writes each image to a file of its own
//             and syncs it (write + fdatasync), what the disk gives at best;
//   sqlite    one SQLite file in write-ahead-log mode, as the program uses it;
//   libpq     baseline of the server: each station inserts each image into
//             the table of SONOLOG_TEST_POSTGRES through libpq directly, one
//             INSERT with the bytes as a bound binary parameter;
//   postgres  the same table through the component (both skipped when
//             SONOLOG_TEST_POSTGRES is not set); its time ratio to libpq is
//             what the component costs on the server.
//
// A station appends a record, records a take (the simulated input is stepped,
// not waited for), closes it, which writes the image into the field, and
// posts. The stations start together once every one has opened its table; the
// time of a run is the wall time until the last one is done, so it holds each
// station's recording work as well as its storing: both are printed, summed
// over the stations, so that the share of the simulated recording shows.
//
// After each run the table is read back: the number of rows, every blob's
// length, and every byte against the simulated input that the station
// recorded (each take's name holds its station and its place in the signal).
// A run that lost or changed anything makes the program exit with 1.
//
// The private server of scripts/db-server skips fsync, as a test server may;
// for the figures of a durable server, as SQLite and the files are here, run
//
//   SONOLOG_DB_SERVER_DURABLE=1 bash scripts/db-server run build/release/bench/stations_bench

#include "sonolog/dbrecorder/SonologDb.h"
#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/Field.h"
#include "sonolog/platform/db/TableProvider.h"
#include "sonolog/platform/db/postgres/PostgresProvider.h"
#include "sonolog/platform/db/sqlite/SqliteProvider.h"
#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"
#include "sonolog/recorder/SoundImage.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace sonolog;

namespace {

using TClock = std::chrono::steady_clock;
using sonolog::mm::drivers::TVirtualWaveDriver;

constexpr std::uint32_t BytesPerSecond = 44100 * 4;
// Apart in the signal, so that no two stations record the same bytes.
constexpr std::uint64_t StationOffset = std::uint64_t(1) << 40;

// The simulated input: noise, which neither the server's compression of large
// values nor anything else shrinks, as it hardly shrinks a real recording (the
// driver's own test signal is a pattern that compresses well).
std::uint8_t NoiseByte(std::uint64_t Position) {
  std::uint64_t z = (Position >> 3) + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<std::uint8_t>(z >> (8 * (Position & 7)));
}

struct TSettings {
  int Stations = 8;
  int Takes = 20;
  int Seconds = 60;
  std::uint32_t Bytes() const { return static_cast<std::uint32_t>(Seconds) * BytesPerSecond; }
};

enum class TKind { Files, Sqlite, Libpq, Postgres };

const char* NameOf(TKind Kind) {
  switch (Kind) {
  case TKind::Files: return "files";
  case TKind::Sqlite: return "sqlite";
  case TKind::Libpq: return "libpq";
  case TKind::Postgres: return "postgres";
  }
  return "?";
}

void Check(bool Ok, const std::string& What) {
  if (Ok) return;
  std::fprintf(stderr, "stations_bench: %s\n", What.c_str());
  std::exit(2);
}

double Seconds(TClock::time_point Start) { return std::chrono::duration<double>(TClock::now() - Start).count(); }

// What a station reports to the parent: one line, shorter than PIPE_BUF, so
// that the stations' lines never mix.
struct TStationTimes {
  double Recording = 0;
  double Storing = 0;
  int Failed = 0;
};

std::string TakeName(int Station, int Take, std::uint64_t Position) {
  return "station " + std::to_string(Station) + " take " + std::to_string(Take) + " at " + std::to_string(Position);
}

// The baselines' takes: the input the component would record, behind a
// header whose bytes matter to neither the disk nor the server, only their
// number. Position is where the station's take starts in its signal.
void FillTake(std::vector<std::uint8_t>& Image, int Station, std::uint64_t Position) {
  const std::uint64_t from = Station * StationOffset + Position;
  for (std::size_t n = recorder::ImageHeaderSize; n < Image.size(); ++n)
    Image[n] = NoiseByte(from + n - recorder::ImageHeaderSize);
}

void FilesStation(const TSettings& Settings, const std::string& Folder, int Station, int Go, TStationTimes& Times) {
  const std::uint32_t bytes = Settings.Bytes();
  std::vector<std::uint8_t> image(recorder::ImageHeaderSize + bytes);
  char ready = 0;
  Check(::read(Go, &ready, 1) == 0, "the start signal");
  for (int take = 0; take < Settings.Takes; ++take) {
    auto start = TClock::now();
    FillTake(image, Station, std::uint64_t(take) * bytes);
    Times.Recording += Seconds(start);
    start = TClock::now();
    const std::string path = Folder + "/station" + std::to_string(Station) + "-" + std::to_string(take) + ".wav";
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Check(file >= 0, "open " + path);
    Check(::write(file, image.data(), image.size()) == static_cast<ssize_t>(image.size()), "write " + path);
    Check(::fdatasync(file) == 0, "fdatasync " + path);
    ::close(file);
    Times.Storing += Seconds(start);
  }
}

// The server's baseline: each take inserted through libpq directly, the
// image a bound binary parameter, the name as the component's stations give it.
void LibpqStation(const TSettings& Settings, const std::string& Target, int Station, int Ready, int Go,
                  TStationTimes& Times) {
  PGconn* connection = PQconnectdb(Target.c_str());
  Check(PQstatus(connection) == CONNECTION_OK, "a station cannot connect");
  const std::uint32_t bytes = Settings.Bytes();
  std::vector<std::uint8_t> image(recorder::ImageHeaderSize + bytes);
  Check(::write(Ready, "r", 1) == 1, "the ready signal");
  char go = 0;
  Check(::read(Go, &go, 1) == 0, "the start signal");
  for (int take = 0; take < Settings.Takes; ++take) {
    auto start = TClock::now();
    const std::uint64_t position = std::uint64_t(take) * bytes;
    FillTake(image, Station, position);
    Times.Recording += Seconds(start);
    start = TClock::now();
    const std::string name = TakeName(Station, take, position);
    const char* values[] = {name.c_str(), reinterpret_cast<const char*>(image.data())};
    const int lengths[] = {0, static_cast<int>(image.size())};
    const int formats[] = {0, 1};
    const Oid types[] = {0, 17};
    PGresult* insert = PQexecParams(connection, "INSERT INTO sounds(name, sound) VALUES ($1, $2)", 2, types, values,
                                    lengths, formats, 0);
    if (PQresultStatus(insert) != PGRES_COMMAND_OK) {
      std::fprintf(stderr, "stations_bench: station %d take %d: %s", Station, take, PQerrorMessage(connection));
      ++Times.Failed;
    }
    PQclear(insert);
    Times.Storing += Seconds(start);
  }
  PQfinish(connection);
}

// A station on a table: the component records each take into a new record
// and the data set posts it.
void TableStation(const TSettings& Settings, const std::string& Target, int Station, int Ready, int Go,
                  TStationTimes& Times) {
  TVirtualWaveDriver driver;
  driver.SetInputSignal([Station](std::uint64_t Position) { return NoiseByte(Position + Station * StationOffset); });
  mm::TWaveDriver* previous = mm::SetWaveDriver(&driver);
  {
    // Eight writers queue for one file's lock or one table's rows; a station
    // waits its turn.
    const std::unique_ptr<db::TDataSet> dataSet = db::OpenTable(Target, "sounds", {.WaitTimeout = 120000});
    db::TDataSource source(nullptr);
    source.SetDataSet(dataSet.get());
    dbrecorder::TSonologDb sonolog(nullptr);
    sonolog.SetDatasource(&source);
    sonolog.SetFieldName("sound");
    sonolog.SetRecordingLevel(5);

    Check(::write(Ready, "r", 1) == 1, "the ready signal");
    char go = 0;
    Check(::read(Go, &go, 1) == 0, "the start signal");
    for (int take = 0; take < Settings.Takes; ++take) {
      auto start = TClock::now();
      dataSet->Append();
      dataSet->FieldByName("name").SetAsString(TakeName(Station, take, driver.SignalPosition()));
      Check(sonolog.RecordWave(), "the recording did not start");
      Check(recorder::StoredFormat(sonolog.Sound()).nAvgBytesPerSec == BytesPerSecond, "not level 5");
      const auto buffer = static_cast<std::uint32_t>(sonolog.BufferSize());
      for (std::uint32_t left = Settings.Bytes(); left > 0;) {
        const std::uint32_t chunk = std::min(left, buffer);
        if (driver.DeliverInput(chunk)) left -= chunk;
        app::Application().ProcessMessages();
      }
      Times.Recording += Seconds(start);
      start = TClock::now();
      try {
        sonolog.Stop();
        app::Application().ProcessMessages();
        dataSet->Post();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "stations_bench: station %d take %d: %s\n", Station, take, e.what());
        ++Times.Failed;
        if (dataSet->State() != db::TDataSetState::dsBrowse) dataSet->Cancel();
      }
      Times.Storing += Seconds(start);
    }
  }
  mm::SetWaveDriver(previous);
}

// Reads the table back; returns the problems found, one line each.
struct TStored {
  std::string Name;
  std::string Bytes;
};

std::vector<std::string> CheckStored(const TSettings& Settings, const std::vector<TStored>& Rows) {
  std::vector<std::string> problems;
  const std::size_t takes = std::size_t(Settings.Stations) * std::size_t(Settings.Takes);
  if (Rows.size() != takes)
    problems.push_back(std::to_string(Rows.size()) + " rows stored, " +
                       std::to_string(Settings.Stations * Settings.Takes) + " recorded");
  std::vector<int> seen(takes, 0);
  for (const TStored& row : Rows) {
    int station = -1, take = -1;
    unsigned long long position = 0;
    if (std::sscanf(row.Name.c_str(), "station %d take %d at %llu", &station, &take, &position) != 3 || station < 0 ||
        station >= Settings.Stations || take < 0 || take >= Settings.Takes) {
      problems.push_back("a row named '" + row.Name + "'");
      continue;
    }
    ++seen[std::size_t(station) * std::size_t(Settings.Takes) + std::size_t(take)];
    if (row.Bytes.size() != static_cast<std::size_t>(recorder::ImageHeaderSize) + Settings.Bytes()) {
      problems.push_back(row.Name + ": " + std::to_string(row.Bytes.size()) + " bytes");
      continue;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(row.Bytes.data()) + recorder::ImageHeaderSize;
    const std::uint64_t start = position + station * StationOffset;
    for (std::uint32_t n = 0; n < Settings.Bytes(); ++n)
      if (data[n] != NoiseByte(start + n)) {
        problems.push_back(row.Name + ": differs from the recorded input at byte " + std::to_string(n));
        break;
      }
  }
  for (std::size_t n = 0; n < seen.size(); ++n)
    if (seen[n] != 1 && Rows.size() == seen.size())
      problems.push_back("take " + std::to_string(n % Settings.Takes) + " of station " +
                         std::to_string(n / Settings.Takes) + " stored " + std::to_string(seen[n]) + " times");
  return problems;
}

std::vector<TStored> ReadSqlite(const std::string& Path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "open " + Path);
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT name, sound FROM sounds ORDER BY id", -1, &select, nullptr) == SQLITE_OK,
        "select");
  std::vector<TStored> rows;
  while (sqlite3_step(select) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select, 1));
    rows.push_back(
        {name != nullptr ? name : "",
         std::string(bytes != nullptr ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(select, 1)))});
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return rows;
}

PGresult* Query(PGconn* Connection, const std::string& Sql, bool Binary = false) {
  PGresult* result = PQexecParams(Connection, Sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, Binary ? 1 : 0);
  const ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) std::fprintf(stderr, "%s", PQerrorMessage(Connection));
  Check(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK, Sql);
  return result;
}

void Exec(PGconn* Connection, const std::string& Sql) { PQclear(Query(Connection, Sql)); }

std::vector<TStored> ReadPostgres(PGconn* Connection) {
  PGresult* ids = Query(Connection, "SELECT id FROM sounds ORDER BY id");
  std::vector<TStored> rows;
  for (int row = 0; row < PQntuples(ids); ++row) {
    // One row at a time: the whole table would not fit in the client's memory
    // as one result.
    PGresult* one =
        Query(Connection, std::string("SELECT name, sound FROM sounds WHERE id = ") + PQgetvalue(ids, row, 0), true);
    Check(PQntuples(one) == 1, "a row vanished");
    rows.push_back({std::string(PQgetvalue(one, 0, 0), static_cast<std::size_t>(PQgetlength(one, 0, 0))),
                    std::string(PQgetvalue(one, 0, 1), static_cast<std::size_t>(PQgetlength(one, 0, 1)))});
    PQclear(one);
  }
  PQclear(ids);
  return rows;
}

struct TRunResult {
  double Wall = 0;
  TStationTimes Sum;
  // CPU seconds of the stations' processes, and of the database server's
  // (negative when it cannot be seen: a server on another machine).
  double StationsCpu = 0;
  double ServerCpu = -1;
  std::vector<std::string> Problems;
};

// Fields 4 (the parent) and 14 to 17 (user and system time, own and of the
// waited-for children) of /proc/PID/stat, in clock ticks; false when the
// process cannot be read.
bool ReadStat(int Pid, long& Parent, double& Own, double& Children) {
  std::ifstream file("/proc/" + std::to_string(Pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return false;
  // The command's name, in parentheses, may hold spaces: count after it.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  if (fields.size() < 15) return false;
  Parent = std::stol(fields[1]);
  Own = std::stod(fields[11]) + std::stod(fields[12]);
  Children = std::stod(fields[13]) + std::stod(fields[14]);
  return true;
}

// The server's CPU seconds so far: the postmaster's own and its ended
// sessions', and those of the processes it runs now (sessions, WAL writer,
// checkpointer, ...).
double ServerCpuSeconds(int Postmaster) {
  long parent = 0;
  double own = 0, children = 0;
  if (Postmaster <= 0 || !ReadStat(Postmaster, parent, own, children)) return -1;
  double ticks = own + children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    double childOwn = 0, grandChildren = 0;
    if (ReadStat(std::stoi(name), parent, childOwn, grandChildren) && parent == Postmaster) ticks += childOwn;
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double ChildrenCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts the stations, lets them go together, waits for them all.
TRunResult RunStations(const TSettings& Settings, TKind Kind, const std::string& Target, int Postmaster = 0) {
  int ready[2], go[2], report[2];
  Check(::pipe(ready) == 0 && ::pipe(go) == 0 && ::pipe(report) == 0, "pipe");
  std::fflush(nullptr);
  std::vector<pid_t> children;
  for (int station = 0; station < Settings.Stations; ++station) {
    const pid_t child = ::fork();
    Check(child >= 0, "fork");
    if (child == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      ::close(report[0]);
      TStationTimes times;
      if (Kind == TKind::Files) {
        Check(::write(ready[1], "r", 1) == 1, "the ready signal");
        FilesStation(Settings, Target, station, go[0], times);
      } else if (Kind == TKind::Libpq) {
        LibpqStation(Settings, Target, station, ready[1], go[0], times);
      } else {
        TableStation(Settings, Target, station, ready[1], go[0], times);
      }
      char line[128];
      const int length =
          std::snprintf(line, sizeof line, "%.6f %.6f %d\n", times.Recording, times.Storing, times.Failed);
      Check(::write(report[1], line, static_cast<std::size_t>(length)) == length, "the report");
      std::fflush(nullptr);
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(ready[1]);
  ::close(go[0]);
  ::close(report[1]);
  for (int station = 0; station < Settings.Stations; ++station) {
    char byte = 0;
    Check(::read(ready[0], &byte, 1) == 1, "a station did not open its table");
  }
  // Closing the pipe is the start signal: every station's read returns at once.
  const double stationsCpu = ChildrenCpuSeconds();
  const double serverCpu = ServerCpuSeconds(Postmaster);
  const auto start = TClock::now();
  ::close(go[1]);
  TRunResult result;
  int failedChildren = 0;
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failedChildren;
  }
  result.Wall = Seconds(start);
  result.StationsCpu = ChildrenCpuSeconds() - stationsCpu;
  if (serverCpu >= 0) result.ServerCpu = ServerCpuSeconds(Postmaster) - serverCpu;
  ::close(ready[0]);
  FILE* reports = ::fdopen(report[0], "r");
  TStationTimes times;
  while (std::fscanf(reports, "%lf %lf %d", &times.Recording, &times.Storing, &times.Failed) == 3) {
    result.Sum.Recording += times.Recording;
    result.Sum.Storing += times.Storing;
    result.Sum.Failed += times.Failed;
  }
  std::fclose(reports);
  if (failedChildren > 0) result.Problems.push_back(std::to_string(failedChildren) + " stations failed");
  if (result.Sum.Failed > 0) result.Problems.push_back(std::to_string(result.Sum.Failed) + " posts failed");
  return result;
}

// Baseline: the wall time of the run Kind is compared with, named BaselineName.
bool Report(const TSettings& Settings, TKind Kind, const TRunResult& Result, double Baseline = 0,
            const char* BaselineName = "files") {
  const double sounds = Settings.Stations * Settings.Takes;
  const double megabytes = sounds * (recorder::ImageHeaderSize + Settings.Bytes()) / 1e6;
  std::printf("%-8s %7.2f s  %6.2f sounds/s  %7.1f MB/s  (%.0f stations in real time)", NameOf(Kind), Result.Wall,
              sounds / Result.Wall, megabytes / Result.Wall, sounds / Result.Wall * Settings.Seconds);
  if (Baseline > 0) std::printf("  time ratio to %s: %.2f", BaselineName, Result.Wall / Baseline);
  std::printf("\n         recording %.2f s, storing %.2f s, summed over the stations\n", Result.Sum.Recording,
              Result.Sum.Storing);
  std::printf("         CPU: stations %.1f s", Result.StationsCpu);
  if (Result.ServerCpu >= 0) std::printf(", server %.1f s", Result.ServerCpu);
  std::printf(" (the run had %.1f core-seconds)\n", Result.Wall * static_cast<double>(::sysconf(_SC_NPROCESSORS_ONLN)));
  for (const std::string& problem : Result.Problems) std::printf("         LOST: %s\n", problem.c_str());
  if (Result.Problems.empty()) std::printf("         all %.0f sounds stored whole, every byte as recorded\n", sounds);
  return Result.Problems.empty();
}

int Argument(int Argc, char** Argv, int N, int Default) {
  if (Argc <= N) return Default;
  const int value = std::atoi(Argv[N]);
  Check(value > 0, std::string("not a positive count: ") + Argv[N]);
  return value;
}

} // namespace

int main(int Argc, char** Argv) {
  db::sqlite::RegisterSqliteProvider();
  db::postgres::RegisterPostgresProvider();
  TSettings settings;
  settings.Stations = Argument(Argc, Argv, 1, settings.Stations);
  settings.Takes = Argument(Argc, Argv, 2, settings.Takes);
  settings.Seconds = Argument(Argc, Argv, 3, settings.Seconds);
  std::printf("stations_bench: %d stations x %d takes of %d s at level 5 (%.1f MB each), %.2f GB a run\n",
              settings.Stations, settings.Takes, settings.Seconds, (recorder::ImageHeaderSize + settings.Bytes()) / 1e6,
              double(settings.Stations) * settings.Takes * (recorder::ImageHeaderSize + settings.Bytes()) / 1e9);

  std::string folder = (std::filesystem::temp_directory_path() / "stations-bench-XXXXXX").string();
  Check(::mkdtemp(folder.data()) != nullptr, "mkdtemp");
  bool ok = true;

  const TRunResult files = RunStations(settings, TKind::Files, folder);
  ok &= Report(settings, TKind::Files, files);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());

  {
    const std::string path = folder + "/sounds.db";
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "create " + path);
    Check(sqlite3_exec(db, "CREATE TABLE sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)", nullptr, nullptr,
                       nullptr) == SQLITE_OK,
          "create table");
    sqlite3_close(db);
    TRunResult sqlite = RunStations(settings, TKind::Sqlite, path);
    const std::vector<std::string> problems = CheckStored(settings, ReadSqlite(path));
    sqlite.Problems.insert(sqlite.Problems.end(), problems.begin(), problems.end());
    ok &= Report(settings, TKind::Sqlite, sqlite, files.Wall);
  }
  std::filesystem::remove_all(folder);

  const char* uri = std::getenv("SONOLOG_TEST_POSTGRES");
  if (uri == nullptr) {
    std::printf("postgres skipped: SONOLOG_TEST_POSTGRES is not set (bash scripts/db-server run ...)\n");
    return ok ? 0 : 1;
  }
  PGconn* connection = PQconnectdb(uri);
  if (PQstatus(connection) != CONNECTION_OK) std::fprintf(stderr, "%s", PQerrorMessage(connection));
  Check(PQstatus(connection) == CONNECTION_OK, "cannot connect");
  // A schema of its own keeps the run apart from anything else on the server.
  const std::string schema = "stations_bench_" + std::to_string(::getpid());
  Exec(connection, "CREATE SCHEMA " + schema);
  Exec(connection, "CREATE TABLE " + schema +
                       ".sounds(id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, name text, sound bytea)");
  const std::string target =
      std::string(uri) + (std::strchr(uri, '?') != nullptr ? "&" : "?") + "options=-csearch_path%3D" + schema;
  // The server's processes are the children of this session's parent, when
  // the server runs on this machine.
  long postmaster = 0;
  double own = 0, children = 0;
  if (!ReadStat(PQbackendPID(connection), postmaster, own, children)) postmaster = 0;
  PQfinish(connection);
  const auto checked = [&](TKind Kind) {
    TRunResult result = RunStations(settings, Kind, target, static_cast<int>(postmaster));
    connection = PQconnectdb(target.c_str());
    Check(PQstatus(connection) == CONNECTION_OK, "cannot connect again");
    const std::vector<std::string> problems = CheckStored(settings, ReadPostgres(connection));
    result.Problems.insert(result.Problems.end(), problems.begin(), problems.end());
    return result;
  };
  const TRunResult libpq = checked(TKind::Libpq);
  ok &= Report(settings, TKind::Libpq, libpq, files.Wall);
  // The component's stations start from an empty table, as libpq's did.
  Exec(connection, "TRUNCATE sounds");
  PQfinish(connection);
  const TRunResult postgres = checked(TKind::Postgres);
  PGresult* size = Query(connection, "SELECT pg_total_relation_size('sounds')");
  std::printf("postgres table on disk: %.3f GB\n", std::atof(PQgetvalue(size, 0, 0)) / 1e9);
  PQclear(size);
  ok &= Report(settings, TKind::Postgres, postgres, libpq.Wall, "libpq");
  Exec(connection, "SET client_min_messages = warning");
  Exec(connection, "DROP SCHEMA " + schema + " CASCADE");
  PQfinish(connection);
  return ok ? 0 : 1;
}
