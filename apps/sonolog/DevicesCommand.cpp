// sonolog devices: the input and output devices of the chosen sound system.

#include "Commands.h"

#include "DeviceProblems.h"
#include "SoundDevices.h"

#include "sonolog/platform/mm/WaveDevices.h"

namespace sonolog {
namespace {

// Devices are numbered from 0 in the order given, each shown with its name, its id in brackets and
// any monitor or default mark. An empty list prints "none".
void List(std::ostream& Out, const char* Title, const std::vector<mm::TWaveDeviceInfo>& Devices) {
  Out << Title << ":\n";
  if (Devices.empty()) Out << "  none\n";
  for (std::size_t i = 0; i < Devices.size(); ++i) {
    const mm::TWaveDeviceInfo& device = Devices[i];
    Out << "  " << i << ": " << device.Name << " [" << device.Id << "]";
    if (device.Monitor) Out << " (monitor)";
    if (device.Default) Out << " (default)";
    Out << "\n";
  }
}

} // namespace

// With no sound system, this reports under the name "devices" and returns 1. Otherwise it prints
// the driver, then the inputs and then the outputs, and returns 0.
int RunDevices(TSoundDevices& Devices, std::ostream& Out, std::ostream& Err) {
  if (!Devices.Available()) return ReportError(Err, "devices", "no sound system is available: " + Devices.Problem());
  Out << "Sound devices: " << Devices.DriverName() << "\n";
  List(Out, "Input devices", mm::WaveDevices(mm::TWaveDirection::wdIn));
  List(Out, "Output devices", mm::WaveDevices(mm::TWaveDirection::wdOut));
  return 0;
}

} // namespace sonolog
