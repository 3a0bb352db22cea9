#include "sonolog/platform/db/Sql.h"

namespace sonolog::db {

// Doubles each quote and wraps the result: a"b becomes "a""b".
std::string QuoteIdentifier(std::string_view Name) {
  std::string quoted = "\"";
  for (const char c : Name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + '"';
}

} // namespace sonolog::db
