// The entry points of libsonolog-postgres.so; PostgresModule.h describes
// them. Each is checked against the type the program calls it through.

#include "PostgresModule.h"

#include "sonolog/platform/db/postgres/PostgresDataSet.h"
#include "sonolog/platform/db/postgres/PostgresProvider.h"

#include <type_traits>

using sonolog::db::postgres::TPostgresDataSet;

namespace sonolog {

extern "C" void SonologPostgresRegister() { db::postgres::RegisterPostgresProvider(); }

extern "C" rtl::TComponent* SonologPostgresCreateDataSet(rtl::TComponent* Owner) { return new TPostgresDataSet(Owner); }

// The connection text holds no password (the data set refuses one), so a form
// file that keeps it gives nothing away. Follow is left out: it needs the
// application's message loop, which a form's reader need not run. Active
// comes last, so that a form opens the data set once it knows its server and
// table.
extern "C" const rtl::TPropList* SonologPostgresProperties() {
  static const rtl::TPropList list{
      rtl::StringProperty("ConnectionString", &TPostgresDataSet::ConnectionString,
                          &TPostgresDataSet::SetConnectionString),
      rtl::StringProperty("TableName", &TPostgresDataSet::TableName, &TPostgresDataSet::SetTableName),
      rtl::IntegerProperty("LockTimeout", &TPostgresDataSet::LockTimeout, &TPostgresDataSet::SetLockTimeout,
                           TPostgresDataSet::DefaultLockTimeout),
      rtl::BooleanProperty("Active", &db::TDataSet::Active, &db::TDataSet::SetActive),
  };
  return &list;
}

static_assert(std::is_same_v<decltype(&SonologPostgresRegister), sonolog::TPostgresRegister>);
static_assert(std::is_same_v<decltype(&SonologPostgresCreateDataSet), sonolog::TPostgresCreateDataSet>);
static_assert(std::is_same_v<decltype(&SonologPostgresProperties), sonolog::TPostgresProperties>);

} // namespace sonolog
