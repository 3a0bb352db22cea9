// The driver side of the virtual driver: formats, counts, fault injection,
// opening devices and the input signal. The devices' streams are in
// VirtualWaveStreams.cpp, the real-time thread in VirtualWavePacer.cpp.
//
// Lock order. The driver returns buffers by calling TWaveBufferSink::BufferDone
// with FLock held, from the owner thread (Stop, Reset, the stepped calls) and
// from the pacer thread alike. Doing so keeps every return in queue order, and a
// header leaves the queue and reaches the sink in one step, so no other thread
// ever sees it half returned. It cannot deadlock because the sink takes only its
// own record lock and the message queue's lock, and the wave functions never
// hold either while they call the driver: the order is always FLock, then the
// record, then the message queue.

#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace sonolog::mm::drivers {
namespace {

int Index(TWaveDirection Direction) { return static_cast<int>(Direction); }

bool SameFormat(const WAVEFORMATEX& A, const WAVEFORMATEX& B) {
  if (A.wFormatTag != B.wFormatTag || A.nChannels != B.nChannels || A.nSamplesPerSec != B.nSamplesPerSec ||
      A.nAvgBytesPerSec != B.nAvgBytesPerSec || A.nBlockAlign != B.nBlockAlign || A.wBitsPerSample != B.wBitsPerSample)
    return false;
  // PCM has no extra bytes, so whatever a caller leaves in cbSize means nothing.
  return A.wFormatTag == WAVE_FORMAT_PCM || A.cbSize == B.cbSize;
}

} // namespace

TVirtualWaveDriver::TVirtualWaveDriver() {
  FFilters.fill(&TVirtualWaveDriver::AcceptsByDefault);
  FDevices[Index(TWaveDirection::wdIn)] = {{"Simulated input", "virtual-input", false, true}};
  FDevices[Index(TWaveDirection::wdOut)] = {{"Simulated output", "virtual-output", false, true}};
}

TVirtualWaveDriver::~TVirtualWaveDriver() {
  SetPaced(false);
  // A misuse that no later call could report must not pass unseen.
  if (!FPendingMisuse.empty()) {
    std::fprintf(stderr, "TVirtualWaveDriver: %s\n", FPendingMisuse.c_str());
    std::abort();
  }
}

void TVirtualWaveDriver::ThrowPendingMisuse() {
  if (FPendingMisuse.empty()) return;
  throw std::logic_error(std::exchange(FPendingMisuse, std::string()));
}

std::string TVirtualWaveDriver::Name() const { return "virtual"; }

