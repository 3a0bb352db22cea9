// sonolog-full: the command-line face of the sound component package, every
// command of it. The sound program (SoundMain.cpp) hands it the commands that
// it does not run itself.

#include "CommandLine.h"
#include "Commands.h"
#include "ToolCommands.h"

#include <string>
#include <vector>

// sonolog gui's window host starts SDL's video, whose libraries keep buffers
// for the life of the process that are not ours to free: D-Bus's, and Xlib's
// locale modifiers that SDL sets. The leak checker of the sanitizer build is
// told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libX11.so\n"; }

int main(int argc, char** argv) {
  return sonolog::ProgramMain(argc, argv, [](const std::vector<std::string>& Arguments) {
    const sonolog::TMeterSplit split = sonolog::SplitMeterArguments(Arguments);
    sonolog::TCommandLine line;
    sonolog::AddDemo(line);
    sonolog::AddSoundCommands(line);
    sonolog::AddToolCommands(line, split.MeterArguments);
    return sonolog::ParseAndRun(line, split.Program);
  });
}
