#pragma once
// The commands that the program running every command (sonolog-full) adds to
// the sound commands: the demo, and those that need the meter, forms, windows
// or databases.

#include "CommandLine.h"

#include <string>
#include <vector>

namespace sonolog {

void AddDemo(TCommandLine& Line);
// palette, form, gui, meter and db. The meter reads its own arguments,
// MeterArguments (SplitMeterArguments).
void AddToolCommands(TCommandLine& Line, const std::vector<std::string>& MeterArguments);

} // namespace sonolog
