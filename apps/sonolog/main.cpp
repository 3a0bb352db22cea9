// sonolog: the command-line face of the sound component package.

#include "Commands.h"
#include "SoundCommands.h"
#include "SoundDevices.h"

#include "recorder/SoundEngine.h"
#include "recorder/SoundImage.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <unistd.h>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  CLI::App cli{"sonolog: record, play and describe sounds with the Sonolog components"};
  cli.require_subcommand(1);
  // Options of the program, such as --device, may also follow the sub-command.
  cli.fallthrough();

  std::string device = sonolog::DefaultDevice;
  cli.add_option("--device", device, "Sound devices: 'default' is the machine's sound system, "
                                     "'virtual' the simulated devices")
      ->check(CLI::IsMember({sonolog::DefaultDevice, sonolog::VirtualDevice}))
      ->capture_default_str();

  auto* demo = cli.add_subcommand("demo", "Show what the components do, on the chosen devices");

  std::string infoFile;
  auto* info = cli.add_subcommand("info", "Describe a WAV file and tell whether the output device can play it");
  info->add_option("FILE", infoFile, "The WAV file")->required();

  sonolog::TRecordRequest recordRequest;
  double recordSeconds = 0;
  auto* record = cli.add_subcommand("record", "Record from the input device into a WAV file");
  record->add_option("OUT", recordRequest.File, "The WAV file to write; the sound goes to OUT.partial as it "
                                                "arrives and becomes OUT when the recording ends")
      ->required();
  record->add_option("--level", recordRequest.Level, "The best quality level to try, 0 to 5")->capture_default_str();
  auto* secondsOption =
      record->add_option("--seconds", recordSeconds, "How long, by the device's clock; without it, until Enter "
                                        "on a terminal or SIGINT / SIGTERM");
  record->add_flag("--realtime", recordRequest.Realtime, "Run the simulated devices in real time");

  sonolog::TPlayRequest playRequest;
  auto* play = cli.add_subcommand("play", "Play a WAV file; space pauses and resumes");
  play->add_option("FILE", playRequest.File, "The WAV file")->required();
  play->add_flag("--verbose", playRequest.Verbose, "Also print the buffer size of the playback");
  play->add_flag("--realtime", playRequest.Realtime, "Run the simulated devices in real time");

  std::string repairJournal, repairTarget;
  auto* repair = cli.add_subcommand("repair", "Complete the journal FILE.partial that an interrupted recording "
                                              "left and move it to FILE");
  repair->add_option("JOURNAL", repairJournal, "The journal, FILE.partial")->required();
  repair->add_option("OUT", repairTarget, "The WAV file to write (default: the journal's name without .partial)");

  std::string packageFile;
  auto* palette = cli.add_subcommand("palette", "Load the component package and show its palette page, "
                                                "classes, published properties and defaults");
  palette->add_option("--package", packageFile, "The package library (default: the one beside the program)");

  std::string formFile;
  auto* form = cli.add_subcommand("form", "Load a form file, create its components and print their properties");
  form->add_option("FILE", formFile, "The form file")->required();

  cli.add_subcommand("meter", "Paint a level meter into a PNG or PPM file or the terminal "
                             "(sonolog meter --help lists its properties)");

  // sonolog db ACTION DB ...: sounds in a table of a SQLite database.
  sonolog::TDbRequest dbRequest;
  int dbBusyTimeout = 0;
  auto* db = cli.add_subcommand("db", "Record, play, load and save sounds in a SQLite table");
  db->require_subcommand(1);
  auto dbAction = [&](const std::string& Name, const std::string& Help, bool Id, bool File) {
    auto* action = db->add_subcommand(Name, Help);
    action->add_option("DB", dbRequest.Database, "The SQLite database file, or a postgresql:// URI")->required();
    if (File) action->add_option("FILE", dbRequest.File, "The WAV file")->required();
    // A journal names its own table and field.
    if (Name != "recover") action->add_option("--table", dbRequest.Table, "The table")->capture_default_str();
    if (Name != "init" && Name != "recover")
      action->add_option("--field", dbRequest.Field, "The blob field")->capture_default_str();
    if (Id) action->add_option("--id", dbRequest.Id, "The record's rowid, or 'new' for a new record")->required();
    if (Name == "record") {
      action->add_option("--seconds", dbRequest.Seconds, "How long to record")->capture_default_str();
      action->add_option("--level", dbRequest.Level, "The highest quality level to try, 0 to 5")
          ->capture_default_str();
    }
    if (Name == "record")
      action->add_flag("--realtime", dbRequest.Realtime, "Run the simulated devices in real time");
    if (Name == "list")
      action->add_flag("--follow", dbRequest.Follow,
                       "Go on listing whenever another station changes the table, until SIGINT or SIGTERM "
                       "(a PostgreSQL table)");
    CLI::Option* busyTimeout = nullptr;
    if (Name != "init")
      busyTimeout = action->add_option("--busy-timeout", dbBusyTimeout,
                                       "How long a write waits for the database while another program holds it "
                                       "locked, in milliseconds (default 10000)");
    action->callback([&dbRequest, &dbBusyTimeout, busyTimeout, Name] {
      dbRequest.Action = Name;
      if (busyTimeout != nullptr && busyTimeout->count() > 0) dbRequest.BusyTimeout = dbBusyTimeout;
    });
  };
  dbAction("init", "Create the database file and a table sounds(id, name, sound)", false, false);
  dbAction("list", "List each record's id, name, blob size and length", false, false);
  dbAction("record", "Record into the record's blob and post it; SIGINT or SIGTERM stops it early. The sound "
                     "is journalled in $XDG_STATE_HOME/sonolog until posted", true, false);
  dbAction("recover", "Post the sounds that interrupted recordings into DB left in $XDG_STATE_HOME/sonolog",
           false, false);
  dbAction("play", "Play the record's sound", true, false);
  dbAction("info", "Describe the record's sound", true, false);
  dbAction("load", "Load a WAV file into the record's blob and post it", true, true);
  dbAction("save", "Save the record's blob to a WAV file", true, true);

  // The meter reads its own arguments, the meter's published properties, in
  // the order given and with values that may be negative numbers, which the
  // option parser would take for options. It gets everything after "meter"
  // but the program's own --device; the parser sees the rest.
  int meterAt = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "meter") {
      meterAt = i;
      break;
    }
    if (argument == "--device") {
      ++i;
      continue;
    }
    if (!argument.starts_with("--device=")) break;
  }
  std::vector<char*> programArgv(argv, argv + (meterAt != 0 ? meterAt + 1 : argc));
  std::vector<std::string> meterArguments;
  for (int i = meterAt + 1; meterAt != 0 && i < argc; ++i) {
    if (std::string_view(argv[i]) == "--device" && i + 1 < argc) {
      programArgv.push_back(argv[i]);
      programArgv.push_back(argv[++i]);
      continue;
    }
    meterArguments.push_back(argv[i]);
  }

  try {
    cli.parse(static_cast<int>(programArgv.size()), programArgv.data());
  } catch (const CLI::ParseError& error) {
    // CLI11 answers --help with 0 and usage errors with its own codes; usage errors are 2 here.
    return cli.exit(error) == 0 ? 0 : 2;
  }

  // The meter, the palette and forms need no sound devices.
  if (meterAt != 0) return sonolog::RunMeter(meterArguments, std::cout, std::cerr);
  if (*palette) return sonolog::RunPalette(packageFile, std::cout, std::cerr);
  if (*form) return sonolog::RunForm(formFile, std::cout, std::cerr);
  if (*repair) return sonolog::RunRepair(repairJournal, repairTarget, std::cout, std::cerr);
  sonolog::TSoundDevices devices(device);
  if (*demo) return sonolog::RunDemo(devices, std::cout);
  if (*info) return sonolog::RunInfo(devices, infoFile, std::cout, std::cerr);
  const bool live = isatty(STDOUT_FILENO) != 0;
  if (*record) {
    if (*secondsOption) recordRequest.Seconds = recordSeconds;
    // Lowers the size at which a file is full and the recording goes on into
    // the next, so that the switch can be tried without recording for hours.
    if (const char* limit = std::getenv("SONOLOG_MAX_IMAGE_SIZE"); limit != nullptr && *limit != '\0') {
      char* end = nullptr;
      const long long bytes = std::strtoll(limit, &end, 10);
      if (*end != '\0' || bytes <= recorder::ImageHeaderSize || bytes > recorder::LargestValidImage) {
        std::cerr << "sonolog: SONOLOG_MAX_IMAGE_SIZE: " << limit << " is no file size from "
                  << recorder::ImageHeaderSize + 1 << " to " << recorder::LargestValidImage << " bytes\n";
        return 2;
      }
      recordRequest.MaxImageSize = bytes;
    }
    return sonolog::RunRecord(devices, recordRequest, std::cout, std::cerr, live);
  }
  if (*play) return sonolog::RunPlay(devices, playRequest, std::cout, std::cerr, live);
  if (*db) {
    sonolog::TSoundClock clock;
    return sonolog::RunDb(devices, dbRequest, std::cout, std::cerr, clock);
  }
  return 2;
}
