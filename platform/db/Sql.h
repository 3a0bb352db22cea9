#pragma once
// The SQL text rules that every SQL provider shares. Values go into
// statements only as bound parameters and names only through QuoteIdentifier,
// so that no text from a table or a user is ever read as SQL.

#include <string>
#include <string_view>

namespace sonolog::db {

// "name" with every " doubled: an identifier that SQLite and PostgreSQL, as
// standard SQL says, read as exactly Name, case and all.
std::string QuoteIdentifier(std::string_view Name);

} // namespace sonolog::db
