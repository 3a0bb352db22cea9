// The db sub-commands on real SQLite files, with the simulated devices
// stepped by the test instead of running in real time.

#include "Commands.h"

#include "platform/app/Application.h"
#include "platform/db/tests/TempDatabase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace sonolog {
namespace {

// Captures input at 176400 bytes a second (level 5) and plays output buffer by buffer.
class TSteppedClock final : public TSoundClock {
public:
  explicit TSteppedClock(mm::drivers::TVirtualWaveDriver& Driver) : FDriver(Driver) {}

  void RunFor(double Seconds) override {
    auto bytes = static_cast<std::uint32_t>(Seconds * 176400);
    while (bytes > 0) {
      const std::uint32_t chunk = std::min<std::uint32_t>(bytes, 11024);
      if (FDriver.DeliverInput(chunk))
        bytes -= chunk;
      else
        ASSERT_GT(app::QueuedMessageCount(), 0u);
      app::Application().ProcessMessages();
    }
  }
  void RunUntil(const std::function<bool()>& Done) override {
    for (int step = 0; step < 10000 && !Done(); ++step) {
      FDriver.FinishOutput();
      app::Application().ProcessMessages();
    }
    ASSERT_TRUE(Done()) << "the sound never ended";
  }

private:
  mm::drivers::TVirtualWaveDriver& FDriver;
};

class DbCommandTest : public ::testing::Test {
protected:
  DbCommandTest() { Devices.Simulated()->SetPaced(false); }

