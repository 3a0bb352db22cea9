// The door's own rules, over providers of the test's own: which scheme a
// name has, what serves it, and the loader asked for a scheme nobody serves.
// That each real provider answers its names is ProviderConformance's part.

#include "sonolog/platform/db/TableProvider.h"

#include "sonolog/platform/db/memory/MemoryDataSet.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace sonolog::db {
namespace {

TEST(TableProviderTest, SchemeOfAName) {
  // Each name, then its scheme.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"sounds.db", ""},
      {"/data/sounds.db", ""},
      {":memory:", ""},
      {"C:\\data\\sounds.db", ""},
      {"c:sounds.db", ""},
      {"./a:b.db", ""},
      {"1x://host", ""},
      {"my folder:x.db", ""},
      {"file:sounds.db?mode=ro", "file"},
      {"PostgreSQL://host/db", "postgresql"},
      {"postgres://host/db", "postgres"},
      {"svn+ssh://host", "svn+ssh"},
      {"memory:takes", "memory"},
  };
  for (const auto& [name, scheme] : cases) EXPECT_EQ(SchemeOf(name), scheme) << name;
}

// A provider that tells what it was asked, as "Call(Database,Table)".
class TSpyProvider final : public TTableProvider {
public:
  explicit TSpyProvider(std::ostringstream& Log) : FLog(Log) {}
  std::unique_ptr<TDataSet> NewDataSet(const std::string& Database, const std::string& Table) const override {
    FLog << "NewDataSet(" << Database << "," << Table << ");";
    auto dataSet = std::make_unique<memory::TMemoryDataSet>(nullptr);
    dataSet->SetTable(&FTable);
    return dataSet;
  }
  void CreateSoundTable(const std::string& Database, const std::string& Table) const override {
    FLog << "Create(" << Database << "," << Table << ");";
  }
  void CheckDatabase(const std::string& Database) const override { FLog << "Check(" << Database << ");"; }
  std::string ShownName(const std::string& Database) const override { return "shown " + Database; }

private:
  std::ostringstream& FLog;
  mutable memory::TMemoryTable FTable{{{"id", TFieldType::ftInteger}}, "id"};
};

class TableProviderDoor : public ::testing::Test {
protected:
  ~TableProviderDoor() override {
    SetProviderLoader(nullptr);
    for (const char* scheme : {"spy", "late"}) UnregisterTableProvider(scheme);
  }
  std::ostringstream Log;
};

TEST_F(TableProviderDoor, ANameGoesToTheProviderOfItsSchemeWhateverItsCase) {
  RegisterTableProvider({"spy"}, std::make_shared<TSpyProvider>(Log));
  CreateSoundTable("SPY:one", "takes");
  CheckDatabase("spy:two");
  EXPECT_EQ(ShownDatabase("spy:three"), "shown spy:three");
  const std::unique_ptr<TDataSet> opened = OpenTable("Spy:four", "t", {.WaitTimeout = 5});
  EXPECT_TRUE(opened->Active());
  EXPECT_EQ(opened->WaitTimeout(), 5);
  EXPECT_EQ(Log.str(), "Create(SPY:one,takes);Check(spy:two);NewDataSet(Spy:four,t);");

  UnregisterTableProvider("SPY");
  EXPECT_EQ(FindTableProvider("spy"), nullptr);
  EXPECT_EQ(ShownDatabase("spy:pass@word"), HiddenDatabaseText);
}

TEST_F(TableProviderDoor, TheLoaderIsAskedForASchemeNobodyServesOnlyUntilItIsServed) {
  std::vector<std::string> asked;
  SetProviderLoader([&](const std::string& Scheme) {
    asked.push_back(Scheme);
    if (Scheme == "late") RegisterTableProvider({"late"}, std::make_shared<TSpyProvider>(Log));
  });
  CheckDatabase("late://a");
  CheckDatabase("LATE://b");
  try {
    CheckDatabase("other://user:secret@host");
    ADD_FAILURE() << "no provider serves other:";
  } catch (const rtl::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "No database provider serves \"other:\" names");
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"late", "other"}));
  EXPECT_EQ(Log.str(), "Check(late://a);Check(LATE://b);");

  // What the loader raises is the door's answer.
  SetProviderLoader([](const std::string&) { throw rtl::Exception("cannot load the module"); });
  try {
    CheckDatabase("other://host");
    ADD_FAILURE() << "the loader failed";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "cannot load the module");
  }
  EXPECT_EQ(ShownDatabase("other://user:secret@host"), HiddenDatabaseText);
}

} // namespace
} // namespace sonolog::db
