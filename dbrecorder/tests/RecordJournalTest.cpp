// The journals of recordings into records: a take's journal lasts until the
// edit that holds it ends, a take that loses its place is posted by
// RecoverJournals into its record or a new one, and a process killed
// mid-recording leaves a journal whose every flushed byte reaches the record.

#include "SonologDbFixture.h"

#include "sonolog/dbrecorder/DbJournal.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace sonolog::dbrecorder::testing {
namespace {

using namespace std::chrono_literals;

class RecordJournalTest : public SonologDbFixture {
protected:
  // The names of the files in the journal folder, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Folder, error))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Folder = Db.File("journals");
};

// A side file gives back every name byte for byte, newlines, backslashes
// and bytes no text holds included; one that earlier versions wrote is read
// as it stands, and one that is broken or of a later version is not read.
TEST_F(RecordJournalTest, SideFilesHoldAnyNameExactly) {
  const std::string file = Db.File("side.target");
  const auto write = [&file](const std::string& Text) { std::ofstream(file, std::ios::binary) << Text; };
  const TJournalTarget targets[] = {
      {"/data/sounds.db", "sounds", "sound", "12", 56, "00ff"},
      {"/data/two\nlines\n.db", "odd\ntable=x", "s\\x41\\", "new", 0, ""},
      {"postgresql://me@/db?host=/run/x y", std::string("\x01\x1f\x7f\xff\xc3\xa9", 6), " ", "-3", 1, "ab"},
  };
  for (const TJournalTarget& target : targets) {
    SCOPED_TRACE(target.Table);
    write(SideText(target));
    const std::optional<TJournalTarget> read = ReadSideFile(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Database, target.Database);
    EXPECT_EQ(read->Table, target.Table);
    EXPECT_EQ(read->Field, target.Field);
    EXPECT_EQ(read->Record, target.Record);
    EXPECT_EQ(read->BlobSize, target.BlobSize);
    EXPECT_EQ(read->Digest, target.Digest);
  }

  write("database=/data/a\\b.db\ntable=sounds\nfield=sound\nrecord=1\nblob-size=2\nblob-digest=ab\n");
  const std::optional<TJournalTarget> earlier = ReadSideFile(file);
  ASSERT_TRUE(earlier);
  EXPECT_EQ(earlier->Database, "/data/a\\b.db");
  for (const char* broken : {"version=2\ndatabase=/a\\x4\ntable=t\nfield=f\nrecord=1\n",
                             "version=2\ndatabase=/a\\q41\ntable=t\nfield=f\nrecord=1\n",
                             "version=3\ndatabase=/a\ntable=t\nfield=f\nrecord=1\n"}) {
    write(broken);
    EXPECT_FALSE(ReadSideFile(file)) << broken;
  }
}

// The journal and its side file are there from the start of the recording
// until the post or the cancel of the edit the take was written into; a
// recovery meanwhile leaves them alone. A folder where nothing can be made
// refuses the start.
TEST_F(RecordJournalTest, TheJournalLastsUntilTheEditOfTheTakeEnds) {
  AddRecord("one", LevelFiveImage(10));
  OpenAndBind();
  std::ofstream(Db.File("plain")) << "a file";
  Sonolog->SetJournalFolder(Db.File("plain/journals"), 0ms);
  EXPECT_THROW(Sonolog->RecordWave(), rtl::EFCreateError);
  EXPECT_FALSE(Sonolog->Recording());

  Sonolog->SetJournalFolder(Folder, 0ms);
  db::sqlite::TSqliteDataSet other(nullptr);
  other.SetDatabaseName(Db.Path());
  other.SetTableName("sounds");
  other.Open();
  for (const bool post : {true, false}) {
    SCOPED_TRACE(post ? "post" : "cancel");
    const std::string before = Db.Get("sounds", "sound", 1);
    RecordBytes(3000);
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].starts_with("db-sounds.db-sounds-sound-1-")) << files[0];
    EXPECT_TRUE(files[0].ends_with(".wav.partial")) << files[0];
    const std::optional<TJournalTarget> target = ReadSideFile(Folder + "/" + files[1]);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Database, std::filesystem::canonical(Db.Path()).string());
    EXPECT_EQ(target->Record, "1");
    EXPECT_EQ(target->BlobSize, std::int64_t(before.size()));
    EXPECT_EQ(target->Digest, BlobDigest(before));

    const std::vector<TRecoveredTake> takes = RecoverJournals(other, {Folder});
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_TRUE(takes[0].InUse);
    StopRecording();
    EXPECT_EQ(Files(), files);
    EXPECT_TRUE(Sonolog->JournalIntact());
    const std::string take = Image();
    if (post)
      DataSet.Post();
    else
      DataSet.Cancel();
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(Db.Get("sounds", "sound", 1) == (post ? take : before));
  }
  EXPECT_EQ(Db.Get("sounds", "sound", 1).size(), 46u + 3000);
}

