/*
 * This file implements the fixture that the wave tests share. SetUp empties the message queue,
 * installs the fixture's own virtual driver and creates a window whose messages go to Record,
 * which appends each notification to FLog. OpenWith stores each opened handle twice: in FHandles,
 * as the latest handle per direction, and in FOpened, which keeps every handle ever opened. Record
 * uses FOpened to mark notifications from handles the test never opened, and TearDown uses it to
 * reset, unprepare and close whatever a test left open. Buffers live in a deque, so a header's
 * address stays valid as more buffers are added, and BufferName maps that address back to its
 * number.
 */
#include "sonolog/platform/mm/tests/WaveFixture.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/testkit/WaveImage.h"

namespace sonolog::mm::tests {

WAVEFORMATEX Pcm(DWORD Rate, WORD Channels, WORD Bits) {
  // The argument order differs from PcmFormat, which takes channels, bits and then rate.
  return sonolog::testing::PcmFormat(Channels, Bits, static_cast<int>(Rate));
}

std::string DirectionName(TWaveDirection Direction) { return Direction == wdIn ? "In" : "Out"; }

int TotalCalls(const drivers::TVirtualWaveDriver& Driver) {
  int total = 0;
  // This sums the counts of every TWaveCall from 0 to WaveCallCount - 1. Tests compare the total
  // before and after a call to see whether that call reached the driver.
  for (int call = 0; call < WaveCallCount; ++call) total += Driver.CallCount(static_cast<TWaveCall>(call));
  return total;
}

void TWaveFixture::SetUp() {
  // Leftovers of an earlier test would land in this test's log.
  app::Application().ProcessMessages();
  // SetWaveDriver returns the driver it replaces, so null here means no earlier test left a driver
  // installed.
  ASSERT_EQ(SetWaveDriver(&FDriver), nullptr);
  FWindow = app::AllocateHWnd([this](app::TMessage& Message) { Record(Message); });
}

void TWaveFixture::TearDown() {
  FDriver.SetPaced(false);
  // A test that failed half-way may leave buffers queued; an injected fault may
  // refuse the first reset or close, but never the second.
  // Every header is unprepared before the close, as the driver requires.
  for (auto direction : {wdIn, wdOut})
    for (std::uintptr_t handle : FOpened[Index(direction)])
      for (int attempt = 0; attempt < 2; ++attempt) {
        // Reset and Unprepare are tried even on a handle the test already closed; their results
        // are ignored. The Close then returns MMSYSERR_INVALHANDLE and ends the attempts for that
        // handle.
        Reset(direction, handle);
        for (TBuffer& buffer : FBuffers) Unprepare(direction, handle, &buffer.Header);
        if (Close(direction, handle) == MMSYSERR_INVALHANDLE) break;
      }
  // Notifications posted by these closes reach Record while the window still exists.
  app::Application().ProcessMessages();
  app::DeallocateHWnd(FWindow);
  // Removing the driver lets the next test's SetUp find none installed.
  SetWaveDriver(nullptr);
}

void TWaveFixture::UnprepareAll(TWaveDirection Direction) {
  for (TBuffer& buffer : FBuffers) Unprepare(Direction, Handle(Direction), &buffer.Header);
}

MMRESULT TWaveFixture::Open(TWaveDirection Direction, const WAVEFORMATEX& Format) {
  // Open keeps no copy of the written handle, because OpenWith already stored it in FHandles.
  std::uintptr_t handle = 0;
  return OpenWith(Direction, &handle, WAVE_MAPPER, &Format, static_cast<DWORD_PTR>(FWindow), CALLBACK_WINDOW);
}

MMRESULT TWaveFixture::OpenWith(TWaveDirection Direction, std::uintptr_t* Handle, UINT DeviceID,
                                const WAVEFORMATEX* Format, DWORD_PTR Callback, DWORD Flags) {
  MMRESULT result;
  // Starts from the caller's value, so that a call that writes no handle shows.
  std::uintptr_t handle = Handle ? *Handle : 0;
  if (Direction == wdIn) {
    HWAVEIN in{handle};
    result = waveInOpen(Handle ? &in : nullptr, DeviceID, Format, Callback, 0, Flags);
    handle = static_cast<std::uintptr_t>(in);
  } else {
    HWAVEOUT out{handle};
    result = waveOutOpen(Handle ? &out : nullptr, DeviceID, Format, Callback, 0, Flags);
    handle = static_cast<std::uintptr_t>(out);
  }
  if (Handle) *Handle = handle;
  // A failed open or a format query opens no device, so neither FHandles nor FOpened changes.
  if (result != MMSYSERR_NOERROR || (Flags & WAVE_FORMAT_QUERY)) return result;
  FHandles[Index(Direction)] = handle;
  FOpened[Index(Direction)].insert(handle);
  return result;
}

MMRESULT TWaveFixture::Close(TWaveDirection Direction, std::uintptr_t Handle) {
  return Direction == wdIn ? waveInClose(HWAVEIN{Handle}) : waveOutClose(HWAVEOUT{Handle});
}

MMRESULT TWaveFixture::Prepare(TWaveDirection Direction, std::uintptr_t Handle, WAVEHDR* Header, UINT Size) {
  return Direction == wdIn ? waveInPrepareHeader(HWAVEIN{Handle}, Header, Size)
                           : waveOutPrepareHeader(HWAVEOUT{Handle}, Header, Size);
}

MMRESULT TWaveFixture::Unprepare(TWaveDirection Direction, std::uintptr_t Handle, WAVEHDR* Header, UINT Size) {
  return Direction == wdIn ? waveInUnprepareHeader(HWAVEIN{Handle}, Header, Size)
                           : waveOutUnprepareHeader(HWAVEOUT{Handle}, Header, Size);
}

MMRESULT TWaveFixture::Queue(TWaveDirection Direction, std::uintptr_t Handle, WAVEHDR* Header, UINT Size) {
  return Direction == wdIn ? waveInAddBuffer(HWAVEIN{Handle}, Header, Size)
                           : waveOutWrite(HWAVEOUT{Handle}, Header, Size);
}

MMRESULT TWaveFixture::Reset(TWaveDirection Direction, std::uintptr_t Handle) {
  return Direction == wdIn ? waveInReset(HWAVEIN{Handle}) : waveOutReset(HWAVEOUT{Handle});
}

void TWaveFixture::PrepareAndQueue(TWaveDirection Direction, WAVEHDR& Header) {
  ASSERT_EQ(Prepare(Direction, Handle(Direction), &Header), MMSYSERR_NOERROR);
  ASSERT_EQ(Queue(Direction, Handle(Direction), &Header), MMSYSERR_NOERROR);
}

void TWaveFixture::Run(TWaveDirection Direction) {
  if (Direction == wdIn) {
    ASSERT_EQ(waveInStart(In()), MMSYSERR_NOERROR);
  }
}

bool TWaveFixture::Complete(TWaveDirection Direction) {
  return Direction == wdIn ? FDriver.DeliverInput(UINT32_MAX) : FDriver.FinishOutput();
}

WAVEHDR& TWaveFixture::NewBuffer(DWORD Length) {
  TBuffer& buffer = FBuffers.emplace_back();
  // The data starts zeroed, so Bytes over a buffer nothing has written reads all zeros.
  buffer.Data.assign(Length, '\0');
  buffer.Header.lpData = buffer.Data.data();
  buffer.Header.dwBufferLength = Length;
  // dwUser is the buffer's index in FBuffers, starting at 0, and Record logs it as the buffer's
  // number.
  buffer.Header.dwUser = FBuffers.size() - 1;
  return buffer.Header;
}

std::vector<std::uint8_t> TWaveFixture::Bytes(const WAVEHDR& Header, DWORD Count) {
  // Count must not exceed the header's buffer length, since the bytes are read straight from
  // lpData.
  const auto* data = reinterpret_cast<const std::uint8_t*>(Header.lpData);
  return {data, data + Count};
}

std::string TWaveFixture::Log() {
  // Notifications arrive as posted messages, so the queue is pumped first; otherwise one not yet
  // dispatched would be missing from the log.
  app::Application().ProcessMessages();
  return FLog;
}

std::string TWaveFixture::BufferName(app::LPARAM Address) const {
  for (const TBuffer& buffer : FBuffers)
    if (reinterpret_cast<app::LPARAM>(&buffer.Header) == Address) return std::to_string(buffer.Header.dwUser);
  return "?";
}

void TWaveFixture::Record(const app::TMessage& Message) {
  // The direction is judged from the message. Any message that is not an input notification,
  // unknown ones included, is checked against the output handles.
  const bool in = Message.Msg == MM_WIM_OPEN || Message.Msg == MM_WIM_CLOSE || Message.Msg == MM_WIM_DATA;
  std::string entry;
  switch (Message.Msg) {
  case MM_WIM_OPEN: entry = "WIM_OPEN"; break;
  case MM_WIM_CLOSE: entry = "WIM_CLOSE"; break;
  case MM_WIM_DATA: entry = "WIM_DATA(" + BufferName(Message.LParam) + ")"; break;
  case MM_WOM_OPEN: entry = "WOM_OPEN"; break;
  case MM_WOM_CLOSE: entry = "WOM_CLOSE"; break;
  case MM_WOM_DONE: entry = "WOM_DONE(" + BufferName(Message.LParam) + ")"; break;
  default: entry = "MSG(" + std::to_string(Message.Msg) + ")"; break;
  }
  // Every notification names the device it comes from; one naming a handle
  // this test never opened in that direction is marked.
  if (!FOpened[Index(in ? wdIn : wdOut)].contains(Message.WParam)) entry += "@?";
  const bool carriesBuffer = Message.Msg == MM_WIM_DATA || Message.Msg == MM_WOM_DONE;
  // Only data and done notifications carry a header in LParam; any other with a non-zero LParam is
  // marked.
  if (!carriesBuffer && Message.LParam != 0) entry += "+lParam";
  if (!FLog.empty()) FLog += ";";
  FLog += entry;
}

} // namespace sonolog::mm::tests
