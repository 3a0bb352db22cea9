// The demo on the simulated devices, stepped a buffer at a time.

#include "Commands.h"

#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/FormFiles.h"

#include "platform/mm/drivers/virtual/VirtualWaveDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <stdlib.h>

namespace sonolog {
namespace {

namespace fs = std::filesystem;

TEST(DemoCommandTest, DemoStoresPlaysAndWritesPictureAndAFormThatReadsBack) {
  std::string pattern = (fs::path(::testing::TempDir()) / "demo-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  TSoundDevices devices(VirtualDevice);
  std::ostringstream out, err;
  ASSERT_EQ(RunDemo(devices, TDemoSettings{false, false, folder.string()}, out, err), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  const std::string text = out.str();
  for (const char* step : {"Recording 3 s", "Storing the sound into the record", "Playing it back from the record",
                           "Played back to the end.", "Time: 3.", "Done.\n"})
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
  fs::remove_all(folder);
}

// The demo's errors, a component's message among them, go to standard error
// as errors of its database; its account of the steps stays on standard output.
TEST(DemoCommandTest, ErrorsAndMessagesGoToStandardErrorAsErrorsOfTheDatabase) {
  std::string pattern = (fs::path(::testing::TempDir()) / "demo-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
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
  fs::remove_all(folder);
}

} // namespace
} // namespace sonolog
