// A provider error leaves the data set as it was before the call: the same
// record, state, position, pending changes and record version, and the links
// told nothing that did not happen. Each case makes one provider hook fail on
// its next call, with the in-memory provider's failure switch.

#include "SpyLink.h"

#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/memory/MemoryDataSet.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <utility>

namespace sonolog::db::testing {
namespace {

using memory::TMemoryHook;

class TErrorFixture {
public:
  TErrorFixture() {
    for (const char* name : {"one", "two", "three"})
      Table.AddRecord({std::monostate{}, std::string(name), std::string(name)});
    DataSet.SetTable(&Table);
    Source.SetDataSet(&DataSet);
    Spy.SetDataSource(&Source);
  }

  TField& Name() { return DataSet.FieldByName("name"); }
  TBlobField& Sound() { return static_cast<TBlobField&>(DataSet.FieldByName("sound")); }
  std::string Take() { return std::exchange(Log, ""); }
  void FailNext(TMemoryHook Hook) { DataSet.InjectFault(Hook, DataSet.CallCount(Hook) + 1, "refused"); }

  // Everything the data set shows of itself without asking its provider.
  std::string Snapshot() {
    if (!DataSet.Active()) return "inactive, " + std::to_string(DataSet.FieldCount()) + " fields";
    std::string text = "state " + std::to_string(static_cast<int>(DataSet.State())) + ", record " +
                       std::to_string(DataSet.RecNo()) + " of " + std::to_string(DataSet.RecordCount()) + ", bof " +
                       std::to_string(DataSet.Bof()) + ", eof " + std::to_string(DataSet.Eof()) + ", modified " +
                       std::to_string(DataSet.Modified()) + ", key " + DataSet.Bookmark() + ", version " +
                       std::to_string(DataSet.RecordVersion());
    for (int index = 0; index < DataSet.FieldCount(); ++index) {
      const TField& field = DataSet.Fields(index);
      const TFieldValue& value = DataSet.FieldData(field);
      text += ", " + field.FieldName() + " ";
      text += field.IsBlob() ? std::to_string(value.BlobSize) + (value.Fetched ? " fetched" : "") : field.AsString();
    }
    return text;
  }

