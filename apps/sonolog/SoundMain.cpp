// sonolog: the command-line face of the sound component package. It runs the
// sound commands itself, with the sound engine's libraries alone, and hands
// every other command to the program that runs them all (SoundProgram.h).

#include "CommandLine.h"
#include "SoundProgram.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (!sonolog::RunsHere(std::vector<std::string>(argv, argv + argc), sonolog::TCommandLine::Live()))
    return sonolog::HandOver(argv, std::cerr);
  return sonolog::ProgramMain(argc, argv, [](const std::vector<std::string>& Arguments) {
    sonolog::TCommandLine line;
    sonolog::AddSoundCommands(line);
    return sonolog::ParseAndRun(line, Arguments);
  });
}
