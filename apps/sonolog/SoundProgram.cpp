/*
 * Decides whether the light sound program runs a command itself, and otherwise replaces the
 * process with the full program. RunsHere skips program options and their values; HandOver finds
 * the full program where modules are found and execs it.
 */
#include "SoundProgram.h"

#include "sonolog/platform/rtl/Modules.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace sonolog {
namespace {

constexpr std::array<std::string_view, 3> ProgramOptions{"--device", "--input", "--output"};
constexpr std::array<std::string_view, 5> SoundCommands{"devices", "info", "record", "play", "repair"};

bool IsProgramOption(std::string_view Argument) {
  return std::find(ProgramOptions.begin(), ProgramOptions.end(), Argument) != ProgramOptions.end();
}

// --device=virtual and the like.
bool IsProgramOptionWithValue(std::string_view Argument) {
  const std::size_t equals = Argument.find('=');
  return equals != std::string_view::npos && IsProgramOption(Argument.substr(0, equals));
}

} // namespace

bool RunsHere(const std::vector<std::string>& Arguments, bool Live) {
  for (std::size_t i = 1; i < Arguments.size(); ++i) {
    const std::string_view argument = Arguments[i];
    if (IsProgramOption(argument)) {
      // The separate value is skipped as well, so in "sonolog --device record play" the word
      // record is read as the value and play is the command.
      ++i;
      continue;
    }
    if (IsProgramOptionWithValue(argument)) continue;
    if (std::find(SoundCommands.begin(), SoundCommands.end(), argument) == SoundCommands.end()) return false;
    // Only the first command word decides; a live record or play goes to the full program, which
    // draws the level meter.
    return !(Live && (argument == "record" || argument == "play"));
  }
  return false;
}

int HandOver(char** Argv, std::ostream& Err) {
  const std::filesystem::path full = rtl::FindModule(FullProgramName);
  if (full.empty()) {
    Err << "sonolog: this command is run by " << FullProgramName << ", which is in none of the program's folders:";
    for (const std::filesystem::path& folder : rtl::ModuleFolders()) Err << " " << folder.string();
    Err << "\n";
    return 1;
  }
  ::execv(full.c_str(), Argv);
  // execv returns only on failure, leaving errno set for this message.
  Err << "sonolog: cannot run " << full.string() << ": " << std::strerror(errno) << "\n";
  return 1;
}

} // namespace sonolog
