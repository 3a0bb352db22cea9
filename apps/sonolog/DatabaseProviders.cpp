#include "DatabaseProviders.h"

#include "PostgresModule.h"

#include "sonolog/platform/db/TableProvider.h"
#include "sonolog/platform/db/sqlite/SqliteProvider.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Modules.h"

namespace sonolog {
namespace {

struct TPostgresModule {
  TPostgresRegister Register = nullptr;
  TPostgresCreateDataSet CreateDataSet = nullptr;
  TPostgresProperties Properties = nullptr;
};

template <class F>
bool Take(void* Module, const char* Name, F& Function, std::string& Problem) {
  Function = reinterpret_cast<F>(rtl::ModuleSymbol(Module, Name, Problem));
  return Function != nullptr;
}

// The form class's properties. The registry keeps a pointer to them from the
// start; they are the module's, copied in when it loads, which is before the
// form reader sets any of them or a form writer reads them from a data set
// the door made.
rtl::TPropList& PostgresFormProperties() {
  static rtl::TPropList properties;
  return properties;
}

// The module's functions, loaded once, its provider registered; raises when
// it cannot be loaded. A module that failed is tried again by the next call:
// the reason is the same, and the program is ending anyway.
const TPostgresModule& PostgresModule() {
  static TPostgresModule module;
  static bool loaded = false;
  if (loaded) return module;
  std::string problem;
  void* handle = rtl::LoadModule(PostgresModuleFile, problem);
  TPostgresModule found;
  if (handle == nullptr || !Take(handle, PostgresRegister, found.Register, problem) ||
      !Take(handle, PostgresCreateDataSet, found.CreateDataSet, problem) ||
      !Take(handle, PostgresProperties, found.Properties, problem))
    throw rtl::Exception("cannot open a PostgreSQL database: " + problem);
  module = found;
  loaded = true;
  PostgresFormProperties() = *module.Properties();
  module.Register();
  return module;
}

bool IsPostgresScheme(const std::string& Scheme) { return Scheme == "postgresql" || Scheme == "postgres"; }

} // namespace

void RegisterDatabaseProviders() {
  static bool registered = false;
  if (registered) return;
  db::sqlite::RegisterSqliteProvider();
  db::SetProviderLoader([](const std::string& Scheme) {
    if (IsPostgresScheme(Scheme)) PostgresModule();
  });
  registered = true;
}

std::string DatabaseKey(const std::string& Database) {
  RegisterDatabaseProviders();
  return db::StoreNameOf(Database);
}

rtl::TComponentClass PostgresDataSetClass() {
  return {"TPostgresDataSet",
          [](rtl::TComponent* Owner) -> rtl::TComponent* { return PostgresModule().CreateDataSet(Owner); },
          &PostgresFormProperties()};
}

} // namespace sonolog