// A take whose data set closes with its edit pending leaves its journal.
// RecoverJournals posts it into the record it was recorded for when that
// still holds what it held, and otherwise into a new record, which never
// overwrites what someone stored meanwhile.
TEST_F(RecordJournalTest, ALeftTakeGoesIntoItsRecordOnlyWhenNothingChangedIt) {
  OpenAndBind();
  DataSet.Edit();
  EXPECT_THROW(RecoverJournals(DataSet, {Folder}), rtl::Exception);
  DataSet.Cancel();
  DataSet.Close();
  Sonolog->SetJournalFolder(Folder, 0ms);

  struct TCase {
    const char* Name;
    bool Insert;
    std::function<void(std::int64_t)> Meanwhile;
    bool IntoOriginal;
    const char* WhyNew;
    // The record the take went into; a new record after a deleted one takes its free key.
    const char* Record;
  };
  const TCase cases[] = {
      {"unchanged", false, [](std::int64_t) {}, true, "", "1"},
      {"changed", false, [this](std::int64_t Id) { Db.PutBlob("sounds", "sound", Id, LevelFiveImage(20, 'c')); }, false,
       "record 1 changed since the recording started", "2"},
      {"deleted", false, [this](std::int64_t Id) { Db.Exec("DELETE FROM sounds WHERE id = " + std::to_string(Id)); },
       false, "record 1 no longer exists", "1"},
      {"inserted", true, [](std::int64_t) {}, false, "", "2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Db.Exec("DELETE FROM sounds");
    const std::int64_t id = AddRecord("one", LevelFiveImage(10));
    ASSERT_EQ(id, 1);
    OpenAndBind();
    if (c.Insert) DataSet.Append();
    RecordBytes(3000);
    StopRecording();
    const std::string take = Image();
    DataSet.Close();
    ASSERT_EQ(Files().size(), 2u);
    c.Meanwhile(id);

    DataSet.Open();
    const std::vector<TRecoveredTake> takes = RecoverJournals(DataSet, {Folder});
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].Error, "");
    EXPECT_FALSE(takes[0].InUse);
    EXPECT_EQ(takes[0].IntoOriginal, c.IntoOriginal);
    EXPECT_EQ(takes[0].WhyNew, c.WhyNew);
    EXPECT_EQ(takes[0].Record, c.Record);
    EXPECT_DOUBLE_EQ(takes[0].Seconds, 3000.0 / 176400);
    EXPECT_TRUE(Db.Get("sounds", "sound", std::stoll(takes[0].Record)) == take);
    if (std::string(c.Name) == "changed") {
      EXPECT_EQ(Db.Get("sounds", "sound", 1), LevelFiveImage(20, 'c'));
    }
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(RecoverJournals(DataSet, {Folder}).empty());
    DataSet.Close();
  }
}

