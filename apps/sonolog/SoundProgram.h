#pragma once
// The sonolog program is two: the sound program, bin/sonolog, which runs the
// sound commands (devices, info, record, play, repair) and links the sound
// engine alone, so that they start and run as light as the sound server's own
// tools; and the program that runs every command, sonolog-full, which links
// the meter, forms, windows and databases as well. The sound program hands
// the commands it does not run to sonolog-full by replacing itself with it
// (same process, same arguments, same standard streams and status), as does
// a recording or a playback on a terminal, whose live display draws the
// level meter component.

#include <ostream>
#include <string>
#include <vector>

namespace sonolog {

// The program that runs every command, found as the modules are
// (platform/rtl/Modules.h): beside the sound program in the build tree, in
// lib/sonolog/ when installed.
inline constexpr const char* FullProgramName = "sonolog-full";

// Whether the sound program runs Arguments (the program's name first)
// itself: the first argument that is not a program option (--device, --input,
// --output with its value) names a sound command, and it is not a recording
// or a playback drawn Live. --help, --version and anything unknown go to the
// program that knows every command.
bool RunsHere(const std::vector<std::string>& Arguments, bool Live);

// Replaces the process with sonolog-full, given Argv as they are. Returns only
// when that cannot be done, with 1 and the reason written to Err.
int HandOver(char** Argv, std::ostream& Err);

} // namespace sonolog
