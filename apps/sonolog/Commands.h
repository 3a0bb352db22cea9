#pragma once
// The sub-commands of the sonolog program. Each writes its results to Out and
// its errors to Err, prefixed "sonolog: ", and returns the exit status:
// 0 done, 1 failed, 2 wrong usage.

#include "DbCommand.h"
#include "SoundDevices.h"

#include <ostream>
#include <string>
#include <vector>

namespace sonolog {

// Shows what the package does, on the chosen devices.
int RunDemo(TSoundDevices& Devices, std::ostream& Out);

// Loads a WAV file into a recorder and prints its statistics, one line each,
// and whether the chosen output device can play it.
int RunInfo(TSoundDevices& Devices, const std::string& File, std::ostream& Out, std::ostream& Err);

// Paints a level meter as the arguments after "meter" say and writes it to a
// PNG or PPM file, to Out as terminal half blocks, or both.
int RunMeter(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err);

} // namespace sonolog
