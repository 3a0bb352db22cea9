#pragma once
// A TSonologDb on the simulated devices, bound through a data source to the
// blob column of a real SQLite table in a temporary folder:
//   sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)
// Every event goes into one log ("Stats;Done;Played;"), and a second field
// data link on the same source logs what the data set announces ("Data;",
// "Editing;", "Active;"), so tests compare whole sequences.

#include "sonolog/dbrecorder/SonologDb.h"
#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/Dialogs.h"
#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/FieldDataLink.h"
#include "sonolog/platform/db/sqlite/SqliteDataSet.h"
#include "sonolog/platform/db/tests/TempDatabase.h"
#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace sonolog::dbrecorder::testing {

using sonolog::mm::drivers::TVirtualWaveDriver;

// A recorder-style image of 44100 Hz 16-bit stereo: the 46-byte header, then
// SampleBytes bytes of Fill.
std::string WaveImage(std::uint32_t SampleBytes, char Fill = 'a');

class SonologDbFixture : public ::testing::Test {
protected:
  SonologDbFixture();
  ~SonologDbFixture() override;

  static void Pump() { app::Application().ProcessMessages(); }

  // Stores a record; returns its id.
  std::int64_t AddRecord(const std::string& Name, const std::string& Sound);
  // Opens the data set and binds the component to its "sound" field; the
  // events of the binding are cleared.
  void OpenAndBind();
  // Starts a recording and captures Bytes of input, requeueing as the message
  // loop would.
  void RecordBytes(std::uint32_t Bytes);
  // Stops and lets the close sequence run.
  void StopRecording();
  std::string Image() const;
  std::string Blob() { return DataSet.FieldByName("sound").AsString(); }
  std::string Take(std::string& Log) { return std::exchange(Log, ""); }

  TVirtualWaveDriver Driver;
  app::TMessageCapture Messages;
  db::testing::TTempDatabase Db;
  db::sqlite::TSqliteDataSet DataSet{nullptr};
  db::TDataSource Source{nullptr};
  db::TFieldDataLink Spy;
  std::unique_ptr<TSonologDb> Sonolog;
  std::string Events;
  std::string Notes;

private:
  mm::TWaveDriver* FPreviousDriver;
};

} // namespace sonolog::dbrecorder::testing
