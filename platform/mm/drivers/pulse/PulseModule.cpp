// The entry point of libsonolog-pulse.so; PulseModule.h describes it. The
// module's version script exports this function alone, so that the driver's
// own symbols never meet those of the program that loads it.

#include "sonolog/platform/mm/drivers/pulse/PulseModule.h"

#include "sonolog/platform/mm/drivers/pulse/PulseWaveDriver.h"

#include <memory>
#include <type_traits>

extern "C" sonolog::mm::TWaveDriver* SonologCreatePulseDriver(std::string& Problem) {
  auto driver = std::make_unique<sonolog::mm::drivers::TPulseWaveDriver>();
  if (driver->Connect()) return driver.release();
  Problem = driver->Problem();
  return nullptr;
}

static_assert(std::is_same_v<decltype(&SonologCreatePulseDriver), sonolog::mm::drivers::TPulseModuleFactory>,
              "the loader calls the factory through TPulseModuleFactory");
