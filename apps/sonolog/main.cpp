// sonolog: the command-line face of the sound component package.

#include "Commands.h"
#include "DeviceProblems.h"
#include "GuiCommand.h"
#include "ProgramOptions.h"
#include "SoundCommands.h"
#include "SoundDevices.h"

#include "sonolog/recorder/SoundEngine.h"
#include "sonolog/recorder/SoundImage.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

// sonolog gui's window host starts SDL's video, whose libraries keep buffers
// for the life of the process that are not ours to free: D-Bus's, and Xlib's
// locale modifiers that SDL sets. The leak checker of the sanitizer build is
// told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libX11.so\n"; }

namespace sonolog {
namespace {

// The command line as read: each sub-command's callback sets Run to what it
// does, which runs once the whole line is read (so that --device may follow
// the sub-command).
struct TCommandLine {
  CLI::App Cli{"sonolog: record, play and describe sounds with the Sonolog components"};
  std::string Device = sonolog::DefaultDevice;
  // The input and output devices by name; empty: the default ones.
  std::string Input, Output;
  std::function<int()> Run;
  std::optional<sonolog::TSoundDevices> OpenedDevices;

  // The chosen devices, opened at the first use: the meter, the palette and
  // forms need none.
  sonolog::TSoundDevices& Devices() {
    if (!OpenedDevices) {
      OpenedDevices.emplace(Device);
      OpenedDevices->SetChoice(Input, Output);
    }
    return *OpenedDevices;
  }
  // The live display is drawn on a terminal.
  static bool Live() { return isatty(STDOUT_FILENO) != 0; }
};

// Makes Run the command to run when Sub is chosen; Run reads what the parser
// filled in.
void WhenChosen(TCommandLine& Line, CLI::App* Sub, std::function<int()> Run) {
  Sub->callback([&Line, run = std::move(Run)] { Line.Run = run; });
}

void AddDemo(TCommandLine& Line) {
  auto* demo = Line.Cli.add_subcommand("demo", "Show what the components do, on the chosen devices");
  auto database = std::make_shared<std::string>();
  WhenChosen(Line, demo, [&Line, database] {
    return sonolog::RunDemo(Line.Devices(), sonolog::TDemoSettings{TCommandLine::Live(), true, ".", *database},
                            std::cout, std::cerr);
  });
  demo->add_option("--database", *database,
                   "The SQLite file or postgresql:// URI whose table sounds the demo records into (default: "
                   "./sonolog-demo.db, emptied first); a record named demo is added, the others are kept");
}

void AddDevices(TCommandLine& Line) {
  auto* devices = Line.Cli.add_subcommand("devices", "List the input and output devices that --input and --output "
                                                     "choose from");
  WhenChosen(Line, devices, [&Line] { return sonolog::RunDevices(Line.Devices(), std::cout, std::cerr); });
}

void AddInfo(TCommandLine& Line) {
  auto* info = Line.Cli.add_subcommand("info", "Describe a WAV file and tell whether the output device can play it");
  auto file = std::make_shared<std::string>();
  WhenChosen(Line, info, [&Line, file] { return sonolog::RunInfo(Line.Devices(), *file, std::cout, std::cerr); });
  info->add_option("FILE", *file, "The WAV file")->required();
}

// Lowers the size at which a file is full and the recording goes on into the
// next, so that the switch can be tried without recording for hours.
std::optional<int> ReadMaxImageSize(sonolog::TRecordRequest& Request) {
  const char* limit = std::getenv("SONOLOG_MAX_IMAGE_SIZE");
  if (limit == nullptr || *limit == '\0') return std::nullopt;
  char* end = nullptr;
  const long long bytes = std::strtoll(limit, &end, 10);
  if (*end != '\0' || bytes <= recorder::ImageHeaderSize || bytes > recorder::LargestValidImage) {
    return sonolog::ReportError(std::cerr, "SONOLOG_MAX_IMAGE_SIZE",
                                std::string(limit) + " is no file size from " +
                                    std::to_string(recorder::ImageHeaderSize + 1) + " to " +
                                    std::to_string(recorder::LargestValidImage) + " bytes",
                                2);
  }
  Request.MaxImageSize = bytes;
  return std::nullopt;
}

void AddRecord(TCommandLine& Line) {
  auto* record = Line.Cli.add_subcommand("record", "Record from the input device into a WAV file");
  auto request = std::make_shared<sonolog::TRecordRequest>();
  auto seconds = std::make_shared<double>(0);
  record
      ->add_option("OUT", request->File,
                   "The WAV file to write; the sound goes to OUT.partial as it "
                   "arrives and becomes OUT when the recording ends")
      ->required();
  record->add_option("--level", request->Level, "The best quality level to try, 0 to 5")->capture_default_str();
  auto* secondsOption = record->add_option("--seconds", *seconds,
                                           "How long, by the device's clock; without it, "
                                           "until Enter on a terminal or SIGINT / SIGTERM");
  record->add_flag("--realtime", request->Realtime, "Run the simulated devices in real time");
  WhenChosen(Line, record, [&Line, request, seconds, secondsOption] {
    if (*secondsOption) request->Seconds = *seconds;
    if (const auto status = ReadMaxImageSize(*request)) return *status;
    return sonolog::RunRecord(Line.Devices(), *request, std::cout, std::cerr, Line.Live());
  });
}

void AddPlay(TCommandLine& Line) {
  auto* play = Line.Cli.add_subcommand("play", "Play a WAV file; space pauses and resumes");
  auto request = std::make_shared<sonolog::TPlayRequest>();
  WhenChosen(Line, play, [&Line, request] {
    return sonolog::RunPlay(Line.Devices(), *request, std::cout, std::cerr, Line.Live());
  });
  play->add_option("FILE", request->File, "The WAV file")->required();
  play->add_flag("--verbose", request->Verbose, "Also print the buffer size of the playback");
  play->add_flag("--realtime", request->Realtime, "Run the simulated devices in real time");
}

void AddRepair(TCommandLine& Line) {
  struct TRepair {
    std::string Journal, Target;
    bool Force = false;
  };
  auto* repair = Line.Cli.add_subcommand("repair", "Complete the journal FILE.partial that an interrupted "
                                                   "recording left and move it to FILE");
  auto request = std::make_shared<TRepair>();
  WhenChosen(Line, repair, [request] {
    return sonolog::RunRepair(request->Journal, request->Target, request->Force, std::cout, std::cerr);
  });
  repair->add_option("JOURNAL", request->Journal, "The journal, FILE.partial")->required();
  repair->add_option("OUT", request->Target, "The WAV file to write (default: the journal's name without .partial)");
  repair->add_flag("--force", request->Force, "Replace OUT when it exists");
}

void AddPalette(TCommandLine& Line) {
  auto* palette = Line.Cli.add_subcommand("palette", "Load the component package and show its palette page, "
                                                     "classes, published properties and defaults");
  auto package = std::make_shared<std::string>();
  WhenChosen(Line, palette, [package] { return sonolog::RunPalette(*package, std::cout, std::cerr); });
  palette->add_option("--package", *package,
                      "The package library (default: the one beside the program, else the installed one)");
}

void AddForm(TCommandLine& Line) {
  auto* form = Line.Cli.add_subcommand("form", "Load a form file, create its components and print their properties");
  auto file = std::make_shared<std::string>();
  WhenChosen(Line, form, [file] { return sonolog::RunForm(*file, std::cout, std::cerr); });
  form->add_option("FILE", *file, "The form file")->required();
}

void AddGui(TCommandLine& Line) {
  auto* gui = Line.Cli.add_subcommand(
      "gui", "Show a recorder window with a live level meter and buttons Record, Stop, Play, Pause, Save "
             "(to --save) and Open (--open), whose keys are R, S, P, space, Ctrl+S and Ctrl+O (Ctrl+Q or "
             "closing the window quits), or the form stored in FORM");
  auto settings = std::make_shared<sonolog::TGuiSettings>();
  WhenChosen(Line, gui, [&Line, settings] { return sonolog::RunGui(Line.Devices(), *settings, std::cout, std::cerr); });
  gui->add_option("FORM", settings->FormFile, "A form file to show as it is stored, instead of the recorder");
  gui->add_option("--save", settings->SaveFile, "The WAV file that Ctrl+S saves the sound to")->capture_default_str();
  gui->add_option("--open", settings->OpenFile, "The WAV file that Ctrl+O opens (there is no file dialog)");
}

// The meter's own arguments are split off before the parser sees them.
void AddMeter(TCommandLine& Line, const std::vector<std::string>& Arguments) {
  auto* meter = Line.Cli.add_subcommand("meter", "Paint a level meter into a PNG or PPM file or the terminal "
                                                 "(sonolog meter --help lists its properties)");
  WhenChosen(Line, meter, [Arguments] { return sonolog::RunMeter(Arguments, std::cout, std::cerr); });
}

// sonolog db ACTION DB ...: sounds in a table of a SQLite database or a PostgreSQL server.
void AddDb(TCommandLine& Line) {
  auto* db = Line.Cli.add_subcommand("db", "Record, play, load and save sounds in a SQLite or PostgreSQL table");
  db->require_subcommand(1);
  auto request = std::make_shared<sonolog::TDbRequest>();
  auto busyTimeout = std::make_shared<int>(0);
  for (const sonolog::TDbActionInfo& info : sonolog::DbActions) {
    using sonolog::TDbAction;
    const TDbAction action = info.Action;
    auto* sub = db->add_subcommand(info.Name, info.Help);
    sub->add_option("DB", request->Database, "The SQLite database file, or a postgresql:// URI")->required();
    if (info.TakesFile) sub->add_option("FILE", request->File, "The WAV file")->required();
    // A journal names its own table and field.
    if (action != TDbAction::Recover) sub->add_option("--table", request->Table, "The table")->capture_default_str();
    if (action != TDbAction::Init && action != TDbAction::Recover)
      sub->add_option("--field", request->Field, "The blob field")->capture_default_str();
    if (info.TakesId) sub->add_option("--id", request->Id, "The record's rowid, or 'new' for a new record")->required();
    if (action == TDbAction::Record) {
      sub->add_option("--seconds", request->Seconds, "How long to record")->capture_default_str();
      sub->add_option("--level", request->Level, "The highest quality level to try, 0 to 5")->capture_default_str();
    }
    if (action == TDbAction::Record || action == TDbAction::Play)
      sub->add_flag("--realtime", request->Realtime, "Run the simulated devices in real time");
    if (action == TDbAction::List)
      sub->add_flag("--follow", request->Follow,
                    "Go on listing whenever another station changes the table, until SIGINT or SIGTERM "
                    "(a PostgreSQL table)");
    CLI::Option* timeout = nullptr;
    if (action != TDbAction::Init)
      timeout = sub->add_option("--busy-timeout", *busyTimeout,
                                "How long a write waits for the database while another program holds it "
                                "locked, in milliseconds (default 10000)");
    WhenChosen(Line, sub, [&Line, request, busyTimeout, timeout, action] {
      request->Action = action;
      if (timeout != nullptr && timeout->count() > 0) request->BusyTimeout = *busyTimeout;
      return sonolog::RunDb(Line.Devices(), *request, std::cout, std::cerr, Line.Live());
    });
  }
}

// Every subcommand's help, the nested ones' too, ends with Footer.
void SetFooter(CLI::App& App, const std::string& Footer) {
  for (CLI::App* sub : App.get_subcommands({})) {
    sub->footer(Footer);
    SetFooter(*sub, Footer);
  }
}

int Main(int Argc, char** Argv) {
  const sonolog::TMeterSplit split = sonolog::SplitMeterArguments(std::vector<std::string>(Argv, Argv + Argc));
  TCommandLine line;
  line.Cli.require_subcommand(1);
  // Options of the program, such as --device, may also follow the sub-command.
  line.Cli.fallthrough();
  line.Cli.set_version_flag("--version", "sonolog " SONOLOG_VERSION, "Print the version and exit");
  line.Cli.add_option("--device", line.Device, sonolog::DeviceOptionHelp)
      ->check(CLI::IsMember({sonolog::DefaultDevice, sonolog::VirtualDevice}))
      ->capture_default_str();
  line.Cli.add_option("--input", line.Input, sonolog::InputOptionHelp);
  line.Cli.add_option("--output", line.Output, sonolog::OutputOptionHelp);
  AddDemo(line);
  AddDevices(line);
  AddInfo(line);
  AddRecord(line);
  AddPlay(line);
  AddRepair(line);
  AddPalette(line);
  AddForm(line);
  AddGui(line);
  AddMeter(line, split.MeterArguments);
  AddDb(line);
  SetFooter(line.Cli, sonolog::ProgramOptionsHelp());

  std::vector<const char*> program;
  for (const std::string& argument : split.Program) program.push_back(argument.c_str());
  try {
    line.Cli.parse(static_cast<int>(program.size()), program.data());
  } catch (const CLI::ParseError& error) {
    // CLI11 answers --help with 0 and usage errors with its own codes; usage errors are 2 here.
    return line.Cli.exit(error) == 0 ? 0 : 2;
  }
  return line.Run ? line.Run() : 2;
}

} // namespace
} // namespace sonolog

// The commands report their own errors; what still escapes them (a failed
// allocation while the command line is built) ends the program with a message
// rather than with std::terminate.
int main(int argc, char** argv) {
  // A reader that went away (a closed pipe) and a file-size limit must not
  // kill a recording halfway: the write fails instead (EPIPE, EFBIG), and is
  // an error like any other, while the sound is kept.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  int status = 1;
  try {
    status = sonolog::Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "sonolog: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "sonolog: unexpected error\n";
  }
  // What was to be printed and was not is a failure too.
  if (!std::cout.flush()) {
    std::cerr << "sonolog: standard output could not be written\n";
    if (status == 0) status = 1;
  }
  return status;
}
