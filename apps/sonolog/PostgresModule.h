#pragma once
// The PostgreSQL provider as a module of its own (libsonolog-postgres.so),
// which the program loads with dlopen when a command names a database server,
// so that libpq and the twenty libraries behind it (TLS, Kerberos, LDAP) are
// loaded only by the runs that use a server.
//
// The module holds the provider's own code and libpq; the platform's classes
// (the data set's base, the message loop a followed table needs, the class
// registry) it takes from the program that loads it, which exports them, so
// that there is one application and one registry. Its version script exports
// the functions below alone. Program and module share one C++ runtime, so
// strings, exceptions and the data set cross between them as they are; an
// error of the provider arrives as the EDatabaseError it raised.

#include "sonolog/platform/db/DataSet.h"
#include "sonolog/platform/rtl/Component.h"
#include "sonolog/platform/rtl/TypInfo.h"

#include <functional>
#include <optional>
#include <string>

namespace sonolog {

inline constexpr const char* PostgresModuleFile = "libsonolog-postgres.so";

// A table on a server, as a command names it.
struct TPostgresTable {
  std::string ConnectionString;
  std::string Table;
  // The wait for a record another station holds; the provider's default
  // when empty.
  std::optional<int> LockTimeout;
};

// Opens a TPostgresDataSet on the table and sets KeyFieldName to its key
// column; the caller owns it.
inline constexpr const char* PostgresOpenTable = "SonologPostgresOpenTable";
using TPostgresOpenTable = db::TDataSet* (*)(const TPostgresTable& Table, std::string& KeyFieldName);
// Tells a data set that PostgresOpenTable made to follow others' changes;
// OnServer hears, in a sentence, when the server is lost and when it is back.
inline constexpr const char* PostgresFollow = "SonologPostgresFollow";
using TServerReport = std::function<void(const std::string& Text)>;
using TPostgresFollow = void (*)(db::TDataSet& DataSet, bool Follow, const TServerReport& OnServer);
// Creates the table sounds are stored in, (id, name, sound), unless it is there.
inline constexpr const char* PostgresCreateTable = "SonologPostgresCreateTable";
using TPostgresCreateTable = void (*)(const std::string& ConnectionString, const std::string& Table);
// The connection text without its password (WithoutPassword), into Text.
inline constexpr const char* PostgresShownText = "SonologPostgresShownText";
using TPostgresText = void (*)(const std::string& ConnectionString, std::string& Text);
// The form class TPostgresDataSet: a new data set owned by Owner, and the
// properties a form file sets.
inline constexpr const char* PostgresCreateDataSet = "SonologPostgresCreateDataSet";
using TPostgresCreateDataSet = rtl::TComponent* (*)(rtl::TComponent* Owner);
inline constexpr const char* PostgresProperties = "SonologPostgresProperties";
using TPostgresProperties = const rtl::TPropList* (*)();

} // namespace sonolog
