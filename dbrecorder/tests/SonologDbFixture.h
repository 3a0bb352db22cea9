#pragma once
// A TSonologDb on the kit's recorder fixture (the simulated devices, every
// event in one log, "Stats;Done;Played;"), with a data source on the blob
// column of a real SQLite table in a temporary folder:
//   sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)
// A second field data link on the same source logs what the data set
// announces ("Data;", "Editing;", "Active;"), so tests compare whole sequences.

#include "sonolog/dbrecorder/SonologDb.h"
#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/FieldDataLink.h"
#include "sonolog/platform/db/sqlite/SqliteDataSet.h"
#include "sonolog/platform/db/tests/TempDatabase.h"
#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"
#include "sonolog/testkit/MessageOf.h"
#include "sonolog/testkit/RecorderFixture.h"
#include "sonolog/testkit/WaveImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace sonolog::dbrecorder::testing {

using sonolog::mm::drivers::TVirtualWaveDriver;
using sonolog::testing::LevelFiveImage;
using sonolog::testing::MessageOf;

class SonologDbFixture : public sonolog::testing::TRecorderFixture<TSonologDb> {
protected:
  SonologDbFixture();
  // The component goes before the data source it is bound to.
  ~SonologDbFixture() override { DestroyRecorder(); }

  // Stores a record; returns its id.
  std::int64_t AddRecord(const std::string& Name, const std::string& Sound);
  // Opens the data set and binds the component to its "sound" field; the
  // events of the binding are cleared.
  void OpenAndBind();
  std::string Blob() { return DataSet.FieldByName("sound").AsString(); }
  std::string Take(std::string& Log) { return std::exchange(Log, ""); }

  db::testing::TTempDatabase Db;
  db::sqlite::TSqliteDataSet DataSet{nullptr};
  db::TDataSource Source{nullptr};
  db::TFieldDataLink Spy;
  std::string Notes;
};

} // namespace sonolog::dbrecorder::testing
