/*
 * Builds the sonolog command line with CLI11 and runs the chosen command. Each Add function
 * declares a sub-command's options into heap-held state and, through WhenChosen, a callback that
 * only stores the command's action in TCommandLine::Run. ParseAndRun reads the whole line first
 * and calls Run afterwards, so program options that follow the sub-command, such as --device, are
 * already filled in. The devices are opened lazily by Devices(), on the command's first use of
 * them. ProgramMain wraps a program's main with signal, exception and output-flush handling.
 */
#include "CommandLine.h"

#include "Commands.h"
#include "DeviceProblems.h"
#include "ProgramOptions.h"
#include "SoundCommands.h"

#include "sonolog/recorder/SoundEngine.h"
#include "sonolog/recorder/SoundImage.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace sonolog {
namespace {

void AddDevices(TCommandLine& Line) {
  auto* devices = Line.Cli.add_subcommand("devices", "List the input and output devices that --input and --output "
                                                     "choose from");
  WhenChosen(Line, devices, [&Line] { return RunDevices(Line.Devices(), std::cout, std::cerr); });
}

void AddInfo(TCommandLine& Line) {
  auto* info = Line.Cli.add_subcommand("info", "Describe a WAV file and tell whether the output device can play it");
  // Held by a shared_ptr because the option writes into it during parsing and the stored lambda
  // reads it later, after AddInfo has returned; the lambda's copy of the pointer keeps it alive.
  auto file = std::make_shared<std::string>();
  WhenChosen(Line, info, [&Line, file] { return RunInfo(Line.Devices(), *file, std::cout, std::cerr); });
  info->add_option("FILE", *file, "The WAV file")->required();
}

// Lowers the size at which a file is full and the recording goes on into the
// next, so that the switch can be tried without recording for hours.
std::optional<int> ReadMaxImageSize(TRecordRequest& Request) {
  const char* limit = std::getenv("SONOLOG_MAX_IMAGE_SIZE");
  if (limit == nullptr || *limit == '\0') return std::nullopt;
  char* end = nullptr;
  const long long bytes = std::strtoll(limit, &end, 10);
  // Rejects trailing text such as "100k" (end stops at 'k') and any size that leaves no room past
  // the image header. A string with no digits leaves end at its first character, so it is refused
  // as well.
  if (*end != '\0' || bytes <= recorder::ImageHeaderSize || bytes > recorder::LargestValidImage) {
    // A returned value is an exit status (here 2) that tells the record callback to stop before
    // recording.
    return ReportError(std::cerr, "SONOLOG_MAX_IMAGE_SIZE",
                       std::string(limit) + " is no file size from " + std::to_string(recorder::ImageHeaderSize + 1) +
                           " to " + std::to_string(recorder::LargestValidImage) + " bytes",
                       2);
  }
  Request.MaxImageSize = bytes;
  // No status means go on; the valid size is now in Request.MaxImageSize.
  return std::nullopt;
}

void AddRecord(TCommandLine& Line) {
  auto* record = Line.Cli.add_subcommand("record", "Record from the input device into a WAV file");
  auto request = std::make_shared<TRecordRequest>();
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
    // The option's count is non-zero only when --seconds was given, so without it Request.Seconds
    // keeps its own value.
    if (*secondsOption) request->Seconds = *seconds;
    if (const auto status = ReadMaxImageSize(*request)) return *status;
    return RunRecord(Line.Devices(), *request, std::cout, std::cerr, Line.Live());
  });
}

void AddPlay(TCommandLine& Line) {
  auto* play = Line.Cli.add_subcommand("play", "Play a WAV file; space pauses and resumes");
  auto request = std::make_shared<TPlayRequest>();
  WhenChosen(Line, play,
             [&Line, request] { return RunPlay(Line.Devices(), *request, std::cout, std::cerr, Line.Live()); });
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
  WhenChosen(Line, repair,
             [request] { return RunRepair(request->Journal, request->Target, request->Force, std::cout, std::cerr); });
  repair->add_option("JOURNAL", request->Journal, "The journal, FILE.partial")->required();
  repair->add_option("OUT", request->Target, "The WAV file to write (default: the journal's name without .partial)");
  repair->add_flag("--force", request->Force, "Replace OUT when it exists");
}

// Every subcommand's help, the nested ones' too, ends with Footer.
void SetFooter(CLI::App& App, const std::string& Footer) {
  // The empty filter returns every sub-command, and the recursion reaches the nested ones.
  for (CLI::App* sub : App.get_subcommands({})) {
    sub->footer(Footer);
    SetFooter(*sub, Footer);
  }
}

} // namespace

TCommandLine::TCommandLine() {
  // Exactly one sub-command must be given; otherwise parse throws a ParseError, which ParseAndRun
  // turns into status 2.
  Cli.require_subcommand(1);
  // Options of the program, such as --device, may also follow the sub-command.
  Cli.fallthrough();
  Cli.set_version_flag("--version", "sonolog " SONOLOG_VERSION, "Print the version and exit");
  Cli.add_option("--device", Device, DeviceOptionHelp)
      ->check(CLI::IsMember({DefaultDevice, VirtualDevice}))
      ->capture_default_str();
  Cli.add_option("--input", Input, InputOptionHelp);
  Cli.add_option("--output", Output, OutputOptionHelp);
}

TSoundDevices& TCommandLine::Devices() {
  if (!OpenedDevices) {
    // Constructed with the parsed Device only on the first call; later calls reuse the same
    // devices, so the input and output choice is set once.
    OpenedDevices.emplace(Device);
    OpenedDevices->SetChoice(Input, Output);
  }
  return *OpenedDevices;
}

bool TCommandLine::Live() { return isatty(STDOUT_FILENO) != 0; }

void WhenChosen(TCommandLine& Line, CLI::App* Sub, std::function<int()> Run) {
  // The callback runs during parsing and only stores the action, because options after the
  // sub-command are not yet read. Line is captured by reference, so the TCommandLine must outlive
  // parsing.
  Sub->callback([&Line, run = std::move(Run)] { Line.Run = run; });
}

void AddSoundCommands(TCommandLine& Line) {
  AddDevices(Line);
  AddInfo(Line);
  AddRecord(Line);
  AddPlay(Line);
  AddRepair(Line);
}

int ParseAndRun(TCommandLine& Line, const std::vector<std::string>& Arguments) {
  SetFooter(Line.Cli, ProgramOptionsHelp());
  std::vector<const char*> program;
  program.reserve(Arguments.size());
  // The pointers stay valid only while Arguments lives and is unchanged, which holds through
  // parse.
  for (const std::string& argument : Arguments) program.push_back(argument.c_str());
  try {
    Line.Cli.parse(static_cast<int>(program.size()), program.data());
  } catch (const CLI::ParseError& error) {
    // CLI11 answers --help with 0 and usage errors with its own codes; usage errors are 2 here.
    return Line.Cli.exit(error) == 0 ? 0 : 2;
  }
  // Run can be empty only if no sub-command callback fired, which is taken as a usage error.
  return Line.Run ? Line.Run() : 2;
}

int ProgramMain(int Argc, char** Argv, const std::function<int(const std::vector<std::string>&)>& Main) {
  // A reader that went away (a closed pipe) and a file-size limit must not
  // kill a recording halfway: the write fails instead (EPIPE, EFBIG), and is
  // an error like any other, while the sound is kept.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Stays 1 when Main throws, so an escaped exception always ends as a failure.
  int status = 1;
  try {
    status = Main(std::vector<std::string>(Argv, Argv + Argc));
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

} // namespace sonolog
