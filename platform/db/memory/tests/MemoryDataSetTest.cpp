// What the in-memory data set offers its tests beyond the conformance suite:
// its failure switches, its counts, its table and its checks of misuse.

#include "sonolog/platform/db/memory/MemoryDataSet.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace sonolog::db::memory {
namespace {

// Fixture: a three-column table keyed on "id" with two records, bound to a data set that each test
// opens itself. The first record leaves its key empty for the table to assign, and the second
// gives key 5 with a null blob.
class MemoryDataSetTest : public ::testing::Test {
protected:
  MemoryDataSetTest() {
    Table.AddRecord({std::monostate{}, std::string("one"), std::string("\1\2")});
    Table.AddRecord({std::int64_t{5}, std::string("five"), std::monostate{}});
    DataSet.SetTable(&Table);
  }
  std::string Name() { return DataSet.FieldByName("name").AsString(); }

  TMemoryTable Table{{{"id", TFieldType::ftInteger}, {"name", TFieldType::ftString}, {"sound", TFieldType::ftBlob}},
                     "id"};
  TMemoryDataSet DataSet{nullptr};
};

TEST_F(MemoryDataSetTest, TheTableAssignsKeysUnlessGivenAndRefusesWhatDoesNotFit) {
  // The first record got key 1 assigned, and the given key 5 is kept as is.
  EXPECT_EQ(Table.Keys(), (std::vector<std::int64_t>{1, 5}));
  // An assigned key follows the largest one present, so after 5 comes 6.
  EXPECT_EQ(Table.AddRecord({std::monostate{}, std::monostate{}, std::monostate{}}), 6);
  EXPECT_EQ(Table.Value(1, "sound"), "\1\2");
  EXPECT_EQ(Table.Value(5, "sound"), "<null>");
  EXPECT_EQ(Table.Value(5, "id"), "5");
  EXPECT_EQ(Table.Value(9, "name"), "<none>");
  // The key column is expected to be read-only in the definitions.
  EXPECT_TRUE(Table.Defs()[0].ReadOnly);
  // Refused in turn: a duplicate key, an integer in the string column, too few values, an unknown
  // field name, and a key column that is not an integer.
  EXPECT_THROW(Table.AddRecord({std::int64_t{5}, std::monostate{}, std::monostate{}}), std::invalid_argument);
  EXPECT_THROW(Table.AddRecord({std::monostate{}, std::int64_t{1}, std::monostate{}}), std::invalid_argument);
  EXPECT_THROW(Table.AddRecord({std::monostate{}}), std::invalid_argument);
  EXPECT_THROW(Table.SetValue(1, "missing", std::monostate{}), std::invalid_argument);
  EXPECT_THROW(TMemoryTable({{"name", TFieldType::ftString}}, "name"), std::invalid_argument);
}

TEST_F(MemoryDataSetTest, AFaultHitsExactlyTheCallItWasSetFor) {
  DataSet.Open();
  // Opening counts one open and loads one record, the first.
  EXPECT_EQ(DataSet.CallCount(TMemoryHook::mhOpen), 1);
  EXPECT_EQ(DataSet.CallCount(TMemoryHook::mhLoadRecord), 1);
  // The load count is now 1, so the Next below is load 2 and the First is load 3, which fails with
  // the given message.
  DataSet.InjectFault(TMemoryHook::mhLoadRecord, 3, "third fetch");
  EXPECT_THROW(DataSet.InjectFault(TMemoryHook::mhLoadRecord, 1), std::invalid_argument);
  DataSet.Next();
  try {
    DataSet.First();
    FAIL() << "no error";
  } catch (const rtl::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "third fetch");
  }
  // The failing call still counts.
  EXPECT_EQ(DataSet.CallCount(TMemoryHook::mhLoadRecord), 3);
  // An injected fault fires once: load 4 succeeds and the cursor is on the first record.
  DataSet.First();
  EXPECT_EQ(Name(), "one");

  // SetFailing lasts until it is switched off, so both Locates fail; the count of 3 includes the
  // failing calls.
  DataSet.SetFailing(TMemoryHook::mhLocate, true, "no index");
  EXPECT_THROW(DataSet.Locate("name", std::string("five")), rtl::EDatabaseError);
  EXPECT_THROW(DataSet.Locate("name", std::string("five")), rtl::EDatabaseError);
  DataSet.SetFailing(TMemoryHook::mhLocate, false);
  EXPECT_TRUE(DataSet.Locate("name", std::string("five")));
  EXPECT_EQ(DataSet.CallCount(TMemoryHook::mhLocate), 3);
}

