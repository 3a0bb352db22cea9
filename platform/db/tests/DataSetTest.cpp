// The data set's cursor, editing and blob services, over a table in memory.

#include "DbFixture.h"

#include "sonolog/testkit/TempDir.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <cstdio>
#include <functional>

namespace sonolog::db::testing {
namespace {

using DataSetTest = DbFixture;

std::string Names(TDataSet& DataSet) {
  std::string names;
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) names += DataSet.FieldByName("name").AsString() + ";";
  return names;
}

TEST_F(DataSetTest, NavigatesInKeyOrderWithBofAndEof) {
  Table.AddRecord({std::int64_t{0}, std::string("zero"), std::monostate{}, std::monostate{}});
  DataSet.Open();
  EXPECT_EQ(DataSet.RecordCount(), 4);
  EXPECT_TRUE(DataSet.Bof());
  EXPECT_FALSE(DataSet.Eof());
  EXPECT_EQ(Field("name").AsString(), "zero");

  DataSet.Prior();
  EXPECT_TRUE(DataSet.Bof());
  EXPECT_EQ(DataSet.MoveBy(2), 2);
  EXPECT_EQ(Field("name").AsString(), "two");
  EXPECT_FALSE(DataSet.Bof());
  EXPECT_EQ(DataSet.MoveBy(5), 1);
  EXPECT_TRUE(DataSet.Eof());
  EXPECT_EQ(DataSet.RecNo(), 3);
  DataSet.Prior();
  EXPECT_FALSE(DataSet.Eof());
  DataSet.Last();
  EXPECT_TRUE(DataSet.Eof());
  EXPECT_EQ(Field("name").AsString(), "three");
  EXPECT_EQ(Names(DataSet), "zero;one;two;three;");
}

TEST_F(DataSetTest, AnEmptyTableIsBothBofAndEof) {
  for (const std::int64_t key : Table.Keys()) Table.DeleteRecord(key);
  DataSet.Open();
  EXPECT_TRUE(DataSet.Bof());
  EXPECT_TRUE(DataSet.Eof());
  EXPECT_EQ(DataSet.RecordCount(), 0);
  EXPECT_EQ(DataSet.MoveBy(1), 0);
  EXPECT_TRUE(Sound().IsNull());
  EXPECT_EQ(Sound().BlobSize(), 0);
}

TEST_F(DataSetTest, LocatesByKeyAndByValue) {
  DataSet.Open();
  EXPECT_TRUE(DataSet.Locate("id", std::int64_t{3}));
  EXPECT_EQ(Field("name").AsString(), "three");
  EXPECT_TRUE(DataSet.Locate("name", std::string("two")));
  EXPECT_EQ(Field("id").AsInteger(), 2);
  EXPECT_TRUE(DataSet.Locate("level", std::monostate{}));
  EXPECT_EQ(Field("id").AsInteger(), 2);
  EXPECT_TRUE(DataSet.Locate("level", 0.5));
  EXPECT_EQ(Field("id").AsInteger(), 1);
  EXPECT_FALSE(DataSet.Locate("id", std::int64_t{99}));
  EXPECT_EQ(Field("id").AsInteger(), 1);
  EXPECT_THROW(DataSet.Locate("nothing", std::int64_t{1}), rtl::EDatabaseError);
}

TEST_F(DataSetTest, PostStoresCancelRestoresAndLeavingPosts) {
  DataSet.Open();
  DataSet.Edit();
  Field("name").SetAsString("uno");
  Field("level").SetAsFloat(1.25);
  DataSet.Cancel();
  EXPECT_EQ(Field("name").AsString(), "one");
  EXPECT_EQ(Table.Value(1, "name"), "one");

  DataSet.Edit();
  Field("name").SetAsString("uno");
  DataSet.Post();
  EXPECT_EQ(Table.Value(1, "name"), "uno");
  EXPECT_EQ(DataSet.State(), TDataSetState::dsBrowse);

  // Moving on posts what is pending.
  DataSet.Edit();
  Field("level").SetAsFloat(1.25);
  DataSet.Next();
  EXPECT_EQ(Table.Value(1, "level"), "1.25");
  EXPECT_EQ(DataSet.State(), TDataSetState::dsBrowse);

  // Closing discards what is pending.
  DataSet.Edit();
  Field("name").SetAsString("lost");
  DataSet.Close();
  EXPECT_EQ(Table.Value(2, "name"), "two");
}

TEST_F(DataSetTest, InsertAppendsInKeyOrderAndDeleteRemoves) {
  DataSet.Open();
  DataSet.Insert();
  EXPECT_EQ(DataSet.State(), TDataSetState::dsInsert);
  EXPECT_TRUE(Sound().IsNull());
  Field("name").SetAsString("four");
  Sound().SetAsString(std::string("\0\1", 2));
  DataSet.Post();
  EXPECT_EQ(DataSet.RecordCount(), 4);
  EXPECT_EQ(DataSet.RecNo(), 3);
  EXPECT_EQ(Field("id").AsInteger(), 4);
  EXPECT_EQ(Table.Value(4, "sound"), std::string("\0\1", 2));

  // An insert nothing was written to is dropped when the cursor moves on.
  DataSet.Append();
  DataSet.First();
  EXPECT_EQ(DataSet.RecordCount(), 4);

  DataSet.Locate("id", std::int64_t{2});
  DataSet.Delete();
  EXPECT_EQ(Table.Value(2, "name"), "<none>");
  EXPECT_EQ(Field("name").AsString(), "three");
  DataSet.Last();
  DataSet.Delete();
  EXPECT_EQ(Field("name").AsString(), "three");
  EXPECT_EQ(Names(DataSet), "one;three;");
}

TEST_F(DataSetTest, RefusesWritesWithAClearError) {
  DataSet.Open();
  struct TCase {
    const char* Name;
    std::function<void()> Action;
    const char* Message;
  };
  const TCase cases[] = {
      {"write while browsing", [&] { Field("name").SetAsString("x"); }, "Dataset not in edit or insert mode"},
      {"post while browsing", [&] { DataSet.Post(); }, "Dataset not in edit or insert mode"},
      {"the key", [&] { DataSet.Edit(), Field("id").SetAsInteger(7); }, "Field 'id' cannot be modified"},
      {"a number from text", [&] { DataSet.Edit(), Field("level").SetAsString("loud"); },
       "'loud' is not a valid floating point value"},
      {"edit of a read-only data set", [&] { DataSet.Cancel(), DataSet.SetReadOnly(true), DataSet.Edit(); },
       "Cannot modify a read-only dataset"},
      {"insert into a read-only data set", [&] { DataSet.Insert(); }, "Cannot modify a read-only dataset"},
      {"closed", [&] { DataSet.Close(), DataSet.Next(); }, "Cannot perform this operation on a closed dataset"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Action();
      ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST_F(DataSetTest, ABlobIsReadOnlyWhenAskedForAndItsSizeComesWithout) {
  DataSet.Open();
  DataSet.Last();
  EXPECT_EQ(Sound().BlobSize(), 3);
  EXPECT_EQ(Table.BlobReads(), 0);
  // Changed behind the data set's back after the fetch: the bytes asked for
  // now are the stored ones, so they were not taken with the record.
  Table.SetValue(3, "sound", std::string("abc"));
  EXPECT_EQ(Sound().AsString(), "abc");
  rtl::TMemoryStream stream;
  stream.WriteBuffer("head", 4);
  Sound().SaveToStream(stream);
  EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), 7), "headabc");
}

TEST_F(DataSetTest, BlobWritesTakeAllBytesAndFilesRoundTrip) {
  const sonolog::testing::TTempDir folder("db");
  DataSet.Open();
  DataSet.Edit();
  rtl::TMemoryStream source;
  source.WriteBuffer(std::string("\0RIFF\0", 6).data(), 6);
  // Whatever the position, the blob receives the whole stream.
  source.SetPosition(3);
  Sound().LoadFromStream(source);
  EXPECT_EQ(Sound().BlobSize(), 6);
  EXPECT_EQ(Sound().AsString(), std::string("\0RIFF\0", 6));

  const std::string file = folder.File("blob.bin");
  Sound().SaveToFile(file);
  Sound().Clear();
  EXPECT_TRUE(Sound().IsNull());
  EXPECT_EQ(Sound().BlobSize(), 0);
  Sound().LoadFromFile(file);
  EXPECT_EQ(Sound().AsString(), std::string("\0RIFF\0", 6));
  DataSet.Post();
  EXPECT_EQ(Table.Value(1, "sound"), std::string("\0RIFF\0", 6));

  // An unreadable file leaves the blob as it was.
  DataSet.Edit();
  EXPECT_THROW(Sound().LoadFromFile(folder.File("missing.wav")), rtl::EFOpenError);
  EXPECT_EQ(Sound().BlobSize(), 6);
  Sound().Clear();
  DataSet.Post();
  EXPECT_EQ(Table.Value(1, "sound"), "<null>");
}

TEST_F(DataSetTest, RecordVersionChangesWithTheContentButNotWithAPost) {
  DataSet.Open();
  const auto opened = DataSet.RecordVersion();
  DataSet.Edit();
  EXPECT_EQ(DataSet.RecordVersion(), opened);
  Sound().SetAsString("x");
  const auto written = DataSet.RecordVersion();
  EXPECT_NE(written, opened);
  DataSet.Post();
  EXPECT_EQ(DataSet.RecordVersion(), written);
  DataSet.Edit();
  Sound().SetAsString("y");
  DataSet.Cancel();
  EXPECT_NE(DataSet.RecordVersion(), written);
  const auto cancelled = DataSet.RecordVersion();
  DataSet.Next();
  EXPECT_NE(DataSet.RecordVersion(), cancelled);
}

} // namespace
} // namespace sonolog::db::testing
