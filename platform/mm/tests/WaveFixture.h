#pragma once
// The common ground of the wave tests: a fresh virtual driver installed for each
// test, a window that writes down every notification it receives (as
// "WIM_OPEN;WIM_DATA(0);WIM_CLOSE", the number being the header's dwUser), and
// buffers that live until every device the test opened has been closed.
//
// Helpers that take a direction reach waveIn* or waveOut* with the same
// arguments, so that one test can cover both directions.

#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/mm/MMSystem.h"
#include "sonolog/platform/mm/WaveDriver.h"
#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace sonolog::mm::tests {

inline constexpr TWaveDirection wdIn = TWaveDirection::wdIn;
inline constexpr TWaveDirection wdOut = TWaveDirection::wdOut;

WAVEFORMATEX Pcm(DWORD Rate, WORD Channels, WORD Bits);
std::string DirectionName(TWaveDirection Direction);
// Every call that reached the driver, whatever the function.
int TotalCalls(const drivers::TVirtualWaveDriver& Driver);

class TWaveFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

public:

  // Opens a device with CALLBACK_WINDOW to the log window and keeps its handle.
  MMRESULT Open(TWaveDirection Direction, const WAVEFORMATEX& Format = Pcm(8000, 1, 8));
  // Calls the open function with these arguments (a null Handle passes a null
  // handle pointer); a device it opens is kept like one from Open.
  MMRESULT OpenWith(TWaveDirection Direction, std::uintptr_t* Handle, UINT DeviceID, const WAVEFORMATEX* Format,
                    DWORD_PTR Callback, DWORD Flags);
  // The handle of the last device opened in that direction.
  std::uintptr_t Handle(TWaveDirection Direction) const { return FHandles[Index(Direction)]; }
  HWAVEIN In() const { return HWAVEIN{Handle(wdIn)}; }
  HWAVEOUT Out() const { return HWAVEOUT{Handle(wdOut)}; }

  MMRESULT Close(TWaveDirection Direction, std::uintptr_t Handle);
  MMRESULT Prepare(TWaveDirection Direction, std::uintptr_t Handle, WAVEHDR* Header, UINT Size = sizeof(WAVEHDR));
  MMRESULT Unprepare(TWaveDirection Direction, std::uintptr_t Handle, WAVEHDR* Header, UINT Size = sizeof(WAVEHDR));
  MMRESULT Queue(TWaveDirection Direction, std::uintptr_t Handle, WAVEHDR* Header, UINT Size = sizeof(WAVEHDR));
  MMRESULT Reset(TWaveDirection Direction, std::uintptr_t Handle);
  // Prepares and queues on the current device, expecting both to succeed.
  void PrepareAndQueue(TWaveDirection Direction, WAVEHDR& Header);
  // Unprepares every buffer made by NewBuffer on the current device, as is
  // due before a close.
  void UnprepareAll(TWaveDirection Direction);
  // Lets the device take sound: starts input; output runs from its open.
  void Run(TWaveDirection Direction);
  // Returns the head buffer the ordinary way: input filled whole, output played.
  bool Complete(TWaveDirection Direction);

  // A new header over Length bytes of data, numbered in dwUser from 0, with no flags.
  WAVEHDR& NewBuffer(DWORD Length);
  // The data of a buffer made by NewBuffer, as bytes.
  static std::vector<std::uint8_t> Bytes(const WAVEHDR& Header, DWORD Count);

  // Runs the message loop, then returns every notification logged so far.
  std::string Log();

  drivers::TVirtualWaveDriver FDriver;
  app::HWND FWindow{};

private:
  static int Index(TWaveDirection Direction) { return static_cast<int>(Direction); }
  void Record(const app::TMessage& Message);
  std::string BufferName(app::LPARAM Address) const;

  struct TBuffer {
    WAVEHDR Header{};
    std::vector<char> Data;
  };
  std::deque<TBuffer> FBuffers;
  std::uintptr_t FHandles[2]{};
  std::set<std::uintptr_t> FOpened[2];
  std::string FLog;
};

// The same fixture, run once for each direction.
class TWaveBothWays : public TWaveFixture, public ::testing::WithParamInterface<TWaveDirection> {
protected:
  TWaveDirection Direction() const { return GetParam(); }
  // The names of this direction's notifications, for expected logs.
  std::string Opened() const { return GetParam() == wdIn ? "WIM_OPEN" : "WOM_OPEN"; }
  std::string Returned(int Number) const {
    return (GetParam() == wdIn ? "WIM_DATA(" : "WOM_DONE(") + std::to_string(Number) + ")";
  }
  std::string Closed() const { return GetParam() == wdIn ? "WIM_CLOSE" : "WOM_CLOSE"; }
};

} // namespace sonolog::mm::tests
