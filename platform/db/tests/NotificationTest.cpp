// The notifications of the data set, as the data links receive them: which,
// in what order, and to which links first.

#include "SpyLink.h"

#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/memory/MemoryDataSet.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace sonolog::db::testing {
namespace {

class NotificationTest : public ::testing::Test {
protected:
  NotificationTest() {
    for (const char* name : {"one", "two", "three"})
      Table.AddRecord({std::monostate{}, std::string(name), std::string(name)});
    DataSet.SetTable(&Table);
    First.SetDataSet(&DataSet);
    Second.SetDataSet(&DataSet);
    A.SetDataSource(&First);
  }
  std::string Take() { return std::exchange(Log, ""); }
  TField& Name() { return DataSet.FieldByName("name"); }

  memory::TMemoryTable Table{
      {{"id", TFieldType::ftInteger}, {"name", TFieldType::ftString}, {"sound", TFieldType::ftBlob}}, "id"};
  memory::TMemoryDataSet DataSet{nullptr};
  TDataSource First{nullptr};
  TDataSource Second{nullptr};
  std::string Log;
  TSpyLink A{"A", Log};
  TSpyLink B{"B", Log};
  TSpyLink C{"C", Log};
};

TEST_F(NotificationTest, EachOperationRaisesItsSequence) {
  struct TStep {
    const char* Name;
    std::function<void()> Action;
    const char* Expected;
  };
  const TStep steps[] = {
      {"open", [&] { DataSet.Open(); }, "A:Active(1);"},
      {"next", [&] { DataSet.Next(); }, "A:CheckBrowseMode;A:Scrolled(1);"},
      {"a move by two, cut short at the end", [&] { DataSet.MoveBy(2); }, "A:CheckBrowseMode;A:Scrolled(1);"},
      {"next at the end moves nothing", [&] { DataSet.Next(); }, "A:CheckBrowseMode;"},
      {"first", [&] { DataSet.First(); }, "A:CheckBrowseMode;A:Scrolled(-2);"},
      {"locate", [&] { DataSet.Locate("name", std::string("two")); }, "A:CheckBrowseMode;A:Scrolled(1);"},
      {"locate of the current record", [&] { DataSet.Locate("name", std::string("two")); }, "A:CheckBrowseMode;"},
      {"locate of nothing", [&] { DataSet.Locate("name", std::string("ten")); }, "A:CheckBrowseMode;"},
      {"refresh", [&] { DataSet.Refresh(); }, "A:CheckBrowseMode;A:DataSetChanged;"},
      {"edit", [&] { DataSet.Edit(); }, "A:Editing(1);"},
      {"edit again", [&] { DataSet.Edit(); }, ""},
      {"a field write", [&] { Name().SetAsString("zwei"); }, "A:RecordChanged(name);"},
      {"post", [&] { DataSet.Post(); }, "A:CheckBrowseMode;A:UpdateData;A:Editing(0);A:DataSetChanged;"},
      {"insert", [&] { DataSet.Insert(); }, "A:CheckBrowseMode;A:Editing(1);A:DataSetChanged;"},
      {"cancel", [&] { DataSet.Cancel(); }, "A:Editing(0);A:DataSetChanged;"},
      {"cancel while browsing", [&] { DataSet.Cancel(); }, ""},
      // Leaving a modified record posts it: the move's own check, then the post's.
      {"next after a write", [&] { DataSet.Edit(), Name().SetAsString("2"), Take(), DataSet.Next(); },
       "A:CheckBrowseMode;A:UpdateData;A:CheckBrowseMode;A:UpdateData;A:Editing(0);A:DataSetChanged;A:Scrolled(1);"},
      // An edit nothing was written to is cancelled.
      {"insert while editing unmodified", [&] { DataSet.Edit(), Take(), DataSet.Append(); },
       "A:CheckBrowseMode;A:UpdateData;A:Editing(0);A:DataSetChanged;A:Editing(1);A:DataSetChanged;"},
      {"delete of an insert cancels it", [&] { DataSet.Delete(); }, "A:Editing(0);A:DataSetChanged;"},
      {"delete", [&] { DataSet.Delete(); }, "A:CheckBrowseMode;A:DataSetChanged;"},
      {"delete while editing", [&] { DataSet.Edit(), Take(), DataSet.Delete(); },
       "A:CheckBrowseMode;A:Editing(0);A:DataSetChanged;"},
      {"edit through a read-only link", [&] { A.SetReadOnly(true), DataSet.Edit(); }, ""},
      {"the link may edit again", [&] { A.SetReadOnly(false); }, "A:Editing(1);"},
      {"close while editing", [&] { DataSet.Close(); }, "A:Active(0);A:Editing(0);"},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Action();
    EXPECT_EQ(Take(), step.Expected);
  }
  EXPECT_EQ(Table.RecordCount(), 1);
  EXPECT_EQ(Table.Value(1, "name"), "one");
}

TEST_F(NotificationTest, EachNotificationReachesEveryLinkBeforeTheNext) {
  B.SetDataSource(&First);
  C.SetDataSource(&Second);
  DataSet.Open();
  EXPECT_EQ(Take(), "A:Active(1);B:Active(1);C:Active(1);");
  DataSet.Next();
  EXPECT_EQ(Take(), "A:CheckBrowseMode;B:CheckBrowseMode;C:CheckBrowseMode;A:Scrolled(1);B:Scrolled(1);C:Scrolled(1);");
  // A disabled source passes on nothing but its links' going inactive.
  Second.SetEnabled(false);
  EXPECT_EQ(Take(), "C:Active(0);");
  DataSet.Edit();
  EXPECT_EQ(Take(), "A:Editing(1);B:Editing(1);");
}

TEST_F(NotificationTest, ALinkDetachedOrAttachedByAHandlerMissesTheRestOfThatNotification) {
  B.SetDataSource(&First);
  C.SetDataSource(&Second);
  DataSet.Open();
  TSpyLink late{"D", Log};
  A.OnNote = [&](const std::string& What) {
    if (What != "Scrolled(1)") return;
    B.SetDataSource(nullptr);
    late.SetDataSource(&First);
  };
  Take();
  DataSet.Next();
  EXPECT_EQ(Take(), "A:CheckBrowseMode;B:CheckBrowseMode;C:CheckBrowseMode;A:Scrolled(1);B:Active(0);D:Active(1);"
                    "C:Scrolled(1);");
  A.OnNote = nullptr;
  DataSet.Next();
  EXPECT_EQ(Take(), "A:CheckBrowseMode;D:CheckBrowseMode;C:CheckBrowseMode;A:Scrolled(1);D:Scrolled(1);C:Scrolled(1);");
}

TEST_F(NotificationTest, AHandlerThatRaisesOnCloseStillLeavesTheDataSetClosed) {
  DataSet.Open();
  A.OnNote = [](const std::string& What) {
    if (What == "Active(0)") throw rtl::EDatabaseError("refused");
  };
  EXPECT_THROW(DataSet.Close(), rtl::EDatabaseError);
  EXPECT_FALSE(DataSet.Active());
  EXPECT_EQ(DataSet.FieldCount(), 0);
  A.OnNote = nullptr;
  DataSet.Open();
  EXPECT_EQ(Name().AsString(), "one");
}

} // namespace
} // namespace sonolog::db::testing
