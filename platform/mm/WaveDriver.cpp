#include "platform/mm/WaveDriver.h"

#include "platform/mm/WaveHandles.h"

#include <stdexcept>

namespace mm {
namespace {

TWaveDriver*& InstalledDriver() {
  static TWaveDriver* driver = nullptr;
  return driver;
}

} // namespace

TWaveDriver* SetWaveDriver(TWaveDriver* Driver) {
  // An open device keeps using the driver that opened it; swapping drivers
  // under it would leave it talking to an object that may be gone.
  if (detail::OpenWaveCount() != 0 || detail::SoundPlaying())
    throw std::logic_error("SetWaveDriver called while a wave device is open");
  TWaveDriver* previous = InstalledDriver();
  InstalledDriver() = Driver;
  return previous;
}

TWaveDriver* WaveDriver() { return InstalledDriver(); }

} // namespace mm
