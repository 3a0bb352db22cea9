#pragma once
// The "sonolog db" sub-commands: sounds kept in a table of a SQLite database,
// through a TSonologDb bound by a data source to the table's blob field, at
// the record with the given id (or a new one). The commands that write post
// the record at their end; the component itself never posts.

#include "SoundDevices.h"

#include <functional>
#include <ostream>
#include <string>

namespace sonolog {

inline constexpr const char* NewRecordId = "new";

struct TDbRequest {
  // "init", "list", "record", "play", "info", "load" or "save".
  std::string Action{};
  std::string Database{};
  std::string Table = "sounds";
  std::string Field = "sound";
  // A rowid, or NewRecordId for a record appended by the command.
  std::string Id{};
  // The WAV file of "load" and "save".
  std::string File{};
  double Seconds = 5;
  int Level = 5;
};

// How the sound is given time to run. The program waits on the message loop
// in real time; tests step the simulated devices instead.
class TSoundClock {
public:
  virtual ~TSoundClock() = default;
  // Runs the message loop while a recording captures Seconds of sound.
  virtual void RunFor(double Seconds);
  // Runs the message loop until Done says so.
  virtual void RunUntil(const std::function<bool()>& Done);
};

// Runs one db command; output, errors and exit status as Commands.h says.
int RunDb(TSoundDevices& Devices, const TDbRequest& Request, std::ostream& Out, std::ostream& Err,
          TSoundClock& Clock);

} // namespace sonolog