  memory::TMemoryTable Table{
      {{"id", TFieldType::ftInteger}, {"name", TFieldType::ftString}, {"sound", TFieldType::ftBlob}}, "id"};
  memory::TMemoryDataSet DataSet{nullptr};
  TDataSource Source{nullptr};
  std::string Log;
  TSpyLink Spy{"L", Log};
};

struct TErrorCase {
  const char* Name;
  std::function<void(TErrorFixture&)> Prepare;
  TMemoryHook Hook;
  std::function<void(TErrorFixture&)> Action;
  // What the link is told before the provider fails.
  const char* Told;
};

void PrintTo(const TErrorCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ProviderErrorTest : public ::testing::TestWithParam<TErrorCase> {
protected:
  TErrorFixture F;
};

TEST_P(ProviderErrorTest, LeavesTheDataSetAsItWas) {
  const TErrorCase& c = GetParam();
  if (c.Prepare) c.Prepare(F);
  const std::string before = F.Snapshot();
  F.Take();
  F.FailNext(c.Hook);
  try {
    c.Action(F);
    FAIL() << "no error";
  } catch (const rtl::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "refused");
  }
  EXPECT_EQ(F.Snapshot(), before);
  EXPECT_EQ(F.Take(), c.Told);
  EXPECT_EQ(F.Spy.Active(), F.DataSet.Active());
  EXPECT_EQ(F.Table.Keys(), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(F.Table.Value(2, "name"), "two");
}

void Open(TErrorFixture& F) { F.DataSet.Open(); }
void OpenAtTwo(TErrorFixture& F) { F.DataSet.Open(), F.DataSet.Next(); }
void EditTwo(TErrorFixture& F) { OpenAtTwo(F), F.DataSet.Edit(), F.Name().SetAsString("zwei"); }
void InsertFour(TErrorFixture& F) { OpenAtTwo(F), F.DataSet.Insert(), F.Name().SetAsString("four"); }

const TErrorCase errorCases[] = {
    {"OpenRefused", nullptr, TMemoryHook::mhOpen, Open, ""},
    {"OpenWithoutItsFirstRecord", nullptr, TMemoryHook::mhLoadRecord, Open, ""},
    {"Next", OpenAtTwo, TMemoryHook::mhLoadRecord, [](auto& F) { F.DataSet.Next(); }, "L:CheckBrowseMode;"},
    {"Prior", OpenAtTwo, TMemoryHook::mhLoadRecord, [](auto& F) { F.DataSet.Prior(); }, "L:CheckBrowseMode;"},
    {"First", OpenAtTwo, TMemoryHook::mhLoadRecord, [](auto& F) { F.DataSet.First(); }, "L:CheckBrowseMode;"},
    {"Last", Open, TMemoryHook::mhLoadRecord, [](auto& F) { F.DataSet.Last(); }, "L:CheckBrowseMode;"},
    {"MoveBy", Open, TMemoryHook::mhLoadRecord, [](auto& F) { F.DataSet.MoveBy(2); }, "L:CheckBrowseMode;"},
    {"LocateSearching", Open, TMemoryHook::mhLocate, [](auto& F) { F.DataSet.Locate("name", std::string("three")); },
     "L:CheckBrowseMode;"},
    {"LocateFetching", Open, TMemoryHook::mhLoadRecord, [](auto& F) { F.DataSet.Locate("name", std::string("three")); },
     "L:CheckBrowseMode;"},
    {"RefreshListing", OpenAtTwo, TMemoryHook::mhRefresh, [](auto& F) { F.DataSet.Refresh(); }, "L:CheckBrowseMode;"},
    {"RefreshFetching", OpenAtTwo, TMemoryHook::mhLoadRecord, [](auto& F) { F.DataSet.Refresh(); },
     "L:CheckBrowseMode;"},
    {"PostOfAnEdit", EditTwo, TMemoryHook::mhPost, [](auto& F) { F.DataSet.Post(); },
     "L:CheckBrowseMode;L:UpdateData;"},
    {"PostOfAnInsert", InsertFour, TMemoryHook::mhPost, [](auto& F) { F.DataSet.Post(); },
     "L:CheckBrowseMode;L:UpdateData;"},
    {"NextPostingAnEdit", EditTwo, TMemoryHook::mhPost, [](auto& F) { F.DataSet.Next(); },
     "L:CheckBrowseMode;L:UpdateData;L:CheckBrowseMode;L:UpdateData;"},
    {"InsertPostingAnEdit", EditTwo, TMemoryHook::mhPost, [](auto& F) { F.DataSet.Insert(); },
     "L:CheckBrowseMode;L:UpdateData;L:CheckBrowseMode;L:UpdateData;"},
    {"Delete", OpenAtTwo, TMemoryHook::mhDelete, [](auto& F) { F.DataSet.Delete(); }, "L:CheckBrowseMode;"},
    {"CancelOfAnInsertFetching", InsertFour, TMemoryHook::mhLoadRecord, [](auto& F) { F.DataSet.Cancel(); }, ""},
    {"BlobOpening", OpenAtTwo, TMemoryHook::mhOpenBlob, [](auto& F) { F.Sound().AsString(); }, ""},
    {"BlobReading", OpenAtTwo, TMemoryHook::mhReadBlob,
     [](auto& F) {
       rtl::TMemoryStream stream;
       F.Sound().SaveToStream(stream);
     },
     ""},
    {"BlobReadWhileEditing", EditTwo, TMemoryHook::mhOpenBlob, [](auto& F) { F.Sound().AsString(); }, ""},
};

INSTANTIATE_TEST_SUITE_P(EachHook, ProviderErrorTest, ::testing::ValuesIn(errorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The store took the change; only the reading back failed. The record shows
// what was posted, which is what the store holds.
TEST(ProviderErrorAfterTheStoreChanged, APostStandsWhenReadingItBackFails) {
  struct TCase {
    const char* Name;
    void (*Prepare)(TErrorFixture&);
    std::int64_t Key;
    const char* Posted;
  };
  const TCase cases[] = {{"an edit", EditTwo, 2, "zwei"}, {"an insert", InsertFour, 4, "four"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TErrorFixture fixture;
    c.Prepare(fixture);
    fixture.Take();
    fixture.FailNext(TMemoryHook::mhLoadRecord);
    fixture.DataSet.Post();
    EXPECT_EQ(fixture.Take(), "L:CheckBrowseMode;L:UpdateData;L:Editing(0);L:DataSetChanged;");
    EXPECT_EQ(fixture.DataSet.State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(fixture.DataSet.Modified());
    EXPECT_EQ(fixture.Name().AsString(), c.Posted);
    EXPECT_EQ(fixture.Table.Value(c.Key, "name"), c.Posted);
    // The record shown is the one stored: a further edit goes to it.
    fixture.DataSet.Edit();
    fixture.Name().SetAsString("again");
    fixture.DataSet.Post();
    EXPECT_EQ(fixture.Table.Value(c.Key, "name"), "again");
    EXPECT_EQ(fixture.DataSet.RecordCount(), static_cast<int>(fixture.Table.RecordCount()));
  }
}

// The record is gone from the store when the next one cannot be fetched:
// the data set must not go on showing it, and the links must hear of it.
TEST(ProviderErrorAfterTheStoreChanged, ADeleteStandsWhenTheNextRecordCannotBeFetched) {
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "while editing" : "while browsing");
    TErrorFixture fixture;
    OpenAtTwo(fixture);
    if (editing) fixture.DataSet.Edit(), fixture.Name().SetAsString("zwei");
    const auto version = fixture.DataSet.RecordVersion();
    fixture.Take();
    fixture.FailNext(TMemoryHook::mhLoadRecord);
    EXPECT_THROW(fixture.DataSet.Delete(), rtl::EDatabaseError);
    EXPECT_EQ(fixture.Take(),
              editing ? "L:CheckBrowseMode;L:Editing(0);L:DataSetChanged;" : "L:CheckBrowseMode;L:DataSetChanged;");
    EXPECT_EQ(fixture.Table.Value(2, "name"), "<none>");
    EXPECT_EQ(fixture.DataSet.State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(fixture.DataSet.Modified());
    EXPECT_EQ(fixture.DataSet.RecordCount(), 2);
    EXPECT_NE(fixture.DataSet.RecordVersion(), version);
    EXPECT_EQ(fixture.DataSet.Bookmark(), "");
    EXPECT_TRUE(fixture.Name().IsNull());
    // With no record shown there is nothing to delete, and an edit makes a new record.
    try {
      fixture.DataSet.Delete();
      ADD_FAILURE() << "deleted without a current record";
    } catch (const rtl::EDatabaseError& e) {
      EXPECT_EQ(e.Message(), "No current record");
    }
    EXPECT_EQ(fixture.Table.RecordCount(), 2);
    fixture.DataSet.Edit();
    EXPECT_EQ(fixture.DataSet.State(), TDataSetState::dsInsert);
    fixture.DataSet.Cancel();
    // The cursor stands before the records that remain.
    fixture.DataSet.Next();
    EXPECT_EQ(fixture.Name().AsString(), "one");
    fixture.DataSet.Next();
    EXPECT_EQ(fixture.Name().AsString(), "three");
  }
}

// The list was taken again and the record moved in it; a failed fetch must
// leave the cursor on that record, not on whatever now has its old number.
TEST(ProviderErrorAfterTheStoreChanged, ARefreshWhoseFetchFailsKeepsTheCursorOnItsRecord) {
  TErrorFixture fixture;
  OpenAtTwo(fixture);
  fixture.Table.AddRecord({std::int64_t{0}, std::string("zero"), std::monostate{}});
  fixture.FailNext(TMemoryHook::mhLoadRecord);
  EXPECT_THROW(fixture.DataSet.Refresh(), rtl::EDatabaseError);
  EXPECT_EQ(fixture.Name().AsString(), "two");
  EXPECT_EQ(fixture.DataSet.RecordCount(), 4);
  EXPECT_EQ(fixture.DataSet.RecNo(), 2);
  fixture.DataSet.Next();
  EXPECT_EQ(fixture.Name().AsString(), "three");
  fixture.DataSet.First();
  EXPECT_EQ(fixture.Name().AsString(), "zero");
}

} // namespace
} // namespace sonolog::db::testing
