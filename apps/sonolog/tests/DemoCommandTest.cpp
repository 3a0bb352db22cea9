// The demo on the simulated devices, stepped a buffer at a time.

#include "Commands.h"

#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/FormFiles.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace sonolog
