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

#include "sonolog/platform/rtl/Component.h"
#include "sonolog/platform/rtl/TypInfo.h"

namespace sonolog {

inline constexpr const char* PostgresModuleFile = "libsonolog-postgres.so";

// Registers the provider at the door to every database
// (db::postgres::RegisterPostgresProvider), in the program's registry, which
// the module shares: from then on the door opens postgresql:// and
// postgres:// names through it.
inline constexpr const char* PostgresRegister = "SonologPostgresRegister";
using TPostgresRegister = void (*)();
// The form class TPostgresDataSet: a new data set owned by Owner, and the
// properties a form file sets.
inline constexpr const char* PostgresCreateDataSet = "SonologPostgresCreateDataSet";
using TPostgresCreateDataSet = rtl::TComponent* (*)(rtl::TComponent* Owner);
inline constexpr const char* PostgresProperties = "SonologPostgresProperties";
using TPostgresProperties = const rtl::TPropList* (*)();

} // namespace sonolog
