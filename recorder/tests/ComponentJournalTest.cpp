// A recorder's journal: the take on the disk while it is recorded, what
// stores it or lets it go, the failures, and a process killed mid-recording
// whose journal is repaired with every byte up to its last flush.

#include "RecorderFixture.h"
#include "ScopedProcessState.h"

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/SoundImage.h"
#include "sonolog/recorder/SoundJournal.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace sonolog::recorder::testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> FileBytes(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ComponentJournalTest : public RecorderFixture {
protected:
  ComponentJournalTest() {
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
  }
  ~ComponentJournalTest() override { std::filesystem::remove_all(Folder); }

  std::string Folder = TempPath("journal");
  std::string Journal = Folder + "/take.wav.partial";
};

// While it records the journal holds the take (sizes reserved, as a journal
// does); after the end it still does, until the take is stored: a commit
// moves it onto the file, a save or the next recording removes it.
TEST_F(ComponentJournalTest, TheJournalHoldsTheTakeUntilItIsStored) {
  Sonolog->SetJournalFile(Journal, 0ms);
  Sonolog->SetRecordingLevel(5);
  RecordBytes(3 * 11024);
  ASSERT_TRUE(IsJournal(Journal));
  EXPECT_EQ(FileBytes(Journal).size(), std::size_t(Sonolog->Sound().Size()));
  Sonolog->Stop();
  Pump();
  EXPECT_TRUE(Sonolog->JournalIntact());
  EXPECT_TRUE(IsJournal(Journal));
  // Held by the component: read, never repaired from under it.
  EXPECT_TRUE(JournalInUse(Journal));
  EXPECT_THROW(RepairJournal(Journal, Folder + "/repaired.wav"), rtl::Exception);
  rtl::TMemoryStream journalled;
  LoadJournal(Journal, journalled);
  const auto* recorded = static_cast<const std::uint8_t*>(Sonolog->Sound().Memory());
  const auto* kept = static_cast<const std::uint8_t*>(journalled.Memory());
  EXPECT_EQ(std::vector<std::uint8_t>(kept, kept + journalled.Size()),
            std::vector<std::uint8_t>(recorded, recorded + Sonolog->Sound().Size()));

  // A commit puts exactly the image in the file, the journal gone.
  RecordAndClose(2 * 11024);
  Sonolog->CommitJournal(Folder + "/take.wav");
  EXPECT_FALSE(std::filesystem::exists(Journal));
  const auto* image = static_cast<const std::uint8_t*>(Sonolog->Sound().Memory());
  EXPECT_EQ(FileBytes(Folder + "/take.wav"), std::vector<std::uint8_t>(image, image + Sonolog->Sound().Size()));
  EXPECT_THROW(Sonolog->CommitJournal(Folder + "/again.wav"), rtl::Exception);

  RecordAndClose(11024);
  ASSERT_TRUE(std::filesystem::exists(Journal));
  Sonolog->SaveToFile(Folder + "/saved.wav");
  EXPECT_FALSE(std::filesystem::exists(Journal));
  RecordAndClose(11024);
  Sonolog->Clear();
  EXPECT_FALSE(std::filesystem::exists(Journal));

  // A component destroyed with its take unstored leaves the journal, free
  // to be repaired.
  RecordAndClose(11024);
  Sonolog.reset();
  EXPECT_TRUE(IsJournal(Journal));
  EXPECT_FALSE(JournalInUse(Journal));
  EXPECT_EQ(RepairJournal(Journal, Folder + "/repaired.wav").SampleBytes, 11024);
  EXPECT_TRUE(Messages.Texts().empty());
}

// A journal that cannot be created refuses the start before anything is
// touched; one that exists already (an unrepaired take) is never written over.
TEST_F(ComponentJournalTest, AJournalThatCannotBeCreatedRefusesTheStart) {
  for (const std::string& path : {Folder + "/missing/take.wav.partial", Journal}) {
    SCOPED_TRACE(path);
    if (path == Journal) std::ofstream(Journal) << "an earlier take";
    Sonolog->SetJournalFile(path);
    EXPECT_THROW(Sonolog->RecordWave(), rtl::EFCreateError);
    EXPECT_FALSE(Sonolog->Recording());
    EXPECT_EQ(Sonolog->Sound().Size(), 0);
    EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdIn), 0);
  }
  EXPECT_EQ(FileBytes(Journal).size(), std::string("an earlier take").size());
}

// A journal that fails to write is shown, and the recording goes on into
// the image, whole; the component no longer claims a journal holds it.
TEST_F(ComponentJournalTest, AJournalThatFailsIsShownAndTheRecordingGoesOn) {
  Sonolog->SetJournalFile(Journal, 0ms);
  Sonolog->SetRecordingLevel(5);
  {
    const TScopedFileSizeLimit limit(20000);
    RecordBytes(4 * 11024);
  }
  Sonolog->Stop();
  Pump();
  ASSERT_EQ(Messages.Texts().size(), 1u);
  EXPECT_EQ(Messages.Texts()[0],
            "Cannot write file \"" + Journal + "\". File too large; the recording goes on without its journal");
  EXPECT_EQ(Sonolog->JournalError(), Messages.Texts()[0]);
  EXPECT_FALSE(Sonolog->JournalIntact());
  EXPECT_EQ(Sonolog->Sound().Size(), ImageHeaderSize + std::int64_t{4} * 11024);
  EXPECT_THROW(Sonolog->CommitJournal(Folder + "/take.wav"), rtl::Exception);
  Sonolog->DiscardJournal();
  EXPECT_FALSE(std::filesystem::exists(Journal));
}

