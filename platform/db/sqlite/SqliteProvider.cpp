/*
 * Registers an SQLite-backed table provider for plain file names and "file" URIs. Its data sets
 * come from NewTableDataSet with TSqliteDataSet's own database-name setter. Creating a table and
 * checking a database each open a short-lived TSqliteDatabase that runs a single statement.
 */
#include "sonolog/platform/db/sqlite/SqliteProvider.h"

#include "sonolog/platform/db/TableProvider.h"
#include "sonolog/platform/db/sqlite/SqliteDataSet.h"

namespace sonolog::db::sqlite {
namespace {

// The connection is a temporary, so it lives only for this one statement.
void Execute(const std::string& Database, TOpenMode Mode, const std::string& Sql) {
  TSqliteDatabase(Database, Mode).Execute(Sql);
}

class TSqliteProvider final : public TTableProvider {
public:
  std::unique_ptr<TDataSet> NewDataSet(const std::string& Database, const std::string& Table) const override {
    return NewTableDataSet<TSqliteDataSet, &TSqliteDataSet::SetDatabaseName>(Database, Table);
  }
  void CreateSoundTable(const std::string& Database, const std::string& Table) const override {
    // omCreate may create a missing file, IF NOT EXISTS makes a repeat call do nothing, and
    // quoting keeps odd table names valid.
    Execute(Database, TOpenMode::omCreate,
            "CREATE TABLE IF NOT EXISTS " + QuoteIdentifier(Table) + "(id INTEGER PRIMARY KEY, name TEXT, sound BLOB)");
  }
  // Opening alone proves nothing: SQLite reads a file's header only when a
  // statement needs it.
  void CheckDatabase(const std::string& Database) const override {
    Execute(Database, TOpenMode::omReadWrite, "SELECT count(*) FROM sqlite_schema");
  }
  std::string StoreName(const std::string& Database) const override { return DatabaseFileKey(Database); }
};

} // namespace

// Both schemes share one const instance, which holds no state.
void RegisterSqliteProvider() { RegisterTableProvider({"", "file"}, std::make_shared<const TSqliteProvider>()); }

} // namespace sonolog::db::sqlite
