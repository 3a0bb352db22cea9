// The SQLite data set passes the provider conformance suite, on a file of its
// own for each test.

#include "sonolog/platform/db/sqlite/tests/TempDatabase.h"
#include "sonolog/platform/db/tests/ProviderConformance.h"

#include "sonolog/platform/db/sqlite/SqliteDataSet.h"
#include "sonolog/platform/db/sqlite/SqliteProvider.h"

namespace sonolog::db::sqlite {
namespace {

class TSqliteTraits {
public:
  TSqliteTraits() { RegisterSqliteProvider(); }
  std::string SkipReason() { return ""; }
  void CreateTable(const std::string& Table) {
    FDb.Exec("CREATE TABLE " + QuoteIdentifier(Table) + "(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
  }
  std::unique_ptr<TDataSet> NewDataSet(const std::string& Table) {
    auto dataSet = std::make_unique<TSqliteDataSet>(nullptr);
    dataSet->SetDatabaseName(FDb.Path());
    dataSet->SetTableName(Table);
    return dataSet;
  }
  // A temporary trigger on the data set's own connection: the store itself
  // refuses the statement, inside the provider's transaction, and neither
  // the other connections nor SQLite's data version see the switch.
  bool SetFailing(TDataSet& DataSet, db::testing::TProviderHook Hook, bool Failing) {
    auto& sqlite = dynamic_cast<TSqliteDataSet&>(DataSet);
    const std::string table = QuoteIdentifier(sqlite.TableName());
    std::vector<const char*> events;
    switch (Hook) {
    case db::testing::TProviderHook::phPost: events = {"INSERT", "UPDATE"}; break;
    case db::testing::TProviderHook::phDelete: events = {"DELETE"}; break;
    }
    for (const std::string event : events) {
      const std::string trigger = "\"refuse_" + event + "\"";
      std::string sql = Failing ? "CREATE TEMP TRIGGER " : "DROP TRIGGER temp.";
      sql += trigger;
      if (Failing)
        sql.append(" BEFORE ")
            .append(event)
            .append(" ON ")
            .append(table)
            .append(" BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END");
      sqlite.Database()->Execute(sql);
    }
    return true;
  }

  std::string DatabaseName() { return FDb.Path(); }
  std::string MissingDatabaseName() { return FDb.Path() + ".missing/sounds.db"; }
  // Another connection's write transaction: every writer waits for its end.
  bool HoldTable(const std::string&, bool Held) {
    FHolder.reset();
    if (Held) {
      FHolder = std::make_unique<TSqliteDatabase>(FDb.Path(), TOpenMode::omReadWrite);
      FHolder->Execute("BEGIN IMMEDIATE");
    }
    return true;
  }

private:
  db::testing::TTempDatabase FDb;
  std::unique_ptr<TSqliteDatabase> FHolder;
};

} // namespace
} // namespace sonolog::db::sqlite

namespace sonolog::db::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, ProviderConformance, ::testing::Types<db::sqlite::TSqliteTraits>);
} // namespace sonolog::db::testing
