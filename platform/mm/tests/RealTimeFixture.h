#pragma once
// A fixture for the wave tests that run in real time, over a driver of the
// kind its parameter makes: the simulated driver in paced mode or the pulse
// driver on the machine's sound server. It installs the driver, logs every
// notification with the time it arrived, owns the buffers, and runs the
// message loop for a while or until something has happened, always within a
// bound. Without a reachable server the pulse kind skips or fails the test as
// SoundServer.h says.

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/mm/MMSystem.h"
#include "sonolog/platform/mm/WaveDriver.h"
#include "sonolog/platform/mm/drivers/pulse/PulseWaveDriver.h"
#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"
#include "sonolog/platform/mm/tests/SoundServer.h"
#include "sonolog/platform/mm/tests/WaveFixture.h"
#include "sonolog/testkit/PumpUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sonolog::mm::tests {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// 44.1 kHz 16-bit stereo: 176400 bytes a second, 4 bytes a frame.
inline constexpr DWORD Rate = 44100;
inline constexpr DWORD BytesPerSecond = Rate * 4;
inline constexpr DWORD BytesPerMs = BytesPerSecond / 1000;
inline const WAVEFORMATEX CdFormat = Pcm(Rate, 2, 16);

// A long wait for something that should take a fraction of it: it only keeps
// a broken driver from hanging the run.
inline constexpr auto Patience = 5s;
// How early a buffer may come back, by the test's clock, against its playing
// time: the server's position is estimated from its reports between them.
inline constexpr auto Slack = 10ms;

struct TVirtualPaced {
  static std::unique_ptr<TWaveDriver> Make(std::string&) {
    auto driver = std::make_unique<drivers::TVirtualWaveDriver>();
    driver->SetPaced(true);
    return driver;
  }
};

struct TPulse {
  static std::unique_ptr<TWaveDriver> Make(std::string& Problem) {
    auto driver = std::make_unique<drivers::TPulseWaveDriver>();
    if (driver->Connect()) return driver;
    Problem = driver->Problem();
    return nullptr;
  }
};

template <typename TKind>
class TRealTimeWave : public ::testing::Test {
protected:
  struct TEvent {
    UINT Msg;
    WAVEHDR* Header;
    TClock::time_point At;
  };

  // The driver the test runs over; null, with Problem, when there is none.
  virtual std::unique_ptr<TWaveDriver> MakeDriver(std::string& Problem) { return TKind::Make(Problem); }

  void SetUp() override {
    app::Application().ProcessMessages();
    std::string problem;
    FDriver = MakeDriver(problem);
    if (!FDriver) SONOLOG_WITHOUT_SERVER(Sound, problem);
    ASSERT_EQ(SetWaveDriver(FDriver.get()), nullptr);
    FWindow = app::AllocateHWnd([this](app::TMessage& Message) { Record(Message); });
  }

  void TearDown() override {
    if (!FDriver) return;
    // The buffers that the resets below return are not the test's any more.
    FOnData = nullptr;
    if (FIn) waveInReset(*FIn);
    if (FOut) waveOutReset(*FOut);
    UnprepareAll();
    if (FIn) waveInClose(*FIn);
    if (FOut) waveOutClose(*FOut);
    app::Application().ProcessMessages();
    app::DeallocateHWnd(FWindow);
    SetWaveDriver(nullptr);
    FDriver.reset();
  }

