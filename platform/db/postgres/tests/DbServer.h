#pragma once
// For tests that need a real PostgreSQL server: scripts/db-server run CMD
// starts a private one and gives its URI in SONOLOG_TEST_POSTGRES. Where none
// can be reached they end with the kit's rule for servers,
// SONOLOG_WITHOUT_SERVER(Db, ...).
//
// TScratchSchema gives each test a schema of its own on the shared server, so
// that test programs running side by side never meet: a connection text that
// puts it first on the search path, and the schema dropped at the end.

#include "sonolog/platform/db/postgres/PostgresConnection.h"

#include "sonolog/testkit/Servers.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace sonolog::db::postgres::testing {

inline std::string ServerUri() {
  const char* uri = std::getenv("SONOLOG_TEST_POSTGRES");
  return uri != nullptr ? uri : "";
}

class TScratchSchema {
public:
  TScratchSchema() {
    if (ServerUri().empty()) {
      FProblem = "SONOLOG_TEST_POSTGRES is not set";
      return;
    }
    static std::atomic<int> counter{0};
    FSchema = "test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    try {
      FAdmin = std::make_unique<TPgConnection>(ServerUri());
      FAdmin->Execute("SET client_min_messages = warning");
      FAdmin->Execute("CREATE SCHEMA " + QuoteIdentifier(FSchema));
      FAdmin->Execute("SET search_path = " + QuoteIdentifier(FSchema));
    } catch (const rtl::EDatabaseError& e) {
      FProblem = e.Message();
      FAdmin.reset();
    }
  }
  ~TScratchSchema() {
    if (!FAdmin || FAdmin->Lost()) return;
    try {
      FAdmin->Execute("DROP SCHEMA " + QuoteIdentifier(FSchema) + " CASCADE");
    } catch (const rtl::EDatabaseError&) {
    }
  }
  TScratchSchema(const TScratchSchema&) = delete;
  TScratchSchema& operator=(const TScratchSchema&) = delete;

  // "" when the server answered; otherwise why not.
  const std::string& Problem() const { return FProblem; }
  // The server's URI with the schema first on the search path.
  std::string ConnectionString() const {
    const std::string uri = ServerUri();
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + FSchema;
  }
  // A connection of the test's own, on the schema.
  TPgConnection& Admin() const { return *FAdmin; }
  void Exec(const std::string& Sql) const { FAdmin->Execute(Sql); }
  const std::string& Schema() const { return FSchema; }

private:
  std::string FSchema;
  std::string FProblem;
  std::unique_ptr<TPgConnection> FAdmin;
};

} // namespace sonolog::db::postgres::testing
