#pragma once
// A connection to a PostgreSQL server and the results of its statements: thin
// owners of libpq's PGconn and PGresult that turn every failure into an
// EDatabaseError.
//
// The connection is given as a libpq connection string ("host=... dbname=...")
// or URI ("postgresql://user@host/db"). A password never comes from it: libpq
// finds one in its own places (PGPASSWORD, the password file ~/.pgpass or
// PGPASSFILE, a service file), so that no program's arguments, form files or
// logs hold it. A connection text that carries one is refused, and no message
// ever shows it: any connection text echoed in a message is first stripped of
// its password (WithoutPassword).
//
// A statement the server refuses raises EPostgresError with the server's own
// message and its SQLSTATE. When the connection itself is lost (the server
// restarted, the session was ended), the call that finds out raises, and every
// later call raises at once: a lost connection is never silently replaced, the
// owner closes and opens again to reconnect.
//
// Values go into statements only as bound parameters and names only through
// QuoteIdentifier (Sql.h), so no text from a table or a user is ever read as SQL.
//
// Threads: one, the owner's. libpq connections are not shared between threads.

#include "sonolog/platform/db/Sql.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace sonolog::db::postgres {

// The connection text as key='value' pairs without its password, for messages;
// a text libpq cannot parse shows as a placeholder, since any part of it may
// be the password.
std::string WithoutPassword(const std::string& ConnectionString);

// The name of the database the connection text reaches, for names that a
// person reads (a file named after it): dbname, or the user's name, which
// libpq takes when dbname is missing; "" when the text names neither or
// cannot be parsed. Never the password, host or options.
std::string DatabaseName(const std::string& ConnectionString);

// A statement that the server refused: the server's message, then
// " (SQLSTATE xxxxx)".
class EPostgresError : public rtl::EDatabaseError {
public:
  EPostgresError(const std::string& Message, std::string SqlState);
  const std::string& SqlState() const { return FSqlState; }

private:
  std::string FSqlState;
};

// One bound parameter: NULL, a text in the server's input syntax for the
// parameter's type, or raw binary bytes of a bytea. The bytes are not copied.
struct TPgParam {
  std::optional<std::string_view> Value;
  bool Binary = false;

  static TPgParam Null() { return {}; }
  static TPgParam Text(std::string_view Text) { return {Text, false}; }
  static TPgParam Bytea(std::string_view Bytes) { return {Bytes, true}; }
};

// A statement's rows. Values are in text format unless the statement asked
// for binary results.
class TPgResult {
public:
  explicit TPgResult(pg_result* Handle);
  ~TPgResult();
  TPgResult(TPgResult&& Other) noexcept;
  TPgResult& operator=(TPgResult&&) = delete;
  TPgResult(const TPgResult&) = delete;

  int Rows() const;
  bool IsNull(int Row, int Column) const;
  std::string_view Value(int Row, int Column) const;
  std::int64_t Integer(int Row, int Column) const;

private:
  pg_result* FHandle;
};

class TPgConnection {
public:
  // Raises EDatabaseError 'Cannot connect to PostgreSQL (TEXT): <reason>',
  // TEXT without its password; and refuses a text that carries a password.
  // With ConnectTimeout (seconds), a server that does not answer is given up
  // after that long, unless the text sets connect_timeout itself.
  explicit TPgConnection(const std::string& ConnectionString, int ConnectTimeout = 0);
  ~TPgConnection();
  TPgConnection(const TPgConnection&) = delete;
  TPgConnection& operator=(const TPgConnection&) = delete;

  pg_conn* Handle() const { return FHandle; }
  // The server process of this connection; notices name their sender by it.
  int BackendPid() const;
  bool Lost() const;

  // Runs one statement, its values bound. Raises EPostgresError when the
  // server refuses it, EDatabaseError when the connection is lost.
  TPgResult Execute(const std::string& Sql, const std::vector<TPgParam>& Params = {}, bool BinaryResult = false);
  // Raises when the connection was lost.
  void CheckConnected() const;

  // Runs Work in one transaction, committed when it returns and rolled back
  // when it raises.
  template <class TWork>
  void InTransaction(TWork&& Work) {
    Execute("BEGIN");
    try {
      Work();
      Execute("COMMIT");
    } catch (...) {
      RollBack();
      throw;
    }
  }

private:
  void RollBack() noexcept;
  [[noreturn]] void FailLost() const;

  pg_conn* FHandle = nullptr;
};

} // namespace sonolog::db::postgres
