#pragma once
// The program's choice of data-set providers, behind the door to every
// database (sonolog/platform/db/TableProvider.h): SQLite serves file names,
// and the PostgreSQL provider serves postgresql:// and postgres:// URIs from
// its module libsonolog-postgres.so (PostgresModule.h), which is loaded the
// first time a name with either scheme is used and kept loaded for the rest
// of the process. It is looked for as every module is
// (platform/rtl/Modules.h). When it cannot be loaded, what needs it raises
// "cannot open a PostgreSQL database: " with dlerror's reason; nothing falls
// back to another way.

#include "sonolog/platform/rtl/ClassRegistry.h"

#include <string>

namespace sonolog {

// Registers the SQLite provider and the loader of the PostgreSQL module; a
// second call changes nothing.
void RegisterDatabaseProviders();

// The database as its journals name it (db::TRecordStore::Database, as
// db::StoreNameOf gives it): a server's URI as it stands, a file's absolute
// path with links resolved as far as the file exists.
std::string DatabaseKey(const std::string& Database);

// The form class TPostgresDataSet, whose creator loads the module: a form
// that names the class loads whether or not the program used a server before.
rtl::TComponentClass PostgresDataSetClass();

} // namespace sonolog
