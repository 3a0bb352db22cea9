/*
 * Builds the closing help block for the program-wide options from the device names and the help
 * texts that ProgramOptions.h declares, one option per line.
 */
#include "ProgramOptions.h"

#include "SoundDevices.h"

#include <sstream>

namespace sonolog {

std::string ProgramOptionsHelp() {
  std::ostringstream text;
  text << "Program options, before or after the subcommand:\n"
       << "  --device " << DefaultDevice << "|" << VirtualDevice << "  " << DeviceOptionHelp
       << " (default: " << DefaultDevice << ")\n"
       << "  --input DEVICE  " << InputOptionHelp << "\n"
       << "  --output DEVICE  " << OutputOptionHelp << "\n";
  return text.str();
}

} // namespace sonolog
