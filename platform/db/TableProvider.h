#pragma once
// One door to every database: a table is opened by the name of its database,
// a file name or a URI, and the provider that serves the name's scheme makes
// the data set. An application names no provider class to reach a table.
//
// A name's scheme is what comes before its first ':' when that is at least
// two letters, digits, '+', '-' or '.' starting with a letter
// ("postgresql://host/db" has "postgresql", "file:sounds.db" has "file"); a
// name without one ("sounds.db", "/data/sounds.db", ":memory:", "C:\\x.db")
// has the scheme "", a plain file name. Schemes are compared without case.
//
// Providers register the schemes they serve, each through a function of its
// own that the application calls (sqlite::RegisterSqliteProvider serves ""
// and "file"; nothing registers itself). A name whose scheme no provider
// serves is first offered to the provider loader, which an application sets
// to load providers on demand (the sonolog program loads its PostgreSQL
// module so); when the scheme is still not served, the door raises
// EDatabaseError 'No database provider serves "SCHEME:" names', which names
// the scheme and nothing else of the name, since the rest may hold a password.
//
// Threads: one, the owner thread, like every component; providers are
// registered and loaded on it.

#include "sonolog/platform/db/DataSet.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonolog::db {

// The options every provider takes; what is not set keeps the data set's own
// default.
struct TTableOptions {
  // TDataSet::SetWaitTimeout, set before the data set opens.
  std::optional<int> WaitTimeout{};
};

// What a provider does for the door. Each function raises EDatabaseError
// with the store's reason when it fails, and the name it is given has a
// scheme the provider registered for.
class TTableProvider {
public:
  virtual ~TTableProvider() = default;
  // A closed data set over Table of Database, owned by the caller.
  virtual std::unique_ptr<TDataSet> NewDataSet(const std::string& Database, const std::string& Table) const = 0;
  // Creates Table with the columns sounds are kept in, unless it is there:
  // "id", an integer key the store assigns; "name", a string; "sound", a
  // blob. A file that is missing is created.
  virtual void CreateSoundTable(const std::string& Database, const std::string& Table) const = 0;
  // Raises unless Database can be reached and is a database: a missing file
  // or one that is no database is named at once.
  virtual void CheckDatabase(const std::string& Database) const = 0;
  // Database as messages show it, without any password it holds; never raises.
  virtual std::string ShownName(const std::string& Database) const { return Database; }
  // The name the store has from every folder and process, as TRecordStore's
  // Database gives it for an open data set; never raises.
  virtual std::string StoreName(const std::string& Database) const { return Database; }
};

// For a provider's NewDataSet: a closed data set of class C over Table of
// Database, for a class that takes its database through SetDatabase and its
// table through SetTableName.
template <class C, void (C::*SetDatabase)(const std::string&)>
std::unique_ptr<TDataSet> NewTableDataSet(const std::string& Database, const std::string& Table) {
  auto dataSet = std::make_unique<C>(nullptr);
  (dataSet.get()->*SetDatabase)(Database);
  dataSet->SetTableName(Table);
  return dataSet;
}

// Serves names with each of Schemes ("" for plain file names) by Provider
// from now on, in place of any provider that served them before.
void RegisterTableProvider(const std::vector<std::string>& Schemes,
                           const std::shared_ptr<const TTableProvider>& Provider);
// Serves Scheme no longer; nothing when it was not served.
void UnregisterTableProvider(const std::string& Scheme);
// The provider serving Scheme right now, or nullptr; asks no loader.
std::shared_ptr<const TTableProvider> FindTableProvider(const std::string& Scheme);

// Called with a scheme that no provider serves, before the door gives up: it
// may register a provider for it, or raise why it cannot (a module that does
// not load), which the door passes on. One loader at a time; an empty one
// removes it.
using TProviderLoader = std::function<void(const std::string& Scheme)>;
void SetProviderLoader(TProviderLoader Loader);

// The name's scheme, lower-cased, as above.
std::string SchemeOf(const std::string& Database);
// The provider that serves the name, loaded on demand; raises EDatabaseError
// when none does.
std::shared_ptr<const TTableProvider> ProviderOf(const std::string& Database);

// The data set over Table of Database, open, with Options applied; the
// caller owns it. Raises EDatabaseError when no provider serves the name or
// the table cannot be opened.
std::unique_ptr<TDataSet> OpenTable(const std::string& Database, const std::string& Table,
                                    const TTableOptions& Options = {});
// TTableProvider::CreateSoundTable and CheckDatabase, by the provider of the name.
void CreateSoundTable(const std::string& Database, const std::string& Table);
void CheckDatabase(const std::string& Database);
// The name as messages show it (TTableProvider::ShownName). When no provider
// serves it, nothing tells which part of it is a password, and a name with a
// scheme shows as HiddenDatabaseText. Never raises.
std::string ShownDatabase(const std::string& Database);
inline constexpr const char* HiddenDatabaseText = "<connection text not shown>";
// The name the store has from every folder and process (TTableProvider::StoreName);
// raises EDatabaseError when no provider serves the name.
std::string StoreNameOf(const std::string& Database);

} // namespace sonolog::db
