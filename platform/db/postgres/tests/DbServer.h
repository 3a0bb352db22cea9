#pragma once
// The rule for tests that need a real PostgreSQL server: scripts/db-server run
// CMD starts a private one and gives its URI in SONOLOG_TEST_POSTGRES. Where
// none can be reached the tests skip and say why, unless
// SONOLOG_REQUIRE_DB_SERVER=1 is set (as the test script sets it), in which
// case they fail.
//
// TScratchSchema gives each test a schema of its own on the shared server, so
// that test programs running side by side never meet: a connection text that
// puts it first on the search path, and the schema dropped at the end.

#include "sonolog/platform/db/postgres/PostgresConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

namespace sonolog::db::postgres::testing {

inline bool DbServerRequired() {
  const char* required = std::getenv("SONOLOG_REQUIRE_DB_SERVER");
  return required != nullptr && std::string_view(required) == "1";
}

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

// Ends the calling test (or SetUp) with Reason: a skip, or a failure where the
// server is required. A macro because GTEST_SKIP and FAIL return from the caller.
#define SONOLOG_WITHOUT_DB_SERVER(Reason)                                                                     \
  do {                                                                                                        \
    if (::sonolog::db::postgres::testing::DbServerRequired())                                                 \
      FAIL() << "cannot reach the database server, which SONOLOG_REQUIRE_DB_SERVER=1 requires: " << (Reason); \
    GTEST_SKIP() << "cannot reach the database server: " << (Reason)                                          \
                 << " (scripts/db-server run CMD runs CMD beside a private one)";                             \
  } while (false)