// StoreTake never loses the take: into the file when it can be written,
// else into a recovery file, else left in the journal, and the error says
// which. While the recording runs nothing is stored or dropped.
TEST_F(ComponentJournalTest, StoreTakeKeepsTheTakeWhereverItCan) {
  Sonolog->SetJournalFile(Journal, 0ms);
  Sonolog->SetRecordingLevel(5);
  RecordBytes(11024);
  EXPECT_THROW(Sonolog->StoreTake(Folder + "/take.wav"), rtl::Exception);
  EXPECT_TRUE(Sonolog->JournalIntact());
  Sonolog->Stop();
  Pump();
  const auto* recorded = static_cast<const std::uint8_t*>(Sonolog->Sound().Memory());
  const std::vector<std::uint8_t> take(recorded, recorded + Sonolog->Sound().Size());
  Sonolog->StoreTake(Folder + "/take.wav");
  EXPECT_EQ(FileBytes(Folder + "/take.wav"), take);
  EXPECT_FALSE(std::filesystem::exists(Journal));

  // The target's folder is missing: the take goes to the first of the
  // other places that takes it whole, in their order; where none does (a
  // file-size limit below the take), it stays in the journal.
  const std::string missing = Folder + "/missing/take.wav";
  const std::string saved = "; the recording is saved in ";
  std::filesystem::create_directories(Folder + "/tmp");
  std::filesystem::create_directories(Folder + "/rescue");
  struct TCase {
    const char* Name;
    std::string JournalFile;
    std::vector<std::string> RecoveryFolders;
    rlim_t FileSizeLimit;
    std::string KeptIn;
    std::string Ending;
  };
  const TCase cases[] = {
      {"the journal's folder before the temporary folder",
       Journal,
       {Folder + "/rescue"},
       RLIM_INFINITY,
       Folder + "/take-recovered.wav",
       saved + Folder + "/take-recovered.wav instead"},
      {"the recovery folders in their order",
       "",
       {Folder + "/none", Folder + "/rescue"},
       RLIM_INFINITY,
       Folder + "/rescue/take-recovered.wav",
       saved + Folder + "/rescue/take-recovered.wav instead"},
      {"nowhere", Journal, {Folder + "/rescue"}, 5000, Journal, "; what was recorded stays in " + Journal},
  };
  const TScopedVariable tmpdir("TMPDIR", Folder + "/tmp");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Sonolog->SetJournalFile(c.JournalFile, 0ms);
    Sonolog->SetRecoveryFolders(c.RecoveryFolders);
    RecordAndClose(11024);
    try {
      const TScopedFileSizeLimit limit(c.FileSizeLimit);
      Sonolog->StoreTake(missing);
      ADD_FAILURE() << "stored in a missing folder";
    } catch (const ETakeNotStored& e) {
      // A commit of the journal fails to write the file, a save without one to create it.
      EXPECT_NE(e.Message().find(" file \"" + missing + "\". No such file or directory; "), std::string::npos)
          << e.Message();
      EXPECT_TRUE(e.Message().ends_with(c.Ending)) << e.Message();
      EXPECT_EQ(e.KeptIn(), c.KeptIn);
      EXPECT_TRUE(e.KeptWhole());
    }
    EXPECT_EQ(std::filesystem::exists(Journal), c.KeptIn == Journal);
    if (c.KeptIn == Journal) {
      EXPECT_TRUE(Sonolog->JournalIntact());
    } else {
      EXPECT_EQ(FileBytes(c.KeptIn).size(), std::size_t(Sonolog->Sound().Size()));
    }
  }
}

// A child process records through the component, flushing its journal with
// every buffer and telling the parent how far the image has got; the parent
// kills it at a random moment. The repaired journal holds every byte the
// child had flushed before the kill, and they are the input's bytes.
TEST_F(ComponentJournalTest, AKilledRecordingLeavesAJournalWithEveryFlushedByte) {
  const auto signal = [](std::uint64_t P) { return static_cast<std::uint8_t>(P * 7 + 3); };
  Driver.SetInputSignal(signal);
  const std::uint64_t start = Driver.SignalPosition();
  const sonolog::testing::TKilledChild killed = KillRecordingAtRandom([this] {
    Sonolog->SetJournalFile(Journal, 0ms);
    Sonolog->SetRecordingLevel(5);
    return Sonolog->RecordWave();
  });
  SCOPED_TRACE("seed " + std::to_string(killed.Seed));
  ASSERT_TRUE(killed.Killed);
  const std::int64_t flushed = killed.Flushed;

  const TRepairResult repaired = RepairJournal(Journal, Folder + "/take.wav");
  EXPECT_GE(repaired.SampleBytes, flushed - ImageHeaderSize);
  const std::vector<std::uint8_t> file = FileBytes(Folder + "/take.wav");
  ASSERT_EQ(file.size(), std::size_t(ImageHeaderSize + repaired.SampleBytes));
  for (std::size_t i = ImageHeaderSize; i < file.size(); ++i)
    ASSERT_EQ(file[i], signal(start + i - ImageHeaderSize)) << "at byte " << i;
}

} // namespace
} // namespace sonolog::recorder::testing
