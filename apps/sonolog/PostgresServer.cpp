#include "PostgresServer.h"

#include "sonolog/platform/rtl/Modules.h"

#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog {
namespace {

struct TPostgresModule {
  TPostgresOpenTable OpenTable = nullptr;
  TPostgresFollow Follow = nullptr;
  TPostgresCreateTable CreateTable = nullptr;
  TPostgresText ShownText = nullptr;
  TPostgresCreateDataSet CreateDataSet = nullptr;
  TPostgresProperties Properties = nullptr;
};

template <class F>
bool Take(void* Module, const char* Name, F& Function, std::string& Problem) {
  Function = reinterpret_cast<F>(rtl::ModuleSymbol(Module, Name, Problem));
  return Function != nullptr;
}

// The module's functions, all of them or nullptr with Problem set. A module
// that failed is tried again by the next call: the reason is the same, and
// the program is ending anyway.
const TPostgresModule* LoadPostgresModule(std::string& Problem) {
  static TPostgresModule module;
  static bool loaded = false;
  if (loaded) return &module;
  void* handle = rtl::LoadModule(PostgresModuleFile, Problem);
  if (handle == nullptr) return nullptr;
  TPostgresModule found;
  if (!Take(handle, PostgresOpenTable, found.OpenTable, Problem) ||
      !Take(handle, PostgresFollow, found.Follow, Problem) ||
      !Take(handle, PostgresCreateTable, found.CreateTable, Problem) ||
      !Take(handle, PostgresShownText, found.ShownText, Problem) ||
      !Take(handle, PostgresCreateDataSet, found.CreateDataSet, Problem) ||
      !Take(handle, PostgresProperties, found.Properties, Problem))
    return nullptr;
  module = found;
  loaded = true;
  return &module;
}

const TPostgresModule& PostgresModule() {
  std::string problem;
  const TPostgresModule* module = LoadPostgresModule(problem);
  if (module == nullptr) throw rtl::Exception("cannot open a PostgreSQL database: " + problem);
  return *module;
}

} // namespace

std::unique_ptr<db::TDataSet> OpenServerTable(const TPostgresTable& Table, std::string& KeyFieldName) {
  return std::unique_ptr<db::TDataSet>(PostgresModule().OpenTable(Table, KeyFieldName));
}

void FollowServerTable(db::TDataSet& DataSet, const TServerReport& OnServer) {
  PostgresModule().Follow(DataSet, true, OnServer);
}

void CreateServerTable(const std::string& ConnectionString, const std::string& Table) {
  PostgresModule().CreateTable(ConnectionString, Table);
}

std::string ServerShownText(const std::string& ConnectionString) {
  std::string problem;
  const TPostgresModule* module = LoadPostgresModule(problem);
  if (module == nullptr) return HiddenConnectionText;
  std::string text;
  module->ShownText(ConnectionString, text);
  return text;
}

rtl::TComponentClass PostgresDataSetClass() {
  // The registry keeps a pointer to the class's properties from the start;
  // they are the module's, copied in when the first data set is created, which
  // is before the form reader sets any of them.
  static rtl::TPropList properties;
  return {"TPostgresDataSet",
          [](rtl::TComponent* Owner) -> rtl::TComponent* {
            const TPostgresModule& module = PostgresModule();
            if (properties.empty()) properties = *module.Properties();
            return module.CreateDataSet(Owner);
          },
          &properties};
}

} // namespace sonolog
