#pragma once
// The sonolog command line, shared by the two programs that read it: the
// sound program (sonolog), which runs the sound commands itself, and the
// program that runs every command (sonolog-full, SoundProgram.h).

#include "SoundDevices.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonolog {

// The command line as read: each sub-command's callback sets Run to what it
// does, which runs once the whole line is read (so that --device may follow
// the sub-command).
struct TCommandLine {
  CLI::App Cli{"sonolog: record, play and describe sounds with the Sonolog components"};
  std::string Device = DefaultDevice;
  // The input and output devices by name; empty: the default ones.
  std::string Input, Output;
  std::function<int()> Run;
  std::optional<TSoundDevices> OpenedDevices;

  // The program's own options: --version, --device, --input and --output.
  TCommandLine();
  // The chosen devices, opened at the first use: the meter, the palette and
  // forms need none.
  TSoundDevices& Devices();
  // The live display is drawn on a terminal.
  static bool Live();
};

// Makes Run the command to run when Sub is chosen; Run reads what the parser
// filled in.
void WhenChosen(TCommandLine& Line, CLI::App* Sub, std::function<int()> Run);

// The sound commands: devices, info, record, play and repair.
void AddSoundCommands(TCommandLine& Line);

// Reads Arguments (the program's name first) and runs the command chosen:
// its exit status, or 2 for a wrong command line, 0 after --help. Every
// subcommand's help ends with the program's options.
int ParseAndRun(TCommandLine& Line, const std::vector<std::string>& Arguments);

// A program's main: runs Main on the arguments and returns its status. A
// closed pipe or a file-size limit fails a write instead of killing the
// program; what escapes Main (a failed allocation while the command line is
// built) ends the program with a message rather than std::terminate; output
// that could not be written makes a success a failure.
int ProgramMain(int Argc, char** Argv, const std::function<int(const std::vector<std::string>&)>& Main);

} // namespace sonolog