  void OpenIn(const WAVEFORMATEX& Format = CdFormat) {
    HWAVEIN handle{};
    ASSERT_EQ(waveInOpen(&handle, WAVE_MAPPER, &Format, static_cast<DWORD_PTR>(FWindow), 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    FIn = handle;
  }
  void OpenOut(const WAVEFORMATEX& Format = CdFormat) {
    HWAVEOUT handle{};
    ASSERT_EQ(waveOutOpen(&handle, WAVE_MAPPER, &Format, static_cast<DWORD_PTR>(FWindow), 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    FOut = handle;
  }
  // Closes what is open, expecting both closes to succeed.
  // Every header is unprepared before a close: a close leaves none prepared.
  void UnprepareAll() {
    for (TBuffer& buffer : FBuffers) {
      if (FIn) waveInUnprepareHeader(*FIn, &buffer.Header, sizeof(WAVEHDR));
      if (FOut) waveOutUnprepareHeader(*FOut, &buffer.Header, sizeof(WAVEHDR));
    }
  }
  void CloseAll() {
    UnprepareAll();
    if (FIn) {
      EXPECT_EQ(waveInClose(*std::exchange(FIn, std::nullopt)), MMSYSERR_NOERROR);
    }
    if (FOut) {
      EXPECT_EQ(waveOutClose(*std::exchange(FOut, std::nullopt)), MMSYSERR_NOERROR);
    }
  }

  // A prepared header over Length bytes, numbered in dwUser from 0.
  WAVEHDR& NewBuffer(TWaveDirection Direction, DWORD Length) {
    TBuffer& buffer = FBuffers.emplace_back();
    buffer.Data.assign(Length, '\0');
    buffer.Header.lpData = buffer.Data.data();
    buffer.Header.dwBufferLength = Length;
    buffer.Header.dwUser = FBuffers.size() - 1;
    const MMRESULT prepared = Direction == wdIn ? waveInPrepareHeader(*FIn, &buffer.Header, sizeof(WAVEHDR))
                                                : waveOutPrepareHeader(*FOut, &buffer.Header, sizeof(WAVEHDR));
    EXPECT_EQ(prepared, MMSYSERR_NOERROR);
    return buffer.Header;
  }
  // Queues Count new buffers of Length bytes each.
  void QueueBuffers(TWaveDirection Direction, int Count, DWORD Length) {
    for (int i = 0; i < Count; ++i) {
      WAVEHDR& header = NewBuffer(Direction, Length);
      ASSERT_EQ(Direction == wdIn ? waveInAddBuffer(*FIn, &header, sizeof(WAVEHDR))
                                  : waveOutWrite(*FOut, &header, sizeof(WAVEHDR)),
                MMSYSERR_NOERROR);
    }
  }
  WAVEHDR& Buffer(int Number) { return FBuffers[Number].Header; }

  // Runs the message loop for a while, or until Done holds; false when it never did.
  void RunFor(TClock::duration Time) { sonolog::testing::PumpFor(std::chrono::ceil<std::chrono::milliseconds>(Time)); }
  bool RunUntil(const std::function<bool()>& Done, TClock::duration Limit = Patience) {
    return sonolog::testing::PumpUntil(Done, std::chrono::ceil<std::chrono::milliseconds>(Limit));
  }

  // The notifications so far, as "WIM_OPEN;WIM_DATA(0)", numbered by dwUser.
  std::string Log() {
    app::Application().ProcessMessages();
    std::string log;
    for (const TEvent& event : FEvents) {
      if (!log.empty()) log += ';';
      log += Name(event);
    }
    return log;
  }
  int Returned(UINT Msg) {
    app::Application().ProcessMessages();
    int count = 0;
    for (const TEvent& event : FEvents) count += event.Msg == Msg;
    return count;
  }
  // When the buffer numbered Number came back.
  TClock::time_point ReturnedAt(int Number) const {
    for (const TEvent& event : FEvents)
      if (event.Header != nullptr && static_cast<int>(event.Header->dwUser) == Number) return event.At;
    return TClock::time_point::max();
  }
  std::uint64_t LostBytes() {
    std::uint64_t lost = ~std::uint64_t{0};
    EXPECT_EQ(waveInGetLostBytes(*FIn, &lost), MMSYSERR_NOERROR);
    return lost;
  }

  std::unique_ptr<TWaveDriver> FDriver;
  app::HWND FWindow{};
  std::optional<HWAVEIN> FIn;
  std::optional<HWAVEOUT> FOut;
  // Called for each returned input buffer, after it has been logged.
  std::function<void(WAVEHDR&)> FOnData;

private:
  struct TBuffer {
    WAVEHDR Header{};
    std::vector<char> Data;
  };

  void Record(app::TMessage& Message) {
    // The device messages carry the header's address in LParam, as the
    // platform's do: the cast gives back the pointer that was posted.
    auto* header = reinterpret_cast<WAVEHDR*>(Message.LParam); // NOLINT(performance-no-int-to-ptr)
    const bool carries = Message.Msg == MM_WIM_DATA || Message.Msg == MM_WOM_DONE;
    FEvents.push_back({Message.Msg, carries ? header : nullptr, TClock::now()});
    if (Message.Msg == MM_WIM_DATA && FOnData) FOnData(*header);
  }

  static std::string Name(const TEvent& Event) {
    const std::string number = Event.Header ? "(" + std::to_string(Event.Header->dwUser) + ")" : "";
    switch (Event.Msg) {
    case MM_WIM_OPEN: return "WIM_OPEN";
    case MM_WIM_DATA: return "WIM_DATA" + number;
    case MM_WIM_CLOSE: return "WIM_CLOSE";
    case MM_WOM_OPEN: return "WOM_OPEN";
    case MM_WOM_DONE: return "WOM_DONE" + number;
    case MM_WOM_CLOSE: return "WOM_CLOSE";
    default: return "MSG" + std::to_string(Event.Msg);
    }
  }

  std::deque<TBuffer> FBuffers;
  std::vector<TEvent> FEvents;
};

} // namespace sonolog::mm::tests
