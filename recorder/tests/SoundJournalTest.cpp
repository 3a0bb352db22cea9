// The journal of a recording: what it writes while the sound arrives, how it
// becomes the target, how a crash's journal is repaired, and the recovery file.

#include "ScopedProcessState.h"

#include "sonolog/recorder/SoundJournal.h"

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/SoundImage.h"
#include "sonolog/testkit/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace sonolog::recorder {
namespace {

using testing::TScopedVariable;

using Bytes = std::vector<char>;

// Reads the whole file in binary mode, so the comparisons see the header bytes exactly.
Bytes FileBytes(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Writes Content as the whole file, replacing any file already at Path.
void WriteFile(const std::string& Path, const Bytes& Content) {
  std::ofstream(Path, std::ios::binary).write(Content.data(), static_cast<std::streamsize>(Content.size()));
}

// Takes the bytes of a memory stream from its start up to its size, whatever its position.
Bytes BytesOf(const rtl::TMemoryStream& Image) {
  const auto* bytes = static_cast<const char*>(Image.Memory());
  return {bytes, bytes + Image.Size()};
}

// Stereo 16-bit PCM at 44.1 kHz: a frame is 4 bytes and a second is 176400 bytes, the units the
// repair tests count in.
mm::WAVEFORMATEX Stereo16() {
  mm::WAVEFORMATEX format{};
  format.wFormatTag = 1;
  format.nChannels = 2;
  format.nSamplesPerSec = 44100;
  format.nAvgBytesPerSec = 176400;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  return format;
}

// A recording's image as the recorder holds it: the header with its sizes
// reserved, then SampleBytes counting bytes.
rtl::TMemoryStream Recording(std::int64_t SampleBytes, std::int64_t From = 0) {
  rtl::TMemoryStream image;
  WriteImageHeader(image, Stereo16());
  for (std::int64_t i = 0; i < SampleBytes; ++i) {
    // Sample bytes run from 0 to 250 and then repeat, shifted by From, so two images of different
    // lengths agree on every byte they share.
    const char byte = char((From + i) % 251);
    AppendSamples(image, &byte, 1);
  }
  return image;
}

// The same image as the recorder leaves it when the recording closes.
Bytes Completed(std::int64_t SampleBytes) {
  // This is the completed image of the same length that the journals and repairs are compared
  // with.
  rtl::TMemoryStream image = Recording(SampleBytes);
  CompleteImageSizes(image);
  return BytesOf(image);
}

class JournalTest : public ::testing::Test {
protected:
  std::string Path(const std::string& Name) const { return Folder + "/" + Name; }

  sonolog::testing::TTempDir Temp{"sonolog_journal"};
  // Declared after Temp, so it is initialised from the folder Temp made.
  const std::string Folder = Temp.Text();
};

TEST_F(JournalTest, NamesGoBesideTheTarget) {
  // A journal's path is its target's with .partial after it. TargetOfJournal undoes that, and
  // gives an empty name when the suffix is missing or nothing comes before it.
  EXPECT_EQ(JournalPathFor("dir/take.wav"), "dir/take.wav.partial");
  const std::pair<const char*, const char*> cases[] = {
      {"dir/take.wav.partial", "dir/take.wav"},
      {"take.partial", "take"},
      {"take.wav", ""},
      {".partial", ""},
      {"dir/.partial", ""},
  };
  for (const auto& [journal, target] : cases) EXPECT_EQ(TargetOfJournal(journal), target) << journal;
}

TEST_F(JournalTest, WritesTheSoundAsItArrivesWithTheSizesReserved) {
  rtl::TMemoryStream image = Recording(1000);
  TJournal journal(Path("take.wav.partial"));
  journal.Flush(image);
  EXPECT_EQ(FileBytes(journal.Path()), BytesOf(image));
  EXPECT_TRUE(IsJournal(journal.Path()));

  // Update writes nothing before the interval has passed, everything new after it.
  const rtl::TMemoryStream more = Recording(3000);
  // Grows image in place with the tail of a 3000-byte recording, so image now equals more byte for
  // byte.
  image.SetPosition(image.Size());
  image.WriteBuffer(static_cast<const char*>(more.Memory()) + image.Size(), more.Size() - image.Size());
  // The second argument is the moment Update takes as now. Half a second on, nothing is written,
  // and the file still holds the header and the first 1000 bytes.
  EXPECT_FALSE(journal.Update(image, TJournal::TClock::now() + std::chrono::milliseconds(500)));
  EXPECT_EQ(std::int64_t(FileBytes(journal.Path()).size()), ImageHeaderSize + 1000);
  EXPECT_TRUE(journal.Update(image, TJournal::TClock::now() + TJournal::DefaultInterval));
  EXPECT_EQ(FileBytes(journal.Path()), BytesOf(more));
  EXPECT_EQ(journal.Written(), more.Size());
}

TEST_F(JournalTest, AnImageCompletedBeforeTheFirstWriteStillMakesAJournal) {
  rtl::TMemoryStream image = Recording(400);
  CompleteImageSizes(image);
  TJournal journal(Path("take.wav.partial"));
  journal.Flush(image);
  EXPECT_TRUE(IsJournal(journal.Path()));
  // The file holds the sizes reserved, as an uncompleted image would, even though the image given
  // had them filled in.
  EXPECT_EQ(FileBytes(journal.Path()), BytesOf(Recording(400)));
}

TEST_F(JournalTest, CommitReplacesTheTargetOnlyWithTheWholeFile) {
  const std::string target = Path("take.wav");
  WriteFile(target, Bytes(10, 'o'));
  rtl::TMemoryStream image = Recording(800);
  TJournal journal(JournalPathFor(target));
  journal.Flush(image);
  // Flushing writes only the journal; the target keeps its ten old bytes until Commit.
  EXPECT_EQ(FileBytes(target), Bytes(10, 'o'));

  CompleteImageSizes(image);
  journal.Commit(image, target);
  EXPECT_EQ(FileBytes(target), Completed(800));
  // Commit takes the journal's place, and the journal is gone once the target holds the completed
  // file.
  EXPECT_FALSE(std::filesystem::exists(journal.Path()));
}

TEST_F(JournalTest, CommitKeepsTheOldFilesModeAndItsSymbolicLink) {
  const std::string real = Path("real.wav");
  WriteFile(real, Bytes(10, 'o'));
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  const std::string link = Path("link.wav");
  ASSERT_EQ(symlink("real.wav", link.c_str()), 0);
  // The journal goes beside the file the link leads to.
  EXPECT_EQ(JournalPathFor(link), real + ".partial");

  rtl::TMemoryStream image = Recording(80);
  TJournal journal(JournalPathFor(link));
  journal.Flush(image);
  journal.Commit(image, link);
  // The link stays a link, and the real file gets the sound while keeping its 0640 mode.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(FileBytes(real), Completed(80));
  struct stat status {};
  ASSERT_EQ(stat(real.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(JournalTest, CreatingFailsAtOnceWhereTheFileCannotBeMade) {
  WriteFile(Path("plain"), Bytes(1, 'x'));
  WriteFile(Path("old.wav.partial"), Bytes(5, 'j'));
  const std::pair<std::string, const char*> cases[] = {
      {Path("missing/take.wav.partial"), "No such file or directory"},
      {Path("plain/take.wav.partial"), "Not a directory"},
      // An earlier journal holds an unfinished recording and is never written over.
      {Path("old.wav.partial"), "File exists"},
  };
  for (const auto& [path, reason] : cases) {
    try {
      TJournal journal(path);
      ADD_FAILURE() << path << " was created";
    } catch (const rtl::EFCreateError& e) {
      // The message quotes the path and adds the system's reason text.
      EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + path + "\". " + reason);
    }
  }
  // The earlier journal still holds its five bytes.
  EXPECT_EQ(FileBytes(Path("old.wav.partial")), Bytes(5, 'j'));
}

TEST_F(JournalTest, RepairCutsToWholeFramesCompletesAndMoves) {
  // What a crash leaves: the header with its sizes reserved and samples that
  // end in the middle of a frame.
  const std::string journal = Path("take.wav.partial");
  // 176403 sample bytes are 44100 frames of 4 bytes plus 3 bytes of an unfinished frame.
  WriteFile(journal, BytesOf(Recording(176400 + 3)));
  ASSERT_TRUE(IsJournal(journal));

  const TRepairResult result = RepairJournal(journal, Path("take.wav"));
  EXPECT_EQ(result.Target, Path("take.wav"));
  // The 3 trailing bytes are dropped, and 176400 bytes at 176400 bytes a second make exactly 1.0
  // s.
  EXPECT_EQ(result.SampleBytes, 176400);
  EXPECT_EQ(result.CutBytes, 3);
  EXPECT_DOUBLE_EQ(result.Seconds, 1.0);
  EXPECT_EQ(FileBytes(Path("take.wav")), Completed(176400));
  EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST_F(JournalTest, RepairRefusesWhatIsNoJournalAndKeepsAJournalItCannotMove) {
  const Bytes complete = Completed(100);
  WriteFile(Path("done.wav"), complete);
  // Neither a file with its sizes filled in nor a file that does not exist counts as a journal.
  EXPECT_FALSE(IsJournal(Path("done.wav")));
  EXPECT_FALSE(IsJournal(Path("nothing.wav")));
  try {
    RepairJournal(Path("done.wav"), Path("other.wav"));
    ADD_FAILURE() << "a complete file was taken for a journal";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "\"" + Path("done.wav") + "\" is not a recording journal");
  }
  EXPECT_EQ(FileBytes(Path("done.wav")), complete);

  // A file or a folder in the target's place is kept unless a replacement
  // was asked for, and a rename that fails leaves the journal as it was
  // (its unfinished frame too), so that a repair to another name works later.
  const std::string journal = Path("take.wav.partial");
  // 402 bytes end 2 bytes into a frame, and those bytes must still be there after each failed
  // repair.
  const Bytes crashed = BytesOf(Recording(402));
  WriteFile(journal, crashed);
  WriteFile(Path("older.wav"), complete);
  // Without TExistingTarget::Replace, an existing target raises ETargetExists and both files stay
  // as they were.
  EXPECT_THROW(RepairJournal(journal, Path("older.wav")), ETargetExists);
  EXPECT_EQ(FileBytes(Path("older.wav")), complete);
  EXPECT_EQ(FileBytes(journal), crashed);
  std::filesystem::create_directory(Path("take.wav"));
  try {
    RepairJournal(journal, Path("take.wav"), TExistingTarget::Replace);
    ADD_FAILURE() << "moved over a folder";
  } catch (const rtl::EWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + Path("take.wav") + "\". Is a directory");
  }
  EXPECT_EQ(FileBytes(journal), crashed);
  // With a replacement asked for over a plain file, the repair goes through and drops the 2 stray
  // bytes.
  EXPECT_EQ(RepairJournal(journal, Path("older.wav"), TExistingTarget::Replace).SampleBytes, 400);
  EXPECT_EQ(FileBytes(Path("older.wav")), Completed(400));
}

// A header damaged after the recording wrote it: what of the format
// survives rebuilds it when it tells one format; otherwise the journal is
// refused and stays as it was. A finished file is no journal at all.
TEST_F(JournalTest, RepairRebuildsADamagedHeaderFromTheFormatThatSurvives) {
  // Damage is written over the 46-byte header at these offsets: RIFF at 0, its size at 4, WAVE at
  // 8, fmt at 12 and the format size at 16. The format starts at 20 with its tag, then channels at
  // 22, rate at 24, byte rate at 28, alignment at 32 and bits at 34. The data tag is at 38.
  struct TCase {
    const char* Damage;
    int Offset;
    Bytes With;
    TJournalHeadKind Kind;
  };
  const Bytes zero4(4, 0);
  // Damaged cases leave enough of the format to tell a single one. FormatLost cases erase it or
  // make its fields disagree. NoJournal cases look like a finished file or hold nothing.
  const TCase cases[] = {
      {"RIFF tag zeroed", 0, zero4, TJournalHeadKind::Damaged},
      {"WAVE and fmt tags zeroed", 8, Bytes(8, 0), TJournalHeadKind::Damaged},
      {"data tag zeroed", 38, zero4, TJournalHeadKind::Damaged},
      {"format size zeroed", 16, zero4, TJournalHeadKind::Damaged},
      {"channels and rate zeroed", 22, Bytes(6, 0), TJournalHeadKind::Damaged},
      {"byte rate, alignment and bits zeroed", 28, Bytes(8, 0), TJournalHeadKind::Damaged},
      {"format bytes zeroed", 20, Bytes(18, 0), TJournalHeadKind::FormatLost},
      {"channels that the bits deny", 22, {1, 0}, TJournalHeadKind::FormatLost},
      {"a float format", 20, {3, 0}, TJournalHeadKind::FormatLost},
      {"sizes filled in", 4, {100, 0, 0, 0}, TJournalHeadKind::NoJournal},
      {"all zero", 0, Bytes(46, 0), TJournalHeadKind::NoJournal},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Damage);
    const std::string journal = Path("take.wav.partial");
    // Each journal holds 176401 sample bytes, so a rebuilt one cuts 1 byte.
    Bytes damaged = BytesOf(Recording(176400 + 1));
    std::copy(c.With.begin(), c.With.end(), damaged.begin() + c.Offset);
    WriteFile(journal, damaged);
    EXPECT_EQ(JournalHeadKindOf(journal), c.Kind);
    // A damaged head is never taken for an intact journal, whatever its kind.
    EXPECT_FALSE(IsJournal(journal));
    if (c.Kind == TJournalHeadKind::Damaged) {
      rtl::TMemoryStream loaded;
      // LoadJournal rebuilds the head in memory as well, and it cuts the partial frame.
      LoadJournal(journal, loaded);
      EXPECT_EQ(BytesOf(loaded), Completed(176400));
      const TRepairResult result = RepairJournal(journal, Path("take.wav"), TExistingTarget::Replace);
      EXPECT_TRUE(result.HeaderRebuilt);
      EXPECT_EQ(result.Format.nSamplesPerSec, 44100u);
      EXPECT_EQ(result.Format.nChannels, 2);
      EXPECT_EQ(result.CutBytes, 1);
      EXPECT_EQ(FileBytes(Path("take.wav")), Completed(176400));
      EXPECT_FALSE(std::filesystem::exists(journal));
      continue;
    }
    try {
      RepairJournal(journal, Path("take.wav"), TExistingTarget::Replace);
      ADD_FAILURE() << "repaired";
    } catch (const rtl::Exception& e) {
      const std::string expected =
          c.Kind == TJournalHeadKind::FormatLost
              ? "\"" + journal +
                    "\" is a recording journal whose header has lost the format of its sound; it is "
                    "left as it is"
              : "\"" + journal + "\" is not a recording journal";
      EXPECT_EQ(std::string(e.what()), expected);
    }
    // A refused repair leaves the journal byte for byte as it was.
    EXPECT_EQ(FileBytes(journal), damaged);
    // Removed so that no case's journal is left for the next one.
    std::filesystem::remove(journal);
  }
}

TEST_F(JournalTest, LoadJournalCompletesInMemoryAndLeavesTheFile) {
  const std::string journal = Path("take.wav.partial");
  const Bytes crashed = BytesOf(Recording(1001));
  WriteFile(journal, crashed);
  rtl::TMemoryStream image;
  LoadJournal(journal, image);
  EXPECT_EQ(BytesOf(image), Completed(1000));
  EXPECT_EQ(FileBytes(journal), crashed);
}

// A journal that carries the words of where its take belongs: the side file
// exists before the journal and is locked while the journal is open; it goes
// when the take is committed, discarded or repaired, and stays with a
// journal that is left. One that exists already refuses the journal.
TEST_F(JournalTest, ASideFileIsLockedWhileItsJournalLivesAndGoesWithIt) {
  const std::string journal = Path("take.wav.partial"), side = Path("take.wav.target");
  EXPECT_EQ(SideFileOf(journal), side);
  // flock locks belong to each open file description, so a second open of the side file can take
  // the exclusive lock only while no journal holds it. LOCK_NB makes the attempt fail at once
  // instead of waiting.
  const auto locked = [&side] {
    const int handle = ::open(side.c_str(), O_RDONLY);
    const bool held = handle >= 0 && ::flock(handle, LOCK_EX | LOCK_NB) != 0;
    if (handle >= 0) ::close(handle);
    return held;
  };
  const std::string words = "record=12\n";
  rtl::TMemoryStream image = Recording(100);
  {
    // Leaving this scope without Commit or Discard keeps the journal and its side file but
    // releases the lock.
    TJournal left(journal, TJournal::DefaultInterval, words);
    left.Flush(image);
    EXPECT_EQ(FileBytes(side), Bytes(words.begin(), words.end()));
    EXPECT_TRUE(locked());
  }
  EXPECT_TRUE(IsJournal(journal));
  EXPECT_TRUE(std::filesystem::exists(side));
  EXPECT_FALSE(locked());
  RepairJournal(journal, Path("take.wav"));
  EXPECT_FALSE(std::filesystem::exists(side));

  {
    TJournal discarded(journal, TJournal::DefaultInterval, words);
    discarded.Flush(image);
    // Discard removes the journal too; otherwise the next construction on the same path would fail
    // with File exists.
    discarded.Discard();
  }
  EXPECT_FALSE(std::filesystem::exists(side));
  {
    TJournal committed(journal, TJournal::DefaultInterval, words);
    committed.Flush(image);
    // The image is completed only after the flush, the way it is left when a recording closes.
    CompleteImageSizes(image);
    committed.Commit(image, Path("take.wav"));
  }
  EXPECT_FALSE(std::filesystem::exists(side));
  EXPECT_EQ(FileBytes(Path("take.wav")), Completed(100));

  WriteFile(side, Bytes(3, 's'));
  // A side file that is already there refuses the journal before the journal is created, and its
  // three bytes stay.
  EXPECT_THROW(TJournal(journal, TJournal::DefaultInterval, words), rtl::EFCreateError);
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(FileBytes(side), Bytes(3, 's'));
}

TEST_F(JournalTest, RecoveryTakesTheFirstFolderThatWorksAndNeverReplaces) {
  // The image of a recording that never closed: the recovery completes its sizes.
  const rtl::TMemoryStream image = Recording(600);
  // The missing folder is tried first and is passed over for the next folder that works.
  const std::vector<std::string> folders = {Path("missing"), Folder};
  EXPECT_EQ(SaveRecoveryFile(image, folders, "take"), Path("take-recovered.wav"));
  // A second save next to an existing recovery file takes the suffix -2 instead of replacing it.
  EXPECT_EQ(SaveRecoveryFile(image, folders, "take"), Path("take-recovered-2.wav"));
  EXPECT_EQ(FileBytes(Path("take-recovered.wav")), Completed(600));
  EXPECT_EQ(FileBytes(Path("take-recovered-2.wav")), Completed(600));

  // Given a file path, the recovery file goes beside it with -recovered before the extension.
  EXPECT_EQ(SaveRecoveryFile(image, Path("song.wav")), Path("song-recovered.wav"));
  try {
    // When no folder works, the error names the path it could not write.
    SaveRecoveryFile(image, {Path("missing")}, "take");
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const rtl::EWriteError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot write file \"" + Path("missing/take-recovered.wav") + "\". No such file or directory");
  }
}

TEST_F(JournalTest, RecoveryBesideAMissingFolderGoesToTheTemporaryFolder) {
  // The lambda bounds the TMPDIR change, so the variable is set back before the checks run.
  const std::string path = [&] {
    const TScopedVariable tmpdir("TMPDIR", Folder);
    return SaveRecoveryFile(Recording(8), Path("gone/song.wav"));
  }();
  // The folder gone does not exist, so the file goes to TMPDIR under the same base name.
  EXPECT_EQ(path, Path("song-recovered.wav"));
  EXPECT_EQ(FileBytes(path), Completed(8));
}

} // namespace
} // namespace sonolog::recorder