MMRESULT TVirtualWaveDriver::QueryFormat(TWaveDirection Direction, const WAVEFORMATEX& Format) {
  TFormatFilter filter;
  {
    std::lock_guard guard(FLock);
    ThrowPendingMisuse();
    ++FQueryCounts[Index(Direction)];
    FQueries[Index(Direction)].push_back(Format);
    filter = FFilters[Index(Direction)];
  }
  return filter(Format) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

std::vector<TWaveDeviceInfo> TVirtualWaveDriver::ListDevices(TWaveDirection Direction) {
  std::lock_guard guard(FLock);
  return FDevices[Index(Direction)];
}

void TVirtualWaveDriver::SetDevices(TWaveDirection Direction, std::vector<TWaveDeviceInfo> Devices) {
  const bool marked = std::any_of(Devices.begin(), Devices.end(), [](const auto& Device) { return Device.Default; });
  if (!marked && !Devices.empty()) Devices.front().Default = true;
  std::lock_guard guard(FLock);
  FDevices[Index(Direction)] = std::move(Devices);
}

std::string TVirtualWaveDriver::OpenedDeviceId(TWaveDirection Direction) const {
  std::lock_guard guard(FLock);
  return FOpenedDeviceIds[Index(Direction)];
}

MMRESULT TVirtualWaveDriver::Open(TWaveDirection Direction, const WAVEFORMATEX& Format, const std::string& DeviceId,
                                  TWaveBufferSink& Sink, std::unique_ptr<TWaveDevice>& Device) {
  TFormatFilter filter;
  {
    std::lock_guard guard(FLock);
    ThrowPendingMisuse();
    filter = FFilters[Index(Direction)];
  }
  const bool accepted = filter(Format);
  std::lock_guard guard(FLock);
  TStream& stream = Stream(Direction);
  if (stream.Open) return MMSYSERR_ALLOCATED;
  const auto& devices = FDevices[Index(Direction)];
  const bool listed =
      std::any_of(devices.begin(), devices.end(), [&](const auto& Info) { return Info.Id == DeviceId; });
  if (DeviceId.empty() ? devices.empty() : !listed) return MMSYSERR_BADDEVICEID;
  if (!accepted) return WAVERR_BADFORMAT;
  FOpenedDeviceIds[Index(Direction)] = DeviceId;
  stream = TStream{};
  stream.Open = true;
  stream.Sink = &Sink;
  stream.Format = Format;
  stream.LastTick = TClock::now();
  ++FOpenCounts[Index(Direction)];
  Device = NewDevice(Direction);
  return MMSYSERR_NOERROR;
}

MMRESULT TVirtualWaveDriver::BeforeCall(TWaveCall Call) {
  std::lock_guard guard(FLock);
  ThrowPendingMisuse();
  // A header freed while the driver holds it shows under the sanitizer at the
  // next call, whatever that call is: a close refused for its queued buffers
  // never reaches the driver.
  for (const TStream& stream : FStreams)
    for (const WAVEHDR* header : stream.Queue) [[maybe_unused]] const volatile DWORD flags = header->dwFlags;
  const int number = ++FCallCounts[static_cast<int>(Call)];
  auto fault = FFaults.find({Call, number});
  if (fault == FFaults.end()) return MMSYSERR_NOERROR;
  const MMRESULT result = fault->second;
  FFaults.erase(fault);
  return result;
}

void TVirtualWaveDriver::SetAcceptedFormats(TWaveDirection Direction, TFormatFilter Filter) {
  std::lock_guard guard(FLock);
  FFilters[Index(Direction)] = Filter ? std::move(Filter) : TFormatFilter(&TVirtualWaveDriver::AcceptsByDefault);
}

void TVirtualWaveDriver::AcceptOnly(TWaveDirection Direction, std::vector<WAVEFORMATEX> Formats) {
  SetAcceptedFormats(Direction, [formats = std::move(Formats)](const WAVEFORMATEX& Format) {
    for (const WAVEFORMATEX& accepted : formats)
      if (SameFormat(accepted, Format)) return true;
    return false;
  });
}

void TVirtualWaveDriver::AcceptNothing(TWaveDirection Direction) {
  SetAcceptedFormats(Direction, [](const WAVEFORMATEX&) { return false; });
}

bool TVirtualWaveDriver::AcceptsByDefault(const WAVEFORMATEX& Format) {
  const DWORD channels = Format.nChannels;
  const DWORD bits = Format.wBitsPerSample;
  const DWORD rate = Format.nSamplesPerSec;
  if (Format.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (channels != 1 && channels != 2) return false;
  if (bits != 8 && bits != 16) return false;
  if (rate < 8000 || rate > 48000) return false;
  if (Format.nBlockAlign != channels * bits / 8) return false;
  return Format.nAvgBytesPerSec == rate * Format.nBlockAlign;
}

int TVirtualWaveDriver::QueryCount(TWaveDirection Direction) const {
  std::lock_guard guard(FLock);
  return FQueryCounts[Index(Direction)];
}

int TVirtualWaveDriver::OpenCount(TWaveDirection Direction) const {
  std::lock_guard guard(FLock);
  return FOpenCounts[Index(Direction)];
}

int TVirtualWaveDriver::CallCount(TWaveCall Call) const {
  std::lock_guard guard(FLock);
  return FCallCounts[static_cast<int>(Call)];
}

std::vector<WAVEFORMATEX> TVirtualWaveDriver::Queries(TWaveDirection Direction) const {
  std::lock_guard guard(FLock);
  return FQueries[Index(Direction)];
}

void TVirtualWaveDriver::InjectFault(TWaveCall Call, int CallNumber, MMRESULT Result) {
  std::lock_guard guard(FLock);
  // A fault that can never fire would let a test pass without testing anything.
  if (CallNumber <= FCallCounts[static_cast<int>(Call)])
    throw std::invalid_argument("InjectFault: that call has already been made");
  FFaults[{Call, CallNumber}] = Result;
}

std::uint8_t TVirtualWaveDriver::SignalByte(std::uint64_t Position) {
  const std::uint64_t lane = Position % 4;
  const std::uint64_t word = Position / 4;
  return static_cast<std::uint8_t>(lane << 6 | ((word >> (6 * lane)) & 0x3F));
}

std::uint64_t TVirtualWaveDriver::SignalPosition() const {
  std::lock_guard guard(FLock);
  return FSignalPosition;
}

std::optional<std::uint64_t> TVirtualWaveDriver::FirstSignalMismatch(const std::uint8_t* Data, std::size_t Size,
                                                                     std::uint64_t StartPosition) {
  for (std::size_t offset = 0; offset < Size; ++offset)
    if (Data[offset] != SignalByte(StartPosition + offset)) return offset;
  return std::nullopt;
}

void TVirtualWaveDriver::SetInputSignal(TSignal Signal) {
  std::lock_guard guard(FLock);
  FSignal = std::move(Signal);
}

} // namespace sonolog::mm::drivers
