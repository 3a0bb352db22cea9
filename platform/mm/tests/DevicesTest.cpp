// The devices an application gets without installing a driver. The choice is
// made once a process, so each case runs in a process of its own: the death
// test's child, started afresh (the "threadsafe" style runs the test program
// again for the one test), whose exit code tells what it found.

#include "sonolog/platform/mm/Devices.h"
#include "sonolog/platform/mm/MMSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace sonolog::mm;

const WAVEFORMATEX Cd{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};

MMRESULT QueryInput() { return waveInOpen(nullptr, WAVE_MAPPER, &Cd, 0, 0, WAVE_FORMAT_QUERY); }

// Exits with 0 when Holds, else with 1 after saying what was found instead.
[[noreturn]] void ExitWith(bool Holds, const std::string& Found) {
  if (!Holds) std::fprintf(stderr, "found: %s\n", Found.c_str());
  std::_Exit(Holds ? 0 : 1);
}

std::string DriverName() { return WaveDriver() != nullptr ? WaveDriver()->Name() : "none"; }

class Devices : public testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Devices, TheEnvironmentChoosesTheSimulatedDevicesAtTheFirstUse) {
  EXPECT_EXIT(
      {
        setenv(DeviceVariable, "virtual", 1);
        const MMRESULT result = QueryInput();
        ExitWith(result == MMSYSERR_NOERROR && DriverName() == "virtual" && DevicesProblem().empty(),
                 std::to_string(result) + " " + DriverName());
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(Devices, NoDevicesOfAnUnknownNameAndNoOthersInstead) {
  EXPECT_EXIT(
      {
        setenv(DeviceVariable, "loudspeaker", 1);
        const MMRESULT result = QueryInput();
        ExitWith(result == MMSYSERR_NODRIVER && WaveDriver() == nullptr &&
                     DevicesProblem() == "SONOLOG_DEVICE: there are no sound devices called \"loudspeaker\"",
                 std::to_string(result) + " " + DevicesProblem());
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(Devices, ASoundServerThatCannotBeReachedInstallsNothingAndSaysWhy) {
  EXPECT_EXIT(
      {
        unsetenv(DeviceVariable);
        setenv("PULSE_SERVER", "unix:/nonexistent/sonolog-test", 1);
        const MMRESULT first = QueryInput();
        const std::string problem = DevicesProblem();
        // The choice is not made again: the next call fails the same way.
        const MMRESULT second = QueryInput();
        ExitWith(first == MMSYSERR_NODRIVER && second == MMSYSERR_NODRIVER &&
                     problem.starts_with("cannot connect to the sound server: ") &&
                     problem.size() > std::string("cannot connect to the sound server: ").size(),
                 std::to_string(first) + " " + problem);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(Devices, AnApplicationsOwnChoiceComesBeforeTheEnvironment) {
  EXPECT_EXIT(
      {
        setenv(DeviceVariable, "virtual", 1);
        SetWaveDriver(nullptr);
        const MMRESULT none = QueryInput();
        // A call in code replaces what there is.
        drivers::TVirtualWaveDriver& simulated = UseSimulatedDevices();
        simulated.AcceptNothing(TWaveDirection::wdIn);
        const MMRESULT refused = QueryInput();
        ExitWith(none == MMSYSERR_NODRIVER && refused == WAVERR_BADFORMAT && WaveDriver() == &simulated,
                 std::to_string(none) + " " + std::to_string(refused));
      },
      testing::ExitedWithCode(0), "");
}

} // namespace
