// The demo on the simulated devices, stepped a buffer at a time.

#include "Commands.h"

#include "sonolog/platform/db/DataSet.h"
#include "sonolog/platform/db/postgres/PostgresDataSet.h"
#include "sonolog/platform/db/postgres/tests/DbServer.h"
#include "sonolog/platform/db/tests/TempDatabase.h"
#include "sonolog/platform/rtl/ClassRegistry.h"
#include "sonolog/platform/rtl/FormFiles.h"
#include "sonolog/testkit/TempDir.h"

#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace sonolog {
namespace {

namespace fs = std::filesystem;

TEST(DemoCommandTest, DemoStoresPlaysAndWritesPictureAndAFormThatReadsBack) {
  const sonolog::testing::TTempDir temp("demo");
  const fs::path& folder = temp.Path();
  TSoundDevices devices(VirtualDevice);
  std::ostringstream out, err;
  ASSERT_EQ(RunDemo(devices, TDemoSettings{false, false, folder.string()}, out, err), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  const std::string text = out.str();
  // It records the 3 s it announces, to the byte: 44.1 kHz, 16-bit stereo.
  for (const char* step : {"Recording 3 s", "Recorded 529246 bytes", "Storing the sound into the record",
                           "Playing it back from the record", "Played back to the end.", "Time: 3.00 sec", "Done.\n"})
    EXPECT_NE(text.find(step), std::string::npos) << step << "\nin\n" << text;
  EXPECT_TRUE(fs::exists(folder / "meter.png"));
  EXPECT_GT(fs::file_size(folder / "sonolog-demo.db"), 3u * 44100 * 4);

  // The written form names the database and opens it when read back.
  std::ifstream in(folder / "sonolog-demo.dfm");
  std::stringstream form;
  form << in.rdbuf();
  EXPECT_NE(form.str().find("    Active = True\n"), std::string::npos) << form.str();
  std::unique_ptr<rtl::TComponent> root(rtl::ReadComponentText(form.str(), nullptr));
  EXPECT_EQ(rtl::WriteComponentText(*root), form.str());
  root.reset();
}

// Ctrl-C ends the demo with the sound it interrupts, with the status the
// shell gives an interrupted program, and nothing after it is done.
TEST(DemoCommandTest, AStopSignalEndsTheDemoAtTheSoundItInterrupts) {
  const sonolog::testing::TTempDir temp("demo");
  const fs::path& folder = temp.Path();
  TSoundDevices devices(VirtualDevice);
  // Ctrl-C as the recording opens its device.
  devices.Simulated()->SetAcceptedFormats(mm::TWaveDirection::wdIn, [](const mm::WAVEFORMATEX&) {
    std::raise(SIGINT);
    return true;
  });
  std::ostringstream out, err;
  EXPECT_EQ(RunDemo(devices, TDemoSettings{false, false, folder.string()}, out, err), 128 + SIGINT);
  EXPECT_EQ(err.str(), "");
  EXPECT_NE(out.str().find("Recording 3 s"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("Storing the sound"), std::string::npos) << out.str();
  EXPECT_FALSE(fs::exists(folder / "meter.png"));
}

// The demo's errors, a component's message among them, go to standard error
// as errors of its database; its account of the steps stays on standard output.
TEST(DemoCommandTest, ErrorsAndMessagesGoToStandardErrorAsErrorsOfTheDatabase) {
  const sonolog::testing::TTempDir temp("demo");
  const fs::path& folder = temp.Path();
  const std::string prefix = "sonolog: " + (folder / "sonolog-demo.db").string() + ": ";
  {
    TSoundDevices devices(VirtualDevice);
    devices.Simulated()->InjectFault(mm::TWaveCall::waveInOpen, 1, mm::MMSYSERR_NOMEM);
    std::ostringstream out, err;
    EXPECT_EQ(RunDemo(devices, TDemoSettings{false, false, folder.string()}, out, err), 1);
    const std::string error = err.str();
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(out.str().find("sonolog:"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Recording 3 s"), std::string::npos) << out.str();
  }
  {
    TSoundDevices devices(VirtualDevice);
    std::ostringstream out, err;
    const fs::path missing = folder / "missing";
    EXPECT_EQ(RunDemo(devices, TDemoSettings{false, false, missing.string()}, out, err), 1);
    EXPECT_EQ(err.str().rfind("sonolog: " + (missing / "sonolog-demo.db").string() + ": ", 0), 0u) << err.str();
    EXPECT_EQ(out.str().find("Done."), std::string::npos);
  }
}

// With --database a SQLite file, the demo records into that file's table
// sounds and keeps the records it holds; its own file is not made.
TEST(DemoCommandTest, InASQLiteFileItIsGivenTheDemoAddsItsRecordAndKeepsTheOthers) {
  db::testing::TTempDatabase db;
  db.Exec("CREATE TABLE sounds(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
  db.Exec("INSERT INTO sounds(name, sound) VALUES ('kept', x'01')");
  TSoundDevices devices(VirtualDevice);
  std::ostringstream out, err;
  const std::string folder = db.File("");
  ASSERT_EQ(RunDemo(devices, TDemoSettings{false, false, folder, db.Path()}, out, err), 0) << err.str();
  EXPECT_EQ(db.Get("sounds", "name", 1), "kept");
  EXPECT_EQ(db.Get("sounds", "sound", 1), "\x01");
  EXPECT_EQ(db.Get("sounds", "name", 2), "demo");
  EXPECT_GT(db.Get("sounds", "sound", 2).size(), 3u * 44100 * 4);
  EXPECT_EQ(db.Get("sounds", "name", 3), "<none>");
  EXPECT_FALSE(fs::exists(fs::path(folder) / "sonolog-demo.db"));
}

// With --database a URI, the demo records into the table sounds of the
// server (creating it when missing), in a record of its own beside those the
// table holds, and its form file holds a PostgreSQL data set that opens the
// table when read back.
TEST(DemoCommandTest, OnAServerTheDemoAddsItsRecordAndItsFormOpensTheTable) {
  db::postgres::testing::TScratchSchema schema;
  if (!schema.Problem().empty()) SONOLOG_WITHOUT_SERVER(Db, schema.Problem());
  const sonolog::testing::TTempDir temp("demo");
  const fs::path& folder = temp.Path();
  for (const char* name : {"first", "second"}) {
    SCOPED_TRACE(name);
    TSoundDevices devices(VirtualDevice);
    std::ostringstream out, err;
    ASSERT_EQ(RunDemo(devices, TDemoSettings{false, false, folder.string(), schema.ConnectionString()}, out, err), 0)
        << err.str();
    EXPECT_EQ(err.str(), "");
    for (const char* step : {"Recording 3 s", "Played back to the end.", "Time: 3.00 sec", "Done.\n"})
      EXPECT_NE(out.str().find(step), std::string::npos) << step << "\nin\n" << out.str();
    if (std::string(name) == "first") schema.Exec("UPDATE sounds SET name = 'kept'");
  }
  EXPECT_FALSE(fs::exists(folder / "sonolog-demo.db"));
  const db::postgres::TPgResult rows = schema.Admin().Execute("SELECT id, name, length(sound) FROM sounds ORDER BY id");
  ASSERT_EQ(rows.Rows(), 2);
  EXPECT_EQ(rows.Value(0, 1), "kept") << "a second demo keeps the first one's record";
  EXPECT_EQ(rows.Value(1, 1), "demo");
  for (int row = 0; row < 2; ++row) EXPECT_GT(rows.Integer(row, 2), 3 * 44100 * 4);

  std::ifstream in(folder / "sonolog-demo.dfm");
  std::stringstream form;
  form << in.rdbuf();
  EXPECT_NE(form.str().find("  object Sounds: TPostgresDataSet\n"), std::string::npos) << form.str();
  EXPECT_NE(form.str().find("    Active = True\n"), std::string::npos) << form.str();
  std::unique_ptr<rtl::TComponent> root(rtl::ReadComponentText(form.str(), nullptr));
  EXPECT_EQ(rtl::WriteComponentText(*root), form.str());
  auto& sounds = dynamic_cast<db::postgres::TPostgresDataSet&>(*root->FindComponent("Sounds"));
  EXPECT_EQ(sounds.ConnectionString(), schema.ConnectionString());
  EXPECT_TRUE(sounds.Active());
  EXPECT_EQ(sounds.RecordCount(), 2);
  root.reset();
}

// A URI's errors name the database without the password it holds.
TEST(DemoCommandTest, AServerThatCannotBeReachedIsNamedWithoutItsPassword) {
  TSoundDevices devices(VirtualDevice);
  std::ostringstream out, err;
  const std::string uri = "postgresql://sonolog:Sekr1t@/sonolog?host=/nonexistent";
  EXPECT_EQ(RunDemo(devices, TDemoSettings{false, false, ::testing::TempDir(), uri}, out, err), 1);
  EXPECT_EQ(err.str().rfind("sonolog: user='sonolog' dbname='sonolog' host='/nonexistent': ", 0), 0u) << err.str();
  EXPECT_EQ(err.str().find("Sekr1t"), std::string::npos) << err.str();
  EXPECT_EQ(out.str().find("Sekr1t"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("Done."), std::string::npos);
}

} // namespace
} // namespace sonolog
