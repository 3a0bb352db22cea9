// The notifications that a field data link receives, as whole sequences.

#include "DbFixture.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <functional>
#include <memory>

namespace sonolog::db::testing {
namespace {

using DataLinkTest = DbFixture;

TEST_F(DataLinkTest, EachOperationRaisesItsSequence) {
  struct TStep {
    const char* Name;
    std::function<void()> Action;
    const char* Expected;
  };
  const TStep steps[] = {
      {"open binds, then reports active", [&] { DataSet.Open(); }, "DataChange;ActiveChange;"},
      {"scroll", [&] { DataSet.Next(); }, "DataChange;"},
      {"next past the end moves nothing", [&] { DataSet.Last(), Take(), DataSet.Next(); }, ""},
      {"first", [&] { DataSet.First(); }, "DataChange;"},
      {"refresh", [&] { DataSet.Refresh(); }, "DataChange;"},
      {"edit", [&] { DataSet.Edit(); }, "EditingChange;"},
      {"writing another field", [&] { Field("name").SetAsString("uno"); }, ""},
      {"writing the bound field", [&] { Sound().SetAsString("xyz"); }, "DataChange;"},
      {"post", [&] { DataSet.Post(); }, "EditingChange;DataChange;"},
      {"insert", [&] { DataSet.Insert(); }, "EditingChange;DataChange;"},
      {"cancel", [&] { DataSet.Cancel(); }, "EditingChange;DataChange;"},
      {"dropping the binding", [&] { Link.SetFieldName(""); }, "DataChange;"},
      {"binding again", [&] { Link.SetFieldName("sound"); }, "DataChange;"},
      {"the same name again", [&] { Link.SetFieldName("sound"); }, ""},
      {"another field", [&] { Link.SetFieldName("name"); }, "DataChange;"},
      {"close", [&] { DataSet.Close(); }, "DataChange;ActiveChange;"},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Action();
    EXPECT_EQ(Take(), step.Expected);
  }
}

TEST_F(DataLinkTest, TheWriteNotifiesInsideItWithTheNewValueInPlace) {
  DataSet.Open();
  DataSet.Edit();
  std::string seen;
  Link.SetOnDataChange([&](rtl::TObject*) { seen = Sound().AsString(); });
  Sound().SetAsString("new");
  EXPECT_EQ(seen, "new");
}

TEST_F(DataLinkTest, BindingFollowsTheLinkAndTheField) {
  EXPECT_EQ(Link.Field(), nullptr);
  DataSet.Open();
  EXPECT_EQ(Link.Field(), &Sound());
  EXPECT_TRUE(Link.Active());
  Take();

  // A name the data set does not have is reported, and the link is unbound.
  try {
    Link.SetFieldName("missing");
    FAIL() << "no error";
  } catch (const rtl::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'missing' not found");
  }
  EXPECT_EQ(Link.Field(), nullptr);
  EXPECT_EQ(Take(), "DataChange;");
}

TEST_F(DataLinkTest, DestroyingTheSourceDeactivatesTheLinkFirst) {
  auto source = std::make_unique<TDataSource>(nullptr);
  source->SetDataSet(&DataSet);
  Link.SetDataSource(source.get());
  DataSet.Open();
  Take();
  source.reset();
  EXPECT_EQ(Take(), "DataChange;ActiveChange;");
  EXPECT_EQ(Link.DataSource(), nullptr);
  EXPECT_EQ(Link.Field(), nullptr);
  DataSet.Next();
  EXPECT_EQ(Take(), "");
}

TEST_F(DataLinkTest, ADisabledSourcePassesNothingOn) {
  DataSet.Open();
  Take();
  Source.SetEnabled(false);
  EXPECT_EQ(Take(), "DataChange;ActiveChange;");
  EXPECT_EQ(Source.State(), TDataSetState::dsInactive);
  DataSet.Next();
  EXPECT_EQ(Take(), "");
  Source.SetEnabled(true);
  EXPECT_EQ(Take(), "DataChange;ActiveChange;");
}

TEST_F(DataLinkTest, EditGoesThroughTheSourceOnlyWhenEverythingAllowsIt) {
  DataSet.Open();
  Source.SetAutoEdit(false);
  EXPECT_FALSE(Link.Edit());
  EXPECT_EQ(DataSet.State(), TDataSetState::dsBrowse);
  Source.SetAutoEdit(true);

  Link.SetReadOnly(true);
  EXPECT_FALSE(Link.CanModify());
  EXPECT_FALSE(Link.Edit());
  Link.SetReadOnly(false);

  // The key column is assigned by the store.
  Link.SetFieldName("id");
  EXPECT_FALSE(Link.CanModify());
  EXPECT_FALSE(Link.Edit());
  Link.SetFieldName("sound");

  DataSet.SetReadOnly(true);
  EXPECT_FALSE(Link.CanModify());
  DataSet.SetReadOnly(false);

  EXPECT_TRUE(Link.CanModify());
  EXPECT_TRUE(Link.Edit());
  EXPECT_EQ(DataSet.State(), TDataSetState::dsEdit);
  EXPECT_TRUE(Link.Editing());
}

TEST_F(DataLinkTest, UpdateDataComesOnlyAfterModified) {
  DataSet.Open();
  DataSet.Edit();
  Take();
  Link.UpdateRecord();
  EXPECT_EQ(Take(), "");
  Link.Modified();
  DataSet.UpdateRecord();
  EXPECT_EQ(Take(), "UpdateData;");
  DataSet.UpdateRecord();
  EXPECT_EQ(Take(), "");

  // A data change forgets the mark; a write inside UpdateData does not come back.
  Link.Modified();
  Link.SetOnUpdateData([&](rtl::TObject*) {
    Log += "UpdateData;";
    Sound().SetAsString("from the control");
  });
  Link.UpdateRecord();
  EXPECT_EQ(Take(), "UpdateData;");
  Link.Modified();
  Field("name").SetAsString("x");
  Sound().SetAsString("y");
  EXPECT_EQ(Take(), "DataChange;");
  Link.UpdateRecord();
  EXPECT_EQ(Take(), "");
}

} // namespace
} // namespace sonolog::db::testing
