#pragma once
// The component's side of the blob round-trip benchmarks: records SampleBytes
// on the simulated devices through a TSonologDb bound to the "sound" field of
// an open data set, then measures what a user waits for at the end of a take:
// the close of the recording, the post, and the reload of the blob when the
// record is left and entered again. The same steps for every provider, so that
// each benchmark compares one provider against its own client library.

#include "sonolog/dbrecorder/SonologDb.h"
#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace sonolog::bench {

// The seconds of each step a user waits for.
struct TRoundTrip {
  double Close = 0;
  double Post = 0;
  double Reload = 0;
  double Total() const { return Close + Post + Reload; }
};

// The client library's own round trip of the same bytes: the write of
// them, committed, and their read back into memory.
struct TBaselineTrip {
  double Write = 0;
  double Read = 0;
  double Total() const { return Write + Read; }
};

// Keeps the faster of Best and Run.
template <class TTrip>
void KeepFaster(TTrip& Best, const TTrip& Run, bool First) {
  if (First || Run.Total() < Best.Total()) Best = Run;
}

// One line with each step of the fastest runs of both sides, so that it shows
// where the component's time goes: the close has no counterpart, the post is
// the write's and the reload the read's.
inline void PrintSteps(const TRoundTrip& Component, const TBaselineTrip& Baseline) {
  std::printf("steps: close %.3f s; post %.3f s (write %.3f s); reload %.3f s (read %.3f s)\n", Component.Close,
              Component.Post, Baseline.Write, Component.Reload, Baseline.Read);
}

// Returns the measured steps, and the reloaded image's bytes in Image.
// Raises std::runtime_error when the recording does not run as it should.
inline TRoundTrip RoundTripThroughTheComponent(db::TDataSet& DataSet, std::uint32_t SampleBytes,
                                               std::vector<char>& Image) {
  const auto check = [](bool Ok, const char* What) {
    if (!Ok) throw std::runtime_error(What);
  };
  mm::drivers::TVirtualWaveDriver driver;
  // A cheap signal keeps the unmeasured recording short.
  driver.SetInputSignal([](std::uint64_t Position) { return static_cast<std::uint8_t>(Position * 7); });
  mm::TWaveDriver* previous = mm::SetWaveDriver(&driver);
  TRoundTrip trip;
  {
    db::TDataSource source(nullptr);
    source.SetDataSet(&DataSet);
    dbrecorder::TSonologDb sonolog(nullptr);
    sonolog.SetDatasource(&source);
    sonolog.SetFieldName("sound");
    bool done = false;
    sonolog.SetOnRecordingDone([&done](rtl::TObject*) { done = true; });

    check(sonolog.RecordWave(), "the recording did not start");
    const auto buffer = static_cast<std::uint32_t>(sonolog.BufferSize());
    for (std::uint32_t left = SampleBytes; left > 0;) {
      const std::uint32_t chunk = std::min(left, buffer);
      if (driver.DeliverInput(chunk)) left -= chunk;
      app::Application().ProcessMessages();
    }

    auto start = std::chrono::steady_clock::now();
    const auto lap = [&start] {
      const auto now = std::chrono::steady_clock::now();
      const double seconds = std::chrono::duration<double>(now - start).count();
      start = now;
      return seconds;
    };
    sonolog.Stop();
    app::Application().ProcessMessages();
    trip.Close = lap();
    DataSet.Post();
    trip.Post = lap();
    DataSet.Next();
    DataSet.Prior();
    trip.Reload = lap();

    check(done, "the recording did not close");
    check(sonolog.Sound().Size() == 46 + SampleBytes, "the image was not reloaded whole");
    const auto* bytes = static_cast<const char*>(sonolog.Sound().Memory());
    Image.assign(bytes, bytes + sonolog.Sound().Size());
  }
  mm::SetWaveDriver(previous);
  return trip;
}

} // namespace sonolog::bench
