#pragma once
// The sub-commands of the sonolog program. Each writes its results to Out and
// its errors to Err, prefixed "sonolog: ", and returns the exit status:
// 0 done, 1 failed, 2 wrong usage.

#include "SoundDevices.h"

#include <ostream>
#include <string>

namespace sonolog {

// Shows what the package does, on the chosen devices.
int RunDemo(TSoundDevices& Devices, std::ostream& Out);

// Loads a WAV file into a recorder and prints its statistics, one line each,
// and whether the chosen output device can play it.
int RunInfo(TSoundDevices& Devices, const std::string& File, std::ostream& Out, std::ostream& Err);

} // namespace sonolog
