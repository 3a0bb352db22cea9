#pragma once
// The "sonolog db" sub-commands: sounds kept in a table of a SQLite database
// (DB a file) or of a PostgreSQL database (DB a postgresql:// URI, whose
// password comes from PGPASSWORD or the password file, never from the URI),
// through a TSonologDb bound by a data source to the table's blob field, at
// the record with the given id (or a new one). The commands that write post
// the record at their end; the component itself never posts.
//
// Every error reads "sonolog: DB: message", DB being the database file as
// given; the exit status is 1 (2 for wrong usage).
//
// "record" keeps what it records. The sound goes into a journal in the state
// folder as it arrives (see StateFolder.h), SIGINT, SIGTERM and SIGHUP stop the
// recording as the end of --seconds does, and the sound is posted before the
// program ends; the journal is removed once the post is through. When the
// post fails (the database locked past the busy timeout, a full disk, the
// record changed or deleted by another program), the recording goes to a
// recovery WAV file in the state folder (or the temporary folder), which the
// error names. After a crash, "recover" posts what the journals of the
// database hold. A message the component shows (a device error) is written
// to standard error and makes the exit status 1, even when the sound so far
// was saved.

#include "SoundDevices.h"

#include <array>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace sonolog {

inline constexpr const char* NewRecordId = "new";

enum class TDbAction { Init, List, Record, Recover, Play, Info, Load, Save };

// An action as the command line offers it.
struct TDbActionInfo {
  TDbAction Action;
  // "init", "list", "record", ...
  const char* Name;
  const char* Help;
  // Works on one record, named by --id.
  bool TakesId;
  // Loads or saves a WAV file, named after the database.
  bool TakesFile;
};

// Every action, in the order the help lists them.
extern const std::array<TDbActionInfo, 8> DbActions;
const TDbActionInfo& DbActionInfo(TDbAction Action);

struct TDbRequest {
  TDbAction Action = TDbAction::List;
  std::string Database{};
  std::string Table = "sounds";
  std::string Field = "sound";
  // A rowid, or NewRecordId for a record appended by the command.
  std::string Id{};
  // The WAV file of "load" and "save".
  std::string File{};
  double Seconds = 5;
  int Level = 5;
  // "record" and "play": unless set, the simulated devices run by their own
  // clock, a buffer a step, as fast as the machine goes.
  bool Realtime = false;
  // How long a recording waits for a lost sound server or input device.
  std::chrono::milliseconds ReconnectGrace{std::chrono::seconds(30)};
  // How long a write waits for a database another program holds locked, in
  // milliseconds; the data set's default (10 s) when not given.
  std::optional<int> BusyTimeout{};
  // "list": go on listing the table whenever another station changes it,
  // until SIGINT or SIGTERM; a table on a PostgreSQL server only.
  bool Follow = false;
  // Where the journals and recovery files go; DefaultStateFolder() when empty.
  std::string StateFolder{};
};

// The database as messages show it: a URI without any password it holds
// (db::ShownDatabase, with the program's providers).
std::string ShownDatabase(const std::string& Database);

// Runs one db command; output, errors and exit status as Commands.h says.
// "record" and "play" draw the live display on Out when Live, as "sonolog
// record" and "sonolog play" do; "play" stops on SIGINT or SIGTERM with the
// status 128 + the signal.
int RunDb(TSoundDevices& Devices, const TDbRequest& Request, std::ostream& Out, std::ostream& Err, bool Live = false);

} // namespace sonolog
