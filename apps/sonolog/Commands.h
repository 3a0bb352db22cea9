#pragma once
// The sub-commands of the sonolog program. Each writes its results to Out and
// its errors to Err, prefixed "sonolog: ", and returns the exit status:
// 0 done, 1 failed, 2 wrong usage.

#include "DbCommand.h"
#include "SoundDevices.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace sonolog {

// Shows what the package does, on the chosen devices: loads the embedded demo
// form, records 3 s with the live meter (drawn when Out is a terminal), stores
// the sound in a SQLite database in the current folder, plays it back from the
// record, prints the statistics and writes meter.png and the form file. Its
// errors, the components' messages among them, go to Err as errors of the
// demo's database.
int RunDemo(TSoundDevices& Devices, std::ostream& Out, std::ostream& Err);

struct TDemoSettings {
  // Draw the live meter with terminal half blocks.
  bool Live = false;
  // Unless Realtime, the simulated devices are stepped a buffer at a time.
  bool Realtime = true;
  // Where the database, meter.png and the form file go.
  std::string Folder = ".";
  // The database whose table sounds the demo records into: a SQLite file or
  // a postgresql:// URI. The table is created when missing, and the demo adds
  // a record of its own and keeps the others. Empty: DemoDatabase in Folder,
  // whose table is emptied first.
  std::string Database{};
};
int RunDemo(TSoundDevices& Devices, const TDemoSettings& Settings, std::ostream& Out, std::ostream& Err);

// The demo's database, in its folder.
inline constexpr const char* DemoDatabase = "sonolog-demo.db";

// The form the demo loads.
extern const char* const DemoForm;

// The package library beside the running program or, when there is none,
// the installed one in packages/ of the module folders (platform/rtl/Modules.h).
std::string DefaultPackageFile();

// Loads the package library (PackageFile, or the default one when empty),
// starts it, calls its Register procedures, prints each palette page with its
// classes and their published properties and defaults, then unloads it.
int RunPalette(const std::string& PackageFile, std::ostream& Out, std::ostream& Err);

// Loads a form file, creates its components and prints their properties. A
// file larger than MaxBytes is refused after reading MaxBytes + 1 bytes of it,
// so that /dev/zero or an endless pipe cannot fill the memory.
inline constexpr std::int64_t MaxFormFileSize = 16 << 20;
int RunForm(const std::string& File, std::ostream& Out, std::ostream& Err, std::int64_t MaxBytes = MaxFormFileSize);
// The text of a form file, read as RunForm reads it; raises rtl::Exception
// with the reason ("cannot open the form file", "the form file is larger
// than 16 MiB, more than any form").
std::string ReadFormFile(const std::string& File, std::int64_t MaxBytes = MaxFormFileSize);

// Prints a WAV file's statistics, one line each, exactly as a recorder gives
// them after LoadFromFile (same text, same errors), and whether the chosen
// output device can play it. Only the file's first bytes and its size are
// read, by the recorder's own validation. A recording's journal is an error
// that names the repair; a WAV file larger than the components accept is
// refused from its header.
int RunInfo(TSoundDevices& Devices, const std::string& File, std::ostream& Out, std::ostream& Err);

// Lists the input and output devices of the chosen sound system, each with
// its number, full name and the driver's name of it (any of the three names
// it for --input and --output), and which are monitors and defaults.
int RunDevices(TSoundDevices& Devices, std::ostream& Out, std::ostream& Err);

// Completes the journal a crashed or killed "sonolog record" left (FILE.partial)
// and moves it to Target, by default the journal's name without ".partial",
// which is kept when it exists unless Force; prints what it did.
int RunRepair(const std::string& Journal, const std::string& Target, bool Force, std::ostream& Out, std::ostream& Err);

// Paints a level meter as the arguments after "meter" say and writes it to a
// PNG or PPM file, to Out as terminal half blocks, or both.
int RunMeter(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err);

// The program's arguments split for "meter", which reads its own: the
// published properties in the order given, with values that may be negative
// numbers, which the option parser would take for options. When the first
// argument after the program's own --device options is "meter", everything
// after it but "--device VALUE" goes to the meter, and the rest to the
// parser; otherwise the parser gets every argument.
struct TMeterSplit {
  bool Meter = false;
  // The program's name first, as the parser takes them.
  std::vector<std::string> Program;
  std::vector<std::string> MeterArguments;
};
TMeterSplit SplitMeterArguments(const std::vector<std::string>& Arguments);

} // namespace sonolog
