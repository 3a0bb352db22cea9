// Where the program finds the sound server's driver module, and what it says
// when the module cannot be had. A copy of the built program is laid out in a
// folder of its own, with or without a module, as each case needs. The
// server named by PULSE_SERVER does not exist, so a module that loaded
// answers with libpulse's own reason, "Connection refused", which no failed
// load can give.

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using sonolog::testing::FileText;
using sonolog::testing::TTempDir;
using sonolog::testing::WaveImage;

constexpr const char* NoServer = "unix:/nonexistent/sonolog-test/pulse.sock";
constexpr const char* Refused = "cannot connect to the sound server: Connection refused";

// What lies at a place of a case's layout.
enum class TModule { Real, Empty, NoDriver };

// A library that is no driver module: the C++ runtime, which the program has
// loaded already, so that loading it again only finds that copy.
fs::path CxxRuntime() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&std::terminate), &info) == 0 || info.dli_fname == nullptr) return {};
  return fs::canonical(info.dli_fname);
}

class SoundDevicesModule : public ::testing::Test {
protected:
  SoundDevicesModule() {
    // A second of 44100 Hz 16-bit stereo silence that any device plays.
    std::ofstream(Wave, std::ios::binary) << WaveImage({.FormatSize = 16, .SampleBytes = 176400, .Fill = 0}).Text();
  }

  // Copies the program to Where, below the folder; a copy, since the program
  // finds its folder through /proc/self/exe, which sees through links.
  fs::path PlaceProgram(const std::string& Where) {
    fs::path program = Folder / Where;
    fs::create_directories(program.parent_path());
    fs::copy_file(SONOLOG_PROGRAM, program);
    return program;
  }
  void PlaceModule(const std::string& Where, TModule Module) {
    const fs::path path = Folder / Where;
    fs::create_directories(path.parent_path());
    if (Module == TModule::Real) fs::copy_file(SONOLOG_PULSE_MODULE, path);
    if (Module == TModule::Empty) std::ofstream(path).flush();
    if (Module == TModule::NoDriver) fs::create_symlink(CxxRuntime(), path);
  }

  // `Program info` of the tone, without a server and with LD_LIBRARY_PATH as
  // given (unset when empty); its exit status, with its output in Out and Err.
  int Info(const fs::path& Program, const std::string& LibraryPath = {}) {
    const std::string library = LibraryPath.empty() ? "-u LD_LIBRARY_PATH" : "LD_LIBRARY_PATH=" + LibraryPath;
    const std::string command = "env " + library + " PULSE_SERVER=" + NoServer + " " + Program.string() + " info " +
                                Wave.string() + " >" + (Folder / "out").string() + " 2>" + (Folder / "err").string();
    const int status = std::system(command.c_str());
    Out = FileText((Folder / "out").string());
    Err = FileText((Folder / "err").string());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The line info writes when the sound server cannot be had.
  static std::string Unavailable(const std::string& Problem) {
    return "sonolog: no sound system is available: " + Problem + "\n";
  }

  TTempDir Temp{"sonolog_devices"};
  const fs::path Folder = Temp.Path(), Wave = Folder / "tone.wav";
  std::string Out, Err;
};

TEST_F(SoundDevicesModule, IsFoundBesideTheProgramInTheInstalledLayoutAndThroughTheLibraryPath) {
  const fs::path beside = PlaceProgram("build/sonolog");
  PlaceModule("build/libsonolog-pulse.so", TModule::Real);
  const fs::path installed = PlaceProgram("usr/bin/sonolog");
  PlaceModule("usr/lib/sonolog/libsonolog-pulse.so", TModule::Real);
  const fs::path alone = PlaceProgram("alone/sonolog");
  PlaceModule("libraries/libsonolog-pulse.so", TModule::Real);

  for (const auto& [program, libraryPath] : {std::pair{beside, std::string()}, std::pair{installed, std::string()},
                                             std::pair{alone, (Folder / "libraries").string()}}) {
    SCOPED_TRACE(program.string() + " " + libraryPath);
    EXPECT_EQ(Info(program, libraryPath), 0);
    EXPECT_EQ(Err, Unavailable(Refused));
    EXPECT_TRUE(Out.ends_with("playable: no\n")) << Out;
  }
}

// Without the module there is no sound server to have, and the program says
// why in dlerror's words. It never falls back to the simulated devices, on
// which the tone would be playable.
TEST_F(SoundDevicesModule, ThatCannotBeLoadedIsAServerThatCannotBeReachedWithTheLoadersReason) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<const char*, TModule>> Modules;
    std::string Reason;
  };
  const std::string beside = (Folder / "bin/libsonolog-pulse.so").string();
  const TCase cases[] = {
      {"nowhere", {}, "libsonolog-pulse.so: cannot open shared object file: No such file or directory"},
      {"an empty file beside the program", {{"bin/libsonolog-pulse.so", TModule::Empty}}, beside + ": file too short"},
      // The module that is there decides: a broken one is told, not passed over.
      {"a broken one beside and a good one installed",
       {{"bin/libsonolog-pulse.so", TModule::Empty}, {"lib/sonolog/libsonolog-pulse.so", TModule::Real}},
       beside + ": file too short"},
      {"a library without the factory",
       {{"bin/libsonolog-pulse.so", TModule::NoDriver}},
       "undefined symbol: SonologCreatePulseDriver"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(Folder / "bin"), fs::remove_all(Folder / "lib");
    const fs::path program = PlaceProgram("bin/sonolog");
    for (const auto& [where, module] : c.Modules) PlaceModule(where, module);
    EXPECT_EQ(Info(program), 0);
    EXPECT_TRUE(Err.starts_with("sonolog: no sound system is available: cannot connect to the sound server: ")) << Err;
    EXPECT_NE(Err.find(c.Reason), std::string::npos) << Err;
    EXPECT_TRUE(Out.ends_with("playable: no\n")) << Out;
  }
}

} // namespace
