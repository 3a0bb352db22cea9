#pragma once
// The sub-commands of the sonolog program. Each returns the exit status.

#include "SoundDevices.h"

#include <ostream>

namespace sonolog {

// Shows what the package does, on the chosen devices.
int RunDemo(TSoundDevices& Devices, std::ostream& Out);

} // namespace sonolog
