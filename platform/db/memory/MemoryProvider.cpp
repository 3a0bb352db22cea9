/*
 * Serves "memory:" names by keeping named databases of TMemoryTable tables in one map for the
 * process, keyed by the name the provider is given. The provider creates tables, checks that
 * databases exist and builds data sets over them. FindMemoryTable and DropMemoryDatabase let a
 * test reach or remove those tables directly.
 */
#include "sonolog/platform/db/memory/MemoryProvider.h"

#include "sonolog/platform/db/TableProvider.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <map>
#include <memory>

namespace sonolog::db::memory {
namespace {

using TDatabase = std::map<std::string, std::unique_ptr<TMemoryTable>>;

// Kept apart from the provider object, so that registering again keeps them.
std::map<std::string, TDatabase>& Databases() {
  // Created on first use and kept for the process, apart from any provider object.
  static std::map<std::string, TDatabase> databases;
  return databases;
}

TDatabase& DatabaseNamed(const std::string& Database) {
  const auto found = Databases().find(Database);
  if (found == Databases().end()) throw rtl::EDatabaseError("Memory database \"" + Database + "\" does not exist");
  return found->second;
}

class TMemoryProvider final : public TTableProvider {
public:
  // The data set is closed, has no owner and belongs to the caller; a missing database or table
  // raises first.
  std::unique_ptr<TDataSet> NewDataSet(const std::string& Database, const std::string& Table) const override {
    const auto found = DatabaseNamed(Database).find(Table);
    if (found == DatabaseNamed(Database).end())
      throw rtl::EDatabaseError("Table \"" + Table + "\" does not exist in \"" + Database + "\"");
    auto dataSet = std::make_unique<TMemoryDataSet>(nullptr);
    dataSet->SetTable(found->second.get());
    return dataSet;
  }
  void CreateSoundTable(const std::string& Database, const std::string& Table) const override {
    // operator[] creates the database and an empty table slot when missing; an existing table is
    // kept whatever its columns.
    std::unique_ptr<TMemoryTable>& table = Databases()[Database][Table];
    if (table) return;
    table = std::make_unique<TMemoryTable>(
        std::vector<TFieldDef>{
            {"id", TFieldType::ftInteger}, {"name", TFieldType::ftString}, {"sound", TFieldType::ftBlob}},
        "id");
  }
  // Checks only that the database was created; "memory:never-created" raises.
  void CheckDatabase(const std::string& Database) const override { DatabaseNamed(Database); }
};

} // namespace

// Each call registers a new provider in place of the last one, while the tables stay in
// Databases().
void RegisterMemoryProvider() { RegisterTableProvider({"memory"}, std::make_shared<const TMemoryProvider>()); }

TMemoryTable* FindMemoryTable(const std::string& Database, const std::string& Table) {
  const auto database = Databases().find(Database);
  if (database == Databases().end()) return nullptr;
  const auto table = database->second.find(Table);
  return table == database->second.end() ? nullptr : table->second.get();
}

// Erasing destroys the tables with their entry, which is why data sets over them must be closed or
// gone first.
void DropMemoryDatabase(const std::string& Database) { Databases().erase(Database); }

} // namespace sonolog::db::memory