TEST_F(MemoryDataSetTest, BlobBytesLeaveTheTableOnlyWhenAskedFor) {
  DataSet.Open();
  DataSet.Next();
  DataSet.First();
  DataSet.Edit();
  DataSet.FieldByName("name").SetAsString("uno");
  DataSet.Post();
  // Posting a change to the name alone reads no blob bytes.
  EXPECT_EQ(Table.BlobReads(), 0);
  // The size comes without reading the bytes, and only AsString reads them, once.
  EXPECT_EQ(static_cast<TBlobField&>(DataSet.FieldByName("sound")).BlobSize(), 2);
  EXPECT_EQ(Table.BlobReads(), 0);
  EXPECT_EQ(DataSet.FieldByName("sound").AsString(), "\1\2");
  EXPECT_EQ(Table.BlobReads(), 1);
  // The post left the unread blob's stored bytes in place.
  EXPECT_EQ(Table.Value(1, "sound"), "\1\2");
}

TEST_F(MemoryDataSetTest, RecordsChangedBehindItsBackAreReportedNotInvented) {
  DataSet.Open();
  // Record 5 is removed behind the open data set: loading it raises, and the cursor stays on
  // record 1.
  Table.DeleteRecord(5);
  EXPECT_THROW(DataSet.Next(), rtl::EDatabaseError);
  EXPECT_EQ(Name(), "one");
  DataSet.Edit();
  DataSet.FieldByName("name").SetAsString("mine");
  Table.DeleteRecord(1);
  // The failed post keeps the edit state, so the user's change is not lost.
  EXPECT_THROW(DataSet.Post(), rtl::EDatabaseError);
  EXPECT_EQ(DataSet.State(), TDataSetState::dsEdit);
  EXPECT_THROW(DataSet.FieldByName("sound").AsString(), rtl::EDatabaseError);
  DataSet.Cancel();
  DataSet.Refresh();
  // After Cancel and Refresh, both deleted records are gone from the count.
  EXPECT_EQ(DataSet.RecordCount(), 0);
}

// A data set that calls its provider wrongly, to show that the provider
// notices; the real data set never does.
class TMisusingDataSet : public TMemoryDataSet {
public:
  using TMemoryDataSet::InternalLoadRecord;
  using TMemoryDataSet::InternalOpen;
  using TMemoryDataSet::InternalOpenBlob;
  using TMemoryDataSet::InternalPost;
  using TMemoryDataSet::TMemoryDataSet;
};

TEST_F(MemoryDataSetTest, ItThrowsLogicErrorsForMisuse) {
  // The misusing subclass exposes the provider calls that the data set normally makes only in
  // their proper order.
  TMisusingDataSet misuse(nullptr);
  misuse.SetTable(&Table);
  // Loading before opening, opening twice, and a record number outside 0..1 are each refused.
  EXPECT_THROW(misuse.InternalLoadRecord(0), std::logic_error);
  misuse.Open();
  EXPECT_THROW(misuse.InternalOpen(), std::logic_error);
  EXPECT_THROW(misuse.InternalLoadRecord(2), std::logic_error);
  EXPECT_THROW(misuse.InternalLoadRecord(-1), std::logic_error);
  // A blob is opened on a field that is not a blob.
  EXPECT_THROW(misuse.InternalOpenBlob("1", misuse.FieldByName("name")), std::logic_error);
  EXPECT_THROW(misuse.InternalOpenBlob("new:1", misuse.FieldByName("sound")), std::logic_error);
  TRecordBuffer shortBuffer;
  // An empty buffer has fewer values than the table has fields.
  EXPECT_THROW(misuse.InternalPost(shortBuffer, true, -1), std::logic_error);
  TRecordBuffer unfetched = misuse.InternalLoadRecord(0);
  unfetched.Values[2].Modified = true;
  // A blob marked modified whose bytes were never read must not reach the table; 127 checks the
  // stored bytes survived.
  EXPECT_THROW(misuse.InternalPost(unfetched, false, 0), std::logic_error);
  EXPECT_EQ(Table.Value(1, "sound"), "\1\2");
}

TEST_F(MemoryDataSetTest, AStoreMadeReadOnlyRefusesEdits) {
  // Set before Open, the read-only store makes Edit and Insert raise.
  DataSet.SetStoreReadOnly(true);
  DataSet.Open();
  EXPECT_FALSE(DataSet.CanModify());
  EXPECT_THROW(DataSet.Edit(), rtl::EDatabaseError);
  EXPECT_THROW(DataSet.Insert(), rtl::EDatabaseError);
}

} // namespace
} // namespace sonolog::db::memory
