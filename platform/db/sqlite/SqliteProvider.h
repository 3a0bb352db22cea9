#pragma once
// The SQLite provider at the door to every database (TableProvider.h): plain
// file names and SQLite's own "file:" URIs open a TSqliteDataSet. A sound
// table is created as (id INTEGER PRIMARY KEY, name TEXT, sound BLOB), so
// that id is the rowid.

namespace sonolog::db::sqlite {

// Registers the provider for the schemes "" and "file"; once is enough, and
// again changes nothing.
void RegisterSqliteProvider();

} // namespace sonolog::db::sqlite