// PostTake posts the take, its journal then gone; a post that fails keeps
// the take in a recovery file in the journal folder, named after the
// record, and says so, the edit left open. The recovery file's side file
// names the record, so that RecoverJournals posts it like a journal.
TEST_F(RecordJournalTest, PostTakeKeepsATakeWhosePostFails) {
  AddRecord("one", LevelFiveImage(10));
  OpenAndBind();
  Sonolog->SetJournalFolder(Folder, 0ms);
  RecordBytes(3000);
  StopRecording();
  Db.PutBlob("sounds", "sound", 1, LevelFiveImage(20, 'o'));
  const std::string recovery = Folder + "/sounds.db-sounds-record-1-recovered.wav";
  try {
    Sonolog->PostTake();
    ADD_FAILURE() << "posted over another's change";
  } catch (const recorder::ETakeNotStored& e) {
    EXPECT_EQ(e.Message(),
              "Record changed by another user since it was read; the recording is saved in " + recovery + " instead");
    EXPECT_EQ(e.KeptIn(), recovery);
  }
  std::ifstream file(recovery, std::ios::binary);
  const std::string take(std::istreambuf_iterator<char>(file), {});
  EXPECT_TRUE(take == Image());
  const std::vector<std::string> kept{"sounds.db-sounds-record-1-recovered.wav",
                                      "sounds.db-sounds-record-1-recovered.wav.target"};
  EXPECT_EQ(Files(), kept);
  EXPECT_EQ(DataSet.State(), db::TDataSetState::dsEdit);
  EXPECT_TRUE(Db.Get("sounds", "sound", 1) == LevelFiveImage(20, 'o'));

  DataSet.Cancel();
  DataSet.Append();
  RecordBytes(3000);
  StopRecording();
  Sonolog->PostTake();
  EXPECT_TRUE(Db.Get("sounds", "sound", 2) == Image());
  EXPECT_EQ(Files(), kept);

  // Record 1 changed after the recording started: the kept take goes into a
  // record of its own, and its files go.
  const std::vector<TRecoveredTake> takes = RecoverJournals(DataSet, {Folder});
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(takes[0].Journal, recovery);
  EXPECT_EQ(takes[0].Error, "");
  EXPECT_FALSE(takes[0].IntoOriginal);
  EXPECT_EQ(takes[0].WhyNew, "record 1 changed since the recording started");
  EXPECT_EQ(takes[0].Record, "3");
  EXPECT_TRUE(Db.Get("sounds", "sound", 3) == take);
  EXPECT_TRUE(Db.Get("sounds", "sound", 1) == LevelFiveImage(20, 'o'));
  EXPECT_TRUE(Files().empty());
}

// A component destroyed before the post of its take leaves the journal; a
// recovery after that post finds the take in the record and only removes
// the journal, where posting it again would store it twice.
TEST_F(RecordJournalTest, ATakePostedAfterItsComponentWentOnlyLosesItsJournal) {
  AddRecord("one", LevelFiveImage(10));
  OpenAndBind();
  Sonolog->SetJournalFolder(Folder, 0ms);
  RecordBytes(3000);
  StopRecording();
  const std::string take = Image();
  Sonolog.reset();
  DataSet.Post();
  ASSERT_EQ(Files().size(), 2u);

  const std::vector<TRecoveredTake> takes = RecoverJournals(DataSet, {Folder});
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_TRUE(takes[0].AlreadyStored);
  EXPECT_EQ(takes[0].Record, "1");
  EXPECT_EQ(takes[0].Error, "");
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(Db.Get("sounds", "sound", 1) == take);
  EXPECT_EQ(Db.Get("sounds", "sound", 2), "<none>");
}

// A child process records through the component into a record, flushing its
// journal with every buffer and telling the parent how far the image has
// got; the parent kills it at a random moment and recovers. The record holds
// every byte the child had flushed, and they are the input's bytes.
TEST_F(RecordJournalTest, AKilledRecordingReachesItsRecordWithEveryFlushedByte) {
  AddRecord("one", LevelFiveImage(10));
  const auto signal = [](std::uint64_t P) { return static_cast<std::uint8_t>(P * 5 + 1); };
  Driver.SetInputSignal(signal);
  const std::uint64_t start = Driver.SignalPosition();
  // The child opens the database itself: a connection is no thing to share across a fork.
  const sonolog::testing::TKilledChild killed = KillRecordingAtRandom([this] {
    OpenAndBind();
    Sonolog->SetJournalFolder(Folder, 0ms);
    return Sonolog->RecordWave();
  });
  SCOPED_TRACE("seed " + std::to_string(killed.Seed));
  ASSERT_TRUE(killed.Killed);
  const std::int64_t flushed = killed.Flushed;

  DataSet.Open();
  const std::vector<TRecoveredTake> takes = RecoverJournals(DataSet, {Folder});
  ASSERT_EQ(takes.size(), 1u);
  ASSERT_EQ(takes[0].Error, "");
  EXPECT_TRUE(takes[0].IntoOriginal);
  const std::string stored = Db.Get("sounds", "sound", 1);
  EXPECT_GE(std::int64_t(stored.size()), flushed);
  ASSERT_GT(stored.size(), 46u);
  for (std::size_t i = 46; i < stored.size(); ++i)
    ASSERT_EQ(static_cast<std::uint8_t>(stored[i]), signal(start + i - 46)) << "at byte " << i;
}

} // namespace
} // namespace sonolog::dbrecorder::testing
