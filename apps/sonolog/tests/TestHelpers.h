#pragma once
// Small helpers the tests of the sonolog program share: reading a file whole,
// the checks of a whole recorder's WAV image, an environment variable set for
// a scope, and an input signal that acts at a position of the simulated input.

#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"
#include "sonolog/recorder/tests/ScopedProcessState.h"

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

// The data size of a whole recorder's WAV image, after checking both sizes
// against its length and that it holds whole frames of 16-bit stereo; 0 when
// it is shorter than the header. Image is a std::string or std::vector<char>.
template <class TBytes>
std::uint32_t WholeWaveData(const TBytes& Image) {
  EXPECT_GE(Image.size(), 46u);
  if (Image.size() < 46) return 0;
  std::uint32_t riff = 0, data = 0;
  std::memcpy(&riff, Image.data() + 4, 4);
  std::memcpy(&data, Image.data() + 42, 4);
  EXPECT_EQ(riff, Image.size() - 8);
  EXPECT_EQ(data, Image.size() - 46);
  EXPECT_EQ(data % 4, 0u);
  return data;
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
