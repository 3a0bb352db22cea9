// A 100 MB sound's round trip through TSonologDb on a real SQLite file, against
// SQLite's own write and read of the same bytes, in the same run.
//
// Measured for the component: the recording's close (the image written into
// the blob field), the post, a move to another record and the move back, which
// reloads the image from the blob. The 100 MB recording itself, made on the
// simulated devices beforehand, is not measured. Baseline: one bound-parameter
// UPDATE of the same bytes in a transaction, then an incremental blob read of
// them into memory. Both sides start from the same record holding no sound.
// The time of a side is the fastest of its runs, the sides alternating.
//
// Target: time ratio <= 1.5. The program exits with 1 when it is missed.

#include "BlobRoundTrip.h"

#include "sonolog/platform/db/sqlite/SqliteDataSet.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace sonolog;

namespace {

constexpr std::uint32_t SampleBytes = 100u << 20;
constexpr int Runs = 3;
constexpr double MiB = 1 << 20;

using TClock = std::chrono::steady_clock;

void Check(bool Ok, const char* What) {
  if (Ok) return;
  std::fprintf(stderr, "blob_bench: %s\n", What);
  std::exit(2);
}

void Exec(sqlite3* Db, const char* Sql) { Check(sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr) == SQLITE_OK, Sql); }

double Seconds(TClock::time_point Start) { return std::chrono::duration<double>(TClock::now() - Start).count(); }

// The component's side: returns the measured steps, and the image's bytes.
bench::TRoundTrip ThroughTheComponent(const std::string& Path, std::vector<char>& Image) {
  db::sqlite::TSqliteDataSet dataSet(nullptr);
  dataSet.SetDatabaseName(Path);
  dataSet.SetTableName("sounds");
  dataSet.Open();
  return bench::RoundTripThroughTheComponent(dataSet, SampleBytes, Image);
}

bench::TBaselineTrip ThroughSqlite(sqlite3* Db, const std::vector<char>& Image) {
  bench::TBaselineTrip trip;
  auto start = TClock::now();
  Exec(Db, "BEGIN IMMEDIATE");
  sqlite3_stmt* update = nullptr;
  Check(sqlite3_prepare_v2(Db, "UPDATE sounds SET sound = ?1 WHERE rowid = 1", -1, &update, nullptr) == SQLITE_OK,
        "prepare");
  sqlite3_bind_blob64(update, 1, Image.data(), Image.size(), SQLITE_STATIC);
  Check(sqlite3_step(update) == SQLITE_DONE, "update");
  sqlite3_finalize(update);
  Exec(Db, "COMMIT");
  trip.Write = Seconds(start);

  start = TClock::now();
  sqlite3_blob* blob = nullptr;
  Check(sqlite3_blob_open(Db, "main", "sounds", "sound", 1, 0, &blob) == SQLITE_OK, "blob open");
  const int size = sqlite3_blob_bytes(blob);
  std::vector<char> read(static_cast<std::size_t>(size));
  Check(sqlite3_blob_read(blob, read.data(), size, 0) == SQLITE_OK, "blob read");
  sqlite3_blob_close(blob);
  trip.Read = Seconds(start);
  Check(read == Image, "SQLite read back other bytes");
  return trip;
}

} // namespace

int main() {
  std::string folder = (std::filesystem::temp_directory_path() / "blob-bench-XXXXXX").string();
  Check(::mkdtemp(folder.data()) != nullptr, "mkdtemp");
  const std::string path = folder + "/sounds.db";
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "open");
  Exec(db, "CREATE TABLE sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
  Exec(db, "INSERT INTO sounds(name) VALUES ('recorded'), ('other')");

  std::printf("blob_bench: a %.0f MiB recording, best of %d runs each\n", SampleBytes / MiB, Runs);
  bench::TRoundTrip componentTrip;
  bench::TBaselineTrip baselineTrip;
  std::vector<char> image;
  for (int run = 0; run < Runs; ++run) {
    Exec(db, "UPDATE sounds SET sound = NULL");
    bench::KeepFaster(componentTrip, ThroughTheComponent(path, image), run == 0);
    Exec(db, "UPDATE sounds SET sound = NULL");
    bench::KeepFaster(baselineTrip, ThroughSqlite(db, image), run == 0);
  }
  sqlite3_close(db);
  std::filesystem::remove_all(folder);

  const double component = componentTrip.Total(), baseline = baselineTrip.Total();
  const double ratio = component / baseline;
  const bool ok = ratio <= 1.5;
  std::printf("baseline (SQLite: bound UPDATE, then incremental blob read): %.3f s\n", baseline);
  std::printf("TSonologDb (close write, Post, move away and back):          %.3f s\n", component);
  bench::PrintSteps(componentTrip, baselineTrip);
  std::printf("round-trip ratio: %.2f (target <= 1.5)%s\n", ratio, ok ? "" : "  MISSED");
  return ok ? 0 : 1;
}
