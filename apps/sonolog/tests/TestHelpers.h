#pragma once
// Small helpers the tests of the sonolog program share beyond the kit's:
// reading a file whole, an environment variable set for a scope, and an input
// signal that acts at a position of the simulated input.

#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"
#include "sonolog/recorder/tests/ScopedProcessState.h"
#include "sonolog/testkit/TempDir.h"
#include "sonolog/testkit/WaveImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace sonolog::testing {

// The whole content of a file; "" when it cannot be read.
inline std::string FileText(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Sets an environment variable for as long as it lives, then puts back what
// was there (or removes it).
using TScopedVariable = recorder::testing::TScopedVariable;

// Makes the simulated input run Action once, when the device captures the
// byte at Position of its signal (the signal itself stays as it was). Action
// runs with the driver's lock held: it must not call the driver.
inline void AtInputPosition(mm::drivers::TVirtualWaveDriver& Driver, std::uint64_t Position,
                            std::function<void()> Action) {
  Driver.SetInputSignal([Position, action = std::move(Action), fired = false](std::uint64_t P) mutable {
    if (P >= Position && !fired) {
      fired = true;
      action();
    }
    return mm::drivers::TVirtualWaveDriver::SignalByte(P);
  });
}

} // namespace sonolog::testing
