// TSonologDb following the data set through its field data link.

#include "SonologDbFixture.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <functional>

namespace sonolog::dbrecorder::testing {
namespace {

using FieldDataLinkTest = SonologDbFixture;

// Opening sends the link both a data and an active notification, as Spy's "Data;Active;" shows,
// yet only one "Stats;" follows, so the blob is loaded once. The statistics follow from the 176400
// bytes: 176400 / 1024 gives 172 KB, and at 44.1 kHz, 2 channels and 2 bytes a sample that is
// 176400 bytes a second, so 1.00 sec.
TEST_F(FieldDataLinkTest, OpeningOnASoundLoadsItOnceThoughBothNotificationsCome) {
  const std::string sound = LevelFiveImage(176400);
  AddRecord("one", sound);
  Sonolog->SetDatasource(&Source);
  Sonolog->SetFieldName("sound");
  // Binding to a closed data set loads nothing and reports nothing.
  EXPECT_EQ(Take(Events), "");
  DataSet.Open();
  EXPECT_EQ(Take(Notes), "Data;Active;");
  EXPECT_EQ(Take(Events), "Stats;");
  EXPECT_EQ(Image(), sound);
  EXPECT_EQ(Sonolog->Statistics(),
            "Length: 172 KB\rTime: 1.00 sec\r44.10 kHz, 2 Channel, 16-bit\r   [format Not compressed]");
  EXPECT_TRUE(Sonolog->SoundValid());
}

// The records are, in order, first, empty, same size and longer, and every step starts where the
// one before it left the cursor.
TEST_F(FieldDataLinkTest, EachRecordChangeKeepsTheImageInStepWithTheBlob) {
  const std::string first = LevelFiveImage(100, 'a');
  const std::string same = LevelFiveImage(100, 'b');
  const std::string longer = LevelFiveImage(300, 'c');
  AddRecord("first", first);
  AddRecord("empty", "");
  AddRecord("same size", same);
  AddRecord("longer", longer);
  OpenAndBind();
  struct TStep {
    const char* Name;
    std::function<void()> Action;
    const char* Events;
    std::string Image;
  };
  // After "back" the cursor is on the first record, so MoveBy(2) lands on the same-size one and
  // the following Next lands on the longer one.
  const TStep steps[] = {
      {"to an empty blob", [&] { DataSet.Next(); }, "Stats;", ""},
      {"back", [&] { DataSet.Prior(); }, "Stats;", first},
      // Equal sizes say nothing about equal sounds: another record is reloaded.
      {"to a blob of the same size", [&] { DataSet.MoveBy(2); }, "Stats;", same},
      {"to a longer one", [&] { DataSet.Next(); }, "Stats;", longer},
      {"insert empties", [&] { DataSet.Insert(); }, "Stats;", ""},
      {"cancel reloads", [&] { DataSet.Cancel(); }, "Stats;", longer},
      {"edit touches nothing", [&] { DataSet.Edit(), DataSet.FieldByName("name").SetAsString("x"); }, "", longer},
      {"a write by others in edit state neither", [&] { DataSet.FieldByName("sound").SetAsString(first); }, "", longer},
      {"a cancel of a blob of the same size reloads", [&] { DataSet.Cancel(); }, "Stats;", longer},
      {"close keeps the last sound", [&] { DataSet.Close(); }, "", longer},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Action();
    // Take empties the log, so each step is judged only by the events it caused itself.
    EXPECT_EQ(Take(Events), step.Events);
    EXPECT_EQ(Image(), step.Image);
  }
}

// The refused field name is still stored, and the image keeps what the blob field had loaded.
TEST_F(FieldDataLinkTest, AFieldOfAnotherTypeIsRefusedOutsideEditState) {
  const std::string sound = LevelFiveImage(10);
  AddRecord("one", sound);
  OpenAndBind();
  EXPECT_EQ(MessageOf([&] { Sonolog->SetFieldName("name"); }), "Datafield type is not a Blob.");
  EXPECT_EQ(Image(), sound);
  EXPECT_EQ(Sonolog->GetFieldName(), "name");
  DataSet.Edit();
  // The test reads "nothing raised" as the sign that the call threw nothing: a field write in edit
  // state is not checked against the type.
  EXPECT_EQ(MessageOf([&] { DataSet.FieldByName("name").SetAsString("x"); }), "nothing raised");
  // The cancel reloads the record and judges the field type again, so the refusal comes back.
  EXPECT_EQ(MessageOf([&] { DataSet.Cancel(); }), "Datafield type is not a Blob.");
  // Insert empties the image before the type is judged.
  EXPECT_EQ(MessageOf([&] { DataSet.Insert(); }), "Datafield type is not a Blob.");
  EXPECT_EQ(Image(), "");
  // Events is never emptied in this test, so across the whole test not one statistics event was
  // sent.
  EXPECT_EQ(Events, "");
}

TEST_F(FieldDataLinkTest, SettingsOnlyActWhenTheyChangeAndTheSourceMayGo) {
  AddRecord("one", LevelFiveImage(10));
  // The source is owned by the test so that it can be destroyed while the component is still bound
  // to it.
  auto source = std::make_unique<db::TDataSource>(nullptr);
  source->SetDataSet(&DataSet);
  DataSet.Open();
  Sonolog->SetFieldName("sound");
  Sonolog->SetDatasource(source.get());
  EXPECT_EQ(Take(Events), "Stats;");
  // Giving the same source and field name again fires no event, so the component acts only when a
  // setting changes.
  Sonolog->SetDatasource(source.get());
  Sonolog->SetFieldName("sound");
  EXPECT_EQ(Take(Events), "");
  EXPECT_EQ(Sonolog->GetDatasource(), source.get());

  // Destroying the source unbinds the component: the source becomes null and the link has no
  // field, but the loaded image stays.
  source.reset();
  EXPECT_EQ(Sonolog->GetDatasource(), nullptr);
  EXPECT_EQ(Sonolog->DataLink().Field(), nullptr);
  EXPECT_EQ(Image(), LevelFiveImage(10));
  EXPECT_EQ(Take(Events), "");
  // Unbound, it keeps working and refuses what needs the field.
  EXPECT_EQ(MessageOf([&] { Sonolog->Play(); }), "Blob invalid");
  EXPECT_EQ(MessageOf([&] { Sonolog->RecordWave(); }), "Field can not be modified!");
}

TEST_F(FieldDataLinkTest, PublishesItsSixPropertiesInOrder) {
  // The published list is read in declaration order, and the names are joined with ';' to compare
  // the whole order at once.
  const rtl::TPropList& properties = TSonologDb::PublishedProperties();
  std::string names;
  for (const rtl::TPropInfo& property : properties) names += property.Name + ";";
  EXPECT_EQ(names, "OnUpdateStatistics;OnRecordingDone;OnPlayingDone;RecordingLevel;DataField;Datasource;");
  AddRecord("one", LevelFiveImage(10));
  DataSet.Open();
  // Setting through the property info binds the component just as the setters do.
  rtl::FindPropInfo(properties, "Datasource")->SetObj(*Sonolog, &Source);
  rtl::FindPropInfo(properties, "DataField")->SetStr(*Sonolog, "sound");
  EXPECT_EQ(Image(), LevelFiveImage(10));
  EXPECT_EQ(rtl::FindPropInfo(properties, "DataField")->GetStr(*Sonolog), "sound");
  EXPECT_FALSE(rtl::FindPropInfo(properties, "RecordingLevel")->Default.has_value());
}

TEST_F(FieldDataLinkTest, AMoveDuringAPlaybackStopsItAndItsCloseFollows) {
  // 40000 bytes play for about 0.23 s at 176400 bytes a second, so the playback is still running
  // when the cursor moves.
  AddRecord("one", LevelFiveImage(40000, 'a'));
  AddRecord("two", LevelFiveImage(40000, 'b'));
  OpenAndBind();
  ASSERT_TRUE(Sonolog->Play());
  DataSet.Next();
  EXPECT_FALSE(Sonolog->Playing());
  // The move stops the playback at once, but "Played;" only comes once Pump runs the message loop,
  // and it arrives after the new record's "Stats;".
  Pump();
  EXPECT_EQ(Take(Events), "Stats;Played;");
  EXPECT_EQ(Image(), LevelFiveImage(40000, 'b'));
}

} // namespace
} // namespace sonolog::dbrecorder::testing
