#pragma once
// The one rule for tests that need a server (the sound server, the database
// server, the X server): where none can be reached a test skips and says why,
// unless the server's SONOLOG_REQUIRE_..._SERVER=1 is set (as the run scripts
// set it, having started one), in which case it fails.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace sonolog::testing {

enum class TServer { Sound, Db, X };

struct TServerNames {
  const char* Variable; // the variable that requires the server
  const char* Missing;  // the start of the message, "cannot reach ..."
  const char* Script;   // the script that runs a command beside a private one
};

inline TServerNames NamesOf(TServer Server) {
  switch (Server) {
  case TServer::Sound:
    return {"SONOLOG_REQUIRE_SOUND_SERVER", "cannot connect to the sound server", "scripts/sound-server"};
  case TServer::Db: return {"SONOLOG_REQUIRE_DB_SERVER", "cannot reach the database server", "scripts/db-server"};
  case TServer::X: return {"SONOLOG_REQUIRE_X_SERVER", "cannot reach the X server", "scripts/x-server"};
  }
  return {"", "", ""};
}

// Whether the environment requires Server: its variable is exactly "1".
inline bool ServerRequired(TServer Server) {
  const char* required = std::getenv(NamesOf(Server).Variable);
  return required != nullptr && std::string_view(required) == "1";
}

// What a test that cannot have Server says, for Reason: the text of its
// failure where the server is required, of its skip elsewhere.
inline std::string ServerMissingText(TServer Server, const std::string& Reason) {
  const TServerNames names = NamesOf(Server);
  if (ServerRequired(Server))
    return std::string(names.Missing) + ", which " + names.Variable + "=1 requires: " + Reason;
  return std::string(names.Missing) + ": " + Reason + " (" + names.Script + " run CMD runs CMD beside a private one)";
}

} // namespace sonolog::testing

// Ends the calling test (or SetUp) because Server (Sound, Db or X) is out of
// reach for Reason: a failure where it is required, a skip elsewhere. A macro
// because GTEST_SKIP and FAIL return from the caller.
#define SONOLOG_WITHOUT_SERVER(Server, Reason)                                                               \
  do {                                                                                                       \
    const std::string sonolog_missing_ =                                                                     \
        ::sonolog::testing::ServerMissingText(::sonolog::testing::TServer::Server, (Reason));                \
    if (::sonolog::testing::ServerRequired(::sonolog::testing::TServer::Server)) FAIL() << sonolog_missing_; \
    GTEST_SKIP() << sonolog_missing_;                                                                        \
  } while (false)
