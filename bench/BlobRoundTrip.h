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
#include <stdexcept>
#include <vector>

namespace sonolog::bench {

// Returns the measured seconds, and the reloaded image's bytes in Image.
// Raises std::runtime_error when the recording does not run as it should.
inline double RoundTripThroughTheComponent(db::TDataSet& DataSet, std::uint32_t SampleBytes, std::vector<char>& Image) {
  const auto check = [](bool Ok, const char* What) {
    if (!Ok) throw std::runtime_error(What);
  };
  mm::drivers::TVirtualWaveDriver driver;
  // A cheap signal keeps the unmeasured recording short.
  driver.SetInputSignal([](std::uint64_t Position) { return static_cast<std::uint8_t>(Position * 7); });
  mm::TWaveDriver* previous = mm::SetWaveDriver(&driver);
  double seconds = 0;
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

    const auto start = std::chrono::steady_clock::now();
    sonolog.Stop();
    app::Application().ProcessMessages();
    DataSet.Post();
    DataSet.Next();
    DataSet.Prior();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    check(done, "the recording did not close");
    check(sonolog.Sound().Size() == 46 + SampleBytes, "the image was not reloaded whole");
    const auto* bytes = static_cast<const char*>(sonolog.Sound().Memory());
    Image.assign(bytes, bytes + sonolog.Sound().Size());
  }
  mm::SetWaveDriver(previous);
  return seconds;
}

} // namespace sonolog::bench
