#pragma once
// A TSonolog on the simulated devices, with every shown message captured and
// every event written into one log ("Stats;Done;Played;"), so that tests compare
// whole sequences.

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/Dialogs.h"
#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"
#include "sonolog/recorder/Sonolog.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace sonolog::recorder::testing {

using sonolog::mm::TWaveCall;
using sonolog::mm::TWaveDirection;
using sonolog::mm::drivers::TVirtualWaveDriver;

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

class RecorderFixture : public ::testing::Test {
protected:
  RecorderFixture();
  ~RecorderFixture() override;

  static void Pump() { app::Application().ProcessMessages(); }

  // Starts a recording and captures Bytes of input through whole buffers, the
  // message loop requeueing them as it would; the last buffer may be partial.
  void RecordBytes(std::uint32_t Bytes);
  // Records Bytes and stops; returns once OnRecordingDone has fired.
  void RecordAndClose(std::uint32_t Bytes, int Level = 5);
  // Finishes output buffers until the playback has closed; returns how many.
  int PlayToTheEnd();
  // Makes Bytes the image through a file and LoadFromFile; the events it fires are cleared.
  void LoadImage(const std::vector<std::uint8_t>& Bytes);
  std::string TempPath(const std::string& Name) const;
  // The sample bytes of the image, behind the 46-byte header.
  std::vector<std::uint8_t> ImageSamples() const;

  TVirtualWaveDriver Driver;
  app::TMessageCapture Messages;
  std::string Events;
  std::unique_ptr<TSonolog> Sonolog;

private:
  mm::TWaveDriver* FPreviousDriver;
};

} // namespace sonolog::recorder::testing