  int Run(TDbRequest Request) {
    Out.str("");
    Err.str("");
    Request.Database = Db.Path();
    return RunDb(Devices, Request, Out, Err, Clock);
  }
  std::string File(const std::string& Name, const std::string& Bytes) {
    std::ofstream(Db.File(Name), std::ios::binary) << Bytes;
    return Db.File(Name);
  }
  static std::string Read(const std::string& Path) {
    std::ifstream file(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  db::testing::TTempDatabase Db;
  TSoundDevices Devices{VirtualDevice};
  TSteppedClock Clock{*Devices.Simulated()};
  std::ostringstream Out, Err;
};

std::string WaveFile(std::uint32_t SampleBytes) {
  std::string image;
  auto u32 = [&image](std::uint32_t Value) { image.append(reinterpret_cast<const char*>(&Value), 4); };
  auto u16 = [&image](std::uint16_t Value) { image.append(reinterpret_cast<const char*>(&Value), 2); };
  image += "RIFF", u32(38 + SampleBytes), image += "WAVEfmt ", u32(18);
  u16(1), u16(2), u32(44100), u32(176400), u16(4), u16(16), u16(0);
  image += "data", u32(SampleBytes);
  return image.append(SampleBytes, 'x');
}

TEST_F(DbCommandTest, ASoundGoesInComesOutAndIsListed) {
  ASSERT_EQ(Run({.Action = "init"}), 0) << Err.str();
  ASSERT_EQ(Run({.Action = "list"}), 0) << Err.str();
  EXPECT_EQ(Out.str(), "");

  const std::string sound = WaveFile(176400);
  ASSERT_EQ(Run({.Action = "load", .Id = NewRecordId, .File = File("in.wav", sound)}), 0) << Err.str();
  EXPECT_EQ(Out.str(), "record 1 saved\nLength: 172 KB\nTime: 1.00 sec\n44.10 kHz, 2 Channel, 16-bit\n"
                       "   [format Not compressed]\nplayable: yes\n");
  EXPECT_EQ(Db.Get("sounds", "sound", 1), sound);

  ASSERT_EQ(Run({.Action = "record", .Id = NewRecordId, .Seconds = 0.25}), 0) << Err.str();
  EXPECT_EQ(Out.str().substr(0, 31), "record 2 saved\nLength: 43 KB\nTi");
  ASSERT_EQ(Run({.Action = "load", .Id = "2", .File = File("text.wav", std::string(20, 't'))}), 1);
  EXPECT_EQ(Err.str(), "sonolog: Not a Valid Wave File\n");
  Db.Exec("UPDATE sounds SET name = 'second' WHERE id = 2");

  ASSERT_EQ(Run({.Action = "list"}), 0) << Err.str();
  EXPECT_EQ(Out.str(), "1\t\t176446 bytes\tLength: 172 KB\n2\tsecond\t44146 bytes\tLength: 43 KB\n");

  ASSERT_EQ(Run({.Action = "save", .Id = "1", .File = Db.File("out.wav")}), 0) << Err.str();
  EXPECT_EQ(Read(Db.File("out.wav")), sound);
  ASSERT_EQ(Run({.Action = "info", .Id = "2"}), 0) << Err.str();
  EXPECT_EQ(Out.str().substr(0, 14), "Length: 43 KB\n");

  Devices.Simulated()->ClearPlayed();
  ASSERT_EQ(Run({.Action = "play", .Id = "1"}), 0) << Err.str();
  EXPECT_EQ(Devices.Simulated()->Played().size(), 176400u);
}

TEST_F(DbCommandTest, ABlobThatIsNoSoundIsListedWithTheReason) {
  Run({.Action = "init"});
  Db.Exec("INSERT INTO sounds(name, sound) VALUES ('bad', x'00112233445566778899aabbccddeeff00'), ('none', NULL)");
  ASSERT_EQ(Run({.Action = "list"}), 0) << Err.str();
  EXPECT_EQ(Out.str(), "1\tbad\t17 bytes\tNot a Valid Wave File\n2\tnone\t0 bytes\tNo Sound bytes available\n");
}

TEST_F(DbCommandTest, ErrorsNameWhatIsWrong) {
  Run({.Action = "init"});
  Db.Exec("INSERT INTO sounds(name) VALUES ('one')");
  struct TCase {
    const char* Name;
    TDbRequest Request;
    int Status;
    const char* Message;
  };
  const TCase cases[] = {
      {"missing table", {.Action = "list", .Table = "nope"}, 1, "sonolog: Table 'nope' not found\n"},
      {"missing field", {.Action = "info", .Field = "nope", .Id = "1"}, 1, "sonolog: Field 'nope' not found\n"},
      {"not a blob", {.Action = "info", .Field = "name", .Id = "1"}, 1, "sonolog: Datafield type is not a Blob.\n"},
      {"unknown record", {.Action = "info", .Id = "9"}, 1, "sonolog: Record 9 not found in table 'sounds'\n"},
      {"no id", {.Action = "record"}, 2, "sonolog: db record needs --id ROWID or --id new\n"},
      {"saving nothing", {.Action = "save", .Id = "new", .File = "x.wav"}, 2,
       "sonolog: db save needs the id of a stored record\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Run(c.Request), c.Status);
    EXPECT_EQ(Err.str(), c.Message);
  }
}

TEST_F(DbCommandTest, AReadOnlyFileRefusesEveryWrite) {
  Run({.Action = "init"});
  Db.Exec("INSERT INTO sounds(name) VALUES ('one')");
  ASSERT_EQ(::chmod(Db.Path().c_str(), 0444), 0);
  for (const char* id : {"1", "new"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Run({.Action = "record", .Id = id, .Seconds = 0.1}), 1);
    EXPECT_EQ(Err.str(), "sonolog: Field can not be modified!\n");
    EXPECT_EQ(Run({.Action = "load", .Id = id, .File = File("in.wav", WaveFile(10))}), 1);
    EXPECT_EQ(Err.str(), "sonolog: Field can not be modified!\n");
  }
  EXPECT_EQ(Devices.Simulated()->OpenCount(mm::TWaveDirection::wdIn), 0);
  EXPECT_EQ(Db.Get("sounds", "sound", 1), "<null>");
}

} // namespace
} // namespace sonolog
