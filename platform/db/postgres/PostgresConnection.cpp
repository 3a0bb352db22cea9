/*
 * Wraps libpq: it parses connection text to strip its password or find its database name, opens
 * connections, runs statements with bound parameters, and turns every libpq failure into
 * EDatabaseError or EPostgresError. Parse serves WithoutPassword, DatabaseName and the constructor
 * alike, and Trimmed flattens each libpq message before it goes into an exception. Execute checks
 * the connection before a statement and again after one fails, so a dropped server is reported as
 * a lost connection rather than as a refused statement. TPgResult owns one PGresult, and its move
 * leaves the source holding nullptr.
 */
#include "sonolog/platform/db/postgres/PostgresConnection.h"

#include <libpq-fe.h>

#include <charconv>
#include <utility>

namespace sonolog::db::postgres {
namespace {

// libpq's messages end in a newline, and some span several indented lines:
// one line, its runs of white space made single spaces.
std::string Trimmed(const char* Text) {
  // Leading white space is dropped because text is still empty, and a null Text gives "". For
  // example, "could not connect\n\tto server\n" becomes "could not connect to server".
  std::string text;
  for (const char* c = Text != nullptr ? Text : ""; *c != '\0'; ++c) {
    const bool space = *c == '\n' || *c == '\t' || *c == ' ';
    if (!space) {
      text += *c;
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
  // The trailing newline leaves one space behind, which is removed here.
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Quoted(std::string_view Value) {
  std::string quoted = "'";
  for (char c : Value) {
    // In libpq's quoting, a quote or backslash gets a backslash, so a'b becomes 'a\'b'.
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '\'';
}

struct TOptionsDeleter {
  void operator()(PQconninfoOption* Options) const { PQconninfoFree(Options); }
};
using TOptions = std::unique_ptr<PQconninfoOption, TOptionsDeleter>;

// The parsed connection text, or nullptr with libpq's reason.
TOptions Parse(const std::string& ConnectionString, std::string& Error) {
  // On failure PQconninfoParse returns null and allocates its reason, which must be released with
  // PQfreemem.
  char* error = nullptr;
  TOptions options(PQconninfoParse(ConnectionString.c_str(), &error));
  if (error != nullptr) {
    Error = Trimmed(error);
    PQfreemem(error);
  }
  return options;
}

} // namespace

std::string WithoutPassword(const std::string& ConnectionString) {
  std::string error;
  const TOptions options = Parse(ConnectionString, error);
  if (!options) return "<connection text not shown>";
  std::string text;
  // The option array ends at an entry with a null keyword. PQconninfoParse fills only the options
  // the text sets, so a URI also comes out as key='value' pairs; for example, "host=db password=x"
  // gives "host='db'".
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    if (option->val == nullptr || std::string_view(option->keyword) == "password") continue;
    if (!text.empty()) text += ' ';
    text += std::string(option->keyword) + '=' + Quoted(option->val);
  }
  return text;
}

std::string DatabaseName(const std::string& ConnectionString) {
  std::string error;
  const TOptions options = Parse(ConnectionString, error);
  if (!options) return "";
  std::string user;
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    // An empty value counts as unset. dbname wins at once, and user is kept as the fallback:
    // "user=ann" gives "ann", while "user=ann dbname=logs" gives "logs".
    if (option->val == nullptr || option->val[0] == '\0') continue;
    if (std::string_view(option->keyword) == "dbname") return option->val;
    if (std::string_view(option->keyword) == "user") user = option->val;
  }
  return user;
}

EPostgresError::EPostgresError(const std::string& Message, std::string SqlState)
  : EDatabaseError(Message + " (SQLSTATE " + SqlState + ")"), FSqlState(std::move(SqlState)) {}

// ---------------------------------------------------------------- results

TPgResult::TPgResult(pg_result* Handle) : FHandle(Handle) {}
TPgResult::~TPgResult() { PQclear(FHandle); }
TPgResult::TPgResult(TPgResult&& Other) noexcept : FHandle(std::exchange(Other.FHandle, nullptr)) {}

int TPgResult::Rows() const { return PQntuples(FHandle); }

bool TPgResult::IsNull(int Row, int Column) const { return PQgetisnull(FHandle, Row, Column) != 0; }

std::string_view TPgResult::Value(int Row, int Column) const {
  return {PQgetvalue(FHandle, Row, Column), static_cast<std::size_t>(PQgetlength(FHandle, Row, Column))};
}

// The whole text must be a number that fits in 64 bits, so "12a", "" or an overflowing value all
// raise.
std::int64_t TPgResult::Integer(int Row, int Column) const {
  const std::string_view text = Value(Row, Column);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw rtl::EDatabaseError("The server sent \"" + std::string(text) + "\" where a whole number was expected");
  return value;
}

// ---------------------------------------------------------------- the connection

TPgConnection::TPgConnection(const std::string& ConnectionString, int ConnectTimeout) {
  std::string error;
  const TOptions options = Parse(ConnectionString, error);
  if (!options) {
    // libpq's reason quotes the part it could not read, which may be the password.
    if (ConnectionString.find("password") != std::string::npos || ConnectionString.find('@') != std::string::npos)
      throw rtl::EDatabaseError("Invalid PostgreSQL connection text (not shown, since it may hold a password)");
    throw rtl::EDatabaseError("Invalid PostgreSQL connection text: " + error);
  }
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option)
    if (std::string_view(option->keyword) == "password" && option->val != nullptr)
      throw rtl::EDatabaseError("The PostgreSQL connection text (" + WithoutPassword(ConnectionString) +
                                ") holds a password: give it through PGPASSWORD, the password file or a "
                                "service file instead");
  // The text comes after the timeout, so that its own connect_timeout wins.
  const std::string timeout = std::to_string(ConnectTimeout);
  // With expand_dbname set to 1, the dbname value is expanded as a full connection string or URI.
  // Later settings override earlier ones, which is why the text comes second. Without a timeout,
  // the text is passed on unchanged.
  const char* keywords[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {timeout.c_str(), ConnectionString.c_str(), nullptr};
  FHandle = ConnectTimeout > 0 ? PQconnectdbParams(keywords, values, 1) : PQconnectdb(ConnectionString.c_str());
  if (FHandle != nullptr && PQstatus(FHandle) == CONNECTION_OK) {
    // The server's notices (a table that already exists, ...) are no errors,
    // and a library does not write to the program's standard error.
    PQsetNoticeProcessor(
        FHandle, [](void*, const char*) {}, nullptr);
    return;
  }
  // PQconnectdb returns a null handle only when it cannot allocate one; a failed handle must still
  // be finished.
  const std::string reason = FHandle != nullptr ? Trimmed(PQerrorMessage(FHandle)) : "out of memory";
  PQfinish(FHandle);
  FHandle = nullptr;
  throw rtl::EDatabaseError("Cannot connect to PostgreSQL (" + WithoutPassword(ConnectionString) + "): " + reason);
}

TPgConnection::~TPgConnection() { PQfinish(FHandle); }

int TPgConnection::BackendPid() const { return PQbackendPID(FHandle); }

bool TPgConnection::Lost() const { return PQstatus(FHandle) != CONNECTION_OK; }

void TPgConnection::FailLost() const {
  throw rtl::EDatabaseError("The connection to the PostgreSQL server was lost (" + Trimmed(PQerrorMessage(FHandle)) +
                            "); close and open again to reconnect");
}

void TPgConnection::CheckConnected() const {
  if (Lost()) FailLost();
}

TPgResult TPgConnection::Execute(const std::string& Sql, const std::vector<TPgParam>& Params, bool BinaryResult) {
  CheckConnected();
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  std::vector<Oid> types;
  // libpq reads a text parameter up to its NUL, so each gets one; a NUL
  // inside would cut the value short, and the server's text holds none.
  std::vector<std::string> texts(Params.size());
  for (std::size_t n = 0; n < Params.size(); ++n) {
    const TPgParam& param = Params[n];
    // The string_view need not end in NUL, so each text is copied into a std::string that does.
    if (param.Value && !param.Binary) {
      if (param.Value->find('\0') != std::string_view::npos)
        throw rtl::EDatabaseError("A PostgreSQL text value cannot hold a NUL character");
      texts[n] = *param.Value;
    }
    // An empty value still needs an address: a null pointer means NULL.
    values.push_back(!param.Value   ? nullptr
                     : param.Binary ? (param.Value->empty() ? "" : param.Value->data())
                                    : texts[n].c_str());
    // libpq reads lengths only for binary parameters; text ones are read up to their NUL.
    lengths.push_back(param.Value ? static_cast<int>(param.Value->size()) : 0);
    formats.push_back(param.Binary ? 1 : 0);
    // bytea's type is given, so that its bytes are never read as text; every
    // other parameter takes its type from where it stands.
    types.push_back(param.Binary ? 17 : 0);
  }
  PGresult* handle = PQexecParams(FHandle, Sql.c_str(), static_cast<int>(Params.size()), types.data(), values.data(),
                                  lengths.data(), formats.data(), BinaryResult ? 1 : 0);
  // The result is owned before any check, so the PGresult is freed on every throw below.
  TPgResult result(handle);
  const ExecStatusType status = PQresultStatus(handle);
  // Any other status counts as failure, including the one PQresultStatus gives for a null result.
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
  // A lost connection comes first, so its failure is not reported as the statement's fault.
  if (Lost()) FailLost();
  const char* message = PQresultErrorField(handle, PG_DIAG_MESSAGE_PRIMARY);
  const char* state = PQresultErrorField(handle, PG_DIAG_SQLSTATE);
  if (message == nullptr) throw rtl::EDatabaseError(Trimmed(PQerrorMessage(FHandle)));
  // When the server sent no SQLSTATE, five question marks fill its place in the message.
  throw EPostgresError(message, state != nullptr ? state : "?????");
}

// Runs from InTransaction's catch block: it must not throw, so the original exception is what
// propagates. The ROLLBACK result is discarded unchecked.
void TPgConnection::RollBack() noexcept {
  if (Lost()) return;
  PQclear(PQexec(FHandle, "ROLLBACK"));
}

} // namespace sonolog::db::postgres
