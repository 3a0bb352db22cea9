#include "sonolog/platform/mm/WaveDriver.h"

#include "sonolog/platform/mm/WaveDevices.h"
#include "sonolog/platform/mm/WaveHandles.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace sonolog::mm {
namespace {

TWaveDriver*& InstalledDriver() {
  static TWaveDriver* driver = nullptr;
  return driver;
}

// Set once the application has installed a driver (or none) itself; from then
// on the automatic choice (Devices.h) is never made.
std::atomic<bool>& Chosen() {
  static std::atomic<bool> chosen{false};
  return chosen;
}

} // namespace

TWaveDriver* SetWaveDriver(TWaveDriver* Driver) {
  // An open device keeps using the driver that opened it; swapping drivers
  // under it would leave it talking to an object that may be gone.
  if (detail::OpenWaveCount() != 0 || detail::SoundPlaying())
    throw std::logic_error("SetWaveDriver called while a wave device is open");
  Chosen() = true;
  TWaveDriver* previous = InstalledDriver();
  InstalledDriver() = Driver;
  // Another driver has other devices.
  detail::ForgetWaveNumbering();
  return previous;
}

TWaveDriver* WaveDriver() {
  // The first use in a process that chose nothing: PlaySoundA may get here
  // with its slot held, where SetWaveDriver would refuse, so the choice is
  // installed directly; no device can be open before the first driver is.
  static std::once_flag automatic;
  if (!Chosen()) {
    std::call_once(automatic, [] {
      if (!Chosen()) {
        InstalledDriver() = detail::ChooseDevices();
        Chosen() = true;
      }
    });
  }
  return InstalledDriver();
}

} // namespace sonolog::mm
