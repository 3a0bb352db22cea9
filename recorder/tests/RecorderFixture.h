#pragma once
// A TSonolog on the kit's recorder fixture: the simulated devices, every
// shown message captured and every event in one log ("Stats;Done;Played;").

#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"
#include "sonolog/recorder/Sonolog.h"
#include "sonolog/testkit/RecorderFixture.h"
#include "sonolog/testkit/WaveImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace sonolog::recorder::testing {

using sonolog::mm::TWaveCall;
using sonolog::mm::TWaveDirection;
using sonolog::mm::drivers::TVirtualWaveDriver;
// The kit's WAV images, by the names these tests have always used.
using sonolog::testing::PcmFormat;
using sonolog::testing::TWaveBytes;
using sonolog::testing::WaveImage;
using sonolog::testing::WithCbSize;

// A wave function made to fail on its n-th call while a start queues its
// buffers, and the message of the exception that follows.
struct TStartFault {
  const char* Name;
  TWaveCall Call;
  int CallNumber;
  const char* Message;
};

// Test listings name a case by its name, not by its bytes.
inline void PrintTo(const TStartFault& Fault, std::ostream* Out) { *Out << Fault.Name; }

inline std::string StartFaultName(const ::testing::TestParamInfo<TStartFault>& Info) { return Info.param.Name; }

class RecorderFixture : public sonolog::testing::TRecorderFixture<TSonolog> {
protected:
  // The sample bytes of the image, behind the 46-byte header.
  std::vector<std::uint8_t> ImageSamples() const;
};

} // namespace sonolog::recorder::testing
